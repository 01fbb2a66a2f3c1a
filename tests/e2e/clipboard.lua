-- The clipboard and typed text as other X clients hand them over: one
-- focused multi-line field; function keys make the script act and report.
--   F5  "state": the field's text
--   F6  "painted" two frames later (see report.lua)
--   F7  "set": setClipboardText of 20 MB, and what it returned
--   F8  "clip": hasClipboardText() and the size and bytes of getClipboardText()
--   F9  the field gets 20 MB of text, all selected by Control+A next
--   F10 "set": setClipboardText of 16 000 000 bytes, and what it returned
--   F11 "holding", then the frame is held (no events read) until another
--       program puts "go" on the clipboard; "held" once it has
local report = dofile("report.lua")

assert(loadFont(report.FONT, 18), "font missing")

local field = createTextWidget({ x = 40, y = 40, width = 600, height = 300, multiline = true })
field:setFocus(true)

local HUGE = 20 * 1000 * 1000

function update(dt)
  report.tick()
  field:update(dt)
end

function render()
  field:render()
end

-- Big texts are reported by size only, small ones whole.
local function shown(text)
  if #text > 4096 then return "" end
  return text
end

function onKeyDown(key)
  if key == "F5" then
    local text = field:getText()
    report.emit("state", "size", #text, "text", shown(text))
  elseif key == "F6" then
    report.paintSoon()
  elseif key == "F7" then
    report.emit("set", "ok", setClipboardText(string.rep("a", HUGE)))
  elseif key == "F8" then
    local has = hasClipboardText()
    local text = getClipboardText()
    report.emit("clip", "has", has, "size", #text, "text", shown(text))
  elseif key == "F10" then
    report.emit("set", "ok", setClipboardText(string.rep("c", 16 * 1000 * 1000)))
  elseif key == "F11" then
    report.emit("holding")
    while getClipboardText() ~= "go" do
      for _ = 1, 100000 do end
    end
    report.emit("held")
  elseif key == "F9" then
    field:setText(string.rep("b", HUGE))
    report.emit("filled", "size", HUGE)
  end
end
