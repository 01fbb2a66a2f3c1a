// The boundary between the host and Lua: how host code reads script values
// and how script errors travel, so that no script can abort the host or
// lose an error's value.
//
// A Lua error unwinds the C++ stack up to the nearest protected call. sol2's
// own frames do not survive that: some are noexcept (the process ends), and
// others pop the Lua stack in destructors while the error value sits on it
// (the value is lost). So a Lua error must never unwind through sol2 code
// that did not raise it. Errors start in three ways, and each is handled
// here:
// - A script value with metamethods is read (a field of a configuration or
//   widget table, a global under a "strict" metatable): `setGuardedFunction`
//   reads the fields a host function needs in a plain C frame first, and
//   the function sees a copy without metamethods; callbacks are looked up
//   inside a protected call (`lookUpGlobal`).
// - The Lua stack runs out (deep recursion through host functions): the
//   guard reserves stack room before any sol2 code runs.
// - sol2 itself reports a bad argument: the guard calls sol2's function in
//   a protected call and raises the error again from its own frame, with
//   the location of the calling script line; `installQuietExceptionHandler`
//   keeps sol2 from also printing it.
#pragma once

#include <sol/sol.hpp>

#include <initializer_list>
#include <string>

namespace luaboundary {

// Registers `function` as `table[name]`, behind a guard that reserves stack
// room and, when the first argument is a table, hands the function a plain
// copy of that table's `fields` read with their metamethods.
template <typename Function>
void setGuardedFunction(sol::table table, const char* name, Function&& function,
                        std::initializer_list<const char*> fields = {});

// Looks up global `name` inside a protected call. Returns false with the
// error text when the lookup raised; otherwise `value` holds the global.
bool lookUpGlobal(lua_State* L, const char* name, sol::object& value, std::string& error);

// Keeps sol2 from printing the errors it turns into script errors: the
// script receives them and decides.
void installQuietExceptionHandler(sol::state& lua);

namespace detail {
void wrapInGuard(sol::table table, const char* name, std::initializer_list<const char*> fields);
}

template <typename Function>
void setGuardedFunction(sol::table table, const char* name, Function&& function,
                        std::initializer_list<const char*> fields) {
    table.set_function(name, std::forward<Function>(function));
    detail::wrapInGuard(table, name, fields);
}

}  // namespace luaboundary

// An integer argument as scripts pass it: a number with no fraction that
// fits a 32-bit int. Anything else is an argument error, so 2^32 + 2 never
// wraps around to 2.
struct ScriptInt {
    int value = 0;
};

inline bool fitsScriptInt(lua_Number v) {
    return v >= -2147483648.0 && v <= 2147483647.0 && v == static_cast<lua_Number>(static_cast<int>(v));
}

constexpr const char* SCRIPT_INT_EXPECTED = "expected a whole number from -2147483648 to 2147483647";

template <typename Handler>
bool sol_lua_check(sol::types<ScriptInt>, lua_State* L, int index, Handler&& handler, sol::stack::record& tracking) {
    tracking.use(1);
    const sol::type actual = sol::type_of(L, index);
    const bool fits = actual == sol::type::number && fitsScriptInt(lua_tonumber(L, index));
    if (!fits) handler(L, index, sol::type::number, actual, SCRIPT_INT_EXPECTED);
    return fits;
}

inline ScriptInt sol_lua_get(sol::types<ScriptInt>, lua_State* L, int index, sol::stack::record& tracking) {
    tracking.use(1);
    return ScriptInt{static_cast<int>(lua_tonumber(L, index))};
}
