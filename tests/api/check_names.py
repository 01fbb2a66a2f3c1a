#!/usr/bin/env python3
"""The script API as editors and luacheck know it, against the running host.

Usage: check_names.py LUAHOST SOURCE_DIR

Runs the real binary (dummy video driver) on list_names.lua, which lists
every global a script sees and every key of a text field's table, and
compares, both ways:
  - the globals the host registers (all globals less the Lua libraries)
    with the functions declared in api/luahost.lua,
  - the Lua library globals that .luacheckrc allows with those scripts have,
  - the host globals and callbacks of .luacheckrc with api/luahost.lua,
  - the keys of a text field's table with the TextWidget class there.
"""

import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# The binding library leaves a few globals of its own: "base", another name
# for the global table, and internal entries whose names ("sol." and a
# symbol) no script can write as a variable. They belong to neither list.
def is_binding_library_global(name):
    return name == "base" or name.startswith("sol.")


def run_listing(binary):
    env = dict(os.environ, SDL_VIDEO_DRIVER="dummy", SDL_RENDER_DRIVER="software")
    result = subprocess.run([binary, os.path.join(HERE, "list_names.lua")], env=env,
                            capture_output=True, text=True, timeout=30)
    if result.returncode != 0 or result.stderr:
        sys.exit("luahost failed on list_names.lua (status %d):\n%s"
                 % (result.returncode, result.stderr))
    listed = {"global": set(), "widget": set()}
    for line in result.stdout.splitlines():
        match = re.fullmatch(r"\[Lua\] (global|widget) (\S+)", line)
        if match:
            listed[match.group(1)].add(match.group(2))
    return listed["global"], listed["widget"]


def read_definitions(path):
    """Globals, callbacks and text field keys that api/luahost.lua declares."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    functions = set(re.findall(r"^function ([A-Za-z_]\w*)\(", text, re.M))
    callbacks = set(re.findall(r"^([A-Za-z_]\w*) = nil$", text, re.M))
    widget = set(re.findall(r"^function TextWidget:(\w+)\(", text, re.M))
    widget |= set(re.findall(r"^---@field (\w+) .*\n(?:---.*\n)*local TextWidget = \{\}", text, re.M))
    return functions, callbacks, widget


def read_luacheck_list(text, name):
    match = re.search(r"^local %s = \{(.*?)^\}" % name, text, re.M | re.S)
    if not match:
        sys.exit(".luacheckrc has no list %s" % name)
    return set(re.findall(r'"(\w+)"', match.group(1)))


def compare(failures, left, left_name, right, right_name):
    if left - right:
        failures.append("%s but not %s: %s" % (left_name, right_name, ", ".join(sorted(left - right))))
    if right - left:
        failures.append("%s but not %s: %s" % (right_name, left_name, ", ".join(sorted(right - left))))


def main(argv):
    binary, source = argv[1], argv[2]
    seen, widget_keys = run_listing(binary)
    functions, callbacks, widget = read_definitions(os.path.join(source, "api", "luahost.lua"))
    with open(os.path.join(source, ".luacheckrc"), encoding="utf-8") as f:
        luacheckrc = f.read()
    lua_libraries = read_luacheck_list(luacheckrc, "LUA_LIBRARIES")
    host_globals = read_luacheck_list(luacheckrc, "HOST_GLOBALS")
    luacheck_callbacks = read_luacheck_list(luacheckrc, "CALLBACKS")

    failures = []
    registered = {name for name in seen - lua_libraries if not is_binding_library_global(name)}
    compare(failures, registered, "registered by the host", functions, "declared in api/luahost.lua")
    compare(failures, seen & lua_libraries, "seen by scripts", lua_libraries,
            "a Lua library global in .luacheckrc")
    compare(failures, host_globals, "a host global in .luacheckrc", functions, "declared in api/luahost.lua")
    compare(failures, luacheck_callbacks, "a callback in .luacheckrc", callbacks,
            "a callback in api/luahost.lua")
    compare(failures, widget_keys, "a key of a text field's table", widget,
            "declared for TextWidget in api/luahost.lua")
    if not registered:
        failures.append("the listing found no host globals at all")
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        return 1
    print("api names match: %d host globals, %d callbacks, %d text field keys"
          % (len(registered), len(callbacks), len(widget_keys)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
