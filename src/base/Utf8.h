// Character boundaries in UTF-8 byte strings, for the text widget and the
// window title.
//
// A character is one well-formed UTF-8 sequence as the Unicode standard
// defines it (no overlong forms, no surrogates, nothing above U+10FFFF). A byte
// that does not belong to such a sequence is a character of its own, so text
// holding invalid bytes can still be stepped through byte by byte.
//
// Because every byte after the first of a well-formed sequence is a
// continuation byte (0x80..0xBF), and a continuation byte never starts one,
// boundaries are a local property: the character around a byte is found by
// looking back at most three bytes, without scanning from the start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace utf8 {

namespace detail {

inline bool inRange(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

// Allowed range of the second byte of a sequence, which depends on the lead
// byte (this is where overlongs, surrogates and values past U+10FFFF are
// ruled out); later bytes are plain continuation bytes.
struct SecondByteRange {
    unsigned char lo, hi;
};

inline SecondByteRange secondByteRange(unsigned char lead) {
    switch (lead) {
        case 0xE0: return {0xA0, 0xBF};
        case 0xED: return {0x80, 0x9F};
        case 0xF0: return {0x90, 0xBF};
        case 0xF4: return {0x80, 0x8F};
        default: return {0x80, 0xBF};
    }
}

// Length the lead byte announces, or 1 when it cannot start a multi-byte
// sequence (ASCII, a continuation byte, C0, C1, F5..FF).
inline std::size_t announcedLength(unsigned char lead) {
    if (inRange(lead, 0xC2, 0xDF)) return 2;
    if (inRange(lead, 0xE0, 0xEF)) return 3;
    if (inRange(lead, 0xF0, 0xF4)) return 4;
    return 1;
}

}  // namespace detail

// Byte length of the character that starts at `pos` (pos < s.size()).
inline std::size_t sequenceLength(std::string_view s, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    const std::size_t want = detail::announcedLength(lead);
    if (want == 1 || pos + want > s.size()) return 1;
    const detail::SecondByteRange second = detail::secondByteRange(lead);
    if (!detail::inRange(static_cast<unsigned char>(s[pos + 1]), second.lo, second.hi)) return 1;
    for (std::size_t i = 2; i < want; ++i)
        if (!detail::inRange(static_cast<unsigned char>(s[pos + i]), 0x80, 0xBF)) return 1;
    return want;
}

// Whether `b` is a continuation byte (0x80..0xBF), which never starts a
// character.
inline bool isContinuation(char b) { return detail::inRange(static_cast<unsigned char>(b), 0x80, 0xBF); }

// The well-formed character that starts at `pos` (pos < s.size()): its code
// point and byte length. The length is 0 when no such character starts
// there (a byte that is a character of its own only for stepping).
struct Decoded {
    std::uint32_t codePoint;
    std::size_t length;
};

inline Decoded decode(std::string_view s, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    if (lead < 0x80) return {lead, 1};
    const std::size_t length = sequenceLength(s, pos);
    if (length == 1) return {0, 0};
    std::uint32_t codePoint = lead & (0x7fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3fu);
    }
    return {codePoint, length};
}

// First byte of the character that holds byte `pos` (pos < s.size()).
inline std::size_t characterStart(std::string_view s, std::size_t pos) {
    if (!isContinuation(s[pos])) return pos;
    for (std::size_t back = 1; back <= 3 && back <= pos; ++back)
        if (sequenceLength(s, pos - back) > back) return pos - back;
    return pos;
}

// One past the last byte of the character that holds byte `pos`.
inline std::size_t characterEnd(std::string_view s, std::size_t pos) {
    const std::size_t start = characterStart(s, pos);
    return start + sequenceLength(s, start);
}

// Whether every byte of `s` belongs to a well-formed character.
inline bool isWellFormed(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t length = decode(s, pos).length;
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

// `s` read as ISO 8859-1 (Latin-1), where each byte is the code point of the
// same value, written as UTF-8.
inline std::string fromLatin1(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

// The boundary at or before `pos` (pos <= s.size()): `pos` itself when it is
// one, else the first byte of the character it falls inside.
inline std::size_t floorBoundary(std::string_view s, std::size_t pos) {
    return pos >= s.size() ? s.size() : characterStart(s, pos);
}

}  // namespace utf8
