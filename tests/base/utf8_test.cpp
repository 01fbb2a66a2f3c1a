// The UTF-8 rules of base/Utf8.h: which byte sequences are characters (the
// edges of every range the standard allows), where characters start and end
// in text that holds bytes of none, and Latin-1 written as UTF-8.
#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// A sequence at the start of a string, and the character it is: its code
// point and length, or length 0 when the first byte is a character of its
// own only for stepping.
struct Sequence {
    std::string bytes;
    std::uint32_t codePoint;
    std::size_t length;
};

const Sequence SEQUENCES[] = {
    {"\x00"s, 0x0, 1},
    {"\x7F", 0x7F, 1},
    // Two bytes: C2..DF, then a continuation byte.
    {"\xC2\x80", 0x80, 2},
    {"\xDF\xBF", 0x7FF, 2},
    {"\xC0\x80", 0, 0},  // overlong NUL
    {"\xC1\xBF", 0, 0},  // overlong U+007F
    {"\xC2\x7F", 0, 0},  // second byte below the continuation range
    {"\xC2\xC0", 0, 0},  // and above it
    // Three bytes: E0 needs A0..BF (no overlongs), ED needs 80..9F (no
    // surrogates).
    {"\xE0\xA0\x80", 0x800, 3},
    {"\xE0\x9F\xBF", 0, 0},
    {"\xE1\x80\x80", 0x1000, 3},
    {"\xED\x9F\xBF", 0xD7FF, 3},
    {"\xED\xA0\x80", 0, 0},  // U+D800, the first surrogate
    {"\xED\xBF\xBF", 0, 0},  // U+DFFF, the last
    {"\xEE\x80\x80", 0xE000, 3},
    {"\xEF\xBF\xBF", 0xFFFF, 3},
    {"\xE2\x82\x41", 0, 0},  // third byte not a continuation
    // Four bytes: F0 needs 90..BF (no overlongs), F4 needs 80..8F (nothing
    // past U+10FFFF), F5..FF start nothing.
    {"\xF0\x90\x80\x80", 0x10000, 4},
    {"\xF0\x8F\xBF\xBF", 0, 0},
    {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
    {"\xF4\x90\x80\x80", 0, 0},
    {"\xF5\x80\x80\x80", 0, 0},
    {"\xF0\x9F\x98\x41", 0, 0},  // fourth byte not a continuation
    // A continuation byte, and the bytes that never appear in UTF-8.
    {"\x80", 0, 0},
    {"\xBF\x80", 0, 0},
    {"\xFE", 0, 0},
    {"\xFF", 0, 0},
    // Cut short by the end of the text.
    {"\xC3", 0, 0},
    {"\xE2\x82", 0, 0},
    {"\xF0\x9F\x98", 0, 0},
};

std::string hex(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        static const char digits[] = "0123456789ABCDEF";
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 0xF];
        out += ' ';
    }
    return out;
}

TEST(Utf8, SequencesAtTheEdgesOfEachRange) {
    for (const Sequence& c : SEQUENCES) {
        const utf8::Decoded d = utf8::decode(c.bytes, 0);
        EXPECT_EQ(d.length, c.length) << hex(c.bytes);
        if (c.length > 0) {
            EXPECT_EQ(d.codePoint, c.codePoint) << hex(c.bytes);
        }
        // Stepping takes a character whole, and any other byte alone.
        EXPECT_EQ(utf8::sequenceLength(c.bytes, 0), c.length > 0 ? c.length : 1) << hex(c.bytes);
        EXPECT_EQ(utf8::isWellFormed(c.bytes), c.length == c.bytes.size()) << hex(c.bytes);
    }
}

// Text and the offsets at which its characters start: where stepping stops.
struct Stepping {
    std::string text;
    std::vector<std::size_t> starts;
};

const Stepping STEPPINGS[] = {
    {"", {}},
    {"ab", {0, 1}},
    {"a\xE2\x82\xAC"
     "b",
     {0, 1, 4}},
    {"\xF0\x9F\x98\x80\xC3\xA9", {0, 4}},
    // Continuation bytes beyond what a lead announces stand alone, however
    // many follow it.
    {"\xC3\xA9\xA9", {0, 2}},
    {"\xF0\x9F\x98\x80\x80\x80\x80\x80", {0, 4, 5, 6, 7}},
    {"\x80\x80\x80\x80"
     "a",
     {0, 1, 2, 3, 4}},
    // A lead byte cut short, or followed by the wrong byte, stands alone and
    // so do the continuation bytes after it.
    {"\xF0\x9F\x98"
     "a",
     {0, 1, 2, 3}},
    {"\xE2\x82", {0, 1}},
    {"\xED\xA0\x80\xE2\x82\xAC", {0, 1, 2, 3}},
    {"\xC0\xAF\xF4\x90\x80\x80", {0, 1, 2, 3, 4, 5}},
};

TEST(Utf8, CharacterAroundEveryByte) {
    for (const Stepping& c : STEPPINGS) {
        const std::size_t n = c.text.size();
        for (std::size_t pos = 0; pos < n; ++pos) {
            std::size_t start = 0;
            std::size_t end = n;
            for (const std::size_t s : c.starts) {
                if (s <= pos) start = s;
                if (s > pos && s < end) end = s;
            }
            EXPECT_EQ(utf8::characterStart(c.text, pos), start) << hex(c.text) << "at " << pos;
            EXPECT_EQ(utf8::characterEnd(c.text, pos), end) << hex(c.text) << "at " << pos;
            EXPECT_EQ(utf8::floorBoundary(c.text, pos), start) << hex(c.text) << "at " << pos;
        }
        EXPECT_EQ(utf8::floorBoundary(c.text, n), n) << hex(c.text);

        std::vector<std::size_t> stepped;
        for (std::size_t pos = 0; pos < n; pos += utf8::sequenceLength(c.text, pos)) stepped.push_back(pos);
        EXPECT_EQ(stepped, c.starts) << hex(c.text);
    }
}

TEST(Utf8, Latin1BecomesTheCodePointsOfItsBytes) {
    const struct {
        std::string latin1, utf8;
    } cases[] = {
        {"", ""},
        {"plain ASCII", "plain ASCII"},
        {"\x00"s, "\x00"s},
        {"\x7F", "\x7F"},
        {"\x80", "\xC2\x80"},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\xFF\xBF\xC0", "\xC3\xBF\xC2\xBF\xC3\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8::fromLatin1(c.latin1), c.utf8) << hex(c.latin1);

    // Every byte: one well-formed character with the byte's value.
    for (int b = 0; b < 256; ++b) {
        const std::string out = utf8::fromLatin1(std::string(1, static_cast<char>(b)));
        ASSERT_TRUE(utf8::isWellFormed(out)) << b;
        const utf8::Decoded d = utf8::decode(out, 0);
        EXPECT_EQ(d.codePoint, static_cast<std::uint32_t>(b));
        EXPECT_EQ(d.length, out.size()) << b;
    }
}

}  // namespace
