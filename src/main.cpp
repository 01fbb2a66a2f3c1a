// Entry point: one Application for the whole run, started, given its script,
// then looped until the window closes or the script quits.
#include "Application.h"

#include <iostream>
#include <string>

int main(int argc, char* argv[]) {
    Application app;
    if (!app.initialize()) {
        return 1;
    }

    const std::string scriptPath = argc >= 2 ? argv[1] : "scripts/main.lua";
    if (!app.loadScript(scriptPath)) {
        std::cerr << "Failed to load " << scriptPath << std::endl;
        return 1;
    }

    app.run();
    return 0;
}
