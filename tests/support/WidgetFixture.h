// A test fixture that gives each widget test a real window, renderer, text
// engine and DejaVu Sans font on the dummy video driver, the host's platform
// for fields on that window (its clipboard, its text input), and one widget
// initialised with them.
#pragma once

#include "field/TextWidget.h"
#include "host/WindowFieldPlatform.h"
#include "support/TestSupport.h"
#include "support/TextWidgetTestPeer.h"

#include <gtest/gtest.h>

#include <string>

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gfx.ok()) << SDL_GetError();
        platform.attach(gfx.window);
        widget.init(gfx.renderer, gfx.texts.get(), gfx.fontHandle, &platform);
    }

    // Puts `content` into the widget, gives it focus and places the cursor.
    void prepare(const std::string& content, int cursor, bool multiline = false, bool editable = true) {
        widget.setMultiline(multiline);
        widget.setEditable(editable);
        widget.setText(content);
        widget.setFocus(true);
        peer.place(cursor);
    }

    int prefix(const std::string& s, std::size_t len) const { return testsupport::prefixWidth(gfx.font, s, len); }

    testsupport::Graphics gfx;
    Clipboard hostClipboard;
    WindowFieldPlatform platform{hostClipboard};
    TextWidget widget;
    TextWidgetTestPeer peer{widget};
};
