// ScriptRuntime: the Lua side of the host. It owns the LuaJIT state with the
// script globals registered (script/ScriptApi.h), loads the script (or a
// folder's main.lua) with `require` and `loadFont` looking beside it, and is the host's FrameCallbacks: each
// callback calls the script's global of that name, if it has one.
//
// A script error never stops the host. Loading reports it and fails; a
// failing callback costs one line on standard error, "Lua <name> error: "
// and the message with its traceback, and the frame goes on.
//
// Construct it after the Application it drives and destroy it before: the
// state closes while the host still stands, as closing may run script code
// that calls the host.
#pragma once

#include "host/Application.h"
#include "host/FrameCallbacks.h"

#include <sol/sol.hpp>

#include <string>

class ScriptRuntime : public FrameCallbacks {
public:
    // Opens the state with the globals bound to `host`, and becomes its
    // callbacks.
    explicit ScriptRuntime(Application& host);
    ~ScriptRuntime() override;
    ScriptRuntime(const ScriptRuntime&) = delete;
    ScriptRuntime& operator=(const ScriptRuntime&) = delete;

    // Runs the script file once; false, with the error on standard error,
    // when it does not load or raises.
    bool loadScript(const std::string& path);

    sol::state& state() { return lua; }

    // The versions of LuaJIT and sol2, one per line.
    static std::string engineVersions();

    void update(float deltaTime) override;
    void render() override;
    void keyDown(const std::string& keyName) override;
    void keyUp(const std::string& keyName) override;
    void textInput(const std::string& text) override;
    void mouseMove(float x, float y) override;
    void mouseDown(float x, float y, int button) override;
    void mouseUp(float x, float y, int button) override;
    void mouseWheel(float wheelX, float wheelY, SDL_FPoint (*pointer)()) override;
    void touchDown(SDL_FingerID finger, float x, float y, float pressure) override;
    void touchUp(SDL_FingerID finger, float x, float y) override;
    void touchMove(SDL_FingerID finger, float x, float y, float dx, float dy) override;

private:
    void searchModulesIn(const std::string& folder);
    void warnOfMisnamedCallbacks();
    template <typename... Args>
    void call(const char* name, Args&&... args);
    bool lookUp(const char* name, sol::protected_function& callback);
    template <typename... Args>
    void invoke(const char* name, sol::protected_function& callback, Args&&... args);
    static void reportError(const char* name, const char* message);

    Application& host;
    sol::state lua;
    // The message handler of every protected call of script code.
    sol::reference errorHandler;
};
