// Application: the host object. It owns the window, the renderer, the text
// engine, the Lua state, the font registry and the widget registry, runs the
// start-up script once and then the fixed-pace frame loop that feeds events
// to the text fields and the script's callbacks.
//
// Application.cpp holds the lifecycle, the frame loop, event dispatch and
// the window, drawing and text-input operations the script globals call;
// ScriptApi.cpp registers those globals (setupLuaBindings).
#pragma once

#include "field/TextWidget.h"
#include "field/WidgetRegistry.h"
#include "text/FontRegistry.h"

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>
#include <sol/sol.hpp>

#include <memory>
#include <string>
#include <string_view>

class Application {
public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    bool initialize();
    void setupLuaBindings();
    bool loadScript(const std::string& scriptPath);
    void handleEvents();
    void update(float deltaTime);
    void render();
    void run();
    void cleanup();

    // Window and primitive drawing. Without a window or renderer these do
    // nothing.
    void quit() { running = false; }
    bool isRunning() const { return running; }
    void setWindowTitle(const std::string& title);
    void setBackgroundColor(SDL_FColor color) { bgColor = color; }
    SDL_FColor getBackgroundColor() const { return bgColor; }
    SDL_Point getWindowSize() const { return {windowWidth, windowHeight}; }
    void drawRect(float x, float y, float w, float h, float r, float g, float b, float a);
    void drawRectOutline(float x, float y, float w, float h, float r, float g, float b, float a);
    void drawLine(float x1, float y1, float x2, float y2, float r, float g, float b, float a);
    void drawText(TTF_Font* font, std::string_view text, float x, float y, SDL_Color color);

    // The window's platform text input.
    void startTextInput();
    void stopTextInput();
    bool isTextInputActive() const;
    void setTextInputArea(float x, float y, float w, float h, int cursorOffset);

    // Registers a new text field, which draws with the current font, and
    // returns its id.
    int addTextWidget(std::shared_ptr<TextWidget> widget);

    FontRegistry& fontRegistry() { return fonts; }
    WidgetRegistry& widgetRegistry() { return textWidgets; }
    sol::state& scriptState() { return lua; }
    SDL_Window* getWindow() const { return window; }
    SDL_Renderer* getRenderer() const { return renderer; }

private:
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool running = true;
    // The registries are declared before the Lua state so that they outlive
    // it: closing the state may still run script code that calls the host.
    FontRegistry fonts;
    WidgetRegistry textWidgets;
    sol::state lua;
    // The message handler of every protected call of script code.
    sol::reference scriptErrorHandler;
    int windowWidth = 800;
    int windowHeight = 600;
    SDL_FColor bgColor = {0.1f, 0.1f, 0.15f, 1.0f};
    TTF_TextEngine* textEngine = nullptr;
    // The modifier state as of the last key event handled (see
    // EventModifiers).
    SDL_Keymod eventModState = SDL_KMOD_NONE;
    class EventModifiers;

    void searchModulesBesideScript(const std::string& scriptPath);
    void pauseReadingEvents(Uint64 pauseNs);
    void handleQuitSignal();
    void handleKeyDown(const SDL_KeyboardEvent& key);
    void handleMouseDown(const SDL_MouseButtonEvent& button);
    void handleMouseWheel(const SDL_MouseWheelEvent& wheel);
    void handleFinger(Uint32 type, const SDL_TouchFingerEvent& finger);
    template <typename... Args>
    void callScriptCallback(const char* name, const char* errorPrefix, Args&&... args);
    bool lookUpCallback(const char* name, const char* errorPrefix, sol::protected_function& callback);
    template <typename... Args>
    void invokeCallback(sol::protected_function& callback, const char* errorPrefix, Args&&... args);
};
