-- Reporting helpers shared by the end-to-end scenarios.
--
-- Every report is one stdout line "[Lua] <tag> name=value ...". A string
-- value is written as "x:" followed by its bytes in hex, so the runner reads
-- back exactly the bytes a widget or the clipboard holds, line feeds and
-- multi-byte characters included. Numbers and booleans are written as they
-- print.
local report = {}

local function encode(value)
  if type(value) == "string" then
    return "x:" .. (value:gsub(".", function(c) return string.format("%02x", c:byte()) end))
  end
  return tostring(value)
end

-- report.emit("keydown", "key", "Left") prints "[Lua] keydown key=x:4c656674".
function report.emit(tag, ...)
  local line = tag
  for i = 1, select("#", ...), 2 do
    local name, value = select(i, ...)
    line = line .. " " .. name .. "=" .. encode(value)
  end
  print(line)
end

-- Frame bookkeeping: call report.tick() once per update. "ready" goes out
-- in the second frame, when the window is shown and the loop is running.
-- report.paintSoon() asks for a "painted" line two frames later, by when the
-- frames that reflect everything handled so far have been presented.
local frame, paintAt = 0, nil

function report.tick()
  frame = frame + 1
  if frame == 2 then
    local size = getWindowSize()
    report.emit("ready", "width", size.width, "height", size.height)
  end
  if paintAt and frame >= paintAt then
    paintAt = nil
    report.emit("painted", "frame", frame)
  end
end

function report.paintSoon()
  paintAt = frame + 2
end

report.FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

return report
