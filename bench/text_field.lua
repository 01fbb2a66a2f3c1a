-- A focused 780x580 text field for the whole-program measurement: every
-- frame one typed character and one render of the field, routed as a script
-- that handles input itself would route it, and in a field of lines one
-- move to another line: twenty "Down", then twenty "Up", and again (so that
-- every move moves and the typing spreads over lines; one line has no other
-- to move to). What the field holds comes from FIELD,
-- which the benchmark runner sets before this file runs: "lines"
-- (FIELD_LINES lines of about 46 bytes), "long" (one line of FIELD_BYTES
-- bytes) or "single" (the same line in a single-line field).
assert(loadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 16), "no font")

local function fieldText()
  if FIELD == "lines" then
    return string.rep("Line 000000: the quick brown fox jumps over it", FIELD_LINES, "\n")
  end
  local record = '{"key": "value with some words", "n": 12345}, '
  return string.rep(record, math.ceil(FIELD_BYTES / #record)):sub(1, FIELD_BYTES)
end

local field = createTextWidget({x = 10, y = 10, width = 780, height = 580, multiline = FIELD ~= "single"})
-- Building the text leaves LuaJIT's string buffer as large as the text; a
-- collection frees it, so the peak memory shows the field's share.
local text = fieldText()
collectgarbage()
field:setText(text)
text = nil
collectgarbage()
field:setFocus(true)

local moves = 0

function render()
  _routeWidgetTextInput("q")
  if FIELD == "lines" then
    moves = moves % 40 + 1
    _routeWidgetKeyDown(moves <= 20 and "Down" or "Up")
  end
  field:render()
end
