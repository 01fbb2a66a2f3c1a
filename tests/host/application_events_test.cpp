// Event dispatch: real SDL events pushed onto the queue, drained by
// handleEvents, observed through the script's callbacks.
#include "support/ApplicationTestPeer.h"

namespace {

using testsupport::pushButton;
using testsupport::pushFinger;
using testsupport::pushKey;
using testsupport::pushMotion;
using testsupport::pushText;

// Callbacks that append what they receive to the global string `log`.
const char* const RECORDER = R"(
log = ""
local function rec(...)
  local parts = {...}
  local s = ""
  for i = 1, select("#", ...) do s = s .. (i > 1 and "," or "") .. tostring(parts[i]) end
  log = log .. s .. ";"
end
function onKeyDown(k) rec("down", k) end
function onKeyUp(k) rec("up", k) end
function onTextInput(t) rec("text", t) end
function onMouseDown(x, y, b) rec("mdown", x, y, b) end
function onMouseUp(x, y, b) rec("mup", x, y, b) end
function onMouseMove(x, y) rec("move", x, y) end
function onMouseWheel(px, py, wx, wy) rec("wheel", px, py, wx, wy) end
function onTouchDown(id, x, y, p) rec("tdown", id, x, y, p) end
function onTouchUp(id, x, y) rec("tup", id, x, y) end
function onTouchMove(id, x, y, dx, dy) rec("tmove", id, x, y, dx, dy) end
)";

void pushResize(int w, int h) {
    SDL_Event e{};
    e.type = SDL_EVENT_WINDOW_RESIZED;
    e.window.data1 = w;
    e.window.data2 = h;
    SDL_PushEvent(&e);
}

void pushQuit() {
    SDL_Event e{};
    e.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&e);
}

class EventDispatchTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        app.handleEvents();  // drain the window's own start-up events
        ASSERT_EQ(peer.exec(RECORDER), "");
    }

    std::string dispatch() {
        app.handleEvents();
        return peer.eval<std::string>("log");
    }
};

TEST_F(EventDispatchTest, EachKindReachesItsCallbackWithItsArguments) {
    pushKey(SDL_EVENT_KEY_DOWN, SDLK_RETURN);
    pushKey(SDL_EVENT_KEY_UP, SDLK_LEFT);
    pushText("h\xC3\xA9");
    pushButton(SDL_EVENT_MOUSE_BUTTON_DOWN, 10.5f, 20.25f, 3);
    pushButton(SDL_EVENT_MOUSE_BUTTON_UP, 11.0f, 21.0f, 1);
    pushMotion(5.5f, 6.5f);
    EXPECT_EQ(dispatch(), "down,Return;up,Left;text,h\xC3\xA9;mdown,10.5,20.25,3;mup,11,21,1;move,5.5,6.5;");
}

TEST_F(EventDispatchTest, WheelPassesPointerPositionThenWheelAmounts) {
    SDL_WarpMouseInWindow(peer.window(), 30.0f, 40.0f);
    app.handleEvents();  // the warp's own motion event
    ASSERT_EQ(peer.exec("log = ''"), "");
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_WHEEL;
    e.wheel.x = -1.0f;
    e.wheel.y = 2.5f;
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    SDL_PushEvent(&e);
    EXPECT_EQ(dispatch(), "wheel,30,40,-1,2.5;");
}

TEST_F(EventDispatchTest, FingersAreScaledByTheCurrentWindowSize) {
    pushFinger(SDL_EVENT_FINGER_DOWN, 7, 0.5f, 0.5f, 0, 0, 0.75f);
    pushFinger(SDL_EVENT_FINGER_MOTION, 7, 0.25f, 0.5f, 0.125f, -0.25f, 0);
    pushFinger(SDL_EVENT_FINGER_UP, 7, 0.25f, 0.5f, 0, 0, 0);
    pushResize(1000, 500);
    pushFinger(SDL_EVENT_FINGER_UP, 8, 0.5f, 0.5f, 0, 0, 0);
    EXPECT_EQ(dispatch(),
              "tdown,7,400,300,0.75;mdown,400,300,1;"
              "tmove,7,200,300,100,-150;tup,7,200,300;tup,8,500,250;");
    EXPECT_EQ(peer.eval<int>("getWindowSize().width"), 1000);
    EXPECT_EQ(peer.eval<int>("getWindowSize().height"), 500);
}

TEST_F(EventDispatchTest, FailingTouchDownStillDeliversTheDerivedMouseDown) {
    ASSERT_EQ(peer.exec("function onTouchDown() error('touch broke') end"), "");
    testing::internal::CaptureStderr();
    pushFinger(SDL_EVENT_FINGER_DOWN, 1, 0.5f, 0.5f, 0, 0, 1);
    const std::string log = dispatch();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "mdown,400,300,1;");
    EXPECT_EQ(err.rfind("Lua onTouchDown error: ", 0), 0u) << err;
    EXPECT_NE(err.find("touch broke"), std::string::npos);
}

TEST_F(EventDispatchTest, FingerIdBeyondDoublePrecisionIsRefusedWithAPrefixedLine) {
    testing::internal::CaptureStderr();
    pushFinger(SDL_EVENT_FINGER_UP, (SDL_FingerID(1) << 60) + 1, 0.5f, 0.5f, 0, 0, 0);
    const std::string log = dispatch();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "");
    EXPECT_EQ(err, "Lua onTouchUp error: integer value will be misrepresented in lua\n");
}

TEST_F(EventDispatchTest, QuitInTheMiddleOfTheQueueStillDrainsTheRest) {
    pushKey(SDL_EVENT_KEY_DOWN, SDLK_A);
    pushQuit();
    pushKey(SDL_EVENT_KEY_UP, SDLK_A);
    EXPECT_EQ(dispatch(), "down,A;up,A;");
    EXPECT_FALSE(peer.running());
}

TEST_F(EventDispatchTest, AFailingCallbackPrintsItsPrefixAndLaterEventsArrive) {
    struct Case {
        const char* callback;
        const char* prefix;
        void (*push)();
    };
    const Case cases[] = {
        {"onKeyDown", "Lua onKeyDown error: ", [] { pushKey(SDL_EVENT_KEY_DOWN, SDLK_B); }},
        {"onKeyUp", "Lua onKeyUp error: ", [] { pushKey(SDL_EVENT_KEY_UP, SDLK_B); }},
        {"onTextInput", "Lua onTextInput error: ", [] { pushText("x"); }},
        {"onMouseDown", "Lua onMouseDown error: ", [] { pushButton(SDL_EVENT_MOUSE_BUTTON_DOWN, 1, 1, 1); }},
        {"onMouseUp", "Lua onMouseUp error: ", [] { pushButton(SDL_EVENT_MOUSE_BUTTON_UP, 1, 1, 1); }},
        {"onMouseMove", "Lua onMouseMove error: ", [] { pushMotion(1, 1); }},
        {"onTouchDown", "Lua onTouchDown error: ", [] { pushFinger(SDL_EVENT_FINGER_DOWN, 1, 0, 0, 0, 0, 0); }},
        {"onTouchUp", "Lua onTouchUp error: ", [] { pushFinger(SDL_EVENT_FINGER_UP, 1, 0, 0, 0, 0, 0); }},
        {"onTouchMove", "Lua onTouchMove error: ", [] { pushFinger(SDL_EVENT_FINGER_MOTION, 1, 0, 0, 0, 0, 0); }},
        {"onMouseWheel", "Lua onMouseWheel error: ",
         [] {
             SDL_Event e{};
             e.type = SDL_EVENT_MOUSE_WHEEL;
             SDL_PushEvent(&e);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callback);
        ASSERT_EQ(peer.exec(std::string(RECORDER) + "function " + c.callback + "() error('boom') end"), "");
        testing::internal::CaptureStderr();
        c.push();
        c.push();
        pushKey(SDL_EVENT_KEY_UP, SDLK_Q);
        const std::string log = dispatch();
        const std::string err = testing::internal::GetCapturedStderr();
        // Both events fail, each with one line (message plus traceback).
        size_t first = err.find(c.prefix);
        ASSERT_EQ(first, 0u) << err;
        EXPECT_NE(err.find(c.prefix, first + 1), std::string::npos) << err;
        EXPECT_NE(err.find("boom"), std::string::npos);
        EXPECT_NE(err.find("stack traceback"), std::string::npos);
        if (std::string(c.callback) != "onKeyUp") {
            EXPECT_NE(log.find("up,Q;"), std::string::npos) << log;
        }
    }
}

TEST_F(EventDispatchTest, MissingOrNonCallableCallbacksAreSkippedSilently) {
    ASSERT_EQ(peer.exec("onKeyDown = 42; onKeyUp = nil; onMouseMove = setmetatable({}, {__call = function(_, x, y) "
                        "log = log .. 'called,' .. x .. ';' end})"),
              "");
    testing::internal::CaptureStderr();
    pushKey(SDL_EVENT_KEY_DOWN, SDLK_C);
    pushKey(SDL_EVENT_KEY_UP, SDLK_C);
    pushMotion(3, 4);
    EXPECT_EQ(dispatch(), "called,3;");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
