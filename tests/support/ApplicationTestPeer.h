// Test helpers over an Application's public seams and the Lua state of the
// ScriptRuntime that drives it, and a fixture that starts a real
// Application, with its script runtime, on the dummy video driver.
#pragma once

#include "host/Application.h"
#include "script/ScriptRuntime.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

// Short names for what the tests read of an Application, through its public
// seams, and a way to run Lua in its state.
class ApplicationTestPeer {
public:
    ApplicationTestPeer(Application& application, ScriptRuntime& runtime) : app(application), script(runtime) {}

    sol::state& lua() { return script.state(); }
    SDL_Window* window() const { return app.getWindow(); }
    SDL_Renderer* renderer() const { return app.getRenderer(); }
    bool running() const { return app.isRunning(); }
    SDL_FColor bgColor() const { return app.getBackgroundColor(); }
    FontRegistry& fonts() { return app.fontRegistry(); }
    int nextFontId() const { return app.fontRegistry().getNextFontId(); }
    int currentFontId() const { return app.fontRegistry().getCurrentFontId(); }
    float currentFontSize() const { return app.fontRegistry().getFontSize(); }
    TTF_Font* currentFont() const { return app.fontRegistry().getCurrentFont(); }
    std::size_t fontCount() const { return app.fontRegistry().fontCount(); }
    std::size_t sizeCount(int fontId) const { return app.fontRegistry().sizeCount(fontId); }
    std::size_t widgetCount() const { return app.widgetRegistry().size(); }
    TextWidget* widget(int id) const { return app.widgetRegistry().find(id); }

    // Runs a chunk of Lua; returns the empty string on success, else the
    // error text.
    std::string exec(const std::string& code) {
        sol::protected_function_result result = script.state().safe_script(code, sol::script_pass_on_error);
        if (result.valid()) return std::string();
        sol::error err = result;
        return err.what();
    }

    // Evaluates a Lua expression and returns it converted to T.
    template <typename T>
    T eval(const std::string& expression) {
        return script.state().safe_script("return " + expression).template get<T>();
    }

private:
    Application& app;
    ScriptRuntime& script;
};

// A started Application (window, renderer, text engine) for each test.
class HostTest : public ::testing::Test {
protected:
    HostTest() {
        testsupport::useHeadlessDrivers();
        started = app.initialize();
    }

    void SetUp() override { ASSERT_TRUE(started); }

    Application app;
    ScriptRuntime script{app};
    ApplicationTestPeer peer{app, script};
    bool started = false;
};
