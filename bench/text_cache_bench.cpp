// What the text objects kept between frames hold: the heap one text cache
// takes (glibc's count of bytes in use, mallinfo2) once it has drawn the
// 2,000 labels of the busy scene (bench/busy_frame.lua, DejaVu Sans at 12
// pt) in two frames of 2,000, and its peak while 100,000 distinct labels
// are drawn once each (nothing kept) and twice each (the bound of objects
// reached), and while 1,000 distinct strings of 1 KB are drawn twice each
// (the bound of bytes reached). The glyph atlas and the renderer's queue of draws, which
// the engine and renderer keep whether or not objects are kept, have grown
// to their size before the count starts. The time is that of the drawing.
#include "support/TestSupport.h"
#include "text/TextCache.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace {

constexpr int LABELS_PER_FRAME = 2000;

std::size_t heapInUse() { return mallinfo2().uordblks; }

// Labels made of "item <i>" and `fill` more bytes.
std::string label(int i, std::size_t fill) { return "item " + std::to_string(i) + std::string(fill, 'x'); }

// Draws `count` labels from number `first` on, in frames of
// LABELS_PER_FRAME at the places of the busy scene, each frame `times`
// times; the heap taken beyond `base` at its highest, read after each frame.
std::size_t drawLabels(testsupport::Graphics& gfx, TextCache& cache, int first, int count, int times, std::size_t fill,
                       std::size_t base) {
    std::size_t peak = 0;
    for (int start = 0; start < count; start += LABELS_PER_FRAME) {
        for (int time = 0; time < times; ++time) {
            for (int i = start; i < std::min(start + LABELS_PER_FRAME, count); ++i) {
                const int slot = i - start;
                const auto x = static_cast<float>((slot % 20) * 40);
                const auto y = static_cast<float>((slot / 20) * 6);
                cache.draw(gfx.font, label(first + i, fill), x, y, {255, 255, 255, 255});
            }
            SDL_FlushRenderer(gfx.renderer);
            peak = std::max(peak, heapInUse() - std::min(heapInUse(), base));
        }
    }
    return peak;
}

void keptLabels(benchmark::State& state, int count, int times, std::size_t fill) {
    testsupport::Graphics gfx(12.0f);
    if (!gfx.ok()) {
        state.SkipWithError("no graphics");
        return;
    }
    {
        // Every glyph the labels use into the atlas, and a frame's draws
        // into the renderer's queue.
        TextCache warm(gfx.engine);
        drawLabels(gfx, warm, 0, std::min(count, static_cast<int>(TextCache::MAX_TEXTS) + LABELS_PER_FRAME), 2, fill,
                   0);
    }
    std::size_t peak = 0;
    std::size_t objects = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::size_t base = heapInUse();
        TextCache cache(gfx.engine);
        peak = drawLabels(gfx, cache, 1, count, times, fill, base);
        objects = cache.size();
        bytes = cache.bytes();
    }
    state.counters["kept"] = static_cast<double>(objects);
    state.counters["text_bytes"] = static_cast<double>(bytes);
    state.counters["peak_heap"] = static_cast<double>(peak);
}

void BM_KeptLabelsBusyScene(benchmark::State& state) { keptLabels(state, LABELS_PER_FRAME, 2, 0); }
void BM_KeptLabels100kDistinctOnce(benchmark::State& state) { keptLabels(state, 100000, 1, 0); }
void BM_KeptLabels100kDistinctTwice(benchmark::State& state) { keptLabels(state, 100000, 2, 0); }
void BM_KeptStrings1kOf1KBTwice(benchmark::State& state) { keptLabels(state, 1000, 2, 1015); }

BENCHMARK(BM_KeptLabelsBusyScene)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeptLabels100kDistinctOnce)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeptLabels100kDistinctTwice)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeptStrings1kOf1KBTwice)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
