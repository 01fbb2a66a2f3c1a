// The text fields by id and the offers of input to them (see
// WidgetRegistry.h).
#include "field/WidgetRegistry.h"

#include <utility>

int WidgetRegistry::add(std::shared_ptr<TextWidget> widget) {
    const int widgetId = nextWidgetId++;
    textWidgets.emplace(widgetId, std::move(widget));
    return widgetId;
}

TextWidget* WidgetRegistry::find(int widgetId) const {
    auto entry = textWidgets.find(widgetId);
    return entry == textWidgets.end() ? nullptr : entry->second.get();
}

void WidgetRegistry::destroy(int widgetId) { textWidgets.erase(widgetId); }

void WidgetRegistry::detachFromHost() {
    for (auto& [id, widget] : textWidgets) widget->init(nullptr, nullptr, nullptr, nullptr);
}

void WidgetRegistry::clear() { textWidgets.clear(); }

// The first field whose answer is not the result's default (Ignored, or
// false) takes the input.
template <typename Result, typename Offer>
Result WidgetRegistry::offerUntilTaken(Offer offer) {
    for (auto& [id, widget] : textWidgets) {
        const Result result = offer(*widget);
        if (result != Result{}) return result;
    }
    return Result{};
}

bool WidgetRegistry::offerMouseDown(float x, float y, int button, SDL_Keymod mod) {
    const bool shift = (mod & SDL_KMOD_SHIFT) != 0;
    return offerUntilTaken<bool>([&](TextWidget& w) { return w.handleMouseDown(x, y, button, shift); });
}

InputResult WidgetRegistry::offerKeyDown(const std::string& keyName, SDL_Keymod mod) {
    const bool shift = (mod & SDL_KMOD_SHIFT) != 0;
    const bool ctrl = (mod & SDL_KMOD_CTRL) != 0;
    return offerUntilTaken<InputResult>([&](TextWidget& w) { return w.handleKeyDown(keyName, shift, ctrl); });
}

InputResult WidgetRegistry::offerTextInput(const std::string& text) {
    return offerUntilTaken<InputResult>([&](TextWidget& w) { return w.handleTextInput(text); });
}

void WidgetRegistry::offerComposition(const std::string& text, int cursorChars) {
    for (auto& [id, widget] : textWidgets)
        if (widget->hasFocus()) widget->setComposition(text, cursorChars);
}

bool WidgetRegistry::offerMouseUp(float x, float y, int button) {
    return offerUntilTaken<bool>([&](TextWidget& w) { return w.handleMouseUp(x, y, button); });
}

bool WidgetRegistry::offerMouseMove(float x, float y) {
    return offerUntilTaken<bool>([&](TextWidget& w) { return w.handleMouseMove(x, y); });
}

void WidgetRegistry::dropFocusOutside(float x, float y) {
    for (auto& [id, widget] : textWidgets)
        if (widget->hasFocus() && !widget->hitTest(x, y)) widget->setFocus(false);
}

void WidgetRegistry::broadcastMouseUp(float x, float y, int button) {
    for (auto& [id, widget] : textWidgets) widget->handleMouseUp(x, y, button);
}

void WidgetRegistry::broadcastMouseMove(float x, float y) {
    for (auto& [id, widget] : textWidgets) widget->handleMouseMove(x, y);
}
