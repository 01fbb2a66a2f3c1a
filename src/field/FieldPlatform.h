// FieldPlatform: all a text field asks of the platform it runs on, so that
// the field itself stays plain C++ over a renderer: the clipboard as text,
// the platform's text input, on while a field has the focus, and where its
// caret is, for the input method's windows. The host implements it for its
// window (host/WindowFieldPlatform.h).
//
// The modifier keys are not asked here: every input event a field handles
// carries the ones held at that event.
#pragma once

#include <string>

class FieldPlatform {
public:
    virtual ~FieldPlatform() = default;

    // The clipboard's text, or an empty string when there is none.
    virtual std::string clipboardText() = 0;
    // Puts `text` on the clipboard whole; false, storing nothing, when the
    // clipboard cannot take it.
    virtual bool setClipboardText(const std::string& text) = 0;

    // Text input (typed text, input methods) on while a field has the focus.
    virtual void startTextInput() = 0;
    virtual void stopTextInput() = 0;
    // Where the focused field's caret is, in window pixels: the rectangle of
    // its line, and the caret's distance from that rectangle's left. Input
    // methods put what they draw (candidates, their own composing window)
    // there. Stopping text input gives the place up.
    virtual void placeTextInput(int x, int y, int w, int h, int cursor) = 0;
};
