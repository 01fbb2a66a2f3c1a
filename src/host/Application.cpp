// Host lifecycle, frame loop, event dispatch, and the window, drawing and
// text-input operations behind the script globals.
#include "host/Application.h"

#include "base/Color.h"
#include "base/Pixel.h"
#include "base/Utf8.h"
#include "host/Clipboard.h"
#include "host/WindowSystem.h"
#include "script/LuaBoundary.h"
#include "text/TextService.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <utility>

#include <unistd.h>

namespace {

constexpr const char* WINDOW_TITLE = "SDL3 + LuaJIT + Sol3";
constexpr std::size_t MAX_TITLE_BYTES = 65536;
// The loop's pace: a 16 ms pause after each frame.
constexpr Uint64 FRAME_PAUSE_NS = 16 * SDL_NS_PER_MS;

// Prints a start-up failure with the platform's reason; always returns false
// so a failing step can `return startupFailed(...)`.
bool startupFailed(const char* message) {
    std::cerr << message << SDL_GetError() << std::endl;
    return false;
}

// Terminal quit requests. The first SIGINT or SIGTERM becomes a quit event
// at the next frame; a second one ends the process, whenever it comes: the
// script may be stuck in a loop before that frame, or in the rest of the
// frame that handles the quit.
volatile std::sig_atomic_t quitSignalPending = 0;

void onQuitSignal(int signalNumber) {
    if (quitSignalPending) _exit(128 + signalNumber);
    quitSignalPending = 1;
}

void installQuitSignalHandlers() {
    quitSignalPending = 0;
    struct sigaction action {};
    action.sa_handler = &onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

Application::Application() {
    lua.open_libraries(sol::lib::base, sol::lib::package, sol::lib::math, sol::lib::string);
    setupLuaBindings();
    luaboundary::hideBindingLeftovers(lua.lua_state());
    scriptErrorHandler = luaboundary::makeScriptErrorHandler(lua.lua_state());
}

Application::~Application() {
    cleanup();
    // Widgets go before the fonts and the Lua state; cleanup has already
    // closed every platform handle they borrowed.
    textWidgets.clear();
    fonts.closeAll();
}

bool Application::initialize() {
    // The host handles SIGINT and SIGTERM itself (see onQuitSignal).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!SDL_Init(SDL_INIT_VIDEO)) return startupFailed("SDL_Init failed: ");
    installQuitSignalHandlers();
    eventModState = SDL_GetModState();

    window = SDL_CreateWindow(WINDOW_TITLE, windowWidth, windowHeight, SDL_WINDOW_RESIZABLE);
    if (!window) return startupFailed("SDL_CreateWindow failed: ");

    windowsystem::attach(window);

    renderer = SDL_CreateRenderer(window, nullptr);
    if (!renderer) return startupFailed("SDL_CreateRenderer failed: ");

    if (!TTF_Init()) return startupFailed("TTF_Init failed: ");

    textEngine = TTF_CreateRendererTextEngine(renderer);
    if (!textEngine) return startupFailed("TTF_CreateRendererTextEngine failed: ");

    std::cout << "SDL3 initialized successfully" << std::endl;
    std::cout << "LuaJIT version: "
              << "Lua 5.1" << std::endl;
    return true;
}

// `require` looks for NAME.lua and NAME/init.lua in the script's own folder
// first, so an app of several files runs from any working directory.
void Application::searchModulesBesideScript(const std::string& scriptPath) {
    std::string folder = std::filesystem::path(scriptPath).parent_path().string();
    if (folder.empty()) folder = ".";
    const sol::optional<std::string> current = lua["package"]["path"];
    lua["package"]["path"] = folder + "/?.lua;" + folder + "/?/init.lua;" + current.value_or("");
}

// Runs the script file as sol2's script runner does, failures reported by
// its default handler, but with the host's message handler, so an error
// object reads as `tostring` shows it.
bool Application::loadScript(const std::string& scriptPath) {
    searchModulesBesideScript(scriptPath);
    try {
        lua_State* L = lua.lua_state();
        const int status = luaL_loadfilex(L, scriptPath.c_str(), "bt");
        if (status != LUA_OK) {
            sol::script_default_on_error(
                L, sol::protected_function_result(L, lua_gettop(L), 0, 1, static_cast<sol::call_status>(status)));
        }
        sol::protected_function run(sol::stack_reference(L, -1), scriptErrorHandler);
        lua_pop(L, 1);
        sol::protected_function_result result = run();
        if (!result.valid()) sol::script_default_on_error(L, std::move(result));
    } catch (const sol::error& e) {
        std::cerr << "Lua script error: " << e.what() << std::endl;
        return false;
    }
    std::cout << "Loaded script: " << scriptPath << std::endl;
    return true;
}

void Application::run() {
    Uint64 lastTime = SDL_GetTicks();
    while (running) {
        const Uint64 currentTime = SDL_GetTicks();
        const float deltaTime = static_cast<float>(currentTime - lastTime) / 1000.0f;
        lastTime = currentTime;

        handleEvents();
        update(deltaTime);
        render();
        pauseReadingEvents(FRAME_PAUSE_NS);
    }
}

// The pause between frames, spent reading the window system's events into
// SDL's queue as they come; they are handled at the start of the next frame
// as before. Tools that type characters absent from the keyboard bind each
// one to a spare key for a moment: an event read only after the pause would
// be translated with whatever the key is bound to by then.
void Application::pauseReadingEvents(Uint64 pauseNs) {
    const Uint64 end = SDL_GetTicksNS() + pauseNs;
    for (Uint64 now = SDL_GetTicksNS(); now < end; now = SDL_GetTicksNS()) {
        SDL_PumpEvents();
        windowsystem::waitForInput(end - now);
    }
    SDL_PumpEvents();
    windowsystem::settleKeymap();
}

void Application::update(float deltaTime) { callScriptCallback("update", "Lua update error: ", deltaTime); }

void Application::render() {
    SDL_SetRenderDrawColorFloat(renderer, bgColor.r, bgColor.g, bgColor.b, bgColor.a);
    SDL_RenderClear(renderer);
    callScriptCallback("render", "Lua render error: ");
    SDL_RenderPresent(renderer);
}

void Application::cleanup() {
    // Every font handle closes with its last owner: the registry and the
    // fields let go of theirs before the text service shuts down.
    fonts.closeAll();
    textWidgets.detachFromHost();

    if (textEngine) {
        TTF_DestroyRendererTextEngine(textEngine);
        textEngine = nullptr;
    }
    TTF_Quit();
    if (renderer) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (window) {
        windowsystem::attach(nullptr);
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    SDL_Quit();
}

// Calls an optional global of the script in protected mode. The global is
// looked up afresh on every call so scripts can define or replace callbacks
// at any time; a missing or non-callable global is skipped silently.
template <typename... Args>
void Application::callScriptCallback(const char* name, const char* errorPrefix, Args&&... args) {
    sol::protected_function callback;
    if (lookUpCallback(name, errorPrefix, callback)) invokeCallback(callback, errorPrefix, std::forward<Args>(args)...);
}

// The lookup itself runs protected: a script whose globals table raises on
// unknown names (the "strict" idiom) gets that error printed under the
// callback's prefix, like an error inside the callback.
bool Application::lookUpCallback(const char* name, const char* errorPrefix, sol::protected_function& callback) {
    sol::object value;
    std::string error;
    if (!luaboundary::lookUpGlobal(lua.lua_state(), name, value, error)) {
        std::cerr << errorPrefix << error << std::endl;
        return false;
    }
    if (!value.is<sol::protected_function>()) return false;
    callback = sol::protected_function(value, scriptErrorHandler);
    return true;
}

// A failing callback costs one line on standard error and nothing else: the
// frame goes on and the callback is called again next time.
template <typename... Args>
void Application::invokeCallback(sol::protected_function& callback, const char* errorPrefix, Args&&... args) {
    try {
        sol::protected_function_result result = callback(std::forward<Args>(args)...);
        if (!result.valid()) {
            sol::error err = result;
            std::cerr << errorPrefix << err.what() << std::endl;
        }
    } catch (const sol::error& e) {
        // sol raises its own error while preparing the call, e.g. for a
        // finger id that a Lua number cannot represent exactly.
        std::cerr << errorPrefix << e.what() << std::endl;
    }
}

// While an event is handled, the modifier state SDL reports is the one of
// that event's moment, not the keyboard's state when the frame gets to it:
// a chord pressed and released within one slow frame still reaches the
// script's getKeyModifiers() and the fields' Shift+click whole. SDL's own
// state comes back afterwards, unless handling the event pumped newer key
// events into it (a clipboard request waits on the window system).
class Application::EventModifiers {
public:
    explicit EventModifiers(SDL_Keymod atEvent) : saved(SDL_GetModState()), set(atEvent) { SDL_SetModState(set); }
    ~EventModifiers() {
        if (SDL_GetModState() == set) SDL_SetModState(saved);
    }
    EventModifiers(const EventModifiers&) = delete;
    EventModifiers& operator=(const EventModifiers&) = delete;

private:
    SDL_Keymod saved;
    SDL_Keymod set;
};

void Application::handleEvents() {
    handleQuitSignal();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // Key events carry the modifiers as they were right after them; every
        // other event happened under those of the last key event before it.
        if (event.type == SDL_EVENT_KEY_DOWN || event.type == SDL_EVENT_KEY_UP) eventModState = event.key.mod;
        const EventModifiers asOfEvent(eventModState);
        switch (event.type) {
            case SDL_EVENT_QUIT: running = false; break;
            case SDL_EVENT_WINDOW_RESIZED:
                windowWidth = event.window.data1;
                windowHeight = event.window.data2;
                break;
            case SDL_EVENT_CLIPBOARD_UPDATE: clipboard::changed(); break;
            case SDL_EVENT_KEY_DOWN: handleKeyDown(event.key); break;
            case SDL_EVENT_KEY_UP:
                callScriptCallback("onKeyUp", "Lua onKeyUp error: ", std::string(SDL_GetKeyName(event.key.key)));
                break;
            case SDL_EVENT_TEXT_INPUT: {
                const std::string text = event.text.text;
                if (!textWidgets.offerTextInput(text))
                    callScriptCallback("onTextInput", "Lua onTextInput error: ", text);
                break;
            }
            case SDL_EVENT_MOUSE_MOTION:
                textWidgets.broadcastMouseMove(event.motion.x, event.motion.y);
                callScriptCallback("onMouseMove", "Lua onMouseMove error: ", event.motion.x, event.motion.y);
                break;
            case SDL_EVENT_MOUSE_BUTTON_DOWN: handleMouseDown(event.button); break;
            case SDL_EVENT_MOUSE_BUTTON_UP: {
                const float x = event.button.x, y = event.button.y;
                const int button = event.button.button;
                textWidgets.broadcastMouseUp(x, y, button);
                callScriptCallback("onMouseUp", "Lua onMouseUp error: ", x, y, button);
                break;
            }
            case SDL_EVENT_MOUSE_WHEEL: handleMouseWheel(event.wheel); break;
            case SDL_EVENT_FINGER_DOWN:
            case SDL_EVENT_FINGER_UP:
            case SDL_EVENT_FINGER_MOTION: handleFinger(event.type, event.tfinger); break;
            default: break;
        }
    }
}

// A quit signal from the terminal joins the queue as an ordinary quit event.
void Application::handleQuitSignal() {
    if (quitSignalPending != 1) return;
    quitSignalPending = 2;
    SDL_Event quitEvent{};
    quitEvent.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&quitEvent);
}

// Shift and Control come from the event itself: in a slow frame the keys may
// have been released (or pressed) since, and a quick Ctrl+Z must stay one.
void Application::handleKeyDown(const SDL_KeyboardEvent& key) {
    const std::string keyName = SDL_GetKeyName(key.key);
    if (!textWidgets.offerKeyDown(keyName, key.mod)) callScriptCallback("onKeyDown", "Lua onKeyDown error: ", keyName);
}

void Application::handleMouseDown(const SDL_MouseButtonEvent& press) {
    const float x = press.x, y = press.y;
    const int button = press.button;
    textWidgets.dropFocusOutside(x, y);
    if (textWidgets.offerMouseDown(x, y, button)) return;
    // The script already heard of this press as a touch (see handleFinger);
    // SDL's copy of it as a mouse press only goes to the fields.
    if (press.which == SDL_TOUCH_MOUSEID) return;
    callScriptCallback("onMouseDown", "Lua onMouseDown error: ", x, y, button);
}

void Application::handleMouseWheel(const SDL_MouseWheelEvent& wheel) {
    // The pointer position is only read when a script wants the wheel.
    sol::protected_function callback;
    if (!lookUpCallback("onMouseWheel", "Lua onMouseWheel error: ", callback)) return;
    float mouseX = 0.0f, mouseY = 0.0f;
    SDL_GetMouseState(&mouseX, &mouseY);
    invokeCallback(callback, "Lua onMouseWheel error: ", mouseX, mouseY, wheel.x, wheel.y);
}

// Touch positions arrive normalised to 0..1; scripts get window pixels.
void Application::handleFinger(Uint32 type, const SDL_TouchFingerEvent& finger) {
    const float x = finger.x * static_cast<float>(windowWidth);
    const float y = finger.y * static_cast<float>(windowHeight);
    switch (type) {
        case SDL_EVENT_FINGER_DOWN:
            callScriptCallback("onTouchDown", "Lua onTouchDown error: ", finger.fingerID, x, y, finger.pressure);
            // Scripts treat a touch as a left click; this press is not offered
            // to the widgets and has no matching release.
            callScriptCallback("onMouseDown", "Lua onMouseDown error: ", x, y, 1);
            break;
        case SDL_EVENT_FINGER_UP:
            callScriptCallback("onTouchUp", "Lua onTouchUp error: ", finger.fingerID, x, y);
            break;
        default:
            callScriptCallback("onTouchMove", "Lua onTouchMove error: ", finger.fingerID, x, y,
                               finger.dx * static_cast<float>(windowWidth),
                               finger.dy * static_cast<float>(windowHeight));
            break;
    }
}

// ---------------------------------------------------------------------------
// Window and drawing

void Application::setWindowTitle(const std::string& title) {
    if (!window) return;
    // X11 takes a property of at most 16 MiB in one request and ends the
    // program with a BadLength error beyond; far more than a title bar
    // shows is kept, cut where a character starts.
    const std::size_t length = utf8::floorBoundary(title, std::min(title.size(), MAX_TITLE_BYTES));
    SDL_SetWindowTitle(window, title.substr(0, length).c_str());
}

void Application::drawRect(float x, float y, float w, float h, float r, float g, float b, float a) {
    if (!renderer) return;
    setDrawColor(renderer, r, g, b, a);
    const SDL_FRect rect{x, y, w, h};
    SDL_RenderFillRect(renderer, &rect);
}

void Application::drawRectOutline(float x, float y, float w, float h, float r, float g, float b, float a) {
    if (!renderer) return;
    setDrawColor(renderer, r, g, b, a);
    const SDL_FRect rect{x, y, w, h};
    SDL_RenderRect(renderer, &rect);
}

void Application::drawLine(float x1, float y1, float x2, float y2, float r, float g, float b, float a) {
    if (!renderer) return;
    setDrawColor(renderer, r, g, b, a);
    SDL_RenderLine(renderer, x1, y1, x2, y2);
}

void Application::drawText(TTF_Font* font, std::string_view text, float x, float y, SDL_Color color) {
    if (!renderer) return;
    textservice::drawString(textEngine, font, text, x, y, color);
}

// ---------------------------------------------------------------------------
// Text input and text fields

void Application::startTextInput() {
    if (window) SDL_StartTextInput(window);
}

void Application::stopTextInput() {
    if (window) SDL_StopTextInput(window);
}

bool Application::isTextInputActive() const { return window ? SDL_TextInputActive(window) : false; }

void Application::setTextInputArea(float x, float y, float w, float h, int cursorOffset) {
    if (!window) return;
    const SDL_Rect rect{toPixel(x), toPixel(y), toPixel(w), toPixel(h)};
    SDL_SetTextInputArea(window, &rect, cursorOffset);
}

int Application::addTextWidget(std::shared_ptr<TextWidget> widget) {
    widget->init(renderer, textEngine, fonts.currentFontHandle(), window);
    return textWidgets.add(std::move(widget));
}
