// A reference model of a text field for the property test: what each key,
// typed text, paste, press, drag, release, undo and redo should do to the
// text, the cursor and the selection, kept the plain way (a string, offsets
// and whole copies of earlier texts), with none of the field's machinery.
//
// Two things the model does not work out: where a press or a drag puts the
// cursor (that takes the font's widths; the test checks it is the nearest
// character boundary and then tells the model) and the scroll offsets (the
// test checks the cursor is in view after a step that reveals it).
//
// The text is well-formed UTF-8, and offsets step by whole characters.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class FieldModel {
public:
    // A state as the history keeps it: the whole text and the cursor.
    using State = std::pair<std::string, int>;
    static constexpr std::size_t HISTORY_LIMIT = 100;

    std::string text;
    int cursor = 0;
    // The selection's anchor and its free end; -1 for both without one (the
    // free end alone may follow a drag whose selection a key dropped).
    int anchor = -1;
    int freeEnd = -1;
    bool focused = false;
    bool dragging = false;
    bool multiline = false;
    bool editable = true;
    std::string clipboard;
    std::vector<State> undoStates;
    std::vector<State> redoStates;
    // Whether the last input should have scrolled the cursor into view.
    bool revealed = false;

    // Each returns whether the field should consume the input.
    bool key(const std::string& name, bool shift, bool ctrl) {
        revealed = false;
        if (!focused) return false;
        if (isMove(name)) return navigate(name, shift);
        if (ctrl && name.size() == 1 && command(lowerCase(name[0]), shift)) return true;
        return editable && edit(name);
    }

    bool textInput(const std::string& typed) {
        revealed = false;
        if (!focused || !editable) return false;
        replaceSelection(typed);
        return true;
    }

    void setText(const std::string& t) {
        text = t;
        cursor = floorBoundary(std::min(cursor, size()));
        clearSelection();
        revealed = true;
    }

    // A press inside the box lands at `at`, which the test has checked.
    bool press(bool inside, bool shift, int at) {
        revealed = false;
        if (!inside) {
            focused = false;
            return false;
        }
        focused = true;
        cursor = at;
        if (!shift || anchor < 0) anchor = cursor;
        freeEnd = cursor;
        dragging = true;
        return true;
    }

    bool drags() const { return dragging && focused; }

    // Motion during a drag, to `at`, which the test has checked.
    void dragTo(int at) {
        cursor = at;
        freeEnd = at;
        revealed = true;
    }

    bool release() {
        revealed = false;
        dragging = false;
        if (anchor == freeEnd) clearSelection();
        return focused;
    }

    std::pair<int, int> selection() const {
        if (anchor < 0) return {-1, -1};
        return {std::min(anchor, freeEnd), std::max(anchor, freeEnd)};
    }

    int size() const { return static_cast<int>(text.size()); }

    // Where the line holding `pos` starts and ends (before its line feed);
    // the whole text is one line in single-line mode.
    int lineStart(int pos) const {
        if (!multiline || pos == 0) return 0;
        const std::size_t feed = text.rfind('\n', static_cast<std::size_t>(pos - 1));
        return feed == std::string::npos ? 0 : static_cast<int>(feed) + 1;
    }
    int lineEnd(int pos) const {
        const std::size_t feed = multiline ? text.find('\n', static_cast<std::size_t>(pos)) : std::string::npos;
        return feed == std::string::npos ? size() : static_cast<int>(feed);
    }

    bool isBoundary(int pos) const { return pos >= size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80; }

private:
    static bool isMove(const std::string& name) {
        return name == "Left" || name == "Right" || name == "Home" || name == "End" || name == "Up" || name == "Down";
    }

    static char lowerCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

    int floorBoundary(int pos) const {
        while (!isBoundary(pos)) --pos;
        return pos;
    }
    int previousBoundary(int pos) const { return pos == 0 ? 0 : floorBoundary(pos - 1); }
    int nextBoundary(int pos) const {
        if (pos >= size()) return pos;
        do ++pos;
        while (!isBoundary(pos));
        return pos;
    }

    // Up and Down only move in multi-line mode; elsewhere they are not keys
    // of the field.
    bool navigate(const std::string& name, bool shift) {
        if ((name == "Up" || name == "Down") && !multiline) return false;
        if (shift && anchor < 0) anchor = cursor;
        const auto [low, high] = selection();
        if (!shift && low >= 0 && name == "Left") {
            cursor = low;
        } else if (!shift && low >= 0 && name == "Right") {
            cursor = high;
        } else {
            cursor = moved(name);
        }
        if (shift) {
            freeEnd = cursor;
        } else {
            clearSelection();
        }
        revealed = true;
        return true;
    }

    int moved(const std::string& name) const {
        if (name == "Left") return previousBoundary(cursor);
        if (name == "Right") return nextBoundary(cursor);
        if (name == "Home") return lineStart(cursor);
        if (name == "End") return lineEnd(cursor);
        const int start = lineStart(cursor);
        const int column = cursor - start;
        if (name == "Up") {
            if (start == 0) return cursor;
            const int above = lineStart(start - 1);
            return floorBoundary(above + std::min(column, start - 1 - above));
        }
        const int end = lineEnd(cursor);
        if (end == size()) return cursor;
        return floorBoundary(end + 1 + std::min(column, lineEnd(end + 1) - end - 1));
    }

    // The Control letters; false for one that is not a command here.
    bool command(char letter, bool shift) {
        if (letter == 'a') {
            anchor = 0;
            freeEnd = cursor = size();
            return true;
        }
        if (letter == 'c') {
            if (!selectedText().empty()) clipboard = selectedText();
            return true;
        }
        if (!editable) return false;
        if (letter == 'z') {
            restore(shift ? redoStates : undoStates, shift ? undoStates : redoStates);
        } else if (letter == 'y') {
            restore(redoStates, undoStates);
        } else if (letter == 'x') {
            cut();
        } else if (letter == 'v') {
            replaceSelection(clipboard);
        } else {
            return false;
        }
        return true;
    }

    bool edit(const std::string& name) {
        if (name == "Backspace" || name == "Delete") {
            record();
            if (anchor >= 0) {
                deleteSelection();
            } else if (name == "Backspace") {
                const int from = previousBoundary(cursor);
                text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(cursor - from));
                cursor = from;
            } else {
                text.erase(static_cast<std::size_t>(cursor), static_cast<std::size_t>(nextBoundary(cursor) - cursor));
            }
            revealed = true;
            return true;
        }
        if (name == "Return" && multiline) {
            replaceSelection("\n");
            return true;
        }
        return false;
    }

    void cut() {
        const std::string selected = selectedText();
        if (selected.empty()) return;
        record();
        clipboard = selected;
        deleteSelection();
    }

    // Typing, pasting and Return: the selection gives way to the incoming
    // text, which a single-line field takes without line breaks.
    void replaceSelection(std::string incoming) {
        record();
        deleteSelection();
        if (!multiline) {
            incoming.erase(
                std::remove_if(incoming.begin(), incoming.end(), [](char c) { return c == '\n' || c == '\r'; }),
                incoming.end());
        }
        text.insert(static_cast<std::size_t>(cursor), incoming);
        cursor += static_cast<int>(incoming.size());
        revealed = true;
    }

    std::string selectedText() const {
        const auto [low, high] = selection();
        return low < 0 ? std::string()
                       : text.substr(static_cast<std::size_t>(low), static_cast<std::size_t>(high - low));
    }

    void deleteSelection() {
        const auto [low, high] = selection();
        if (low < 0) return;
        text.erase(static_cast<std::size_t>(low), static_cast<std::size_t>(high - low));
        cursor = low;
        clearSelection();
    }

    void clearSelection() { anchor = freeEnd = -1; }

    // The text before an edit becomes an undo step, unless the newest step
    // already holds it; any new step ends what could be redone.
    void record() {
        if (!undoStates.empty() && undoStates.back().first == text) return;
        undoStates.emplace_back(text, cursor);
        if (undoStates.size() > HISTORY_LIMIT) undoStates.erase(undoStates.begin());
        redoStates.clear();
    }

    // Undo (from the undo states) or redo (from the redo states): the newest
    // state comes back and the present goes onto the other side.
    void restore(std::vector<State>& from, std::vector<State>& keeper) {
        if (from.empty()) return;
        keeper.emplace_back(text, cursor);
        text = std::move(from.back().first);
        cursor = std::min(from.back().second, size());
        from.pop_back();
        clearSelection();
        revealed = true;
    }
};
