// The plain text the long-line layout takes (see PlainText.h): the
// characters it declines, and the look around an edit that tells whether
// the edit brought one in.
#include "text/PlainText.h"

#include "base/Utf8.h"

#include <algorithm>
#include <cstdint>

namespace {

using utf8::decode;
using utf8::isContinuation;

bool isControl(std::uint32_t codePoint) {
    return (codePoint < 0x20 && codePoint != '\t') || (codePoint >= 0x7f && codePoint < 0xa0);
}

// Unicode's default ignorable characters.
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

// Bytes that hold the longest run of default ignorables taken and the
// character after it.
constexpr std::size_t IGNORABLE_RUN_BYTES = 4 * (plaintext::MAX_IGNORABLE_RUN + 1);

}  // namespace

namespace plaintext {

std::size_t plainTextEnd(std::string_view s, std::size_t from, std::size_t until) {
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

// Enough is read before the edit for the run of ignorables, and after it
// for the run and a character.
bool editLeavesPlainText(const LineReader& line, std::size_t pos, std::size_t inserted, std::size_t newLength) {
    constexpr std::size_t AROUND = IGNORABLE_RUN_BYTES + 4;
    const std::size_t start = pos - std::min(pos, AROUND);
    const std::string_view near = line.read(start, std::min(newLength, pos + inserted + AROUND) - start);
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

}  // namespace plaintext
