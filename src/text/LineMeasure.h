// LineMeasure: how a text field measures and draws its lines, whatever their
// length. It owns the field's font for measuring, the glyph face that
// mirrors that font (made when the first long line needs it), and the
// layouts and tab runs of the long lines measured lately (LongLineCache,
// TabRunsCache).
//
// A line that holds tabs is measured and drawn as its runs between tabs,
// each standing on its tab stop (TabStops.h): each run is a line of its own
// to everything below, measured the short way or from its layout as its
// length says, and drawn as a part of its own. A long line's tab runs are
// remembered; a short line's are found again at each question.
//
// Three questions, asked the same way of every line: the width of a prefix,
// the offset nearest an x, and the part of the line to hand to the text
// engine. A short line is answered the plain way, by SDL_ttf on the line's
// bytes; a line of 2 KB or more from its layout (LongLineLayout) where that
// is exact, so that an answer costs a few glyphs, not the line's length.
// Either way the answers are SDL_ttf's: the same widths, the same pixels.
// The field's font gets the fallback fonts its text needs as the text
// changes (FallbackFonts.h); once it has another, the face and every layout
// are made afresh, as they may draw a character from another font now.
//
// A line the layout declines is measured the plain way from its start, in
// time proportional to how far along it the cursor or the view is. Drawing
// such a line still stops a little past the field's right edge where that
// cannot change a pixel (see drawnLength in LineMeasure.cpp for when).
#pragma once

#include "text/FontRegistry.h"
#include "text/GlyphFace.h"
#include "text/LineReader.h"
#include "text/LongLineCache.h"
#include "text/LongLineLayout.h"
#include "text/TabStops.h"

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class LineMeasure {
public:
    // The part of a line to draw: its bytes [offset, end), the x at which to
    // draw them from where the whole line would be drawn, and the script to
    // shape them in (0 lets SDL_ttf pick it from the bytes).
    struct Part {
        std::size_t offset = 0;
        std::size_t end = 0;
        int x = 0;
        std::uint32_t script = 0;
    };
    using Parts = std::vector<Part>;

    // Measures with `font` from now on (none when null); forgets every
    // layout.
    void setFont(FontHandle font);
    // The lines are not the ones measured before (the field changed how it
    // splits its text): forgets every layout.
    void forgetLayouts();
    // The text had `len` bytes at `pos` replaced with `inserted`, which
    // `splits` lines; `edited` reads the line that holds `pos` now (see
    // LongLineCache::followEdit).
    void followEdit(int pos, int len, std::string_view inserted, bool splits, const LineReader& edited);

    // A frame draws the lines it holds (see LongLineCache): their layouts
    // stay until the next frame begins, and one laid out again after a
    // change of script (see LongLineLayout) is laid out a frame's share
    // further.
    void beginFrame();
    void hold(const LineReader& line);
    void endFrame();

    // Each question takes `line`, a reader of the line as it is now (see
    // LineReader.h), and reads it during the call only. A long line with a
    // layout is read only near what is asked; others are read whole.

    // The width of the first `n` bytes of `line`, tabs at their stops.
    int prefixWidth(const LineReader& line, std::size_t n) const;
    // The offset in `line` of the character boundary nearest `x` pixels
    // from its start; a tie goes left. A tab is a character spanning from
    // the end of the run before it to its stop.
    int offsetAt(const LineReader& line, float x) const;
    // What of `line`, drawn from `textX`, to draw so that the pixels within
    // `clip` are those of the whole line: one part, or a part for each run
    // between tabs that reaches into the clip (every run for a clip of
    // negative width), left to right; none for a line of tabs alone.
    Parts partsToDraw(const LineReader& line, float textX, const SDL_Rect& clip) const;
    // How high `line`, drawn from `textX`, is drawn within `clip`, ink
    // included: a line with tabs, as high as its runs that reach into the
    // clip (each drawn on its own), others as high as the whole line.
    int inkHeight(const LineReader& line, float textX, const SDL_Rect& clip) const;

    // The face that mirrors the font (null until a long line needed it, and
    // when the font cannot be mirrored), and the layouts remembered.
    const GlyphFace* face() const { return glyphFace.get(); }
    const LongLineCache& layouts() const { return longLines; }
    // Lowers or raises the bounds on the layouts and tab runs remembered (see
    // LongLineCache::setBounds).
    void setLayoutBounds(std::size_t lines, std::size_t bytes) {
        longLines.setBounds(lines, bytes);
        tabbedLines.setBounds(lines, bytes);
    }

private:
    TTF_Font* ttf() const { return font ? font->ttf() : nullptr; }
    const TabRuns& tabRunsOf(const LineReader& line, std::optional<TabRuns>& made) const;
    TabRuns::RunWidth runWidth(const LineReader& line) const;
    int tabbedPrefixWidth(const LineReader& line, const TabRuns& runs, std::size_t n) const;
    int tabbedOffsetAt(const LineReader& line, const TabRuns& runs, float x) const;
    struct RunRange {
        std::size_t first;
        std::size_t last;
    };
    RunRange runsInClip(const TabRuns& runs, const TabRuns::RunWidth& width, float textX, const SDL_Rect& clip) const;
    Parts tabbedParts(const LineReader& line, const TabRuns& runs, float textX, const SDL_Rect& clip) const;
    int plainInkHeight(const LineReader& line) const;
    int plainPrefixWidth(const LineReader& line, std::size_t n) const;
    int plainOffsetAt(const LineReader& line, float x) const;
    Part plainPart(const LineReader& line, float textX, const SDL_Rect& clip) const;
    const LongLineLayout* layoutOf(const LineReader& line) const;
    int offsetFromX(const LineReader& line, float targetX, std::size_t low, std::size_t high) const;
    std::size_t drawnLength(const LineReader& line, float textX, const SDL_Rect& clip) const;
    LongLineLayout::DrawStart drawnStart(const LineReader& line, std::size_t end, float textX,
                                         const SDL_Rect& clip) const;
    bool asciiStaysInItsRow() const;
    void followFallbacks() const;

    FontHandle font;
    int fontHeight = 0;
    int tabStop = 1;
    // The font's layout reproduced (null when it cannot be), and the
    // layouts of the long lines measured lately.
    mutable std::shared_ptr<const GlyphFace> glyphFace;
    mutable bool glyphFaceTried = false;
    // The font's count of fallback fonts given (FallbackFonts.h) that the
    // face and the layouts were made with.
    mutable std::uint64_t fallbackGeneration = 0;
    mutable LongLineCache longLines;
    // The tab runs of the long lines measured lately; a run a layout above
    // is made of is a line of its own there, known by its first byte.
    mutable TabRunsCache tabbedLines;
};
