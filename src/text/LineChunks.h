// LineChunks: what a long line's layout keeps of the line, in chunks of
// about 64 bytes that start and end between glyphs. It owns
// - the summary of every chunk (Chunk: its length, where its shaping was
//   asked to end, its advance, its ink, its glyphs that leave the row, its
//   first character with a script, whether it shapes alike in the line's
//   other script), 48 bytes for about 64 bytes of line;
// - where each chunk starts, in bytes and in pen position, worked out on
//   demand from the first chunk on and forgotten from an edited chunk on,
//   so that an edit costs nothing for the chunks after it until something
//   past it is asked for;
// - the glyphs (the pen position of every byte) of the chunks used lately:
//   at most KEPT_RUNS, the least recently used forgotten first, one at a
//   time; the layout shapes a chunk whose glyphs are not kept again, from
//   the same bytes, which gives the same glyphs;
// - the edits shaped lately (RECENT_EDITS), with all that their shaping saw,
//   the script it was in and the chunks it made: undo and redo, or typing
//   and deleting a letter, shape the same bytes again and again.
// What to shape, and when, is the layout's (LongLineLayout); this unit
// only keeps and finds.
#pragma once

#include "text/GlyphFace.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class LineChunks {
public:
    // How many chunks keep their glyphs between uses, and how many edits
    // are remembered with what they shaped.
    static constexpr std::size_t KEPT_RUNS = 128;
    static constexpr std::size_t RECENT_EDITS = 8;

    // A run of the line's bytes, shaped; it starts and ends between glyphs.
    // What is kept of it for good; its glyphs are among the runs kept, by
    // its serial number, or shaped again.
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
        // Whether its bytes give the same glyphs in the line's other script
        // (see LongLineLayout).
        bool alikeInOther = false;
    };

    // A serial number no chunk had before.
    std::uint64_t newSerial() { return ++lastSerial; }

    // The chunks of a line laid out afresh, from its start on; every glyph
    // kept and every edit remembered is forgotten.
    void reset(std::vector<Chunk> made);
    // Puts `fresh` in place of chunks `first` to `last`. Most edits keep the
    // number of chunks; otherwise the ones after them move once.
    void splice(std::size_t first, std::size_t last, const std::vector<Chunk>& fresh);
    // Adds `more` after the last chunk; keeps only the first `count`.
    void append(const std::vector<Chunk>& more);
    void truncate(std::size_t count);

    std::size_t size() const { return chunks.size(); }
    bool empty() const { return chunks.empty(); }
    const Chunk& operator[](std::size_t c) const { return chunks[c]; }
    auto begin() const { return chunks.begin(); }
    auto end() const { return chunks.end(); }

    // Where chunks start: know(count) makes the first `count` known; start and
    // base then give chunk c's first byte and pen position.
    void know(std::size_t count);
    std::size_t start(std::size_t c) const { return starts[c]; }
    std::int64_t base(std::size_t c) const { return bases[c]; }
    // The chunk holding `byte` (within the line). Questions come in runs
    // about one place: the last answer is tried first.
    std::size_t chunkOf(std::size_t byte) { return holds(lastChunk, byte) ? lastChunk : searchChunk(byte); }
    // The chunk holding the last glyph whose pen is at most `limit` (a
    // limit of 0 at least).
    std::size_t chunkAtPen(std::int64_t limit);
    // The pen after the last glyph of the line (when it has chunks).
    std::int64_t advance();

    // The glyphs kept of chunk `serial`, now the most recently used; null
    // when they are not kept. The last ones asked for are at hand without a
    // look-up.
    const GlyphFace::Run* usedRun(std::uint64_t serial) {
        return serial == lastRunSerial ? lastRun.get() : lookUpRun(serial);
    }
    // Keeps `run` as the glyphs of chunk `serial`, first forgetting the
    // least recently used when as many as allowed are kept already.
    void keepRun(std::uint64_t serial, std::shared_ptr<const GlyphFace::Run> run);
    // Keeps the glyphs of at most `count` chunks (1 at least) from now on.
    void setKeptRuns(std::size_t count);
    std::size_t keptRunCount() const { return runs.size(); }

    // The chunks an edit shaped lately out of the bytes `seen` (whether they
    // reach the line's start and end) in `script`, asked to end at `ends` in
    // them (the first is where the chunks start); null when no edit
    // remembered did.
    const std::vector<Chunk>* shapedBefore(std::string_view seen, bool atStart, bool atEnd,
                                           const std::vector<std::size_t>& ends, std::uint32_t script) const;
    // Remembers what an edit shaped, in place of the oldest remembered.
    void rememberShaped(std::string_view seen, bool atStart, bool atEnd, std::vector<std::size_t> ends,
                        std::uint32_t script, const std::vector<Chunk>& made);

private:
    bool holds(std::size_t c, std::size_t byte) const {
        return c < knownChunks && byte >= starts[c] && byte < starts[c] + chunks[c].bytes;
    }
    std::size_t searchChunk(std::size_t byte);
    const GlyphFace::Run* lookUpRun(std::uint64_t serial);

    std::vector<Chunk> chunks;
    std::uint64_t lastSerial = 0;
    // Each chunk's first byte and pen position, known for the first
    // `knownChunks` chunks; the last chunk asked for by byte.
    std::vector<std::size_t> starts;
    std::vector<std::int64_t> bases;
    std::size_t knownChunks = 0;
    std::size_t lastChunk = 0;
    // The glyphs of the chunks used lately, by serial number, with their
    // last use; the last one asked for is at hand without a look-up.
    struct KeptRun {
        std::shared_ptr<const GlyphFace::Run> run;
        std::uint64_t used = 0;
    };
    std::size_t keptRuns = KEPT_RUNS;
    std::unordered_map<std::uint64_t, KeptRun> runs;
    std::uint64_t runClock = 0;
    std::uint64_t lastRunSerial = 0;
    std::shared_ptr<const GlyphFace::Run> lastRun;
    // Edits shaped lately.
    struct Shaped {
        std::string seen;
        bool atStart = false;
        bool atEnd = false;
        std::vector<std::size_t> ends;
        std::uint32_t script = 0;
        std::vector<Chunk> chunks;
    };
    std::array<Shaped, RECENT_EDITS> recent;
    std::size_t nextRecent = 0;
};
