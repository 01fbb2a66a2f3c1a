// LineMeasure: how a text field measures and draws its lines, whatever their
// length. It owns the field's font for measuring, the glyph face that
// mirrors that font (made when the first long line needs it), and the
// layouts of the long lines measured lately (LongLineCache).
//
// Three questions, asked the same way of every line: the width of a prefix,
// the offset nearest an x, and the part of the line to hand to the text
// engine. A short line is answered the plain way, by SDL_ttf on the line's
// bytes; a long one from its layout (LongLineLayout) where that is exact,
// so that an answer costs a few glyphs, not the line's length. Either way
// the answers are SDL_ttf's: the same widths, the same pixels.
#pragma once

#include "text/FontRegistry.h"
#include "text/LongLineCache.h"

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

class LineMeasure {
public:
    // A line of the field: its first byte in the text, its length, and how
    // to read its bytes as they are now. A long line with a layout is read
    // only near what is asked; others are read whole. The views read stay
    // good while the text does not change: once the line has been read whole
    // no part of it moves again.
    struct Line {
        int start = 0;
        std::size_t length = 0;
        LongLineLayout::LineReader read;
        std::string_view all() const { return read(0, length); }
    };

    // The part of a line to draw: its bytes [offset, end), the x at which to
    // draw them from where the whole line would be drawn, and the script to
    // shape them in (0 lets SDL_ttf pick it from the bytes).
    struct Part {
        std::size_t offset = 0;
        std::size_t end = 0;
        int x = 0;
        std::uint32_t script = 0;
    };

    // Measures with `font` from now on (none when null); forgets every
    // layout.
    void setFont(FontHandle font);
    // The lines are not the ones measured before (the field changed how it
    // splits its text): forgets every layout.
    void forgetLayouts();
    // The text had `len` bytes at `pos` replaced with `inserted`, which
    // `splits` lines; `lineAt` gives the bytes of a line now, by its start
    // and length (see LongLineCache::followEdit).
    void followEdit(int pos, int len, std::string_view inserted, bool splits,
                    const std::function<std::string_view(int start, int length)>& lineAt);

    // A frame draws the lines it holds (see LongLineCache): their layouts
    // stay until the next frame begins.
    void beginFrame();
    void hold(int start, int length);
    void endFrame();

    // The width of the first `n` bytes of `line`.
    int prefixWidth(const Line& line, std::size_t n) const;
    // The offset in `line` of the character boundary nearest `x` pixels
    // from its start; a tie goes left.
    int offsetAt(const Line& line, float x) const;
    // What of `line`, drawn from `textX`, to draw so that the pixels within
    // `clip` are those of the whole line.
    Part partToDraw(const Line& line, float textX, const SDL_Rect& clip) const;
    // How high `line` is drawn, ink included.
    int inkHeight(const Line& line) const;

private:
    friend class TextWidgetTestPeer;

    TTF_Font* ttf() const { return font ? font->ttf() : nullptr; }
    const LongLineLayout* layoutOf(const Line& line) const;
    int offsetFromX(std::string_view str, float targetX, const std::function<int(std::size_t)>& widthOf,
                    std::size_t low = 0, std::size_t high = std::string_view::npos) const;
    std::size_t drawnLength(const Line& line, float textX, const SDL_Rect& clip) const;
    LongLineLayout::DrawStart drawnStart(const Line& line, std::size_t end, float textX, const SDL_Rect& clip) const;
    bool asciiStaysInItsRow() const;

    FontHandle font;
    int fontHeight = 0;
    // The font's layout reproduced (null when it cannot be), and the
    // layouts of the long lines measured lately.
    mutable std::shared_ptr<const GlyphFace> glyphFace;
    mutable bool glyphFaceTried = false;
    mutable LongLineCache longLines;
};
