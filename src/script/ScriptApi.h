// The script face: registers the 32 globals scripts see, bound to `host`,
// in `lua`'s globals table (see ScriptApi.cpp for what each reaches).
#pragma once

#include "host/Application.h"

#include <sol/sol.hpp>

void registerScriptApi(sol::state& lua, Application& host);
