// The Lua state, the script's loading and its callbacks (see
// ScriptRuntime.h).
#include "script/ScriptRuntime.h"

#include "script/LuaBoundary.h"
#include "script/ScriptApi.h"

#include <lua.hpp>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <utility>

namespace {

// Takes the `jit` library's modules ("jit", "jit.opt", ...) out of the
// registry's table `table`, when it is there.
void removeJitModules(lua_State* L, const char* table) {
    lua_getfield(L, LUA_REGISTRYINDEX, table);
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            lua_pop(L, 1);
            const char* name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
            if (std::strcmp(name, "jit") != 0 && std::strncmp(name, "jit.", 4) != 0) continue;
            // Clearing the current key is allowed during a traversal.
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, -4);
        }
    }
    lua_pop(L, 1);
}

// LuaJIT compiles hot script code to machine code only once its `jit`
// library has been opened. Scripts get neither that library nor the
// modules it offers to `require`.
void startCompiler(lua_State* L) {
    lua_pushcfunction(L, &luaopen_jit);
    lua_call(L, 0, 0);
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, LUA_JITLIBNAME);
    removeJitModules(L, "_LOADED");
    removeJitModules(L, "_PRELOAD");
}

}  // namespace

ScriptRuntime::ScriptRuntime(Application& application) : host(application) {
    lua.open_libraries(sol::lib::base, sol::lib::package, sol::lib::math, sol::lib::string);
    startCompiler(lua.lua_state());
    registerScriptApi(lua, host);
    luaboundary::hideBindingLeftovers(lua.lua_state());
    errorHandler = luaboundary::makeScriptErrorHandler(lua.lua_state());
    host.setCallbacks(this);
}

ScriptRuntime::~ScriptRuntime() { host.setCallbacks(nullptr); }

std::string ScriptRuntime::engineVersions() { return std::string(LUAJIT_VERSION) + "\nsol2 " + SOL_VERSION_STRING; }

namespace {

// The globals the host calls, by the names it calls them.
constexpr const char* CALLBACK_NAMES[] = {"update",       "render",      "onKeyDown", "onKeyUp",
                                          "onTextInput",  "onMouseDown", "onMouseUp", "onMouseMove",
                                          "onMouseWheel", "onTouchDown", "onTouchUp", "onTouchMove"};

bool sameLetters(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// Whether `path` names a file that can be opened for reading.
bool readable(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (file) std::fclose(file);
    return file != nullptr;
}

// The searcher of modules beside the script (upvalue 1, the script's
// folder): NAME.lua, then NAME/init.lua, with the dots of NAME as folder
// separators, as Lua's own searcher would take them from its path. The
// folder is used as it is, whatever characters it holds, where Lua's path
// would split at ';' and replace '?'. Returns the loaded chunk, or the
// files it tried. Runs on Lua strings only, so an error it raises leaves no
// C++ object behind.
int searchBesideScript(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* folder = lua_tostring(L, lua_upvalueindex(1));
    const char* relative = luaL_gsub(L, name, ".", "/");
    const char* const patterns[] = {"%s/%s.lua", "%s/%s/init.lua"};
    for (const char* pattern : patterns) {
        const char* path = lua_pushfstring(L, pattern, folder, relative);
        if (!readable(path)) continue;
        if (luaL_loadfile(L, path) != 0) {
            luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, path, lua_tostring(L, -1));
        }
        return 1;
    }
    lua_pushfstring(L, "\n\tno file '%s'\n\tno file '%s'", lua_tostring(L, -2), lua_tostring(L, -1));
    return 1;
}

}  // namespace

// `require` looks for NAME.lua and NAME/init.lua in the script's own folder
// first, so an app of several files runs from any working directory: the
// searcher goes right after the one of preloaded modules.
void ScriptRuntime::searchModulesIn(const std::string& folder) {
    lua_State* L = lua.lua_state();
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    for (int i = static_cast<int>(lua_objlen(L, -1)); i >= 2; --i) {
        lua_rawgeti(L, -1, i);
        lua_rawseti(L, -2, i + 1);
    }
    lua_pushlstring(L, folder.data(), folder.size());
    lua_pushcclosure(L, &searchBesideScript, 1);
    lua_rawseti(L, -2, 2);
    lua_pop(L, 2);
}

// Runs the script file as sol2's script runner does, failures reported by
// its default handler, but with the host's message handler, so an error
// object reads as `tostring` shows it.
// A folder stands for the main.lua in it: an app is a folder. Modules and
// fonts are looked for beside the script.
bool ScriptRuntime::loadScript(const std::string& path) {
    std::error_code error;
    const std::string scriptPath =
        std::filesystem::is_directory(path, error) ? (std::filesystem::path(path) / "main.lua").string() : path;
    std::string folder = std::filesystem::path(scriptPath).parent_path().string();
    if (folder.empty()) folder = ".";
    searchModulesIn(folder);
    host.fontRegistry().setFallbackFolder(folder);
    try {
        lua_State* L = lua.lua_state();
        const int status = luaL_loadfilex(L, scriptPath.c_str(), "bt");
        if (status != LUA_OK) {
            sol::script_default_on_error(
                L, sol::protected_function_result(L, lua_gettop(L), 0, 1, static_cast<sol::call_status>(status)));
        }
        sol::protected_function run(sol::stack_reference(L, -1), errorHandler);
        lua_pop(L, 1);
        sol::protected_function_result result = run();
        if (!result.valid()) sol::script_default_on_error(L, std::move(result));
    } catch (const sol::error& e) {
        std::cerr << "Lua script error: " << e.what() << std::endl;
        return false;
    }
    std::cout << "Loaded script: " << scriptPath << std::endl;
    warnOfMisnamedCallbacks();
    return true;
}

// A global function named like a callback but for its case ("onKeydown") is
// never called: said once, after the script has loaded. The globals are
// read raw, so a script's metatable on them is not involved.
void ScriptRuntime::warnOfMisnamedCallbacks() {
    lua_State* L = lua.lua_state();
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        const bool function = lua_isfunction(L, -1);
        lua_pop(L, 1);
        if (!function || lua_type(L, -1) != LUA_TSTRING) continue;
        const char* name = lua_tostring(L, -1);
        for (const char* callback : CALLBACK_NAMES) {
            if (std::strcmp(name, callback) != 0 && sameLetters(name, callback))
                std::cerr << "Lua: '" << name << "' is never called: the host calls '" << callback << "'" << std::endl;
        }
    }
}

// ---------------------------------------------------------------------------
// Callbacks

void ScriptRuntime::update(float deltaTime) { call("update", deltaTime); }
void ScriptRuntime::render() { call("render"); }
void ScriptRuntime::keyDown(const std::string& keyName) { call("onKeyDown", keyName); }
void ScriptRuntime::keyUp(const std::string& keyName) { call("onKeyUp", keyName); }
void ScriptRuntime::textInput(const std::string& text) { call("onTextInput", text); }
void ScriptRuntime::mouseMove(float x, float y) { call("onMouseMove", x, y); }
void ScriptRuntime::mouseDown(float x, float y, int button) { call("onMouseDown", x, y, button); }
void ScriptRuntime::mouseUp(float x, float y, int button) { call("onMouseUp", x, y, button); }

// The pointer position is only read when the script wants the wheel.
void ScriptRuntime::mouseWheel(float wheelX, float wheelY, SDL_FPoint (*pointer)()) {
    sol::protected_function callback;
    if (!lookUp("onMouseWheel", callback)) return;
    const SDL_FPoint at = pointer();
    invoke("onMouseWheel", callback, at.x, at.y, wheelX, wheelY);
}

void ScriptRuntime::touchDown(SDL_FingerID finger, float x, float y, float pressure) {
    call("onTouchDown", finger, x, y, pressure);
}

void ScriptRuntime::touchUp(SDL_FingerID finger, float x, float y) { call("onTouchUp", finger, x, y); }

void ScriptRuntime::touchMove(SDL_FingerID finger, float x, float y, float dx, float dy) {
    call("onTouchMove", finger, x, y, dx, dy);
}

// Calls an optional global of the script in protected mode. The global is
// looked up afresh on every call so scripts can define or replace callbacks
// at any time; a missing or non-callable global is skipped silently.
template <typename... Args>
void ScriptRuntime::call(const char* name, Args&&... args) {
    sol::protected_function callback;
    if (lookUp(name, callback)) invoke(name, callback, std::forward<Args>(args)...);
}

// The lookup itself runs protected: a script whose globals table raises on
// unknown names (the "strict" idiom) gets that error printed under the
// callback's name, like an error inside the callback.
bool ScriptRuntime::lookUp(const char* name, sol::protected_function& callback) {
    sol::object value;
    std::string error;
    if (!luaboundary::lookUpCallback(lua.lua_state(), name, value, error)) {
        reportError(name, error.c_str());
        return false;
    }
    if (!value.valid()) return false;
    callback = sol::protected_function(value, errorHandler);
    return true;
}

// A failing callback costs one line on standard error and nothing else: the
// frame goes on and the callback is called again next time.
template <typename... Args>
void ScriptRuntime::invoke(const char* name, sol::protected_function& callback, Args&&... args) {
    try {
        sol::protected_function_result result = callback(std::forward<Args>(args)...);
        if (!result.valid()) {
            sol::error err = result;
            reportError(name, err.what());
        }
    } catch (const sol::error& e) {
        // sol raises its own error while preparing the call, e.g. for a
        // finger id that a Lua number cannot represent exactly.
        reportError(name, e.what());
    }
}

void ScriptRuntime::reportError(const char* name, const char* message) {
    std::cerr << "Lua " << name << " error: " << message << std::endl;
}
