// AppPacker: `luahost --pack DIR -o FILE`, one file that runs the app in
// DIR where neither luahost nor its libraries are installed. No window is
// opened: it runs in build scripts and CI.
//
// For Linux, one executable: it copies the launcher (src/launcher) and
// appends the payload its format describes (pack/PackFormat.h): this
// luahost program, the libraries it carries (pack/CarriedLibraries.h) and
// the app folder.
//
// For Windows (`--target windows`), a zip (pack/ZipWriter.h) of the Windows
// build of luahost that `make windows` made: at its top one program named
// after the app folder ("mygame.exe", luahost.exe renamed) beside the DLLs
// it loads, and the app's files in packformat::APP_FOLDER, the folder that
// a luahost started with no script runs when it lies beside the program.
#ifndef LUAHOST_PACK_APPPACKER_H
#define LUAHOST_PACK_APPPACKER_H

#include <ostream>
#include <string>

namespace pack {

enum class Target { Linux, Windows };

// Packs `appFolder` into `output` for `target`; says what it wrote on
// `out`, warnings and refusals on `err`. The exit status: 0, or 1 with the
// reason said.
int packApp(const std::string& appFolder, const std::string& output, Target target, std::ostream& out,
            std::ostream& err);

}  // namespace pack

#endif
