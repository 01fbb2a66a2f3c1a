// Test access to an Application's private state, and a fixture that starts a
// real Application on the dummy video driver.
#pragma once

#include "Application.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

class ApplicationTestPeer {
public:
    explicit ApplicationTestPeer(Application& application) : app(application) {}

    sol::state& lua() { return app.lua; }
    SDL_Window* window() const { return app.window; }
    SDL_Renderer* renderer() const { return app.renderer; }
    bool running() const { return app.running; }
    int windowWidth() const { return app.windowWidth; }
    int windowHeight() const { return app.windowHeight; }
    SDL_FColor bgColor() const { return app.bgColor; }
    int nextFontId() const { return app.nextFontId; }
    int currentFontId() const { return app.currentFontId; }
    float currentFontSize() const { return app.currentFontSize; }
    TTF_Font* currentFont() const { return app.currentFont; }
    std::size_t fontCount() const { return app.fonts.size(); }
    std::size_t sizeCount(int fontId) const {
        auto it = app.fonts.find(fontId);
        return it == app.fonts.end() ? 0 : it->second.sizeCache.size();
    }
    std::size_t retiredFontCount() const { return app.retiredFontHandles.size(); }
    std::size_t widgetCount() const { return app.textWidgets.size(); }
    TextWidget* widget(int id) const {
        auto it = app.textWidgets.find(id);
        return it == app.textWidgets.end() ? nullptr : it->second.get();
    }

    // Runs a chunk of Lua; returns the empty string on success, else the
    // error text.
    std::string exec(const std::string& code) {
        sol::protected_function_result result = app.lua.safe_script(code, sol::script_pass_on_error);
        if (result.valid()) return std::string();
        sol::error err = result;
        return err.what();
    }

    // Evaluates a Lua expression and returns it converted to T.
    template <typename T>
    T eval(const std::string& expression) {
        return app.lua.safe_script("return " + expression).template get<T>();
    }

private:
    Application& app;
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
    ApplicationTestPeer peer{app};
    bool started = false;
};
