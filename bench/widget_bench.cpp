// Cost of drawing and editing a focused 780 by 600 text field, per
// operation, for texts of every size: 50 lines (the yardstick), 100,000 and
// 1,000,000 lines (about 5 and 46 MB) with the cursor on the middle line, and
// one line of 1 MB, in a multi-line and in a single-line field, with the
// cursor in the middle of it; one line of 1 MB with accented Latin and
// Cyrillic in it; and one line of 1 MB that the long-line layout declines (a
// control character near its start), which is measured the plain way, with
// the cursor in its middle or at its start; and, for a letter typed and
// deleted again, one line of 1 MB of numbers, with the cursor in its middle;
// and, for drawing and typing, one line of 1 MB of tab-separated values,
// and one of 1 MB of Han, which the font lacks and falls back for, each
// with the cursor in its middle. Each row's argument names the text.
//
// Every iteration does the work its name says: Down and Up run only where
// there is a line below, and no timer is paused per iteration (pausing costs
// more than the cheaper operations); typing is timed in runs of characters
// that are taken back, untimed, after each run, and the other operations
// come in pairs that undo each other (Down and Up, End and Home, undo and
// redo).
#include "field/TextWidget.h"
#include "support/TestSupport.h"
#include "text/FallbackFonts.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

enum Text {
    FIFTY_LINES,
    LINES_100K,
    LINES_1M,
    LONG_LINE,
    LONG_LINE_SINGLE,
    LONG_LINE_UNICODE,
    DECLINED_LINE,
    DECLINED_LINE_AT_START,
    NUMBERS_LINE,
    TSV_LINE,
    CJK_LINE
};

constexpr std::size_t LONG_LINE_BYTES = 1000000;

// About 46 bytes a line.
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

// Minified JSON, the usual long line; `record` repeated to 1 MB after
// `head`, cut at a record's end.
std::string longLine(const std::string& record, const std::string& head = "") {
    std::string text = head;
    while (text.size() + record.size() <= LONG_LINE_BYTES) text += record;
    return text;
}

const char* const ASCII_RECORD = "{\"key\": \"value with some words\", \"n\": 12345}, ";
// {"ключ": "café über", "n": 12345}, (the literal is split where a hex
// escape would otherwise swallow the letter after it)
const char* const UNICODE_RECORD =
    "{\"\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87\": \"caf\xC3\xA9 \xC3\xBC"
    "ber\", \"n\": 12345}, ";
// The long-line layout declines a control character other than the tab:
// one near the start makes the whole line one it declines, while the
// printable ASCII after it still lets drawing stop past the view's right
// edge.
const char* const DECLINED_HEAD = "records:\x01";
// Numbers and punctuation: no character with a script of its own, until a
// letter is typed.
const char* const NUMBERS_RECORD = "[12345, 678.9, -0.25, (42)], ";
// A row of tab-separated values, its line feed a tab too: about 20 runs
// between tabs in a view of 780 pixels.
const char* const TSV_RECORD = "Ada Lovelace\t36\tLondon\t1815-12-10\t12.50\t";
// Han and full-width punctuation, which DejaVu Sans lacks: drawn from the
// font fontconfig gives for them (text/FallbackFonts.h).
const char* const CJK_RECORD =
    "\xE9\x95\xBF\xE6\x96\x87\xE6\x9C\xAC\xE7\x9A\x84\xE6\x80\xA7\xE8\x83\xBD\xE6\xB5\x8B\xE8\xAF\x95\xEF\xBC\x9A";

struct Scene {
    explicit Scene(int kind) {
        widget.init(gfx.renderer, gfx.texts.get(), gfx.fontHandle, nullptr);
        widget.setPosition(0, 0);
        widget.setSize(780, 600);
        widget.setMultiline(kind != LONG_LINE_SINGLE);
        widget.setFocus(true);
        switch (kind) {
            case FIFTY_LINES: lineScene(50); break;
            case LINES_100K: lineScene(100000); break;
            case LINES_1M: lineScene(1000000); break;
            case LONG_LINE_UNICODE: longLineScene(longLine(UNICODE_RECORD)); break;
            case DECLINED_LINE: longLineScene(longLine(ASCII_RECORD, DECLINED_HEAD)); break;
            case DECLINED_LINE_AT_START: widget.setText(longLine(ASCII_RECORD, DECLINED_HEAD)); break;
            case NUMBERS_LINE: longLineScene(longLine(NUMBERS_RECORD)); break;
            case TSV_LINE: longLineScene(longLine(TSV_RECORD)); break;
            case CJK_LINE:
                fallbackfonts::enable(gfx.font);
                longLineScene(longLine(CJK_RECORD));
                break;
            default: longLineScene(longLine(ASCII_RECORD)); break;
        }
    }

    // The cursor, and so the view, on the middle line. A drag reaches any
    // line, inside the view or not, and scrolls to it; Right then drops the
    // selection at the line the drag ended on.
    void lineScene(int lineCount) {
        widget.setText(numberedLines(lineCount));
        const float rowY = widget.y + widget.paddingY +
                           (static_cast<float>(lineCount / 2) + 0.5f) * static_cast<float>(TTF_GetFontHeight(gfx.font));
        widget.handleMouseDown(100, 10, 1, false);
        widget.handleMouseMove(100, rowY);
        widget.handleMouseUp(100, rowY, 1);
        widget.handleKeyDown("Right", false, false);
    }

    // The cursor in the middle of the line: End on the first half, whose
    // offset the whole text then keeps.
    void longLineScene(const std::string& text) {
        widget.setText(text.substr(0, text.size() / 2));
        widget.handleKeyDown("End", false, false);
        widget.setText(text);
    }

    testsupport::Graphics gfx;
    TextWidget widget;
};

void label(benchmark::State& state) {
    static const char* const NAMES[] = {"50 lines",
                                        "100k lines",
                                        "1M lines",
                                        "1 MB line",
                                        "1 MB single-line",
                                        "1 MB line, UTF-8",
                                        "1 MB line, declined",
                                        "1 MB line, declined, at its start",
                                        "1 MB line of numbers",
                                        "1 MB line of tab-separated values",
                                        "1 MB line of CJK, falling back"};
    state.SetLabel(NAMES[state.range(0)]);
}

void BM_Render(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        scene.widget.render();
        SDL_FlushRenderer(scene.gfx.renderer);
    }
    label(state);
}

// Every typed character records an undo state; the history stores only what
// differs between states, so this costs the same from the first keystroke on.
// The letters take turns: SDL_ttf keeps the layout of the last eight strings
// it measured, and typing the same letter again would find the line in it.
// Characters are typed in runs, each iteration one character, and each run
// is taken back with Backspace outside the clock, so the line stays near its
// length. A declined line takes long enough per character for short runs.
void BM_TypeCharacter(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    TextWidget& w = scene.widget;
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    const benchmark::IterationCount run = state.range(0) == DECLINED_LINE ? 4 : 32;
    std::size_t next = 0;
    while (state.KeepRunningBatch(run)) {
        for (benchmark::IterationCount i = 0; i < run; ++i) {
            benchmark::DoNotOptimize(w.handleTextInput(letters.substr(next++ % letters.size(), 1)));
        }
        state.PauseTiming();
        for (benchmark::IterationCount i = 0; i < run; ++i) w.handleKeyDown("Backspace", false, false);
        state.ResumeTiming();
    }
    label(state);
}

// A letter typed into the middle of a line of numbers, then deleted with
// Backspace, as a pair, the line drawn once before: the letter gives the
// whole line a script to be shaped in (Latin), and deleting it takes that
// away again.
void BM_TypeAndDeleteLetter(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    TextWidget& w = scene.widget;
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    std::size_t next = 0;
    // Drawn once, so that the line has its layout to follow the edits.
    w.render();
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.handleTextInput(letters.substr(next++ % letters.size(), 1)));
        w.handleKeyDown("Backspace", false, false);
    }
    label(state);
}

// A letter that gives a line another script, typed at its start and
// deleted again, each followed by a frame, as a pair, the line drawn once
// before: an Arabic letter before the 1 MB Latin line turns it right to
// left, a Greek one before the line of numbers gives it a script. The line
// is laid out again a frame's share at a time, so a pair costs two
// keystrokes and two frames, not a layout of the line.
void BM_TypeAndDeleteScriptLetter(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    TextWidget& w = scene.widget;
    const std::string letter = state.range(0) == NUMBERS_LINE ? "\xCE\xB1" : "\xD8\xA8";
    w.handleKeyDown("Home", false, false);
    w.render();
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.handleTextInput(letter));
        w.render();
        w.handleKeyDown("Backspace", false, false);
        w.render();
    }
    SDL_FlushRenderer(scene.gfx.renderer);
    label(state);
}

// Down then Up, as a pair: from the middle line to the one below and back.
void BM_DownUpKeys(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        scene.widget.handleKeyDown("Down", false, false);
        benchmark::DoNotOptimize(scene.widget.handleKeyDown("Up", false, false));
    }
    label(state);
}

// End then Home, as a pair: both ends of the cursor's line.
void BM_EndHomeKeys(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        scene.widget.handleKeyDown("End", false, false);
        benchmark::DoNotOptimize(scene.widget.handleKeyDown("Home", false, false));
    }
    label(state);
}

// A Shift+click at the right of the view, which the cursor's line reaches in
// every scene but the 50-line one; far along the line in the long-line
// scenes.
void BM_ShiftClick(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    const float rowY = scene.widget.y + scene.widget.height / 2.0f;
    for (auto _ : state) {
        scene.widget.handleMouseDown(700, rowY, 1, true);
        benchmark::DoNotOptimize(scene.widget.handleMouseUp(700, rowY, 1));
    }
    label(state);
}

// Undo of one typed character and its redo, as a pair.
void BM_UndoRedo(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    scene.widget.handleTextInput("x");
    for (auto _ : state) {
        scene.widget.handleKeyDown("z", false, true);
        benchmark::DoNotOptimize(scene.widget.handleKeyDown("y", false, true));
    }
    label(state);
}

// The texts every operation is measured on; Down and Up only on texts with
// a line below the cursor's. A declined line is measured the plain way:
// typing in its middle takes a tenth of a second a character (a click far
// longer), so it is measured for typing in the middle and at the start, and
// for drawing viewed at its start.
void everyText(benchmark::internal::Benchmark* b) {
    b->ArgName("text")->DenseRange(FIFTY_LINES, LONG_LINE_UNICODE)->Unit(benchmark::kMicrosecond);
}

void textsWithLines(benchmark::internal::Benchmark* b) {
    b->ArgName("text")->DenseRange(FIFTY_LINES, LINES_1M)->Unit(benchmark::kMicrosecond);
}

void everyTextAndTheDeclinedLine(benchmark::internal::Benchmark* b) {
    everyText(b);
    b->Arg(DECLINED_LINE)->Arg(DECLINED_LINE_AT_START)->Arg(TSV_LINE)->Arg(CJK_LINE);
}

void everyTextAndTheDeclinedLineAtItsStart(benchmark::internal::Benchmark* b) {
    everyText(b);
    b->Arg(DECLINED_LINE_AT_START)->Arg(TSV_LINE)->Arg(CJK_LINE);
}

}  // namespace

BENCHMARK(BM_Render)->Apply(everyTextAndTheDeclinedLineAtItsStart);
BENCHMARK(BM_TypeCharacter)->Apply(everyTextAndTheDeclinedLine);
BENCHMARK(BM_DownUpKeys)->Apply(textsWithLines);
BENCHMARK(BM_EndHomeKeys)->Apply(everyText);
BENCHMARK(BM_ShiftClick)->Apply(everyText);
BENCHMARK(BM_UndoRedo)->Apply(everyText);
BENCHMARK(BM_TypeAndDeleteLetter)->ArgName("text")->Arg(NUMBERS_LINE)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeAndDeleteScriptLetter)
    ->ArgName("text")
    ->Arg(LONG_LINE)
    ->Arg(NUMBERS_LINE)
    ->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Many long lines in view: the field remembers the layouts of the lines it
// draws, so after the first frame a frame lays out only the lines that came
// into view. Three scenes in a focused 780 wide field: 17 lines of 1 MB in
// view (more bytes than the field keeps for lines out of view), 70 lines of
// 4 KB in view (more lines than it keeps), each drawn again and again; and
// 100 lines of 400 KB, stepped through with Down and rendered after each
// step, back up with Up once the cursor reaches the last line.

namespace {

enum ManyLines { LINES_17_OF_1MB, LINES_70_OF_4KB, LINES_100_OF_400KB };

// `count` lines of minified JSON of about `bytes` bytes each.
std::string jsonLines(int count, std::size_t bytes) {
    const std::string record = ASCII_RECORD;
    std::string line;
    while (line.size() + record.size() <= bytes) line += record;
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += '\n';
        text += line;
    }
    return text;
}

struct ManyLinesScene {
    explicit ManyLinesScene(int kind) {
        widget.init(gfx.renderer, gfx.texts.get(), gfx.fontHandle, nullptr);
        widget.setPosition(0, 0);
        widget.setMultiline(true);
        widget.setFocus(true);
        switch (kind) {
            case LINES_17_OF_1MB: show(17, LONG_LINE_BYTES, 580); break;
            case LINES_70_OF_4KB: show(70, 4096, 70 * TTF_GetFontHeight(gfx.font) + 40); break;
            default: show(100, 400000, 580); break;
        }
    }

    // The text in a field of `height`, the cursor at its start, drawn once:
    // every line in view is laid out before the clock starts.
    void show(int count, std::size_t bytes, int height) {
        widget.setSize(780, static_cast<float>(height));
        widget.setText(jsonLines(count, bytes));
        render();
    }

    void render() {
        widget.render();
        SDL_FlushRenderer(gfx.renderer);
    }

    testsupport::Graphics gfx;
    TextWidget widget;
};

void manyLinesLabel(benchmark::State& state) {
    static const char* const NAMES[] = {"17 lines of 1 MB in view", "70 lines of 4 KB in view",
                                        "100 lines of 400 KB, Down + render"};
    state.SetLabel(NAMES[state.range(0)]);
}

void BM_RenderManyLongLines(benchmark::State& state) {
    ManyLinesScene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) scene.render();
    manyLinesLabel(state);
}

// One line down (up on the way back) and a render, as a user holding Down
// through the text would see it.
void BM_StepThroughLongLines(benchmark::State& state) {
    ManyLinesScene scene(static_cast<int>(state.range(0)));
    const int last = 99;  // the text's last line
    int line = 0;
    int step = 1;
    for (auto _ : state) {
        if (line + step < 0 || line + step > last) step = -step;
        scene.widget.handleKeyDown(step > 0 ? "Down" : "Up", false, false);
        line += step;
        scene.render();
    }
    manyLinesLabel(state);
}

}  // namespace

BENCHMARK(BM_RenderManyLongLines)
    ->ArgName("text")
    ->Arg(LINES_17_OF_1MB)
    ->Arg(LINES_70_OF_4KB)
    ->Unit(benchmark::kMillisecond);
// Down through the whole text and back up: 200 steps.
BENCHMARK(BM_StepThroughLongLines)
    ->ArgName("text")
    ->Arg(LINES_100_OF_400KB)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
