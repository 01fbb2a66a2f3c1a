// The guard of every host function scripts call, the host's message handler
// and the protected lookup of callbacks (see LuaBoundary.h).
#include "script/LuaBoundary.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <string>

namespace luaboundary {

namespace {

// Stack slots reserved before a guarded function runs: more than any host
// function pushes, so sol2's own stack checks never fail.
constexpr int GUARD_STACK_RESERVE = 40;

// The registry key of the error a guarded function left to raise.
char pendingErrorKey;

// Pushes the error a guarded function left to raise, and takes it out of the
// registry; false, with nothing pushed, when there is none.
bool takePendingError(lua_State* L) {
    lua_pushlightuserdata(L, &pendingErrorKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushlightuserdata(L, &pendingErrorKey);
    lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return true;
}

// Replaces the table at stack index 1 with a plain table holding the fields
// named in the array at upvalue 2, each read with its metamethods, and
// returns true; returns false when there is nothing to copy. Runs in
// this frame, which holds no C++ objects, so a raising metamethod unwinds
// cleanly to the script. The plain table is the guard's own (upvalue 4),
// filled afresh on each call, so a call leaves no garbage; all fields are
// read before any is stored, so a metamethod that calls the same function
// again cannot mix its fields into this call's.
bool copyGuardedFields(lua_State* L) {
    const int fieldCount = static_cast<int>(lua_objlen(L, lua_upvalueindex(2)));
    if (fieldCount == 0 || lua_type(L, 1) != LUA_TTABLE) return false;
    for (int i = 1; i <= fieldCount; ++i) {
        lua_rawgeti(L, lua_upvalueindex(2), i);  // field name
        lua_gettable(L, 1);                      // value, may call __index
    }
    const int firstValue = lua_gettop(L) - fieldCount + 1;
    for (int i = 1; i <= fieldCount; ++i) {
        lua_rawgeti(L, lua_upvalueindex(2), i);
        lua_pushvalue(L, firstValue + i - 1);
        lua_rawset(L, lua_upvalueindex(4));  // plain[name] = value
    }
    lua_settop(L, firstValue - 1);
    lua_pushvalue(L, lua_upvalueindex(4));
    lua_replace(L, 1);
    return true;
}

// Checks, for a method, that it was called on a table: `w.setText("x")`
// instead of `w:setText("x")` is the usual slip, and the error says how to
// call it. Raised from the guard's frame, the error carries the location of
// the calling line.
void checkMethodSelf(lua_State* L) {
    if (lua_isnil(L, lua_upvalueindex(5)) || lua_type(L, 1) == LUA_TTABLE) return;
    const char* received = lua_isnone(L, 1) ? "no value" : luaL_typename(L, 1);
    luaL_where(L, 1);
    lua_pushfstring(L, "%s method '%s': expected table as self, received %s: call it with ':', as in w:%s(...)",
                    lua_tostring(L, lua_upvalueindex(6)), lua_tostring(L, lua_upvalueindex(7)), received,
                    lua_tostring(L, lua_upvalueindex(7)));
    lua_concat(L, 2);
    lua_error(L);
}

// Checks, for a method, that the id field copied into the plain table
// (upvalue 4) holds a 32-bit integer.
void checkMethodId(lua_State* L) {
    if (lua_isnil(L, lua_upvalueindex(5))) return;
    lua_pushvalue(L, lua_upvalueindex(5));  // the id field's name
    lua_rawget(L, 1);
    const bool fits = lua_type(L, -1) == LUA_TNUMBER && fitsScriptInt(lua_tonumber(L, -1));
    if (fits) {
        lua_pop(L, 1);
        return;
    }
    luaL_where(L, 1);
    lua_pushfstring(L, "%s field '%s': expected number (integer), received %s", lua_tostring(L, lua_upvalueindex(6)),
                    lua_tostring(L, lua_upvalueindex(5)), luaL_typename(L, -2));
    lua_concat(L, 2);
    lua_error(L);
}

// sol2 names the C++ type of a function whose argument it rejects, in a
// last part "(bad argument into '<C++ type>')"; the script's view of the
// function (upvalue 2, when there is one) takes its place.
void nameForScripts(lua_State* L) {
    if (!lua_isstring(L, lua_upvalueindex(2))) return;
    const char* message = lua_tostring(L, 1);
    const char* into = std::strstr(message, "(bad argument into '");
    if (!into) return;
    lua_pushlstring(L, message, static_cast<std::size_t>(into - message));
    lua_pushliteral(L, "(bad argument into '");
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushliteral(L, "')");
    lua_concat(L, 4);
    lua_replace(L, 1);
}

// Error handler of the guarded call. An error that the guarded function
// raised itself (sol2's report of a bad argument) gets the location of the
// script line that called the global, as it would have without the guard,
// and names the function as scripts know it.
// Levels: 1 raised the error, 2 is the guard, 3 called the global.
int locateOwnError(lua_State* L) {
    lua_Debug ar;
    if (lua_type(L, 1) != LUA_TSTRING || !lua_getstack(L, 1, &ar)) return 1;
    lua_getinfo(L, "f", &ar);
    const bool raisedByGuarded = lua_rawequal(L, -1, lua_upvalueindex(1)) != 0;
    lua_pop(L, 1);
    if (!raisedByGuarded) return 1;
    nameForScripts(L);
    luaL_where(L, 3);
    lua_insert(L, 1);
    lua_concat(L, 2);
    return 1;
}

// The guard: upvalue 1 is the function registered through sol2, upvalue 2
// the names of the fields to copy from a table first argument, upvalue 3 the
// error handler, upvalue 4 the plain table the fields are copied into,
// upvalues 5 to 7 a method's id field, what its
// table is called and its name (or nil). The call is protected so that the error
// leaves sol2's frames below this one and is raised again from here, with
// its value; so is an error the function left with raiseOnReturn, with the
// location of the calling line.
int callGuarded(lua_State* L) {
    luaL_checkstack(L, GUARD_STACK_RESERVE, "too many nested calls");
    checkMethodSelf(L);
    if (copyGuardedFields(L)) checkMethodId(L);
    lua_pushvalue(L, lua_upvalueindex(3));
    lua_insert(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 2);
    const bool failed = lua_pcall(L, lua_gettop(L) - 2, LUA_MULTRET, 1) != 0;
    if (takePendingError(L)) {
        if (!failed) {
            luaL_where(L, 1);
            lua_insert(L, -2);
            lua_concat(L, 2);
            lua_error(L);
        }
        lua_pop(L, 1);
    }
    if (failed) lua_error(L);
    return lua_gettop(L) - 1;
}

// Whether the value at `index` can be called: a function, or a table or
// userdata whose metatable holds `__call`, read raw as Lua itself reads it
// when calling, so that no metamethod runs.
bool callable(lua_State* L, int index) {
    if (lua_isfunction(L, index)) return true;
    if (!lua_istable(L, index) && !lua_isuserdata(L, index)) return false;
    if (!lua_getmetatable(L, index)) return false;
    lua_pushliteral(L, "__call");
    lua_rawget(L, -2);
    const bool found = !lua_isnil(L, -1);
    lua_pop(L, 2);
    return found;
}

// The global named by the argument when it can be called, else nil.
int getCallbackNamedByArgument(lua_State* L) {
    lua_gettable(L, LUA_GLOBALSINDEX);
    if (!callable(L, -1)) lua_pushnil(L);
    return 1;
}

void pushStringOrNil(lua_State* L, const char* text) {
    if (text) {
        lua_pushstring(L, text);
    } else {
        lua_pushnil(L);
    }
}

// The registry key of LuaJIT's FFI module. The module must stay reachable
// as long as the Lua state lives: the FFI's own tables hang off it.
char ffiModuleKey;

// Pushes `ffi.cast`, which makes the fast paths' C functions callable from
// Lua. The FFI module is opened once, for the host's own use: it is kept in
// the registry and taken out of the modules `require` finds, so scripts
// cannot reach it.
void pushFfiCast(lua_State* L) {
    lua_pushlightuserdata(L, &ffiModuleKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushcfunction(L, &luaopen_ffi);
        lua_call(L, 0, 1);
        lua_pushlightuserdata(L, &ffiModuleKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
        lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
        if (lua_istable(L, -1)) {
            lua_pushnil(L);
            lua_setfield(L, -2, "ffi");
        }
        lua_pop(L, 1);
    }
    lua_getfield(L, -1, "cast");
    lua_remove(L, -2);
}

int argumentCount(const detail::FastForm& form) { return form.numbers + (form.leadingString ? 1 : 0); }

// The FFI's type of a form's C function (see detail::CEntry).
std::string cFunctionType(const detail::FastForm& form) {
    std::string type = "int (*)(const void*";
    if (form.leadingString) type += ", const char*, size_t";
    for (int i = 0; i < form.numbers; ++i) type += ", double";
    return type + ")";
}

// The Lua side of a fast function. Its chunk takes `select`, `type`, the
// guard, the forms' userdata and the C function of each form, and returns
// the function scripts call: the first form that takes the arguments as
// they are is called straight, and any other call goes to the guard (a
// tail call, so its errors name the script's line). With one form, calls
// with more arguments take it too.
std::string fastPathSource(const detail::FastForm* forms, std::size_t count) {
    int most = 0;
    for (std::size_t i = 0; i < count; ++i) most = std::max(most, argumentCount(forms[i]));
    std::string source = "local select, type, guard, forms";
    for (std::size_t i = 0; i < count; ++i) source += ", call" + std::to_string(i);
    source += " = ...\nreturn function(...)\n  local given = select('#', ...)\n  local a1";
    for (int k = 2; k <= most; ++k) source += ", a" + std::to_string(k);
    source += " = ...\n";
    const char* countTest = count > 1 ? " == " : " >= ";
    for (std::size_t i = 0; i < count; ++i) {
        const detail::FastForm& form = forms[i];
        source += "  if given" + std::string(countTest) + std::to_string(argumentCount(form));
        std::string arguments = "forms";
        for (int k = 1; k <= argumentCount(form); ++k) {
            const std::string name = "a" + std::to_string(k);
            const bool text = k == 1 && form.leadingString;
            source += " and type(" + name + ") == '" + (text ? "string" : "number") + "'";
            arguments += ", " + name + (text ? ", #" + name : "");
        }
        source += " then\n    if call" + std::to_string(i) + "(" + arguments + ") == 0 then return end\n  end\n";
    }
    return source + "  return guard(...)\nend\n";
}

}  // namespace

namespace detail {

void wrapInGuard(sol::table table, const char* name, const GuardOptions& options) {
    lua_State* L = table.lua_state();
    table.push();
    lua_getfield(L, -1, name);
    lua_createtable(L, static_cast<int>(options.fields.size()), 0);
    int i = 0;
    for (const char* field : options.fields) {
        lua_pushstring(L, field);
        lua_rawseti(L, -2, ++i);
    }
    lua_pushvalue(L, -2);
    pushStringOrNil(L, options.signature.empty() ? nullptr : options.signature.c_str());
    lua_pushcclosure(L, &locateOwnError, 2);
    lua_createtable(L, 0, static_cast<int>(options.fields.size()));
    pushStringOrNil(L, options.idField);
    pushStringOrNil(L, options.owner);
    pushStringOrNil(L, options.idField ? name : nullptr);
    lua_pushcclosure(L, &callGuarded, 7);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

void addFastPath(sol::table table, const char* name, const FastForm* forms, std::size_t count) {
    lua_State* L = table.lua_state();
    const int formsData = lua_gettop(L);
    const std::string source = fastPathSource(forms, count);
    if (luaL_loadbuffer(L, source.data(), source.size(), "=[host fast path]") != 0) lua_error(L);
    lua_getfield(L, LUA_GLOBALSINDEX, "select");
    lua_getfield(L, LUA_GLOBALSINDEX, "type");
    table.push();
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    lua_pushvalue(L, formsData);
    pushFfiCast(L);
    for (std::size_t i = 0; i < count; ++i) {
        lua_pushvalue(L, -1);
        lua_pushstring(L, cFunctionType(forms[i]).c_str());
        lua_pushlightuserdata(L, forms[i].entry);
        lua_call(L, 2, 1);
        lua_insert(L, -2);
    }
    lua_pop(L, 1);
    lua_call(L, 4 + static_cast<int>(count), 1);
    table.push();
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, name);
    lua_settop(L, formsData - 1);
}

}  // namespace detail

void raiseOnReturn(lua_State* L, const std::string& message) {
    lua_pushlightuserdata(L, &pendingErrorKey);
    lua_pushlstring(L, message.data(), message.size());
    lua_rawset(L, LUA_REGISTRYINDEX);
}

bool lookUpCallback(lua_State* L, const char* name, sol::object& value, std::string& error) {
    lua_pushcfunction(L, &getCallbackNamedByArgument);
    lua_pushstring(L, name);
    if (lua_pcall(L, 1, 1, 0) != 0) {
        const char* message = lua_tostring(L, -1);
        error = message ? message : "(error object is not a string)";
        lua_pop(L, 1);
        return false;
    }
    value = sol::stack::pop<sol::object>(L);
    return true;
}

namespace {

int handleScriptError(lua_State* L) {
    // The error object as tostring shows it: strings and numbers as they
    // are, anything else through __tostring or as its type.
    if (!lua_isstring(L, 1)) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1)) {
            lua_replace(L, 1);
        } else {
            lua_settop(L, 1);
            lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
            lua_replace(L, 1);
        }
    }
    luaL_traceback(L, L, lua_tostring(L, 1), 1);
    return 1;
}

}  // namespace

sol::reference makeScriptErrorHandler(lua_State* L) {
    lua_pushcfunction(L, &handleScriptError);
    sol::reference handler(L, -1);
    lua_pop(L, 1);
    return handler;
}

void hideBindingLeftovers(lua_State* L) {
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        lua_pop(L, 1);
        const bool leftover = lua_type(L, -1) == LUA_TSTRING && std::strncmp(lua_tostring(L, -1), "sol.", 4) == 0;
        if (!leftover) continue;
        // Clearing the current key is allowed during a traversal.
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "base");
}

}  // namespace luaboundary
