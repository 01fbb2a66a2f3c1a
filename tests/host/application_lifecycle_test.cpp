// The host's lifecycle as the real binary lives it, on small Lua fixtures:
// command line, console lines, exit statuses. (The frame loop driven
// in-process: frame_loop_test.cpp; the script's callbacks as the loop calls
// them: tests/script.)
#include "support/ApplicationTestPeer.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string tempDir() {
    char pattern[] = "/tmp/luahost-test-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "/tmp";
}

// Runs the real binary headless from `workDir` with the given arguments.
RunResult runHost(const std::string& args, const std::string& workDir = ".", const std::string& videoDriver = "dummy") {
    const std::string dir = tempDir();
    const std::string cmd = "cd '" + workDir + "' && SDL_VIDEO_DRIVER=" + videoDriver +
                            " SDL_RENDER_DRIVER=software '" + LUAHOST_BINARY + "' " + args + " >" + dir + "/out 2>" +
                            dir + "/err";
    RunResult r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readFile(dir + "/out");
    r.err = readFile(dir + "/err");
    std::system(("rm -rf '" + dir + "'").c_str());
    return r;
}

std::string fixture(const std::string& name) { return std::string(LUAHOST_FIXTURES) + "/" + name; }

const char* const STARTUP_LINES = "SDL3 initialized successfully\nLuaJIT version: Lua 5.1\n";

TEST(HostBinary, RunsTheScriptAndExitsZeroWhenItQuits) {
    const RunResult r = runHost("'" + fixture("print_and_quit.lua") + "' ignored-extra-argument");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(STARTUP_LINES) + "[Lua] hello from the script\nLoaded script: " +
                         fixture("print_and_quit.lua") + "\n[Lua] render 1\n[Lua] render 2\n");
    EXPECT_EQ(r.err, "");
}

TEST(HostBinary, DefaultScriptIsScriptsMainLuaInTheWorkingDirectory) {
    const std::string dir = tempDir();
    std::system(
        ("mkdir -p '" + dir + "/scripts' && cp '" + fixture("quit_at_top.lua") + "' '" + dir + "/scripts/main.lua'")
            .c_str());
    const RunResult r = runHost("", dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(STARTUP_LINES) + "Loaded script: scripts/main.lua\n");
    std::system(("rm -rf '" + dir + "'").c_str());
}

// --help, -h and --version answer and exit 0 before SDL starts: with a
// video driver that does not exist they still succeed.
TEST(HostBinary, HelpAndVersionNeedNoDisplay) {
    const std::pair<const char*, std::vector<const char*>> cases[] = {
        {"--help",
         {"Usage: luahost [SCRIPT]", "scripts/main.lua", "SDL_VIDEO_DRIVER", "SDL_RENDER_DRIVER", "README.md"}},
        {"-h", {"Usage: luahost [SCRIPT]"}},
        {"--version", {"luahost ", "\nSDL3 3.", "\nSDL3 video drivers: ", "\nSDL3_ttf 3.", "\nLuaJIT ", "\nsol2 3."}},
    };
    for (const auto& [option, wanted] : cases) {
        const RunResult r = runHost(option, ".", "no-such-driver");
        EXPECT_EQ(r.status, 0) << option << ": " << r.err;
        EXPECT_EQ(r.err, "") << option;
        for (const char* text : wanted) EXPECT_NE(r.out.find(text), std::string::npos) << option << ": " << r.out;
    }
    // The README it names is there to read, installed or not.
    const RunResult help = runHost("--help", ".", "no-such-driver");
    const std::size_t at = help.out.find("The script API and examples: ");
    ASSERT_NE(at, std::string::npos) << help.out;
    const std::string readme = help.out.substr(at + 29, help.out.find('\n', at) - at - 29);
    EXPECT_TRUE(std::filesystem::exists(readme)) << readme;
}

// --version names the video drivers of the SDL3 it runs with, as that SDL3
// lists them (the tests link the same one), and every build the setup makes
// or installs has both desktops' drivers.
TEST(HostBinary, VersionNamesTheVideoDriversOfItsSdl) {
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) drivers += std::string(" ") + SDL_GetVideoDriver(i);
    const RunResult r = runHost("--version", ".", "no-such-driver");
    const std::string prefix = "\nSDL3 video drivers:";
    const std::size_t at = r.out.find(prefix);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::size_t from = at + prefix.size();
    const std::string listed = r.out.substr(from, r.out.find('\n', from) - from);
    EXPECT_EQ(listed, drivers);
    for (const char* wanted : {" x11 ", " wayland ", " dummy"})
        EXPECT_NE((listed + " ").find(wanted), std::string::npos) << wanted << " in" << listed;
}

// The program never loads libraries from the folder it is started in: a game
// folder someone was given may hold files named as the libraries it links.
// Here each is a library of another kind, which would fail the start.
TEST(HostBinary, LibrariesInTheWorkingDirectoryAreNeverLoaded) {
    const std::filesystem::path dir = tempDir();
    for (const char* name : {"libSDL3.so.0", "libSDL3_ttf.so.0", "libluajit-5.1.so.2", "libX11.so.6",
                             "libxkbcommon.so.0", "libharfbuzz.so.0", "libfreetype.so.6", "libstdc++.so.6"})
        std::filesystem::copy_file(LUAHOST_FOREIGN_LIBRARY, dir / name);
    const RunResult r = runHost("--version", dir.string(), "no-such-driver");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nSDL3 3."), std::string::npos) << r.out << r.err;
    std::filesystem::remove_all(dir);
}
// Options other than the three are refused with the usage, status 2, and no
// window; "-" alone and a script named ./-x.lua are not options.
TEST(HostBinary, UnknownOptionsAreRefusedWithTheUsage) {
    for (const char* option : {"-v", "--verbose", "--", "-x.lua"}) {
        const RunResult r = runHost(option, ".", "no-such-driver");
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_EQ(r.out, "") << option;
        EXPECT_EQ(r.err.rfind("luahost: unknown option '" + std::string(option) + "'\nUsage: luahost [SCRIPT]", 0), 0u)
            << option << ": " << r.err;
    }
}

// Without an argument and without scripts/main.lua, the failure says how to
// run a script.
TEST(HostBinary, AMissingDefaultScriptSaysHowToRunOne) {
    const RunResult r = runHost("", "/");
    EXPECT_EQ(r.status, 1);
    const std::string tail =
        "\nFailed to load scripts/main.lua\nTo run a script: luahost path/to/script.lua "
        "(luahost --help tells more)\n";
    ASSERT_GE(r.err.size(), tail.size());
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
}

// `require` finds modules beside the script (NAME.lua, NAME/init.lua)
// from any working directory, by an absolute or a relative script path, in
// a folder of any name: Lua's search path gives ';' and '?' meanings of
// their own, and a folder "x;y" beside a file "x" must not load that file.
TEST(HostBinary, ModulesBesideTheScriptAreFoundFromAnyFolder) {
    const std::string wanted = "[Lua] hello from util and shapes/init\n";
    const std::string fixtures = LUAHOST_FIXTURES;
    const std::filesystem::path odd = tempDir();
    for (const char* name : {"x;y", "wh?t", "a b"})
        std::filesystem::copy(fixtures + "/two_files", odd / name, std::filesystem::copy_options::recursive);
    std::ofstream(odd / "x") << "print('the decoy beside x;y') quit()\n";
    struct Case {
        const char* what;
        std::string workDir, script;
    };
    const Case cases[] = {
        {"absolute path from elsewhere", "/", fixtures + "/two_files/main.lua"},
        {"relative path", fixtures, "two_files/main.lua"},
        {"from its own folder", fixtures + "/two_files", "main.lua"},
        {"a folder with ';'", "/", (odd / "x;y" / "main.lua").string()},
        {"a folder with '?'", "/", (odd / "wh?t" / "main.lua").string()},
        {"a relative folder with a space", odd.string(), "a b/main.lua"},
        {"the app's folder", "/", fixtures + "/two_files"},
        {"the app's folder, relative", fixtures, "two_files/"},
        {"the app's folder with ';'", odd.string(), "x;y"},
    };
    for (const Case& c : cases) {
        const RunResult r = runHost("'" + c.script + "'", c.workDir);
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_NE(r.out.find(wanted), std::string::npos) << c.what << ": " << r.out << r.err;
        EXPECT_EQ(r.out.find("decoy"), std::string::npos) << c.what << ": " << r.out;
    }
    std::filesystem::remove_all(odd);
}

// A relative font path that names no file from the working directory is
// looked for beside the script; one that names a file there is that file.
TEST(HostBinary, FontsBesideTheScriptAreFoundFromAnyFolder) {
    const std::filesystem::path app = tempDir();
    std::filesystem::create_directories(app / "fonts");
    std::filesystem::copy_file(testsupport::SANS_PATH, app / "fonts" / "app.ttf");
    std::ofstream(app / "main.lua") << "print(tostring(loadFont('fonts/app.ttf', 12)), "
                                       "tostring(loadFont('fonts/none.ttf', 12))) quit()\n";
    const RunResult r = runHost("'" + app.string() + "'", "/");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("[Lua] 1\tnil\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.err.find("Failed to load font: fonts/none.ttf - "), std::string::npos) << r.err;
    std::filesystem::remove_all(app);
}

// A module missing from the script's folder and from Lua's own path is a
// load failure that names where it was looked for, the folder first.
TEST(HostBinary, AMissingModuleNamesTheScriptsFolderFirst) {
    const std::filesystem::path dir = tempDir();
    std::ofstream(dir / "main.lua") << "require('nowhere')\n";
    const RunResult r = runHost("'" + (dir / "main.lua").string() + "'");
    EXPECT_EQ(r.status, 1);
    const std::string beside = "no file '" + (dir / "nowhere.lua").string() + "'";
    EXPECT_NE(r.err.find("module 'nowhere' not found"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(beside), std::string::npos) << r.err;
    EXPECT_LT(r.err.find(beside), r.err.find("no file './nowhere.lua'")) << r.err;
    std::filesystem::remove_all(dir);
}

TEST(HostBinary, LoadFailuresPrintThreeLinesAndExitOne) {
    struct Case {
        const char* script;
        const char* status;
        const char* detail;
    };
    const Case cases[] = {
        {"no-such-script.lua", "sol: file error", "no-such-script.lua"},
        {"syntax_error.lua", "sol: syntax error", "syntax_error.lua"},
        {"runtime_error.lua", "sol: runtime error", "top level failure"},
        {"argument_error_at_top.lua", "sol: runtime error", "expected string, received number"},
        {"error_object_at_top.lua", "sol: runtime error", "an error object's own text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string path = fixture(c.script);
        const RunResult r = runHost("'" + path + "'");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.rfind(STARTUP_LINES, 0), 0u) << r.out;
        EXPECT_EQ(r.out.find("Loaded script"), std::string::npos);

        std::istringstream lines(r.err);
        std::string diagnostic, scriptError, failed, rest;
        std::getline(lines, diagnostic);
        const std::string prefix = "[sol2] An error occurred and has been passed to an error handler: ";
        EXPECT_EQ(diagnostic.rfind(prefix + c.status, 0), 0u) << r.err;
        EXPECT_NE(diagnostic.find(c.detail), std::string::npos) << r.err;
        // The traceback makes the error text span several lines; the host's
        // own lines start where the library's text ends.
        const size_t errorLine = r.err.find("\nLua script error: " + std::string(c.status));
        EXPECT_NE(errorLine, std::string::npos) << r.err;
        const std::string tail = "\nFailed to load " + path + "\n";
        ASSERT_GE(r.err.size(), tail.size());
        EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
    }
}

TEST(HostBinary, AFailedStartPrintsTheStepAndTheReasonAndExitsOne) {
    const RunResult r = runHost("'" + fixture("print_and_quit.lua") + "'", ".", "no-such-driver");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("SDL_Init failed: ", 0), 0u) << r.err;
    EXPECT_GT(r.err.size(), std::string("SDL_Init failed: \n").size()) << "the platform's reason follows";
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
}

TEST(HostBinary, QuitAtTheTopLevelRunsNoFrame) {
    const RunResult r = runHost("'" + fixture("quit_at_top.lua") + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("ran"), std::string::npos) << r.out;
}

}  // namespace
