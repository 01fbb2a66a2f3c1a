-- Demo script (placeholder until the full demo lands).
setWindowTitle("SDL3 + LuaJIT + Sol3")
function render()
  drawRect(50, 50, 200, 100, 0.3, 0.6, 1.0, 1.0)
end
