-- A sign-in form: two text fields, a button and a message.
--
--   Tab / Shift+Tab   move the focus between the fields
--   Enter             submits (so does a click on "Sign in")
--   Escape            quits
--
-- Run it with: luahost examples/signin.lua

-- Text needs a font; this one comes with Debian's fonts-dejavu-core.
local FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
local TEXT_SIZE = 18

if not loadFont(FONT_PATH, TEXT_SIZE) then
  print("no font at " .. FONT_PATH .. ": install fonts-dejavu-core or change FONT_PATH")
end

setWindowTitle("Sign in")
setBackgroundColor(0.12, 0.13, 0.16)

-- The form is a card in the middle of the window.
local CARD_WIDTH, CARD_HEIGHT = 380, 330
local FIELD_WIDTH, FIELD_HEIGHT = 320, 34

-- Text fields keep the font that is current when they are created, so they
-- are created after loadFont. Positions are set every frame in update().
local nameField = createTextWidget({ width = FIELD_WIDTH, height = FIELD_HEIGHT })
local emailField = createTextWidget({ width = FIELD_WIDTH, height = FIELD_HEIGHT })
local fields = { nameField, emailField }
local labels = { "Name", "Email" }

local message = "Please sign in."
local messageIsError = false
local card = { x = 0, y = 0 }
local button = { x = 0, y = 0, w = FIELD_WIDTH, h = 40 }

---------------------------------------------------------------------------
-- Focus

local function focusedIndex()
  for i = 1, #fields do
    if fields[i]:hasFocus() then return i end
  end
  return nil
end

-- Taking the focus from a field stops the window's text input, giving it
-- starts it again: so the old field lets go first, then the new one takes it.
local function focusField(index)
  local current = focusedIndex()
  if current then fields[current]:setFocus(false) end
  fields[index]:setFocus(true)
end

local function moveFocus(step)
  local current = focusedIndex() or 0
  focusField((current - 1 + step) % #fields + 1)
end

---------------------------------------------------------------------------
-- Submitting

local function trim(s)
  return (s:gsub("^%s+", ""):gsub("%s+$", ""))
end

-- Returns an error message, or nil when the form is fine.
local function validate(name, email)
  if name == "" then return "Please enter your name.", 1 end
  if not email:find("^[^@%s]+@[^@%s]+%.[^@%s]+$") then
    return "That email address does not look right.", 2
  end
  return nil
end

local function submit()
  local name, email = trim(nameField:getText()), trim(emailField:getText())
  local problem, fieldIndex = validate(name, email)
  if problem then
    message, messageIsError = problem, true
    print("not signed in: " .. problem)
    focusField(fieldIndex)
  else
    message, messageIsError = "Welcome, " .. name .. "!", false
    print("signed in: " .. name .. " <" .. email .. ">")
  end
end

---------------------------------------------------------------------------
-- Input. Keys reach onKeyDown only when no focused field used them: a
-- single-line field leaves Tab and Return alone.

function onKeyDown(key)
  if key == "Tab" then
    moveFocus(getKeyModifiers().shift and -1 or 1)
  elseif key == "Return" or key == "Keypad Enter" then
    submit()
  elseif key == "Escape" then
    quit()
  end
end

local function insideButton(x, y)
  return x >= button.x and x < button.x + button.w and y >= button.y and y < button.y + button.h
end

-- Clicks inside a field are the field's own; others arrive here.
function onMouseDown(x, y, mouseButton)
  if mouseButton == 1 and insideButton(x, y) then submit() end
end

---------------------------------------------------------------------------
-- Frame

function update(dt)
  local size = getWindowSize()
  card.x = math.floor((size.width - CARD_WIDTH) / 2)
  card.y = math.floor((size.height - CARD_HEIGHT) / 2)
  local left = card.x + 30
  for i = 1, #fields do
    fields[i]:setPosition(left, card.y + 70 + (i - 1) * 74)
    fields[i]:update(dt)  -- the cursor blinks only while this is called
  end
  button.x, button.y = left, card.y + 222
end

function render()
  drawRect(card.x, card.y, CARD_WIDTH, CARD_HEIGHT, 0.19, 0.2, 0.25, 1)
  drawText("Sign in", card.x + 30, card.y + 20, 24, 0.95, 0.95, 0.97, 1)

  for i = 1, #fields do
    local fieldY = card.y + 70 + (i - 1) * 74
    drawText(labels[i], card.x + 30, fieldY - 22, 14, 0.7, 0.72, 0.78, 1)
    fields[i]:render()  -- the host never draws a field by itself
  end

  drawRect(button.x, button.y, button.w, button.h, 0.25, 0.5, 0.95, 1)
  local label = measureText("Sign in")
  drawText("Sign in", button.x + (button.w - label.width) / 2, button.y + (button.h - label.height) / 2,
           1, 1, 1)

  if messageIsError then
    drawText(message, card.x + 30, card.y + 280, 15, 1, 0.45, 0.45, 1)
  else
    drawText(message, card.x + 30, card.y + 280, 15, 0.5, 0.85, 0.6, 1)
  end
end

-- Start with the cursor in the first field.
focusField(1)
