-- The demo (scripts/main.lua) as users run it, with a window into it for
-- the runner: the text fields the demo creates are kept here, F5 reports
-- their texts, their focus, the clipboard and the window size, F6 asks for
-- a "painted" report, and the frame reports of report.lua go out.
-- Everything else is the demo's own.
local report = dofile("report.lua")

local fields = {}
local createField = createTextWidget
function createTextWidget(config)
  local field = createField(config)
  fields[#fields + 1] = field
  return field
end

dofile("../../scripts/main.lua")

local demoUpdate, demoKeyDown = update, onKeyDown

function update(dt)
  report.tick()
  demoUpdate(dt)
end

function onKeyDown(key)
  if key == "F6" then return report.paintSoon() end
  if key ~= "F5" then return demoKeyDown(key) end
  local name, notes, info = fields[1], fields[2], fields[3]
  local size = getWindowSize()
  report.emit("state", "name", name:getText(), "notes", notes:getText(), "info", info:getText(),
    "nameFocus", name:hasFocus(), "notesFocus", notes:hasFocus(), "infoFocus", info:hasFocus(),
    "clipboard", getClipboardText(), "width", size.width, "height", size.height)
end
