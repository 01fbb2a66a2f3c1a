-- A script as users run it, with its clock stopped, so that two runs draw
-- the same pixels: `dofile("still.lua")(path)` runs the script at `path`,
-- whose update always gets dt = 0 (no caret blink, no fading, no moving,
-- the same frame time shown); F6 asks for a "painted" report and never
-- reaches the script; the frame reports of report.lua go out.
local report = dofile("report.lua")

return function(path)
  dofile(path)
  local scriptUpdate, scriptKeyDown = update, onKeyDown

  function update()
    report.tick()
    if scriptUpdate then scriptUpdate(0) end
  end

  function onKeyDown(key)
    if key == "F6" then return report.paintSoon() end
    if scriptKeyDown then return scriptKeyDown(key) end
  end
end
