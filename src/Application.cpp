// Host lifecycle, frame loop and event dispatch.
#include "Application.h"

#include <iostream>
#include <utility>

namespace {

constexpr const char* WINDOW_TITLE = "SDL3 + LuaJIT + Sol3";

// Prints a start-up failure with the platform's reason; always returns false
// so a failing step can `return startupFailed(...)`.
bool startupFailed(const char* message) {
    std::cerr << message << SDL_GetError() << std::endl;
    return false;
}

}  // namespace

Application::Application() {
    lua.open_libraries(sol::lib::base, sol::lib::package, sol::lib::math, sol::lib::string);
    setupLuaBindings();
}

Application::~Application() {
    cleanup();
    // Widgets go before the fonts and the Lua state; cleanup has already
    // closed every platform handle they borrowed.
    textWidgets.clear();
    fonts.clear();
}

bool Application::initialize() {
    if (!SDL_Init(SDL_INIT_VIDEO)) return startupFailed("SDL_Init failed: ");

    window = SDL_CreateWindow(WINDOW_TITLE, windowWidth, windowHeight, SDL_WINDOW_RESIZABLE);
    if (!window) return startupFailed("SDL_CreateWindow failed: ");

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

bool Application::loadScript(const std::string& scriptPath) {
    try {
        lua.script_file(scriptPath, sol::script_default_on_error, sol::load_mode::any);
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
        SDL_Delay(16);
    }
}

void Application::update(float deltaTime) { callScriptCallback("update", "Lua update error: ", deltaTime); }

void Application::render() {
    SDL_SetRenderDrawColorFloat(renderer, bgColor.r, bgColor.g, bgColor.b, bgColor.a);
    SDL_RenderClear(renderer);
    callScriptCallback("render", "Lua render error: ");
    SDL_RenderPresent(renderer);
}

void Application::cleanup() {
    for (auto& [id, entry] : fonts) {
        for (auto& [size, handle] : entry.sizeCache) TTF_CloseFont(handle);
    }
    fonts.clear();
    currentFont = nullptr;
    currentFontId = 0;
    for (TTF_Font* handle : retiredFontHandles) TTF_CloseFont(handle);
    retiredFontHandles.clear();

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
    sol::optional<sol::protected_function> callback = lua[name];
    if (callback && callback->valid()) invokeCallback(*callback, errorPrefix, std::forward<Args>(args)...);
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

void Application::handleEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_EVENT_QUIT: running = false; break;
            case SDL_EVENT_WINDOW_RESIZED:
                windowWidth = event.window.data1;
                windowHeight = event.window.data2;
                break;
            case SDL_EVENT_KEY_DOWN: {
                const std::string keyName = SDL_GetKeyName(event.key.key);
                if (!offerKeyDown(keyName)) callScriptCallback("onKeyDown", "Lua onKeyDown error: ", keyName);
                break;
            }
            case SDL_EVENT_KEY_UP:
                callScriptCallback("onKeyUp", "Lua onKeyUp error: ", std::string(SDL_GetKeyName(event.key.key)));
                break;
            case SDL_EVENT_TEXT_INPUT: {
                const std::string text = event.text.text;
                if (!offerTextInput(text)) callScriptCallback("onTextInput", "Lua onTextInput error: ", text);
                break;
            }
            case SDL_EVENT_MOUSE_MOTION:
                broadcastMouseMove(event.motion.x, event.motion.y);
                callScriptCallback("onMouseMove", "Lua onMouseMove error: ", event.motion.x, event.motion.y);
                break;
            case SDL_EVENT_MOUSE_BUTTON_DOWN: {
                const float x = event.button.x, y = event.button.y;
                const int button = event.button.button;
                dropFocusOutside(x, y);
                if (!offerMouseDown(x, y, button))
                    callScriptCallback("onMouseDown", "Lua onMouseDown error: ", x, y, button);
                break;
            }
            case SDL_EVENT_MOUSE_BUTTON_UP: {
                const float x = event.button.x, y = event.button.y;
                const int button = event.button.button;
                broadcastMouseUp(x, y, button);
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

void Application::handleMouseWheel(const SDL_MouseWheelEvent& wheel) {
    // The pointer position is only read when a script wants the wheel.
    sol::optional<sol::protected_function> callback = lua["onMouseWheel"];
    if (!callback || !callback->valid()) return;
    float mouseX = 0.0f, mouseY = 0.0f;
    SDL_GetMouseState(&mouseX, &mouseY);
    invokeCallback(*callback, "Lua onMouseWheel error: ", mouseX, mouseY, wheel.x, wheel.y);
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
