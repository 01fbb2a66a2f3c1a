// Application: the host object. It owns the window, the renderer, the text
// engine, the Lua state, every font handle and every text widget, runs the
// start-up script once and then the fixed-pace frame loop that feeds events
// to the widgets and the script's callbacks.
//
// The lifecycle, the frame loop and event dispatch live in Application.cpp;
// the script globals (setupLuaBindings and everything it registers, with the
// font and widget registries they manage) live in ScriptApi.cpp.
#pragma once

#include "TextWidget.h"

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>
#include <sol/sol.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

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

private:
    friend class ApplicationTestPeer;

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool running = true;
    sol::state lua;
    int windowWidth = 800;
    int windowHeight = 600;
    SDL_FColor bgColor = {0.1f, 0.1f, 0.15f, 1.0f};
    TTF_TextEngine* textEngine = nullptr;

    struct FontEntry {
        std::string path;
        std::map<float, TTF_Font*> sizeCache;
    };

    std::map<int, FontEntry> fonts;
    int nextFontId = 1;
    int currentFontId = 0;
    float currentFontSize = 16.0f;
    TTF_Font* currentFont = nullptr;
    std::map<int, std::shared_ptr<TextWidget>> textWidgets;
    int nextWidgetId = 1;
    // Handles of closed fonts that registered widgets still draw with; each
    // is closed once the last widget using it is destroyed, or at cleanup.
    std::vector<TTF_Font*> retiredFontHandles;

    TTF_Font* getOrCreateFontAtSize(int fontId, float size);

    // Event dispatch helpers (Application.cpp).
    void handleMouseWheel(const SDL_MouseWheelEvent& wheel);
    void handleFinger(Uint32 type, const SDL_TouchFingerEvent& finger);
    template <typename... Args>
    void callScriptCallback(const char* name, const char* errorPrefix, Args&&... args);
    template <typename... Args>
    void invokeCallback(sol::protected_function& callback, const char* errorPrefix, Args&&... args);

    // Script globals (ScriptApi.cpp), each registered under its own name.
    void quit();
    void setWindowTitle(const std::string& title);
    sol::table getWindowSize();
    void drawRect(float x, float y, float w, float h, float r, float g, float b, float a);
    sol::optional<int> loadFont(const std::string& path, float size);
    bool setFont(int fontId);
    bool setFontSize(float size);
    float getFontSize();
    void closeFont(int fontId);
    sol::table measureText(const std::string& text);
    int getFontHeight();
    void drawTextWith(TTF_Font* font, const std::string& text, float x, float y, SDL_Color color);
    void startTextInput();
    void stopTextInput();
    bool isTextInputActive();
    void setTextInputArea(float x, float y, float w, float h, int cursorOffset);
    void drawLine(float x1, float y1, float x2, float y2, float r, float g, float b, float a);
    void drawRectOutline(float x, float y, float w, float h, float r, float g, float b, float a);
    int measureTextToOffset(const std::string& text, int byteOffset);
    int getOffsetFromX(const std::string& text, float targetX);
    sol::table createTextWidget(sol::table config);

    // Widget registry and the input offers shared by the event pre-pass and
    // the routing globals (ScriptApi.cpp).
    sol::table makeWidgetTable(int widgetId);
    int widgetIdOf(const sol::table& self);
    TextWidget* findWidget(const sol::table& self);
    void destroyWidget(const sol::table& self);
    bool fontHandleInUse(TTF_Font* handle) const;
    void closeFontHandle(TTF_Font* handle);
    void releaseRetiredFontHandles();
    template <typename Offer>
    bool offerUntilConsumed(Offer offer);
    bool offerKeyDown(const std::string& keyName);
    bool offerTextInput(const std::string& text);
    void dropFocusOutside(float x, float y);
    bool offerMouseDown(float x, float y, int button);
    void broadcastMouseUp(float x, float y, int button);
    void broadcastMouseMove(float x, float y);
};
