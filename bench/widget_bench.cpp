// Cost of drawing and editing a multi-line text widget that holds a large
// text (100,000 lines, about 5 MB) with the view scrolled to its middle,
// against drawing a 50-line text in the same box. Drawing should cost about
// the same for both, as only the visible lines are drawn; a keystroke on the
// large text should stay well under 10 ms.
#include "TestSupport.h"
#include "TextWidget.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int BIG_LINE_COUNT = 100000;
constexpr int SMALL_LINE_COUNT = 50;

// About 50 bytes a line.
std::string numberedLines(int count) {
    std::string text;
    char line[64];
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += '\n';
        const int n = std::snprintf(line, sizeof line, "Line %06d: the quick brown fox jumps over it", i);
        text.append(line, static_cast<std::size_t>(n));
    }
    return text;
}

// A focused 600 px high multi-line widget whose cursor, and so its view,
// stands on the middle line.
struct Scene {
    explicit Scene(int lineCount) {
        widget.init(gfx.renderer, gfx.engine, gfx.font, gfx.window);
        widget.setPosition(0, 0);
        widget.setSize(780, 600);
        widget.setMultiline(true);
        widget.setText(numberedLines(lineCount));
        placeCursorOnLine(lineCount / 2);
    }

    // A drag reaches any line, inside the view or not, and scrolls to it;
    // Right then drops the selection at the line the drag ended on.
    void placeCursorOnLine(int line) {
        const float rowY = widget.y + widget.paddingY +
                           (static_cast<float>(line) + 0.5f) * static_cast<float>(TTF_GetFontHeight(gfx.font));
        widget.handleMouseDown(100, 10, 1);
        widget.handleMouseMove(100, rowY);
        widget.handleMouseUp(100, rowY, 1);
        widget.handleKeyDown("Right", false, false);
    }

    testsupport::Graphics gfx;
    TextWidget widget;
};

void renderScene(benchmark::State& state, int lineCount) {
    Scene scene(lineCount);
    if (!scene.gfx.ok()) {
        state.SkipWithError("no graphics");
        return;
    }
    for (auto _ : state) {
        scene.widget.render();
        SDL_FlushRenderer(scene.gfx.renderer);
    }
    state.counters["lines"] = lineCount;
}

void BM_RenderBigText(benchmark::State& state) { renderScene(state, BIG_LINE_COUNT); }
void BM_RenderSmallText(benchmark::State& state) { renderScene(state, SMALL_LINE_COUNT); }

// Every typed character records an undo state; the history stores only what
// differs between states, so this costs the same from the first keystroke on.
void BM_TypeCharacterBigText(benchmark::State& state) {
    Scene scene(BIG_LINE_COUNT);
    for (auto _ : state) benchmark::DoNotOptimize(scene.widget.handleTextInput("x"));
    state.counters["bytes"] = static_cast<double>(scene.widget.getText().size());
}

void BM_DownKeyBigText(benchmark::State& state) {
    Scene scene(BIG_LINE_COUNT);
    for (auto _ : state) benchmark::DoNotOptimize(scene.widget.handleKeyDown("Down", false, false));
}

// Undo of one typed character and its redo, as a pair.
void BM_UndoRedoBigText(benchmark::State& state) {
    Scene scene(BIG_LINE_COUNT);
    scene.widget.handleTextInput("x");
    for (auto _ : state) {
        scene.widget.handleKeyDown("z", false, true);
        benchmark::DoNotOptimize(scene.widget.handleKeyDown("y", false, true));
    }
}

}  // namespace

BENCHMARK(BM_RenderBigText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderSmallText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeCharacterBigText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DownKeyBigText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UndoRedoBigText)->Unit(benchmark::kMicrosecond);
