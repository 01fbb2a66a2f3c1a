-- Text composed through an input method: one focused multi-line field in a
-- font with Hangul, kana and Han (Debian's fonts-droid-fallback), so what
-- Korean, Japanese and Chinese input methods compose and commit draws as
-- glyphs; function keys make the script report.
--   F5  "state": the field's text
--   F6  "painted" two frames later (see report.lua)
--   F12 quits (where no window manager can close the window)
-- and "text" with the field's text in the first frame after it changed, so
-- that the runner sees every commit without sending a key (a key the input
-- method does not take would commit what it is composing).
local report = dofile("report.lua")

assert(loadFont("/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", 18), "font missing")

local field = createTextWidget({ x = 40, y = 40, width = 600, height = 300, multiline = true })
field:setFocus(true)
local shownText = ""

function update(dt)
  report.tick()
  field:update(dt)
  local text = field:getText()
  if text ~= shownText then
    shownText = text
    report.emit("text", "text", text)
  end
end

function render()
  field:render()
end

function onKeyDown(key)
  if key == "F5" then
    report.emit("state", "text", field:getText())
  elseif key == "F6" then
    report.paintSoon()
  elseif key == "F12" then
    quit()
  end
end
