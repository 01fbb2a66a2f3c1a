// LongLineLayout: where SDL_ttf places the glyphs of one long line of plain
// text, remembered in chunks, so that measuring a prefix of the line,
// finding the offset at a point and choosing the part of the line to draw
// cost a few glyphs, not a walk over the whole line.
//
// SDL_ttf puts each glyph at the floor of its pen position, the sum in 1/64
// pixel of the advances before it. Because the pen keeps its fractions, a
// part of a line laid out on its own lands on other pixels than the same
// part inside the line, and SDL_ttf reports whole pixels only. So the layout
// shapes the line itself with a GlyphFace (which mirrors SDL_ttf's shaping
// and ink, see GlyphFace.h) and keeps the exact pen position of every glyph.
//
// SDL_ttf shapes a whole string in one script, the one of its first
// character that has a script of its own. Within it, what shaping does
// reaches only a few bytes: kerning moves a glyph by its neighbour,
// ligatures ("fi") join neighbours into one glyph. The layout shapes the
// line in chunks in the line's script, each seeing a few bytes past its
// end, ends chunks between glyphs, and after an edit shapes again only the
// chunks around it.
//
// It keeps no copy of the line: the caller hands a reader of the line to
// every call that reads it, and only the bytes near what is asked are read.
// Of each chunk it keeps a summary (its length, its advance, its ink and the
// first character with a script), about one byte per byte of the line
// together; the pen position of every glyph it keeps only for the chunks
// used lately (KEPT_RUNS), and shapes a chunk again, from the same bytes,
// when it is asked for once more.
//
// It declines what it is not sure to reproduce, and the caller then measures
// the plain way: a line that is not well-formed UTF-8, holds a control
// character other than a tab or more than two default ignorable characters
// in a row, is in a script written top to bottom, or is shaped into
// anything but one glyph per run of characters placed by its advance alone
// (a combining mark set on its letter by an offset; a joiner's empty glyph
// is let through).
//
// A line in a right to left script (Arabic, Hebrew, or led by them) is
// shaped right to left as a whole, Latin words and numbers in it too:
// SDL_ttf then places each glyph by the advances of the glyphs after it.
// The layout keeps glyphs in reading order either way and works out the
// places from the end (see rightToLeftWidth, rightToLeftDrawRange).
#pragma once

#include "text/GlyphFace.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class LongLineLayout {
public:
    // How many chunks keep their glyphs between uses.
    static constexpr std::size_t KEPT_RUNS = 128;

    // How the layout reads its line: `count` bytes from byte `from`, as a
    // view good until the next read. Only the bytes near what is asked are
    // read, unless the layout must be made afresh.
    using LineReader = std::function<std::string_view(std::size_t from, std::size_t count)>;
    // A reader of a line held whole.
    static LineReader whole(std::string_view line);

    // Lays `line` out with `face`; usable() tells whether it could.
    LongLineLayout(const GlyphFace& face, std::string_view line);

    // Keeps the glyphs of at most `count` chunks (1 at least) from now on:
    // fewer make the layout shape chunks again more often.
    void setKeptRuns(std::size_t count) { keptRuns = std::max<std::size_t>(count, 1); }

    bool usable() const { return ok; }
    std::size_t size() const { return length; }
    // Whether every glyph of the line keeps inside its row: a glyph above
    // the ascent or below the descent moves or grows the whole line as
    // SDL_ttf draws it.
    bool staysInRow() const { return ok && outOfRow == 0; }
    // Whether a part of the line drawn from drawStart up to firstGlyphFrom
    // shows what the whole line would: its glyphs keep in their row, and it
    // is laid out left to right (right to left, see rightToLeftDrawRange).
    bool drawsInParts() const { return staysInRow() && !rightToLeft; }
    bool drawsRightToLeftInParts() const { return staysInRow() && rightToLeft; }

    // Every call below takes `read`, the reader of the line as it is now
    // (the one laid out); the layout reads it during the call only.

    // The line had `removed` bytes at `pos` replaced with `inserted`: shapes
    // again only the chunks around the edit.
    void replace(std::size_t pos, std::size_t removed, std::string_view inserted, const LineReader& read);

    // The width SDL_ttf gives the first `n` bytes of the line, or -1 when
    // SDL_ttf would shape that prefix unlike the line (in another script: it
    // ends before the line's first character with a script of its own), or
    // `n` cuts a character.
    int prefixWidth(const LineReader& read, std::size_t n) const;

    // The first byte, from the start of a glyph, whose glyph's pen lies at
    // or right of pixel `x`; the line's length when none does.
    std::size_t firstGlyphFrom(const LineReader& read, int x) const;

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
    DrawStart drawStart(const LineReader& read, int clipLeft, std::size_t end) const;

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
    DrawRange rightToLeftDrawRange(const LineReader& read, int clipLeft, int clipRight, int margin) const;

private:
    // A run of the line's bytes, shaped; it starts and ends between glyphs.
    // What the layout keeps of it for good; its glyphs are among the runs
    // kept, by its serial number, or shaped again.
    struct Chunk {
        std::uint64_t serial = 0;  // new for every chunk made
        std::int64_t advance = 0;  // the pen after its last glyph
        std::uint32_t bytes = 0;
        std::uint32_t shapedTo = 0;  // where shaping was asked to end it, from its start
        std::int32_t inkLeft = 0;    // leftmost ink of its glyphs, from their pens
        std::int32_t inkRight = 0;   // rightmost ink of its glyphs, from their pens
        std::uint32_t outOfRow = 0;  // its glyphs that leave the row
        // Its first character with a script of its own (0 for none), from
        // its start.
        std::uint32_t strongScript = 0;
        std::uint32_t strongAt = 0;
    };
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
    // The line's reader for the length of one public call.
    class Reading;

    void layOut(std::string_view line);
    std::size_t shapeRange(std::string_view bytes, std::size_t from, const std::vector<std::size_t>& ends,
                           bool textIsLine, bool keep, std::vector<Chunk>& out);
    void followEditWhileDeclined(std::size_t pos, std::size_t removed, std::string_view inserted,
                                 const LineReader& read);
    bool keepsScript(std::size_t pos, std::size_t removed, std::string_view inserted, const LineReader& read,
                     std::size_t& newFirstStrong) const;
    longline::ScriptGuess scriptAfterEdit(std::size_t pos, std::size_t removed, std::size_t inserted,
                                          const LineReader& read) const;
    bool editLeavesPlainText(std::size_t pos, std::size_t inserted, std::size_t newLength,
                             const LineReader& read) const;
    void splice(std::size_t first, std::size_t last, std::vector<Chunk>& fresh);
    std::size_t shapeEdited(const LineReader& read, std::size_t newLength, std::size_t from,
                            const std::vector<std::size_t>& ends, std::vector<Chunk>& out);
    std::vector<std::size_t> keptEnds(std::size_t first, std::size_t last, std::size_t pos, std::size_t removed,
                                      std::size_t inserted) const;
    void widenInk(const Chunk& chunk);
    const GlyphFace::Run& runOf(std::size_t c) const;
    void keepRun(std::uint64_t serial, std::shared_ptr<const GlyphFace::Run> run) const;
    // Whether SDL_ttf shapes the first `n` bytes on their own as it shapes
    // the line: in the same script.
    bool shapedAsLine(std::size_t n) const;
    void knowChunks(std::size_t count) const;
    std::size_t chunkOf(std::size_t byte) const;
    std::size_t chunkAtPen(std::int64_t limit) const;
    std::int64_t pen(std::size_t byte) const;
    std::uint32_t glyphAt(std::size_t byte) const;
    std::size_t glyphStart(std::size_t byte) const;
    std::int64_t advanceInLine(std::size_t byte) const;
    Tail prefixTail(std::size_t n) const;
    int inkLeft(std::size_t from, std::size_t end) const;
    int inkRight(std::size_t before, int right) const;
    int leftToRightWidth(const Tail& tail) const;
    int rightToLeftWidth(const Tail& tail) const;
    int rightToLeftInkRight(const Tail& tail) const;
    int rightToLeftInkLeft(const Tail& tail, std::size_t from) const;
    std::size_t nextGlyph(std::size_t byte) const;
    bool endsWithBlank(std::size_t n) const;
    char byteAt(std::size_t byte) const;
    std::int64_t glyphEnd(std::size_t byte) const;
    std::size_t firstGlyphAtPen(std::int64_t target) const;
    int widthOf(std::size_t n) const;
    DrawStart startOfDrawing(int clipLeft, std::size_t end) const;
    DrawRange rightToLeftRange(int clipLeft, int clipRight, int margin) const;

    const GlyphFace* face;
    std::size_t length = 0;
    // The script the whole line is shaped in (0 for none) and where its
    // first character with a script of its own is.
    std::uint32_t script = 0;
    bool rightToLeft = false;
    std::size_t firstStrong = 0;
    std::size_t outOfRow = 0;
    // Cleared, too, should a chunk shaped again come out unlike the first
    // time (it never should): the layout then declines from there on.
    mutable bool ok = false;
    // Why a line is declined: the first byte of what the layout does not
    // take (from a chunk's start when shaping declined), or BY_SCRIPT for a
    // right to left line.
    static constexpr std::size_t BY_SCRIPT = static_cast<std::size_t>(-2);
    std::size_t declinedAt = 0;
    std::vector<Chunk> chunks;
    std::uint64_t nextSerial = 0;
    // Each chunk's first byte and pen position, known for the first
    // `knownChunks` chunks.
    mutable std::vector<std::size_t> starts;
    mutable std::vector<std::int64_t> bases;
    mutable std::size_t knownChunks = 0;
    mutable std::size_t lastChunk = 0;
    int lineInkLeft = 0;
    int lineInkRight = 0;
    // The glyphs of the chunks used lately, by serial number, with their
    // last use; the last one asked for is at hand without a look-up.
    struct KeptRun {
        std::shared_ptr<const GlyphFace::Run> run;
        std::uint64_t used = 0;
    };
    std::size_t keptRuns = KEPT_RUNS;
    mutable std::unordered_map<std::uint64_t, KeptRun> runs;
    mutable std::uint64_t runClock = 0;
    mutable std::uint64_t lastRunSerial = 0;
    mutable std::shared_ptr<const GlyphFace::Run> lastRun;
    // Edits shaped lately: all that their shaping saw (the bytes from
    // EDIT_REACH before the first chunk to as far after the last, whether
    // those reach the line's start and end, where the chunks were to start
    // and end in them) and the chunks made. Undo and redo, or typing and
    // deleting a letter, shape the same bytes again and again.
    struct Shaped {
        std::string seen;
        bool atStart = false;
        bool atEnd = false;
        std::vector<std::size_t> ends;  // the first is where the chunks start
        std::vector<Chunk> chunks;
    };
    std::array<Shaped, 8> recent;
    std::size_t nextRecent = 0;
    // The line's reader during a public call (see Reading).
    mutable const LineReader* reader = nullptr;
};
