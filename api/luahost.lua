---@meta luahost
-- The luahost script API for the Lua language server (LuaCATS annotations).
-- Point the server's `workspace.library` at the directory of this file; it
-- is never run. Parameter types are the ones the host checks: a `number`
-- must be a number (no numeric strings), an `integer` a number without a
-- fraction that fits 32 bits, a `string` a string. A wrong or missing argument raises an error
-- at the call. Colours are red, green, blue, alpha from 0 to 1; text offsets
-- are byte offsets into the UTF-8 string.

---------------------------------------------------------------------------
-- Callbacks: define any of them as globals; the host looks each one up by
-- name every time it calls it, and skips those that are missing.

---Called once per frame, before `render`, with the seconds since the previous frame.
---@type fun(dt: number)?
update = nil

---Called once per frame after the window is cleared to the background colour; draw here.
---@type fun()?
render = nil

---A key press (also auto-repeat) that no text field consumed, e.g. "Return", "Left", "A".
---@type fun(key: string)?
onKeyDown = nil

---Every key release, with the key's name.
---@type fun(key: string)?
onKeyUp = nil

---Typed UTF-8 text that no text field consumed; arrives only while text input is on.
---@type fun(text: string)?
onTextInput = nil

---A mouse press no text field consumed (button 1 is the left one); also every finger down, as button 1.
---@type fun(x: number, y: number, button: integer)?
onMouseDown = nil

---Every mouse button release, in window coordinates.
---@type fun(x: number, y: number, button: integer)?
onMouseUp = nil

---Every pointer motion, in window coordinates.
---@type fun(x: number, y: number)?
onMouseMove = nil

---The wheel turned: the pointer position, then the wheel amounts as the platform reports them.
---@type fun(x: number, y: number, wheelX: number, wheelY: number)?
onMouseWheel = nil

---A finger touched the screen; the position is in window pixels.
---@type fun(id: integer, x: number, y: number, pressure: number)?
onTouchDown = nil

---A finger left the screen.
---@type fun(id: integer, x: number, y: number)?
onTouchUp = nil

---A finger moved; `dx` and `dy` are the motion since its last report.
---@type fun(id: integer, x: number, y: number, dx: number, dy: number)?
onTouchMove = nil

---------------------------------------------------------------------------
-- Window and drawing

---Ends the frame loop after the current frame.
function quit() end

---Sets the window's title.
---@param title string
function setWindowTitle(title) end

---Sets the colour the window is cleared to each frame; alpha defaults to 1.
---@param r number
---@param g number
---@param b number
---@param a? number
function setBackgroundColor(r, g, b, a) end

---The window's size in pixels (800 by 600 until the window is resized).
---@return { width: integer, height: integer }
function getWindowSize() end

---Fills a rectangle given by its top-left corner and size.
---@param x number
---@param y number
---@param w number
---@param h number
---@param r number
---@param g number
---@param b number
---@param a number
function drawRect(x, y, w, h, r, g, b, a) end

---Draws a rectangle's outline.
---@param x number
---@param y number
---@param w number
---@param h number
---@param r number
---@param g number
---@param b number
---@param a number
function drawRectOutline(x, y, w, h, r, g, b, a) end

---Draws a line between two points.
---@param x1 number
---@param y1 number
---@param x2 number
---@param y2 number
---@param r number
---@param g number
---@param b number
---@param a number
function drawLine(x1, y1, x2, y2, r, g, b, a) end

---Writes "[Lua] " and its arguments, tab-separated, to standard output; each must be a string (use tostring).
---@param msg string
---@param ... string
function print(msg, ...) end

---------------------------------------------------------------------------
-- Fonts and text: the text globals use the current font at its current size.

---Loads a font file; the first font loaded while none is current becomes current. Nil on failure.
---Characters the font lacks are drawn from installed fonts that have them, unless `fallback` is false.
---@param path string
---@param size number point size, from 1 to 500
---@param fallback? boolean false: draw from this font alone (default true)
---@return integer? fontId
function loadFont(path, size, fallback) end

---Makes a loaded font current, at the current size; false for an unknown id.
---@param fontId integer
---@return boolean
function setFont(fontId) end

---Sets the current font's size; false without a current font or for a size outside 1 to 500.
---@param size number point size
---@return boolean
function setFontSize(size) end

---The current point size.
---@return number
function getFontSize() end

---Closes every size of a font; its id is never handed out again.
---@param fontId integer
function closeFont(fontId) end

---The size of a string in the current font (zeros without one).
---@param text string
---@return { width: integer, height: integer }
function measureText(text) end

---The current font's line height, or 0 without a current font.
---@return integer
function getFontHeight() end

---Draws text in the current font; with `size` first, in the current font's file at that size.
---@param text string
---@param x number
---@param y number
---@param r number
---@param g number
---@param b number
---@param a? number
---@overload fun(text: string, x: number, y: number, size: number, r: number, g: number, b: number, a: number)
function drawText(text, x, y, r, g, b, a) end

---The width of the first `byteOffset` bytes of `text` in the current font.
---@param text string
---@param byteOffset integer
---@return integer
function measureTextToOffset(text, byteOffset) end

---The byte offset in `text` nearest to `targetX` pixels from its start.
---@param text string
---@param targetX number
---@return integer
function getOffsetFromX(text, targetX) end

---------------------------------------------------------------------------
-- Text input, clipboard and modifier keys

---Switches the window's text input on: typed text then arrives.
function startTextInput() end

---Switches the window's text input off.
function stopTextInput() end

---Whether the window's text input is on.
---@return boolean
function isTextInputActive() end

---Tells input methods where the edited text is on screen.
---@param x number
---@param y number
---@param w number
---@param h number
---@param cursorOffset integer
function setTextInputArea(x, y, w, h, cursorOffset) end

---The clipboard's text, "" when it is empty.
---@return string
function getClipboardText() end

---Puts text on the clipboard; false when it cannot (text with a NUL byte, or the platform refused).
---@param text string
---@return boolean
function setClipboardText(text) end

---Whether the clipboard holds text.
---@return boolean
function hasClipboardText() end

---Which modifier keys are held now (lock keys are not reported).
---@return { shift: boolean, ctrl: boolean, alt: boolean, gui: boolean }
function getKeyModifiers() end

---------------------------------------------------------------------------
-- Text fields

---Options of `createTextWidget`; a missing key, or a value of another type, takes the default.
---@class luahost.TextWidgetConfig
---@field x? number left edge (0)
---@field y? number top edge (0)
---@field width? number (200)
---@field height? number (30)
---@field multiline? boolean Return inserts a line break (false)
---@field editable? boolean false makes it read-only (true)

---A native text field. Call its methods with `:`; after `destroy` they do nothing.
---@class luahost.TextWidget
---@field _id integer the field's id, which the methods use
local TextWidget = {}

---Replaces the text; a script error for more than a field holds (2147483646 bytes).
---@param text string
function TextWidget:setText(text) end

---The text ("" once destroyed).
---@return string
function TextWidget:getText() end

---Moves the field's top-left corner.
---@param x number
---@param y number
function TextWidget:setPosition(x, y) end

---Resizes the field.
---@param w number
---@param h number
function TextWidget:setSize(w, h) end

---Switches between one line and several lines.
---@param multiline boolean
function TextWidget:setMultiline(multiline) end

---Makes the field editable or read-only.
---@param editable boolean
function TextWidget:setEditable(editable) end

---Gives or takes the focus; this starts or stops the window's text input.
---@param focus boolean
function TextWidget:setFocus(focus) end

---Whether the field has the focus.
---@return boolean
function TextWidget:hasFocus() end

---Advances the cursor blink; call it from `update`.
---@param dt number seconds
function TextWidget:update(dt) end

---Draws the field; call it from `render`.
function TextWidget:render() end

---Removes the field; the table's methods then do nothing.
function TextWidget:destroy() end

---Creates a text field in the current font (kept for its whole life; without one it never draws).
---@param config luahost.TextWidgetConfig
---@return luahost.TextWidget
function createTextWidget(config) end

---Offers a mouse press to the text fields in creation order; true when one consumed it.
---@param x number
---@param y number
---@param button integer
---@return boolean
function _routeWidgetMouseDown(x, y, button) end

---Offers a mouse release to the text fields; true when one consumed it.
---@param x number
---@param y number
---@param button integer
---@return boolean
function _routeWidgetMouseUp(x, y, button) end

---Offers pointer motion to the text fields; true while one is drag-selecting.
---@param x number
---@param y number
---@return boolean
function _routeWidgetMouseMove(x, y) end

---Offers a key press (by name) to the text fields; true when the focused one used it.
---A paste or Return that would take the field past 2147483646 bytes is a script error.
---@param key string
---@return boolean
function _routeWidgetKeyDown(key) end

---Offers typed text to the text fields; true when the focused one used it.
---Text that would take the field past 2147483646 bytes is a script error.
---@param text string
---@return boolean
function _routeWidgetTextInput(text) end
