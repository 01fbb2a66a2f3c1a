// Cost of the text globals as scripts use them, through the real globals of
// a started Application (dummy video driver, software renderer, DejaVu Sans
// at 16 pt):
//   - one frame that draws 2,000 short strings with drawText, against one
//     that fills 2,000 rectangles with drawRect (the price of a global call
//     from Lua without any text work);
//   - measureText and getOffsetFromX on a 10,000-byte single-line string;
//   - the size of a 50 MB clipboard asked again and again.
//
// SDL_ttf keeps the glyph positions of the last 8 strings it shaped per
// font, so measuring the very string measured just before costs a lookup,
// not a layout. The measureText figure that counts cycles through 16
// different strings; the one on a single string shows the cached case.
#include "support/ApplicationTestPeer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int ITEMS_PER_FRAME = 2000;
constexpr int LONG_TEXT_BYTES = 10000;

// A started Application with the font loaded and one benchmark's Lua code
// run at the top level.
struct Host {
    explicit Host(const std::string& code) {
        testsupport::useHeadlessDrivers();
        if (!app.initialize()) {
            error = "Application::initialize failed";
            return;
        }
        error = peer.exec("assert(loadFont('" + std::string(testsupport::SANS_PATH) + "', 16), 'no font')\n" + code);
    }

    Application app;
    ScriptRuntime script{app};
    ApplicationTestPeer peer{app, script};
    std::string error;
};

// Seconds per item of a frame that handles ITEMS_PER_FRAME items.
benchmark::Counter perItem() {
    return benchmark::Counter(ITEMS_PER_FRAME,
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One whole host frame (clear, the script's render callback, present).
void runFrames(benchmark::State& state, const std::string& renderCode) {
    Host host(renderCode);
    if (!host.error.empty()) {
        state.SkipWithError(host.error.c_str());
        return;
    }
    for (auto _ : state) host.app.render();
    state.counters["per_call"] = perItem();
}

void BM_DrawText2000PerFrame(benchmark::State& state) {
    runFrames(state, R"lua(
        local labels = {}
        for i = 1, 2000 do labels[i] = "item " .. i end
        function render()
          for i = 1, 2000 do
            drawText(labels[i], ((i - 1) % 20) * 40, math.floor((i - 1) / 20) * 6, 1, 1, 1, 1)
          end
        end
    )lua");
}

void BM_DrawRect2000PerFrame(benchmark::State& state) {
    runFrames(state, R"lua(
        function render()
          for i = 1, 2000 do
            drawRect(((i - 1) % 20) * 40, math.floor((i - 1) / 20) * 6, 36, 5, 0.3, 0.6, 1, 1)
          end
        end
    )lua");
}

// 10,000-byte lines of ASCII prose, 16 of them differing in their first
// byte, and Lua functions that hand one to a global per call (the strings
// stay in Lua; only the call is measured).
const char* const LONG_TEXT_CODE = R"lua(
    local sentence = "The quick brown fox jumps over the lazy dog. "
    local base = string.rep(sentence, math.ceil(10000 / #sentence)):sub(1, 10000)
    local texts = {}
    for i = 1, 16 do texts[i] = string.char(64 + i) .. base:sub(2) end
    longText = texts[1]
    local turn = 0
    function measureNext()
      turn = turn % 16 + 1
      return measureText(texts[turn]).width
    end
    function measureLong() return measureText(longText).width end
    function offsetInLong(x) return getOffsetFromX(longText, x) end
)lua";

void measureLoop(benchmark::State& state, const char* luaFunction) {
    Host host(LONG_TEXT_CODE);
    if (!host.error.empty()) {
        state.SkipWithError(host.error.c_str());
        return;
    }
    sol::protected_function measure = host.peer.lua()[luaFunction];
    int width = 0;
    for (auto _ : state) {
        width = measure().get<int>();
        benchmark::DoNotOptimize(width);
    }
    if (width <= 0) state.SkipWithError("measureText gave no width");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * LONG_TEXT_BYTES);
}

void BM_MeasureText10k(benchmark::State& state) { measureLoop(state, "measureNext"); }
void BM_MeasureText10kSameString(benchmark::State& state) { measureLoop(state, "measureLong"); }

// The x of the middle of the text: a binary search over prefixes of up to
// 10,000 bytes, about log2(10,000) + 2 measurements.
void BM_GetOffsetFromX10k(benchmark::State& state) {
    Host host(LONG_TEXT_CODE);
    if (!host.error.empty()) {
        state.SkipWithError(host.error.c_str());
        return;
    }
    const float middle = host.peer.eval<float>("measureLong()") / 2.0f;
    sol::protected_function offsetAt = host.peer.lua()["offsetInLong"];
    int offset = 0;
    for (auto _ : state) {
        offset = offsetAt(middle).get<int>();
        benchmark::DoNotOptimize(offset);
    }
    if (offset < LONG_TEXT_BYTES / 4 || offset > LONG_TEXT_BYTES * 3 / 4)
        state.SkipWithError("getOffsetFromX missed the middle of the text");
    state.counters["offset"] = offset;
}

// `#getClipboardText()` while the clipboard holds 50 MB, as a script that
// shows its size every frame asks (the host's own text here; another
// program's on X11 is kept the same way once read).
void BM_ClipboardSize50MB(benchmark::State& state) {
    Host host(
        "assert(setClipboardText(string.rep('x', 50 * 1000 * 1000)), 'clipboard refused 50 MB')\n"
        "function clipboardSize() return #getClipboardText() end");
    if (!host.error.empty()) {
        state.SkipWithError(host.error.c_str());
        return;
    }
    sol::protected_function size = host.peer.lua()["clipboardSize"];
    int bytes = 0;
    for (auto _ : state) {
        bytes = size().get<int>();
        benchmark::DoNotOptimize(bytes);
    }
    if (bytes != 50 * 1000 * 1000) state.SkipWithError("getClipboardText lost bytes");
}

}  // namespace

BENCHMARK(BM_DrawText2000PerFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawRect2000PerFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureText10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeasureText10kSameString)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetOffsetFromX10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClipboardSize50MB)->Unit(benchmark::kMicrosecond);
