// WidgetRegistry: the text fields scripts create, by id, and the offers of
// input to them. Plain C++; the event loop and the routing globals both call
// it, so a key or a click reaches the fields the same way from either side.
//
// Ids count up from 1 and are never reused. Input is offered to the fields
// in ascending id order and the first that consumes it ends the offer;
// releases and motion go to every field, so drags always end.
#pragma once

#include "field/TextWidget.h"
#include "text/FontRegistry.h"

#include <SDL3/SDL.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>

class WidgetRegistry {
public:
    // Registers a field (which holds the font handle it draws with).
    int add(std::shared_ptr<TextWidget> widget);
    TextWidget* find(int widgetId) const;
    void destroy(int widgetId);
    std::size_t size() const { return textWidgets.size(); }

    // Lets every field go of the host's handles before the host destroys
    // them: fonts close with their last owner, which must come before the
    // text service shuts down. Then the fields themselves go.
    void detachFromHost();
    void clear();

    // Offers, each with the modifier keys held at the input's event (Shift
    // and Control count, either key of each). Keys and text say what the
    // field that took them did; the pointer's offers are true when a field
    // consumed the input.
    InputResult offerKeyDown(const std::string& keyName, SDL_Keymod mod);
    InputResult offerTextInput(const std::string& text);
    // What an input method is composing goes to the focused field, if any.
    void offerComposition(const std::string& text, int cursorChars);
    bool offerMouseDown(float x, float y, int button, SDL_Keymod mod);
    bool offerMouseUp(float x, float y, int button);
    bool offerMouseMove(float x, float y);

    // The event loop's passes: a press first takes the focus from every
    // focused field it misses; releases and motion reach every field.
    void dropFocusOutside(float x, float y);
    void broadcastMouseUp(float x, float y, int button);
    void broadcastMouseMove(float x, float y);

private:
    template <typename Result, typename Offer>
    Result offerUntilTaken(Offer offer);

    std::map<int, std::shared_ptr<TextWidget>> textWidgets;
    int nextWidgetId = 1;
};
