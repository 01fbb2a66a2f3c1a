// What a layout keeps of its line's chunks (see LineChunks.h): the chunks,
// where they start, the glyphs kept and the edits remembered.
#include "text/LineChunks.h"

#include <algorithm>
#include <iterator>
#include <utility>

void LineChunks::reset(std::vector<Chunk> made) {
    chunks = std::move(made);
    recent = {};
    runs.clear();
    lastRun.reset();
    lastRunSerial = 0;
    starts = std::vector<std::size_t>(chunks.size());
    bases = std::vector<std::int64_t>(chunks.size());
    starts.reserve(chunks.capacity());
    bases.reserve(chunks.capacity());
    knownChunks = 0;
}

// The glyphs of the chunks replaced stay kept until they are the least
// recently used: undo brings the same chunks back (see shapedBefore).
void LineChunks::splice(std::size_t first, std::size_t last, const std::vector<Chunk>& fresh) {
    // Chunks first to last inclusive are replaced: with first 3 and last 5, three go; a fresh of
    // two erases one slot, a fresh of four inserts one, and the copy then fills all of them.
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
    // Chunk first keeps its start and pen, which depend only on the chunks before it; every later
    // one may have moved, so it is forgotten and worked out again when asked for.
    knownChunks = std::min(knownChunks, first + 1);
}

void LineChunks::append(const std::vector<Chunk>& more) {
    chunks.insert(chunks.end(), more.begin(), more.end());
    starts.resize(chunks.size());
    bases.resize(chunks.size());
}

void LineChunks::truncate(std::size_t count) {
    // Chunks appended are left unknown; know works out their starts from the last known chunk on.
    chunks.resize(std::min(count, chunks.size()));
    starts.resize(chunks.size());
    bases.resize(chunks.size());
    knownChunks = std::min(knownChunks, chunks.size());
    // The last answer may lie past the chunks kept, so lookups start again from chunk 0.
    lastChunk = 0;
}

void LineChunks::know(std::size_t count) {
    for (; knownChunks < count; ++knownChunks) {
        const std::size_t i = knownChunks;
        // Running sums: chunks of 64 and 60 bytes start at 0, 64 and 124, and bases add up the
        // advances the same way.
        starts[i] = i == 0 ? 0 : starts[i - 1] + chunks[i - 1].bytes;
        bases[i] = i == 0 ? 0 : bases[i - 1] + chunks[i - 1].advance;
    }
}

// The neighbours of the last answer, then a search of the chunks known,
// knowing more as far as `byte` needs.
std::size_t LineChunks::searchChunk(std::size_t byte) {
    // At chunk 0, lastChunk - 1 wraps to the largest size_t, which holds rejects because it is
    // never below knownChunks.
    for (const std::size_t c : {lastChunk + 1, lastChunk - 1}) {
        if (holds(c, byte)) return lastChunk = c;
    }
    // Chunks are known one at a time until one ends past `byte`, so a question near the start
    // leaves the rest of the line unworked.
    while (knownChunks < chunks.size() &&
           (knownChunks == 0 || starts[knownChunks - 1] + chunks[knownChunks - 1].bytes <= byte)) {
        know(knownChunks + 1);
    }
    const auto known = starts.begin() + static_cast<std::ptrdiff_t>(knownChunks);
    // The last known start at or before `byte`: with starts 0, 64, 124, byte 100 finds chunk 1.
    lastChunk = static_cast<std::size_t>(std::upper_bound(starts.begin(), known, byte) - starts.begin()) - 1;
    return lastChunk;
}

std::size_t LineChunks::chunkAtPen(std::int64_t limit) {
    while (knownChunks < chunks.size() &&
           (knownChunks == 0 || bases[knownChunks - 1] + chunks[knownChunks - 1].advance <= limit)) {
        know(knownChunks + 1);
    }
    const auto known = bases.begin() + static_cast<std::ptrdiff_t>(knownChunks);
    // Of chunks with equal bases (those with no advance), the last one is picked: bases 0, 500,
    // 500, 900 and limit 500 give chunk 2.
    return static_cast<std::size_t>(std::upper_bound(bases.begin(), known, limit) - bases.begin()) - 1;
}

std::int64_t LineChunks::advance() {
    know(chunks.size());
    // Assumes at least one chunk.
    return bases.back() + chunks.back().advance;
}

const GlyphFace::Run* LineChunks::lookUpRun(std::uint64_t serial) {
    const auto found = runs.find(serial);
    if (found == runs.end()) return nullptr;
    found->second.used = ++runClock;
    lastRunSerial = serial;
    // lastRun shares ownership, so the run returned stays alive even after keepRun drops it from
    // runs.
    lastRun = found->second.run;
    return lastRun.get();
}

void LineChunks::keepRun(std::uint64_t serial, std::shared_ptr<const GlyphFace::Run> run) {
    if (runs.size() >= keptRuns) {
        // A linear scan for the smallest use stamp; runClock rises with each use, so that one was
        // used least recently.
        const auto oldest = std::min_element(
            runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
        runs.erase(oldest);
    }
    runs[serial] = KeptRun{std::move(run), ++runClock};
}

// Kept at 1 at least, so keepRun always has room for the run it is given.
void LineChunks::setKeptRuns(std::size_t count) { keptRuns = std::max<std::size_t>(count, 1); }

const std::vector<LineChunks::Chunk>* LineChunks::shapedBefore(std::string_view seen, bool atStart, bool atEnd,
                                                               const std::vector<std::size_t>& ends,
                                                               std::uint32_t script) const {
    for (const Shaped& shaped : recent) {
        // Cheap fields are compared first, and the seen bytes, the costliest, last.
        if (shaped.atStart == atStart && shaped.atEnd == atEnd && shaped.script == script && shaped.ends == ends &&
            shaped.seen == seen) {
            return &shaped.chunks;
        }
    }
    return nullptr;
}

void LineChunks::rememberShaped(std::string_view seen, bool atStart, bool atEnd, std::vector<std::size_t> ends,
                                std::uint32_t script, const std::vector<Chunk>& made) {
    // The seen bytes are copied, as the view may not outlive the edit; nextRecent cycles through
    // the RECENT_EDITS slots, overwriting the oldest.
    recent[nextRecent] = Shaped{std::string(seen), atStart, atEnd, std::move(ends), script, made};
    nextRecent = (nextRecent + 1) % recent.size();
}
