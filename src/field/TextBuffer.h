// TextBuffer: the bytes of a text field and the index of its lines.
//
// The bytes live in a gap buffer: one array with an unused gap where the
// last edit happened. An edit first moves the gap to its position, moving
// only the bytes in between, and then writes into the gap. Typing into a
// text of many megabytes so costs as much as the distance from the previous
// edit, not the size of the text.
//
// The positions of the line feeds are split at the gap the same way: the
// feeds before it are kept as offsets from the start, the feeds after it as
// distances from the end. An edit at the gap changes neither kind, so the
// index only gains or loses the feeds that the edit writes or removes, and a
// moving gap carries the feeds it passes from one side to the other. The
// line of an offset and the start of a line are binary searches.
//
// Offsets are byte offsets, as everywhere in the text field. Line i runs
// from the byte after the i-th line feed (or from 0) up to the next feed (or
// the end); an offset right before a feed belongs to the line that the feed
// ends.
//
// Offsets, lengths and line numbers are ints, so a text holds at most
// MAX_SIZE bytes: then every offset (0 to the size) and the line count (one
// more than the line feeds) fit. An edit that would grow the text past it
// (or past a lower limit the buffer was made with) is refused whole. The gap and the stored positions behind it are
// counted in std::size_t, as they reach beyond the text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

class TextBuffer {
public:
    static constexpr int MAX_SIZE = std::numeric_limits<int>::max() - 1;

    // An empty text that holds at most `limit` bytes (MAX_SIZE at most).
    explicit TextBuffer(int limit = MAX_SIZE) : maxSize(std::clamp(limit, 0, MAX_SIZE)) {}

    int size() const { return static_cast<int>(bytes.size() - gapLength); }

    // Whether the text stays within its limit when `removed` of its bytes
    // are replaced by `added` others.
    bool fits(int removed, std::size_t added) const {
        return added <= static_cast<std::size_t>(maxSize - size() + removed);
    }

    // The whole text, or `len` bytes of it from `pos`, as a copy.
    std::string str() const { return substr(0, size()); }
    std::string substr(int pos, int len) const;

    // True when the bytes from `pos` are exactly `expected`.
    bool matches(int pos, std::string_view expected) const;

    // The `len` bytes from `pos` as one contiguous view. Viewing may move the
    // gap (where bytes are stored changes, not what the text is), so a view
    // is valid only until the next call of `view` or `replace`.
    std::string_view view(int pos, int len) const;

    // Replaces the `len` bytes from `pos` with `replacement`; false, with
    // nothing changed, when the text would not fit (see fits).
    bool replace(int pos, int len, std::string_view replacement);

    int lineCount() const { return static_cast<int>(feedsBefore.size() + feedsAfter.size()) + 1; }
    int lineStart(int line) const { return line == 0 ? 0 : feedAt(line - 1) + 1; }
    int lineLength(int line) const { return lineEnd(line) - lineStart(line); }
    // The line holding offset `pos` (0 <= pos <= size()).
    int lineOf(int pos) const;

    // UTF-8 character boundaries around `pos`, as utf8::characterStart,
    // characterEnd and floorBoundary give them on the whole text.
    int characterStart(int pos) const;
    int characterEnd(int pos) const;
    int floorBoundary(int pos) const;

private:
    // Offset of the `index`-th line feed, counted from 0.
    int feedAt(int index) const;
    int lineEnd(int line) const { return line + 1 < lineCount() ? feedAt(line) : size(); }
    // Moves the gap so that it starts at text offset `pos`.
    void moveGap(int pos) const;
    void widenGap(std::size_t needed);
    // A short view that holds every byte the UTF-8 rules look at around `pos`.
    std::string_view neighbourhood(int pos, int& first) const;

    int maxSize;
    // Text bytes [0, gapStart), the gap, then the rest of the text.
    mutable std::string bytes;
    mutable int gapStart = 0;
    std::size_t gapLength = 0;
    // Line feeds before the gap: ascending offsets. Line feeds after it:
    // distances from the end of the text, ascending, so the feed nearest
    // the gap is the last one.
    mutable std::vector<int> feedsBefore;
    mutable std::vector<int> feedsAfter;
};
