// Randomised, seeded and repeatable: long random sequences of keys (with
// Shift and Control), typed text (ASCII and multi-byte), pastes, texts set
// by the script, pointer presses, drags and releases drive single- and
// multi-line, editable and read-only widgets. After every step the widget
// is compared with a plain reference model (FieldModel.h) of what the step
// should have done: whether it consumed the input, the text, the cursor,
// the selection, the focus, the drag, the clipboard and the history. Where
// the model would have to repeat the widget's measuring, properties are
// checked instead: a press or drag puts the cursor on the character
// boundary nearest to the pointer, and a step that reveals the cursor
// leaves it in view. The model's invariants are checked too.
//
// Large texts get episodes of their own: thousands of lines, and a line of
// many kilobytes in multi- and single-line widgets; the small episodes see
// a line long enough for its layout to be remembered now and then. After
// every step the widget's line index is checked against a fresh split of
// its text, and the remembered layouts of long lines against fresh ones
// and SDL_ttf.
//
// The default run takes a few seconds. For a longer run set
// WIDGET_PROPERTY_STEPS (steps per widget configuration) and
// WIDGET_PROPERTY_LARGE_STEPS (steps per large-text episode), for example
//   WIDGET_PROPERTY_STEPS=1000000 ./luahost_tests --gtest_filter='WidgetProperty*'
// and WIDGET_PROPERTY_SEED to explore other sequences; a failure names the
// seed and the step that broke an invariant.
#include "support/FieldModel.h"
#include "support/HistoryStates.h"
#include "support/WidgetFixture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Well-formed UTF-8 by decoding each code point: no overlong forms, no
// surrogates, nothing past U+10FFFF.
bool isValidUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto lead = static_cast<unsigned char>(s[i]);
        int more = 0;
        std::uint32_t cp = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            more = 1, cp = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2, cp = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3, cp = lead & 0x07u;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(more) >= s.size()) return false;
        for (int k = 1; k <= more; ++k) {
            const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3Fu);
        }
        const std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (cp < smallest[more] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

unsigned long fromEnvironment(const char* name, unsigned long fallback) {
    const char* value = std::getenv(name);
    return value ? std::strtoul(value, nullptr, 10) : fallback;
}

// Numbered lines, and one long line of minified JSON with a few multi-byte
// characters near its start.
std::string numberedLines(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += "line " + std::to_string(i) + (i + 1 < count ? "\n" : "");
    return s;
}

std::string longLine(std::size_t bytes, const std::string& head = "caf\xC3\xA9 \xE2\x82\xAC ") {
    std::string s = head;
    for (int i = 0; s.size() < bytes; ++i) s += "{\"id\": " + std::to_string(i) + ", \"name\": \"AVA\"}, ";
    return s;
}

const char* const KEYS[] = {"Left", "Right", "Up", "Down", "Home", "End", "Backspace", "Delete", "Return",
                            "Tab",  "a",     "A",  "c",    "x",    "v",   "z",         "Z",      "y"};
// ASCII, two-, three- and four-byte characters, line breaks, empty text.
const char* const PIECES[] = {
    "a", "Q", " ", "xyz", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\n", "\r\n", "", "h\xC3\xA9\xE2\x82\xAC\nz"};
// What the script sets: short texts, with two- to four-byte characters
// where the kept cursor may fall inside one.
const char* const SCRIPT_TEXTS[] = {
    "",
    "hello",
    "two\nlines",
    "a\n\nb\nccc",
    "a line long enough to scroll the view of a narrow widget sideways\nand more",
    "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC\xF0\x9F\x98\x80 \xCE\xB1\xCE\xB2\xCE\xB3",
    "\xD0\x96\xD0\xB8\n\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\n\xF0\x9F\x98\x80x\xC3\xA9",
};
// Now and then the script sets a line long enough for its layout to be
// remembered; edits soon take it below that length again. (Rarely: every
// step with it checks its layout afresh.)
const std::string LONG_SCRIPT_LINE = longLine(2200);
constexpr std::uint32_t LONG_SCRIPT_LINE_PERCENT = 4;
// A text from this size on has its whole history compared with the model's
// every 50 steps instead of every 10: rebuilding a hundred states of it
// takes a while.
constexpr std::size_t LARGE_TEXT_BYTES = 1000;

class WidgetPropertyTest : public WidgetTest {
protected:
    // A pointer position handed to the widget, with the scroll offsets it
    // was converted with.
    struct Pointer {
        float x, y, scrollX, scrollY;
    };

    std::uint32_t pick(std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); }
    bool chance(std::uint32_t percent) { return pick(100) < percent; }
    // A whole-pixel position from `margin` before `from` to `margin` past `from + span`.
    float coordinate(float from, float span, float margin) {
        return from - margin + static_cast<float>(pick(static_cast<std::uint32_t>(span + 2.0f * margin)));
    }
    // Presses mostly land inside the box; motion wanders further, to drag-scroll.
    std::pair<float, float> point(float margin) {
        return {coordinate(widget.x, widget.width, margin), coordinate(widget.y, widget.height, margin)};
    }

    // One random input, keys most often, given to the widget and the model;
    // returns what it did, for the failure message.
    std::string act() {
        pointer.reset();
        const std::uint32_t roll = pick(12);
        if (roll < 4) return pressKey();
        if (roll < 6) return typeText();
        if (roll < 7) return paste();
        if (roll < 8) return press();
        if (roll < 10) return drag();
        if (roll < 11) return release();
        return occasional();
    }

    // What the widget answered and what the model says it should have.
    void answer(bool widgetAnswer, bool modelAnswer) {
        answered = widgetAnswer;
        expected = modelAnswer;
    }
    // Keys and text: whether the widget took them (the texts here are far
    // too small for a refusal).
    void answer(InputResult widgetAnswer, bool modelAnswer) {
        answer(widgetAnswer != InputResult::Ignored, modelAnswer);
    }

    std::string pressKey() {
        const char* key = KEYS[pick(std::size(KEYS))];
        const bool shift = chance(30);
        const bool ctrl = chance(30);
        answer(widget.handleKeyDown(key, shift, ctrl), model.key(key, shift, ctrl));
        return std::string("key ") + key + (shift ? " +shift" : "") + (ctrl ? " +ctrl" : "");
    }

    std::string typeText() {
        const char* piece = PIECES[pick(std::size(PIECES))];
        answer(widget.handleTextInput(piece), model.textInput(piece));
        return "text input";
    }

    std::string paste() {
        const char* piece = PIECES[pick(std::size(PIECES))];
        SDL_SetClipboardText(piece);
        model.clipboard = piece;
        answer(widget.handleKeyDown("v", false, true), model.key("v", false, true));
        return "paste";
    }

    std::string press() {
        const auto [px, py] = point(8.0f);
        const bool shift = chance(30);
        const bool inside =
            px >= widget.x && px < widget.x + widget.width && py >= widget.y && py < widget.y + widget.height;
        if (inside) pointer = Pointer{px, py, peer.scrollX(), peer.scrollY()};
        const bool taken = widget.handleMouseDown(px, py, 1, shift);
        answer(taken, model.press(inside, shift, peer.cursorPos()));
        return "press at " + std::to_string(px) + "," + std::to_string(py) + (shift ? " +shift" : "");
    }

    std::string drag() {
        const auto [px, py] = point(80.0f);
        const bool drags = model.drags();
        if (drags) pointer = Pointer{px, py, peer.scrollX(), peer.scrollY()};
        answer(widget.handleMouseMove(px, py), drags);
        if (drags) model.dragTo(peer.cursorPos());
        return "motion to " + std::to_string(px) + "," + std::to_string(py);
    }

    std::string release() {
        answer(widget.handleMouseUp(0, 0, 1), model.release());
        return "release";
    }

    std::string occasional() {
        model.revealed = false;
        const std::uint32_t roll = pick(8);
        if (roll < 2) {
            widget.setFocus(true);
            model.focused = true;
            return "focus";
        }
        if (roll < 3) {
            widget.setFocus(false);
            model.focused = false;
            return "unfocus";
        }
        if (roll < 4) {
            widget.update(0.3f);
            return "update";
        }
        if (roll < 5) {
            setText(scriptText());
            return "setText";
        }
        widget.render();
        return "render";
    }

    void setText(const std::string& text) {
        widget.setText(text);
        model.setText(text);
    }

    // One of the short texts, or in a large-text episode mostly its start.
    std::string scriptText() {
        if (!startText.empty() && chance(70)) return startText;
        if (chance(LONG_SCRIPT_LINE_PERCENT)) return LONG_SCRIPT_LINE;
        return SCRIPT_TEXTS[pick(std::size(SCRIPT_TEXTS))];
    }

    // Keeps texts within the episode's size so that a step stays cheap.
    void trim() {
        if (model.text.size() > maxBytes) setText(scriptText());
    }

    int prefixOf(const std::string& line, int n) const { return prefix(line, static_cast<std::size_t>(n)); }

    // The line under a content y: rows are fontHeight apart, everything
    // above the second row is the first line, everything below the last
    // row the last line.
    int lineUnder(float localY) const {
        if (!model.multiline) return 0;
        const int last = static_cast<int>(std::count(model.text.begin(), model.text.end(), '\n'));
        const float row = localY / static_cast<float>(peer.fontHeight());
        if (!(row >= 1.0f)) return 0;
        return row >= static_cast<float>(last) ? last : static_cast<int>(row);
    }

    int startOfLine(int line) const {
        int start = 0;
        for (int i = 0; i < line; ++i)
            start = static_cast<int>(model.text.find('\n', static_cast<std::size_t>(start))) + 1;
        return start;
    }

    // Where a press or a drag put the cursor: on the line under the
    // pointer, at a character boundary no farther from the pointer than its
    // neighbours by SDL_ttf's widths (a tie between two goes left).
    void checkPointer(const Pointer& p, const std::string& step) {
        const double localX = p.x - widget.x - widget.paddingX + p.scrollX;
        const int start = startOfLine(lineUnder(p.y - widget.y - widget.paddingY + p.scrollY));
        const std::string line =
            model.text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(model.lineEnd(start) - start));
        const int column = peer.cursorPos() - start;
        ASSERT_GE(column, 0) << step << ": the cursor left the line under the pointer";
        ASSERT_LE(column, static_cast<int>(line.size())) << step << ": the cursor left the line under the pointer";
        ASSERT_TRUE(model.isBoundary(peer.cursorPos())) << step;
        const auto distance = [&](int n) { return std::abs(prefixOf(line, n) - localX); };
        int before = column;
        while (before > 0 && !model.isBoundary(start + --before)) {}
        int after = column;
        while (after < static_cast<int>(line.size()) && !model.isBoundary(start + ++after)) {}
        if (before < column && prefixOf(line, before) != prefixOf(line, column)) {
            ASSERT_LT(distance(column), distance(before)) << step << ", column " << column << " at x " << localX;
        }
        if (after > column) {
            ASSERT_LE(distance(column), distance(after)) << step << ", column " << column;
        }
    }

    // After a step that reveals the cursor, the cursor stands inside the
    // content area (to within float rounding of the offsets).
    void checkCursorInView(const std::string& step) {
        const int start = model.lineStart(model.cursor);
        const std::string line =
            model.text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(model.lineEnd(start) - start));
        const double x = prefixOf(line, model.cursor - start) - peer.scrollX();
        ASSERT_GE(x, -0.5) << step;
        ASSERT_LE(x, widget.width - 2.0f * widget.paddingX + 0.5f) << step;
        if (!model.multiline) return;
        const auto lineIdx = std::count(model.text.begin(), model.text.begin() + start, '\n');
        const double top = static_cast<double>(peer.fontHeight()) * static_cast<double>(lineIdx) - peer.scrollY();
        ASSERT_GE(top, -0.5) << step;
        ASSERT_LE(top + peer.fontHeight(), widget.height - 2.0f * widget.paddingY + 0.5f) << step;
    }

    // The widget against the model: its answer, then its state.
    void checkAnswer(const std::string& step) {
        ASSERT_EQ(answered, expected) << step << ": consumed";
        if (pointer) checkPointer(*pointer, step);
    }

    void checkAgainstModel(const std::string& step, bool wholeHistory) {
        ASSERT_EQ(widget.getText(), model.text) << step;
        ASSERT_EQ(peer.cursorPos(), model.cursor) << step;
        ASSERT_EQ(peer.selection(), std::make_pair(model.anchor, model.freeEnd)) << step;
        ASSERT_EQ(widget.hasFocus(), model.focused) << step;
        ASSERT_EQ(peer.isDragging(), model.dragging) << step;
        char* clipboard = SDL_GetClipboardText();
        const std::string onClipboard = clipboard ? clipboard : "";
        SDL_free(clipboard);
        ASSERT_EQ(onClipboard, model.clipboard) << step;
        const EditHistory& history = widget.getHistory();
        ASSERT_EQ(history.getUndoStack().size(), model.undoStates.size()) << step;
        ASSERT_EQ(history.getRedoStack().size(), model.redoStates.size()) << step;
        if (wholeHistory) {
            ASSERT_EQ(testsupport::undoStates(widget), model.undoStates) << step;
            ASSERT_EQ(testsupport::redoStates(widget), model.redoStates) << step;
        }
        if (model.revealed) checkCursorInView(step);
    }

    // The line index the widget keeps against the text split afresh.
    void checkLines(const std::string& step) {
        const std::string text = widget.getText();
        const TextBuffer& buffer = peer.buffer();
        int line = 0;
        int start = 0;
        for (std::size_t feed = text.find('\n'); feed != std::string::npos; feed = text.find('\n', feed + 1)) {
            ASSERT_EQ(buffer.lineStart(line), start) << step << ", line " << line;
            ASSERT_EQ(buffer.lineLength(line), static_cast<int>(feed) - start) << step << ", line " << line;
            start = static_cast<int>(feed) + 1;
            ++line;
        }
        ASSERT_EQ(buffer.lineCount(), line + 1) << step;
        ASSERT_EQ(buffer.lineStart(line), start) << step;
        const int cursorLine = static_cast<int>(
            std::count(text.begin(), text.begin() + std::min<std::ptrdiff_t>(peer.cursorPos(), text.size()), '\n'));
        ASSERT_EQ(buffer.lineOf(peer.cursorPos()), cursorLine) << step;
    }

    // Every remembered layout of a long line against one made afresh from
    // the line as it is now, and against SDL_ttf's own widths, and their
    // bytes against the widget's count. A layout that is usable answers
    // every prefix it is meant to.
    void checkLongLines(const std::string& step) {
        const std::string text = widget.getText();
        std::size_t bytes = 0;
        for (const auto& [start, remembered] : peer.measure().layouts().layouts()) {
            const LongLineLayout& layout = *remembered;
            bytes += layout.size();
            const auto first = static_cast<std::size_t>(start);
            ASSERT_TRUE(first == 0 || (first <= text.size() && text[first - 1] == '\n')) << step;
            const std::size_t feed = multilineEpisode ? text.find('\n', first) : std::string::npos;
            const std::string line = text.substr(first, feed == std::string::npos ? std::string::npos : feed - first);
            ASSERT_EQ(layout.size(), line.size()) << step << ", line at " << start;
            // A layout laid out again after a change of script learns only
            // as it goes whether it declines.
            layout.layOutWhole(WholeLine(line));
            const LongLineLayout& fresh = freshLayout(line);
            ASSERT_EQ(layout.usable(), fresh.usable()) << step << ", line at " << start;
            if (!layout.usable()) continue;
            for (const std::size_t n : {std::size_t{0}, std::size_t{1}, line.size() / 3, line.size() / 2,
                                        line.size() - 1, line.size(), std::size_t{pick(line.size() + 1)}}) {
                if (n > line.size()) continue;
                const int width = layout.prefixWidth(WholeLine(line), n);
                ASSERT_EQ(width, fresh.prefixWidth(WholeLine(line), n))
                    << step << ", line at " << start << ", prefix " << n;
                if (testsupport::layoutMeantToAnswer(line, n)) {
                    ASSERT_GE(width, 0) << step << ", line at " << start << ", prefix " << n << " declined";
                }
                if (width >= 0) {
                    ASSERT_EQ(width, prefix(line, n)) << step << ", line at " << start << ", prefix " << n;
                }
            }
        }
        // The widget keeps its own count of the bytes, which edits change.
        ASSERT_EQ(peer.measure().layouts().bytes(), bytes) << step;
    }

    // A layout made afresh from `line`, kept while the line stays as it is
    // (most steps leave it alone, and shaping it again would give the same);
    // those of the last few lines, for texts with several long lines.
    const LongLineLayout& freshLayout(const std::string& line) {
        if (freshLayouts.size() >= 8 && freshLayouts.count(line) == 0) freshLayouts.clear();
        return freshLayouts.try_emplace(line, *peer.measure().face(), line).first->second;
    }

    void checkInvariants(const std::string& step) {
        const int length = static_cast<int>(widget.getText().size());
        ASSERT_GE(peer.cursorPos(), 0) << step;
        ASSERT_LE(peer.cursorPos(), length) << step;
        // Only the anchor tells whether there is a selection: motion during a
        // drag whose selection a key has dropped moves the free end alone.
        const auto [start, end] = peer.selection();
        if (start >= 0) {
            ASSERT_LE(start, length) << step;
            ASSERT_GE(end, 0) << step;
            ASSERT_LE(end, length) << step;
        }
        ASSERT_TRUE(isValidUtf8(widget.getText())) << step;
        const EditHistory& history = widget.getHistory();
        ASSERT_LE(history.getUndoStack().size() + history.getRedoStack().size(), EditHistory::MAX_UNDO_HISTORY) << step;
        ASSERT_GE(peer.scrollX(), 0.0f) << step;
        ASSERT_GE(peer.scrollY(), 0.0f) << step;
        checkLines(step);
        checkLongLines(step);
        checkUndoThenRedo(step);
    }

    // The history is stored as differences between neighbouring states; on
    // a copy, undoing every step must give back exactly the texts the model
    // kept whole, and redoing them all must lead back to the present.
    void checkWholeHistory(const std::string& step) {
        TextWidget copy = widget;
        TextWidgetTestPeer copyPeer(copy);
        const std::vector<FieldModel::State>& recorded = model.undoStates;
        for (std::size_t i = recorded.size(); i-- > 0;) {
            copyPeer.undo();
            ASSERT_EQ(copy.getText(), recorded[i].first) << step << ", undo to state " << i;
            ASSERT_EQ(copyPeer.cursorPos(), recorded[i].second) << step << ", undo to state " << i;
        }
        for (std::size_t i = 0; i < recorded.size(); ++i) copyPeer.redo();
        ASSERT_EQ(testsupport::undoStates(copy), recorded) << step;
        ASSERT_EQ(testsupport::redoStates(copy), model.redoStates) << step;
        ASSERT_EQ(copy.getText(), model.text) << step;
    }

    // On a copy, so the run itself goes on undisturbed.
    void checkUndoThenRedo(const std::string& step) {
        if (widget.getHistory().getUndoStack().empty()) return;
        TextWidget copy = widget;
        TextWidgetTestPeer copyPeer(copy);
        copyPeer.undo();
        copyPeer.redo();
        ASSERT_EQ(copy.getText(), widget.getText()) << step;
        ASSERT_EQ(copyPeer.cursorPos(), peer.cursorPos()) << step;
    }

    // A fresh start for widget and model alike: the text, the cursor at its
    // start, the focus, no selection, drag or history, an empty clipboard.
    void startEpisode(bool multiline, bool editable) {
        prepare(startText.empty() ? "start" : startText, 0, multiline, editable);
        peer.clearHistory();
        peer.isDragging() = false;
        SDL_SetClipboardText("");
        model = FieldModel{};
        model.text = widget.getText();
        model.multiline = multiline;
        model.editable = editable;
        model.focused = true;
    }

    void runEpisode(bool multiline, bool editable, unsigned long steps, unsigned long seed) {
        rng.seed(static_cast<std::mt19937::result_type>(seed));
        multilineEpisode = multiline;
        widget.setPosition(20, 30);
        widget.setSize(220, multiline ? 80.0f : 30.0f);
        startEpisode(multiline, editable);
        for (unsigned long i = 0; i < steps; ++i) {
            const std::string what = act();
            const std::string step = "seed " + std::to_string(seed) + ", step " + std::to_string(i) + ": " + what;
            checkAnswer(step);
            if (HasFatalFailure()) return;
            trim();
            checkAgainstModel(step, i % (model.text.size() > LARGE_TEXT_BYTES ? 50 : 10) == 9);
            if (HasFatalFailure()) return;
            checkInvariants(step);
            if (i % 50 == 49) checkWholeHistory(step);
            if (HasFatalFailure()) return;
        }
    }

    std::mt19937 rng;
    FieldModel model;
    bool answered = false;
    bool expected = false;
    std::map<std::string, LongLineLayout> freshLayouts;
    // Set by a step that placed the cursor with the pointer.
    std::optional<Pointer> pointer;
    // What a large-text episode starts from and returns to; empty otherwise.
    std::string startText;
    std::size_t maxBytes = 2600;
    bool multilineEpisode = false;
};

TEST_F(WidgetPropertyTest, RandomInputKeepsTheModelConsistent) {
    const unsigned long steps = fromEnvironment("WIDGET_PROPERTY_STEPS", 15000);
    const unsigned long seed = fromEnvironment("WIDGET_PROPERTY_SEED", 20261215);
    struct Config {
        bool multiline, editable;
    };
    unsigned long episode = 0;
    for (const Config& c : {Config{false, true}, Config{true, true}, Config{false, false}, Config{true, false}}) {
        SCOPED_TRACE(std::string(c.multiline ? "multi-line" : "single-line") +
                     (c.editable ? ", editable" : ", read-only"));
        runEpisode(c.multiline, c.editable, steps, seed + episode++);
        if (HasFatalFailure()) return;
    }
}

TEST_F(WidgetPropertyTest, LargeTextsKeepTheModelConsistent) {
    const unsigned long steps = fromEnvironment("WIDGET_PROPERTY_LARGE_STEPS", 3000);
    const unsigned long seed = fromEnvironment("WIDGET_PROPERTY_SEED", 20261215);
    struct Episode {
        const char* what;
        std::string start;
        bool multiline;
        // How many layouts the widget keeps for lines out of view.
        std::size_t layouts = LongLineCache::MAX_LINES;
    };
    const Episode episodes[] = {
        {"many lines", numberedLines(3000), true},
        {"a long line", longLine(6000), true},
        {"a long single line", longLine(6000), false},
        {"a long line of printable ASCII", "above\n" + longLine(6000, "To AV ") + "\nbelow", true},
        {"a long single line of printable ASCII", longLine(6000, "To AV "), false},
        {"long lines, two layouts kept",
         longLine(2200) + "\n" + longLine(2200, "To AV ") + "\nshort\n" + longLine(2200, "x ") + "\n" + longLine(2200),
         true, 2},
    };
    unsigned long episode = 0;
    for (const Episode& e : episodes) {
        SCOPED_TRACE(e.what);
        startText = e.start;
        maxBytes = 2 * e.start.size();
        peer.measure().setLayoutBounds(e.layouts, LongLineCache::MAX_BYTES);
        runEpisode(e.multiline, true, steps, seed + 100 + episode++);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
