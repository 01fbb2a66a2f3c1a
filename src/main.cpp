// Entry point: wires the layers. One Application (the host) for the whole
// run and one ScriptRuntime driving it: started, given its script, then
// looped until the window closes or the script quits. `--help`,
// `--version` and `--pack` answer before anything starts, so they work
// without a display.
#include "host/Application.h"
#if LUAHOST_PACKS
#include "pack/AppPacker.h"
#endif
#include "pack/PackFormat.h"
#include "script/ScriptRuntime.h"

#include <cstring>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <string>

namespace {

constexpr const char* DEFAULT_SCRIPT = "scripts/main.lua";

// The README that documents the script API: the installed one, the one
// beside the program (as the Windows zip has it), or the one in the sources
// the program was built from (before `make install`).
std::string readmePath() {
    const char* folder = SDL_GetBasePath();
    const std::string beside = std::string(folder ? folder : "") + "README.md";
    for (const std::string& path : {std::string(LUAHOST_README), beside, std::string(LUAHOST_SOURCE_README)})
        if (std::filesystem::exists(std::filesystem::u8path(path))) return path;
    return std::string("README.md in the luahost sources");
}

void printUsage(std::ostream& out) {
    out << "Usage: luahost [SCRIPT]\n"
           "       luahost --pack DIR [--target windows] -o FILE\n"
           "Runs the Lua script SCRIPT in a window; a folder runs the main.lua in it\n"
           "(default: the folder "
        << packformat::APP_FOLDER << " beside luahost if it has a main.lua, else " << DEFAULT_SCRIPT
        << "\nin the working directory).\n"
           "\n"
           "  -h, --help           show this help and exit\n"
           "      --version        show the versions of luahost and its libraries and exit\n"
           "      --pack DIR -o FILE\n"
           "                       write FILE, one executable that runs the app in the folder\n"
           "                       DIR on x86-64 Linux without luahost or its libraries\n"
           "      --target windows with --pack: write FILE as a zip whose one program runs\n"
           "                       the app on 64-bit Windows (needs the build of `make windows`),\n"
           "                       with DIR/icon.ico or DIR/icon.png as its icon\n"
           "\n"
           "Environment:\n"
           "  SDL_VIDEO_DRIVER   the video driver: x11, wayland, or dummy for no display\n"
           "  SDL_RENDER_DRIVER  the renderer: opengl, opengles2, gpu, vulkan or software\n"
           "\n"
           "The script API and examples: "
        << readmePath() << std::endl;
}

// A version number as SDL packs it, as major.minor.micro.
std::string sdlVersion(int packed) {
    return std::to_string(SDL_VERSIONNUM_MAJOR(packed)) + "." + std::to_string(SDL_VERSIONNUM_MINOR(packed)) + "." +
           std::to_string(SDL_VERSIONNUM_MICRO(packed));
}

// The video drivers the SDL3 in use was built with, in the order it tries
// them: "wayland x11 offscreen dummy ...".
std::string videoDrivers() {
    std::string names;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) names += (i ? " " : "") + std::string(SDL_GetVideoDriver(i));
    return names;
}

void printVersion() {
    std::cout << "luahost " << LUAHOST_VERSION << "\n"
              << "SDL3 " << sdlVersion(SDL_GetVersion()) << "\n"
              << "SDL3 video drivers: " << videoDrivers() << "\n"
              << "SDL3_ttf " << sdlVersion(TTF_Version()) << "\n"
              << ScriptRuntime::engineVersions() << std::endl;
}

// luahost --pack DIR -o FILE [--target linux|windows], the options after
// DIR in either order.
int packCommand(int argc, char* argv[]) {
    std::string output, target = "linux";
    bool understood = argc >= 5 && argc % 2 == 1;
    for (int i = 3; understood && i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "-o") == 0 && output.empty())
            output = argv[i + 1];
        else if (std::strcmp(argv[i], "--target") == 0)
            target = argv[i + 1];
        else
            understood = false;
    }
    if (!understood || output.empty()) {
        std::cerr << "luahost: --pack takes an app's folder and the file to write: luahost --pack DIR -o FILE\n";
        return 2;
    }
    if (target != "linux" && target != "windows") {
        std::cerr << "luahost: --target takes linux or windows, not '" << target << "'\n";
        return 2;
    }
#if LUAHOST_PACKS
    return pack::packApp(argv[2], output, target == "windows" ? pack::Target::Windows : pack::Target::Linux, std::cout,
                         std::cerr);
#else
    std::cerr << "luahost: this build packs no apps: pack them with luahost on Linux\n";
    return 2;
#endif
}

// The script to run when none is given: the app folder beside the program
// (as a zip packed for Windows has it), else DEFAULT_SCRIPT.
std::string defaultScript() {
    const char* folder = SDL_GetBasePath();
    if (!folder) return DEFAULT_SCRIPT;
    const std::string app = std::string(folder) + packformat::APP_FOLDER;
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::u8path(app) / "main.lua", error) ? app : DEFAULT_SCRIPT;
}

}  // namespace

int main(int argc, char* argv[]) {
    const char* const first = argc >= 2 ? argv[1] : nullptr;
    if (first && (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0)) {
        printUsage(std::cout);
        return 0;
    }
    if (first && std::strcmp(first, "--version") == 0) {
        printVersion();
        return 0;
    }
    if (first && std::strcmp(first, "--pack") == 0) return packCommand(argc, argv);
    // Any other option is a mistake, not a script name (a script whose name
    // starts with '-' runs as ./-name.lua).
    if (first && first[0] == '-' && first[1] != '\0') {
        std::cerr << "luahost: unknown option '" << first << "'\n";
        printUsage(std::cerr);
        return 2;
    }

    // The script's state closes before the host it calls goes.
    Application app;
    ScriptRuntime script(app);
    if (!app.initialize()) {
        return 1;
    }

    const std::string scriptPath = first ? first : defaultScript();
    if (!script.loadScript(scriptPath)) {
        std::cerr << "Failed to load " << scriptPath << std::endl;
        if (!first) std::cerr << "To run a script: luahost path/to/script.lua (luahost --help tells more)" << std::endl;
        return 1;
    }

    app.run();
    return 0;
}
