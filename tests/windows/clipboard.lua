-- The clipboard as Windows gives it: in its third frame the script reports
-- what getClipboardText gives, in hex ("pasted"), then sets two lines of
-- its own ("set", with what setClipboardText returned). It runs until told
-- to stop.
local function hex(s)
  return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end))
end

local frames = 0

function update()
  frames = frames + 1
  if frames == 3 then
    print("pasted " .. hex(getClipboardText()))
    print("set " .. tostring(setClipboardText("three\nfour")))
  end
end
