-- A small game: walk the square to the coins with the arrow keys (or WASD),
-- or click a coin to grab it from afar for fewer points. Coins fade away if
-- left too long. The playing field is the whole window: resize it and the
-- game follows.
--
--   arrows / WASD   move
--   left click      grab a coin
--   R               start again
--   Escape          quits
--
-- Run it with: luahost examples/game.lua

-- Debian's fonts-dejavu-core, or else a copy beside the game, which the
-- game packed as one file carries (`make pack`). package.searchpath only
-- tries to open the file.
local SYSTEM_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
local FONT_PATH = package.searchpath("", SYSTEM_FONT) and SYSTEM_FONT or "DejaVuSans.ttf"
local TEXT_SIZE = 20
if not loadFont(FONT_PATH, TEXT_SIZE) then
  print("no font at " .. FONT_PATH .. ": install fonts-dejavu-core or change FONT_PATH")
end

setWindowTitle("Coins")
setBackgroundColor(0.1, 0.16, 0.12)

local PLAYER_SIZE = 28
local PLAYER_SPEED = 260    -- pixels per second
local COIN_SIZE = 18
local COIN_LIFETIME = 6     -- seconds before an untouched coin disappears
local COIN_COUNT = 3
local WALK_POINTS, CLICK_POINTS = 3, 1
local HUD_HEIGHT = 40       -- the score bar at the top

-- A fixed seed: scripts have no clock to seed from, and the same game each
-- run is easier to debug.
math.randomseed(7)

local player, coins, score, missed, flash

---------------------------------------------------------------------------
-- The field is whatever size the window has now.

local function fieldSize()
  local size = getWindowSize()
  return size.width, size.height
end

local function newCoin()
  local w, h = fieldSize()
  return {
    x = math.random(0, math.max(0, w - COIN_SIZE)),
    y = math.random(HUD_HEIGHT, math.max(HUD_HEIGHT, h - COIN_SIZE)),
    age = 0,
  }
end

local function restart()
  local w, h = fieldSize()
  player = { x = (w - PLAYER_SIZE) / 2, y = (h - PLAYER_SIZE) / 2 }
  coins = {}
  for i = 1, COIN_COUNT do coins[i] = newCoin() end
  score, missed, flash = 0, 0, 0
end

restart()

---------------------------------------------------------------------------
-- Keys: onKeyDown also repeats while a key is held, so the script keeps its
-- own set of held keys and moves the player in update(), by time, not by
-- key events.

local held = {}

local DIRECTIONS = {
  Left = { -1, 0 }, A = { -1, 0 },
  Right = { 1, 0 }, D = { 1, 0 },
  Up = { 0, -1 }, W = { 0, -1 },
  Down = { 0, 1 }, S = { 0, 1 },
}

function onKeyDown(key)
  held[key] = true
  if key == "R" then
    restart()
  elseif key == "Escape" then
    quit()
  end
end

function onKeyUp(key)
  held[key] = nil
end

---------------------------------------------------------------------------
-- Clicks

local function overlaps(ax, ay, aSize, bx, by, bSize)
  return ax < bx + bSize and bx < ax + aSize and ay < by + bSize and by < ay + aSize
end

local function collect(i, points)
  score = score + points
  flash = 0.15
  coins[i] = newCoin()
end

function onMouseDown(x, y, button)
  if button ~= 1 then return end
  for i = 1, #coins do
    if overlaps(x, y, 1, coins[i].x, coins[i].y, COIN_SIZE) then
      collect(i, CLICK_POINTS)
      return
    end
  end
end

---------------------------------------------------------------------------
-- Frame

local function clamp(v, low, high)
  return math.max(low, math.min(high, v))
end

local function movePlayer(dt)
  local dx, dy = 0, 0
  for key, direction in pairs(DIRECTIONS) do
    if held[key] then dx, dy = dx + direction[1], dy + direction[2] end
  end
  local w, h = fieldSize()
  -- Clamping every frame also brings the player back in when the window
  -- has just been made smaller.
  player.x = clamp(player.x + dx * PLAYER_SPEED * dt, 0, w - PLAYER_SIZE)
  player.y = clamp(player.y + dy * PLAYER_SPEED * dt, HUD_HEIGHT, h - PLAYER_SIZE)
end

local function ageCoins(dt)
  local w, h = fieldSize()
  for i = 1, #coins do
    local coin = coins[i]
    coin.age = coin.age + dt
    if coin.age > COIN_LIFETIME then
      missed = missed + 1
      coins[i] = newCoin()
    elseif coin.x > w - COIN_SIZE or coin.y > h - COIN_SIZE then
      coins[i] = newCoin()   -- the window shrank over it
    elseif overlaps(player.x, player.y, PLAYER_SIZE, coin.x, coin.y, COIN_SIZE) then
      collect(i, WALK_POINTS)
    end
  end
end

function update(dt)
  movePlayer(dt)
  ageCoins(dt)
  flash = math.max(0, flash - dt)
end

-- measureText uses the current font at its current size: measure at `size`,
-- then switch back.
local function textWidth(s, size)
  setFontSize(size)
  local width = measureText(s).width
  setFontSize(TEXT_SIZE)
  return width
end

local HINT = "arrows/WASD move · click a coin · R restart"

function render()
  local w = fieldSize()

  for i = 1, #coins do
    local coin = coins[i]
    local fade = 1 - coin.age / COIN_LIFETIME    -- from 1 down to 0
    drawRect(coin.x, coin.y, COIN_SIZE, COIN_SIZE, 0.95 * fade + 0.1, 0.8 * fade + 0.16, 0.2 * fade + 0.12, 1)
    drawRectOutline(coin.x, coin.y, COIN_SIZE, COIN_SIZE, 1, 0.9, 0.4, 1)
  end

  local glow = flash > 0 and 1 or 0.85
  drawRect(player.x, player.y, PLAYER_SIZE, PLAYER_SIZE, 0.3 * glow, 0.7 * glow, 1 * glow, 1)

  drawRect(0, 0, w, HUD_HEIGHT, 0.05, 0.08, 0.06, 1)
  drawLine(0, HUD_HEIGHT, w, HUD_HEIGHT, 0.3, 0.5, 0.35, 1)
  drawText(string.format("Score %d", score), 12, 8, 0.95, 0.95, 0.8)
  drawText(string.format("Missed %d", missed), 160, 10, 16, 0.8, 0.6, 0.5, 1)
  drawText(HINT, w - 12 - textWidth(HINT, 14), 12, 14, 0.6, 0.7, 0.62, 1)
end
