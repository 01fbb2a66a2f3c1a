// The plain text the long-line layout takes: where a line stops being it,
// and whether an edit keeps a line plain, read only around the edit.
#include "text/LineReader.h"
#include "text/PlainText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Three bytes long, so each joiner moves later offsets in the cases below by 3.
const std::string WORD_JOINER = "\xE2\x81\xA0";

TEST(PlainText, WhereALineStopsBeingPlainText) {
    using plaintext::NOWHERE;
    struct Case {
        const char* what;
        std::string text;
        std::size_t from, until, end;
    };
    // An `until` of npos reads on to the end of the text.
    const std::size_t ALL = std::string::npos;
    // Each expected end is the byte offset where plain text stops, or NOWHERE if it does not stop.
    // In "three", the third joiner in a row starts at 1 + 3 + 3 = 7. Reading stops at `until`, as
    // in "ab\rc" with until 2. Inside a character it goes on to the boundary after `until` but no
    // further, yet a stray continuation byte at `until` itself is still reported.
    const Case cases[] = {
        {"letters, digits, accents", "ab 12 \xC3\xA9t\xC3\xA9", 0, ALL, NOWHERE},
        {"a tab", "a\tb", 0, ALL, NOWHERE},
        {"a carriage return", "ab\rc", 0, ALL, 2},
        {"a line feed", "ab\nc", 0, ALL, 2},
        {"delete", "a\x7f", 0, ALL, 1},
        {"a C1 control", "a\xC2\x85", 0, ALL, 1},
        {"a byte that is not UTF-8",
         "a\xFF"
         "b",
         0, ALL, 1},
        {"a character cut at the end", "ab\xC3", 0, ALL, 2},
        {"two default ignorables in a row",
         "x" + WORD_JOINER +
             "\xC2\xAD"
             "y",
         0, ALL, NOWHERE},
        {"three", "x" + WORD_JOINER + WORD_JOINER + WORD_JOINER + "y", 0, ALL, 7},
        {"three apart", "x" + WORD_JOINER + WORD_JOINER + "y" + WORD_JOINER, 0, ALL, NOWHERE},
        {"from past a control character", "\r abc", 1, ALL, NOWHERE},
        {"up to a control character", "ab\rc", 0, 2, NOWHERE},
        {"up to the boundary after `until`", "\xC3\xA9\r", 0, 1, NOWHERE},
        {"a continuation byte left over after `until`", "abc\xA9", 0, 3, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(plaintext::plainTextEnd(c.text, c.from, c.until), c.end) << c.what;
}

TEST(PlainText, AnEditIsLookedAtWithTheIgnorablesAroundIt) {
    // `pos` and `inserted` give the edit's byte offset and how many bytes it inserted, in the line
    // as it is after the edit.
    struct Case {
        const char* what;
        std::string line;  // after the edit
        std::size_t pos, inserted;
        bool plain;
    };
    const std::string far = "\r" + std::string(40, 'x');
    // The "far" case puts its carriage return at offset 0 and the edit at 30, so only the bytes
    // around the edit decide.
    const Case cases[] = {
        {"a letter", "abXcd", 2, 1, true},
        {"a carriage return", "ab\rcd", 2, 1, false},
        {"a second joiner", "a" + WORD_JOINER + WORD_JOINER + "b", 4, 3, true},
        {"a third joiner after two", "a" + WORD_JOINER + WORD_JOINER + WORD_JOINER + "b", 7, 3, false},
        {"a third joiner before two", "a" + WORD_JOINER + WORD_JOINER + WORD_JOINER + "b", 1, 3, false},
        {"a control character far before the edit is not looked at", far, 30, 1, true},
        {"a character cut by the edit",
         "ab\xC3"
         "cd",
         2, 1, false},
    };
    for (const Case& c : cases) {
        // The last argument is the length of the line after the edit.
        EXPECT_EQ(plaintext::editLeavesPlainText(WholeLine(c.line), c.pos, c.inserted, c.line.size()), c.plain)
            << c.what;
    }
}

}  // namespace
