-- luahost demo: a small form that shows what a script can do.
--
-- Text fields are native widgets: the host feeds them keys, text and the
-- mouse before any callback below runs; the script only places them, draws
-- them in render() and ticks their cursor in update(). Everything else here,
-- labels, buttons and the status bar, is drawn with rectangles, lines and
-- text every frame.
--
-- Scripts get the base, package, math and string libraries (no table, io or
-- os), so lists below are plain arrays walked with index loops.

---------------------------------------------------------------------------
-- Look and layout

local COLORS = {
  background = { 0.08, 0.09, 0.12 },
  header     = { 0.11, 0.12, 0.16 },
  text       = { 0.93, 0.94, 0.96 },
  muted      = { 0.58, 0.61, 0.68 },
  faint      = { 0.36, 0.38, 0.45 },
  accent     = { 0.30, 0.60, 1.00 },
  good       = { 0.36, 0.80, 0.52 },
  danger     = { 0.86, 0.34, 0.34 },
  neutral    = { 0.24, 0.26, 0.33 },
}

local MARGIN = 32
local SIDE_WIDTH = 220      -- the right-hand column with the buttons
local GAP = 24
local FIELD_HEIGHT = 34
local TEXT_SIZE = 16        -- the fields' font size
local LABEL_SIZE = 13
local TITLE_SIZE = 30

setBackgroundColor(COLORS.background[1], COLORS.background[2], COLORS.background[3])

---------------------------------------------------------------------------
-- Fonts: the first regular/bold pair found in the usual places

local FONT_CANDIDATES = {
  -- Debian, Ubuntu
  { "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" },
  -- Fedora
  { "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf", "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans-Bold.ttf" },
  -- Arch
  { "/usr/share/fonts/TTF/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf" },
  -- other common Linux fonts
  { "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf" },
  { "/usr/share/fonts/noto/NotoSans-Regular.ttf", "/usr/share/fonts/noto/NotoSans-Bold.ttf" },
  { "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf" },
  { "/usr/share/fonts/liberation-sans/LiberationSans-Regular.ttf", "/usr/share/fonts/liberation-sans/LiberationSans-Bold.ttf" },
  { "/usr/share/fonts/truetype/freefont/FreeSans.ttf", "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf" },
  -- macOS
  { "/System/Library/Fonts/Supplemental/Arial.ttf", "/System/Library/Fonts/Supplemental/Arial Bold.ttf" },
  { "/Library/Fonts/Arial.ttf", "/Library/Fonts/Arial Bold.ttf" },
  { "/System/Library/Fonts/Helvetica.ttc" },
  -- Windows
  { "C:/Windows/Fonts/segoeui.ttf", "C:/Windows/Fonts/segoeuib.ttf" },
  { "C:/Windows/Fonts/arial.ttf", "C:/Windows/Fonts/arialbd.ttf" },
}

-- package.searchpath tries to open the file without loading anything, so
-- paths that don't exist cost no "Failed to load font" lines.
local function exists(path)
  return path ~= nil and package.searchpath("", path) ~= nil
end

local regularFont, boldFont
for i = 1, #FONT_CANDIDATES do
  local pair = FONT_CANDIDATES[i]
  if exists(pair[1]) then
    regularFont = loadFont(pair[1], TEXT_SIZE)   -- the first font loaded is the current one
    if regularFont then
      if exists(pair[2]) then boldFont = loadFont(pair[2], TEXT_SIZE) end
      break
    end
  end
end
boldFont = boldFont or regularFont

---------------------------------------------------------------------------
-- Small drawing helpers

-- The renderer draws rectangles without blending, so colours are mixed
-- here instead of through alpha.
local function rect(x, y, w, h, c)
  drawRect(x, y, w, h, c[1], c[2], c[3], 1)
end

local function mix(c, other, t)
  return { c[1] + (other[1] - c[1]) * t, c[2] + (other[2] - c[2]) * t, c[3] + (other[3] - c[3]) * t }
end

local WHITE, BLACK = { 1, 1, 1 }, { 0, 0, 0 }

local function text(s, x, y, size, c, a)
  drawText(s, x, y, size, c[1], c[2], c[3], a or 1)
end

-- Width of `s` at `size`: measureText uses the current font at its current
-- size, so switch size for the measurement and back.
local function textWidth(s, size)
  setFontSize(size)
  local w = measureText(s).width
  setFontSize(TEXT_SIZE)
  return w
end

local function inside(px, py, r)
  return px >= r.x and px < r.x + r.w and py >= r.y and py < r.y + r.h
end

---------------------------------------------------------------------------
-- Without a font there is no text at all: say so in the console and on
-- screen, with letters made of rectangles.

if not regularFont then
  print("no font found; looked for:")
  for i = 1, #FONT_CANDIDATES do print("  " .. FONT_CANDIDATES[i][1]) end
  print("edit FONT_CANDIDATES in scripts/main.lua to point at a .ttf file")

  local GLYPHS = {  -- 5 x 7 cells, row by row
    N = "X...XXX..XX.X.XX..XXX...XX...XX...X", O = ".XXX.X...XX...XX...XX...XX...X.XXX.",
    F = "XXXXXX....X....XXXX.X....X....X....", T = "XXXXX..X....X....X....X....X....X..",
    U = "X...XX...XX...XX...XX...XX...X.XXX.", D = "XXXX.X...XX...XX...XX...XX...XXXXX.",
    [" "] = string.rep(".", 35),
  }
  local MESSAGE = "NO FONT FOUND"

  function render()
    local size = getWindowSize()
    local cell = 8
    local textW = #MESSAGE * 6 * cell - cell
    local bannerY = size.height / 2 - 7 * cell
    rect(0, bannerY, size.width, 14 * cell, COLORS.danger)
    local x0, y0 = (size.width - textW) / 2, bannerY + 3.5 * cell
    for i = 1, #MESSAGE do
      local glyph = GLYPHS[MESSAGE:sub(i, i)]
      for cellIndex = 0, 34 do
        if glyph:sub(cellIndex + 1, cellIndex + 1) == "X" then
          rect(x0 + (i - 1) * 6 * cell + (cellIndex % 5) * cell,
               y0 + math.floor(cellIndex / 5) * cell, cell - 1, cell - 1, COLORS.text)
        end
      end
    end
  end

  function onKeyDown(key)
    if key == "Escape" then quit() end
  end
  return
end

---------------------------------------------------------------------------
-- The fields. A widget keeps the font that is current when it is created.

local nameField = createTextWidget({ width = 300, height = FIELD_HEIGHT })
nameField:setText("Ada Lovelace")

local notesField = createTextWidget({ width = 300, height = 180, multiline = true })
notesField:setText(
  "Welcome! This field takes several lines.\n" ..
  "Select with Shift+arrows or by dragging,\n" ..
  "then copy, cut, paste, undo and redo.\n" ..
  "Unicode: Grüße · naïve café · ½ ≤ ∞\n" ..
  "Ελληνικά · Русский · Čeština")

local infoField = createTextWidget({ width = 300, height = FIELD_HEIGHT, editable = false })
infoField:setText("Scripts see 32 host globals · this one is read-only")

local fields = { nameField, notesField, infoField }
local labels = { "Name", "Notes", "Read-only" }

---------------------------------------------------------------------------
-- Buttons

local message, messageTime = nil, 0

local function say(s)
  message, messageTime = s, 3.0
end

local buttons = {
  { label = "Copy notes", color = COLORS.accent, action = function()
      local notes = notesField:getText()
      if setClipboardText(notes) then
        say(string.format("Copied %d bytes of notes to the clipboard", #notes))
      else
        say("The clipboard refused the notes")
      end
    end },
  { label = "Clear notes", color = COLORS.neutral, action = function()
      notesField:setText("")
      notesField:setFocus(true)
      say("Notes cleared")
    end },
  { label = "Quit", color = COLORS.danger, action = function() quit() end },
}

-- The clipboard's size, asked when the user acts (a key or a button let
-- go), never every frame: another program's clipboard comes over the
-- window system, and it may be large or its owner slow to answer.
local clipboardLine = ""

local function refreshClipboardLine()
  clipboardLine = string.format("Clipboard: %s", hasClipboardText() and (#getClipboardText() .. " bytes") or "empty")
end

local pointerX, pointerY = -1, -1
local pressedButton = nil

---------------------------------------------------------------------------
-- Layout: recomputed whenever the window size changes

local layout = {}
local laidOutFor = ""

local function relayout()
  local size = getWindowSize()
  local key = size.width .. "x" .. size.height
  if key == laidOutFor then return end
  laidOutFor = key

  local W, H = size.width, size.height
  local leftW = math.max(240, W - 2 * MARGIN - SIDE_WIDTH - GAP)
  local sideX = MARGIN + leftW + GAP
  layout.W, layout.H, layout.leftW, layout.sideX = W, H, leftW, sideX
  layout.statusY = H - 64

  -- Each field sits under a 20-pixel label and 22 pixels above the next
  -- label; the notes take whatever height is left above the status bar.
  local y = 126
  local fixed = 3 * 20 + 2 * 22 + 2 * FIELD_HEIGHT
  local notesH = math.max(60, layout.statusY - 24 - y - fixed)
  local heights = { FIELD_HEIGHT, notesH, FIELD_HEIGHT }
  layout.labelY = {}
  for i = 1, #fields do
    layout.labelY[i] = y
    fields[i]:setPosition(MARGIN, y + 20)
    fields[i]:setSize(leftW, heights[i])
    y = y + 20 + heights[i] + 22
  end

  for i = 1, #buttons do
    buttons[i].rect = { x = sideX, y = 146 + (i - 1) * 48, w = SIDE_WIDTH, h = 36 }
  end
  layout.summaryY = 146 + #buttons * 48 + 18
end

---------------------------------------------------------------------------
-- Focus moves with Tab / Shift+Tab; Escape leaves the fields; Ctrl+Q quits.

local function focusedIndex()
  for i = 1, #fields do
    if fields[i]:hasFocus() then return i end
  end
  return nil
end

local function moveFocus(step)
  local current = focusedIndex()
  local nextIndex = current and ((current - 1 + step) % #fields) + 1 or (step > 0 and 1 or #fields)
  -- Drop the old focus first: giving it up stops the platform's text input,
  -- taking it starts it again.
  if current then fields[current]:setFocus(false) end
  fields[nextIndex]:setFocus(true)
end

function onKeyDown(key)
  local mods = getKeyModifiers()
  if key == "Tab" then
    moveFocus(mods.shift and -1 or 1)
  elseif key == "Escape" then
    local current = focusedIndex()
    if current then fields[current]:setFocus(false) end
  elseif key == "Q" and mods.ctrl then
    quit()
  end
end

function onMouseMove(x, y)
  pointerX, pointerY = x, y
end

function onMouseDown(x, y, button)
  pressedButton = nil
  if button ~= 1 then return end
  for i = 1, #buttons do
    if inside(x, y, buttons[i].rect) then pressedButton = buttons[i] end
  end
end

-- A button fires when it is released over the button it was pressed on.
function onMouseUp(x, y, button)
  local pressed = pressedButton
  pressedButton = nil
  if pressed and button == 1 and inside(x, y, pressed.rect) then pressed.action() end
  refreshClipboardLine()
end

function onKeyUp()
  refreshClipboardLine()
end

---------------------------------------------------------------------------
-- Frame

local frameMs = 16

function update(dt)
  relayout()
  for i = 1, #fields do fields[i]:update(dt) end
  if dt > 0 then frameMs = frameMs * 0.9 + dt * 1000 * 0.1 end
  if messageTime > 0 then messageTime = messageTime - dt end
end

local function lineCount(s)
  local _, breaks = s:gsub("\n", "")
  return breaks + 1
end

local function drawHeader()
  rect(0, 0, layout.W, 96, COLORS.header)
  rect(0, 96, layout.W, 2, COLORS.accent)
  setFont(boldFont)
  text("luahost", MARGIN, 18, TITLE_SIZE, COLORS.text)
  setFont(regularFont)
  text("Lua scripts, SDL3 drawing and native text fields", MARGIN, 60, 15, COLORS.muted)
  local version = "LuaJIT · SDL3 · SDL3_ttf · sol2"
  text(version, layout.W - MARGIN - textWidth(version, LABEL_SIZE), 66, LABEL_SIZE, COLORS.faint)
end

local function drawFields()
  for i = 1, #fields do
    local focused = fields[i]:hasFocus()
    text(labels[i], MARGIN, layout.labelY[i], LABEL_SIZE, focused and COLORS.accent or COLORS.muted)
    fields[i]:render()
  end
  -- A placeholder for the empty name field.
  if nameField:getText() == "" and not nameField:hasFocus() then
    text("Your name", MARGIN + 9, layout.labelY[1] + 27, TEXT_SIZE, COLORS.faint)
  end
end

local function drawButton(b)
  local r = b.rect
  local hover = inside(pointerX, pointerY, r)
  local down = hover and pressedButton == b
  local c = down and mix(b.color, BLACK, 0.25) or (hover and mix(b.color, WHITE, 0.15) or b.color)
  local dy = down and 2 or 0
  rect(r.x, r.y + 2, r.w, r.h, mix(COLORS.background, BLACK, 0.6))  -- shadow
  rect(r.x, r.y + dy, r.w, r.h, c)
  rect(r.x, r.y + dy, r.w, 1, mix(c, WHITE, 0.25))                   -- top light
  local labelW = textWidth(b.label, 15)
  text(b.label, r.x + (r.w - labelW) / 2, r.y + dy + (r.h - 19) / 2, 15, COLORS.text)
end

local function drawSide()
  for i = 1, #buttons do drawButton(buttons[i]) end
  local x, y = layout.sideX, layout.summaryY
  local name = nameField:getText()
  local notes = notesField:getText()
  text(name ~= "" and ("Hello, " .. name .. "!") or "Hello!", x, y, 15, COLORS.text)
  text(string.format("Notes: %d bytes, %d lines", #notes, lineCount(notes)), x, y + 28, LABEL_SIZE, COLORS.muted)
  text(clipboardLine, x, y + 48, LABEL_SIZE, COLORS.muted)
end

local function drawStatus()
  local y = layout.statusY
  rect(0, y - 12, layout.W, 1, mix(COLORS.faint, COLORS.background, 0.4))

  -- Modifier keys as chips that light up while held.
  local mods = getKeyModifiers()
  local chips = { { "Shift", mods.shift }, { "Ctrl", mods.ctrl }, { "Alt", mods.alt }, { "GUI", mods.gui } }
  local x = MARGIN
  for i = 1, #chips do
    local label, held = chips[i][1], chips[i][2]
    local w = textWidth(label, LABEL_SIZE) + 16
    rect(x, y, w, 22, held and COLORS.accent or mix(COLORS.neutral, COLORS.background, 0.4))
    text(label, x + 8, y + 3, LABEL_SIZE, held and COLORS.text or COLORS.muted)
    x = x + w + 6
  end

  local inputOn = isTextInputActive()
  x = x + 12
  rect(x, y + 7, 8, 8, inputOn and COLORS.good or COLORS.faint)
  text(inputOn and "text input on" or "text input off", x + 14, y + 3, LABEL_SIZE, COLORS.muted)

  local timing = string.format("%.1f ms/frame · %d fps", frameMs, math.floor(1000 / frameMs + 0.5))
  text(timing, layout.W - MARGIN - textWidth(timing, LABEL_SIZE), y + 3, LABEL_SIZE, COLORS.muted)

  local hint = "Tab next field · Ctrl+A select all · Ctrl+C/X/V clipboard · Ctrl+Z undo · Ctrl+Y redo · Esc leave field · Ctrl+Q quit"
  if message and messageTime > 0 then
    text(message, MARGIN, y + 32, LABEL_SIZE, COLORS.good, math.min(1, messageTime))
  else
    text(hint, MARGIN, y + 32, 12, COLORS.faint)
  end
end

function render()
  relayout()
  drawHeader()
  drawFields()
  drawSide()
  drawStatus()
end

nameField:setFocus(true)
refreshClipboardLine()
