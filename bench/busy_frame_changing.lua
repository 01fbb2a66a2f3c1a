-- The busy frame of busy_frame.lua with labels that change every frame:
-- 2,000 filled rectangles and 2,000 short strings never drawn before, so no
-- shaped text kept from an earlier frame is ever drawn again.
assert(loadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12), "no font")

local frame = 0

function render()
  frame = frame + 1
  local first = frame * 2000
  for i = 1, 2000 do
    local x, y = ((i - 1) % 20) * 40, math.floor((i - 1) / 20) * 6
    drawRect(x, y, 38, 5, 0.2, 0.3 + (i % 7) * 0.1, 0.8, 1)
    drawText("item " .. (first + i), x, y, 1, 1, 1)
  end
end
