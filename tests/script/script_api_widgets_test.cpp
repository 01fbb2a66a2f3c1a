// Text widgets as scripts see them: the widget table, the registry, the
// event pre-pass inside handleEvents and the routing globals.
#include "support/ApplicationTestPeer.h"
#include "support/TextWidgetTestPeer.h"

namespace {

using testsupport::MONO_PATH;
using testsupport::PixelBuffer;
using testsupport::Rgba;
using testsupport::SANS_PATH;

class ScriptWidgetsTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        app.handleEvents();  // the window's own start-up events
        SDL_SetModState(SDL_KMOD_NONE);
        peer.lua()["SANS"] = SANS_PATH;
        peer.lua()["MONO"] = MONO_PATH;
    }

    void run(const std::string& code) { ASSERT_EQ(peer.exec(code), "") << code; }

    TextWidgetTestPeer widgetPeer(int id) { return TextWidgetTestPeer(*peer.widget(id)); }
};

TEST_F(ScriptWidgetsTest, CreateUsesTypedConfigValuesAndDefaultsForTheRest) {
    run(R"(
        a = createTextWidget({})
        b = createTextWidget({x = 10, y = "5", width = "300", multiline = "yes", editable = 1})
        c = createTextWidget({editable = false, height = 120, multiline = true, colour = "red"})
    )");
    EXPECT_EQ(peer.eval<int>("a._id"), 1);
    EXPECT_EQ(peer.eval<int>("b._id"), 2);
    EXPECT_EQ(peer.eval<int>("c._id"), 3);
    struct Expect {
        int id;
        float x, y, width, height;
        bool multiline, editable;
    };
    const Expect expected[] = {
        {1, 0, 0, 200, 30, false, true},
        {2, 10, 0, 200, 30, false, true},
        {3, 0, 0, 200, 120, true, false},
    };
    for (const Expect& e : expected) {
        const TextWidget* w = peer.widget(e.id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->x, e.x) << e.id;
        EXPECT_EQ(w->y, e.y) << e.id;
        EXPECT_EQ(w->width, e.width) << e.id;
        EXPECT_EQ(w->height, e.height) << e.id;
        EXPECT_EQ(w->isMultiline(), e.multiline) << e.id;
        EXPECT_EQ(w->editable, e.editable) << e.id;
        EXPECT_EQ(w->getText(), "");
        EXPECT_FALSE(w->hasFocus());
    }
}

// A configuration read through __index may create another field while it
// is read: each call reads all of its own fields before it uses any, so the
// inner field's values never end up in the outer one.
TEST_F(ScriptWidgetsTest, AConfigurationThatCreatesAFieldWhileReadKeepsItsOwnValues) {
    run(R"(
        local config = setmetatable({x = 10, width = 300}, {__index = function(_, key)
          if key == "y" then inner = createTextWidget({x = 70, y = 80, width = 90, height = 40}) return 25 end
        end})
        outer = createTextWidget(config)
    )");
    const TextWidget* innerField = peer.widget(peer.eval<int>("inner._id"));
    const TextWidget* outerField = peer.widget(peer.eval<int>("outer._id"));
    ASSERT_NE(innerField, nullptr);
    ASSERT_NE(outerField, nullptr);
    EXPECT_EQ((std::array<float, 4>{outerField->x, outerField->y, outerField->width, outerField->height}),
              (std::array<float, 4>{10, 25, 300, 30}));
    EXPECT_EQ((std::array<float, 4>{innerField->x, innerField->y, innerField->width, innerField->height}),
              (std::array<float, 4>{70, 80, 90, 40}));
}

TEST_F(ScriptWidgetsTest, TheWidgetTableHoldsTheIdAndElevenMethodsOnly) {
    run(R"(
        w = createTextWidget({})
        keys, count = "", 0
        for k, v in pairs(w) do
          count = count + 1
          if k ~= "_id" and type(v) ~= "function" then keys = keys .. k end
        end
    )");
    EXPECT_EQ(peer.eval<int>("count"), 12);
    EXPECT_EQ(peer.eval<std::string>("keys"), "");
    EXPECT_TRUE(peer.eval<bool>("getmetatable(w) == nil"));
    for (const char* m : {"setText", "getText", "setPosition", "setSize", "setMultiline", "setEditable", "setFocus",
                          "hasFocus", "update", "render", "destroy"}) {
        EXPECT_EQ(peer.eval<std::string>(std::string("type(w.") + m + ")"), "function") << m;
    }
}

TEST_F(ScriptWidgetsTest, MethodsReachTheWidget) {
    run(R"(
        w = createTextWidget({})
        w:setText("hello")
        w:setPosition(15, 25)
        w:setSize(300, 90)
        w:setMultiline(true)
        w:setEditable(false)
        w:setFocus(true)
        w:update(0.25)
        text, focus = w:getText(), w:hasFocus()
    )");
    EXPECT_EQ(peer.eval<std::string>("text"), "hello");
    EXPECT_TRUE(peer.eval<bool>("focus"));
    TextWidget* w = peer.widget(1);
    EXPECT_EQ(w->x, 15);
    EXPECT_EQ(w->y, 25);
    EXPECT_EQ(w->width, 300);
    EXPECT_EQ(w->height, 90);
    EXPECT_TRUE(w->isMultiline());
    EXPECT_FALSE(w->editable);
    EXPECT_FLOAT_EQ(widgetPeer(1).cursorBlink(), 0.25f);
    EXPECT_TRUE(SDL_TextInputActive(peer.window()));
}

TEST_F(ScriptWidgetsTest, BadSelfOrArgumentsRaiseScriptErrors) {
    run("w = createTextWidget({})");
    const struct {
        const char* call;
        const char* expected;
    } cases[] = {
        {"w.setText('x')",
         "widget table method 'setText': expected table as self, received string: call it with ':', "
         "as in w:setText(...)"},
        {"w.render()", "expected table as self, received no value"},
        {"w:setText(5)", "expected string"},
        {"w:setPosition(1)", "expected number"},
        {"w:setMultiline('yes')", "expected boolean"},
        {"w.getText({_id = 1.5})", "expected number"},
        {"w.getText({})", "received nil"},
        {"w.destroy({_id = 'one'})", "received string"},
    };
    for (const auto& c : cases) {
        const std::string err = peer.exec(c.call);
        EXPECT_NE(err.find(c.expected), std::string::npos) << c.call << " gave: " << err;
    }
    EXPECT_EQ(peer.widgetCount(), 1u);
}

TEST_F(ScriptWidgetsTest, AnyTableNamingARegisteredIdAddressesThatWidget) {
    run(R"(
        a = createTextWidget({}); b = createTextWidget({})
        a.setText({_id = 2}, "via a")
        viaB = b.getText({_id = 2})
    )");
    EXPECT_EQ(peer.widget(2)->getText(), "via a");
    EXPECT_EQ(peer.widget(1)->getText(), "");
    EXPECT_EQ(peer.eval<std::string>("viaB"), "via a");
}

TEST_F(ScriptWidgetsTest, DestroyedWidgetsAreGoneAndTheirIdsNeverReused) {
    run(R"(
        loadFont(SANS, 16)
        w = createTextWidget({x = 0, y = 0})
        w:setText("hello"); w:setFocus(true)
        w:destroy()
        text, focus = w:getText(), w:hasFocus()
        w:setText("again"); w:render(); w:destroy()
        n = createTextWidget({})
    )");
    EXPECT_EQ(peer.eval<std::string>("text"), "");
    EXPECT_FALSE(peer.eval<bool>("focus"));
    EXPECT_EQ(peer.eval<int>("n._id"), 2);
    EXPECT_EQ(peer.widgetCount(), 1u);
    // Destroying a focused widget leaves the window's text input alone.
    EXPECT_TRUE(SDL_TextInputActive(peer.window()));
}

TEST_F(ScriptWidgetsTest, TheFontIsFixedAtCreation) {
    run(R"(
        early = createTextWidget({})
        loadFont(SANS, 16); loadFont(MONO, 16)
        late = createTextWidget({})
        setFont(2); setFontSize(30)
    )");
    EXPECT_EQ(peer.widget(1)->getFont(), nullptr);
    ASSERT_NE(peer.widget(2)->getFont(), nullptr);
    EXPECT_NE(peer.widget(2)->getFont(), peer.currentFont());
    EXPECT_EQ(widgetPeer(2).fontHeight(), TTF_GetFontHeight(peer.widget(2)->getFont()));
    EXPECT_EQ(widgetPeer(1).fontHeight(), 16);
}

// Closing a font that a widget draws with keeps its handle open until the
// last such widget is destroyed, so the widget goes on measuring and drawing,
// long lines too: the handle carries the bytes they are laid out from.
TEST_F(ScriptWidgetsTest, ClosingAFontInUseKeepsItsHandleUntilTheWidgetIsDestroyed) {
    run(R"(
        loadFont(SANS, 32)
        setFontSize(20)   -- a second handle nobody uses
        setFontSize(32)
        w = createTextWidget({x = 0, y = 0, width = 300, height = 60})
        w:setText("HHHH")
    )");
    const std::weak_ptr<const OpenFont> handle = peer.fonts().currentFontHandle();
    run("closeFont(1)");
    EXPECT_EQ(peer.fontCount(), 0u);
    EXPECT_FALSE(handle.expired());
    EXPECT_EQ(peer.currentFont(), nullptr);

    SDL_SetRenderDrawColor(peer.renderer(), 0, 0, 0, 255);
    SDL_RenderClear(peer.renderer());
    run("w:render()");
    PixelBuffer pixels(peer.renderer());
    EXPECT_GT(pixels.count({255, 255, 255, 255}, 0, 0, 300, 60), 50);
    EXPECT_GT(widgetPeer(1).getTextWidth("HHHH", 4), 0);

    const std::string line(3000, 'H');
    run("w:setText(string.rep('H', 3000)); w:setFocus(true); _routeWidgetKeyDown('End')");
    EXPECT_NE(widgetPeer(1).measure().face(), nullptr);
    EXPECT_EQ(widgetPeer(1).scrollX(), static_cast<float>(widgetPeer(1).getTextWidth(line, line.size())) - 284.0f);

    run("w:destroy()");
    EXPECT_TRUE(handle.expired());
}

// Input a script routes to a field that would take its text past the most a
// field holds is a script error at the call, and the field stays as it was.
// (A LuaJIT string is shorter than that most, so setText alone cannot.)
TEST_F(ScriptWidgetsTest, RoutedEditsPastTheMostAFieldHoldsAreScriptErrors) {
    run("w = createTextWidget({multiline = true}); w:setFocus(true)");
    TextWidget& field = *peer.widget(1);
    field.setText(std::string(static_cast<std::size_t>(TextBuffer::MAX_SIZE) - 1, 'a'));
    const std::string message = ":1: text too large: a field holds at most 2147483646 bytes";
    const struct {
        const char* what;
        const char* call;
    } cases[] = {
        {"typed text", "_routeWidgetTextInput('yz')"},
        {"a paste", "setClipboardText('yz'); _routeWidgetKeyDown('v')"},
    };
    SDL_SetModState(SDL_KMOD_CTRL);
    for (const auto& c : cases) {
        const std::string err = peer.exec(c.call);
        EXPECT_NE(err.find(message), std::string::npos) << c.what << " gave: " << err;
        EXPECT_EQ(widgetPeer(1).buffer().size(), TextBuffer::MAX_SIZE - 1) << c.what;
        EXPECT_EQ(widgetPeer(1).cursorPos(), 0) << c.what;
        EXPECT_TRUE(field.getHistory().getUndoStack().empty()) << c.what;
    }
    SDL_SetModState(SDL_KMOD_NONE);
    run("fitted = _routeWidgetTextInput('y')");
    EXPECT_TRUE(peer.eval<bool>("fitted"));
    EXPECT_EQ(widgetPeer(1).buffer().size(), TextBuffer::MAX_SIZE);
}

class PrePassTest : public ScriptWidgetsTest {
protected:
    void SetUp() override {
        ScriptWidgetsTest::SetUp();
        run(R"(
            log = ""
            function onKeyDown(k) log = log .. "down:" .. k .. ";" end
            function onKeyUp(k) log = log .. "up:" .. k .. ";" end
            function onTextInput(t) log = log .. "text:" .. t .. ";" end
            function onMouseDown(x, y, b) log = log .. "mdown;" end
            function onMouseUp(x, y, b) log = log .. "mup;" end
            function onMouseMove(x, y) log = log .. "move;" end
            loadFont(SANS, 16)
            a = createTextWidget({x = 0, y = 0, width = 200, height = 30})
            b = createTextWidget({x = 0, y = 100, width = 200, height = 30})
            c = createTextWidget({x = 100, y = 100, width = 200, height = 30})  -- overlaps b
        )");
    }

    std::string dispatch() {
        app.handleEvents();
        const std::string log = peer.eval<std::string>("log");
        run("log = ''");
        return log;
    }

    static void click(float x, float y) {
        testsupport::pushButton(SDL_EVENT_MOUSE_BUTTON_DOWN, x, y);
        testsupport::pushButton(SDL_EVENT_MOUSE_BUTTON_UP, x, y);
    }

    bool focused(int id) { return peer.widget(id)->hasFocus(); }
};

TEST_F(PrePassTest, AClickMovesFocusBetweenWidgetsAndIsConsumed) {
    click(10, 10);
    EXPECT_EQ(dispatch(), "mup;");
    EXPECT_TRUE(focused(1));
    click(10, 110);
    EXPECT_EQ(dispatch(), "mup;");
    EXPECT_FALSE(focused(1));
    EXPECT_TRUE(focused(2));
    EXPECT_TRUE(SDL_TextInputActive(peer.window()));
}

TEST_F(PrePassTest, AClickOutsideEveryWidgetDropsAllFocusAndReachesTheScript) {
    run("a:setFocus(true); b:setFocus(true)");
    click(500, 500);
    EXPECT_EQ(dispatch(), "mdown;mup;");
    EXPECT_FALSE(focused(1));
    EXPECT_FALSE(focused(2));
}

// A press is offered in id order and the first field it hits takes it, so a
// focused field with a higher id never hears of a press on a lower one: only
// the focus pass that runs before the offer takes its focus away. It takes
// the focus from every field the press misses, and only from those, before
// the new field starts the window's text input.
TEST_F(PrePassTest, APressTakesTheFocusFromEveryFocusedWidgetItMisses) {
    struct Case {
        const char* what;
        const char* focus;
        float x, y;
        bool a, b, c;
        const char* log;
    };
    const Case cases[] = {
        {"b focused, a press on a", "b:setFocus(true)", 10, 10, true, false, false, "mup;"},
        {"c focused, a press on b beside c", "c:setFocus(true)", 50, 110, false, true, false, "mup;"},
        {"b and c focused, a press on a", "b:setFocus(true); c:setFocus(true)", 10, 10, true, false, false, "mup;"},
        {"c focused, a press where b and c overlap", "c:setFocus(true)", 150, 110, false, true, true, "mup;"},
        {"a and c focused, a press outside every widget", "a:setFocus(true); c:setFocus(true)", 500, 500, false, false,
         false, "mdown;mup;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run("a:setFocus(false); b:setFocus(false); c:setFocus(false)");
        run(c.focus);
        click(c.x, c.y);
        EXPECT_EQ(dispatch(), c.log);
        EXPECT_EQ(focused(1), c.a);
        EXPECT_EQ(focused(2), c.b);
        EXPECT_EQ(focused(3), c.c);
        // Whoever has the focus afterwards can take text.
        EXPECT_EQ(SDL_TextInputActive(peer.window()), c.a || c.b || c.c);
    }
}

TEST_F(PrePassTest, OverlappingWidgetsGiveTheClickToTheLowerId) {
    click(150, 110);
    dispatch();
    EXPECT_TRUE(focused(2));
    EXPECT_FALSE(focused(3));
}

TEST_F(PrePassTest, ConsumedKeysAndTextSkipTheCallbacksButKeyUpAlwaysArrives) {
    run("a:setFocus(true)");
    testsupport::pushKey(SDL_EVENT_KEY_DOWN, SDLK_LEFT);
    testsupport::pushKey(SDL_EVENT_KEY_UP, SDLK_LEFT);
    testsupport::pushText("hi");
    testsupport::pushKey(SDL_EVENT_KEY_DOWN, SDLK_TAB);  // not a widget key
    EXPECT_EQ(dispatch(), "up:Left;down:Tab;");
    EXPECT_EQ(peer.widget(1)->getText(), "hi");

    run("a:setFocus(false)");
    testsupport::pushKey(SDL_EVENT_KEY_DOWN, SDLK_LEFT);
    testsupport::pushText("x");
    EXPECT_EQ(dispatch(), "down:Left;text:x;");
}

TEST_F(PrePassTest, EveryWidgetSeesEveryReleaseAndMotion) {
    run("a:setText('hello world')");
    testsupport::pushButton(SDL_EVENT_MOUSE_BUTTON_DOWN, 9, 10);
    testsupport::pushMotion(190, 10);
    EXPECT_EQ(dispatch(), "move;");
    EXPECT_EQ(widgetPeer(1).getSelectionRange(), std::make_pair(0, 11));
    testsupport::pushButton(SDL_EVENT_MOUSE_BUTTON_UP, 600, 600);
    EXPECT_EQ(dispatch(), "mup;");
    EXPECT_FALSE(widgetPeer(1).isDragging());
}

TEST_F(PrePassTest, AWidgetWhoseTableWasDroppedStillTakesInput) {
    run("a:setFocus(true); a = nil; collectgarbage(); collectgarbage()");
    testsupport::pushText("kept");
    testsupport::pushKey(SDL_EVENT_KEY_DOWN, SDLK_HOME);
    EXPECT_EQ(dispatch(), "");
    EXPECT_EQ(peer.widget(1)->getText(), "kept");
}

TEST_F(PrePassTest, RoutingGlobalsStopAtTheFirstConsumer) {
    // Mouse up: b and c focused, a not; the release goes to a, then b, which
    // consumes it, so c keeps its drag.
    run("ok = _routeWidgetMouseDown(250, 110, 1)");  // inside c only: c focuses, drags
    EXPECT_TRUE(peer.eval<bool>("ok"));
    run("b:setFocus(true)");
    run("ok = _routeWidgetMouseUp(0, 0, 1)");
    EXPECT_TRUE(peer.eval<bool>("ok"));
    EXPECT_TRUE(widgetPeer(3).isDragging());

    // Mouse down has no focus pass: c keeps its focus when a takes a click.
    run("ok = _routeWidgetMouseDown(10, 10, 1)");
    EXPECT_TRUE(peer.eval<bool>("ok"));
    EXPECT_TRUE(focused(1));
    EXPECT_TRUE(focused(3));

    // Mouse move is consumed by the first focused, dragging widget.
    run("ok = _routeWidgetMouseMove(50, 10)");
    EXPECT_TRUE(peer.eval<bool>("ok"));

    // Key down and text input go to the lowest focused id.
    run("a:setText('abc'); ok = _routeWidgetTextInput('z')");
    EXPECT_TRUE(peer.eval<bool>("ok"));
    EXPECT_EQ(peer.widget(1)->getText().find('z') != std::string::npos, true);
    EXPECT_EQ(peer.widget(3)->getText(), "");
}

TEST_F(PrePassTest, RoutedKeysReadShiftAndControlNowAndIgnoreAltAndGui) {
    run("a:setText('abcd'); a:setFocus(true); ok = _routeWidgetKeyDown('End')");
    SDL_SetModState(SDL_KMOD_LSHIFT | SDL_KMOD_LALT | SDL_KMOD_RGUI);
    run("ok = _routeWidgetKeyDown('Left')");
    EXPECT_TRUE(peer.eval<bool>("ok"));
    EXPECT_EQ(widgetPeer(1).getSelectionRange(), std::make_pair(3, 4));
    SDL_SetModState(SDL_KMOD_RCTRL);
    run("ok = _routeWidgetKeyDown('a')");
    EXPECT_EQ(widgetPeer(1).getSelectionRange(), std::make_pair(0, 4));
    SDL_SetModState(SDL_KMOD_NONE);
    run("ok = _routeWidgetKeyDown('F5')");
    EXPECT_FALSE(peer.eval<bool>("ok"));
}

TEST(RoutingWithoutWidgets, EveryRoutingGlobalReturnsFalse) {
    testsupport::useHeadlessDrivers();
    Application app;
    ScriptRuntime script(app);
    ApplicationTestPeer peer(app, script);
    ASSERT_TRUE(app.initialize());
    EXPECT_EQ(
        peer.eval<std::string>("tostring(_routeWidgetMouseDown(1, 1, 1)) .. tostring(_routeWidgetMouseUp(1, 1, 1)) .. "
                               "tostring(_routeWidgetMouseMove(1, 1)) .. tostring(_routeWidgetKeyDown('Left')) .. "
                               "tostring(_routeWidgetTextInput('x'))"),
        "falsefalsefalsefalsefalse");
}

}  // namespace
