// AppPacker: see the header. The file is written beside FILE under a
// temporary name and renamed into place when whole, so a failed run leaves
// no half-written app. The app folder's files go in sorted, so the same app
// packed again has the same hash and reuses the copy its users unpacked.
//
// Index: the app folder; Linux (launcher, payload, glibc); Windows (the
// build it takes, the zip); the entry point.
#include "pack/AppPacker.h"

#include "pack/CarriedLibraries.h"
#include "pack/ElfFile.h"
#include "pack/PackFormat.h"
#include "pack/WindowsIcon.h"
#include "pack/ZipWriter.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace pack {

namespace {

constexpr const char* LAUNCHER_NAME = "luahost-launcher";
constexpr std::uint32_t EXECUTABLE = 0755;

// ---------------------------------------------------------------------------
// The app folder

// The regular files of a folder, relative to it and sorted; `output` is
// left out should it be inside.
std::vector<fs::path> filesIn(const fs::path& folder, const fs::path& output) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& item : fs::recursive_directory_iterator(folder, fs::directory_options::follow_directory_symlink)) {
        if (!item.is_regular_file() || fs::equivalent(item.path(), output, error)) continue;
        files.push_back(item.path().lexically_relative(folder));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A font named by an absolute path outside the app folder is not packed:
// said for each such path a script of the app names, unless the app carries
// a font of that name itself (to fall back on where the system has none).
void warnOfFontsOutside(const fs::path& folder, const std::vector<fs::path>& files, std::ostream& err) {
    static const std::regex fontPath(R"re(["'](/[^"'\n]*\.(ttf|otf|ttc))["'])re", std::regex::icase);
    std::set<std::string> carried;
    for (const fs::path& file : files) carried.insert(file.filename().string());
    const std::string inside = fs::canonical(folder).string() + "/";
    for (const fs::path& file : files) {
        if (file.extension() != ".lua") continue;
        std::ifstream in(folder / file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            for (std::sregex_iterator match(line.begin(), line.end(), fontPath), end; match != end; ++match) {
                const std::string font = (*match)[1];
                if (font.rfind(inside, 0) == 0 || carried.count(fs::path(font).filename().string())) continue;
                err << "luahost: warning: " << file.string() << ":" << number << " loads the font " << font
                    << " from outside the app folder, which the packed app does not carry: copy the font into "
                    << folder.string() << " and load it by a path relative to the script\n";
            }
        }
    }
}

bool readWhole(const fs::path& file, std::string& bytes) {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in || in.eof();
}

// ---------------------------------------------------------------------------
// Linux

// The launcher beside this program (a build tree), else where the install
// put it.
std::string findLauncher() {
    std::error_code error;
    const fs::path beside = fs::read_symlink("/proc/self/exe", error).parent_path() / LAUNCHER_NAME;
    if (!error && fs::is_regular_file(beside, error)) return beside.string();
    if (fs::is_regular_file(LUAHOST_INSTALLED_LAUNCHER, error)) return LUAHOST_INSTALLED_LAUNCHER;
    return "";
}

// The payload as it is written after the launcher: entries, then the index
// and the trailer.
class PayloadWriter {
public:
    explicit PayloadWriter(std::ofstream& file) : out(file) {}

    bool addFile(const std::string& path, std::uint32_t mode, const fs::path& source) {
        std::string bytes;
        if (!readWhole(source, bytes)) return false;
        addBytes(path, mode, bytes);
        return true;
    }

    void addBytes(const std::string& path, std::uint32_t mode, const std::string& bytes) {
        const packformat::EntryHeader header{static_cast<std::uint32_t>(path.size()), mode & 0755, bytes.size()};
        write(&header, sizeof header);
        write(path.data(), path.size());
        write(bytes.data(), bytes.size());
        index += std::to_string(bytes.size()) + " " + path + "\n";
    }

    // The index, last of the entries (it lists those before it), and the
    // trailer.
    void finish() {
        const std::string lines = index;
        addBytes(packformat::INDEX, 0644, lines);
        packformat::Trailer trailer{};
        std::copy(std::begin(packformat::MAGIC), std::end(packformat::MAGIC), trailer.magic);
        trailer.payloadSize = size;
        trailer.hash = hash.value();
        trailer.indexSize = lines.size();
        out.write(reinterpret_cast<const char*>(&trailer), sizeof trailer);
    }

private:
    void write(const void* data, std::size_t count) {
        hash.add(data, count);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(count));
        size += count;
    }

    std::ofstream& out;
    packformat::ContentHash hash;
    std::uint64_t size = 0;
    std::string index;
};

// What the program or a library asks of glibc: its path in the payload,
// its soname ("-" for the program), the newest version ("" for none).
struct GlibcNeed {
    std::string path;
    std::string soname;
    std::string version;
};

std::vector<GlibcNeed> glibcNeeds(const std::vector<CarriedLibrary>& libraries) {
    std::vector<GlibcNeed> needs = {{packformat::BINARY, "-", newestGlibcNeeded("/proc/self/exe")}};
    for (const CarriedLibrary& library : libraries)
        needs.push_back({std::string(packformat::LIBRARY_FOLDER) + "/" + library.fileName, library.soname,
                         newestGlibcNeeded(library.path)});
    return needs;
}

// The payload's needs (pack/PackFormat.h).
std::string needsText(const std::vector<GlibcNeed>& needs) {
    std::string text;
    for (const GlibcNeed& need : needs)
        text += need.path + " " + need.soname + " " + (need.version.empty() ? "-" : need.version) + "\n";
    return text;
}

// Which glibc the packed file needs: the launcher's and the program's, and
// that of each library that asks for more, used only where the system's
// own copy is older or missing.
std::string glibcSummary(const std::string& launcher, const std::vector<GlibcNeed>& needs) {
    std::string floor = newestGlibcNeeded(launcher);
    if (isNewerGlibc(needs.front().version, floor)) floor = needs.front().version;
    std::string summary = "It runs on x86-64 Linux with glibc " + floor + " or newer";
    std::string more;
    for (const GlibcNeed& need : needs)
        if (isNewerGlibc(need.version, floor)) more += (more.empty() ? "" : ", ") + need.soname + " " + need.version;
    if (!more.empty()) summary += "; where the system's own copy is older or missing, these need more: " + more;
    return summary + ".\n";
}

std::uint32_t modeOf(const fs::path& file) { return static_cast<std::uint32_t>(fs::status(file).permissions()); }

// Adds `files` of `folder` under `prefix`; the first that failed, or "".
std::string addFolder(PayloadWriter& payload, const std::string& prefix, const fs::path& folder,
                      const std::vector<fs::path>& files) {
    for (const fs::path& relative : files) {
        const std::string path = prefix + "/" + relative.generic_string();
        if (!payload.addFile(path, modeOf(folder / relative), folder / relative))
            return "cannot read " + (folder / relative).string();
    }
    return "";
}

// Xlib's locale data, where this system has it.
std::vector<fs::path> localeFiles() {
    std::error_code error;
    const fs::path locale = packformat::SYSTEM_X11_LOCALE;
    return fs::is_directory(locale, error) ? filesIn(locale, "") : std::vector<fs::path>{};
}

// This program without its debugging information (a build tree's carries
// more of that than of code), written to `scratch` by binutils' objcopy
// where it is installed; else the program as it is.
fs::path programToCarry(const std::string& scratch) {
    std::error_code error;
    const std::string program = fs::read_symlink("/proc/self/exe", error).string();
    if (error) return "/proc/self/exe";
    const char* arguments[] = {"objcopy", "--strip-debug", program.c_str(), scratch.c_str(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int status = 0;
    const bool stripped =
        posix_spawnp(&child, "objcopy", &quiet, nullptr, const_cast<char* const*>(arguments), environ) == 0 &&
        waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&quiet);
    return stripped ? fs::path(scratch) : fs::path("/proc/self/exe");
}

// Writes launcher and payload to `file`; the first thing that failed, or "".
std::string writePacked(std::ofstream& file, const std::string& launcher, const fs::path& program,
                        const fs::path& folder, const std::vector<fs::path>& files,
                        const std::vector<CarriedLibrary>& libraries, const std::vector<GlibcNeed>& needs) {
    if (!(file << std::ifstream(launcher, std::ios::binary).rdbuf())) return "cannot copy the launcher " + launcher;
    PayloadWriter payload(file);
    // The program finds its libraries in the copy's lib folder, not where it
    // was built to (pack/ElfFile.h).
    std::string bytes;
    if (!readWhole(program, bytes)) return "cannot read this program";
    replaceRunPath(bytes, std::string("$ORIGIN/") + packformat::LINK_FOLDER);
    payload.addBytes(packformat::BINARY, EXECUTABLE, bytes);
    for (const CarriedLibrary& library : libraries) {
        const std::string path = std::string(packformat::LIBRARY_FOLDER) + "/" + library.fileName;
        if (!payload.addFile(path, EXECUTABLE, library.path)) return "cannot read " + library.path;
    }
    payload.addBytes(packformat::NEEDS, 0644, needsText(needs));
    std::string failure = addFolder(payload, packformat::X11_LOCALE, packformat::SYSTEM_X11_LOCALE, localeFiles());
    if (failure.empty()) failure = addFolder(payload, packformat::APP_FOLDER, folder, files);
    if (!failure.empty()) return failure;
    payload.finish();
    return file.flush() ? "" : "cannot write";
}

std::string megabytes(std::uintmax_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// Writes `output` through `write`, which returns the first thing that
// failed or "", into a temporary file renamed into place when whole. The
// first thing that failed, or "".
template <typename Write>
std::string writeWhole(const std::string& output, std::uint32_t mode, Write write) {
    std::error_code error;
    const std::string partial = output + ".partial-" + std::to_string(getpid());
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    if (!file) return "cannot write " + output + ": " + std::strerror(errno);
    std::string failure = write(file, partial);
    file.close();
    if (failure.empty() && !file) failure = "cannot write";
    if (failure.empty()) fs::permissions(partial, fs::perms(mode), error);
    if (failure.empty() && (error || std::rename(partial.c_str(), output.c_str()) != 0))
        failure = "cannot write " + output;
    if (!failure.empty()) fs::remove(partial, error);
    return failure;
}

int refuse(const std::string& failure, std::ostream& err) {
    err << "luahost: " << failure << "; nothing was packed\n";
    return 1;
}

int packForLinux(const fs::path& folder, const std::vector<fs::path>& files, const std::string& output,
                 std::ostream& out, std::ostream& err) {
    const std::string launcher = findLauncher();
    if (launcher.empty()) {
        err << "luahost: cannot pack: the launcher (" << LAUNCHER_NAME << ") is neither beside this program nor in "
            << LUAHOST_INSTALLED_LAUNCHER << "\n";
        return 1;
    }
    const std::vector<CarriedLibrary> libraries = carriedLibraries(err);
    const std::vector<GlibcNeed> needs = glibcNeeds(libraries);
    const std::string failure = writeWhole(output, EXECUTABLE, [&](std::ofstream& file, const std::string& partial) {
        std::error_code error;
        const std::string scratch = partial + ".program";
        const std::string failed =
            writePacked(file, launcher, programToCarry(scratch), folder, files, libraries, needs);
        fs::remove(scratch, error);
        return failed;
    });
    if (!failure.empty()) return refuse(failure, err);
    std::error_code error;
    out << "Packed " << folder.string() << " into " << output << ": " << megabytes(fs::file_size(output, error))
        << " (luahost, " << libraries.size() << " libraries, " << files.size() << " files of the app). "
        << glibcSummary(launcher, needs);
    return 0;
}

// ---------------------------------------------------------------------------
// Windows

// Where the Windows build of luahost (luahost.exe and its DLLs) is looked
// for: the folder LUAHOST_WINDOWS_BUILD names, else the one `make windows`
// stages in the sources this program was built from.
fs::path windowsBuildFolder() {
    const char* given = std::getenv("LUAHOST_WINDOWS_BUILD");
    return given && *given ? fs::path(given) : fs::path(LUAHOST_WINDOWS_BUILD_DIR);
}

// The DLLs beside luahost.exe in `build`, sorted.
std::vector<fs::path> windowsLibraries(const fs::path& build) {
    std::vector<fs::path> libraries;
    for (const auto& item : fs::directory_iterator(build))
        if (item.is_regular_file() && item.path().extension() == ".dll") libraries.push_back(item.path().filename());
    std::sort(libraries.begin(), libraries.end());
    return libraries;
}

// The app's name as a Windows file name: the folder's own name without what
// Windows refuses in one ('<', '>', ':', '"', '/', '\\', '|', '?', '*' and
// control characters; dots and spaces at its end), "app" if nothing is left
// or it is one of the device names Windows keeps (CON, NUL, COM1...).
std::string windowsName(const fs::path& folder) {
    std::string name;
    for (const char c : fs::weakly_canonical(folder).filename().string())
        if (static_cast<unsigned char>(c) >= 0x20 && !std::strchr("<>:\"/\\|?*", c)) name += c;
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    static const std::regex device("(con|prn|aux|nul|com[1-9]|lpt[1-9])(\\..*)?", std::regex::icase);
    return name.empty() || std::regex_match(name, device) ? "app" : name;
}

// The DOS time of now, in local time, for every file of the zip.
std::uint32_t dosTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return ZipWriter::dosTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                              local.tm_sec);
}

// The app's icon in `folder` (WindowsIcon.h), or "" for none.
std::string appIcon(const fs::path& folder) {
    std::error_code error;
    for (const char* name : APP_ICON_NAMES)
        if (fs::is_regular_file(folder / name, error)) return name;
    return "";
}

// luahost.exe from `build`, with the app's icon `icon` in `folder` if it
// has one; the first thing that failed, or "".
std::string windowsProgram(const fs::path& build, const fs::path& folder, const std::string& icon,
                           std::string& program) {
    if (!readWhole(build / "luahost.exe", program)) return "cannot read " + (build / "luahost.exe").string();
    std::string iconBytes, error;
    if (icon.empty()) return "";
    if (!readWhole(folder / icon, iconBytes)) return "cannot read " + (folder / icon).string();
    if (!setProgramIcon(program, iconBytes, error)) return "cannot give the program the icon " + icon + ": " + error;
    return "";
}

// The zip: `name`.exe, the DLLs beside luahost.exe in `build`, the app's
// files; the first thing that failed, or "".
std::string writeWindowsZip(std::ofstream& file, const fs::path& build, const std::string& name, const fs::path& folder,
                            const std::vector<fs::path>& files, const std::string& icon, std::size_t& dlls) {
    ZipWriter zip(file, dosTimeNow());
    std::string program;
    const std::string failure = windowsProgram(build, folder, icon, program);
    if (!failure.empty()) return failure;
    if (!zip.add(name + ".exe", program, true)) return "the app is too big for a zip without ZIP64";
    std::vector<std::pair<std::string, fs::path>> entries;
    const std::vector<fs::path> libraries = windowsLibraries(build);
    dlls = libraries.size();
    for (const fs::path& library : libraries) entries.emplace_back(library.string(), build / library);
    for (const fs::path& relative : files)
        entries.emplace_back(std::string(packformat::APP_FOLDER) + "/" + relative.generic_string(), folder / relative);
    for (const auto& [path, source] : entries) {
        std::string bytes;
        if (!readWhole(source, bytes)) return "cannot read " + source.string();
        if (!zip.add(path, bytes)) return "the app is too big for a zip without ZIP64 (" + path + ")";
    }
    if (!zip.finish()) return "the app is too big for a zip without ZIP64";
    return file.flush() ? "" : "cannot write";
}

int packForWindows(const fs::path& folder, const std::vector<fs::path>& files, const std::string& output,
                   std::ostream& out, std::ostream& err) {
    const fs::path build = windowsBuildFolder();
    std::error_code error;
    if (!fs::is_regular_file(build / "luahost.exe", error)) {
        err << "luahost: cannot pack for Windows: no Windows build of luahost (luahost.exe) in " << build.string()
            << ": make it with `make windows` in luahost's sources, or name the folder of a luahost.exe and its "
               "DLLs in LUAHOST_WINDOWS_BUILD\n";
        return 1;
    }
    const std::string name = windowsName(folder);
    const std::string icon = appIcon(folder);
    std::size_t dlls = 0;
    const std::string failure = writeWhole(output, 0644, [&](std::ofstream& file, const std::string&) {
        return writeWindowsZip(file, build, name, folder, files, icon, dlls);
    });
    if (!failure.empty()) return refuse(failure, err);
    out << "Packed " << folder.string() << " into " << output << ": " << megabytes(fs::file_size(output, error))
        << ", a zip of " << name << ".exe (luahost for 64-bit Windows, from " << build.string() << ", "
        << (icon.empty() ? "without an icon: the app folder has no icon.ico or icon.png"
                         : "with the app's icon " + icon)
        << "), " << dlls << " DLLs and " << files.size() << " files of the app in " << packformat::APP_FOLDER
        << "/. Unzipped anywhere, " << name << ".exe runs the app on Windows 10 or later.\n";
    return 0;
}

// ---------------------------------------------------------------------------
// Entry point

// packApp without the file system's exceptions (a folder that cannot be read).
int packChecked(const std::string& appFolder, const std::string& output, Target target, std::ostream& out,
                std::ostream& err) {
    std::error_code error;
    const fs::path folder(appFolder);
    if (!fs::is_regular_file(folder / "main.lua", error)) {
        err << "luahost: " << appFolder << " has no main.lua: --pack takes an app's folder, with its main.lua in it\n";
        return 1;
    }
    const std::vector<fs::path> files = filesIn(folder, output);
    warnOfFontsOutside(folder, files, err);
    return target == Target::Windows ? packForWindows(folder, files, output, out, err)
                                     : packForLinux(folder, files, output, out, err);
}

}  // namespace

int packApp(const std::string& appFolder, const std::string& output, Target target, std::ostream& out,
            std::ostream& err) {
    try {
        return packChecked(appFolder, output, target, out, err);
    } catch (const fs::filesystem_error& e) {
        err << "luahost: cannot pack " << appFolder << ": " << e.what() << "\n";
        return 1;
    }
}

}  // namespace pack
