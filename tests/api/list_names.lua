-- Lists what a script sees, one line each: "global NAME" for every global
-- and "widget NAME" for every key of a text field's table; then quits.
-- Only locals are used, so the listing holds nothing of this script's own.
for name in pairs(_G) do
  print("global " .. name)
end
-- A field made without a font would say so on standard error.
loadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12)
local field = createTextWidget({})
for key in pairs(field) do
  print("widget " .. key)
end
quit()
