-- A script as users run it, with its clock stopped, so that two runs draw
-- the same pixels: `dofile("still.lua")(path)` runs the script at `path`,
-- whose update always gets dt = 0 (no caret blink, no fading, no moving,
-- the same frame time shown); a "painted" report goes out by itself every
-- ten frames, so the screen can be read without a key pressed; the frame
-- reports of report.lua go out.
local report = dofile("report.lua")

return function(path)
  dofile(path)
  local scriptUpdate = update
  local frames = 0

  function update()
    report.tick()
    frames = frames + 1
    if frames % 10 == 0 then report.paintSoon() end
    if scriptUpdate then scriptUpdate(0) end
  end
end
