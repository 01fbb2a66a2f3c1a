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

template <typename Offer>
bool WidgetRegistry::offerUntilConsumed(Offer offer) {
    for (auto& [id, widget] : textWidgets)
        if (offer(*widget)) return true;
    return false;
}

bool WidgetRegistry::offerKeyDown(const std::string& keyName, SDL_Keymod mod) {
    const bool shift = (mod & SDL_KMOD_SHIFT) != 0;
    const bool ctrl = (mod & SDL_KMOD_CTRL) != 0;
    return offerUntilConsumed([&](TextWidget& w) { return w.handleKeyDown(keyName, shift, ctrl); });
}

bool WidgetRegistry::offerTextInput(const std::string& text) {
    return offerUntilConsumed([&](TextWidget& w) { return w.handleTextInput(text); });
}

bool WidgetRegistry::offerMouseDown(float x, float y, int button) {
    return offerUntilConsumed([&](TextWidget& w) { return w.handleMouseDown(x, y, button); });
}

bool WidgetRegistry::offerMouseUp(float x, float y, int button) {
    return offerUntilConsumed([&](TextWidget& w) { return w.handleMouseUp(x, y, button); });
}

bool WidgetRegistry::offerMouseMove(float x, float y) {
    return offerUntilConsumed([&](TextWidget& w) { return w.handleMouseMove(x, y); });
}

std::size_t WidgetRegistry::refusedEdits() const {
    std::size_t count = 0;
    for (const auto& [id, widget] : textWidgets) count += widget->refusedEdits();
    return count;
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
