// The script API: the globals that scripts see, registered by
// setupLuaBindings, with the font registry and the text widget registry
// they manage. Each global checks nothing itself beyond what sol2's strict
// argument checks already did; it tests for the resources it needs and calls
// into the platform, the host state or a TextWidget.
#include "Application.h"
#include "Color.h"
#include "TextService.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

// Each message goes out with a "[Lua] " prefix, and std::endl flushes it, so script output shows
// up at once, in order with the host's own output.
void print(const std::string& msg) { std::cout << "[Lua] " << msg << std::endl; }

std::string getClipboardText() { return textservice::readClipboard(); }

bool setClipboardText(const std::string& text) { return textservice::writeClipboard(text); }

bool hasClipboardText() { return SDL_HasClipboardText(); }

// SDL_KMOD_SHIFT covers both shift keys, so either one counts; ctrlHeld treats SDL_KMOD_CTRL the
// same way.
bool shiftHeld(SDL_Keymod mod) { return (mod & SDL_KMOD_SHIFT) != 0; }
bool ctrlHeld(SDL_Keymod mod) { return (mod & SDL_KMOD_CTRL) != 0; }

// NaN cannot be a key of the per-font size cache, so such a size is refused
// like a font file that cannot be opened.
bool usableFontSize(float size) { return !std::isnan(size); }

// A configuration value of the expected type, or the fallback for a missing
// key or a value of any other type.
template <typename T>
T configValue(const sol::table& config, const std::string& key, T fallback) {
    // The optional is empty both when the key is absent and when its value does not convert to T.
    // For example, width = "wide" falls back to 200 as if width were missing.
    const sol::optional<T> value = config[key];
    return value ? *value : fallback;
}

}  // namespace

// Each member binding captures `this`, so every global acts on this Application for as long as the
// Lua state can call it.
void Application::setupLuaBindings() {
    lua.set_function("quit", &Application::quit, this);
    lua.set_function("setWindowTitle", &Application::setWindowTitle, this);
    // sol2 chooses an overload by the arguments the script passes; three numbers give an opaque
    // color with alpha 1.
    lua.set_function("setBackgroundColor", sol::overload(
                                               [this](float r, float g, float b) {
                                                   bgColor = SDL_FColor{r, g, b, 1.0f};
                                               },
                                               [this](float r, float g, float b, float a) {
                                                   bgColor = SDL_FColor{r, g, b, a};
                                               }));
    lua.set_function("getWindowSize", &Application::getWindowSize, this);
    lua.set_function("drawRect", &Application::drawRect, this);
    lua.set_function("print", &print);
    lua.set_function("loadFont", &Application::loadFont, this);
    lua.set_function("setFont", &Application::setFont, this);
    lua.set_function("setFontSize", &Application::setFontSize, this);
    lua.set_function("getFontSize", &Application::getFontSize, this);
    lua.set_function("closeFont", &Application::closeFont, this);
    lua.set_function("measureText", &Application::measureText, this);
    lua.set_function("getFontHeight", &Application::getFontHeight, this);
    // The two seven-number calls differ only in their order: the eight-argument form takes a size
    // before the color, while the seven-argument form takes the color with alpha.
    lua.set_function(
        "drawText",
        sol::overload(
            [this](const std::string& text, float x, float y, float r, float g, float b, float a) {
                drawTextWith(currentFont, text, x, y, makeColor(r, g, b, a));
            },
            [this](const std::string& text, float x, float y, float r, float g, float b) {
                drawTextWith(currentFont, text, x, y, makeColor(r, g, b, 1.0f));
            },
            [this](const std::string& text, float x, float y, float size, float r, float g, float b, float a) {
                // With no current font there is no font id to size, so nothing is drawn and no
                // font is opened.
                if (currentFontId == 0) return;
                // The size goes through the per-font cache, so repeated draws at one size share
                // one handle. A NaN size or a failed open gives a null font, and it is still
                // passed on.
                drawTextWith(getOrCreateFontAtSize(currentFontId, size), text, x, y, makeColor(r, g, b, a));
            }));
    lua.set_function("startTextInput", &Application::startTextInput, this);
    lua.set_function("stopTextInput", &Application::stopTextInput, this);
    lua.set_function("isTextInputActive", &Application::isTextInputActive, this);
    lua.set_function("setTextInputArea", &Application::setTextInputArea, this);
    lua.set_function("getClipboardText", &getClipboardText);
    lua.set_function("setClipboardText", &setClipboardText);
    lua.set_function("hasClipboardText", &hasClipboardText);
    // A fresh table is built on each call from SDL's modifier state at that moment, not from the
    // state of any particular event.
    lua.set_function("getKeyModifiers", [this]() {
        const SDL_Keymod mod = SDL_GetModState();
        sol::table result = lua.create_table();
        result["shift"] = shiftHeld(mod);
        result["ctrl"] = ctrlHeld(mod);
        result["alt"] = (mod & SDL_KMOD_ALT) != 0;
        result["gui"] = (mod & SDL_KMOD_GUI) != 0;
        return result;
    });
    lua.set_function("drawLine", &Application::drawLine, this);
    lua.set_function("drawRectOutline", &Application::drawRectOutline, this);
    lua.set_function("measureTextToOffset", &Application::measureTextToOffset, this);
    lua.set_function("getOffsetFromX", &Application::getOffsetFromX, this);
    lua.set_function("createTextWidget", &Application::createTextWidget, this);
    // These routes offer an input to widgets in id order until one consumes it, and they return
    // whether any did. The broadcast* methods further down reach every widget instead.
    lua.set_function("_routeWidgetMouseDown", &Application::offerMouseDown, this);
    lua.set_function("_routeWidgetMouseUp", [this](float x, float y, int button) {
        return offerUntilConsumed([&](TextWidget& w) { return w.handleMouseUp(x, y, button); });
    });
    lua.set_function("_routeWidgetMouseMove", [this](float x, float y) {
        return offerUntilConsumed([&](TextWidget& w) { return w.handleMouseMove(x, y); });
    });
    lua.set_function("_routeWidgetKeyDown", &Application::offerKeyDown, this);
    lua.set_function("_routeWidgetTextInput", &Application::offerTextInput, this);
}

// ---------------------------------------------------------------------------
// Window and primitive drawing

void Application::quit() { running = false; }

// Without a window the title is dropped silently.
void Application::setWindowTitle(const std::string& title) {
    if (window) SDL_SetWindowTitle(window, title.c_str());
}

// A new table is built on each call, holding the size the host last recorded.
sol::table Application::getWindowSize() {
    sol::table size = lua.create_table();
    size["width"] = windowWidth;
    size["height"] = windowHeight;
    return size;
}

// The draw color is set before every fill because the renderer keeps one shared draw color between
// calls.
void Application::drawRect(float x, float y, float w, float h, float r, float g, float b, float a) {
    if (!renderer) return;
    setDrawColor(renderer, r, g, b, a);
    const SDL_FRect rect{x, y, w, h};
    SDL_RenderFillRect(renderer, &rect);
}

void Application::drawRectOutline(float x, float y, float w, float h, float r, float g, float b, float a) {
    if (!renderer) return;
    setDrawColor(renderer, r, g, b, a);
    const SDL_FRect rect{x, y, w, h};
    SDL_RenderRect(renderer, &rect);
}

void Application::drawLine(float x1, float y1, float x2, float y2, float r, float g, float b, float a) {
    if (!renderer) return;
    setDrawColor(renderer, r, g, b, a);
    SDL_RenderLine(renderer, x1, y1, x2, y2);
}

// ---------------------------------------------------------------------------
// Fonts and text

TTF_Font* Application::getOrCreateFontAtSize(int fontId, float size) {
    // The cache is keyed by the exact float, so sizes 12 and 12.0 share a handle while 12.5 opens
    // another. A failed open is not cached, so the next call tries again. Unknown ids and NaN
    // sizes give null.
    auto entry = fonts.find(fontId);
    if (entry == fonts.end() || !usableFontSize(size)) return nullptr;
    auto& sizeCache = entry->second.sizeCache;
    auto cached = sizeCache.find(size);
    if (cached != sizeCache.end()) return cached->second;
    // Each new size reopens the font from its stored path.
    TTF_Font* font = TTF_OpenFont(entry->second.path.c_str(), size);
    if (font) sizeCache.emplace(size, font);
    return font;
}

// On failure the script receives nil. The first font that loads becomes current at its load size;
// later loads leave the current font alone. Ids only ever increase, so a closed font's id is never
// reused.
sol::optional<int> Application::loadFont(const std::string& path, float size) {
    TTF_Font* font = usableFontSize(size) ? TTF_OpenFont(path.c_str(), size) : nullptr;
    if (!font) {
        // SDL_GetError is meaningful only when an open was actually attempted, so the NaN case
        // gets its own text.
        const char* reason = usableFontSize(size) ? SDL_GetError() : "point size is not a number";
        std::cerr << "Failed to load font: " << path << " - " << reason << std::endl;
        return sol::nullopt;
    }
    const int fontId = nextFontId++;
    // The cache is seeded with the handle just opened, so returning to this size later reuses it.
    fonts.emplace(fontId, FontEntry{path, {{size, font}}});
    if (currentFontId == 0) {
        currentFontId = fontId;
        currentFontSize = size;
        currentFont = font;
    }
    return fontId;
}

// The font switches but keeps the current size. For example, with size 14 current, setFont on a
// font loaded at 20 opens it at 14. On failure nothing changes.
bool Application::setFont(int fontId) {
    TTF_Font* font = getOrCreateFontAtSize(fontId, currentFontSize);
    if (!font) return false;
    currentFontId = fontId;
    currentFont = font;
    return true;
}

// This fails without a current font. On failure both the size and the font stay as they were.
bool Application::setFontSize(float size) {
    if (currentFontId == 0) return false;
    TTF_Font* font = getOrCreateFontAtSize(currentFontId, size);
    if (!font) return false;
    currentFontSize = size;
    currentFont = font;
    return true;
}

// This returns the last size set, even after the current font has been closed.
float Application::getFontSize() { return currentFontSize; }

// Every cached handle of the font is either closed or, if a widget still uses it, retired. Closing
// the current font leaves no current font but keeps currentFontSize.
void Application::closeFont(int fontId) {
    auto entry = fonts.find(fontId);
    if (entry == fonts.end()) return;
    for (auto& [size, handle] : entry->second.sizeCache) closeFontHandle(handle);
    fonts.erase(entry);
    if (currentFontId == fontId) {
        currentFontId = 0;
        currentFont = nullptr;
    }
}

// Width and height stay 0 when no font is current or when measuring fails.
sol::table Application::measureText(const std::string& text) {
    sol::table result = lua.create_table();
    result["width"] = 0;
    result["height"] = 0;
    int w = 0, h = 0;
    if (currentFont && TTF_GetStringSize(currentFont, text.data(), text.size(), &w, &h)) {
        result["width"] = w;
        result["height"] = h;
    }
    return result;
}

int Application::getFontHeight() { return currentFont ? TTF_GetFontHeight(currentFont) : 0; }

// The font may be null here; only a missing renderer stops the call.
void Application::drawTextWith(TTF_Font* font, const std::string& text, float x, float y, SDL_Color color) {
    if (!renderer) return;
    textservice::drawString(textEngine, font, text, x, y, color);
}

// The offset is clamped to the text, so 10 on "abc" measures all 3 bytes, and a negative offset
// measures nothing.
int Application::measureTextToOffset(const std::string& text, int byteOffset) {
    if (byteOffset <= 0) return 0;
    const std::size_t length = std::min(static_cast<std::size_t>(byteOffset), text.size());
    return textservice::prefixWidth(currentFont, text, length);
}

// The byte offset whose prefix width lies nearest to targetX: a binary
// search for the longest prefix not wider than targetX, then a step to the
// next byte when targetX lies past the midpoint between the two widths.
int Application::getOffsetFromX(const std::string& text, float targetX) {
    // Targets at or left of 0 map to offset 0.
    if (!currentFont || text.empty() || targetX <= 0.0f) return 0;
    const int length = static_cast<int>(text.size());
    int low = 0, high = length;
    while (low < high) {
        // Rounding mid up is what lets `low = mid` always move forward. With low 2 and high 3, mid
        // is 3; rounding down would give 2 and loop forever.
        const int mid = (low + high + 1) / 2;
        // The search relies on prefix widths never shrinking as the prefix grows.
        if (targetX >= static_cast<float>(textservice::prefixWidth(currentFont, text, mid)))
            low = mid;
        else
            high = mid - 1;
    }
    // For example, if the prefix of 4 bytes is 40 wide and that of 5 is 48, the midpoint is 44: a
    // target of 45 gives 5, while 44 or 43 gives 4, so ties go left.
    if (low < length) {
        const int sum =
            textservice::prefixWidth(currentFont, text, low) + textservice::prefixWidth(currentFont, text, low + 1);
        if (targetX > static_cast<float>(sum) / 2.0f) return low + 1;
    }
    return low;
}

// ---------------------------------------------------------------------------
// Text input, clipboard and key modifiers

void Application::startTextInput() {
    if (window) SDL_StartTextInput(window);
}

void Application::stopTextInput() {
    if (window) SDL_StopTextInput(window);
}

bool Application::isTextInputActive() { return window ? SDL_TextInputActive(window) : false; }

// The float rectangle is truncated toward zero, and the cursor offset is passed on as given.
void Application::setTextInputArea(float x, float y, float w, float h, int cursorOffset) {
    if (!window) return;
    const SDL_Rect rect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
    SDL_SetTextInputArea(window, &rect, cursorOffset);
}

// ---------------------------------------------------------------------------
// Text widgets

sol::table Application::createTextWidget(sol::table config) {
    // The defaults are a 200 by 30 single-line editable box at 0,0. The widget is set up with
    // whatever font is current now, which may be null.
    auto widget = std::make_shared<TextWidget>();
    widget->x = configValue(config, "x", 0.0f);
    widget->y = configValue(config, "y", 0.0f);
    widget->width = configValue(config, "width", 200.0f);
    widget->height = configValue(config, "height", 30.0f);
    widget->multiline = configValue(config, "multiline", false);
    widget->editable = configValue(config, "editable", true);
    widget->init(renderer, textEngine, currentFont, window);

    // Ids only increase, so the widgets' order by id is their order of creation.
    const int widgetId = nextWidgetId++;
    textWidgets.emplace(widgetId, std::move(widget));
    return makeWidgetTable(widgetId);
}

// Each method takes the table as its first argument, for colon calls such as w:setText(s), and
// looks the widget up again on every call. Once a widget is destroyed, setters do nothing and
// getters return an empty string or false.
sol::table Application::makeWidgetTable(int widgetId) {
    sol::table t = lua.create_table();
    t["_id"] = widgetId;
    t.set_function("setText", [this](sol::table self, const std::string& text) {
        if (TextWidget* w = findWidget(self)) w->setText(text);
    });
    t.set_function("getText", [this](sol::table self) {
        TextWidget* w = findWidget(self);
        return w ? w->getText() : std::string();
    });
    t.set_function("setPosition", [this](sol::table self, float x, float y) {
        if (TextWidget* w = findWidget(self)) w->setPosition(x, y);
    });
    t.set_function("setSize", [this](sol::table self, float w, float h) {
        if (TextWidget* widget = findWidget(self)) widget->setSize(w, h);
    });
    t.set_function("setMultiline", [this](sol::table self, bool multiline) {
        if (TextWidget* w = findWidget(self)) w->setMultiline(multiline);
    });
    t.set_function("setEditable", [this](sol::table self, bool editable) {
        if (TextWidget* w = findWidget(self)) w->setEditable(editable);
    });
    t.set_function("setFocus", [this](sol::table self, bool focus) {
        if (TextWidget* w = findWidget(self)) w->setFocus(focus);
    });
    t.set_function("hasFocus", [this](sol::table self) {
        TextWidget* w = findWidget(self);
        return w ? w->hasFocus() : false;
    });
    t.set_function("update", [this](sol::table self, float dt) {
        if (TextWidget* w = findWidget(self)) w->update(dt);
    });
    t.set_function("render", [this](sol::table self) {
        if (TextWidget* w = findWidget(self)) w->render();
    });
    t.set_function("destroy", [this](sol::table self) { destroyWidget(self); });
    return t;
}

// The id carried by a widget table's `_id` field; anything but an integer
// there is a script error.
int Application::widgetIdOf(const sol::table& self) {
    // sol::error becomes a script error. For example, _id = "x" reports "received string".
    const sol::object id = self["_id"];
    if (!id.is<int>()) {
        throw sol::error(sol::detail::direct_error,
                         std::string("widget table field '_id': expected number (integer), received ") +
                             sol::type_name(id.lua_state(), id.get_type()));
    }
    return id.as<int>();
}

// The widget addressed by a widget table: any table whose `_id` names a
// registered widget, or null once that widget is destroyed.
TextWidget* Application::findWidget(const sol::table& self) {
    auto entry = textWidgets.find(widgetIdOf(self));
    return entry == textWidgets.end() ? nullptr : entry->second.get();
}

// Erasing an unknown id does nothing. The retired font handles are checked afterward because this
// widget may have been the last user of one of them.
void Application::destroyWidget(const sol::table& self) {
    textWidgets.erase(widgetIdOf(self));
    releaseRetiredFontHandles();
}

// A closed font's handle stays open while a registered widget still draws
// with it, so a widget never touches a released handle.
bool Application::fontHandleInUse(TTF_Font* handle) const {
    // Every registered widget is scanned each time a handle is checked.
    for (const auto& [id, widget] : textWidgets)
        if (widget->getFont() == handle) return true;
    return false;
}

// A retired handle is closed later by releaseRetiredFontHandles, once no widget draws with it.
void Application::closeFontHandle(TTF_Font* handle) {
    if (fontHandleInUse(handle))
        retiredFontHandles.push_back(handle);
    else
        TTF_CloseFont(handle);
}

// Handles still in use are compacted to the front in their existing order, and the rest are
// closed. Writing through stillUsed is sound because it never moves past the handle being read.
void Application::releaseRetiredFontHandles() {
    auto stillUsed = retiredFontHandles.begin();
    for (TTF_Font* handle : retiredFontHandles) {
        if (fontHandleInUse(handle))
            *stillUsed++ = handle;
        else
            TTF_CloseFont(handle);
    }
    retiredFontHandles.erase(stillUsed, retiredFontHandles.end());
}

// Offers one input to the widgets in ascending id order; the first widget
// that consumes it ends the offer.
template <typename Offer>
bool Application::offerUntilConsumed(Offer offer) {
    // Widgets after the one that consumes the input never see it.
    for (auto& [id, widget] : textWidgets)
        if (offer(*widget)) return true;
    return false;
}

bool Application::offerKeyDown(const std::string& keyName) {
    // The modifier state is read once, so every widget offered the key sees the same shift and
    // ctrl state.
    const SDL_Keymod mod = SDL_GetModState();
    return offerUntilConsumed([&](TextWidget& w) { return w.handleKeyDown(keyName, shiftHeld(mod), ctrlHeld(mod)); });
}

bool Application::offerTextInput(const std::string& text) {
    return offerUntilConsumed([&](TextWidget& w) { return w.handleTextInput(text); });
}

// A click takes the focus from every focused widget it misses, before any
// widget is offered the click, so focus moves cleanly between widgets.
void Application::dropFocusOutside(float x, float y) {
    // A focused widget that the click hits keeps its focus; the click is offered to widgets
    // separately.
    for (auto& [id, widget] : textWidgets)
        if (widget->hasFocus() && !widget->hitTest(x, y)) widget->setFocus(false);
}

// This does not drop focus itself; any call to dropFocusOutside has to come first.
bool Application::offerMouseDown(float x, float y, int button) {
    return offerUntilConsumed([&](TextWidget& w) { return w.handleMouseDown(x, y, button); });
}

// Every widget sees every release and every motion, so drags always end.
void Application::broadcastMouseUp(float x, float y, int button) {
    // Return values are ignored, so consuming a release or a motion stops no other widget from
    // receiving it.
    for (auto& [id, widget] : textWidgets) widget->handleMouseUp(x, y, button);
}

void Application::broadcastMouseMove(float x, float y) {
    for (auto& [id, widget] : textWidgets) widget->handleMouseMove(x, y);
}
