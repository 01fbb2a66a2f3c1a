// Randomised, seeded and repeatable: long random sequences of keys (with
// Shift and Control), typed text (ASCII and multi-byte), pastes, pointer
// presses, drags and releases drive single- and multi-line, editable and
// read-only widgets, and the model's invariants are checked after every step.
//
// Large texts get episodes of their own: thousands of lines, and a line of
// many kilobytes in multi- and single-line widgets. After every step the
// widget's line index is checked against a fresh split of its text.
//
// The default run takes a few seconds. For a longer run set
// WIDGET_PROPERTY_STEPS (steps per widget configuration) and
// WIDGET_PROPERTY_LARGE_STEPS (steps per large-text episode), for example
//   WIDGET_PROPERTY_STEPS=1000000 ./luahost_tests --gtest_filter='WidgetProperty*'
// and WIDGET_PROPERTY_SEED to explore other sequences; a failure names the
// seed and the step that broke an invariant.
#include "HistoryStates.h"
#include "WidgetFixture.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>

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

const char* const KEYS[] = {"Left", "Right", "Up", "Down", "Home", "End", "Backspace", "Delete", "Return",
                            "Tab",  "a",     "A",  "c",    "x",    "v",   "z",         "Z",      "y"};
// ASCII, two-, three- and four-byte characters, line breaks, empty text.
const char* const PIECES[] = {
    "a", "Q", " ", "xyz", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\n", "\r\n", "", "h\xC3\xA9\xE2\x82\xAC\nz"};
// setText gets ASCII only, so the clamped cursor always lands on a boundary.
const char* const SCRIPT_TEXTS[] = {"", "hello", "two\nlines", "a\n\nb\nccc",
                                    "a line long enough to scroll the view of a narrow widget sideways\nand more"};

class WidgetPropertyTest : public WidgetTest {
protected:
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

    // One random input, keys most often; returns what it did, for the
    // failure message.
    std::string act() {
        const std::uint32_t roll = pick(12);
        if (roll < 4) return pressKey();
        if (roll < 6) return typeText();
        if (roll < 7) return paste();
        if (roll < 8) return press();
        if (roll < 10) return drag();
        if (roll < 11) return release();
        return occasional();
    }

    std::string pressKey() {
        const char* key = KEYS[pick(std::size(KEYS))];
        const bool shift = chance(30);
        const bool ctrl = chance(30);
        widget.handleKeyDown(key, shift, ctrl);
        return std::string("key ") + key + (shift ? " +shift" : "") + (ctrl ? " +ctrl" : "");
    }

    std::string typeText() {
        widget.handleTextInput(PIECES[pick(std::size(PIECES))]);
        return "text input";
    }

    std::string paste() {
        SDL_SetClipboardText(PIECES[pick(std::size(PIECES))]);
        widget.handleKeyDown("v", false, true);
        return "paste";
    }

    std::string press() {
        const auto [px, py] = point(8.0f);
        SDL_SetModState(chance(30) ? SDL_KMOD_LSHIFT : SDL_KMOD_NONE);
        widget.handleMouseDown(px, py, 1);
        return "press at " + std::to_string(px) + "," + std::to_string(py);
    }

    std::string drag() {
        const auto [px, py] = point(80.0f);
        widget.handleMouseMove(px, py);
        return "motion to " + std::to_string(px) + "," + std::to_string(py);
    }

    std::string release() {
        widget.handleMouseUp(0, 0, 1);
        return "release";
    }

    std::string occasional() {
        const std::uint32_t roll = pick(8);
        if (roll < 2) {
            widget.setFocus(true);
            return "focus";
        }
        if (roll < 3) {
            widget.setFocus(false);
            return "unfocus";
        }
        if (roll < 4) {
            widget.update(0.3f);
            return "update";
        }
        if (roll < 5) {
            widget.setText(scriptText());
            return "setText";
        }
        widget.render();
        return "render";
    }

    // One of the short texts, or in a large-text episode mostly its start.
    std::string scriptText() {
        if (!startText.empty() && chance(70)) return startText;
        return SCRIPT_TEXTS[pick(std::size(SCRIPT_TEXTS))];
    }

    // Keeps texts within the episode's size so that a step stays cheap.
    void trim() {
        if (widget.getText().size() > maxBytes) widget.setText(scriptText());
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
    // the line as it is now, and against SDL_ttf's own widths.
    void checkLongLines(const std::string& step) {
        const std::string text = widget.getText();
        for (const auto& [start, layout] : peer.longLines()) {
            const auto first = static_cast<std::size_t>(start);
            ASSERT_TRUE(first == 0 || (first <= text.size() && text[first - 1] == '\n')) << step;
            const std::size_t feed = multilineEpisode ? text.find('\n', first) : std::string::npos;
            const std::string line = text.substr(first, feed == std::string::npos ? std::string::npos : feed - first);
            ASSERT_EQ(layout.size(), line.size()) << step << ", line at " << start;
            const LongLineLayout fresh(*peer.glyphFace(), line);
            ASSERT_EQ(layout.usable(), fresh.usable()) << step << ", line at " << start;
            if (!layout.usable()) continue;
            for (const std::size_t n : {std::size_t{0}, std::size_t{1}, line.size() / 3, line.size() / 2,
                                        line.size() - 1, line.size(), std::size_t{pick(line.size() + 1)}}) {
                if (n > line.size()) continue;
                const int width = layout.prefixWidth(n);
                ASSERT_EQ(width, fresh.prefixWidth(n)) << step << ", line at " << start << ", prefix " << n;
                if (width >= 0) {
                    ASSERT_EQ(width, prefix(line, n)) << step << ", line at " << start << ", prefix " << n;
                }
            }
        }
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
    // a copy, undoing every step must give back exactly the recorded states,
    // and redoing them all must lead back to the present.
    void checkWholeHistory(const std::string& step) {
        TextWidget copy = widget;
        TextWidgetTestPeer copyPeer(copy);
        const std::vector<testsupport::State> recorded = testsupport::undoStates(widget);
        for (std::size_t i = recorded.size(); i-- > 0;) {
            copyPeer.undo();
            ASSERT_EQ(copy.getText(), recorded[i].first) << step;
            ASSERT_EQ(copyPeer.cursorPos(), recorded[i].second) << step;
        }
        for (std::size_t i = 0; i < recorded.size(); ++i) copyPeer.redo();
        const std::vector<testsupport::State> redone = testsupport::undoStates(copy);
        ASSERT_EQ(redone.size(), recorded.size()) << step;
        for (std::size_t i = 0; i < recorded.size(); ++i) ASSERT_EQ(redone[i], recorded[i]) << step << ", state " << i;
        ASSERT_EQ(testsupport::redoStates(copy), testsupport::redoStates(widget)) << step;
        ASSERT_EQ(copy.getText(), widget.getText()) << step;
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

    void runEpisode(bool multiline, bool editable, unsigned long steps, unsigned long seed) {
        rng.seed(static_cast<std::mt19937::result_type>(seed));
        multilineEpisode = multiline;
        widget.setPosition(20, 30);
        widget.setSize(220, multiline ? 80.0f : 30.0f);
        prepare(startText.empty() ? "start" : startText, 0, multiline, editable);
        for (unsigned long i = 0; i < steps; ++i) {
            const std::string what = act();
            trim();
            const std::string step = "seed " + std::to_string(seed) + ", step " + std::to_string(i) + ": " + what;
            checkInvariants(step);
            if (i % 50 == 49) checkWholeHistory(step);
            if (HasFatalFailure()) return;
        }
    }

    std::mt19937 rng;
    // What a large-text episode starts from and returns to; empty otherwise.
    std::string startText;
    std::size_t maxBytes = 300;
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

TEST_F(WidgetPropertyTest, LargeTextsKeepTheModelConsistent) {
    const unsigned long steps = fromEnvironment("WIDGET_PROPERTY_LARGE_STEPS", 3000);
    const unsigned long seed = fromEnvironment("WIDGET_PROPERTY_SEED", 20261215);
    struct Episode {
        const char* what;
        std::string start;
        bool multiline;
    };
    const Episode episodes[] = {
        {"many lines", numberedLines(3000), true},
        {"a long line", longLine(6000), true},
        {"a long single line", longLine(6000), false},
        {"a long line of printable ASCII", "above\n" + longLine(6000, "To AV ") + "\nbelow", true},
        {"a long single line of printable ASCII", longLine(6000, "To AV "), false},
    };
    unsigned long episode = 0;
    for (const Episode& e : episodes) {
        SCOPED_TRACE(e.what);
        startText = e.start;
        maxBytes = 2 * e.start.size();
        runEpisode(e.multiline, true, steps, seed + 100 + episode++);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
