// What script errors leave behind in the C++ heap of a Windows build: the
// script layer, a real Application on SDL's dummy driver and a fixture
// that raises errors every frame (errors.lua), with every C++ allocation
// counted through the global operator new and delete. A Lua error that
// passes C++ frames owning memory skips their destructors under mingw-w64
// (see src/script/LuaBoundary.h), so a leak shows as live allocations that
// grow with the number of errors.
//
//   boundary_check SCRIPT [ROUNDS]
//
// Calls the script's update and render ROUNDS times (default 2000) after a
// warm-up, and fails when the live allocations grew by more than one for
// every ten rounds. What the callbacks report on standard error is counted,
// not printed.
#include "host/Application.h"
#include "script/ScriptRuntime.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <streambuf>
#include <string>

namespace {

std::atomic<long> liveAllocations{0};

void* allocate(std::size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    ++liveAllocations;
    return block;
}

void release(void* block) noexcept {
    if (!block) return;
    --liveAllocations;
    std::free(block);
}

// Swallows what it is given and counts its lines.
class LineCounter : public std::streambuf {
public:
    long lines = 0;

protected:
    int overflow(int c) override {
        if (c == '\n') ++lines;
        return c == traits_type::eof() ? 0 : c;
    }
};

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: boundary_check SCRIPT [ROUNDS]\n");
        return 2;
    }
    const long rounds = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 2000;
    constexpr long WARM_UP = 100;
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "dummy");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");

    Application app;
    if (!app.initialize()) return 1;
    LineCounter reports;
    std::streambuf* console = std::cerr.rdbuf(&reports);
    long growth = 0;
    bool loaded = false;
    {
        ScriptRuntime script(app);
        loaded = script.loadScript(argv[1]);
        const auto frame = [&script] {
            script.update(0.0f);
            script.render();
        };
        for (long i = 0; loaded && i < WARM_UP; ++i) frame();
        const long before = liveAllocations;
        for (long i = 0; loaded && i < rounds; ++i) frame();
        growth = liveAllocations - before;
    }
    std::cerr.rdbuf(console);
    if (!loaded) {
        std::fprintf(stderr, "boundary_check: %s did not load\n", argv[1]);
        return 1;
    }
    std::printf("boundary_check: %ld rounds, %ld lines reported, live C++ allocations %+ld\n", rounds, reports.lines,
                growth);
    if (growth > rounds / 10) {
        std::printf("FAIL: live C++ allocations grew with the errors\n");
        return 1;
    }
    return 0;
}
