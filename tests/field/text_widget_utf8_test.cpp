// Editing never splits a UTF-8 character: the cursor steps, deletions, line
// moves and pointer hits all land on character boundaries, while bytes that
// form no character are stepped over and removed one at a time.
#include "support/WidgetFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Offsets = std::vector<int>;

class WidgetUtf8Test : public WidgetTest {
protected:
    // Offsets the cursor visits stepping with `key` until it stops moving.
    Offsets walk(const std::string& s, int from, const char* key) {
        prepare(s, from);
        Offsets visited{from};
        for (;;) {
            widget.handleKeyDown(key, false, false);
            if (peer.cursorPos() == visited.back()) return visited;
            visited.push_back(peer.cursorPos());
        }
    }

    // Texts left after each of `key` pressed until the text is empty.
    std::vector<std::string> erase(const std::string& s, int from, const char* key) {
        prepare(s, from);
        std::vector<std::string> texts;
        while (!widget.getText().empty()) {
            widget.handleKeyDown(key, false, false);
            texts.push_back(widget.getText());
        }
        return texts;
    }
};

// "a", "é" (2 bytes), "€" (3 bytes), "😀" (4 bytes), "b".
const std::string MIXED =
    "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
    "b";

TEST_F(WidgetUtf8Test, LeftAndRightStepOverWholeCharacters) {
    struct Case {
        const char* what;
        std::string text;
        Offsets rightFromStart;
    };
    const Case cases[] = {
        {"mixed widths", MIXED, {0, 1, 3, 6, 10, 11}},
        {"stray bytes",
         "a\xFF\xFE"
         "b",
         {0, 1, 2, 3, 4}},
        {"cut-off sequence",
         "\xE2\x82"
         "a",
         {0, 1, 2, 3}},
        {"overlong form", "\xC0\xAF", {0, 1, 2}},
        {"surrogate", "\xED\xA0\x80", {0, 1, 2, 3}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {0, 1, 2, 3, 4}},
        {"lone continuation after a character", "\xC3\xA9\xA9", {0, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(walk(c.text, 0, "Right"), c.rightFromStart);
        const Offsets left(c.rightFromStart.rbegin(), c.rightFromStart.rend());
        EXPECT_EQ(walk(c.text, static_cast<int>(c.text.size()), "Left"), left);
    }
}

TEST_F(WidgetUtf8Test, BackspaceAndDeleteRemoveWholeCharacters) {
    const std::vector<std::string> fromTheEnd = {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xAC",
                                                 "a\xC3\xA9", "a", ""};
    EXPECT_EQ(erase(MIXED, static_cast<int>(MIXED.size()), "Backspace"), fromTheEnd);
    const std::vector<std::string> fromTheStart = {
        "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
        "b",
        "\xE2\x82\xAC\xF0\x9F\x98\x80"
        "b",
        "\xF0\x9F\x98\x80"
        "b",
        "b", ""};
    EXPECT_EQ(erase(MIXED, 0, "Delete"), fromTheStart);

    const std::vector<std::string> strayBytes = {"a\xFF", "a", ""};
    EXPECT_EQ(erase("a\xFF\xFE", 3, "Backspace"), strayBytes);
}

TEST_F(WidgetUtf8Test, ACursorLeftInsideACharacterStillEditsWholeCharacters) {
    // No operation leaves the cursor inside a character any more (setText
    // clamps it, see below); placed there anyway, the keys still treat the
    // character as a whole.
    struct Case {
        const char* key;
        std::string textAfter;
        int cursorAfter;
    };
    for (const Case& c : {Case{"Backspace", "ab", 1}, Case{"Delete", "ab", 1},
                          Case{"Left",
                               "a\xC3\xA9"
                               "b",
                               1},
                          Case{"Right",
                               "a\xC3\xA9"
                               "b",
                               3}}) {
        SCOPED_TRACE(c.key);
        prepare(
            "a\xC3\xA9"
            "b",
            0);
        peer.cursorPos() = 2;
        widget.handleKeyDown(c.key, false, false);
        EXPECT_EQ(widget.getText(), c.textAfter);
        EXPECT_EQ(peer.cursorPos(), c.cursorAfter);
    }
}

// The cursor keeps its offset across setText only where that offset is a
// boundary of the new text; otherwise it goes back to the boundary before.
TEST_F(WidgetUtf8Test, SetTextClampsTheCursorToTheBoundaryAtOrBeforeIt) {
    const std::string euros = "\xE2\x82\xAC\xE2\x82\xAC";  // two three-byte characters
    struct Case {
        int cursorBefore;
        std::string newText;
        int cursorAfter;
    };
    const Case cases[] = {
        {4, euros, 3},        // inside the second character: back to its start
        {5, euros, 3},        //
        {3, euros, 3},        // on a boundary: kept
        {9, euros, 6},        // past the end: the end
        {2, "a\xFF\xFE", 2},  // stray bytes are characters of their own
        {1, "\xC3\xA9\xF0\x9F\x98\x80", 0},
        {4, "\xC3\xA9\xF0\x9F\x98\x80", 2},
    };
    for (const Case& c : cases) {
        prepare("0123456789", c.cursorBefore);
        widget.setText(c.newText);
        EXPECT_EQ(peer.cursorPos(), c.cursorAfter) << c.cursorBefore << " in " << c.newText;
    }
    // The case that split a character: typing after the clamped cursor.
    prepare("0123", 4);
    widget.setText(euros);
    widget.handleTextInput("x");
    EXPECT_EQ(widget.getText(), "\xE2\x82\xACx\xE2\x82\xAC");
}

TEST_F(WidgetUtf8Test, LineMovesLandOnTheBoundaryAtOrBeforeTheColumn) {
    // Line 0: "a€b" (bytes 0..4), line 1: "xyzw" (bytes 6..9).
    const std::string s =
        "a\xE2\x82\xAC"
        "b\nxyzw";
    prepare(s, 0, true);
    struct Case {
        int line, col, cursor;
    };
    for (const Case& c : {Case{0, 2, 1}, Case{0, 3, 1}, Case{0, 4, 4}, Case{1, 2, 8}}) {
        peer.moveCursorToLine(c.line, c.col);
        EXPECT_EQ(peer.cursorPos(), c.cursor) << c.line << "," << c.col;
    }
    peer.cursorPos() = 8;  // column 2 of line 1
    widget.handleKeyDown("Up", false, false);
    EXPECT_EQ(peer.cursorPos(), 1) << "column 2 falls inside the euro sign";
    peer.cursorPos() = 4;  // column 4 of line 0, after the euro sign
    widget.handleKeyDown("Down", false, false);
    EXPECT_EQ(peer.cursorPos(), 10);
}

TEST_F(WidgetUtf8Test, PointerHitsAreBoundaries) {
    const std::string s =
        "x\xC3\xA9\xE2\x82\xAC\xE2\x82\xAC"
        "y\xC3\xA9";
    widget.setText(s);
    // (Offsets at any x are boundaries: see line_measure_test.cpp.) A press a little right of "é"'s start lands on that
    // start; a little left of its end lands on the end.
    const float left = widget.x + widget.paddingX;
    const float eStart = static_cast<float>(prefix(s, 1));
    const float eEnd = static_cast<float>(prefix(s, 3));
    widget.handleMouseDown(left + eStart + 1.0f, 10, 1, false);
    EXPECT_EQ(peer.cursorPos(), 1);
    widget.handleMouseDown(left + eEnd - 1.0f, 10, 1, false);
    EXPECT_EQ(peer.cursorPos(), 3);
}

}  // namespace
