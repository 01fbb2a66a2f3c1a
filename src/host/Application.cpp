// Host lifecycle, frame loop, event dispatch, and the window and text-input
// operations a program asks of the host (see Application.h).
//
// Sections, in order:
//   Lifecycle      - start-up, the loop and its pause, shut-down
//   Events         - dispatch to the fields, then to the program's callbacks
//   Window         - title, text input, modifiers, fields
#include "host/Application.h"

#include "base/Pixel.h"
#include "base/Utf8.h"
#include "host/Terminal.h"
#include "host/WindowSystem.h"

#include <algorithm>
#include <iostream>
#include <utility>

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

// Where the pointer is, for a program that wants it with a wheel step.
SDL_FPoint pointerPosition() {
    SDL_FPoint at{0.0f, 0.0f};
    SDL_GetMouseState(&at.x, &at.y);
    return at;
}

}  // namespace

Application::~Application() {
    cleanup();
    // Widgets go before the fonts; cleanup has already closed every
    // platform handle they borrowed.
    textWidgets.clear();
    fonts.closeAll();
}

// ---------------------------------------------------------------------------
// Lifecycle

bool Application::initialize() {
    // The host handles the terminal's quit requests itself (Terminal.h).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The fields draw what an input method is composing (SDL's text editing
    // events); its candidate lists stay the input method's own windows.
    SDL_SetHint(SDL_HINT_IME_IMPLEMENTED_UI, "composition");
    if (!SDL_Init(SDL_INIT_VIDEO)) return startupFailed("SDL_Init failed: ");
    terminal::setUp();
    eventModState = SDL_GetModState();

    window = SDL_CreateWindow(WINDOW_TITLE, windowWidth, windowHeight, SDL_WINDOW_RESIZABLE);
    if (!window) return startupFailed("SDL_CreateWindow failed: ");

    fieldPlatform.attach(window);

    renderer = SDL_CreateRenderer(window, nullptr);
    if (!renderer) return startupFailed("SDL_CreateRenderer failed: ");
    // After the renderer: SDL makes the window anew on X11 when the renderer
    // needs another visual, and the window system watches the one that stays.
    windowsystem::attach(window);

    if (!TTF_Init()) return startupFailed("TTF_Init failed: ");

    textEngine = TTF_CreateRendererTextEngine(renderer);
    if (!textEngine) return startupFailed("TTF_CreateRendererTextEngine failed: ");
    keptTexts = std::make_unique<TextCache>(textEngine);
    frameCanvas.attach(renderer, keptTexts.get());

    std::cout << "SDL3 initialized successfully" << std::endl;
    std::cout << "LuaJIT version: "
              << "Lua 5.1" << std::endl;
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

void Application::update(float deltaTime) {
    if (callbacks) callbacks->update(deltaTime);
}

void Application::render() {
    frameCanvas.clear(bgColor);
    if (callbacks) callbacks->render();
    SDL_RenderPresent(renderer);
}

void Application::cleanup() {
    // Every font handle closes with its last owner: the registry and the
    // fields let go of theirs before the text service shuts down. The kept
    // text objects hold glyphs of the engine: they go before it.
    fonts.closeAll();
    textWidgets.detachFromHost();
    frameCanvas.attach(nullptr, nullptr);
    keptTexts.reset();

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
        fieldPlatform.attach(nullptr);
        windowsystem::attach(nullptr);
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    SDL_Quit();
}

// ---------------------------------------------------------------------------
// Events

void Application::handleEvents() {
    handleQuitSignal();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // Key events carry the modifiers as they were right after them; every
        // other event happened under those of the last key event before it.
        if (event.type == SDL_EVENT_KEY_DOWN || event.type == SDL_EVENT_KEY_UP) eventModState = event.key.mod;
        windowsystem::noteEvent(event);
        handlingEvent = true;
        handleEvent(event);
        handlingEvent = false;
    }
}

SDL_Keymod Application::keyModifiers() const { return handlingEvent ? eventModState : SDL_GetModState(); }

// Input goes to the text fields first; what they leave goes to the program.
void Application::handleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_EVENT_QUIT: running = false; break;
        case SDL_EVENT_WINDOW_RESIZED:
            windowWidth = event.window.data1;
            windowHeight = event.window.data2;
            break;
        case SDL_EVENT_CLIPBOARD_UPDATE: systemClipboard.changed(); break;
        case SDL_EVENT_KEY_DOWN: handleKeyDown(event.key); break;
        case SDL_EVENT_KEY_UP:
            if (callbacks) callbacks->keyUp(SDL_GetKeyName(event.key.key));
            break;
        case SDL_EVENT_TEXT_INPUT: handleTextInput(event.text); break;
        case SDL_EVENT_TEXT_EDITING:
            textWidgets.offerComposition(event.edit.text ? event.edit.text : "", event.edit.start);
            break;
        case SDL_EVENT_MOUSE_MOTION:
            textWidgets.broadcastMouseMove(event.motion.x, event.motion.y);
            if (callbacks) callbacks->mouseMove(event.motion.x, event.motion.y);
            break;
        case SDL_EVENT_MOUSE_BUTTON_DOWN: handleMouseDown(event.button); break;
        case SDL_EVENT_MOUSE_BUTTON_UP:
            textWidgets.broadcastMouseUp(event.button.x, event.button.y, event.button.button);
            if (callbacks) callbacks->mouseUp(event.button.x, event.button.y, event.button.button);
            break;
        case SDL_EVENT_MOUSE_WHEEL:
            if (callbacks) callbacks->mouseWheel(event.wheel.x, event.wheel.y, &pointerPosition);
            break;
        case SDL_EVENT_FINGER_DOWN:
        case SDL_EVENT_FINGER_UP:
        case SDL_EVENT_FINGER_MOTION: handleFinger(event.type, event.tfinger); break;
        default: break;
    }
}

// A quit signal from the terminal joins the queue as an ordinary quit event.
void Application::handleQuitSignal() {
    if (!terminal::takeQuitRequest()) return;
    SDL_Event quitEvent{};
    quitEvent.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&quitEvent);
}

// Shift and Control come from the event itself: in a slow frame the keys may
// have been released (or pressed) since, and a quick Ctrl+Z must stay one.
void Application::handleKeyDown(const SDL_KeyboardEvent& key) {
    const std::string keyName = SDL_GetKeyName(key.key);
    if (textWidgets.offerKeyDown(keyName, key.mod) == InputResult::Ignored && callbacks) callbacks->keyDown(keyName);
}

// Text that no field takes goes to the program; a field that took it and
// refused the edit (its text full) keeps it from the program all the same.
void Application::handleTextInput(const SDL_TextInputEvent& input) {
    const std::string text = input.text;
    if (textWidgets.offerTextInput(text) == InputResult::Ignored && callbacks) callbacks->textInput(text);
}

void Application::handleMouseDown(const SDL_MouseButtonEvent& press) {
    const float x = press.x, y = press.y;
    const int button = press.button;
    textWidgets.dropFocusOutside(x, y);
    if (textWidgets.offerMouseDown(x, y, button, eventModState)) return;
    // The program already heard of this press as a touch (see handleFinger);
    // SDL's copy of it as a mouse press only goes to the fields.
    if (press.which == SDL_TOUCH_MOUSEID || !callbacks) return;
    callbacks->mouseDown(x, y, button);
}

// Touch positions arrive normalised to 0..1; programs get window pixels.
void Application::handleFinger(Uint32 type, const SDL_TouchFingerEvent& finger) {
    if (!callbacks) return;
    const float x = finger.x * static_cast<float>(windowWidth);
    const float y = finger.y * static_cast<float>(windowHeight);
    switch (type) {
        case SDL_EVENT_FINGER_DOWN:
            callbacks->touchDown(finger.fingerID, x, y, finger.pressure);
            // Programs treat a touch as a left click; this press is not
            // offered to the widgets and has no matching release.
            callbacks->mouseDown(x, y, 1);
            break;
        case SDL_EVENT_FINGER_UP: callbacks->touchUp(finger.fingerID, x, y); break;
        default:
            callbacks->touchMove(finger.fingerID, x, y, finger.dx * static_cast<float>(windowWidth),
                                 finger.dy * static_cast<float>(windowHeight));
            break;
    }
}

// ---------------------------------------------------------------------------
// Window

void Application::setWindowTitle(const std::string& title) {
    if (!window) return;
    // X11 takes a property of at most 16 MiB in one request and ends the
    // program with a BadLength error beyond; far more than a title bar
    // shows is kept, cut where a character starts.
    const std::size_t length = utf8::floorBoundary(title, std::min(title.size(), MAX_TITLE_BYTES));
    SDL_SetWindowTitle(window, title.substr(0, length).c_str());
}

void Application::startTextInput() {
    if (window) SDL_StartTextInput(window);
}

void Application::stopTextInput() {
    if (window) SDL_StopTextInput(window);
}

bool Application::isTextInputActive() const { return window ? SDL_TextInputActive(window) : false; }

void Application::setTextInputArea(float x, float y, float w, float h, int cursorOffset) {
    if (!window) return;
    fieldPlatform.setProgramArea({toPixel(x), toPixel(y), toPixel(w), toPixel(h)}, cursorOffset);
}

int Application::addTextWidget(std::shared_ptr<TextWidget> widget) {
    fonts.noticeIfNoFont();
    widget->init(renderer, keptTexts.get(), fonts.currentFontHandle(), &fieldPlatform);
    return textWidgets.add(std::move(widget));
}
