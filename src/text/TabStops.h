// TabStops: how a text field lays out a line that holds tabs. It owns the
// rule (a tab moves the pen to the next tab stop, every TAB_SPACES widths of
// the font's space) and the tab runs of one line (TabRuns): the text
// between its tabs, where each run starts in bytes and in pixels, and how
// wide each is.
//
// A run is measured and drawn as SDL_ttf measures and draws it as a string
// on its own, from its stop: the tab itself draws nothing (SDL_ttf would
// draw the box of a glyph the font lacks). The tab after a run moves the pen
// to the first stop past the run's width, so a run standing on a stop spans
// width / stop + 1 stops wherever it stands: each run is measured once, on
// its own, and an edit moves the runs after it by whole stops.
//
// Where runs start is worked out on demand from the first run on and
// forgotten from an edited run on, as the chunks of a long line's layout
// are (LineChunks); a run's width is measured when first asked for, by the
// caller's measure (LineMeasure, which measures a long run from its own
// layout). So a line of a megabyte of tab-separated values costs, per
// question, the runs between the last edit and what is asked, and an edit
// the runs it touches; only making a line's runs reads it whole.
#pragma once

#include "text/LineReader.h"

#include <SDL3_ttf/SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace tabstops {

// Eight spaces a stop, as terminals, `less`, `cat` and the tools that print
// tab-separated values place tabs: a table copied from a terminal lines up
// in a field as it did there. (Code editors often use four, but a field is
// more often given data than code.)
constexpr int TAB_SPACES = 8;

// The distance between two stops in `font`: TAB_SPACES times the width
// SDL_ttf gives a space; 1 at least, and 1 without a font.
int stopWidth(TTF_Font* font);

}  // namespace tabstops

class TabRuns {
public:
    // The width in pixels that the caller's measure gives `length` bytes
    // from byte `start` of the line, on their own.
    using RunWidth = std::function<int(std::size_t start, std::size_t length)>;

    // The runs of `line`, with stops `stop` pixels apart.
    TabRuns(std::string_view line, int stop);

    // The line had `removed` bytes at `pos` replaced with `inserted`: the
    // runs the edit touched are made again from their lengths and the tabs
    // inserted, without reading the line.
    void replace(std::size_t pos, std::size_t removed, std::string_view inserted, const LineReader& line);

    std::size_t size() const { return bytes; }
    bool hasTabs() const { return runs.size() > 1; }
    std::size_t count() const { return runs.size(); }

    // Run r's first byte, its length (up to the tab after it, or the line's
    // end), its width, and the pixel its stop lies at, from the line's
    // start.
    std::size_t start(std::size_t r) const;
    std::size_t length(std::size_t r) const { return runs[r].bytes; }
    int width(std::size_t r, const RunWidth& measure) const;
    std::int64_t left(std::size_t r, const RunWidth& measure) const;

    // The run that holds `byte` (a tab counts with the run before it, so the
    // offset just before a tab is that run's end); the last run whose stop
    // lies at or left of pixel `x` (the first for an x left of the line).
    std::size_t runOf(std::size_t byte) const;
    std::size_t runAt(std::int64_t x, const RunWidth& measure) const;

private:
    struct Run {
        std::uint32_t bytes = 0;
        std::int32_t width = UNMEASURED;
    };
    static constexpr std::int32_t UNMEASURED = -1;

    static std::vector<Run> split(std::string_view text);
    void knowStarts(std::size_t count) const;
    void knowLefts(std::size_t count, const RunWidth& measure) const;

    int stop;
    std::size_t bytes = 0;
    // The runs, with their widths measured so far, and where the first
    // `knownStarts` start in bytes and the first `knownLefts` in pixels.
    mutable std::vector<Run> runs;
    mutable std::vector<std::size_t> starts;
    mutable std::vector<std::int64_t> lefts;
    mutable std::size_t knownStarts = 0;
    mutable std::size_t knownLefts = 0;
};
