// The gap buffer of a text field and the index of its line feeds (see
// TextBuffer.h).
#include "field/TextBuffer.h"

#include "base/Utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Room left after the bytes an edit needs: a fixed minimum, so that typing
// does not reallocate at every key, plus a share of the text, so that
// growing a large text by pastes reallocates only now and then.
constexpr std::size_t MIN_SPARE_GAP = 4096;
constexpr std::size_t SPARE_GAP_SHARE = 16;

// Calls `part(data, count)` for each stored run of the `len` bytes from
// `pos`: none for no bytes, one run, or two when the gap lies inside the
// range.
template <typename Part>
void forEachRun(const std::string& bytes, int gapStart, std::size_t gapLength, int pos, int len, Part part) {
    const int end = pos + len;
    const int stop = std::min(end, gapStart);
    if (pos < stop) {
        part(bytes.data() + pos, static_cast<std::size_t>(stop - pos));
        pos = stop;
    }
    if (pos < end) part(bytes.data() + pos + gapLength, static_cast<std::size_t>(end - pos));
}

}  // namespace

std::string TextBuffer::substr(int pos, int len) const {
    std::string result;
    result.reserve(static_cast<std::size_t>(len));
    forEachRun(bytes, gapStart, gapLength, pos, len, [&](const char* data, std::size_t n) { result.append(data, n); });
    return result;
}

bool TextBuffer::matches(int pos, std::string_view expected) const {
    if (pos < 0 || pos > size() || expected.size() > static_cast<std::size_t>(size() - pos)) return false;
    const auto len = static_cast<int>(expected.size());
    bool same = true;
    std::size_t checked = 0;
    forEachRun(bytes, gapStart, gapLength, pos, len, [&](const char* data, std::size_t n) {
        same = same && std::memcmp(data, expected.data() + checked, n) == 0;
        checked += n;
    });
    return same;
}

std::string_view TextBuffer::view(int pos, int len) const {
    const int end = pos + len;
    if (pos < gapStart && end > gapStart) {
        // Move the gap out of the range, over the shorter side of it.
        moveGap(gapStart - pos <= end - gapStart ? pos : end);
    }
    const std::size_t stored = static_cast<std::size_t>(pos) + (pos < gapStart ? 0 : gapLength);
    return std::string_view(bytes.data() + stored, static_cast<std::size_t>(len));
}

bool TextBuffer::replace(int pos, int len, std::string_view replacement) {
    if (!fits(len, replacement.size())) return false;
    moveGap(pos);
    // The removed bytes are the first ones after the gap; so are their feeds.
    while (!feedsAfter.empty() && size() - feedsAfter.back() < pos + len) feedsAfter.pop_back();
    gapLength += static_cast<std::size_t>(len);

    if (replacement.size() > gapLength) widenGap(replacement.size());
    std::copy(replacement.begin(), replacement.end(), bytes.begin() + gapStart);
    const auto count = static_cast<int>(replacement.size());
    for (int i = 0; i < count; ++i)
        if (replacement[static_cast<std::size_t>(i)] == '\n') feedsBefore.push_back(pos + i);
    gapStart += count;
    gapLength -= replacement.size();
    return true;
}

int TextBuffer::lineOf(int pos) const {
    // The line number is the number of feeds before `pos`. A feed after the
    // gap lies before `pos` when its distance from the end is greater.
    const auto before = std::lower_bound(feedsBefore.begin(), feedsBefore.end(), pos) - feedsBefore.begin();
    const auto after = feedsAfter.end() - std::upper_bound(feedsAfter.begin(), feedsAfter.end(), size() - pos);
    return static_cast<int>(before + after);
}

int TextBuffer::characterStart(int pos) const {
    int first = 0;
    const std::string_view near = neighbourhood(pos, first);
    return first + static_cast<int>(utf8::characterStart(near, static_cast<std::size_t>(pos - first)));
}

int TextBuffer::characterEnd(int pos) const {
    int first = 0;
    const std::string_view near = neighbourhood(pos, first);
    return first + static_cast<int>(utf8::characterEnd(near, static_cast<std::size_t>(pos - first)));
}

int TextBuffer::floorBoundary(int pos) const { return pos >= size() ? size() : characterStart(pos); }

int TextBuffer::feedAt(int index) const {
    const auto before = static_cast<int>(feedsBefore.size());
    if (index < before) return feedsBefore[static_cast<std::size_t>(index)];
    return size() - feedsAfter[feedsAfter.size() - 1 - static_cast<std::size_t>(index - before)];
}

void TextBuffer::moveGap(int pos) const {
    char* const data = bytes.data();
    if (pos < gapStart) {
        std::memmove(data + pos + gapLength, data + pos, static_cast<std::size_t>(gapStart - pos));
        while (!feedsBefore.empty() && feedsBefore.back() >= pos) {
            feedsAfter.push_back(size() - feedsBefore.back());
            feedsBefore.pop_back();
        }
    } else if (pos > gapStart) {
        std::memmove(data + gapStart, data + gapStart + gapLength, static_cast<std::size_t>(pos - gapStart));
        while (!feedsAfter.empty() && size() - feedsAfter.back() < pos) {
            feedsBefore.push_back(size() - feedsAfter.back());
            feedsAfter.pop_back();
        }
    }
    gapStart = pos;
}

void TextBuffer::widenGap(std::size_t needed) {
    const std::size_t wanted = needed + MIN_SPARE_GAP + static_cast<std::size_t>(size()) / SPARE_GAP_SHARE;
    const std::size_t tail = bytes.size() - static_cast<std::size_t>(gapStart) - gapLength;
    bytes.resize(bytes.size() + wanted - gapLength);
    std::memmove(bytes.data() + gapStart + wanted, bytes.data() + gapStart + gapLength, tail);
    gapLength = wanted;
}

std::string_view TextBuffer::neighbourhood(int pos, int& first) const {
    // The rules look back at most three bytes and forward at most three.
    first = std::max(0, pos - 4);
    const int last = pos + std::min(size() - pos, 5);
    return view(first, last - first);
}
