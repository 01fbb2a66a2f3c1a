// LongLineLayout: where SDL_ttf places the glyphs of one long line of plain
// text, remembered in chunks, so that measuring a prefix of the line,
// finding the offset at a point and choosing the part of the line to draw
// cost a few glyphs, not a walk over the whole line: a line of a megabyte
// edits, clicks and draws about as fast as a short one, on exactly the
// pixels and offsets of the plain way. It owns the line's script, its
// direction, why it declines, and the following of edits; what it keeps of
// the chunks is LineChunks', which text it takes PlainText's, the script
// rules ScriptRules', and the shaping GlyphFace's.
//
// Contents: why a layout, what it takes and declines, how edits are
// followed, how a part of the line is drawn.
//
// Why. SDL_ttf puts each glyph at the floor of its pen position, the sum in
// 1/64 pixel of the advances before it. Because the pen keeps its
// fractions, a part of a line laid out on its own lands on other pixels
// than the same part inside the line, and SDL_ttf reports whole pixels
// only. So the layout shapes the line itself with a GlyphFace (which mirrors
// SDL_ttf's shaping and ink with the same HarfBuzz and FreeType, see
// GlyphFace.h) and keeps the exact pen position of every glyph.
//
// SDL_ttf shapes a whole string in one script, the one of its first
// character that has a script of its own (ScriptRules). Within it, what
// shaping does reaches only a few bytes (GlyphFace::SHAPING_CONTEXT, 8):
// kerning moves a glyph by its neighbour, ligatures ("fi") join neighbours
// into one glyph. The layout shapes the line in chunks of about 64 bytes in
// the line's script, each seeing a few bytes past its end, ends chunks
// between glyphs, and after an edit shapes again only the chunks around it.
// An edit that changes the line's script changes the shaping of every
// chunk in principle (the font may kern or join otherwise in another
// script), so the line is laid out again (below), with one exception: a
// line with no script of its own (numbers and punctuation) is shaped in
// Latin too, chunk by chunk, and each chunk notes whether its glyphs come
// out alike; a letter typed into such a line, and deleted again, then
// shapes only the chunks around it as long as every other chunk is alike
// (otherScript).
//
// Laying out again, a part at a time. Any other change of script (an
// Arabic letter typed before a Latin line's first letter, a Greek one into
// a line of numbers) shapes nothing at the keystroke: the layout starts its
// chunks afresh in the new script and lays the line out again as it is
// asked, only as far as a question needs (a prefix, a pen position), and a
// frame's share further at each frame the line is in view (layOutFurther).
// An edit before the part laid out so far takes back the chunks it reaches.
// Until the whole line is laid out again, its glyphs are taken to keep in
// their row when they kept in it before the change (the same characters,
// shaped in another script), and a right to left line, whose pixels at the
// left are those of its end, draws its end from a layout of the end alone
// (endPiece): a glyph stands there by the advances of the glyphs after it,
// which the end piece holds, and only its first glyphs, which shape without
// the line before them, differ from the line's. A question that needs the
// whole line (the part of a right to left line far from its end) lays it
// out whole then.
//
// What it takes. Left to right and right to left lines (Arabic, Hebrew, or
// led by them), tabs (a glyph like any other to SDL_ttf; a text field
// hands it only the runs between tabs, see TabStops.h), characters of no
// width and ones the shaper widens: the last glyph of a prefix is shaped
// again as a string's end, so it takes the advance the shaper gives it
// there. It declines what it is not sure to reproduce, and the caller then
// measures the plain way: a line that is not plain text (PlainText.h: not
// well-formed UTF-8, a control character other than a tab, more than two
// default ignorable characters in a row), is in a script written either way
// (ScriptRules), or is shaped into anything but one glyph per run of
// characters placed by its advance alone (a combining mark set on its
// letter by an offset; a joiner's empty glyph is let through); and no
// layout is made with a font GlyphFace does not mirror.
//
// Reading and edits. It keeps no copy of the line: the caller hands a
// reader of the line (LineReader.h) to every call that reads it, and only
// the bytes near what is asked are read: an edit, the end of a prefix, a
// chunk to shape again; only making a layout afresh reads the line whole.
// Of each chunk it keeps a summary, about one byte per byte of the line
// together, and the glyphs of the chunks used lately (LineChunks). A chunk
// asked for again is shaped again from the same bytes, which gives the same
// glyphs: an edit shapes again every chunk whose shaping sees it (EDIT_REACH:
// the 8 bytes of context, the five characters either side that HarfBuzz
// keeps as context, and room for a character cut at the ends, 39 bytes), and
// a chunk that came out otherwise would make the layout decline from then
// on. A declined line stays declined after an edit far before what it was
// declined for, without being looked at again.
//
// Drawing a part. A part of a line is drawn in the script of the whole line
// (TTF_SetTextScript, shapingScript), so it can start and stop anywhere.
// Left to right it starts at a glyph whose pen lies on a whole pixel, just
// left of the view (drawStart), and stops a little past it
// (firstGlyphFrom). A line in a right to left script is shaped right to
// left as a whole, Latin words and numbers in it too: SDL_ttf then places
// each glyph by the advances of the glyphs after it. The layout keeps
// glyphs in reading order either way and works out the places from the end:
// the part ends, left of the view, where those advances (the part's last
// glyphs shaped as a string's end) add up to whole pixels, and is drawn
// shifted by as much; a text object leaves out the spaces and tabs that end
// its text, so the line is taken without them and a part never ends with
// one (rightToLeftDrawRange). Drawing a part needs every glyph of the line
// to keep inside its row (staysInRow: a taller one moves the whole line).
// On the software renderer, where joined Arabic letters overlap, a part
// blends a level apart from the whole line in some pixels; the render tests
// allow that one level for right to left lines.
//
// The layout is fuzzed against SDL_ttf itself: tests/fuzz/long_line_fuzz.cpp
// (`make fuzz`).
#pragma once

#include "text/GlyphFace.h"
#include "text/LineChunks.h"
#include "text/LineReader.h"
#include "text/ScriptRules.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class LongLineLayout {
public:
    // Lays `line` out with `face`; usable() tells whether it could.
    LongLineLayout(const GlyphFace& face, std::string_view line);

    // Keeps the glyphs of at most `count` chunks (1 at least) from now on:
    // fewer make the layout shape chunks again more often.
    void setKeptRuns(std::size_t count) { chunks.setKeptRuns(count); }
    // How many chunks keep their glyphs now.
    std::size_t keptRunCount() const { return chunks.keptRunCount(); }
    // The bytes of the chunks shaped since the layout was made: laying the
    // line out, following edits, and shaping again chunks whose glyphs were
    // not kept. What an edit adds is what it cost.
    std::size_t bytesShaped() const { return shapedBytes; }

    bool usable() const { return ok; }
    std::size_t size() const { return length; }
    // Whether the whole line is laid out (not after a change of script, until
    // it is laid out again); layOutFurther shapes up to `bytes` more of it,
    // layOutWhole the rest.
    bool laidOutWhole() const { return laidTo == length; }
    void layOutFurther(const LineReader& line, std::size_t bytes) const;
    void layOutWhole(const LineReader& line) const { layOutFurther(line, length - laidTo); }
    // Whether every glyph of the line keeps inside its row: a glyph above
    // the ascent or below the descent moves or grows the whole line as
    // SDL_ttf draws it. Taken from before a change of script for the part
    // not laid out again yet.
    bool staysInRow() const { return ok && outOfRow == 0 && (laidOutWhole() || keptRowBefore); }
    // Whether a part of the line drawn from drawStart up to firstGlyphFrom
    // shows what the whole line would: its glyphs keep in their row, and it
    // is laid out left to right (right to left, see rightToLeftDrawRange).
    bool drawsInParts() const { return staysInRow() && !rightToLeft; }
    bool drawsRightToLeftInParts() const { return staysInRow() && rightToLeft; }

    // Every call below takes `line`, a reader of the line as it is now (the
    // one laid out, see LineReader.h); the layout reads it during the call
    // only. A line laid out again is laid out as far as the call needs.

    // The line had `removed` bytes at `pos` replaced with `inserted`: shapes
    // again only the chunks around the edit.
    void replace(std::size_t pos, std::size_t removed, std::string_view inserted, const LineReader& line);

    // The width SDL_ttf gives the first `n` bytes of the line, or -1 when
    // SDL_ttf would shape that prefix unlike the line (in another script: it
    // ends before the line's first character with a script of its own), or
    // `n` cuts a character.
    int prefixWidth(const LineReader& line, std::size_t n) const;

    // The first byte, from the start of a glyph, whose glyph's pen lies at
    // or right of pixel `x`; the line's length when none does.
    std::size_t firstGlyphFrom(const LineReader& line, int x) const;

    // The script SDL_ttf shapes the whole line in, as an ISO 15924 tag (0
    // when no character has a script of its own). A part of the line drawn
    // on its own in this script is shaped as inside the line, whatever
    // characters it starts with.
    std::uint32_t shapingScript() const { return script; }

    // Where to start drawing the first `end` bytes of the line so that
    // nothing right of pixel `clipLeft` (from where the whole would be drawn)
    // is lost: the offset, and the x at which the bytes from there to `end`,
    // drawn on their own in the line's script, put every glyph on the pixels
    // the whole would.
    struct DrawStart {
        std::size_t offset = 0;
        int x = 0;
    };
    DrawStart drawStart(const LineReader& line, int clipLeft, std::size_t end) const;

    // For a line laid out right to left: the bytes to draw so that every
    // pixel from `clipLeft` to `clipRight` (from where the whole line would
    // be drawn) is the whole line's, and the x at which to draw them on
    // their own in the line's script. Glyphs within `margin` pixels of the
    // clip are drawn too. The whole line when no part will do.
    struct DrawRange {
        std::size_t offset = 0;
        std::size_t end = 0;
        int x = 0;
    };
    DrawRange rightToLeftDrawRange(const LineReader& line, int clipLeft, int clipRight, int margin) const;

private:
    using Chunk = LineChunks::Chunk;
    // One glyph placed: its pen position from the line's start.
    struct Placed {
        std::int64_t pen;
        std::int64_t end;  // the pen after it
        std::uint32_t id;
    };
    // The glyphs that end a prefix, from byte `start` on, and the pen after
    // them; not ok when they could not be shaped.
    struct Tail {
        bool ok = false;
        std::size_t start = 0;
        std::vector<Placed> glyphs;
        std::int64_t end = 0;
    };

    // Laying out
    LongLineLayout(const GlyphFace& face, std::string_view text, std::uint32_t script);
    void layOut(std::string_view line, const scriptrules::ScriptGuess& guess);
    void startAfresh(const scriptrules::ScriptGuess& guess);
    void layOutPast(const LineReader& line, std::size_t byte) const;
    void layOutToPen(const LineReader& line, std::int64_t target) const;
    void countIn(const Chunk& chunk) const;
    void countOut(const Chunk& chunk) const;
    std::size_t shapeRange(std::string_view bytes, std::size_t from, const std::vector<std::size_t>& ends,
                           bool textIsLine, bool keep, std::vector<Chunk>& out) const;
    bool shapesAlike(std::string_view bytes, std::size_t from, std::size_t to, bool textIsLine,
                     const GlyphFace::Run& run) const;
    const GlyphFace::Run& runOf(const LineReader& line, std::size_t c) const;

    // Following edits
    void followEditWhileDeclined(std::size_t pos, std::size_t removed, std::string_view inserted,
                                 const LineReader& line);
    void followEditWhileLayingOut(std::size_t pos, std::size_t removed, std::string_view inserted,
                                  std::size_t newLength, const LineReader& line);
    scriptrules::ScriptGuess scriptAfter(std::size_t pos, std::size_t removed, std::string_view inserted,
                                         const LineReader& line) const;
    scriptrules::ScriptGuess scriptAfterEdit(std::size_t pos, std::size_t removed, std::size_t inserted,
                                             const LineReader& line) const;
    std::size_t shapeEdited(const LineReader& line, std::size_t newLength, std::size_t from,
                            const std::vector<std::size_t>& ends, std::vector<Chunk>& out);
    std::vector<std::size_t> keptEnds(std::size_t first, std::size_t last, std::size_t pos, std::size_t removed,
                                      std::size_t inserted) const;
    void splice(std::size_t first, std::size_t last, const std::vector<Chunk>& fresh);

    // Glyphs and pens
    std::int64_t pen(const LineReader& line, std::size_t byte) const;
    std::uint32_t glyphAt(const LineReader& line, std::size_t byte) const;
    std::size_t glyphStart(const LineReader& line, std::size_t byte) const;
    std::size_t nextGlyph(const LineReader& line, std::size_t byte) const;
    std::int64_t glyphEnd(const LineReader& line, std::size_t byte) const;
    std::int64_t advanceInLine(const LineReader& line, std::size_t byte) const;
    std::size_t firstGlyphAtPen(const LineReader& line, std::int64_t target) const;
    Tail prefixTail(const LineReader& line, std::size_t n) const;
    bool endsWithBlank(const LineReader& line, std::size_t n) const;
    static char byteAt(const LineReader& line, std::size_t byte);

    // Widths
    // Whether SDL_ttf shapes the first `n` bytes on their own as it shapes
    // the line: in the same script.
    bool shapedAsLine(std::size_t n) const;
    int widthOf(const LineReader& line, std::size_t n) const;
    int inkLeft(const LineReader& line, std::size_t from, std::size_t end) const;
    int inkRight(const LineReader& line, std::size_t before, int right) const;
    int leftToRightWidth(const LineReader& line, const Tail& tail) const;
    int rightToLeftWidth(const LineReader& line, const Tail& tail) const;
    int rightToLeftInkRight(const LineReader& line, const Tail& tail) const;
    int rightToLeftInkLeft(const LineReader& line, const Tail& tail, std::size_t from) const;

    // Drawing
    DrawStart startOfDrawing(const LineReader& line, int clipLeft, std::size_t end) const;
    DrawRange rightToLeftRange(const LineReader& line, int clipLeft, int clipRight, int margin) const;
    bool endRange(const LineReader& line, int clipLeft, int clipRight, int margin, DrawRange& range) const;

    const GlyphFace* face;
    std::size_t length = 0;
    // The script the whole line is shaped in (0 for none) and where its
    // first character with a script of its own is.
    std::uint32_t script = 0;
    bool rightToLeft = false;
    std::size_t firstStrong = 0;
    // The line is laid out up to here (its length once laid out whole; see
    // "Laying out again"). What the chunks laid out hold, counted as they
    // are laid out: their glyphs out of the row, and below, those unlike in
    // the other script and the ink bounds.
    mutable std::size_t laidTo = 0;
    mutable std::size_t outOfRow = 0;
    // Whether the glyphs of the line kept in their row before its script
    // changed.
    bool keptRowBefore = true;
    // The line's other script: Latin for a line with no script of its own
    // (a letter typed into it most likely brings Latin), the script it had
    // when an edit moved it to Latin from none, or its own script (no
    // other). Each chunk tells whether it shapes alike in both; this many
    // do not.
    std::uint32_t otherScript = 0;
    mutable std::size_t unlikeInOther = 0;
    mutable std::size_t shapedBytes = 0;
    // Cleared, too, should a chunk shaped again come out unlike the first
    // time (it never should): the layout then declines from there on.
    mutable bool ok = false;
    // Why a line is declined: the first byte of what the layout does not
    // take (from a chunk's start when shaping declined), or BY_SCRIPT for a
    // line in a script written either way.
    static constexpr std::size_t BY_SCRIPT = static_cast<std::size_t>(-2);
    mutable std::size_t declinedAt = 0;
    mutable int lineInkLeft = 0;
    mutable int lineInkRight = 0;
    // The end of a right to left line laid out on its own, while the line is
    // laid out again: from byte endPieceFrom on. Made when first drawn,
    // forgotten at an edit.
    mutable std::shared_ptr<const LongLineLayout> endPiece;
    mutable std::size_t endPieceFrom = 0;
    // The chunks, where they start, and the glyphs and edits kept; the
    // queries, const to the caller, work out starts and keep glyphs.
    mutable LineChunks chunks;
};
