// The long-line layout (see LongLineLayout.h).
//
// Sections, in order:
//   Laying out         - the whole line in chunks; a chunk's glyphs, kept or
//                        shaped again
//   Following edits    - replace, which shapes again the chunks an edit
//                        reaches, and what it asks: the script, plain text,
//                        edits shaped lately, where chunks end
//   Glyphs and pens    - where each glyph of the line lies; the glyphs that
//                        end a prefix
//   Widths             - prefixWidth, left to right and right to left
//   Offsets and parts  - firstGlyphFrom, drawStart, rightToLeftDrawRange
#include "text/LongLineLayout.h"

#include "base/Utf8.h"
#include "text/PlainText.h"

#include <hb.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

using scriptrules::guessScript;
using scriptrules::ScriptGuess;
using utf8::isContinuation;

constexpr std::size_t SHAPING_CONTEXT = GlyphFace::SHAPING_CONTEXT;
int floorPixel(std::int64_t pen) { return GlyphFace::floorPixel(pen); }

// Bytes per chunk: an edit shapes its chunk again, so this bounds what one
// keystroke costs.
constexpr std::size_t CHUNK_BYTES = 64;
// How far the shaping of a chunk looks past it: the context shaped with it
// (SHAPING_CONTEXT, rounded up to a character: 3 more bytes), and the five
// characters either side of that which HarfBuzz keeps as the text around
// what it shapes (5 * 4 bytes), with room for a character cut at the ends
// of what is read (8). A chunk further than this from an edit shapes as
// before it, and bytes this far around the chunks shaped are all that
// shaping them reads. Kerning and ligatures need only the shaped context;
// the text around it matters to the joining of Arabic letters (and the
// other joining scripts), which join across characters of no width: two
// tag characters are 8 bytes, so a right to left chunk's first letter can
// join with one up to 12 bytes back, past the 8 shaped with it. With less
// around it (8, say), such a chunk shaped again comes out with other glyphs
// and the layout declines from there on; an edit that far away and not
// followed would leave the chunk's kept glyphs wrong. About 16 would do
// for that; the reach covers all that HarfBuzz looks at, which costs a few
// bytes more read per chunk.
constexpr std::size_t EDIT_REACH = SHAPING_CONTEXT + 3 + 5 * 4 + 8;
// How much further a question lays a line out that is laid out again, at
// the least, and at most at a time when it looks for a pen position.
constexpr std::size_t LAY_OUT_STEP = 4096;
constexpr std::size_t LAY_OUT_STEP_MAX = std::size_t{1} << 20;
// The end of a right to left line laid out on its own first, and at most
// (see endRange).
constexpr std::size_t END_PIECE_BYTES = 4096;
constexpr std::size_t END_PIECE_MAX = std::size_t{256} << 10;
// How far back from the clip drawing may start, in bytes.
constexpr std::size_t DRAW_START_SEARCH = 4096;
// A plain line's place of decline.
constexpr std::size_t NOWHERE = plaintext::NOWHERE;
// What shapeRange returns when shaping declined.
constexpr std::size_t FAILED = static_cast<std::size_t>(-1);

}  // namespace

// ---------------------------------------------------------------------------
// Laying out

LongLineLayout::LongLineLayout(const GlyphFace& f, std::string_view line) : face(&f) {
    layOut(line, guessScript(line));
}

// A layout of `text` shaped in `inScript`, as a part of a line in that
// script is: the end of a line laid out again (see endRange).
LongLineLayout::LongLineLayout(const GlyphFace& f, std::string_view text, std::uint32_t inScript) : face(&f) {
    layOut(text, {inScript, 0});
}

void LongLineLayout::layOut(std::string_view line, const ScriptGuess& guess) {
    length = line.size();
    keptRowBefore = true;
    declinedAt = plaintext::plainTextEnd(line);
    if (declinedAt == NOWHERE && scriptrules::isWrittenEitherWay(guess.script)) declinedAt = BY_SCRIPT;
    ok = declinedAt == NOWHERE;
    startAfresh(guess);
    if (!ok) {
        laidTo = length;
        return;
    }
    layOutWhole(WholeLine(line));
}

// Starts the chunks afresh in the script of `guess`, nothing laid out, with
// room (for a line the layout takes) for them all and for the chunks that
// edits add: an edit that splits a chunk then moves the chunks after it
// within the vectors, instead of copying all of them to a larger one.
void LongLineLayout::startAfresh(const ScriptGuess& guess) {
    script = guess.script;
    firstStrong = guess.at;
    otherScript = script == HB_SCRIPT_INVALID ? static_cast<std::uint32_t>(HB_SCRIPT_LATIN) : script;
    rightToLeft = scriptrules::isRightToLeft(script);
    laidTo = 0;
    outOfRow = 0;
    unlikeInOther = 0;
    lineInkLeft = 0;
    lineInkRight = 0;
    endPiece.reset();
    std::vector<Chunk> room;
    if (ok) room.reserve(length / (CHUNK_BYTES - CHUNK_BYTES / 8) + 16);
    chunks.reset(std::move(room));
}

// Shapes the line from where it is laid out to `bytes` further (to the
// next glyph's start), reading only that and what its shaping sees. A place
// the layout does not take declines the line from there on.
void LongLineLayout::layOutFurther(const LineReader& line, std::size_t bytes) const {
    if (!ok || laidTo == length || bytes == 0) return;
    const std::size_t target = length - laidTo <= bytes ? length : laidTo + bytes;
    const std::size_t from = laidTo - std::min(laidTo, EDIT_REACH);
    const std::size_t to = std::min(length, target + EDIT_REACH);
    const std::string_view seen = line.read(from, to - from);
    std::vector<Chunk> made;
    const std::size_t reached = shapeRange(seen, laidTo - from, {target - from}, to == length, false, made);
    if (reached == FAILED) {
        ok = false;
        declinedAt = laidTo;
        for (const Chunk& chunk : made) declinedAt += chunk.bytes;
        laidTo = length;
        chunks.reset({});
        return;
    }
    for (const Chunk& chunk : made) countIn(chunk);
    chunks.append(made);
    laidTo = from + reached;
}

// Lays the line out past `byte` (when it is not yet), a step at the least.
void LongLineLayout::layOutPast(const LineReader& line, std::size_t byte) const {
    if (byte >= laidTo) layOutFurther(line, std::max(byte + 1 - laidTo, LAY_OUT_STEP));
}

// Lays the line out until its pen passes `target`, in steps that double.
void LongLineLayout::layOutToPen(const LineReader& line, std::int64_t target) const {
    for (std::size_t step = LAY_OUT_STEP; ok && laidTo < length && (chunks.empty() || chunks.advance() <= target);
         step = std::min(2 * step, LAY_OUT_STEP_MAX)) {
        layOutFurther(line, step);
    }
}

// What a chunk laid out adds to the line's counts (its ink only ever widens
// the line's: an edit that takes the widest glyph away leaves the bounds
// loose, which costs a little searching, never a pixel), and what one taken
// back takes from them.
void LongLineLayout::countIn(const Chunk& chunk) const {
    lineInkLeft = std::min(lineInkLeft, chunk.inkLeft);
    lineInkRight = std::max(lineInkRight, chunk.inkRight);
    outOfRow += chunk.outOfRow;
    unlikeInOther += chunk.alikeInOther ? 0 : 1;
}

void LongLineLayout::countOut(const Chunk& chunk) const {
    outOfRow -= chunk.outOfRow;
    unlikeInOther -= chunk.alikeInOther ? 0 : 1;
}

// Shapes `bytes` (the line, or as much of it around the chunks as their
// shaping sees; `textIsLine` when it ends where the line does) from `from`
// up to the last of `ends` into chunks appended to `out`, ending chunks at
// `ends` (ascending) where glyphs allow and splitting what is longer than
// two chunks; returns the byte after the last chunk (past the last end when
// a glyph spans it), or FAILED. With `keep` the chunks' glyphs are kept
// among the runs used lately. Each chunk is shaped in the other script too,
// when the line has one, to tell whether it shapes alike there.
std::size_t LongLineLayout::shapeRange(std::string_view bytes, std::size_t from, const std::vector<std::size_t>& ends,
                                       bool textIsLine, bool keep, std::vector<Chunk>& out) const {
    std::size_t start = from;
    auto end = ends.begin();
    while (end != ends.end()) {
        if (*end <= start) {
            ++end;
            continue;
        }
        const std::size_t limit = *end - start <= 2 * CHUNK_BYTES ? *end : start + CHUNK_BYTES;
        auto run = std::make_shared<GlyphFace::Run>();
        if (!face->shape(bytes, start, limit, script, textIsLine, *run)) return FAILED;
        Chunk chunk;
        chunk.serial = chunks.newSerial();
        chunk.advance = run->advance;
        chunk.bytes = static_cast<std::uint32_t>(run->end - start);
        chunk.shapedTo = static_cast<std::uint32_t>(limit - start);
        chunk.alikeInOther = otherScript != script && shapesAlike(bytes, start, limit, textIsLine, *run);
        const ScriptGuess strong = guessScript(bytes.substr(start, chunk.bytes));
        chunk.strongScript = strong.script;
        chunk.strongAt = static_cast<std::uint32_t>(strong.at);
        for (const std::uint32_t id : run->glyphs) {
            if (id == GlyphFace::NO_GLYPH) continue;
            const GlyphFace::Glyph& glyph = face->glyph(id);
            chunk.inkLeft = std::min(chunk.inkLeft, glyph.left);
            chunk.inkRight = std::max(chunk.inkRight, glyph.right);
            if (!glyph.inRow) ++chunk.outOfRow;
        }
        start = run->end;
        shapedBytes += chunk.bytes;
        if (keep) chunks.keepRun(chunk.serial, std::move(run));
        out.push_back(chunk);
    }
    return start;
}

// Whether the bytes that made `run` (from shapeRange) give the same glyphs
// in the line's other script.
bool LongLineLayout::shapesAlike(std::string_view bytes, std::size_t from, std::size_t to, bool textIsLine,
                                 const GlyphFace::Run& run) const {
    GlyphFace::Run other;
    shapedBytes += run.end - from;
    return face->shape(bytes, from, to, otherScript, textIsLine, other) && other.end == run.end &&
           other.advance == run.advance && other.pens == run.pens && other.glyphs == run.glyphs;
}

// The glyphs of chunk `c`: kept from a recent use, or shaped again from the
// same bytes as when the chunk was made (an edit shapes again every chunk
// whose shaping would see it), read from EDIT_REACH around it.
const GlyphFace::Run& LongLineLayout::runOf(const LineReader& line, std::size_t c) const {
    const Chunk& chunk = chunks[c];
    if (const GlyphFace::Run* kept = chunks.usedRun(chunk.serial)) return *kept;
    chunks.know(c + 1);
    auto run = std::make_shared<GlyphFace::Run>();
    const std::size_t start = chunks.start(c);
    const std::size_t seenFrom = start - std::min(start, EDIT_REACH);
    const std::size_t seenTo = std::min(length, start + chunk.shapedTo + EDIT_REACH);
    const std::string_view seen = line.read(seenFrom, seenTo - seenFrom);
    const std::size_t at = start - seenFrom;
    shapedBytes += chunk.bytes;
    const bool same = face->shape(seen, at, at + chunk.shapedTo, script, seenTo == length, *run) &&
                      run->end == at + chunk.bytes && run->advance == chunk.advance;
    if (!same) {
        // Keeps the call going on glyphs that place nothing; its answer
        // is then thrown away (see the public calls).
        ok = false;
        run->pens.assign(chunk.bytes, 0);
        run->glyphs.assign(chunk.bytes, GlyphFace::NO_GLYPH);
        run->advance = chunk.advance;
    }
    chunks.keepRun(chunk.serial, std::move(run));
    return *chunks.usedRun(chunk.serial);
}

// ---------------------------------------------------------------------------
// Following edits

void LongLineLayout::replace(std::size_t pos, std::size_t removed, std::string_view inserted, const LineReader& line) {
    const std::size_t newLength = length - std::min(length, removed) + inserted.size();
    const auto layOutAfresh = [&] {
        const std::string_view edited = line.read(0, newLength);
        layOut(edited, guessScript(edited));
    };
    endPiece.reset();
    if (pos + removed > length) return layOutAfresh();
    if (!ok) return followEditWhileDeclined(pos, removed, inserted, line);
    if (!plaintext::editLeavesPlainText(line, pos, inserted.size(), newLength)) return layOutAfresh();
    if (!laidOutWhole()) return followEditWhileLayingOut(pos, removed, inserted, newLength, line);
    if (chunks.empty()) return layOutAfresh();
    // An edit that moves the line to its other script shapes, in it, only
    // the chunks around the edit, when every other chunk shapes alike in
    // both (see below); any other change of script starts the layout afresh,
    // to be laid out again as it is asked.
    const ScriptGuess after = scriptAfter(pos, removed, inserted, line);
    const bool switches = after.script != script;
    const auto startAgain = [&] {
        keptRowBefore = outOfRow == 0;
        length = newLength;
        startAfresh(after);
    };
    if (switches && after.script != otherScript) return startAgain();
    if (switches) std::swap(script, otherScript);
    // The chunks whose shaping sees the edit: from the first one that looks
    // as far as the edit to the last one that starts within reach after it;
    // further while a glyph now spans the end of that range.
    std::size_t first = chunks.chunkOf(pos == 0 ? 0 : pos - 1);
    while (first > 0 && chunks.start(first - 1) + chunks[first - 1].shapedTo + EDIT_REACH > pos) --first;
    std::size_t last = chunks.chunkOf(std::min(pos + removed + EDIT_REACH, length) - 1);
    chunks.know(last + 1);
    std::vector<Chunk> fresh;
    for (;;) {
        std::vector<std::size_t> ends = keptEnds(first, last, pos, removed, inserted.size());
        fresh.clear();
        const std::size_t reached = shapeEdited(line, newLength, chunks.start(first), ends, fresh);
        if (reached == FAILED) return layOutAfresh();
        if (reached == ends.back() || last + 1 == chunks.size()) break;
        ++last;
        chunks.know(last + 1);
    }
    std::size_t unlikeReplaced = 0;
    for (std::size_t c = first; c <= last; ++c) unlikeReplaced += chunks[c].alikeInOther ? 0 : 1;
    if (switches && unlikeInOther > unlikeReplaced) return startAgain();
    length = newLength;
    laidTo = newLength;
    firstStrong = after.at;
    splice(first, last, fresh);
}

// While the line is laid out again, an edit takes back the chunks whose
// shaping sees it (those that end within reach before it, and all after
// it), to be laid out again as they are asked; another change of script
// starts afresh once more.
void LongLineLayout::followEditWhileLayingOut(std::size_t pos, std::size_t removed, std::string_view inserted,
                                              std::size_t newLength, const LineReader& line) {
    const ScriptGuess after = scriptAfter(pos, removed, inserted, line);
    std::size_t first = chunks.size();
    std::size_t start = laidTo;
    while (first > 0 && start - chunks[first - 1].bytes + chunks[first - 1].shapedTo + EDIT_REACH > pos) {
        --first;
        start -= chunks[first].bytes;
    }
    for (std::size_t c = first; c < chunks.size(); ++c) countOut(chunks[c]);
    chunks.truncate(first);
    laidTo = start;
    length = newLength;
    if (after.script != script) {
        keptRowBefore = staysInRow();
        startAfresh(after);
    }
    firstStrong = after.at;
}

// A declined line stays declined, without looking at it again, after an
// edit that keeps its script and leaves what it was declined for: the
// bytes from a little before the place of decline on, or a script written
// either way anywhere. Typing far before a mark the layout cannot place
// so costs nothing.
void LongLineLayout::followEditWhileDeclined(std::size_t pos, std::size_t removed, std::string_view inserted,
                                             const LineReader& line) {
    const bool removesFirstStrong = pos <= firstStrong && firstStrong < pos + removed;
    const ScriptGuess after = removesFirstStrong ? ScriptGuess{} : scriptAfter(pos, removed, inserted, line);
    const bool keeps = !removesFirstStrong && after.script == script &&
                       (declinedAt == BY_SCRIPT || pos + removed + SHAPING_CONTEXT <= declinedAt);
    const std::size_t newLength = length - removed + inserted.size();
    if (!keeps) {
        const std::string_view edited = line.read(0, newLength);
        return layOut(edited, guessScript(edited));
    }
    length = newLength;
    laidTo = newLength;
    script = after.script;
    firstStrong = after.at;
    if (declinedAt != BY_SCRIPT) declinedAt = declinedAt - removed + inserted.size();
}

// The script the line is shaped in once `removed` bytes at `pos` are
// replaced by `inserted`, and where the character that decides it is then.
// Only an edit at or before that character can change it, and only one
// that removes it needs a look further on.
ScriptGuess LongLineLayout::scriptAfter(std::size_t pos, std::size_t removed, std::string_view inserted,
                                        const LineReader& line) const {
    if (script != HB_SCRIPT_INVALID && pos > firstStrong) return {script, firstStrong};
    ScriptGuess guess = guessScript(inserted);
    if (guess.script != HB_SCRIPT_INVALID) {
        guess.at += pos;
    } else if (pos + removed <= firstStrong) {
        guess = {script, firstStrong - removed + inserted.size()};
    } else {
        guess = scriptAfterEdit(pos, removed, inserted.size(), line);
    }
    return guess;
}

// The first character with a script of its own after an edit that put
// `inserted` bytes for `removed` ones at `pos`, in the line as the edit
// made it: the rest of the chunk the edit ends in is read, then only what
// each chunk after it holds first, then what is not laid out yet. Its
// script and byte, or no script and the line's length.
ScriptGuess LongLineLayout::scriptAfterEdit(std::size_t pos, std::size_t removed, std::size_t inserted,
                                            const LineReader& line) const {
    const std::size_t from = pos + removed;
    const std::size_t newLength = length - removed + inserted;
    if (from >= length) return {HB_SCRIPT_INVALID, newLength};
    const auto moved = [&](std::size_t byte) { return byte - removed + inserted; };
    std::size_t unread = from;
    if (from < laidTo) {
        std::size_t c = chunks.chunkOf(from);
        const std::size_t chunkEnd = chunks.start(c) + chunks[c].bytes;
        const ScriptGuess inFirst = guessScript(line.read(moved(from), chunkEnd - from));
        if (inFirst.script != HB_SCRIPT_INVALID) return {inFirst.script, moved(from) + inFirst.at};
        for (++c; c < chunks.size(); ++c) {
            if (chunks[c].strongScript != HB_SCRIPT_INVALID) {
                chunks.know(c + 1);
                return {chunks[c].strongScript, moved(chunks.start(c)) + chunks[c].strongAt};
            }
        }
        unread = laidTo;
    }
    const ScriptGuess rest = guessScript(line.read(moved(unread), length - unread));
    return {rest.script, moved(unread) + rest.at};
}

// shapeRange over the chunks an edit changed, taking the chunks of an edit
// shaped lately when their shaping saw the same bytes. Only shaping that
// ended at the last end is remembered: a glyph that spans it would have
// seen further.
std::size_t LongLineLayout::shapeEdited(const LineReader& line, std::size_t newLength, std::size_t from,
                                        const std::vector<std::size_t>& ends, std::vector<Chunk>& out) {
    const std::size_t seenFrom = from - std::min(from, EDIT_REACH);
    const std::size_t seenTo = std::min(newLength, ends.back() + EDIT_REACH);
    const std::string_view seen = line.read(seenFrom, seenTo - seenFrom);
    std::vector<std::size_t> relative{from - seenFrom};
    for (const std::size_t end : ends) relative.push_back(end - seenFrom);
    const bool atStart = seenFrom == 0;
    const bool atEnd = seenTo == newLength;
    if (const std::vector<Chunk>* shaped = chunks.shapedBefore(seen, atStart, atEnd, relative, script)) {
        out = *shaped;
        return ends.back();
    }
    const std::vector<std::size_t> endsSeen(relative.begin() + 1, relative.end());
    const std::size_t reached = shapeRange(seen, relative.front(), endsSeen, atEnd, true, out);
    if (reached == FAILED) return FAILED;
    if (reached == endsSeen.back()) chunks.rememberShaped(seen, atStart, atEnd, std::move(relative), script, out);
    return seenFrom + reached;
}

// Where the chunks `first` to `last` end once `removed` bytes at `pos` are
// replaced by `inserted` bytes: the chunks keep their ends except where the
// edit took them away; an end right at the edit takes the inserted bytes
// in.
std::vector<std::size_t> LongLineLayout::keptEnds(std::size_t first, std::size_t last, std::size_t pos,
                                                  std::size_t removed, std::size_t inserted) const {
    std::vector<std::size_t> ends;
    for (std::size_t c = first; c <= last; ++c) {
        const std::size_t end = chunks.start(c) + chunks[c].bytes;
        if (end >= pos + removed) {
            ends.push_back(end + inserted - removed);
        } else if (end <= pos) {
            ends.push_back(end);
        }
    }
    return ends;
}

// Puts `fresh` in place of chunks `first` to `last`, with their ink,
// their glyphs out of the row and whether they shape alike in the other
// script.
void LongLineLayout::splice(std::size_t first, std::size_t last, const std::vector<Chunk>& fresh) {
    for (std::size_t c = first; c <= last; ++c) countOut(chunks[c]);
    for (const Chunk& chunk : fresh) countIn(chunk);
    chunks.splice(first, last, fresh);
}

// ---------------------------------------------------------------------------
// Glyphs and pens

std::int64_t LongLineLayout::pen(const LineReader& line, std::size_t byte) const {
    if (byte >= laidTo) return chunks.advance();
    const std::size_t c = chunks.chunkOf(byte);
    return chunks.base(c) + runOf(line, c).pens[byte - chunks.start(c)];
}

std::uint32_t LongLineLayout::glyphAt(const LineReader& line, std::size_t byte) const {
    const std::size_t c = chunks.chunkOf(byte);
    return runOf(line, c).glyphs[byte - chunks.start(c)];
}

// The first byte of the glyph that `byte` belongs to.
std::size_t LongLineLayout::glyphStart(const LineReader& line, std::size_t byte) const {
    while (byte > 0 && glyphAt(line, byte) == GlyphFace::NO_GLYPH) --byte;
    return byte;
}

// The start of the glyph after the one holding `byte`, or the line's length.
std::size_t LongLineLayout::nextGlyph(const LineReader& line, std::size_t byte) const {
    std::size_t next = byte + 1;
    while (next < laidTo && glyphAt(line, next) == GlyphFace::NO_GLYPH) ++next;
    return std::min(next, laidTo);
}

// The pen after the glyph starting at `byte`, as the line places it.
std::int64_t LongLineLayout::glyphEnd(const LineReader& line, std::size_t byte) const {
    return pen(line, nextGlyph(line, byte));
}

std::int64_t LongLineLayout::advanceInLine(const LineReader& line, std::size_t byte) const {
    return glyphEnd(line, byte) - pen(line, byte);
}

// The first byte, from the start of a glyph, whose glyph's pen is at or
// after `target`; the line's length when none is.
std::size_t LongLineLayout::firstGlyphAtPen(const LineReader& line, std::int64_t target) const {
    if (target <= 0) return 0;
    // The chunk holding the last pen before the target; the answer is in it
    // or is the next chunk's start.
    const std::size_t c = chunks.chunkAtPen(target - 1);
    const auto& pens = runOf(line, c).pens;
    const auto within = static_cast<std::size_t>(
        std::lower_bound(pens.begin(), pens.end(), static_cast<std::int32_t>(target - chunks.base(c))) - pens.begin());
    std::size_t byte = chunks.start(c) + within;
    while (byte < laidTo && glyphAt(line, byte) == GlyphFace::NO_GLYPH) ++byte;
    return byte;
}

// The last glyphs of the first `n` bytes laid out on their own, placed on
// the line: the bytes from the last glyph's start on, shaped anew as the end
// of a string after the bytes before them. So the last glyph takes the
// advance the shaper gives it there: without kerning towards the glyph after
// it, none for a character of no width, one em for an ideographic space the
// font lacks. The tail starts a glyph earlier when `n` cuts a glyph (a
// ligature) in two, and before any glyphs of no advance that end the prefix,
// as kerning reaches across them. Every glyph before the tail's start lies
// as in the line. No tail ends an empty prefix.
LongLineLayout::Tail LongLineLayout::prefixTail(const LineReader& line, std::size_t n) const {
    if (n == 0) return {};
    std::size_t from = glyphStart(line, n - 1);
    const bool cut = n < laidTo && glyphAt(line, n) == GlyphFace::NO_GLYPH;
    if (cut && from > 0) from = glyphStart(line, from - 1);
    while (from > 0 && advanceInLine(line, from) == 0) from = glyphStart(line, from - 1);
    // Up to SHAPING_CONTEXT bytes before it, whole characters, as what
    // comes before.
    std::size_t lead = from - std::min(from, SHAPING_CONTEXT);
    std::string_view bytes = line.read(lead, n - lead);
    while (lead < from && isContinuation(bytes.front())) {
        ++lead;
        bytes.remove_prefix(1);
    }
    GlyphFace::Run run;
    if (!face->shape(bytes, from - lead, n - lead, script, true, run)) return {};
    Tail tail{true, from, {}, pen(line, from) + run.advance};
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        if (run.glyphs[i] == GlyphFace::NO_GLYPH) continue;
        std::size_t next = i + 1;
        while (next < run.glyphs.size() && run.glyphs[next] == GlyphFace::NO_GLYPH) ++next;
        const std::int64_t end = next < run.pens.size() ? run.pens[next] : run.advance;
        tail.glyphs.push_back({pen(line, from) + run.pens[i], pen(line, from) + end, run.glyphs[i]});
    }
    return tail;
}

// Whether the first `n` bytes end with a space or a tab.
bool LongLineLayout::endsWithBlank(const LineReader& line, std::size_t n) const {
    const char last = byteAt(line, n - 1);
    return last == ' ' || last == '\t';
}

char LongLineLayout::byteAt(const LineReader& line, std::size_t byte) { return line.read(byte, 1).front(); }

// ---------------------------------------------------------------------------
// Widths

bool LongLineLayout::shapedAsLine(std::size_t n) const { return script == HB_SCRIPT_INVALID || n > firstStrong; }

int LongLineLayout::prefixWidth(const LineReader& line, std::size_t n) const {
    if (!ok || n > length) return -1;
    if (length > 0) layOutPast(line, std::min(n, length - 1));
    if (!ok) return -1;
    const int width = widthOf(line, n);
    return ok ? width : -1;
}

int LongLineLayout::widthOf(const LineReader& line, std::size_t n) const {
    if (n == 0) return 0;
    if (!shapedAsLine(n) || (n < length && isContinuation(byteAt(line, n)))) return -1;
    const Tail tail = prefixTail(line, n);
    if (!tail.ok) return -1;
    // SDL_ttf measures a string right to left when its first glyph in
    // drawing order is not the one of its first byte: one of one glyph (or
    // one cluster) is measured left to right.
    const bool oneGlyph = tail.start == 0 && tail.glyphs.size() == 1;
    return rightToLeft && !oneGlyph ? rightToLeftWidth(line, tail) : leftToRightWidth(line, tail);
}

// The leftmost ink of the line's glyphs in bytes [from, end) laid out on
// their own, 0 at most: SDL_ttf shifts a string right by as much. Pens only
// grow, so the search stops at the first glyph that no ink reaches left of
// the start from.
int LongLineLayout::inkLeft(const LineReader& line, std::size_t from, std::size_t end) const {
    const std::int64_t origin = pen(line, from);
    int left = 0;
    for (std::size_t byte = from; byte < end; ++byte) {
        const std::uint32_t id = glyphAt(line, byte);
        if (id == GlyphFace::NO_GLYPH) continue;
        const int x = floorPixel(pen(line, byte) - origin);
        if (x + lineInkLeft >= 0) break;
        left = std::min(left, x + face->glyph(id).left);
    }
    return left;
}

// `right` widened by the ink of the line's glyphs before byte `before`,
// searched backwards until no glyph further back can reach past it.
int LongLineLayout::inkRight(const LineReader& line, std::size_t before, int right) const {
    for (std::size_t byte = before; byte-- > 0;) {
        const std::uint32_t id = glyphAt(line, byte);
        if (id == GlyphFace::NO_GLYPH) continue;
        const int x = floorPixel(pen(line, byte));
        if (x + lineInkRight <= right) break;
        right = std::max(right, x + face->glyph(id).right);
    }
    return right;
}

// Left to right, a string spans its glyphs' ink and its final pen position.
int LongLineLayout::leftToRightWidth(const LineReader& line, const Tail& tail) const {
    int left = 0;
    int right = std::max(0, floorPixel(tail.end));
    for (const Placed& placed : tail.glyphs) {
        const GlyphFace::Glyph& g = face->glyph(placed.id);
        left = std::min(left, floorPixel(placed.pen) + g.left);
        right = std::max(right, floorPixel(placed.pen) + g.right);
    }
    return inkRight(line, tail.start, right) - std::min(left, inkLeft(line, 0, tail.start));
}

// Right to left, SDL_ttf lays the glyphs out from the string's end: a glyph
// stands at the advances of the glyphs after it, and the string spans its
// glyphs' ink and the pixel 0, not its final pen. The ink furthest right
// comes from the first glyphs, the ink furthest left from the last ones:
// each search stops where no glyph further on can reach past what it has.
int LongLineLayout::rightToLeftWidth(const LineReader& line, const Tail& tail) const {
    return rightToLeftInkRight(line, tail) - rightToLeftInkLeft(line, tail, 0);
}

// The ink furthest right of the prefix that `tail` ends, laid out right to
// left, 0 at least.
int LongLineLayout::rightToLeftInkRight(const LineReader& line, const Tail& tail) const {
    int right = 0;
    for (const Placed& placed : tail.glyphs) {
        right = std::max(right, floorPixel(tail.end - placed.end) + face->glyph(placed.id).right);
    }
    for (std::size_t byte = 0; byte < tail.start; ++byte) {
        const std::uint32_t id = glyphAt(line, byte);
        if (id == GlyphFace::NO_GLYPH) continue;
        const int x = floorPixel(tail.end - glyphEnd(line, byte));
        if (x + lineInkRight <= right) break;
        right = std::max(right, x + face->glyph(id).right);
    }
    return right;
}

// The ink furthest left of the glyphs from byte `from` on of the prefix
// that `tail` ends, laid out right to left, 0 at most.
int LongLineLayout::rightToLeftInkLeft(const LineReader& line, const Tail& tail, std::size_t from) const {
    int left = 0;
    for (const Placed& placed : tail.glyphs) {
        left = std::min(left, floorPixel(tail.end - placed.end) + face->glyph(placed.id).left);
    }
    for (std::size_t byte = tail.start; byte-- > from;) {
        const std::uint32_t id = glyphAt(line, byte);
        if (id == GlyphFace::NO_GLYPH) continue;
        const int x = floorPixel(tail.end - glyphEnd(line, byte));
        if (x + lineInkLeft >= left) break;
        left = std::min(left, x + face->glyph(id).left);
    }
    return left;
}

// ---------------------------------------------------------------------------
// Offsets and parts

std::size_t LongLineLayout::firstGlyphFrom(const LineReader& line, int x) const {
    if (!ok || length == 0 || x <= 0) return 0;
    layOutToPen(line, static_cast<std::int64_t>(x) * 64);
    if (!ok) return 0;
    const std::size_t byte = firstGlyphAtPen(line, static_cast<std::int64_t>(x) * 64);
    return ok ? byte : 0;
}

LongLineLayout::DrawStart LongLineLayout::drawStart(const LineReader& line, int clipLeft, std::size_t end) const {
    if (!ok || rightToLeft || length == 0 || end == 0 || end > length) return {};
    layOutPast(line, end - 1);
    if (!ok) return {};
    const DrawStart start = startOfDrawing(line, clipLeft, end);
    return ok ? start : DrawStart{};
}

LongLineLayout::DrawStart LongLineLayout::startOfDrawing(const LineReader& line, int clipLeft, std::size_t end) const {
    const int shift = -inkLeft(line, 0, end);
    // The last byte whose glyph, and every one before it, has all its ink
    // left of the clip.
    const std::int64_t limit = (static_cast<std::int64_t>(clipLeft) - shift - lineInkRight) * 64;
    if (limit < 0) return {};
    const std::size_t c = chunks.chunkAtPen(limit);
    const auto& pens = runOf(line, c).pens;
    const auto within = static_cast<std::size_t>(
        std::upper_bound(pens.begin(), pens.end(), static_cast<std::int32_t>(limit - chunks.base(c))) - pens.begin());
    std::size_t byte = std::min(chunks.start(c) + within - 1, end - 1);
    // Back to a glyph whose pen lies on a whole pixel, so that the rest drawn
    // from it rounds exactly as inside the line. Pens fall on whole pixels
    // every few dozen glyphs; a font whose advances keep them off for longer
    // gets the line drawn from its start.
    const auto onWholePixel = [&](std::size_t b) {
        return glyphAt(line, b) != GlyphFace::NO_GLYPH && pen(line, b) % 64 == 0;
    };
    const std::size_t stop = byte > DRAW_START_SEARCH ? byte - DRAW_START_SEARCH : 0;
    while (byte > stop && !onWholePixel(byte)) --byte;
    if (byte == 0 || !onWholePixel(byte)) return {};
    return {byte, shift + inkLeft(line, byte, end) + static_cast<int>(pen(line, byte) / 64)};
}

// Right to left, SDL_ttf places a glyph by the advances of the glyphs after
// it, and starts the line where its leftmost ink needs. So the part drawn
// runs from a glyph `margin` pixels right of the clip to one `margin`
// pixels left of it, and ends where the glyphs after it advance the pen by
// whole pixels, counting its own last glyphs as they are shaped at a
// string's end: then every glyph of the part lands on the line's pixels
// moved by a whole number, which the x makes up for. A text object leaves
// out the spaces and tabs that end its text, which moves everything before
// them right to left: the line is taken without them, and the part never
// ends with one.
LongLineLayout::DrawRange LongLineLayout::rightToLeftDrawRange(const LineReader& line, int clipLeft, int clipRight,
                                                               int margin) const {
    const DrawRange all{0, length, 0};
    if (!ok) return all;
    DrawRange range;
    if (!laidOutWhole() && endRange(line, clipLeft, clipRight, margin, range)) return range;
    layOutWhole(line);
    if (!ok) return all;
    range = rightToLeftRange(line, clipLeft, clipRight, margin);
    return ok ? range : all;
}

// The part of a right to left line laid out again that a clip near its
// left shows, drawn from a layout of the line's end alone, in the line's
// script (see "Laying out again" in LongLineLayout.h): false when the clip
// reaches too far into the line for an end piece of at most END_PIECE_MAX
// bytes. The piece is as wide as the clip's right edge and twice the margin
// at least: glyphs before it are drawn further right than the margin, which
// no glyph's ink reaches past (as the line measure takes for a line cut
// short), so they neither reach into the clip nor decide where the line
// starts. And the part drawn starts past its first glyphs, the ones shaped
// unlike in the line.
bool LongLineLayout::endRange(const LineReader& line, int clipLeft, int clipRight, int margin, DrawRange& range) const {
    const std::int64_t needed = (static_cast<std::int64_t>(clipRight) + 2 * static_cast<std::int64_t>(margin)) * 64;
    for (std::size_t bytes = END_PIECE_BYTES; bytes <= END_PIECE_MAX && bytes < length; bytes *= 4) {
        if (!endPiece || length - endPieceFrom < bytes) {
            std::size_t from = length - bytes;
            while (from > 0 && isContinuation(byteAt(line, from))) --from;
            endPiece.reset(new LongLineLayout(*face, line.read(from, length - from), script));
            endPieceFrom = from;
        }
        if (!endPiece->staysInRow()) return false;
        if (endPiece->chunks.advance() < needed) continue;
        const LineSlice piece(line, endPieceFrom, length - endPieceFrom);
        const DrawRange part = endPiece->rightToLeftRange(piece, clipLeft, clipRight, margin);
        if (part.offset < EDIT_REACH) return false;
        range = {endPieceFrom + part.offset, endPieceFrom + part.end, part.x};
        return true;
    }
    return false;
}

LongLineLayout::DrawRange LongLineLayout::rightToLeftRange(const LineReader& line, int clipLeft, int clipRight,
                                                           int margin) const {
    const DrawRange whole{0, length, 0};
    std::size_t drawnLength = length;
    while (drawnLength > 0 && endsWithBlank(line, drawnLength)) --drawnLength;
    if (drawnLength == 0) return whole;
    const Tail drawn = prefixTail(line, drawnLength);
    if (!drawn.ok) return whole;
    const std::int64_t total = drawn.end;
    const int lineStart = -rightToLeftInkLeft(line, drawn, 0);
    // The glyph at pen p stands at lineStart + floor((total - its end) / 64).
    const std::int64_t leftPen = total - (static_cast<std::int64_t>(clipLeft) - margin - lineStart - lineInkRight) * 64;
    const std::int64_t rightPen =
        total - (static_cast<std::int64_t>(clipRight) + margin - lineStart - lineInkLeft) * 64;
    std::size_t end = leftPen >= total ? drawnLength : std::min(firstGlyphAtPen(line, leftPen), drawnLength);
    Tail part = prefixTail(line, end);
    for (const std::size_t stop = std::min(drawnLength, end + DRAW_START_SEARCH); end < stop;) {
        if (part.ok && !endsWithBlank(line, end) && (total - part.end) % 64 == 0) break;
        end = nextGlyph(line, end);
        part = prefixTail(line, end);
    }
    const std::size_t after = rightPen <= 0 ? 0 : firstGlyphAtPen(line, rightPen + 1);
    const std::size_t start = after == 0 ? 0 : glyphStart(line, after - 1);
    if (!part.ok || endsWithBlank(line, end) || (total - part.end) % 64 != 0 || start >= end) return whole;
    const int partStart = -rightToLeftInkLeft(line, part, start);
    return {start, end, lineStart - partStart + static_cast<int>((total - part.end) / 64)};
}
