// The script globals' shared rules (strict argument checks, overload sets)
// and the window and primitive drawing globals, checked by pixels.
#include "support/ApplicationTestPeer.h"

#include <string>
#include <utility>

namespace {

using testsupport::PixelBuffer;
using testsupport::Rgba;

class ScriptApiTest : public HostTest {};

TEST_F(ScriptApiTest, AllThirtyTwoGlobalsAreFunctions) {
    const char* const names[] = {"quit",
                                 "setWindowTitle",
                                 "setBackgroundColor",
                                 "getWindowSize",
                                 "drawRect",
                                 "print",
                                 "loadFont",
                                 "setFont",
                                 "setFontSize",
                                 "getFontSize",
                                 "closeFont",
                                 "measureText",
                                 "getFontHeight",
                                 "drawText",
                                 "startTextInput",
                                 "stopTextInput",
                                 "isTextInputActive",
                                 "setTextInputArea",
                                 "getClipboardText",
                                 "setClipboardText",
                                 "hasClipboardText",
                                 "getKeyModifiers",
                                 "drawLine",
                                 "drawRectOutline",
                                 "measureTextToOffset",
                                 "getOffsetFromX",
                                 "createTextWidget",
                                 "_routeWidgetMouseDown",
                                 "_routeWidgetMouseUp",
                                 "_routeWidgetMouseMove",
                                 "_routeWidgetKeyDown",
                                 "_routeWidgetTextInput"};
    for (const char* name : names) {
        EXPECT_EQ(peer.eval<std::string>(std::string("type(") + name + ")"), "function") << name;
    }
}

// Every global rejects a wrong or missing argument with a script error, and
// overload sets reject argument lists that match none of their forms.
TEST_F(ScriptApiTest, WrongArgumentsRaiseScriptErrors) {
    const std::string noMatch = "sol: no matching function call takes this number of arguments and the specified types";
    struct Case {
        const char* call;
        std::string expected;  // a part of the error text
    };
    const Case cases[] = {
        {"print(42)", "expected string, received number"},
        {"print()", "expected string, received no value"},
        {"setWindowTitle(1)", "expected string"},
        {"setBackgroundColor(1, 0)", noMatch},
        {"setBackgroundColor(1, 0, 0, 1, 1)", noMatch},
        {"setBackgroundColor('1', 0, 0)", noMatch},
        {"drawRect(10, 10, 100, 50, 1, 1, 1)", "expected number, received no value"},
        {"drawRect(10, '10', 100, 50, 1, 1, 1, 1)", "expected number, received string"},
        {"drawLine(0, 0, 1, 1, 1, 1, 1)", "expected number"},
        {"drawRectOutline(0, 0, 1, 1, 1, 1, 1, true)", "expected number, received boolean"},
        {"loadFont(42, 16)", "expected string"},
        {"loadFont('font.ttf')", "expected number"},
        {"loadFont('font.ttf', '16')", "expected number, received string"},
        {"setFont(1.5)", "expected number"},
        {"setFont('1')", "expected number, received string"},
        {"setFontSize(nil)", "expected number"},
        {"closeFont(2.25)", "expected number"},
        {"measureText(5)", "expected string"},
        {"drawText('a', 0, 0, 1, 1)", noMatch},
        {"drawText('a', 0, 0, 16, 1, 1, 1, 1, 1)", noMatch},
        {"drawText(5, 0, 0, 1, 1, 1)", noMatch},
        {"drawText('a', '0', 0, 1, 1, 1, 1)", noMatch},
        {"drawText('a', 0, 0, 1, 1, nil)", noMatch},
        {"drawLine(0, 0, 1, 1, 1, 1, 1, '1')", "expected number, received string"},
        {"setTextInputArea(1, 2, 3, 4, 1.5)", "expected number"},
        {"setClipboardText(5)", "expected string"},
        {"measureTextToOffset('abc', 1.5)", "expected number"},
        {"getOffsetFromX('abc', '1')", "expected number, received string"},
        {"createTextWidget()", "value is not a table or a userdata that can behave like one"},
        {"createTextWidget(5)", "value is not a table or a userdata that can behave like one"},
        {"_routeWidgetMouseDown(1, 2, 1.5)", "expected number"},
        {"_routeWidgetMouseUp(1, 2)", "expected number, received no value"},
        {"_routeWidgetMouseMove(1)", "expected number"},
        {"_routeWidgetKeyDown(5)", "expected string"},
        {"_routeWidgetTextInput()", "expected string"},
    };
    for (const Case& c : cases) {
        const std::string err = peer.exec(c.call);
        EXPECT_NE(err.find(c.expected), std::string::npos) << c.call << " gave: " << err;
        // Scripts' types only, never the C++ types behind a global.
        for (const char* cxx : {"std::", "float", "void(", "basic_", "sol::", "ScriptInt"})
            EXPECT_EQ(err.find(cxx), std::string::npos) << c.call << " gave: " << err;
    }
}

// A rejected argument names the global as scripts call it, with the types
// of its parameters.
TEST_F(ScriptApiTest, ArgumentErrorsNameTheGlobalWithScriptTypes) {
    const std::pair<const char*, const char*> cases[] = {
        {"print(42)", "(bad argument into 'print(string, ...)')"},
        {"print('score:', 5)",
         "stack index 2, expected string, received number: (bad argument into 'print(string, ...)')"},
        {"drawRect(1, 'x', 1, 1, 1, 1, 1, 1)",
         "(bad argument into 'drawRect(number, number, number, number, number, number, number, number)')"},
        {"setFont(1.5)", "(bad argument into 'setFont(integer)')"},
        {"createTextWidget(5)", "(bad argument into 'createTextWidget(table)')"},
        {"createTextWidget({}).setText({_id = 1}, 5)", "(bad argument into 'setText(table, string)')"},
        {"createTextWidget({}):setFocus(1)", "(bad argument into 'setFocus(table, boolean)')"},
        {"measureTextToOffset('a', 'b')", "(bad argument into 'measureTextToOffset(string, integer)')"},
        {"loadFont('font.ttf', '16')", "(bad argument into 'loadFont(string, number, ...)')"},
        {"loadFont('font.ttf', 16, 'no')",
         "stack index 3, expected boolean, received string: (bad argument into 'loadFont(string, number, boolean)')"},
    };
    for (const auto& [call, wanted] : cases) {
        const std::string err = peer.exec(call);
        EXPECT_NE(err.find(wanted), std::string::npos) << call << " gave: " << err;
    }
}

// A font loaded with `false` as its third argument measures what it lacks
// as its own missing-glyph box; loaded without it, or with true, as the
// font it falls back to has it.
TEST_F(ScriptApiTest, AFontLoadedAloneDoesNotFallBack) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows build has no fontconfig: no font falls back";
#endif
    const std::string han = "\xE9\x95\xBF\xE6\x96\x87";
    const std::string width = std::string("(function(fallback) setFont(loadFont('") + testsupport::SANS_PATH +
                              "', 16, fallback)) return measureText('" + han + "').width end)";
    const int fallingBack = peer.eval<int>(width + "(nil)");
    EXPECT_NE(peer.eval<int>(width + "(false)"), fallingBack);
    EXPECT_EQ(peer.eval<int>(width + "(true)"), fallingBack);
}

// The binding library and the base library leave nothing beyond the
// standard names and the host's globals where scripts look.
TEST_F(ScriptApiTest, ScriptsSeeNoBindingLeftovers) {
    EXPECT_EQ(peer.eval<std::string>(R"((function()
        local found = ""
        for k in pairs(_G) do
            if type(k) ~= "string" or not k:match("^[%a_][%w_]*$") or k == "base" then
                found = found .. tostring(k) .. " "
            end
        end
        return found
    end)())"),
              "");
}

TEST_F(ScriptApiTest, IntegralFloatsPassForIntegersAndExtraArgumentsAreIgnored) {
    EXPECT_EQ(peer.exec("assert(setFont(3.0) == false)"), "");
    EXPECT_EQ(peer.exec("drawRect(0, 0, 1, 1, 1, 1, 1, 1, 'extra')"), "");
    EXPECT_EQ(peer.exec("assert(getWindowSize(1, 2).width == 800)"), "");
}

TEST_F(ScriptApiTest, BackgroundColourIsStoredAsGiven) {
    ASSERT_EQ(peer.exec("setBackgroundColor(1, 0, 0)"), "");
    EXPECT_EQ(peer.bgColor().a, 1.0f);
    ASSERT_EQ(peer.exec("setBackgroundColor(0.2, 0.4, 0.6, 0.5)"), "");
    const SDL_FColor c = peer.bgColor();
    EXPECT_FLOAT_EQ(c.r, 0.2f);
    EXPECT_FLOAT_EQ(c.g, 0.4f);
    EXPECT_FLOAT_EQ(c.b, 0.6f);
    EXPECT_FLOAT_EQ(c.a, 0.5f);
}

TEST_F(ScriptApiTest, WindowSizeAndTitle) {
    EXPECT_EQ(peer.eval<int>("getWindowSize().width"), 800);
    EXPECT_EQ(peer.eval<int>("getWindowSize().height"), 600);
    EXPECT_EQ(peer.eval<bool>("getWindowSize() ~= getWindowSize()"), true);
    ASSERT_EQ(peer.exec("setWindowTitle('Notes')"), "");
    EXPECT_STREQ(SDL_GetWindowTitle(peer.window()), "Notes");
    ASSERT_EQ(peer.exec("setWindowTitle('')"), "");
    EXPECT_STREQ(SDL_GetWindowTitle(peer.window()), "");
    // An overlong title (X11 would end the program past 16 MiB) is cut to
    // 64 KiB, where a character starts.
    ASSERT_EQ(peer.exec("setWindowTitle('a' .. string.rep('\xC3\xA9', 10000000))"), "");
    const std::string title = SDL_GetWindowTitle(peer.window());
    EXPECT_EQ(title.size(), 65535u);
    EXPECT_EQ(title.substr(title.size() - 2), "\xC3\xA9");
}

TEST_F(ScriptApiTest, QuitStopsTheLoop) {
    EXPECT_TRUE(peer.running());
    ASSERT_EQ(peer.exec("quit(); quit()"), "");
    EXPECT_FALSE(peer.running());
}

// Colours go to the renderer as 8-bit channels, truncated: 0.5 -> 127.
TEST_F(ScriptApiTest, PrimitivesDrawInTruncatedColours) {
    SDL_SetRenderDrawColor(peer.renderer(), 0, 0, 0, 255);
    SDL_RenderClear(peer.renderer());
    ASSERT_EQ(peer.exec(R"(
        drawRect(10, 10, 100, 50, 1, 0.5, 0.2, 1)
        drawRectOutline(200, 10, 50, 50, 0, 1, 0, 1)
        drawLine(300, 0, 400, 100, 0.15, 0.15, 1, 1)
    )"),
              "");
    PixelBuffer pixels(peer.renderer());
    ASSERT_TRUE(pixels.ok());
    EXPECT_EQ(pixels.at(50, 30), (Rgba{255, 127, 51, 255}));
    EXPECT_EQ(pixels.at(109, 59), (Rgba{255, 127, 51, 255}));
    EXPECT_EQ(pixels.at(110, 30), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixels.at(200, 30), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixels.at(225, 30), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixels.at(350, 50), (Rgba{38, 38, 255, 255}));
    EXPECT_EQ(pixels.at(350, 60), (Rgba{0, 0, 0, 255}));
}

TEST_F(ScriptApiTest, OutOfRangeColourComponentsAreClamped) {
    ASSERT_EQ(peer.exec("drawRect(0, 0, 4, 4, 2, -1, 0/0, 1)"), "");
    PixelBuffer pixels(peer.renderer());
    EXPECT_EQ(pixels.at(1, 1), (Rgba{255, 0, 0, 255}));
}

}  // namespace
