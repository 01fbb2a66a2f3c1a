// The script face: the 32 globals scripts see, registered in their fixed
// order, and the methods of the widget tables. Each entry lets sol2 check
// its arguments (wrong types and missing arguments become script errors)
// and calls one operation of the Application, its Canvas, Clipboard,
// FontRegistry or WidgetRegistry. Every function is registered through the guard of
// LuaBoundary.h, so no script value can raise inside sol2's frames. An edit
// of a field that the field refuses, as its text would outgrow what a field
// holds, is the script's error too.
#include "script/ScriptApi.h"

#include "base/Color.h"
#include "script/LuaBoundary.h"

#include <cstddef>
#include <iostream>
#include <string>
#include <string_view>

namespace {

using luaboundary::setFastFunction;
using luaboundary::setGuardedFunction;
using luaboundary::setGuardedMethod;

// Raises sol2's own message for an argument of the wrong type, for the
// arguments a function checks itself (those past its fixed ones).
void raiseBadArgument(sol::this_state state, const sol::stack_proxy& argument, const std::string& expected,
                      const std::string& signature) {
    luaboundary::raiseOnReturn(state, "stack index " + std::to_string(argument.stack_index()) + ", expected " +
                                          expected + ", received " + sol::type_name(state, argument.get_type()) +
                                          ": (bad argument into '" + signature + "')");
}

// Lua's own print with the host's prefix: every argument, tab-separated.
// Each one must be a string, as the first one is checked to be by sol2.
void print(sol::this_state state, const std::string& first, sol::variadic_args rest) {
    std::string line = "[Lua] " + first;
    for (const sol::stack_proxy argument : rest) {
        if (argument.get_type() != sol::type::string) {
            raiseBadArgument(state, argument, "string", "print(string, ...)");
            return;
        }
        line.append("\t").append(argument.as<std::string_view>());
    }
    std::cout << line << std::endl;
}

// The clipboard's text as a Lua string. The last one handed out is kept in
// the registry with the clipboard's version, and handed out again while the
// version stays: asking every frame while another program holds megabytes
// costs no copy.
sol::object clipboardText(sol::this_state state, Clipboard& clipboard) {
    sol::table registry = sol::state_view(state).registry();
    const Uint64 version = clipboard.version();
    const sol::optional<double> keptVersion = registry["luahost.clipboardVersion"];
    if (keptVersion && *keptVersion == static_cast<double>(version)) return registry["luahost.clipboardText"];
    const std::string text = clipboard.read();
    registry["luahost.clipboardText"] = text;
    registry["luahost.clipboardVersion"] = static_cast<double>(version);
    return registry["luahost.clipboardText"];
}

sol::table keyModifierTable(sol::this_state state, SDL_Keymod mod) {
    return sol::state_view(state).create_table_with("shift", (mod & SDL_KMOD_SHIFT) != 0, "ctrl",
                                                    (mod & SDL_KMOD_CTRL) != 0, "alt", (mod & SDL_KMOD_ALT) != 0, "gui",
                                                    (mod & SDL_KMOD_GUI) != 0);
}

// A configuration value of the expected type, or the fallback for a missing
// key or a value of any other type.
template <typename T>
T configValue(const sol::table& config, const char* key, T fallback) {
    const sol::optional<T> value = config[key];
    return value ? *value : fallback;
}

// A new text field placed and configured as the script's table asks.
std::shared_ptr<TextWidget> widgetFromConfig(const sol::table& config) {
    auto widget = std::make_shared<TextWidget>();
    widget->x = configValue(config, "x", 0.0f);
    widget->y = configValue(config, "y", 0.0f);
    widget->width = configValue(config, "width", 200.0f);
    widget->height = configValue(config, "height", 30.0f);
    widget->setMultiline(configValue(config, "multiline", false));
    widget->editable = configValue(config, "editable", true);
    return widget;
}

// Ends the call in a script error when the field refused the edit: its text
// would have outgrown what a field holds.
void refuseTooLarge(lua_State* L) {
    static const std::string TEXT_TOO_LARGE =
        "text too large: a field holds at most " + std::to_string(TextBuffer::MAX_SIZE) + " bytes";
    luaboundary::raiseOnReturn(L, TEXT_TOO_LARGE);
}

// Whether a field took a routed key or text; a refused edit is the
// script's error.
bool reportInput(lua_State* L, InputResult result) {
    if (result == InputResult::Refused) refuseTooLarge(L);
    return result != InputResult::Ignored;
}

// The id carried by a widget table's `_id` field, which the methods' guard
// has checked to be a 32-bit integer.
int widgetIdOf(const sol::table& self) { return static_cast<int>(self.raw_get<lua_Number>("_id")); }

// The methods of a widget table. Any table whose `_id` names a registered
// widget addresses it; once it is destroyed the methods do nothing and
// return neutral results.
sol::table makeWidgetTable(sol::state_view lua, WidgetRegistry& widgets, int widgetId) {
    sol::table t = lua.create_table();
    t["_id"] = widgetId;
    const auto method = [&](const char* name, auto body) { setGuardedMethod(t, name, body, "widget table", "_id"); };
    const auto find = [&widgets](const sol::table& self) { return widgets.find(widgetIdOf(self)); };
    method("setText", [find](sol::this_state state, sol::table self, std::string_view text) {
        TextWidget* w = find(self);
        if (w && !w->setText(text)) refuseTooLarge(state);
    });
    method("getText", [find](sol::table self) {
        TextWidget* w = find(self);
        return w ? w->getText() : std::string();
    });
    method("setPosition", [find](sol::table self, float x, float y) {
        if (TextWidget* w = find(self)) w->setPosition(x, y);
    });
    method("setSize", [find](sol::table self, float w, float h) {
        if (TextWidget* widget = find(self)) widget->setSize(w, h);
    });
    method("setMultiline", [find](sol::table self, bool multiline) {
        if (TextWidget* w = find(self)) w->setMultiline(multiline);
    });
    method("setEditable", [find](sol::table self, bool editable) {
        if (TextWidget* w = find(self)) w->setEditable(editable);
    });
    method("setFocus", [find](sol::table self, bool focus) {
        if (TextWidget* w = find(self)) w->setFocus(focus);
    });
    method("hasFocus", [find](sol::table self) {
        TextWidget* w = find(self);
        return w ? w->hasFocus() : false;
    });
    method("update", [find](sol::table self, float dt) {
        if (TextWidget* w = find(self)) w->update(dt);
    });
    method("render", [find](sol::table self) {
        if (TextWidget* w = find(self)) w->render();
    });
    method("destroy", [&widgets](sol::table self) { widgets.destroy(widgetIdOf(self)); });
    return t;
}

}  // namespace

void registerScriptApi(sol::state& lua, Application& app) {
    FontRegistry& fontReg = app.fontRegistry();
    WidgetRegistry& widgets = app.widgetRegistry();
    Canvas& canvas = app.canvas();
    Clipboard& clipboard = app.clipboard();
    sol::table globals = lua.globals();

    // Window and primitive drawing.
    setGuardedFunction(globals, "quit", [&app] { app.quit(); });
    setGuardedFunction(globals, "setWindowTitle", [&app](const std::string& title) { app.setWindowTitle(title); });
    setGuardedFunction(globals, "setBackgroundColor",
                       sol::overload(
                           [&app](float r, float g, float b) {
                               app.setBackgroundColor({r, g, b, 1.0f});
                           },
                           [&app](float r, float g, float b, float a) {
                               app.setBackgroundColor({r, g, b, a});
                           }));
    setGuardedFunction(globals, "getWindowSize", [&app](sol::this_state state) {
        const SDL_Point size = app.getWindowSize();
        return sol::state_view(state).create_table_with("width", size.x, "height", size.y);
    });
    setFastFunction(globals, "drawRect",
                    [&canvas](float x, float y, float w, float h, float r, float g, float b, float a) {
                        canvas.fillRect(x, y, w, h, r, g, b, a);
                    });
    setGuardedFunction(globals, "print", &print);

    // Fonts and text.
    setGuardedFunction(globals, "loadFont",
                       [&fontReg](sol::this_state state, const std::string& path, float size,
                                  sol::variadic_args rest) -> sol::optional<int> {
                           const sol::type fallback = rest.size() > 0 ? rest[0].get_type() : sol::type::lua_nil;
                           if (fallback != sol::type::lua_nil && fallback != sol::type::boolean) {
                               raiseBadArgument(state, rest[0], "boolean", "loadFont(string, number, boolean)");
                               return sol::nullopt;
                           }
                           const bool alone = fallback == sol::type::boolean && !rest[0].as<bool>();
                           const std::optional<int> fontId = fontReg.loadFont(path, size, !alone);
                           return fontId ? sol::optional<int>(*fontId) : sol::nullopt;
                       });
    setGuardedFunction(globals, "setFont", [&fontReg](ScriptInt fontId) { return fontReg.setFont(fontId.value); });
    setGuardedFunction(globals, "setFontSize", [&fontReg](float size) { return fontReg.setFontSize(size); });
    setGuardedFunction(globals, "getFontSize", [&fontReg] { return fontReg.getFontSize(); });
    setGuardedFunction(globals, "closeFont", [&fontReg](ScriptInt fontId) { fontReg.closeFont(fontId.value); });
    setGuardedFunction(globals, "measureText", [&fontReg](sol::this_state state, const std::string& text) {
        const FontRegistry::TextSize size = fontReg.measureText(text);
        return sol::state_view(state).create_table_with("width", size.width, "height", size.height);
    });
    setGuardedFunction(globals, "getFontHeight", [&fontReg] { return fontReg.getFontHeight(); });
    setFastFunction(
        globals, "drawText",
        [&canvas, &fontReg](std::string_view text, float x, float y, float r, float g, float b, float a) {
            fontReg.noticeIfNoFont();
            canvas.text(fontReg.getCurrentFont(), text, x, y, makeColor(r, g, b, a));
        },
        [&canvas, &fontReg](std::string_view text, float x, float y, float r, float g, float b) {
            fontReg.noticeIfNoFont();
            canvas.text(fontReg.getCurrentFont(), text, x, y, makeColor(r, g, b, 1.0f));
        },
        [&canvas, &fontReg](std::string_view text, float x, float y, float size, float r, float g, float b, float a) {
            fontReg.noticeIfNoFont();
            TTF_Font* font = fontReg.getOrCreateFontAtSize(fontReg.getCurrentFontId(), size);
            canvas.text(font, text, x, y, makeColor(r, g, b, a));
        });

    // Text input, clipboard and key modifiers.
    setGuardedFunction(globals, "startTextInput", [&app] { app.startTextInput(); });
    setGuardedFunction(globals, "stopTextInput", [&app] { app.stopTextInput(); });
    setGuardedFunction(globals, "isTextInputActive", [&app] { return app.isTextInputActive(); });
    setGuardedFunction(globals, "setTextInputArea", [&app](float x, float y, float w, float h, ScriptInt cursorOffset) {
        app.setTextInputArea(x, y, w, h, cursorOffset.value);
    });
    setGuardedFunction(globals, "getClipboardText",
                       [&clipboard](sol::this_state state) { return clipboardText(state, clipboard); });
    setGuardedFunction(globals, "setClipboardText",
                       [&clipboard](const std::string& text) { return clipboard.write(text); });
    setGuardedFunction(globals, "hasClipboardText", [&clipboard] { return clipboard.has(); });
    setGuardedFunction(globals, "getKeyModifiers",
                       [&app](sol::this_state state) { return keyModifierTable(state, app.keyModifiers()); });

    // More drawing and text measuring.
    setFastFunction(globals, "drawLine",
                    [&canvas](float x1, float y1, float x2, float y2, float r, float g, float b, float a) {
                        canvas.line(x1, y1, x2, y2, r, g, b, a);
                    });
    setFastFunction(globals, "drawRectOutline",
                    [&canvas](float x, float y, float w, float h, float r, float g, float b, float a) {
                        canvas.outlineRect(x, y, w, h, r, g, b, a);
                    });
    setGuardedFunction(globals, "measureTextToOffset", [&fontReg](const std::string& text, ScriptInt byteOffset) {
        return fontReg.measureTextToOffset(text, byteOffset.value);
    });
    setGuardedFunction(globals, "getOffsetFromX", [&fontReg](const std::string& text, float targetX) {
        return fontReg.getOffsetFromX(text, targetX);
    });

    // Text fields and the routing of input to them.
    setGuardedFunction(globals, "createTextWidget",
                       [&app, &widgets](sol::this_state state, sol::table config) {
                           return makeWidgetTable(state, widgets, app.addTextWidget(widgetFromConfig(config)));
                       },
                       {"x", "y", "width", "height", "multiline", "editable"});
    // Routed input has no event of its own: the modifiers are the host's
    // now (those of the event being handled, when a callback routes it).
    setGuardedFunction(globals, "_routeWidgetMouseDown", [&app, &widgets](float x, float y, ScriptInt button) {
        return widgets.offerMouseDown(x, y, button.value, app.keyModifiers());
    });
    setGuardedFunction(globals, "_routeWidgetMouseUp", [&widgets](float x, float y, ScriptInt button) {
        return widgets.offerMouseUp(x, y, button.value);
    });
    setGuardedFunction(globals, "_routeWidgetMouseMove",
                       [&widgets](float x, float y) { return widgets.offerMouseMove(x, y); });
    setGuardedFunction(globals, "_routeWidgetKeyDown",
                       [&app, &widgets](sol::this_state state, const std::string& keyName) {
                           return reportInput(state, widgets.offerKeyDown(keyName, app.keyModifiers()));
                       });
    setGuardedFunction(globals, "_routeWidgetTextInput", [&widgets](sol::this_state state, const std::string& text) {
        return reportInput(state, widgets.offerTextInput(text));
    });
}
