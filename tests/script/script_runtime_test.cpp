// The script runtime as the frame loop drives it: callbacks looked up each
// time, their errors printed under their names and survived, and the
// libraries a script sees.
#include "support/ApplicationTestPeer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

class ScriptRuntimeTest : public HostTest {};

TEST_F(ScriptRuntimeTest, FailingCallbacksPrintOneLinePerFrameAndTheLoopGoesOn) {
    ASSERT_EQ(peer.exec(R"(
        renders = 0
        function update(dt) error("update broke") end
        function render()
          renders = renders + 1
          if renders == 3 then quit() end
          drawRect("not a number", 0, 0, 0, 0, 0, 0, 0)
        end
    )"),
              "");
    testing::internal::CaptureStderr();
    app.run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(peer.eval<int>("renders"), 3);
    auto count = [&](const std::string& needle) {
        int n = 0;
        for (size_t at = err.find(needle); at != std::string::npos; at = err.find(needle, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Lua update error: "), 3) << err;
    EXPECT_EQ(count("Lua render error: "), 3) << err;
    EXPECT_EQ(count("update broke"), 3);
    EXPECT_EQ(count("expected number, received string"), 3) << err;
}

// A callback's error reads as tostring shows it, whatever the script has
// done to the globals table: error objects with __tostring give their text,
// others their type, and names the binding library might have used are
// the script's own.
TEST_F(ScriptRuntimeTest, CallbackErrorsReadAsTostringShowsThem) {
    struct Case {
        const char* raise;
        const char* printed;
    };
    const Case cases[] = {
        {"error(setmetatable({}, {__tostring = function() return 'own text' end}))", "Lua update error: own text\n"},
        {"error({})", "Lua update error: (error object is a table value)\n"},
        {"error('plain', 0)", "Lua update error: plain\n"},
        {"error(42, 0)", "Lua update error: 42\n"},
    };
    ASSERT_EQ(peer.exec("for _, name in ipairs({'sol.\xF0\x9F\x94\xA9', 'sol.\xE2\x98\xA2\xE2\x98\xA2', "
                        "'sol.\xF0\x9F\x93\x8C', 'base'}) do _G[name] = 1 end"),
              "");
    for (const Case& c : cases) {
        ASSERT_EQ(peer.exec(std::string("function update() ") + c.raise + " end"), "");
        testing::internal::CaptureStderr();
        app.update(0.016f);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind(c.printed, 0), 0u) << err;
        EXPECT_NE(err.find("stack traceback:"), std::string::npos) << err;
    }
}

TEST_F(ScriptRuntimeTest, CallbacksAreLookedUpAfreshEachFrame) {
    ASSERT_EQ(peer.exec(R"(
        calls = ""
        function update() calls = calls .. "a"; update = function() calls = calls .. "b"; quit() end end
        render = 5
    )"),
              "");
    app.run();
    EXPECT_EQ(peer.eval<std::string>("calls"), "ab");
}

TEST_F(ScriptRuntimeTest, ScriptsSeeOnlyTheFourLibrariesAndTheHostPrint) {
    EXPECT_EQ(
        peer.eval<std::string>("type(string) .. type(math) .. type(package) .. type(table) .. type(io) .. type(os) .. "
                               "type(debug) .. type(jit) .. type(bit) .. type(ffi)"),
        "tabletabletablenilnilnilnilnilnilnil");
    // Nor can they require what the host opened for itself.
    EXPECT_EQ(
        peer.eval<std::string>("(function() local found = '' "
                               "for _, name in ipairs({'ffi', 'jit', 'jit.opt', 'jit.util', 'jit.profile'}) do "
                               "  found = found .. tostring(pcall(require, name)) .. tostring(package.loaded[name]) "
                               "end return found end)()"),
        "falsenilfalsenilfalsenilfalsenilfalsenil");
    testing::internal::CaptureStdout();
    EXPECT_EQ(peer.exec("print('hi'); print('score:', '5', '')"), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Lua] hi\n[Lua] score:\t5\t\n");
}

// A global function whose name differs from a callback's only in case is
// never called; loading the script says so, once per such function.
TEST_F(ScriptRuntimeTest, CallbacksNamedInTheWrongCaseAreReportedAfterLoading) {
    const std::string path = testing::TempDir() + "misnamed_callbacks.lua";
    std::ofstream(path) << "function onKeydown() end\n"
                           "function Update() end\n"
                           "function render() end\n"
                           "onmousewheel = 5\n"
                           "function onTouchMove() end\n";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(script.loadScript(path));
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Lua: 'onKeydown' is never called: the host calls 'onKeyDown'\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Lua: 'Update' is never called: the host calls 'update'\n"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    std::remove(path.c_str());
}

}  // namespace
