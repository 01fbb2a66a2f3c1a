-- Script errors through every way the host raises them, caught by the
-- script or by the host, frame after frame: bad arguments to the globals
-- and to a field's methods, errors raised by a configuration table's
-- metamethods while the host reads it, modules that do not load (the one
-- beside this script, broken_module.lua, is no Lua), errors of host
-- functions called from inside callbacks, and the callbacks' own errors,
-- which the host reports. Each caught error must read as expected ("FAIL" lines say
-- which did not), and the Lua heap must not grow from one round of them
-- to the next. The run ends after FRAMES frames.
local FRAMES = 200
local MEASURED_FROM = 50

local field = createTextWidget({x = 0, y = 0, width = 100, height = 20})
local raisingConfig = setmetatable({}, {__index = function(_, key) error("no " .. key .. " here") end})
local toStringObject = setmetatable({}, {__tostring = function() return "an object" end})
local deepConfig = setmetatable({}, {__index = function(t) return createTextWidget(t) end})
local deepSize = setmetatable({}, {__index = function(t, k) getWindowSize(); return t[k] end})

-- Each case: a call that must raise, and a text its message must hold
-- after the location of the line that raised it, or anywhere: a module's
-- error tells the module's file, and a recursion through host functions
-- ends where the stack runs out (it takes long enough to run only every
-- 50th round).
local cases = {
  {function() drawRect("x", 0, 0, 1, 1, 1, 1, 1) end, "bad argument"},
  {function() drawText(42, 0, 0, 1, 1, 1, 1, 1, 1, 1) end, "no matching function call"},
  {function() setBackgroundColor("red") end, "no matching function call"},
  {function() setFont(2 ^ 32 + 2) end, "expected a whole number"},
  {function() loadFont(nil, 12) end, "loadFont(string, number, ...)"},
  {function() setWindowTitle({}) end, "setWindowTitle(string)"},
  {function() print("a first argument too long to be kept inside a string object", {}) end, "print(string, ...)"},
  {function() measureTextToOffset("abc", 0.5) end, "expected a whole number"},
  {function() createTextWidget(raisingConfig) end, "no x here"},
  {function() createTextWidget("config") end, "createTextWidget(table)"},
  {function() field.setText("text") end, "call it with ':'"},
  {function() field:setText(false) end, "setText(table, string)"},
  {function() field:setPosition("left", 0) end, "expected number"},
  {function() field.getText({_id = "one"}) end, "widget table field '_id'"},
  {function() field.setFocus(raisingConfig, true) end, "no _id here"},
  {function() _routeWidgetKeyDown(nil) end, "_routeWidgetKeyDown(string)"},
  {function() error(toStringObject) end, nil},
  {function() require("broken_module") end, "error loading module 'broken_module'", anywhere = true},
  {function() require("no_such_module") end, "module 'no_such_module' not found", anywhere = true},
  {function() createTextWidget(deepConfig) end, "stack overflow", anywhere = true, every = 50},
  {function() return deepSize.x end, "stack overflow", anywhere = true, every = 50},
}

local failures = 0
local function checkCase(case, i, round)
  local ok, message = pcall(case[1])
  local expected = case[2]
  local text = type(message) == "string" and message or tostring(message)
  local located = not expected or case.anywhere or text:find("errors.lua:%d+: ")
  if ok or not located or (expected and not text:find(expected, 1, true)) then
    failures = failures + 1
    if failures <= 20 then
      print("FAIL case " .. i .. " in round " .. round .. ": " .. (ok and "no error" or text))
    end
  end
end

local function check(round)
  for i, case in ipairs(cases) do
    if (round - 1) % (case.every or 1) == 0 then checkCase(case, i, round) end
  end
end

-- The Lua heap after full collections, repeated until it stops falling:
-- each gives back only half of the stack a deep recursion grew.
local function settledHeap()
  local count
  repeat
    local before = count
    collectgarbage()
    count = collectgarbage("count")
  until before and count >= before
  return count
end

local frame = 0
local heapAtStart
function update()
  frame = frame + 1
  check(frame)
  if frame == MEASURED_FROM then
    heapAtStart = settledHeap()
  elseif frame == FRAMES then
    local growth = settledHeap() - heapAtStart
    print(string.format("errors: %d cases in %d rounds, %d failed; Lua heap %+.0f KiB", #cases,
      FRAMES, failures, growth))
    if growth > 32 then print("FAIL: the Lua heap grew by " .. math.floor(growth) .. " KiB") end
    quit()
  end
  -- The callback's own error: the host reports it and calls it again.
  error("update failed on frame " .. frame)
end

-- An error object whose text cannot be had: the host's message handler
-- fails on it.
local unprintable = setmetatable({}, {__tostring = function() error("no text") end})

function render()
  if frame % 2 == 0 then error(unprintable) end
  -- A host function's error inside a callback, not caught by the script.
  drawLine(0, 0, "end", 0, 1, 1, 1, 1)
end
