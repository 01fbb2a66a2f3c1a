// Application: the host. It owns the window, the renderer, the text engine
// and the text objects kept for it, the clipboard, the font registry and the widget registry, and runs the
// fixed-pace frame loop: each frame hands the window system's events to the
// text fields and what they leave to the program's FrameCallbacks, then
// updates and renders through them and presents.
//
// The host knows the program it runs only as FrameCallbacks (set with
// setCallbacks); the operations below are what such a program may ask of
// the host. Drawing goes through canvas().
#pragma once

#include "field/WidgetRegistry.h"
#include "host/Canvas.h"
#include "host/Clipboard.h"
#include "host/FrameCallbacks.h"
#include "host/WindowFieldPlatform.h"
#include "text/FontRegistry.h"
#include "text/TextCache.h"

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <memory>
#include <string>

class Application {
public:
    Application() = default;
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    bool initialize();
    // The program the frames call from now on (not owned); null for none.
    void setCallbacks(FrameCallbacks* program) { callbacks = program; }
    void handleEvents();
    void update(float deltaTime);
    void render();
    void run();
    void cleanup();

    // The window. Without a window these do nothing.
    void quit() { running = false; }
    bool isRunning() const { return running; }
    void setWindowTitle(const std::string& title);
    void setBackgroundColor(SDL_FColor color) { bgColor = color; }
    SDL_FColor getBackgroundColor() const { return bgColor; }
    SDL_Point getWindowSize() const { return {windowWidth, windowHeight}; }
    Canvas& canvas() { return frameCanvas; }

    // The window's platform text input.
    void startTextInput();
    void stopTextInput();
    bool isTextInputActive() const;
    void setTextInputArea(float x, float y, float w, float h, int cursorOffset);

    // The modifier keys: while an event is handled, those held at its
    // moment (a chord pressed and released within one slow frame still
    // counts whole); otherwise the keyboard's now.
    SDL_Keymod keyModifiers() const;

    Clipboard& clipboard() { return systemClipboard; }

    // Registers a new text field, which draws with the current font, and
    // returns its id.
    int addTextWidget(std::shared_ptr<TextWidget> widget);

    FontRegistry& fontRegistry() { return fonts; }
    WidgetRegistry& widgetRegistry() { return textWidgets; }
    SDL_Window* getWindow() const { return window; }
    SDL_Renderer* getRenderer() const { return renderer; }

private:
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    TTF_TextEngine* textEngine = nullptr;
    // The text objects kept between frames, for the engine's life.
    std::unique_ptr<TextCache> keptTexts;
    FrameCallbacks* callbacks = nullptr;
    bool running = true;
    Clipboard systemClipboard;
    WindowFieldPlatform fieldPlatform{systemClipboard};
    Canvas frameCanvas;
    FontRegistry fonts;
    WidgetRegistry textWidgets;
    int windowWidth = 800;
    int windowHeight = 600;
    SDL_FColor bgColor = {0.1f, 0.1f, 0.15f, 1.0f};
    // The modifier state as of the last key event handled, and whether an
    // event is being handled (see keyModifiers).
    SDL_Keymod eventModState = SDL_KMOD_NONE;
    bool handlingEvent = false;

    void pauseReadingEvents(Uint64 pauseNs);
    void handleQuitSignal();
    void handleEvent(const SDL_Event& event);
    void handleKeyDown(const SDL_KeyboardEvent& key);
    void handleTextInput(const SDL_TextInputEvent& text);
    void handleMouseDown(const SDL_MouseButtonEvent& button);
    void handleFinger(Uint32 type, const SDL_TouchFingerEvent& finger);
};
