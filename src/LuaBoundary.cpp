#include "LuaBoundary.h"

namespace luaboundary {

namespace {

// Stack slots reserved before a guarded function runs: more than any host
// function pushes, so sol2's own stack checks never fail.
constexpr int GUARD_STACK_RESERVE = 40;

// Replaces the table at stack index 1 with a plain table holding the fields
// named in the array at upvalue 2, each read with its metamethods. Runs in
// this frame, which holds no C++ objects, so a raising metamethod unwinds
// cleanly to the script. The plain table is the guard's own (upvalue 5),
// filled afresh on each call, so a call leaves no garbage; all fields are
// read before any is stored, so a metamethod that calls the same function
// again cannot mix its fields into this call's.
void copyGuardedFields(lua_State* L) {
    const int fieldCount = static_cast<int>(lua_objlen(L, lua_upvalueindex(2)));
    if (fieldCount == 0 || lua_type(L, 1) != LUA_TTABLE) return;
    for (int i = 1; i <= fieldCount; ++i) {
        lua_rawgeti(L, lua_upvalueindex(2), i);  // field name
        lua_gettable(L, 1);                      // value, may call __index
    }
    const int firstValue = lua_gettop(L) - fieldCount + 1;
    for (int i = 1; i <= fieldCount; ++i) {
        lua_rawgeti(L, lua_upvalueindex(2), i);
        lua_pushvalue(L, firstValue + i - 1);
        lua_rawset(L, lua_upvalueindex(5));  // plain[name] = value
    }
    lua_settop(L, firstValue - 1);
    lua_pushvalue(L, lua_upvalueindex(5));
    lua_replace(L, 1);
}

// Error handler of the guarded call. An error that the guarded function
// raised itself (sol2's report of a bad argument) gets the location of the
// script line that called the global, as it would have without the guard.
// Levels: 1 raised the error, 2 is the guard, 3 called the global.
int locateOwnError(lua_State* L) {
    lua_Debug ar;
    if (lua_type(L, 1) != LUA_TSTRING || !lua_getstack(L, 1, &ar)) return 1;
    lua_getinfo(L, "f", &ar);
    const bool raisedByGuarded = lua_rawequal(L, -1, lua_upvalueindex(1)) != 0;
    lua_pop(L, 1);
    if (!raisedByGuarded) return 1;
    luaL_where(L, 3);
    lua_insert(L, 1);
    lua_concat(L, 2);
    return 1;
}

// The guard: upvalue 1 is the function registered through sol2, upvalue 2
// the names of the fields to copy from a table first argument, upvalue 3 the
// error handler, upvalue 4 the fast path or nil, upvalue 5 the plain table
// the fields are copied into. The call is protected so that the error leaves
// sol2's frames below this one and is raised again from here, with its
// value.
int callGuarded(lua_State* L) {
    // The fast path pushes nothing, so it needs no stack room.
    if (const auto* fast = static_cast<const detail::FastPath*>(lua_touserdata(L, lua_upvalueindex(4)))) {
        if (fast->call(L, *fast)) return 0;
    }
    luaL_checkstack(L, GUARD_STACK_RESERVE, "too many nested calls");
    copyGuardedFields(L);
    lua_pushvalue(L, lua_upvalueindex(3));
    lua_insert(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 2);
    if (lua_pcall(L, lua_gettop(L) - 2, LUA_MULTRET, 1) != 0) lua_error(L);
    return lua_gettop(L) - 1;
}

int getGlobalNamedByArgument(lua_State* L) {
    lua_gettable(L, LUA_GLOBALSINDEX);
    return 1;
}

int pushQuietError(lua_State* L, sol::optional<const std::exception&>, sol::string_view description) {
    return sol::stack::push(L, description);
}

}  // namespace

namespace detail {

void wrapInGuard(sol::table table, const char* name, std::initializer_list<const char*> fields, bool fast) {
    lua_State* L = table.lua_state();
    if (!fast) lua_pushnil(L);
    const int fastPath = lua_gettop(L);
    table.push();
    lua_getfield(L, -1, name);
    lua_createtable(L, static_cast<int>(fields.size()), 0);
    int i = 0;
    for (const char* field : fields) {
        lua_pushstring(L, field);
        lua_rawseti(L, -2, ++i);
    }
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, &locateOwnError, 1);
    lua_pushvalue(L, fastPath);
    lua_createtable(L, 0, static_cast<int>(fields.size()));
    lua_pushcclosure(L, &callGuarded, 5);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
    lua_remove(L, fastPath);
}

}  // namespace detail

bool lookUpGlobal(lua_State* L, const char* name, sol::object& value, std::string& error) {
    lua_pushcfunction(L, &getGlobalNamedByArgument);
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

void installQuietExceptionHandler(sol::state& lua) { lua.set_exception_handler(&pushQuietError); }

}  // namespace luaboundary
