-- A module that does not load: its last line is not Lua.
return {
