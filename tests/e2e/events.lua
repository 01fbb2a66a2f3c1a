-- Event dispatch as a user produces it: key names, typed text, clicks that
-- move the focus between two text fields, releases, the wheel and a window
-- resize. Every callback reports what it got; F5 reports the state and F6
-- announces the next presented frame for a screenshot.
local report = dofile("report.lua")

assert(loadFont(report.FONT, 18), "font missing")
setBackgroundColor(0.2, 0.4, 0.6)

local first = createTextWidget({ x = 40, y = 40, width = 300, height = 40 })
local second = createTextWidget({ x = 40, y = 120, width = 300, height = 40 })

-- Text typed while no field has focus reaches onTextInput only while the
-- platform's text input is on.
startTextInput()

local lastWidth, lastHeight = 800, 600

function update(dt)
  report.tick()
  local size = getWindowSize()
  if size.width ~= lastWidth or size.height ~= lastHeight then
    lastWidth, lastHeight = size.width, size.height
    report.emit("size", "width", size.width, "height", size.height)
  end
end

function render()
  drawRect(600, 40, 80, 60, 0.5, 0.5, 0.5, 1.0)
  first:render()
  second:render()
end

function onKeyDown(key)
  if key == "F5" then
    report.emit("state", "first", first:hasFocus(), "second", second:hasFocus(),
      "firstText", first:getText(), "secondText", second:getText(),
      "textInput", isTextInputActive())
  elseif key == "F6" then
    report.paintSoon()
  else
    report.emit("keydown", "key", key)
  end
end

function onKeyUp(key)
  if key ~= "F5" and key ~= "F6" then
    report.emit("keyup", "key", key)
  end
end

function onTextInput(text)
  report.emit("text", "text", text)
end

function onMouseDown(x, y, button)
  report.emit("mousedown", "x", x, "y", y, "button", button)
end

function onMouseUp(x, y, button)
  report.emit("mouseup", "x", x, "y", y, "button", button)
end

function onMouseWheel(x, y, wheelX, wheelY)
  report.emit("wheel", "x", x, "y", y, "dx", wheelX, "dy", wheelY)
end
