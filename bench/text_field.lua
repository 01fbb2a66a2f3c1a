-- A focused 780x580 text field for the whole-program measurement: every
-- frame one typed character and one render of the field, routed as a script
-- that handles input itself would route it, and in a field of more than one
-- line one move to another line: twenty "Down", then twenty "Up", and again
-- (fewer where the text has fewer lines below the cursor; from the last line
-- "Up" comes first), so that every move moves and the typing spreads over
-- lines.
--
-- The benchmark runner sets, before this file runs:
--   FIELD        what the field holds, a name from TEXTS below
--   FIELD_LINES  for "lines", how many
--   CURSOR       "start" (the start of the text), "middle" (the middle of
--                its middle line) or "end" (the end of the text)
--   SINGLE_LINE  true for a single-line field
assert(loadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 16), "no font")

local LONG = 1000000

-- One line of at most `bytes` bytes: `head`, whole records, `tail`. Its
-- middle lies after half of the records, so on a character's start.
local function recordLine(head, record, tail, bytes)
  local count = math.floor((bytes - #head - #tail) / #record)
  return {text = head .. string.rep(record, count) .. tail, middle = #head + math.floor(count / 2) * #record}
end

-- The part of `line` before the cursor, for a cursor on that line.
local function linePart(line, column)
  if column == "start" then return "" end
  return column == "middle" and line.text:sub(1, line.middle) or line.text
end

-- A text of `count` copies of one line. The part before the cursor is
-- built from the line, not cut from the whole text, so that the scene holds
-- only one of the two at a time.
local function repeated(line, count)
  return {
    count = count,
    whole = function() return string.rep(line.text, count, "\n") end,
    before = function(index, column)
      if column == "end" then return string.rep(line.text, index + 1, "\n") end
      return string.rep(line.text .. "\n", index) .. linePart(line, column)
    end,
  }
end

-- Lines `first` to `last` of a list, joined by line breaks in halves (the
-- table library is not there), so that each byte is copied about log2 of
-- the line count times, not once per line after it.
local function joined(lines, first, last)
  if first == last then return lines[first] end
  local middle = math.floor((first + last) / 2)
  return joined(lines, first, middle) .. "\n" .. joined(lines, middle + 1, last)
end

-- A text of different lines, for texts small enough to keep as a list.
local function listed(lines)
  return {
    count = #lines,
    whole = function() return joined(lines, 1, #lines) end,
    before = function(index, column)
      local above = index > 0 and joined(lines, 1, index) .. "\n" or ""
      local line = lines[index + 1]
      return above .. linePart({text = line, middle = math.floor(#line / 2)}, column)
    end,
  }
end

-- Log records of 100 to 300 bytes: a timestamp, a level, a thread, a source
-- path and a message, drawn from a fixed sequence so every run is alike.
local function logLines(count)
  local seed = 12345
  local function random(n)
    seed = seed * 16807 % 2147483647
    return seed % n
  end
  local levels = {"INFO ", "DEBUG", "WARN ", "ERROR"}
  local modules = {"http/server", "db/pool", "cache/lru", "auth/session", "jobs/scheduler"}
  local words = {"request", "completed", "user=4711", "status=200", "retrying", "connection", "timeout=30s",
                 "bytes=18234", "key=7f3a9c", "queue", "depth=12", "latency=3.2ms", "handler", "ok"}
  local lines = {}
  for i = 1, count do
    local line = string.format("2024-03-%02d %02d:%02d:%02d.%03d %s [worker-%d] /srv/app/src/%s.py:%d:",
      1 + random(28), random(24), random(60), random(60), random(1000), levels[1 + random(#levels)],
      random(16), modules[1 + random(#modules)], 1 + random(900))
    local length = 100 + random(201)
    while #line < length do line = line .. " " .. words[1 + random(#words)] end
    lines[i] = line:sub(1, length)
  end
  return lines
end

-- Minified JSON, the usual long line.
local JSON_RECORD = '{"key": "value with some words", "n": 12345}, '

local TEXTS = {
  lines = function()
    return repeated({text = "Line 000000: the quick brown fox jumps over it", middle = 23}, FIELD_LINES)
  end,
  json = function() return repeated(recordLine("", JSON_RECORD, "", LONG), 1) end,
  ["json-10"] = function() return repeated(recordLine("", JSON_RECORD, "", 10 * LONG), 1) end,
  ["json-64"] = function() return repeated(recordLine("", JSON_RECORD, "", 64 * LONG), 1) end,
  -- The font has no CJK glyphs: each character is shaped and drawn as its
  -- box for a missing glyph, as a field in this font shows pasted CJK.
  cjk = function() return repeated(recordLine("", "长文本的性能测试：这一行包含常用汉字和标点。", "", LONG), 1) end,
  -- Accents written as "e" followed by a combining acute or grave accent
  -- (U+0301, U+0300), and "i" with a combining diaeresis (U+0308).
  combining = function()
    local words = "cafe\204\129 re\204\129sume\204\129 de\204\129ja\204\128 vu nai\204\136ve "
    return repeated(recordLine("", words, "", LONG), 1)
  end,
  -- A row of a tab-separated export, which ends in a field, not a tab.
  tab = function()
    return repeated(recordLine("", "alpha beta\t12345\t3.25\tgamma delta epsilon\t67890\t", "alpha beta", LONG), 1)
  end,
  arabic = function() return repeated(recordLine("", "مرحبا بالعالم هذا سطر طويل من النص العربي ", "", LONG), 1) end,
  hebrew = function() return repeated(recordLine("", "שלום עולם זוהי שורה ארוכה של טקסט בעברית ", "", LONG), 1) end,
  ["arabic-latin"] = function()
    return repeated(recordLine("", "مرحبا world 2024 هذا text 12345 النص ", "", LONG), 1)
  end,
  numbers = function() return repeated(recordLine("data = [", "1234567890, ", "1234567890]", LONG), 1) end,
  ["json-numbers"] = function() return repeated(recordLine("[", "1234567890,", "1234567890]", LONG), 1) end,
  -- Twenty lines of a megabyte, all in view at once.
  twenty = function() return repeated(recordLine("", JSON_RECORD, "", LONG), 20) end,
  log = function() return listed(logLines(10000)) end,
}

local text = assert(TEXTS[FIELD], "unknown FIELD")()
local cursor = CURSOR or "start"
local field = createTextWidget({x = 10, y = 10, width = 780, height = 580, multiline = not SINGLE_LINE})
field:setFocus(true)

-- The cursor goes where it should in two steps: the field first holds only
-- the text before that place, whose end a drag to its last line and End
-- reach at once; the whole text then keeps the cursor's offset. Building
-- each text leaves LuaJIT's string buffer as large as the text; a
-- collection frees it, so the peak memory shows the field's share.
local cursorLine = cursor == "start" and 0 or cursor == "end" and text.count - 1 or math.floor(text.count / 2)
local part = text.before(cursorLine, cursor)
collectgarbage()
field:setText(part)
part = nil
collectgarbage()
if not SINGLE_LINE and cursorLine > 0 then
  _routeWidgetMouseDown(100, 20, 1)
  _routeWidgetMouseMove(100, 1e9)
  _routeWidgetMouseUp(100, 1e9, 1)
end
_routeWidgetKeyDown("End")
local whole = text.whole()
collectgarbage()
field:setText(whole)
whole = nil
collectgarbage()

local down = cursorLine + 1 < text.count
local swing = math.min(20, down and text.count - 1 - cursorLine or cursorLine)
local moves = 0

function render()
  _routeWidgetTextInput("q")
  if swing > 0 then
    moves = moves % (2 * swing) + 1
    _routeWidgetKeyDown((moves <= swing) == down and "Down" or "Up")
  end
  field:render()
end
