// Keyboard editing: the key table, typed text, and the clipboard commands.
#include "support/HistoryStates.h"
#include "support/WidgetFixture.h"

#include <cstddef>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// One key press. The defaults make {"Left"} a plain press, {"Left", true} a Shift press and
// {"Left", false, true} a Control press.
struct Stroke {
    const char* key;
    bool shift = false;
    bool ctrl = false;
};

// run turns this into prepare's two flags. MultiLine and ReadOnlyMultiLine ask for multiple lines;
// SingleLine and MultiLine ask for an editable field.
enum Mode { SingleLine, MultiLine, ReadOnly, ReadOnlyMultiLine };

struct KeyCase {
    const char* what;
    std::string text;
    Mode mode;
    // The selection is anchor, then moving end, and is not sorted. -1, -1 means none, so
    // Shift+Left from 3 gives (3, 2).
    int cursor, selStart, selEnd;  // before the strokes
    std::vector<Stroke> strokes;
    // Only the last stroke's result is compared; earlier strokes just build up the state.
    bool consumed;  // the result of the last stroke
    std::string textAfter;
    int cursorAfter, selStartAfter, selEndAfter;
};

class WidgetKeysTest : public WidgetTest {
protected:
    void run(const KeyCase& c) {
        SCOPED_TRACE(c.what);
        prepare(c.text, c.cursor, c.mode == MultiLine || c.mode == ReadOnlyMultiLine,
                c.mode == SingleLine || c.mode == MultiLine);
        peer.place(c.cursor, c.selStart, c.selEnd);
        bool consumed = false;
        for (const Stroke& s : c.strokes) {
            // The blink is set to a nonzero value before every stroke, so its reset to 0 is seen
            // for each key, including the ones the field ignores, such as Tab.
            peer.cursorBlink() = 0.7f;
            // Consumed and Refused both count as taken; only Ignored counts as not consumed.
            consumed = widget.handleKeyDown(s.key, s.shift, s.ctrl) != InputResult::Ignored;
            EXPECT_EQ(peer.cursorBlink(), 0.0f) << "every key reaching a focused widget shows the cursor";
        }
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_EQ(widget.getText(), c.textAfter);
        EXPECT_EQ(peer.cursorPos(), c.cursorAfter);
        EXPECT_EQ(peer.selection(), std::make_pair(c.selStartAfter, c.selEndAfter));
    }
};

TEST_F(WidgetKeysTest, NavigationAndSelection) {
    // With Shift, a move keeps the anchor and moves the other end. A plain Left or Right over a
    // selection collapses it to its lower or upper end without moving further. Up and Down in a
    // single-line field are Ignored and leave the selection as it was.
    const KeyCase cases[] = {
        {"Left", "abcd", SingleLine, 2, -1, -1, {{"Left"}}, true, "abcd", 1, -1, -1},
        {"Left at 0 stays", "abcd", SingleLine, 0, -1, -1, {{"Left"}}, true, "abcd", 0, -1, -1},
        {"Right at the end stays", "abcd", SingleLine, 4, -1, -1, {{"Right"}}, true, "abcd", 4, -1, -1},
        {"Control+Left is a plain Left",
         "abcd",
         SingleLine,
         2,
         -1,
         -1,
         {{"Left", false, true}},
         true,
         "abcd",
         1,
         -1,
         -1},
        {"Shift+Left anchors at the cursor", "abcd", SingleLine, 3, -1, -1, {{"Left", true}}, true, "abcd", 2, 3, 2},
        {"then Right collapses to the upper end",
         "abcd",
         SingleLine,
         3,
         -1,
         -1,
         {{"Left", true}, {"Right"}},
         true,
         "abcd",
         3,
         -1,
         -1},
        {"then Left collapses to the lower end",
         "abcd",
         SingleLine,
         3,
         -1,
         -1,
         {{"Left", true}, {"Left"}},
         true,
         "abcd",
         2,
         -1,
         -1},
        {"Shift+Home then Shift+End keep the anchor",
         "hello",
         SingleLine,
         3,
         -1,
         -1,
         {{"Home", true}, {"End", true}},
         true,
         "hello",
         5,
         3,
         5},
        {"Shift+Home", "hello", SingleLine, 3, -1, -1, {{"Home", true}}, true, "hello", 0, 3, 0},
        {"single-line Home", "ab\ncd", SingleLine, 4, -1, -1, {{"Home"}}, true, "ab\ncd", 0, -1, -1},
        {"single-line End", "ab\ncd", SingleLine, 1, -1, -1, {{"End"}}, true, "ab\ncd", 5, -1, -1},
        {"multi-line Home", "ab\ncde", MultiLine, 5, -1, -1, {{"Home"}}, true, "ab\ncde", 3, -1, -1},
        {"multi-line End stops before the line feed",
         "ab\ncde",
         MultiLine,
         0,
         -1,
         -1,
         {{"End"}},
         true,
         "ab\ncde",
         2,
         -1,
         -1},
        {"Home drops a selection", "hello", SingleLine, 3, 1, 3, {{"Home"}}, true, "hello", 0, -1, -1},
        {"Up clamps the column", "a\nbcd", MultiLine, 5, -1, -1, {{"Up"}}, true, "a\nbcd", 1, -1, -1},
        {"Up then Down carries the shortened column",
         "a\nbcd",
         MultiLine,
         5,
         -1,
         -1,
         {{"Up"}, {"Down"}},
         true,
         "a\nbcd",
         3,
         -1,
         -1},
        {"Up on the first line drops the selection", "ab\ncd", MultiLine, 1, 0, 1, {{"Up"}}, true, "ab\ncd", 1, -1, -1},
        {"Down on the last line stays", "ab\ncd", MultiLine, 4, -1, -1, {{"Down"}}, true, "ab\ncd", 4, -1, -1},
        {"Shift+Down extends", "ab\ncd", MultiLine, 1, -1, -1, {{"Down", true}}, true, "ab\ncd", 4, 1, 4},
        {"Up in single-line", "ab", SingleLine, 1, -1, -1, {{"Up"}}, false, "ab", 1, -1, -1},
        {"Down in single-line", "ab", SingleLine, 1, 0, 2, {{"Down"}}, false, "ab", 1, 0, 2},
        {"Tab", "ab", MultiLine, 1, -1, -1, {{"Tab"}}, false, "ab", 1, -1, -1},
        {"a letter without Control", "ab", SingleLine, 1, -1, -1, {{"a"}}, false, "ab", 1, -1, -1},
        {"Control+a", "hello", SingleLine, 2, -1, -1, {{"a", false, true}}, true, "hello", 5, 0, 5},
        {"Control+Shift+A", "hello", SingleLine, 2, -1, -1, {{"A", true, true}}, true, "hello", 5, 0, 5},
        {"Control+a on empty text", "", SingleLine, 0, -1, -1, {{"a", false, true}}, true, "", 0, 0, 0},
        {"read-only Control+a", "hello", ReadOnly, 2, -1, -1, {{"a", false, true}}, true, "hello", 5, 0, 5},
        {"read-only navigation",
         "ab\ncd",
         ReadOnlyMultiLine,
         4,
         -1,
         -1,
         {{"Up", true}, {"End", true}},
         true,
         "ab\ncd",
         2,
         4,
         2},
    };
    for (const KeyCase& c : cases) run(c);
}

TEST_F(WidgetKeysTest, DeletionAndNewLines) {
    // Backspace or Delete over a selection removes it and leaves the cursor at its lower end,
    // whichever way the selection was made. Refusals in single-line or read-only fields return
    // Ignored and keep the selection, as read-only Delete keeps (0, 4).
    const KeyCase cases[] = {
        {"Backspace", "hello", SingleLine, 5, -1, -1, {{"Backspace"}}, true, "hell", 4, -1, -1},
        {"Delete", "hello", SingleLine, 1, -1, -1, {{"Delete"}}, true, "hllo", 1, -1, -1},
        {"Control+Backspace is a plain Backspace",
         "hello",
         SingleLine,
         2,
         -1,
         -1,
         {{"Backspace", false, true}},
         true,
         "hllo",
         1,
         -1,
         -1},
        {"Backspace removes a selection", "hello", SingleLine, 1, 4, 1, {{"Backspace"}}, true, "ho", 1, -1, -1},
        {"Delete removes a selection", "hello", SingleLine, 4, 1, 4, {{"Delete"}}, true, "ho", 1, -1, -1},
        {"Backspace at 0", "hello", SingleLine, 0, -1, -1, {{"Backspace"}}, true, "hello", 0, -1, -1},
        {"Delete at the end", "hello", SingleLine, 5, -1, -1, {{"Delete"}}, true, "hello", 5, -1, -1},
        {"Shift+Left at 0 then Backspace",
         "hello",
         SingleLine,
         0,
         -1,
         -1,
         {{"Left", true}, {"Backspace"}},
         true,
         "hello",
         0,
         -1,
         -1},
        {"Backspace joins lines", "ab\ncd", MultiLine, 3, -1, -1, {{"Backspace"}}, true, "abcd", 2, -1, -1},
        {"Return", "abcd", MultiLine, 2, -1, -1, {{"Return"}}, true, "ab\ncd", 3, -1, -1},
        {"Return replaces a selection", "abcd", MultiLine, 3, 1, 3, {{"Return"}}, true, "a\nd", 2, -1, -1},
        {"Return in single-line", "abcd", SingleLine, 2, -1, -1, {{"Return"}}, false, "abcd", 2, -1, -1},
        {"read-only Return", "abcd", ReadOnlyMultiLine, 2, -1, -1, {{"Return"}}, false, "abcd", 2, -1, -1},
        {"read-only Backspace", "abcd", ReadOnly, 2, -1, -1, {{"Backspace"}}, false, "abcd", 2, -1, -1},
        {"read-only Delete", "abcd", ReadOnly, 2, 0, 4, {{"Delete"}}, false, "abcd", 2, 0, 4},
    };
    for (const KeyCase& c : cases) run(c);
}

TEST_F(WidgetKeysTest, ReadOnlyWidgetsRefuseTheEditingCommands) {
    SDL_SetClipboardText("pasted");
    // Cut, paste, undo and redo, each with and without Shift, must be Ignored by a read-only field
    // and change neither text nor selection. A fresh field is prepared for each key.
    for (const char* key : {"x", "v", "z", "y", "Z", "Y"}) {
        SCOPED_TRACE(key);
        prepare("abcd", 2, false, false);
        peer.place(2, 0, 4);
        EXPECT_EQ(widget.handleKeyDown(key, false, true), InputResult::Ignored);
        EXPECT_EQ(widget.handleKeyDown(key, true, true), InputResult::Ignored);
        EXPECT_EQ(widget.getText(), "abcd");
        EXPECT_EQ(peer.selection(), std::make_pair(0, 4));
    }
    // Copy is consumed even read-only and puts the selected bytes, all four, on the clipboard.
    EXPECT_EQ(widget.handleKeyDown("c", false, true), InputResult::Consumed);
    char* clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "abcd") << "copy works read-only";
    SDL_free(clip);
}

TEST_F(WidgetKeysTest, AnUnfocusedWidgetTakesNothing) {
    prepare("abc", 1);
    widget.setFocus(false);
    // The blink stays at 0.7, unlike the focused case in run: an unfocused widget ignores keys
    // without resetting it.
    peer.cursorBlink() = 0.7f;
    for (const char* key : {"Left", "Backspace", "a", "Tab"}) {
        EXPECT_EQ(widget.handleKeyDown(key, false, true), InputResult::Ignored) << key;
        EXPECT_EQ(widget.handleKeyDown(key, false, false), InputResult::Ignored) << key;
    }
    EXPECT_EQ(widget.handleTextInput("x"), InputResult::Ignored);
    EXPECT_EQ(widget.getText(), "abc");
    EXPECT_EQ(peer.cursorPos(), 1);
    EXPECT_EQ(peer.cursorBlink(), 0.7f);
}

TEST_F(WidgetKeysTest, UndoAndRedoKeys) {
    struct Case {
        Stroke stroke;
        std::string textAfter;
    };
    // History: "" <- "a" <- current "ab"; the redo stack is filled by a first undo.
    const Case cases[] = {
        {{"z", false, true}, "a"},  {{"Z", false, true}, "a"},  {{"y", false, true}, "abc"},
        {{"Y", true, true}, "abc"}, {{"z", true, true}, "abc"}, {{"Z", true, true}, "abc"},
    };
    // Control with z or Z and no Shift undoes once more, to "a". y, Y, or Shift with z or Z
    // redoes, to "abc".
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stroke.key) + (c.stroke.shift ? " with Shift" : ""));
        prepare("", 0);
        // The history is cleared so that only the three typed letters are recorded.
        peer.clearHistory();
        for (const char* t : {"a", "b", "c"}) widget.handleTextInput(t);
        ASSERT_EQ(widget.handleKeyDown("z", false, true), InputResult::Consumed);
        ASSERT_EQ(widget.getText(), "ab");
        EXPECT_EQ(widget.handleKeyDown(c.stroke.key, c.stroke.shift, c.stroke.ctrl), InputResult::Consumed);
        EXPECT_EQ(widget.getText(), c.textAfter);
    }
}

// Removing the selection and inserting the line feed make one step: a single undo gives back
// "abcd" with the cursor at 3, where it stood.
TEST_F(WidgetKeysTest, ReturnOverASelectionIsOneUndoStep) {
    prepare("abcd", 3, true);
    peer.place(3, 1, 3);
    widget.handleKeyDown("Return", false, false);
    ASSERT_EQ(widget.getText(), "a\nd");
    widget.handleKeyDown("z", false, true);
    EXPECT_EQ(widget.getText(), "abcd");
    EXPECT_EQ(peer.cursorPos(), 3);
}

TEST_F(WidgetKeysTest, TypedText) {
    struct Case {
        const char* what;
        bool multiline;
        std::string text;
        int cursor, selStart, selEnd;
        std::string input;
        std::string textAfter;
        int cursorAfter;
    };
    // In single-line, "\r\n" and a lone '\r' are both dropped, and a selection is replaced even by
    // empty input.
    const Case cases[] = {
        {"replaces a selection", false, "ab", 2, 0, 2, "x", "x", 1},
        {"inserts at the cursor", false, "ab", 1, -1, -1, "xyz", "axyzb", 4},
        {"lone line feed into single-line", false, "abc", 2, 1, 2, "\n", "ac", 1},
        {"line breaks are dropped in single-line", false, "", 0, -1, -1, "a\r\nb\rc", "abc", 3},
        {"line breaks stay in multi-line", true, "", 0, -1, -1, "a\r\nb", "a\r\nb", 4},
        {"upper and lower case as typed", false, "", 0, -1, -1, "aB", "aB", 2},
        {"empty input still removes the selection", false, "abc", 0, 0, 3, "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(c.text, c.cursor, c.multiline);
        peer.place(c.cursor, c.selStart, c.selEnd);
        peer.cursorBlink() = 0.7f;
        peer.clearHistory();
        EXPECT_EQ(widget.handleTextInput(c.input), InputResult::Consumed);
        EXPECT_EQ(widget.getText(), c.textAfter);
        EXPECT_EQ(peer.cursorPos(), c.cursorAfter);
        EXPECT_EQ(peer.selection(), std::make_pair(-1, -1));
        EXPECT_EQ(peer.cursorBlink(), 0.0f);
        // Each input, including an empty one that only removes a selection, records exactly one
        // state: the text before it.
        ASSERT_EQ(widget.getHistory().getUndoStack().size(), 1u);
        EXPECT_EQ(testsupport::undoStates(widget)[0].first, c.text);
    }
    // A read-only field ignores typed text and keeps its contents.
    prepare("ab", 1, false, false);
    EXPECT_EQ(widget.handleTextInput("x"), InputResult::Ignored) << "read-only";
    EXPECT_EQ(widget.getText(), "ab");
}

TEST_F(WidgetKeysTest, CopyAndCut) {
    SDL_SetClipboardText("before");
    prepare("hello", 2);
    // Without a selection, both are consumed but leave the clipboard and the text alone.
    EXPECT_EQ(widget.handleKeyDown("c", false, true), InputResult::Consumed) << "copy without a selection";
    EXPECT_EQ(widget.handleKeyDown("x", false, true), InputResult::Consumed) << "cut without a selection";
    char* clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "before");
    SDL_free(clip);
    EXPECT_EQ(widget.getText(), "hello");
    EXPECT_TRUE(widget.getHistory().getUndoStack().empty()) << "an empty cut records nothing";

    peer.place(4, 1, 4);
    // Uppercase C copies too, and the selection survives the copy.
    EXPECT_EQ(widget.handleKeyDown("C", false, true), InputResult::Consumed);
    clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "ell");
    SDL_free(clip);
    EXPECT_EQ(peer.selection(), std::make_pair(1, 4));

    // The clipboard is overwritten first, so the cut is seen to write "ell" itself.
    SDL_SetClipboardText("other");
    EXPECT_EQ(widget.handleKeyDown("x", false, true), InputResult::Consumed);
    clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "ell");
    SDL_free(clip);
    EXPECT_EQ(widget.getText(), "ho");
    EXPECT_EQ(peer.cursorPos(), 1);
    EXPECT_EQ(peer.selection(), std::make_pair(-1, -1));
    // The cut comes back with a single undo.
    widget.handleKeyDown("z", false, true);
    EXPECT_EQ(widget.getText(), "hello");
}

// The clipboard holds C strings: a selection with a NUL byte cannot go there
// whole, so a cut of it removes nothing, records nothing and leaves the
// clipboard as it was; a copy leaves it as well.
TEST_F(WidgetKeysTest, ASelectionTheClipboardCannotHoldIsNotCut) {
    const std::string text("ab\0cd", 5);
    struct Case {
        int selStart, selEnd;
    };
    for (const Case& c : {Case{0, 5}, Case{2, 3}, Case{1, 4}}) {
        SDL_SetClipboardText("before");
        prepare(text, 0);
        peer.clearHistory();
        // The cursor sits at the selection's end, and each of the three selections contains the
        // NUL at offset 2.
        peer.place(c.selEnd, c.selStart, c.selEnd);
        EXPECT_EQ(widget.handleKeyDown("x", false, true), InputResult::Consumed);
        EXPECT_EQ(widget.getText(), text);
        EXPECT_EQ(peer.selection(), std::make_pair(c.selStart, c.selEnd));
        EXPECT_TRUE(widget.getHistory().getUndoStack().empty());
        EXPECT_EQ(widget.handleKeyDown("c", false, true), InputResult::Consumed);
        char* clip = SDL_GetClipboardText();
        EXPECT_STREQ(clip, "before");
        SDL_free(clip);
    }
}

TEST_F(WidgetKeysTest, PasteFiltersLineBreaksOnlyInSingleLine) {
    struct Case {
        bool multiline;
        std::string textAfter;
        int cursorAfter;
    };
    SDL_SetClipboardText("a\r\nb");
    for (const Case& c : {Case{false, "ab", 2}, Case{true, "a\r\nb", 4}}) {
        prepare("", 0, c.multiline);
        EXPECT_EQ(widget.handleKeyDown("v", false, true), InputResult::Consumed);
        EXPECT_EQ(widget.getText(), c.textAfter);
        EXPECT_EQ(peer.cursorPos(), c.cursorAfter);
    }
    peer.moveCursorToLine(0, 99);
    EXPECT_EQ(peer.cursorPos(), 2) << "the carriage return ends the first line";
    peer.moveCursorToLine(9, 0);
    EXPECT_EQ(peer.cursorPos(), 3) << "the second line is the last";

    prepare("hello", 5);
    // "ell" is selected and pasted over with uppercase V. The selection is replaced by "EY" and
    // the cursor ends after it, at 3.
    peer.place(5, 1, 4);
    SDL_SetClipboardText("EY");
    EXPECT_EQ(widget.handleKeyDown("V", false, true), InputResult::Consumed);
    EXPECT_EQ(widget.getText(), "hEYo");
    EXPECT_EQ(peer.cursorPos(), 3);
}

// The platform hands back an empty text, never null, for a clipboard that
// holds no text; that empty paste still counts as an edit.
TEST_F(WidgetKeysTest, PastingAnEmptyClipboardRecordsAndRemovesTheSelection) {
    // Both ways of having no text on the clipboard must behave the same. The selection 1..3 is
    // removed, and one undo state holding "hello" is recorded.
    for (const bool clear : {true, false}) {
        SCOPED_TRACE(clear ? "cleared clipboard" : "empty clipboard text");
        if (clear) {
            SDL_ClearClipboardData();
        } else {
            SDL_SetClipboardText("");
        }
        prepare("hello", 3);
        peer.clearHistory();
        peer.place(3, 1, 3);
        EXPECT_EQ(widget.handleKeyDown("v", false, true), InputResult::Consumed);
        EXPECT_EQ(widget.getText(), "hlo");
        EXPECT_EQ(peer.cursorPos(), 1);
        ASSERT_EQ(widget.getHistory().getUndoStack().size(), 1u);
        EXPECT_EQ(testsupport::undoStates(widget)[0].first, "hello");
    }
}

TEST_F(WidgetKeysTest, ScrollingFollowsEditsButNotSelectAll) {
    const std::string longText(300, 'w');
    prepare(longText, 0);
    widget.handleKeyDown("End", false, false);
    const float contentWidth = widget.width - 2 * widget.paddingX;
    // End scrolls just far enough to line the text's right end up with the inside's right edge.
    // The scroll is the full text width minus (width - 2 * paddingX).
    EXPECT_EQ(peer.scrollX(), static_cast<float>(prefix(longText, 300)) - contentWidth);

    widget.handleKeyDown("Home", false, false);
    EXPECT_EQ(peer.scrollX(), 0.0f);
    // Select all moves the cursor to the end, 300, but the view must stay at 0.
    widget.handleKeyDown("a", false, true);
    EXPECT_EQ(peer.scrollX(), 0.0f) << "select all leaves the view";

    prepare(longText, 0, false, false);
    // The scroll is forced to 0 first, so any scroll seen afterwards comes from select all.
    peer.scrollX() = 0.0f;
    widget.handleKeyDown("a", false, true);
    EXPECT_EQ(peer.scrollX(), 0.0f) << "also read-only";
}

// What a field looks like from outside, small enough to compare although the
// text is gigabytes long: the text's size and first bytes (the edits below
// happen there), cursor, selection and both histories.
struct FieldLook {
    int size;
    std::string head;
    int cursor;
    std::pair<int, int> selection;
    std::vector<std::tuple<int, int, std::string, int>> undo, redo;

    // Flattens each UndoState into a tuple, so two stacks compare with ==.
    static std::vector<std::tuple<int, int, std::string, int>> of(const std::vector<EditHistory::UndoState>& stack) {
        std::vector<std::tuple<int, int, std::string, int>> states;
        for (const auto& s : stack) states.emplace_back(s.start, s.length, s.text, s.cursorPos);
        return states;
    }

    explicit FieldLook(TextWidgetTestPeer& p, const TextWidget& w)
        : size(p.buffer().size()), head(p.buffer().substr(0, 16)), cursor(p.cursorPos()), selection(p.selection()),
          undo(of(w.getHistory().getUndoStack())), redo(of(w.getHistory().getRedoStack())) {}

    // Compares every member. A mismatch does not say which member differs, so each check in the
    // test below adds what was tried as its message.
    bool operator==(const FieldLook& o) const {
        return std::tie(size, head, cursor, selection, undo, redo) ==
               std::tie(o.size, o.head, o.cursor, o.selection, o.undo, o.redo);
    }
};

// A field just short of the most its text holds: every edit that would take
// it past (typing, pasting, Return, setText) is refused whole, leaving the
// text, cursor, selection and history as they were; an edit that reaches
// the most exactly is made, and undo and redo work at it. The rule is tried
// at a limit a test sets; the real one, at script level, in
// script_api_widgets_test.cpp.
TEST_F(WidgetKeysTest, EditsPastTheMostATextHoldsAreRefusedWhole) {
    constexpr int MAX = 64;
    TextWidget big;
    TextWidgetTestPeer bigPeer(big);
    bigPeer.limitText(MAX);
    big.init(gfx.renderer, gfx.texts.get(), gfx.fontHandle, &platform);
    big.setMultiline(true);
    big.setFocus(true);
    // setText leaves the cursor at 0, as the "1a" head checked below shows.
    std::string content(MAX - 2, 'a');
    big.setText(content);
    big.handleTextInput("1");  // one undo step; MAX - 1 bytes
    bigPeer.place(2, 1, 2);    // one byte selected
    const FieldLook before(bigPeer, big);
    ASSERT_EQ(before.size, MAX - 1);
    ASSERT_EQ(before.head.substr(0, 2), "1a");

    const auto paste = [&](const char* clip) {
        SDL_SetClipboardText(clip);
        return big.handleKeyDown("v", false, true);
    };
    // One selected byte replaced by three gives 63 - 1 + 3 = 65 > 64, so the edit is refused and
    // the selected byte is not removed either.
    EXPECT_EQ(big.handleTextInput("xyz"), InputResult::Refused) << "taken, and refused";
    EXPECT_EQ(FieldLook(bigPeer, big), before) << "typing";
    EXPECT_EQ(paste("xyz"), InputResult::Refused);
    EXPECT_EQ(FieldLook(bigPeer, big), before) << "pasting";
    content.append(3, 'b');  // MAX + 1 bytes
    // setText reports a refusal as false rather than as an InputResult.
    EXPECT_FALSE(big.setText(content));
    EXPECT_EQ(FieldLook(bigPeer, big), before) << "setText";

    // 63 - 1 + 2 = 64 exactly reaches the most, so the edit is made and the cursor lands after
    // "xy", at 3.
    big.handleTextInput("xy");  // over the selected byte: MAX bytes
    const FieldLook full(bigPeer, big);
    EXPECT_EQ(full.size, MAX);
    EXPECT_EQ(full.head.substr(0, 4), "1xya");
    EXPECT_EQ(full.cursor, 3);
    // At 64 bytes, even one more byte is refused, whether it is a line feed or a one-byte paste.
    EXPECT_EQ(big.handleKeyDown("Return", false, false), InputResult::Refused);
    EXPECT_EQ(FieldLook(bigPeer, big), full) << "Return";
    EXPECT_EQ(paste("z"), InputResult::Refused);
    EXPECT_EQ(FieldLook(bigPeer, big), full) << "pasting at the most";
    // The buffer itself says one more byte at 0 does not fit, and its replace leaves the text
    // unchanged.
    EXPECT_FALSE(bigPeer.buffer().fits(0, 1));
    bigPeer.buffer().replace(0, 0, "q");
    EXPECT_EQ(FieldLook(bigPeer, big), full) << "the text itself refuses";

    // Undo returns to the 63-byte state starting "1a"; redo brings back "1xya" and all 64 bytes.
    big.handleKeyDown("z", false, true);
    EXPECT_EQ(FieldLook(bigPeer, big).head.substr(0, 2), "1a") << "undo";
    big.handleKeyDown("y", false, true);
    EXPECT_EQ(FieldLook(bigPeer, big).head, full.head) << "redo";
    EXPECT_EQ(big.getText().size(), static_cast<std::size_t>(MAX));
}

}  // namespace
