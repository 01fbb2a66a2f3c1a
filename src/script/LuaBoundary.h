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
//   inside a protected call (`lookUpCallback`).
// - The Lua stack runs out (deep recursion through host functions): the
//   guard reserves stack room before any sol2 code runs.
// - sol2 itself reports a bad argument: the guard calls sol2's function in
//   a protected call and raises the error again from its own frame, with
//   the location of the calling script line and the function named as
//   scripts know it. No C++ exception crosses sol2's frames (a method's id
//   is checked in the guard), so sol2 prints nothing of its own.
// - A host function finds the call cannot be done: it leaves the error with
//   `raiseOnReturn` and returns; the guard raises it from its own frame.
//
// On Windows the C++ frames a Lua error passes keep what they own: LuaJIT
// raises it there as a Windows exception that mingw-w64's C++ frames do not
// take for theirs, so it skips their destructors and no catch (...) sees
// it. So, on every platform, no Lua error is raised while a C++ frame
// between the raise and the protected call that catches it owns anything
// (a string, a container, a sol2 reference, a lock):
// - Host functions never call luaL_error, lua_error or luaL_check*: they
//   report a failed call with `raiseOnReturn`, or throw an exception
//   derived from std::exception, which sol2's trampoline turns into the
//   Lua error once the function's frames are gone, from a frame owning
//   nothing. (Anything else thrown would pass the protected call on
//   Windows.)
// - The C functions that raise themselves (the guard below, the module
//   searcher, the message handler) own no C++ object, and read script
//   values through the Lua API, metamethods included, only there.
// - The host calls script code only in protected calls, and decides
//   whether a callback can be called reading it raw (sol2's own test
//   reads a metatable through its metamethods).
// Two kinds of error fall outside the rule: running out of memory, which
// any push can raise (on Windows the frames it crosses leak what they own;
// none holds a lock while it pushes), and any error while the state is set
// up, before any protected call, which ends the process.
//
// The drawing globals run thousands of times a frame, so they have a fast
// path (`setFastFunction`): a small Lua function in front of the guard,
// which LuaJIT compiles into the script's own loop, checks that the
// arguments have exactly the types one form accepts and calls that form
// through LuaJIT's FFI, with no Lua C API call at all; any other arguments
// go on to the guard and sol2, which reject them with the usual message.
// A form called that way gets plain C values and must not touch Lua.
#pragma once

#include <sol/sol.hpp>

#include <cstddef>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

// An integer argument as scripts pass it: a number with no fraction that
// fits a 32-bit int. Anything else is an argument error, so 2^32 + 2 never
// wraps around to 2.
struct ScriptInt {
    int value = 0;
};

inline bool fitsScriptInt(lua_Number v) {
    return v >= -2147483648.0 && v <= 2147483647.0 && v == static_cast<lua_Number>(static_cast<int>(v));
}

namespace luaboundary {

// Registers `function` as `table[name]`, behind a guard that reserves stack
// room and, when the first argument is a table, hands the function a plain
// copy of that table's `fields` read with their metamethods. sol2's report
// of a bad argument names the function as scripts know it, `name(number,
// string, ...)`, not by its C++ type.
template <typename Function>
void setGuardedFunction(sol::table table, const char* name, Function&& function,
                        std::initializer_list<const char*> fields = {});

// Registers a method: like `setGuardedFunction` with the one field `idField`
// of the table it is called on, which must hold an integer; anything else
// there is a script error naming `owner` ("widget table field '_id':
// expected number (integer), received string").
template <typename Function>
void setGuardedMethod(sol::table table, const char* name, Function&& function, const char* owner, const char* idField);

// Makes the guarded function now running end in a script error, `message`
// after the location of the calling script line, once it has returned (its
// results are dropped). Call it just before returning.
void raiseOnReturn(lua_State* L, const std::string& message);

// The message handler of the host's protected calls of script code: the
// error object as `tostring` shows it (so an object with `__tostring`
// reads as its text), then a stack traceback.
sol::reference makeScriptErrorHandler(lua_State* L);

// Takes away what sol2 and the base library leave in the globals table
// besides the standard names (sol2's "sol.*" entries, a `base` table), so
// that scripts neither see nor break them. sol2 finds what it needs
// without them once the host's protected calls carry their own handler.
void hideBindingLeftovers(lua_State* L);

// Looks up global `name` inside a protected call. Returns false with the
// error text when the lookup raised; otherwise `value` holds the global if
// it can be called, and nil if not. Whether it can is read raw, as Lua
// reads it when calling (a function, or a `__call` in the metatable):
// sol2's own test reads the metatable through its metamethods, where an
// error would be raised outside any protected call.
bool lookUpCallback(lua_State* L, const char* name, sol::object& value, std::string& error);

// Registers `table[name]` like `setGuardedFunction`, with a fast path for
// calls whose arguments one of `forms` takes as they are. Each form is a
// lambda returning nothing whose parameters are floats, after at most one
// std::string_view (valid during the call); it must not touch Lua, and
// what it throws is reported as sol2 reports it. One form takes any number of
// arguments beyond its own, as sol2 does; several make an overload set,
// each form taking calls of exactly its number of arguments.
template <typename... Forms>
void setFastFunction(sol::table table, const char* name, Forms... forms);

namespace detail {

// What the guard of one function does besides calling it.
struct GuardOptions {
    std::initializer_list<const char*> fields;
    // The script's view of the function, for sol2's reports ("" keeps them).
    std::string signature;
    // Set for methods: the table's field holding the id, and what to call
    // the table in an error.
    const char* idField = nullptr;
    const char* owner = nullptr;
};

void wrapInGuard(sol::table table, const char* name, const GuardOptions& options);

// The script's name of a parameter type; empty for those that take no
// argument (the Lua state).
template <typename T>
constexpr const char* scriptTypeName() {
    using Plain = std::decay_t<T>;
    if constexpr (std::is_same_v<Plain, sol::this_state>) return "";
    if constexpr (std::is_same_v<Plain, sol::variadic_args>) return "...";
    if constexpr (std::is_same_v<Plain, bool>) return "boolean";
    if constexpr (std::is_same_v<Plain, ScriptInt> || std::is_integral_v<Plain>) return "integer";
    if constexpr (std::is_floating_point_v<Plain>) return "number";
    if constexpr (std::is_same_v<Plain, std::string> || std::is_same_v<Plain, std::string_view> ||
                  std::is_same_v<Plain, const char*>)
        return "string";
    if constexpr (std::is_base_of_v<sol::reference, Plain>) return "table";
    return "value";
}

template <typename... Params>
std::string scriptSignature(const char* name) {
    std::string signature = std::string(name) + "(";
    const char* separator = "";
    for (const char* type : {scriptTypeName<Params>()..., ""}) {
        if (*type == '\0') continue;
        signature.append(separator).append(type);
        separator = ", ";
    }
    return signature + ")";
}

// The signature of a lambda or function pointer; "" for an overload set,
// whose report names no types.
template <typename Function, typename = void>
struct SignatureOf {
    static std::string of(const char*) { return std::string(); }
};

template <typename Result, typename... Params>
struct SignatureOf<Result (*)(Params...)> {
    static std::string of(const char* name) { return scriptSignature<Params...>(name); }
};

template <typename Class, typename Result, typename... Params>
struct SignatureOf<Result (Class::*)(Params...) const> {
    static std::string of(const char* name) { return scriptSignature<Params...>(name); }
};

template <typename Function>
struct SignatureOf<Function, std::void_t<decltype(&Function::operator())>> {
    static std::string of(const char* name) { return SignatureOf<decltype(&Function::operator())>::of(name); }
};

// The parameter list of a form, from its call operator.
template <typename Function>
struct FormOf : FormOf<decltype(&Function::operator())> {};

template <typename Class, typename... Params>
struct FormOf<void (Class::*)(Params...) const> {
    using Values = std::tuple<std::decay_t<Params>...>;
};

template <typename>
using AsCNumber = double;

// Runs a form for the FFI, which must see no C++ exception: 0 when it ran,
// 1 when it threw (the call then goes the guarded way, which reports it).
template <typename Call>
int runForCFunctionInterface(const Call& call) noexcept {
    try {
        call();
        return 0;
    } catch (...) {
        return 1;
    }
}

// The C function through which the FFI calls form I of the forms kept in a
// userdata of type Data: numbers come as doubles and a leading string as
// its bytes and size, as the Lua side passes them.
template <typename Data, std::size_t I,
          typename Values = typename FormOf<std::tuple_element_t<I, decltype(Data::forms)>>::Values>
struct CEntry;

template <typename Data, std::size_t I, typename... Numbers>
struct CEntry<Data, I, std::tuple<Numbers...>> {
    static_assert((std::is_same_v<Numbers, float> && ...), "a fast form takes numbers, after at most one string");
    static constexpr bool LEADING_STRING = false;
    static constexpr int NUMBERS = static_cast<int>(sizeof...(Numbers));
    static int call(const void* data, AsCNumber<Numbers>... numbers) noexcept {
        const auto& form = std::get<I>(static_cast<const Data*>(data)->forms);
        return runForCFunctionInterface([&] { form(static_cast<float>(numbers)...); });
    }
};

template <typename Data, std::size_t I, typename... Numbers>
struct CEntry<Data, I, std::tuple<std::string_view, Numbers...>> {
    static_assert((std::is_same_v<Numbers, float> && ...), "a fast form takes numbers, after at most one string");
    static constexpr bool LEADING_STRING = true;
    static constexpr int NUMBERS = static_cast<int>(sizeof...(Numbers));
    static int call(const void* data, const char* text, std::size_t size, AsCNumber<Numbers>... numbers) noexcept {
        const auto& form = std::get<I>(static_cast<const Data*>(data)->forms);
        return runForCFunctionInterface([&] { form(std::string_view(text, size), static_cast<float>(numbers)...); });
    }
};

// What the Lua side of the fast path needs of one form.
struct FastForm {
    void* entry;  // the C function, a CEntry's `call`
    bool leadingString;
    int numbers;
};

// The forms of one fast function, kept in a userdata that the Lua side
// passes to every C entry.
template <typename... Forms>
struct FastForms {
    std::tuple<Forms...> forms;
};

template <typename Data, std::size_t... I>
const FastForm* fastFormsOf(std::index_sequence<I...>) {
    static const FastForm list[] = {{reinterpret_cast<void*>(&CEntry<Data, I>::call), CEntry<Data, I>::LEADING_STRING,
                                     CEntry<Data, I>::NUMBERS}...};
    return list;
}

// Puts the Lua side of the fast path in front of `table[name]`, the guard:
// the userdata of the forms is on top of the stack (and popped). With one
// form, calls with more arguments take it too, as sol2 does.
void addFastPath(sol::table table, const char* name, const FastForm* forms, std::size_t count);

}  // namespace detail

template <typename Function>
void setGuardedFunction(sol::table table, const char* name, Function&& function,
                        std::initializer_list<const char*> fields) {
    detail::GuardOptions options{fields, detail::SignatureOf<std::decay_t<Function>>::of(name)};
    table.set_function(name, std::forward<Function>(function));
    detail::wrapInGuard(table, name, options);
}

template <typename Function>
void setGuardedMethod(sol::table table, const char* name, Function&& function, const char* owner, const char* idField) {
    detail::GuardOptions options{{idField}, detail::SignatureOf<std::decay_t<Function>>::of(name), idField, owner};
    table.set_function(name, std::forward<Function>(function));
    detail::wrapInGuard(table, name, options);
}

template <typename... Forms>
void setFastFunction(sol::table table, const char* name, Forms... forms) {
    using Data = detail::FastForms<Forms...>;
    // The userdata has no finaliser: the forms must need none.
    static_assert(std::is_trivially_destructible_v<Data>, "forms must capture references or plain values only");
    static_assert(alignof(Data) <= alignof(lua_Number), "Lua aligns userdata to a number");
    detail::GuardOptions options;
    if constexpr (sizeof...(Forms) > 1) {
        table.set_function(name, sol::overload(forms...));
    } else {
        table.set_function(name, forms...);
        options.signature = detail::SignatureOf<Forms...>::of(name);
    }
    detail::wrapInGuard(table, name, options);
    lua_State* L = table.lua_state();
    new (lua_newuserdata(L, sizeof(Data))) Data{{forms...}};
    detail::addFastPath(table, name, detail::fastFormsOf<Data>(std::index_sequence_for<Forms...>{}), sizeof...(Forms));
}

}  // namespace luaboundary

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
