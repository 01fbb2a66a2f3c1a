-- Editing in text fields with real keys and a real pointer: typing, Shift
-- selection, the clipboard and undo/redo shortcuts in a single-line field,
-- and a drag selection across two lines of a multi-line field. F5 reports
-- both texts, their focus and the clipboard.
local report = dofile("report.lua")

assert(loadFont(report.FONT, 18), "font missing")

local line = createTextWidget({ x = 40, y = 40, width = 400, height = 40 })
local notes = createTextWidget({ x = 40, y = 120, width = 400, height = 120, multiline = true })
notes:setText("first line\nsecond line")
line:setFocus(true)

-- Where the runner has to point to hit a byte boundary of the notes: the
-- widget's text starts 8 pixels right of and 6 pixels below its corner, and
-- line i lies fontHeight * i pixels further down.
local PAD_X, PAD_Y = 8, 6
local fontHeight = getFontHeight()

local function pointAt(lineText, lineIndex, offset)
  return 40 + PAD_X + measureTextToOffset(lineText, offset),
         120 + PAD_Y + lineIndex * fontHeight + math.floor(fontHeight / 2)
end

local dragFromX, dragFromY = pointAt("first line", 0, 6)
local dragToX, dragToY = pointAt("second line", 1, 6)
report.emit("geometry", "fromX", dragFromX, "fromY", dragFromY, "toX", dragToX, "toY", dragToY)

function update(dt)
  report.tick()
  line:update(dt)
  notes:update(dt)
end

function render()
  line:render()
  notes:render()
end

function onKeyDown(key)
  if key == "F5" then
    report.emit("state", "line", line:getText(), "notes", notes:getText(),
      "lineFocus", line:hasFocus(), "notesFocus", notes:hasFocus(),
      "clipboard", getClipboardText(), "textInput", isTextInputActive())
  end
end

function onMouseDown(x, y, button)
  report.emit("mousedown", "x", x, "y", y, "button", button)
end
