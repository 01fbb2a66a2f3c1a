-- A notes editor: one large multi-line text field that fills the window,
-- and a status line under it.
--
--   typing, arrows, Shift+arrows, mouse   edit and select (the field does it)
--   Ctrl+A, Ctrl+C/X/V, Ctrl+Z, Ctrl+Y    select all, clipboard, undo, redo
--   Escape                                leaves the field; a click goes back
--   Ctrl+Q                                quits
--
-- Scripts have no file access (no io library), so the notes live as long as
-- the window does.
--
-- Run it with: luahost examples/notes.lua

local FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"  -- Debian: fonts-dejavu-core
local TEXT_SIZE = 16
local MARGIN = 16
local STATUS_HEIGHT = 30

if not loadFont(FONT_PATH, TEXT_SIZE) then
  print("no font at " .. FONT_PATH .. ": install fonts-dejavu-core or change FONT_PATH")
end

setWindowTitle("Notes")
setBackgroundColor(0.1, 0.1, 0.12)

-- The field is placed and sized every frame in update(), so it follows the
-- window when that is resized.
local notes = createTextWidget({ multiline = true })
notes:setText("Shopping\n- bread\n- olives\n- lemons\n\nIdeas\n- a notes app in forty lines of Lua")
notes:setFocus(true)

local timeSinceEdit = 0   -- seconds since the text last changed
local lastText = notes:getText()

---------------------------------------------------------------------------
-- Counting, with the string library only

local function countLines(s)
  local _, breaks = s:gsub("\n", "")
  return breaks + 1
end

local function countWords(s)
  local _, words = s:gsub("%S+", "")
  return words
end

-- UTF-8 characters: every byte that does not continue a character starts one.
local function countCharacters(s)
  local _, continuation = s:gsub("[\128-\191]", "")
  return #s - continuation
end

---------------------------------------------------------------------------
-- Input: the focused field takes the editing keys before onKeyDown sees them.

function onKeyDown(key)
  local mods = getKeyModifiers()
  if key == "Escape" then
    notes:setFocus(false)
  elseif key == "Q" and mods.ctrl then
    quit()
  end
end

---------------------------------------------------------------------------
-- Frame

function update(dt)
  local size = getWindowSize()
  notes:setPosition(MARGIN, MARGIN)
  notes:setSize(size.width - 2 * MARGIN, size.height - 2 * MARGIN - STATUS_HEIGHT)
  notes:update(dt)

  local text = notes:getText()
  if text ~= lastText then
    lastText, timeSinceEdit = text, 0
  else
    timeSinceEdit = timeSinceEdit + dt
  end
end

-- measureText uses the current font at its current size: measure at `size`,
-- then switch back.
local function textWidth(s, size)
  setFontSize(size)
  local width = measureText(s).width
  setFontSize(TEXT_SIZE)
  return width
end

local function statusText()
  local text = notes:getText()
  local edited
  if timeSinceEdit < 2 then
    edited = "editing"
  else
    edited = string.format("last edit %ds ago", math.floor(timeSinceEdit))
  end
  return string.format("%d lines · %d words · %d characters · %s", countLines(text), countWords(text),
                       countCharacters(text), edited)
end

function render()
  local size = getWindowSize()
  notes:render()

  local statusY = size.height - STATUS_HEIGHT - 4
  drawRect(0, statusY, size.width, STATUS_HEIGHT + 4, 0.16, 0.17, 0.21, 1)
  drawText(statusText(), MARGIN, statusY + 7, 14, 0.85, 0.86, 0.9, 1)

  local hint = notes:hasFocus() and "Esc: leave the notes" or "click the notes to edit"
  drawText(hint, size.width - MARGIN - textWidth(hint, 14), statusY + 7, 14, 0.55, 0.57, 0.63, 1)
end
