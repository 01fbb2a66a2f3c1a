// AppPacker: `luahost --pack DIR -o FILE`, one executable file that runs the
// app in DIR where neither luahost nor its libraries are installed. It
// copies the launcher (src/launcher) and appends the payload its format
// describes (pack/PackFormat.h): this luahost program, the libraries it
// carries (pack/CarriedLibraries.h) and the app folder. No window is
// opened: it runs in build scripts and CI.
#ifndef LUAHOST_PACK_APPPACKER_H
#define LUAHOST_PACK_APPPACKER_H

#include <ostream>
#include <string>

namespace pack {

// Packs `appFolder` into `output`; says what it wrote on `out`, warnings and
// refusals on `err`. The exit status: 0, or 1 with the reason said.
int packApp(const std::string& appFolder, const std::string& output, std::ostream& out, std::ostream& err);

}  // namespace pack

#endif
