-- Chords in a field and in the script's own key callback, in quick frames
-- and in a frame held for about 1.5 s while they are pressed: one focused
-- field; every key that reaches onKeyDown is reported with the modifiers
-- getKeyModifiers() gives there, and every report carries the frame.
--   F5  "state": the field's text and the clipboard
--   F6  "painted" two frames later (see report.lua)
--   F9  the field starts again: text "hello", cursor at its end, no history
--   F4  the hold is measured: frames spin longer and longer until one takes
--       a quarter of a second, then "calibrated"
--   F3  the next update reports "holding", spins for about 1.5 s, then
--       reports "held"
--   F2  the same at once, in onKeyDown, before the keys after it are handled
-- The script has no clock: the hold spins a loop counted from how long
-- spinning frames took (update's dt).
local report = dofile("report.lua")

assert(loadFont(report.FONT, 18), "font missing")

local field = createTextWidget({ x = 40, y = 40, width = 400, height = 40 })

local function restart()
  field:destroy()
  field = createTextWidget({ x = 40, y = 40, width = 400, height = 40 })
  field:setText("hello")
  field:setFocus(true)
  _routeWidgetKeyDown("End")
end
restart()

local frame = 0
local sink = 0
local function spin(n)
  local x = 0
  for i = 1, n do x = (x + i) % 7919 end
  sink = sink + x
end

-- Calibration: `spun` loop turns took the last frame (dt); perSecond once
-- a frame took long enough to measure.
local calibrating, spun, perSecond = false, nil, nil
local holdNext = false
local HOLD_SECONDS = 1.5

local function hold()
  assert(perSecond, "F4 first")
  report.emit("holding", "frame", frame)
  spin(math.floor(perSecond * HOLD_SECONDS))
  report.emit("held", "frame", frame)
end

function update(dt)
  report.tick()
  frame = frame + 1
  field:update(dt)
  if calibrating then
    if spun and dt >= 0.25 then
      perSecond = spun / dt
      calibrating, spun = false, nil
      report.emit("calibrated", "frame", frame)
    else
      spun = spun and math.max(spun * 2, math.floor(spun / dt * 0.3)) or 100000
      spin(spun)
    end
  elseif holdNext then
    holdNext = false
    hold()
  end
end

function render()
  field:render()
end

function onKeyDown(key)
  if key == "F5" then
    report.emit("state", "frame", frame, "text", field:getText(), "clipboard", getClipboardText())
  elseif key == "F6" then
    report.paintSoon()
  elseif key == "F9" then
    restart()
    report.emit("restarted", "frame", frame)
  elseif key == "F4" then
    calibrating = true
  elseif key == "F3" then
    holdNext = true
  elseif key == "F2" then
    hold()
  else
    local mods = getKeyModifiers()
    report.emit("keydown", "frame", frame, "key", key, "shift", mods.shift, "ctrl", mods.ctrl, "alt", mods.alt)
  end
end
