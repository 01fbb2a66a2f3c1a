#include "text/LongLineLayout.h"

#include "base/Utf8.h"

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

using longline::floorPixel;
using longline::guessScript;
using longline::isRightToLeft;
using longline::ScriptGuess;
using longline::SHAPING_CONTEXT;

// Bytes per chunk: an edit shapes its chunk again, so this bounds what one
// keystroke costs.
constexpr std::size_t CHUNK_BYTES = 64;
// How far the shaping of a chunk looks past it: the context shaped with it
// (rounded to a character), and the five characters either side of that
// which HarfBuzz keeps as the text around what it shapes, with room for a
// character cut at the ends of what is read. A chunk further than this from
// an edit shapes as before it, and bytes this far around the chunks shaped
// are all that shaping them reads.
constexpr std::size_t EDIT_REACH = SHAPING_CONTEXT + 3 + 5 * 4 + 8;
// How far back from the clip drawing may start, in bytes.
constexpr std::size_t DRAW_START_SEARCH = 4096;
// No byte: a plain line's place of decline, or a line without a character
// of a script of its own.
constexpr std::size_t NOWHERE = static_cast<std::size_t>(-1);
// What shapeRange returns when shaping declined.
constexpr std::size_t FAILED = static_cast<std::size_t>(-1);

using utf8::decode;
using utf8::isContinuation;

// Control characters other than a tab are declined: a line feed or a
// carriage return starts a row in a text object. A tab is shaped like any
// character the font lacks.
bool isControl(std::uint32_t codePoint) {
    return (codePoint < 0x20 && codePoint != '\t') || (codePoint >= 0x7f && codePoint < 0xa0);
}

// Unicode's default ignorable characters (joiners, marks of direction,
// variation selectors, tags, ...): the shaper gives them no advance and
// lets kerning reach across them.
bool isDefaultIgnorable(std::uint32_t c) {
    struct Range {
        std::uint32_t first, last;
    };
    static const Range RANGES[] = {
        {0xAD, 0xAD},     {0x34F, 0x34F},   {0x61C, 0x61C},     {0x115F, 0x1160},   {0x17B4, 0x17B5},  {0x180B, 0x180F},
        {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},  {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF}};
    for (const Range& r : RANGES) {
        if (c >= r.first && c <= r.last) return true;
    }
    return false;
}

// The most default ignorable characters in a row the layout takes: kerning
// across a longer run reaches further than a chunk looks past its end.
constexpr int MAX_IGNORABLE_RUN = 2;
// Bytes that hold such a run and the character after it.
constexpr std::size_t IGNORABLE_RUN_BYTES = 4 * (MAX_IGNORABLE_RUN + 1);

// Where the characters of `s` from byte `from` on (a character's start) up
// to the first boundary at or after `until` stop being text this layout
// takes (well-formed UTF-8 with no control character but the tab, and no
// long run of default ignorable characters), or NOWHERE.
std::size_t plainTextEnd(std::string_view s, std::size_t from = 0, std::size_t until = std::string_view::npos) {
    const std::size_t end = std::min(until, s.size());
    std::size_t pos = from;
    int ignorables = 0;
    while (pos < end) {
        const utf8::Decoded c = decode(s, pos);
        if (c.length == 0 || isControl(c.codePoint)) return pos;
        ignorables = isDefaultIgnorable(c.codePoint) ? ignorables + 1 : 0;
        if (ignorables > MAX_IGNORABLE_RUN) return pos;
        pos += c.length;
    }
    // A byte left over from a character the edit cut.
    return pos >= s.size() || !isContinuation(s[pos]) ? NOWHERE : pos;
}

}  // namespace

// ---------------------------------------------------------------------------
// LongLineLayout

// Public calls that read the line hold one of these: the private ones read
// the line through `reader`, which stays set only while the call runs.
class LongLineLayout::Reading {
public:
    Reading(const LongLineLayout& layout, const LineReader& read) : owner(layout) { owner.reader = &read; }
    ~Reading() { owner.reader = nullptr; }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

private:
    const LongLineLayout& owner;
};

LongLineLayout::LineReader LongLineLayout::whole(std::string_view line) {
    return [line](std::size_t from, std::size_t count) { return line.substr(from, count); };
}

LongLineLayout::LongLineLayout(const GlyphFace& f, std::string_view line) : face(&f) { layOut(line); }

void LongLineLayout::layOut(std::string_view line) {
    length = line.size();
    chunks.clear();
    recent = {};
    runs.clear();
    lastRun.reset();
    lastRunSerial = 0;
    lineInkLeft = 0;
    lineInkRight = 0;
    outOfRow = 0;
    const ScriptGuess guess = guessScript(line);
    script = guess.script;
    firstStrong = guess.at;
    declinedAt = plainTextEnd(line);
    // A script written top to bottom is not laid out.
    if (declinedAt == NOWHERE && script != HB_SCRIPT_INVALID &&
        hb_script_get_horizontal_direction(static_cast<hb_script_t>(script)) == HB_DIRECTION_INVALID) {
        declinedAt = BY_SCRIPT;
    }
    // Room for the chunks that edits add: an edit that splits a chunk then
    // moves the chunks after it within the vectors, instead of copying all
    // of them to a larger one.
    if (declinedAt == NOWHERE) chunks.reserve(length / (CHUNK_BYTES - CHUNK_BYTES / 8) + 16);
    if (declinedAt == NOWHERE && shapeRange(line, 0, {length}, true, false, chunks) != length) {
        declinedAt = 0;
        for (const Chunk& chunk : chunks) declinedAt += chunk.bytes;
    }
    ok = declinedAt == NOWHERE;
    rightToLeft = isRightToLeft(script);
    if (!ok) {
        chunks.clear();
        chunks.shrink_to_fit();
    }
    for (const Chunk& chunk : chunks) {
        widenInk(chunk);
        outOfRow += chunk.outOfRow;
    }
    starts.reserve(chunks.capacity());
    bases.reserve(chunks.capacity());
    starts.assign(chunks.size(), 0);
    bases.assign(chunks.size(), 0);
    knownChunks = 0;
}

// Shapes `bytes` (the line, or as much of it around the chunks as their
// shaping sees; `textIsLine` when it ends where the line does) from `from`
// up to the last of `ends` into chunks appended to `out`, ending chunks at
// `ends` (ascending) where glyphs allow and splitting what is longer than
// two chunks; returns the byte after the last chunk (past the last end when
// a glyph spans it), or FAILED. With `keep` the chunks' glyphs are kept
// among the runs used lately.
std::size_t LongLineLayout::shapeRange(std::string_view bytes, std::size_t from, const std::vector<std::size_t>& ends,
                                       bool textIsLine, bool keep, std::vector<Chunk>& out) {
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
        chunk.serial = ++nextSerial;
        chunk.advance = run->advance;
        chunk.bytes = static_cast<std::uint32_t>(run->end - start);
        chunk.shapedTo = static_cast<std::uint32_t>(limit - start);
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
        if (keep) keepRun(chunk.serial, std::move(run));
        out.push_back(chunk);
    }
    return start;
}

// The line's ink bounds only ever widen: an edit that takes the widest glyph
// away leaves them loose, which costs a little searching, never a pixel.
void LongLineLayout::widenInk(const Chunk& chunk) {
    lineInkLeft = std::min(lineInkLeft, chunk.inkLeft);
    lineInkRight = std::max(lineInkRight, chunk.inkRight);
}

// The glyphs of chunk `c`: kept from a recent use, or shaped again from the
// same bytes as when the chunk was made (an edit shapes again every chunk
// whose shaping would see it), read from EDIT_REACH around it.
const GlyphFace::Run& LongLineLayout::runOf(std::size_t c) const {
    const Chunk& chunk = chunks[c];
    if (chunk.serial == lastRunSerial) return *lastRun;
    auto found = runs.find(chunk.serial);
    if (found == runs.end()) {
        knowChunks(c + 1);
        auto run = std::make_shared<GlyphFace::Run>();
        const std::size_t start = starts[c];
        const std::size_t seenFrom = start - std::min(start, EDIT_REACH);
        const std::size_t seenTo = std::min(length, start + chunk.shapedTo + EDIT_REACH);
        const std::string_view seen = (*reader)(seenFrom, seenTo - seenFrom);
        const std::size_t at = start - seenFrom;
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
        keepRun(chunk.serial, std::move(run));
        found = runs.find(chunk.serial);
    }
    found->second.used = ++runClock;
    lastRunSerial = chunk.serial;
    lastRun = found->second.run;
    return *lastRun;
}

// Keeps the glyphs of the chunk `serial`, first forgetting the least
// recently used when as many as allowed are kept already.
void LongLineLayout::keepRun(std::uint64_t serial, std::shared_ptr<const GlyphFace::Run> run) const {
    if (runs.size() >= keptRuns) {
        const auto oldest = std::min_element(
            runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
        runs.erase(oldest);
    }
    runs[serial] = KeptRun{std::move(run), ++runClock};
}

// Where each chunk starts, in bytes and in pen position, is worked out on
// demand from the first chunk on and forgotten from an edited chunk on: an
// edit then costs nothing for the chunks after it until something past it
// is asked for.
void LongLineLayout::knowChunks(std::size_t count) const {
    for (; knownChunks < count; ++knownChunks) {
        const std::size_t i = knownChunks;
        starts[i] = i == 0 ? 0 : starts[i - 1] + chunks[i - 1].bytes;
        bases[i] = i == 0 ? 0 : bases[i - 1] + chunks[i - 1].advance;
    }
}

void LongLineLayout::replace(std::size_t pos, std::size_t removed, std::string_view inserted, const LineReader& read) {
    const std::size_t newLength = length - std::min(length, removed) + inserted.size();
    const auto layOutAfresh = [&] { layOut(read(0, newLength)); };
    if (pos + removed > length || (ok && chunks.empty())) return layOutAfresh();
    if (!ok) return followEditWhileDeclined(pos, removed, inserted, read);
    std::size_t newFirstStrong = firstStrong;
    if (!keepsScript(pos, removed, inserted, read, newFirstStrong) ||
        !editLeavesPlainText(pos, inserted.size(), newLength, read)) {
        return layOutAfresh();
    }
    // The chunks whose shaping sees the edit: from the first one that looks
    // as far as the edit to the last one that starts within reach after it;
    // further while a glyph now spans the end of that range.
    std::size_t first = chunkOf(pos == 0 ? 0 : pos - 1);
    while (first > 0 && starts[first - 1] + chunks[first - 1].shapedTo + EDIT_REACH > pos) --first;
    std::size_t last = chunkOf(std::min(pos + removed + EDIT_REACH, length) - 1);
    knowChunks(last + 1);
    std::vector<Chunk> fresh;
    for (;;) {
        std::vector<std::size_t> ends = keptEnds(first, last, pos, removed, inserted.size());
        fresh.clear();
        const std::size_t reached = shapeEdited(read, newLength, starts[first], ends, fresh);
        if (reached == FAILED) return layOutAfresh();
        if (reached == ends.back() || last + 1 == chunks.size()) break;
        ++last;
        knowChunks(last + 1);
    }
    length = newLength;
    firstStrong = newFirstStrong;
    splice(first, last, fresh);
}

// A declined line stays declined, without looking at it again, after an
// edit that keeps its script and leaves what it was declined for: the
// bytes from a little before the place of decline on, or a right to left
// script anywhere. Typing far before a mark the layout cannot place so
// costs nothing.
void LongLineLayout::followEditWhileDeclined(std::size_t pos, std::size_t removed, std::string_view inserted,
                                             const LineReader& read) {
    const bool removesFirstStrong = pos <= firstStrong && firstStrong < pos + removed;
    std::size_t newFirstStrong = firstStrong;
    const bool keeps = !removesFirstStrong && keepsScript(pos, removed, inserted, read, newFirstStrong) &&
                       (declinedAt == BY_SCRIPT || pos + removed + SHAPING_CONTEXT <= declinedAt);
    const std::size_t newLength = length - removed + inserted.size();
    if (!keeps) return layOut(read(0, newLength));
    length = newLength;
    firstStrong = newFirstStrong;
    if (declinedAt != BY_SCRIPT) declinedAt = declinedAt - removed + inserted.size();
}

// Whether the line is shaped in the same script once `removed` bytes at
// `pos` are replaced by `inserted`; if so, `newFirstStrong` is where the
// character that decides it is now. Only an edit at or before that
// character can change it, and only one that removes it needs a look
// further on.
bool LongLineLayout::keepsScript(std::size_t pos, std::size_t removed, std::string_view inserted,
                                 const LineReader& read, std::size_t& newFirstStrong) const {
    if (script != HB_SCRIPT_INVALID && pos > firstStrong) return true;
    ScriptGuess guess = guessScript(inserted);
    if (guess.script != HB_SCRIPT_INVALID) {
        guess.at += pos;
    } else if (pos + removed <= firstStrong) {
        guess = {script, firstStrong - removed + inserted.size()};
    } else {
        guess = scriptAfterEdit(pos, removed, inserted.size(), read);
    }
    newFirstStrong = guess.at;
    return guess.script == script;
}

// The first character with a script of its own after an edit that put
// `inserted` bytes for `removed` ones at `pos`, in the line as the edit
// made it: the rest of the chunk the edit ends in is read, then only what
// each chunk after it holds first. Its script and byte, or no script and
// the line's length.
longline::ScriptGuess LongLineLayout::scriptAfterEdit(std::size_t pos, std::size_t removed, std::size_t inserted,
                                                      const LineReader& read) const {
    const std::size_t from = pos + removed;
    const std::size_t newLength = length - removed + inserted;
    if (from >= length) return {HB_SCRIPT_INVALID, newLength};
    const auto moved = [&](std::size_t byte) { return byte - removed + inserted; };
    std::size_t c = chunkOf(from);
    const std::size_t chunkEnd = starts[c] + chunks[c].bytes;
    const ScriptGuess inFirst = guessScript(read(moved(from), chunkEnd - from));
    if (inFirst.script != HB_SCRIPT_INVALID) return {inFirst.script, moved(from) + inFirst.at};
    for (++c; c < chunks.size(); ++c) {
        if (chunks[c].strongScript != HB_SCRIPT_INVALID) {
            knowChunks(c + 1);
            return {chunks[c].strongScript, moved(starts[c]) + chunks[c].strongAt};
        }
    }
    return {HB_SCRIPT_INVALID, newLength};
}

// Whether the line, plain text before an edit wrote `inserted` bytes at
// `pos` and kept its other bytes, still is: the characters from the one the
// edit starts in to the one it ends in are, with the run of default
// ignorables either side. Only the bytes around the edit are read: enough
// before it for the run, and after it for the run and a character.
bool LongLineLayout::editLeavesPlainText(std::size_t pos, std::size_t inserted, std::size_t newLength,
                                         const LineReader& read) const {
    constexpr std::size_t AROUND = IGNORABLE_RUN_BYTES + 4;
    const std::size_t start = pos - std::min(pos, AROUND);
    const std::string_view near = read(start, std::min(newLength, pos + inserted + AROUND) - start);
    const std::size_t at = pos - start;
    std::size_t from = at;
    while (from > 0 && from < near.size() && isContinuation(near[from])) --from;
    for (int i = 0; i < MAX_IGNORABLE_RUN && from > 0; ++i) {
        const std::size_t previous = utf8::characterStart(near, from - 1);
        const utf8::Decoded c = decode(near, previous);
        if (c.length == 0 || !isDefaultIgnorable(c.codePoint)) break;
        from = previous;
    }
    return plainTextEnd(near, from, at + inserted + IGNORABLE_RUN_BYTES) == NOWHERE;
}

// shapeRange over the chunks an edit changed, taking the chunks of an edit
// shaped lately when their shaping saw the same bytes. Only shaping that
// ended at the last end is remembered: a glyph that spans it would have
// seen further.
std::size_t LongLineLayout::shapeEdited(const LineReader& read, std::size_t newLength, std::size_t from,
                                        const std::vector<std::size_t>& ends, std::vector<Chunk>& out) {
    const std::size_t seenFrom = from - std::min(from, EDIT_REACH);
    const std::size_t seenTo = std::min(newLength, ends.back() + EDIT_REACH);
    const std::string_view seen = read(seenFrom, seenTo - seenFrom);
    std::vector<std::size_t> relative{from - seenFrom};
    for (const std::size_t end : ends) relative.push_back(end - seenFrom);
    const bool atStart = seenFrom == 0;
    const bool atEnd = seenTo == newLength;
    for (const Shaped& shaped : recent) {
        if (shaped.atStart == atStart && shaped.atEnd == atEnd && shaped.ends == relative && shaped.seen == seen) {
            out = shaped.chunks;
            return ends.back();
        }
    }
    const std::vector<std::size_t> endsSeen(relative.begin() + 1, relative.end());
    const std::size_t reached = shapeRange(seen, relative.front(), endsSeen, atEnd, true, out);
    if (reached == FAILED) return FAILED;
    if (reached == endsSeen.back()) {
        recent[nextRecent] = Shaped{std::string(seen), atStart, atEnd, std::move(relative), out};
        nextRecent = (nextRecent + 1) % recent.size();
    }
    return seenFrom + reached;
}

// Puts `fresh` in place of chunks `first` to `last`. Most edits keep the
// number of chunks; otherwise the ones after them move once.
void LongLineLayout::splice(std::size_t first, std::size_t last, std::vector<Chunk>& fresh) {
    // The glyphs of the chunks replaced stay kept until they are the least
    // recently used: undo brings the same chunks back (see shapeEdited).
    for (std::size_t c = first; c <= last; ++c) outOfRow -= chunks[c].outOfRow;
    for (const Chunk& chunk : fresh) {
        widenInk(chunk);
        outOfRow += chunk.outOfRow;
    }
    const std::size_t replaced = last + 1 - first;
    const auto at = chunks.begin() + static_cast<std::ptrdiff_t>(first);
    if (fresh.size() < replaced) {
        chunks.erase(at + static_cast<std::ptrdiff_t>(fresh.size()), at + static_cast<std::ptrdiff_t>(replaced));
    } else if (fresh.size() > replaced) {
        chunks.insert(at + static_cast<std::ptrdiff_t>(replaced), fresh.size() - replaced, Chunk{});
    }
    std::copy(fresh.begin(), fresh.end(), chunks.begin() + static_cast<std::ptrdiff_t>(first));
    starts.resize(chunks.size());
    bases.resize(chunks.size());
    knownChunks = std::min(knownChunks, first + 1);
}

// Where the chunks `first` to `last` end once `removed` bytes at `pos` are
// replaced by `inserted` bytes: the chunks keep their ends except where the
// edit took them away; an end right at the edit takes the inserted bytes
// in.
std::vector<std::size_t> LongLineLayout::keptEnds(std::size_t first, std::size_t last, std::size_t pos,
                                                  std::size_t removed, std::size_t inserted) const {
    std::vector<std::size_t> ends;
    for (std::size_t c = first; c <= last; ++c) {
        const std::size_t end = starts[c] + chunks[c].bytes;
        if (end >= pos + removed) {
            ends.push_back(end + inserted - removed);
        } else if (end <= pos) {
            ends.push_back(end);
        }
    }
    return ends;
}

std::size_t LongLineLayout::chunkOf(std::size_t byte) const {
    // Questions come in runs about one place: try the last answer and its
    // neighbours first.
    const auto holds = [&](std::size_t c) {
        return c < knownChunks && byte >= starts[c] && byte < starts[c] + chunks[c].bytes;
    };
    for (const std::size_t c : {lastChunk, lastChunk + 1, lastChunk - 1}) {
        if (holds(c)) return lastChunk = c;
    }
    while (knownChunks < chunks.size() &&
           (knownChunks == 0 || starts[knownChunks - 1] + chunks[knownChunks - 1].bytes <= byte)) {
        knowChunks(knownChunks + 1);
    }
    const auto known = starts.begin() + static_cast<std::ptrdiff_t>(knownChunks);
    lastChunk = static_cast<std::size_t>(std::upper_bound(starts.begin(), known, byte) - starts.begin()) - 1;
    return lastChunk;
}

// The chunk holding the last glyph whose pen is at most `limit`.
std::size_t LongLineLayout::chunkAtPen(std::int64_t limit) const {
    while (knownChunks < chunks.size() &&
           (knownChunks == 0 || bases[knownChunks - 1] + chunks[knownChunks - 1].advance <= limit)) {
        knowChunks(knownChunks + 1);
    }
    const auto known = bases.begin() + static_cast<std::ptrdiff_t>(knownChunks);
    return static_cast<std::size_t>(std::upper_bound(bases.begin(), known, limit) - bases.begin()) - 1;
}

std::int64_t LongLineLayout::pen(std::size_t byte) const {
    if (byte >= length) {
        knowChunks(chunks.size());
        return bases.back() + chunks.back().advance;
    }
    const std::size_t c = chunkOf(byte);
    return bases[c] + runOf(c).pens[byte - starts[c]];
}

std::uint32_t LongLineLayout::glyphAt(std::size_t byte) const {
    const std::size_t c = chunkOf(byte);
    return runOf(c).glyphs[byte - starts[c]];
}

// The first byte of the glyph that `byte` belongs to.
std::size_t LongLineLayout::glyphStart(std::size_t byte) const {
    while (byte > 0 && glyphAt(byte) == GlyphFace::NO_GLYPH) --byte;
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
LongLineLayout::Tail LongLineLayout::prefixTail(std::size_t n) const {
    if (n == 0) return {};
    std::size_t from = glyphStart(n - 1);
    const bool cut = n < length && glyphAt(n) == GlyphFace::NO_GLYPH;
    if (cut && from > 0) from = glyphStart(from - 1);
    while (from > 0 && advanceInLine(from) == 0) from = glyphStart(from - 1);
    // Up to SHAPING_CONTEXT bytes before it, whole characters, as what
    // comes before.
    std::size_t lead = from - std::min(from, SHAPING_CONTEXT);
    std::string_view bytes = (*reader)(lead, n - lead);
    while (lead < from && isContinuation(bytes.front())) {
        ++lead;
        bytes.remove_prefix(1);
    }
    GlyphFace::Run run;
    if (!face->shape(bytes, from - lead, n - lead, script, true, run)) return {};
    Tail tail{true, from, {}, pen(from) + run.advance};
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        if (run.glyphs[i] == GlyphFace::NO_GLYPH) continue;
        std::size_t next = i + 1;
        while (next < run.glyphs.size() && run.glyphs[next] == GlyphFace::NO_GLYPH) ++next;
        const std::int64_t end = next < run.pens.size() ? run.pens[next] : run.advance;
        tail.glyphs.push_back({pen(from) + run.pens[i], pen(from) + end, run.glyphs[i]});
    }
    return tail;
}

// Whether the first `n` bytes end with a space or a tab.
bool LongLineLayout::endsWithBlank(std::size_t n) const {
    const char last = byteAt(n - 1);
    return last == ' ' || last == '\t';
}

char LongLineLayout::byteAt(std::size_t byte) const { return (*reader)(byte, 1).front(); }

// The start of the glyph after the one holding `byte`, or the line's length.
std::size_t LongLineLayout::nextGlyph(std::size_t byte) const {
    std::size_t next = byte + 1;
    while (next < length && glyphAt(next) == GlyphFace::NO_GLYPH) ++next;
    return std::min(next, length);
}

// The pen after the glyph starting at `byte`, as the line places it.
std::int64_t LongLineLayout::glyphEnd(std::size_t byte) const { return pen(nextGlyph(byte)); }

std::int64_t LongLineLayout::advanceInLine(std::size_t byte) const { return glyphEnd(byte) - pen(byte); }

// The leftmost ink of the line's glyphs in bytes [from, end) laid out on
// their own, 0 at most: SDL_ttf shifts a string right by as much. Pens only
// grow, so the search stops at the first glyph that no ink reaches left of
// the start from.
int LongLineLayout::inkLeft(std::size_t from, std::size_t end) const {
    const std::int64_t origin = pen(from);
    int left = 0;
    for (std::size_t byte = from; byte < end; ++byte) {
        const std::uint32_t id = glyphAt(byte);
        if (id == GlyphFace::NO_GLYPH) continue;
        const int x = floorPixel(pen(byte) - origin);
        if (x + lineInkLeft >= 0) break;
        left = std::min(left, x + face->glyph(id).left);
    }
    return left;
}

// `right` widened by the ink of the line's glyphs before byte `before`,
// searched backwards until no glyph further back can reach past it.
int LongLineLayout::inkRight(std::size_t before, int right) const {
    for (std::size_t byte = before; byte-- > 0;) {
        const std::uint32_t id = glyphAt(byte);
        if (id == GlyphFace::NO_GLYPH) continue;
        const int x = floorPixel(pen(byte));
        if (x + lineInkRight <= right) break;
        right = std::max(right, x + face->glyph(id).right);
    }
    return right;
}

bool LongLineLayout::shapedAsLine(std::size_t n) const { return script == HB_SCRIPT_INVALID || n > firstStrong; }

int LongLineLayout::prefixWidth(const LineReader& read, std::size_t n) const {
    if (!ok || n > length) return -1;
    const Reading reading(*this, read);
    const int width = widthOf(n);
    return ok ? width : -1;
}

int LongLineLayout::widthOf(std::size_t n) const {
    if (n == 0) return 0;
    if (!shapedAsLine(n) || (n < length && isContinuation(byteAt(n)))) return -1;
    const Tail tail = prefixTail(n);
    if (!tail.ok) return -1;
    // SDL_ttf measures a string right to left when its first glyph in
    // drawing order is not the one of its first byte: one of one glyph (or
    // one cluster) is measured left to right.
    const bool oneGlyph = tail.start == 0 && tail.glyphs.size() == 1;
    return rightToLeft && !oneGlyph ? rightToLeftWidth(tail) : leftToRightWidth(tail);
}

// Left to right, a string spans its glyphs' ink and its final pen position.
int LongLineLayout::leftToRightWidth(const Tail& tail) const {
    int left = 0;
    int right = std::max(0, floorPixel(tail.end));
    for (const Placed& placed : tail.glyphs) {
        const GlyphFace::Glyph& g = face->glyph(placed.id);
        left = std::min(left, floorPixel(placed.pen) + g.left);
        right = std::max(right, floorPixel(placed.pen) + g.right);
    }
    return inkRight(tail.start, right) - std::min(left, inkLeft(0, tail.start));
}

// Right to left, SDL_ttf lays the glyphs out from the string's end: a glyph
// stands at the advances of the glyphs after it, and the string spans its
// glyphs' ink and the pixel 0, not its final pen. The ink furthest right
// comes from the first glyphs, the ink furthest left from the last ones:
// each search stops where no glyph further on can reach past what it has.
int LongLineLayout::rightToLeftWidth(const Tail& tail) const {
    return rightToLeftInkRight(tail) - rightToLeftInkLeft(tail, 0);
}

// The ink furthest right of the prefix that `tail` ends, laid out right to
// left, 0 at least.
int LongLineLayout::rightToLeftInkRight(const Tail& tail) const {
    int right = 0;
    for (const Placed& placed : tail.glyphs) {
        right = std::max(right, floorPixel(tail.end - placed.end) + face->glyph(placed.id).right);
    }
    for (std::size_t byte = 0; byte < tail.start; ++byte) {
        const std::uint32_t id = glyphAt(byte);
        if (id == GlyphFace::NO_GLYPH) continue;
        const int x = floorPixel(tail.end - glyphEnd(byte));
        if (x + lineInkRight <= right) break;
        right = std::max(right, x + face->glyph(id).right);
    }
    return right;
}

// The ink furthest left of the glyphs from byte `from` on of the prefix
// that `tail` ends, laid out right to left, 0 at most.
int LongLineLayout::rightToLeftInkLeft(const Tail& tail, std::size_t from) const {
    int left = 0;
    for (const Placed& placed : tail.glyphs) {
        left = std::min(left, floorPixel(tail.end - placed.end) + face->glyph(placed.id).left);
    }
    for (std::size_t byte = tail.start; byte-- > from;) {
        const std::uint32_t id = glyphAt(byte);
        if (id == GlyphFace::NO_GLYPH) continue;
        const int x = floorPixel(tail.end - glyphEnd(byte));
        if (x + lineInkLeft >= left) break;
        left = std::min(left, x + face->glyph(id).left);
    }
    return left;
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
LongLineLayout::DrawRange LongLineLayout::rightToLeftDrawRange(const LineReader& read, int clipLeft, int clipRight,
                                                               int margin) const {
    const DrawRange all{0, length, 0};
    if (!ok) return all;
    const Reading reading(*this, read);
    const DrawRange range = rightToLeftRange(clipLeft, clipRight, margin);
    return ok ? range : all;
}

LongLineLayout::DrawRange LongLineLayout::rightToLeftRange(int clipLeft, int clipRight, int margin) const {
    const DrawRange whole{0, length, 0};
    std::size_t drawnLength = length;
    while (drawnLength > 0 && endsWithBlank(drawnLength)) --drawnLength;
    if (drawnLength == 0) return whole;
    const Tail line = prefixTail(drawnLength);
    if (!line.ok) return whole;
    const std::int64_t total = line.end;
    const int lineStart = -rightToLeftInkLeft(line, 0);
    // The glyph at pen p stands at lineStart + floor((total - its end) / 64).
    const std::int64_t leftPen = total - (static_cast<std::int64_t>(clipLeft) - margin - lineStart - lineInkRight) * 64;
    const std::int64_t rightPen =
        total - (static_cast<std::int64_t>(clipRight) + margin - lineStart - lineInkLeft) * 64;
    std::size_t end = leftPen >= total ? drawnLength : std::min(firstGlyphAtPen(leftPen), drawnLength);
    Tail part = prefixTail(end);
    for (const std::size_t stop = std::min(drawnLength, end + DRAW_START_SEARCH); end < stop;) {
        if (part.ok && !endsWithBlank(end) && (total - part.end) % 64 == 0) break;
        end = nextGlyph(end);
        part = prefixTail(end);
    }
    const std::size_t after = rightPen <= 0 ? 0 : firstGlyphAtPen(rightPen + 1);
    const std::size_t start = after == 0 ? 0 : glyphStart(after - 1);
    if (!part.ok || endsWithBlank(end) || (total - part.end) % 64 != 0 || start >= end) return whole;
    const int partStart = -rightToLeftInkLeft(part, start);
    return {start, end, lineStart - partStart + static_cast<int>((total - part.end) / 64)};
}

std::size_t LongLineLayout::firstGlyphFrom(const LineReader& read, int x) const {
    if (!ok || chunks.empty() || x <= 0) return 0;
    const Reading reading(*this, read);
    const std::size_t byte = firstGlyphAtPen(static_cast<std::int64_t>(x) * 64);
    return ok ? byte : 0;
}

// The first byte, from the start of a glyph, whose glyph's pen is at or
// after `target`; the line's length when none is.
std::size_t LongLineLayout::firstGlyphAtPen(std::int64_t target) const {
    if (target <= 0) return 0;
    // The chunk holding the last pen before the target; the answer is in it
    // or is the next chunk's start.
    const std::size_t c = chunkAtPen(target - 1);
    const auto& pens = runOf(c).pens;
    const auto within = static_cast<std::size_t>(
        std::lower_bound(pens.begin(), pens.end(), static_cast<std::int32_t>(target - bases[c])) - pens.begin());
    std::size_t byte = starts[c] + within;
    while (byte < length && glyphAt(byte) == GlyphFace::NO_GLYPH) ++byte;
    return byte;
}

LongLineLayout::DrawStart LongLineLayout::drawStart(const LineReader& read, int clipLeft, std::size_t end) const {
    if (!ok || rightToLeft || chunks.empty() || end == 0 || end > length) return {};
    const Reading reading(*this, read);
    const DrawStart start = startOfDrawing(clipLeft, end);
    return ok ? start : DrawStart{};
}

LongLineLayout::DrawStart LongLineLayout::startOfDrawing(int clipLeft, std::size_t end) const {
    const int shift = -inkLeft(0, end);
    // The last byte whose glyph, and every one before it, has all its ink
    // left of the clip.
    const std::int64_t limit = (static_cast<std::int64_t>(clipLeft) - shift - lineInkRight) * 64;
    if (limit < 0) return {};
    const std::size_t c = chunkAtPen(limit);
    const auto& pens = runOf(c).pens;
    const auto within = static_cast<std::size_t>(
        std::upper_bound(pens.begin(), pens.end(), static_cast<std::int32_t>(limit - bases[c])) - pens.begin());
    std::size_t byte = std::min(starts[c] + within - 1, end - 1);
    // Back to a glyph whose pen lies on a whole pixel, so that the rest drawn
    // from it rounds exactly as inside the line. Pens fall on whole pixels
    // every few dozen glyphs; a font whose advances keep them off for longer
    // gets the line drawn from its start.
    const auto onWholePixel = [&](std::size_t b) { return glyphAt(b) != GlyphFace::NO_GLYPH && pen(b) % 64 == 0; };
    const std::size_t stop = byte > DRAW_START_SEARCH ? byte - DRAW_START_SEARCH : 0;
    while (byte > stop && !onWholePixel(byte)) --byte;
    if (byte == 0 || !onWholePixel(byte)) return {};
    return {byte, shift + inkLeft(byte, end) + static_cast<int>(pen(byte) / 64)};
}
