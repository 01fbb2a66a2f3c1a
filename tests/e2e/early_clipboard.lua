-- The clipboard set before the user's first input, and again after a key:
-- reports "early" with what setClipboardText returned while loading, "set"
-- with what it returns on F7, then "painted" two frames later, when the
-- request has left for the compositor with a frame's events; and "key" for
-- any other key.
local report = dofile("report.lua")

report.emit("early", "ok", setClipboardText("set before any input"))

function update()
  report.tick()
end

function render() end

function onKeyDown(key)
  if key == "F7" then
    report.emit("set", "ok", setClipboardText("set after a key"))
    report.paintSoon()
  else
    report.emit("key", "key", key)
  end
end
