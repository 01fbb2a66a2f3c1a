-- A busy frame for the whole-program measurement: 2,000 filled rectangles
-- and 2,000 short strings, every frame.
assert(loadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12), "no font")

local labels = {}
for i = 1, 2000 do labels[i] = "item " .. i end

function render()
  for i = 1, 2000 do
    local x, y = ((i - 1) % 20) * 40, math.floor((i - 1) / 20) * 6
    drawRect(x, y, 38, 5, 0.2, 0.3 + (i % 7) * 0.1, 0.8, 1)
    drawText(labels[i], x, y, 1, 1, 1)
  end
end
