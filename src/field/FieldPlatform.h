// FieldPlatform: all a text field asks of the platform it runs on, so that
// the field itself stays plain C++ over a renderer: the clipboard as text,
// and the platform's text input, on while a field has the focus. The host
// implements it for its window (host/WindowFieldPlatform.h).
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
};
