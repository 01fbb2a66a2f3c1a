// Hostile and careless scripts, and input from slow frames: none of it may
// abort the host, lose an error's value, lose text or reach undefined
// behaviour (this suite also runs under ASan/UBSan with the float-cast check).
#include "base/Pixel.h"
#include "support/ApplicationTestPeer.h"
#include "support/TextWidgetTestPeer.h"

#include <dirent.h>

#include <regex>
#include <string>

namespace {

class BoundaryTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        peer.lua()["SANS"] = testsupport::SANS_PATH;
    }
};

// The message without the "chunk:line: " that LuaJIT may put before it.
// Whether a stack overflow carries the location of the Lua line that
// overflowed depends on the LuaJIT build (newer ones add it), so checks of
// such messages look past it.
std::string withoutLocation(const std::string& message) {
    static const std::regex location(R"(^(\[string ".*"\]|[^\s:]+):\d+: )");
    return std::regex_replace(message, location, "", std::regex_constants::format_first_only);
}

// Scripts that raise where the host reads their values. Each expression is
// evaluated inside the script and returns "ok:message"; the expected text is
// the start of that message, after a leading location where anyLocation.
TEST_F(BoundaryTest, ScriptErrorsReachTheScriptWithTheirValue) {
    struct Case {
        const char* what;
        const char* expression;
        const char* expected;
        bool anyLocation;
    };
    ASSERT_EQ(peer.exec(R"(
        raising = setmetatable({}, {__index = function() error("boom", 0) end})
        function firstError(f, ...) local ok, err = pcall(f, ...); return tostring(ok) .. ":" .. tostring(err) end
        w = createTextWidget({})
        deepConfig = setmetatable({}, {__index = function(t) return createTextWidget(t) end})
        deepSize = setmetatable({}, {__index = function(t, k) getWindowSize(); return t[k] end})
    )"),
              "");
    const Case cases[] = {
        {"a raising configuration table", "firstError(createTextWidget, raising)", "false:boom", false},
        {"a raising widget table", "firstError(w.setText, raising, 'x')", "false:boom", false},
        {"a raising table as a widget method's self", "firstError(w.getText, raising)", "false:boom", false},
        {"recursion through a host function", "firstError(createTextWidget, deepConfig)", "false:stack overflow", true},
        {"recursion around a host function", "firstError(function() return deepSize.x end)", "false:stack overflow",
         true},
        {"a bad argument, located at the calling line", "firstError(function() drawText('x', 1) end)",
         "false:[string \"return firstError(function() drawText('x', 1)...\"]:1: sol: no matching", false},
        {"a raising error object",
         "firstError(createTextWidget, setmetatable({}, {__index = function() error({}) end}))", "false:table", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string result = peer.eval<std::string>(c.expression);
        const std::size_t colon = result.find(':') + 1;
        if (c.anyLocation) result = result.substr(0, colon) + withoutLocation(result.substr(colon));
        // Error objects that are tables print with their address.
        EXPECT_EQ(result.substr(0, std::string(c.expected).size()), c.expected) << result;
    }
    EXPECT_EQ(peer.eval<std::string>("w:getText()"), "");
}

TEST_F(BoundaryTest, ArgumentErrorsCaughtByTheScriptPrintNothing) {
    testing::internal::CaptureStderr();
    ASSERT_EQ(peer.exec("w = createTextWidget({})"), "");
    testing::internal::GetCapturedStderr();  // the notice that no font is loaded
    testing::internal::CaptureStderr();
    const std::string result = peer.eval<std::string>("select(2, pcall(w.setText, {_id = 1.5}, 'x'))");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(result.find("widget table field '_id': expected number (integer)"), std::string::npos) << result;
}

// Calls of widget methods (whose table is read in the guard) and of the
// drawing globals (which take a path around sol2) leave no garbage behind:
// a script calling them every frame never makes the collector work.
TEST_F(BoundaryTest, HostCallsLeaveNoGarbage) {
    ASSERT_EQ(peer.exec("loadFont(SANS, 16) w = createTextWidget({x = 1, y = 2})"), "");
    struct Case {
        const char* what;
        const char* call;
    };
    const Case cases[] = {
        {"a method's table read in the guard", "w:hasFocus()"},
        {"a method with arguments", "w:setPosition(i, 2)"},
        {"drawRect", "drawRect(i, 2, 3, 4, 1, 1, 1, 1)"},
        {"each drawText form",
         "drawText('a label', i, 2, 1, 1, 1, 1) drawText('x', i, 2, 1, 1, 1) "
         "drawText('x', i, 2, 12, 1, 1, 1, 1)"},
    };
    for (const Case& c : cases) {
        const std::string code = std::string(
                                     "collectgarbage('collect') collectgarbage('stop') "
                                     "local before = collectgarbage('count') "
                                     "for i = 1, 20000 do ") +
                                 c.call +
                                 " end "
                                 "local grown = collectgarbage('count') - before collectgarbage('restart') "
                                 "return grown";
        const double grownKb = peer.lua().safe_script(code).get<double>();
        EXPECT_LT(grownKb, 16.0) << c.what;
    }
}

// The drawing globals' fast path keeps what it was built from: a script
// that collects all garbage, churns through memory and draws in a loop
// the compiler takes leaves the state to close cleanly.
TEST_F(BoundaryTest, TheDrawingPathOutlivesFullCollections) {
    ASSERT_EQ(peer.exec(R"(
        loadFont(SANS, 12)
        for round = 1, 3 do
            collectgarbage('collect')
            local churn = {}
            for i = 1, 20000 do churn[i] = {i, tostring(i)} end
            for i = 1, 2000 do
                drawRect(i, 2, 3, 4, 1, 1, 1, 1)
                drawText('label ' .. (i % 10), i, 2, 1, 1, 1)
            end
        end
        collectgarbage('collect')
    )"),
              "");
    EXPECT_EQ(peer.eval<int>("type(drawRect) == 'function' and 1 or 0"), 1);
}

// Integers beyond 32 bits are errors, like fractions; they never wrap.
TEST_F(BoundaryTest, IntegersOutsideThirtyTwoBitsAreErrors) {
    ASSERT_EQ(peer.exec("loadFont(SANS, 16) loadFont(SANS, 20) a = createTextWidget({}) b = createTextWidget({})"
                        "a:setText('first')"),
              "");
    const char* const calls[] = {
        "setFont(2^32 + 2)",
        "closeFont(2^32 + 2)",
        "setFont(-2^31 - 1)",
        "measureTextToOffset('abc', 2^40)",
        "setTextInputArea(0, 0, 1, 1, 2^32)",
        "_routeWidgetMouseDown(0, 0, 2^32 + 1)",
        "a.getText({_id = 2^32 + 1})",
        "a.setText({_id = 0/0}, 'x')",
    };
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        EXPECT_NE(peer.exec(call), "");
    }
    EXPECT_EQ(peer.currentFontId(), 1);
    EXPECT_EQ(peer.fontCount(), 2u);
    EXPECT_EQ(peer.widget(1)->getText(), "first");
    EXPECT_EQ(peer.exec("assert(setFont(2^31 - 1) == false) assert(setFont(2))"), "");
}

// Sizes outside 1..500 points are refused everywhere; NaN and infinities too.
TEST_F(BoundaryTest, FontSizesOutsideTheRangeAreRefused) {
    ASSERT_EQ(peer.exec("assert(loadFont(SANS, 16))"), "");
    const char* const sizes[] = {"0", "0.5", "500.5", "1500", "1e9", "1e30", "math.huge", "-math.huge", "0/0", "-16"};
    for (const char* size : sizes) {
        SCOPED_TRACE(size);
        testing::internal::CaptureStderr();
        EXPECT_EQ(peer.eval<std::string>(std::string("tostring(loadFont(SANS, ") + size + "))"), "nil");
        EXPECT_NE(testing::internal::GetCapturedStderr().find("point size must be from 1 to 500"), std::string::npos);
        EXPECT_FALSE(peer.eval<bool>(std::string("setFontSize(") + size + ")"));
        EXPECT_EQ(peer.exec(std::string("drawText('x', 0, 0, ") + size + ", 1, 1, 1, 1)"), "");
    }
    EXPECT_FLOAT_EQ(peer.currentFontSize(), 16.0f);
    EXPECT_EQ(peer.sizeCount(1), 1u);
    EXPECT_EQ(peer.exec("assert(loadFont(SANS, 1)) assert(loadFont(SANS, 500)) assert(setFontSize(500))"), "");
}

int openDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) ++count;
        closedir(dir);
    }
    return count;
}

// A zoom animation opens many sizes of one font from the bytes read at load.
TEST_F(BoundaryTest, EverySizeOfAFontSharesOneReadOfItsFile) {
    ASSERT_EQ(peer.exec("assert(loadFont(SANS, 16))"), "");
    const int before = openDescriptors();
    ASSERT_EQ(peer.exec("for i = 0, 1200 do drawText('zoom', 0, 0, 4 + i / 4, 1, 1, 1, 1) end"), "");
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(peer.sizeCount(1), FontRegistry::KEPT_SIZES);
}

// Script numbers of any value reach the platform as clamped integers.
TEST_F(BoundaryTest, TextInputAreaClampsEveryNumber) {
    struct Case {
        const char* value;
        int expected;
    };
    const Case cases[] = {{"0/0", 0},
                          {"math.huge", PIXEL_LIMIT},
                          {"-math.huge", -PIXEL_LIMIT},
                          {"1e30", PIXEL_LIMIT},
                          {"3e9", PIXEL_LIMIT},
                          {"-3e9", -PIXEL_LIMIT},
                          {"12.9", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string v = c.value;
        ASSERT_EQ(peer.exec("setTextInputArea(" + v + ", " + v + ", " + v + ", " + v + ", 0)"), "");
        SDL_Rect rect{};
        int cursor = -1;
        ASSERT_TRUE(SDL_GetTextInputArea(peer.window(), &rect, &cursor));
        EXPECT_EQ(rect.x, c.expected);
        EXPECT_EQ(rect.y, c.expected);
    }
}

// Callbacks are looked up inside a protected call: a globals table that
// raises on unknown names costs one error line per lookup, not the process.
TEST_F(BoundaryTest, ARaisingCallbackLookupIsThatCallbacksError) {
    ASSERT_EQ(peer.exec(R"(
        updates = 0
        function update() updates = updates + 1 end
        setmetatable(_G, {__index = function(_, k) error("undefined global " .. k, 0) end})
    )"),
              "");
    testsupport::pushKey(SDL_EVENT_KEY_DOWN, SDLK_A);
    SDL_Event wheel{};
    wheel.type = SDL_EVENT_MOUSE_WHEEL;
    wheel.wheel.y = 1.0f;
    SDL_PushEvent(&wheel);
    testing::internal::CaptureStderr();
    app.handleEvents();
    app.update(0.016f);
    app.render();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Lua onKeyDown error: undefined global onKeyDown\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Lua onMouseWheel error: undefined global onMouseWheel\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Lua render error: undefined global render\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("update error"), std::string::npos) << err;
    // Read raw: sol2's own script runner would trip over the strict globals.
    EXPECT_EQ(peer.lua().globals().raw_get<int>("updates"), 1);
}

// Whether a callback can be called is read raw, as Lua reads it when
// calling: a table whose metatable has no `__call` of its own is skipped,
// even when reading one through the metatable's metamethods would raise
// (outside any protected call, that would end the host).
TEST_F(BoundaryTest, ACallbackIsCallableOnlyByAFunctionOrItsOwnCall) {
    ASSERT_EQ(peer.exec(R"(
        keys, renders = 0, 0
        local raising = {__index = function(_, k) error("no " .. k, 0) end}
        update = setmetatable({}, setmetatable({}, raising))
        render = setmetatable({}, {__call = function() renders = renders + 1 end})
        onKeyDown = setmetatable({}, setmetatable({}, {__index = {__call = function() keys = keys + 1 end}}))
    )"),
              "");
    testsupport::pushKey(SDL_EVENT_KEY_DOWN, SDLK_A);
    testing::internal::CaptureStderr();
    app.handleEvents();
    app.update(0.016f);
    app.render();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(peer.eval<int>("renders"), 1);
    EXPECT_EQ(peer.eval<int>("keys"), 0);
}

TEST_F(BoundaryTest, RecursionThroughAHostFunctionInACallbackIsThatCallbacksError) {
    ASSERT_EQ(peer.exec(R"(
        local cfg = setmetatable({}, {__index = function(t) return createTextWidget(t) end})
        function update() createTextWidget(cfg) end
    )"),
              "");
    testing::internal::CaptureStderr();
    app.update(0.016f);
    app.update(0.016f);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string prefix = "Lua update error: ";
    ASSERT_EQ(err.rfind(prefix, 0), 0u) << err.substr(0, 200);
    EXPECT_EQ(withoutLocation(err.substr(prefix.size())).rfind("stack overflow", 0), 0u) << err.substr(0, 200);
    EXPECT_TRUE(peer.running());
}

// Shift and Control are those of the key event, whatever the keyboard's
// state when the frame gets to it.
TEST_F(BoundaryTest, KeysCarryTheModifiersOfTheirOwnEvent) {
    ASSERT_EQ(peer.exec(R"(
        keys = ""
        function onKeyDown(k) keys = keys .. k .. ";" end
        w = createTextWidget({x = 0, y = 0, width = 300, height = 30})
        w:setFocus(true)
        w:setText("before")
        _routeWidgetKeyDown("End")
        _routeWidgetTextInput("!")
    )"),
              "");
    ASSERT_EQ(SDL_GetModState(), SDL_KMOD_NONE);
    testsupport::pushKey(SDL_EVENT_KEY_DOWN, SDLK_Z, SDL_KMOD_LCTRL);
    app.handleEvents();
    EXPECT_EQ(peer.eval<std::string>("w:getText()"), "before");
    testsupport::pushKey(SDL_EVENT_KEY_DOWN, SDLK_Z, SDL_KMOD_RCTRL | SDL_KMOD_LSHIFT);
    testsupport::pushKey(SDL_EVENT_KEY_DOWN, SDLK_HOME, SDL_KMOD_NONE);
    testsupport::pushKey(SDL_EVENT_KEY_DOWN, SDLK_END, SDL_KMOD_SHIFT);
    testsupport::pushKey(SDL_EVENT_KEY_DOWN, SDLK_A, SDL_KMOD_NONE);
    app.handleEvents();
    EXPECT_EQ(peer.eval<std::string>("w:getText()"), "before!");
    EXPECT_EQ(peer.eval<std::string>("keys"), "A;");                  // the plain A is no select-all
    testsupport::pushKey(SDL_EVENT_KEY_DOWN, SDLK_X, SDL_KMOD_CTRL);  // cuts the Shift+End selection
    app.handleEvents();
    EXPECT_EQ(peer.eval<std::string>("w:getText()"), "");
}

// While the host handles an event, the modifiers are those of that event's
// moment: a chord pressed and released within one slow frame reaches the
// script whole, and so does a Shift+click in a field. Between events and
// after them, getKeyModifiers() reads the keyboard.
TEST_F(BoundaryTest, ScriptsAndFieldsSeeTheModifiersOfTheEventTheyHandle) {
    ASSERT_EQ(peer.exec(R"(
        seen = ""
        local function mods()
          local m = getKeyModifiers()
          return (m.ctrl and "+ctrl" or "") .. (m.shift and "+shift" or "") .. (m.alt and "+alt" or "")
        end
        function onKeyDown(k) seen = seen .. k .. mods() .. ";" end
        function onKeyUp(k) seen = seen .. "up " .. k .. mods() .. ";" end
        function onMouseDown() seen = seen .. "press" .. mods() .. ";" end
        function update() seen = seen .. "update" .. mods() .. ";" end
        loadFont(SANS, 16)
        w = createTextWidget({x = 0, y = 100, width = 300, height = 30})
        w:setText("hello world")
    )"),
              "");
    SDL_SetModState(SDL_KMOD_NONE);
    testsupport::pushKey(SDL_EVENT_KEY_DOWN, SDLK_LCTRL, SDL_KMOD_LCTRL);
    testsupport::pushKey(SDL_EVENT_KEY_DOWN, SDLK_Q, SDL_KMOD_LCTRL);
    testsupport::pushKey(SDL_EVENT_KEY_UP, SDLK_Q, SDL_KMOD_LCTRL);
    testsupport::pushButton(SDL_EVENT_MOUSE_BUTTON_DOWN, 50, 10);
    testsupport::pushKey(SDL_EVENT_KEY_UP, SDLK_LCTRL, SDL_KMOD_NONE);
    testsupport::pushButton(SDL_EVENT_MOUSE_BUTTON_DOWN, 60, 10);
    // A Shift+click in the field extends the selection that Shift+Right
    // began at its start.
    testsupport::pushButton(SDL_EVENT_MOUSE_BUTTON_DOWN, 5, 115);
    testsupport::pushButton(SDL_EVENT_MOUSE_BUTTON_UP, 5, 115);
    testsupport::pushKey(SDL_EVENT_KEY_DOWN, SDLK_LSHIFT, SDL_KMOD_LSHIFT);
    testsupport::pushKey(SDL_EVENT_KEY_DOWN, SDLK_RIGHT, SDL_KMOD_LSHIFT);
    testsupport::pushButton(SDL_EVENT_MOUSE_BUTTON_DOWN, 290, 115);
    testsupport::pushButton(SDL_EVENT_MOUSE_BUTTON_UP, 290, 115);
    testsupport::pushKey(SDL_EVENT_KEY_UP, SDLK_LSHIFT, SDL_KMOD_NONE);
    // The keyboard as the window system has it now: Alt held.
    SDL_SetModState(SDL_KMOD_LALT);
    app.handleEvents();
    app.update(0.016f);
    EXPECT_EQ(
        peer.eval<std::string>("seen"),
        "Left Ctrl+ctrl;Q+ctrl;up Q+ctrl;press+ctrl;up Left Ctrl;press;Left Shift+shift;up Left Shift;update+alt;");
    TextWidgetTestPeer field(*peer.widget(1));
    EXPECT_EQ(field.selection(), std::make_pair(0, 11));
    EXPECT_EQ(SDL_GetModState(), SDL_KMOD_LALT);
    SDL_SetModState(SDL_KMOD_NONE);
}

// SDL copies each touch as a mouse press; the script already got its press
// from the touch, so only the fields see the copy.
TEST_F(BoundaryTest, ATapReachesOnMouseDownOnce) {
    ASSERT_EQ(peer.exec(R"(
        presses = 0
        function onMouseDown() presses = presses + 1 end
        w = createTextWidget({x = 400, y = 300, width = 200, height = 30})
    )"),
              "");
    testsupport::pushFinger(SDL_EVENT_FINGER_DOWN, 1, 0.1f, 0.1f, 0.0f, 0.0f, 1.0f);
    testsupport::pushButton(SDL_EVENT_MOUSE_BUTTON_DOWN, 80, 60, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);
    testsupport::pushButton(SDL_EVENT_MOUSE_BUTTON_DOWN, 450, 310, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);
    app.handleEvents();
    EXPECT_EQ(peer.eval<int>("presses"), 1);
    EXPECT_TRUE(peer.eval<bool>("w:hasFocus()"));
}

}  // namespace
