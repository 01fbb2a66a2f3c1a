-- luacheck configuration for luahost scripts.
--
-- A script sees only the Lua libraries the host opens, the host's globals,
-- and the callbacks it may define. Anything else it reads or sets as a
-- global is reported. From a checkout, `luacheck scripts examples` finds
-- this file by itself; an installed copy is used with
-- `luacheck --config <prefix>/share/luahost/api/luacheckrc script.lua`.

-- LuaJIT's base, package, math and string libraries (print is the host's).
local LUA_LIBRARIES = {
  "_G", "_VERSION", "assert", "collectgarbage", "coroutine", "dofile", "error", "gcinfo",
  "getfenv", "getmetatable", "ipairs", "load", "loadfile", "loadstring", "module", "newproxy",
  "next", "package", "pairs", "pcall", "rawequal", "rawget", "rawset", "require", "select",
  "setfenv", "setmetatable", "tonumber", "tostring", "type", "unpack", "xpcall",
  "math", "string",
}

-- The host's globals (api/luahost.lua documents each one).
local HOST_GLOBALS = {
  "quit", "setWindowTitle", "setBackgroundColor", "getWindowSize", "drawRect", "print",
  "loadFont", "setFont", "setFontSize", "getFontSize", "closeFont", "measureText",
  "getFontHeight", "drawText", "startTextInput", "stopTextInput", "isTextInputActive",
  "setTextInputArea", "getClipboardText", "setClipboardText", "hasClipboardText",
  "getKeyModifiers", "drawLine", "drawRectOutline", "measureTextToOffset", "getOffsetFromX",
  "createTextWidget", "_routeWidgetMouseDown", "_routeWidgetMouseUp", "_routeWidgetMouseMove",
  "_routeWidgetKeyDown", "_routeWidgetTextInput",
}

-- The callbacks the host calls when a script defines them.
local CALLBACKS = {
  "update", "render", "onKeyDown", "onKeyUp", "onTextInput", "onMouseDown", "onMouseUp",
  "onMouseMove", "onMouseWheel", "onTouchDown", "onTouchUp", "onTouchMove",
}

local readGlobals = {}
for _, name in ipairs(LUA_LIBRARIES) do readGlobals[#readGlobals + 1] = name end
for _, name in ipairs(HOST_GLOBALS) do readGlobals[#readGlobals + 1] = name end

stds.luahost = { read_globals = readGlobals, globals = CALLBACKS }
std = "luahost"
-- Tables of file paths and key hints read better on one line.
max_line_length = 140

-- The API definitions are stubs that declare the globals above; only their
-- syntax is checked.
files["api/luahost.lua"] = { only = { "011" } }
