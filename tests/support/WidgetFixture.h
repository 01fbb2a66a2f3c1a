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

// Colours as the software renderer reads them back: what drawing tests
// clear the target to, the field's background and borders, and the opaque
// highlight (green) and caret (red) that useTestColours gives a field.
namespace fieldpixels {
inline const testsupport::Rgba CLEAR{0, 0, 0, 255};
inline const testsupport::Rgba BACKGROUND{38, 38, 51, 255};
inline const testsupport::Rgba FOCUS_BORDER{76, 153, 255, 255};
inline const testsupport::Rgba BORDER{102, 102, 127, 255};
inline const testsupport::Rgba GREEN{0, 255, 0, 255};
inline const testsupport::Rgba RED{255, 0, 0, 255};
}  // namespace fieldpixels

// The widget test for reading back what a field draws, on a target cleared
// to CLEAR first.
class WidgetDrawingTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        clear();
    }

    void clear() {
        const testsupport::Rgba& c = fieldpixels::CLEAR;
        SDL_SetRenderDrawColor(gfx.renderer, static_cast<Uint8>(c.r), static_cast<Uint8>(c.g), static_cast<Uint8>(c.b),
                               static_cast<Uint8>(c.a));
        SDL_RenderClear(gfx.renderer);
    }

    // Opaque, unmistakable colours; invisible text where only the
    // highlight matters.
    void useTestColours(bool showText) {
        TextWidget::Colors& c = widget.colors;
        c.selectionR = 0, c.selectionG = 1, c.selectionB = 0, c.selectionA = 1;
        c.cursorR = 1, c.cursorG = 0, c.cursorB = 0, c.cursorA = 1;
        if (!showText) c.textA = 0;
    }
};
