// The text field: its model, editing and drawing. The bytes and the line
// index live in TextBuffer, the undo history in EditHistory; this unit keeps
// the cursor, the selection, the focus and the scroll offsets consistent
// with them, and talks to SDL_ttf through TextService.h and to the
// platform (clipboard, text input) through its FieldPlatform.
//
// Sections, in order:
//   Setup, setters and queries  - init, setText, focus, blink
//   Measuring                   - prefix widths of lines, through LineMeasure
//   Lines                       - lines as laid out, the cursor's line and column
//   Selection                   - range, removal, selected text
//   Scrolling                   - the caret and the rule that keeps it in view
//   Undo history                - recording and restoring through EditHistory,
//                                 and replaceText, which every edit goes through
//   Keyboard                    - key table, cursor moves, commands, edits
//   Pointer                     - press, drag and release
//   Drawing                     - box, selection, text and caret, culled to the clip
#include "field/TextWidget.h"

#include "base/Color.h"
#include "base/Pixel.h"
#include "base/Utf8.h"
#include "text/FallbackFonts.h"
#include "text/TextService.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// Typed and pasted text may not break a single-line widget into lines.
std::string withoutLineBreaks(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\n'), s.end());
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

// Key names of the letter commands come in either case ("A" or "a").
char commandLetter(const std::string& key) {
    if (key.size() != 1) return '\0';
    const char c = key[0];
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

TextWidget::Colors::Colors()
    : bgR(0.15f), bgG(0.15f), bgB(0.2f), bgA(1.0f), textR(1.0f), textG(1.0f), textB(1.0f), textA(1.0f), cursorR(1.0f),
      cursorG(1.0f), cursorB(1.0f), cursorA(1.0f), selectionR(0.3f), selectionG(0.5f), selectionB(0.8f),
      selectionA(0.5f), borderR(0.4f), borderG(0.4f), borderB(0.5f), borderA(1.0f), focusBorderR(0.3f),
      focusBorderG(0.6f), focusBorderB(1.0f), focusBorderA(1.0f) {}

// ---------------------------------------------------------------------------
// Setup, setters and queries

void TextWidget::init(SDL_Renderer* r, TextCache* t, FontHandle f, FieldPlatform* p) {
    renderer = r;
    texts = t;
    font = std::move(f);
    platform = p;
    if (font) fontHeight = TTF_GetFontHeight(ttf());
    measure.setFont(font);
}

bool TextWidget::setText(std::string_view t) {
    if (!text.fits(text.size(), t.size())) return false;
    // Replace only the bytes that differ, so the history's record of the old
    // text stays as small as the change.
    const std::string_view old = text.view(0, text.size());
    const std::size_t common = std::min(old.size(), t.size());
    std::size_t head = 0;
    while (head < common && old[head] == t[head]) ++head;
    std::size_t tail = 0;
    while (tail < common - head && old[old.size() - 1 - tail] == t[t.size() - 1 - tail]) ++tail;
    replaceText(static_cast<int>(head), static_cast<int>(old.size() - head - tail),
                t.substr(head, t.size() - head - tail));
    // The cursor keeps its offset where it can, but never inside a character.
    cursorPos = text.floorBoundary(std::min(cursorPos, text.size()));
    clearSelection();
    ensureCursorVisible();
    return true;
}

std::string TextWidget::getText() const { return text.str(); }

void TextWidget::setPosition(float newX, float newY) {
    x = newX;
    y = newY;
}

void TextWidget::setSize(float w, float h) {
    width = w;
    height = h;
}

void TextWidget::setMultiline(bool m) {
    multiline = m;
    measure.forgetLayouts();
}

void TextWidget::setEditable(bool e) { editable = e; }

void TextWidget::setFocus(bool f) {
    if (f == focused) return;
    focused = f;
    cursorBlink = 0.0f;
    composition.clear();
    placedCaret.reset();
    if (!platform) return;
    if (focused) {
        platform->startTextInput();
    } else {
        platform->stopTextInput();
    }
}

bool TextWidget::hasFocus() const { return focused; }

// Presses follow the box as drawn, from the whole pixel of the position.
bool TextWidget::hitTest(float px, float py) const {
    const float left = textservice::textPixel(x);
    const float top = textservice::textPixel(y);
    return px >= left && px < left + width && py >= top && py < top + height;
}

void TextWidget::update(float dt) {
    if (!focused) return;
    cursorBlink += dt;
    // One period per call: a long step leaves the phase above 1 for a while.
    if (cursorBlink > 1.0f) cursorBlink -= 1.0f;
}

// ---------------------------------------------------------------------------
// Measuring

// Width of the first `len` bytes of a line.
int TextWidget::lineWidth(const LineInfo& line, std::size_t len) const {
    return measure.prefixWidth(measured(line), len);
}

TextWidget::TextLine::TextLine(const TextBuffer& buffer, const LineInfo& line)
    : LineReader(line.start, static_cast<std::size_t>(line.length)), text(buffer) {}

// Viewing may move the buffer's gap: a view is good until the next one.
std::string_view TextWidget::TextLine::read(std::size_t from, std::size_t count) const {
    return text.view(start() + static_cast<int>(from), static_cast<int>(count));
}

TextWidget::TextLine TextWidget::measured(const LineInfo& line) const { return TextLine(text, line); }

// ---------------------------------------------------------------------------
// Lines

int TextWidget::layoutLineCount() const { return multiline ? text.lineCount() : 1; }

TextWidget::LineInfo TextWidget::layoutLine(int lineIdx) const {
    if (!multiline) return {0, text.size()};
    return {text.lineStart(lineIdx), text.lineLength(lineIdx)};
}

int TextWidget::layoutLineOf(int pos) const { return multiline ? text.lineOf(pos) : 0; }

// The cursor's line among the line feeds of the text (in either mode) and
// its byte column in that line.
std::pair<int, int> TextWidget::getCursorLineInfo() const {
    const int lineIdx = text.lineOf(cursorPos);
    return {lineIdx, cursorPos - text.lineStart(lineIdx)};
}

void TextWidget::moveCursorToLine(int lineIdx, int col) {
    const int line = std::clamp(lineIdx, 0, text.lineCount() - 1);
    // A column inside a character lands on that character's first byte.
    const int column = std::clamp(col, 0, text.lineLength(line));
    cursorPos = text.floorBoundary(text.lineStart(line) + column);
}

// ---------------------------------------------------------------------------
// Selection

void TextWidget::clearSelection() {
    selectionStart = -1;
    selectionEnd = -1;
}

std::pair<int, int> TextWidget::getSelectionRange() const {
    if (selectionStart < 0) return {-1, -1};
    return {std::min(selectionStart, selectionEnd), std::max(selectionStart, selectionEnd)};
}

void TextWidget::deleteSelection() {
    const auto [start, end] = getSelectionRange();
    if (start < 0) return;
    replaceText(start, end - start, {});
    cursorPos = start;
    clearSelection();
}

std::string TextWidget::getSelectedText() const {
    const auto [start, end] = getSelectionRange();
    if (start < 0) return {};
    return text.substr(start, end - start);
}

// ---------------------------------------------------------------------------
// Scrolling

TextWidget::Caret TextWidget::caret() const {
    const int lineIdx = layoutLineOf(cursorPos);
    const LineInfo line = layoutLine(lineIdx);
    return {lineIdx, lineWidth(line, static_cast<std::size_t>(cursorPos - line.start))};
}

// The top of a line in content coordinates. The product is taken in 64
// bits: a huge font times millions of lines does not fit in an int.
float TextWidget::rowTop(int lineIdx) const {
    return static_cast<float>(static_cast<std::int64_t>(fontHeight) * lineIdx);
}

void TextWidget::ensureCursorVisible() {
    if (!font) return;
    const float contentWidth = width - 2.0f * paddingX;
    const float contentHeight = height - 2.0f * paddingY;
    const Caret caret = this->caret();

    // Move the view only as far as the cursor needs, never to show more text.
    const auto cx = static_cast<float>(caret.xInLine);
    if (cx - scrollX < 0.0f) {
        scrollX = cx;
    } else if (cx - scrollX > contentWidth) {
        scrollX = cx - contentWidth;
    }

    if (multiline) {
        const float cursorTop = rowTop(caret.lineIdx);
        // The top test wins when the content area is lower than one line.
        if (cursorTop - scrollY < 0.0f) {
            scrollY = cursorTop;
        } else if (cursorTop + static_cast<float>(fontHeight) - scrollY > contentHeight) {
            scrollY = cursorTop + static_cast<float>(fontHeight) - contentHeight;
        }
    }

    scrollX = std::max(scrollX, 0.0f);
    scrollY = std::max(scrollY, 0.0f);
}

// ---------------------------------------------------------------------------
// Undo history

void TextWidget::saveUndoState() { history.saveUndoState(text, cursorPos); }

void TextWidget::undo() { restore(history.undo(text, cursorPos)); }

void TextWidget::redo() { restore(history.redo(text, cursorPos)); }

// Puts back a state the history gave up; it has already recorded the
// current one on its other stack. A state is a text the field held, so it
// fits (and the text would refuse it whole otherwise).
void TextWidget::restore(std::optional<EditHistory::UndoState> state) {
    if (!state) return;
    applyEdit(state->start, state->length, state->text);
    cursorPos = std::min(state->cursorPos, text.size());
    clearSelection();
    ensureCursorVisible();
}

// Every edit of the text goes through here, so that the history's newest
// states, stored against the current text, follow the change.
void TextWidget::replaceText(int pos, int len, std::string_view replacement) {
    history.followEdit(text, pos, len, static_cast<int>(replacement.size()));
    applyEdit(pos, len, replacement);
}

void TextWidget::applyEdit(int pos, int len, std::string_view replacement) {
    if (!text.replace(pos, len, replacement)) return;
    const bool splits = multiline && replacement.find('\n') != std::string_view::npos;
    measure.followEdit(pos, len, replacement, splits, measured(layoutLine(layoutLineOf(pos))));
}

// ---------------------------------------------------------------------------
// Keyboard

InputResult TextWidget::handleKeyDown(const std::string& key, bool shift, bool ctrl) {
    if (!focused) return InputResult::Ignored;
    if (isComposing()) return InputResult::Consumed;
    cursorBlink = 0.0f;
    if (const auto move = moveForKey(key)) {
        navigate(*move, shift);
        return InputResult::Consumed;
    }
    if (ctrl) {
        const InputResult command = handleCommandKey(commandLetter(key), shift);
        if (command != InputResult::Ignored) return command;
    }
    return editable ? handleEditKey(key) : InputResult::Ignored;
}

InputResult TextWidget::handleTextInput(const std::string& inputText) {
    if (!focused || !editable) return InputResult::Ignored;
    composition.clear();
    cursorBlink = 0.0f;
    return replaceSelectionWith(inputText);
}

void TextWidget::setComposition(std::string_view composing, int cursorChars) {
    if (!focused || !editable) return;
    composition.assign(composing);
    compositionCursor = 0;
    for (int i = 0; i < cursorChars && compositionCursor < composition.size(); ++i)
        compositionCursor = utf8::characterEnd(composition, compositionCursor);
    cursorBlink = 0.0f;
}

std::optional<TextWidget::Move> TextWidget::moveForKey(const std::string& key) const {
    if (key == "Left") return Move::CharLeft;
    if (key == "Right") return Move::CharRight;
    if (key == "Home") return Move::LineStart;
    if (key == "End") return Move::LineEnd;
    if (multiline && key == "Up") return Move::LineUp;
    if (multiline && key == "Down") return Move::LineDown;
    return std::nullopt;
}

bool TextWidget::navigate(Move move, bool shift) {
    if (shift && selectionStart < 0) selectionStart = cursorPos;
    const bool sideways = move == Move::CharLeft || move == Move::CharRight;
    if (!shift && sideways && selectionStart >= 0) {
        // A plain Left or Right first collapses the selection onto its edge.
        const auto [low, high] = getSelectionRange();
        cursorPos = move == Move::CharLeft ? low : high;
    } else {
        moveCursor(move);
    }
    if (shift) {
        selectionEnd = cursorPos;
    } else {
        clearSelection();
    }
    ensureCursorVisible();
    return true;
}

void TextWidget::moveCursor(Move move) {
    switch (move) {
        case Move::CharLeft: cursorPos = characterBeforeCursor().first; return;
        case Move::CharRight: cursorPos = characterAtCursor().second; return;
        default: break;
    }
    if (multiline) {
        moveCursorAlongLines(move);
    } else {
        cursorPos = move == Move::LineStart ? 0 : text.size();
    }
}

void TextWidget::moveCursorAlongLines(Move move) {
    const auto [lineIdx, col] = getCursorLineInfo();
    switch (move) {
        case Move::LineUp:
            if (lineIdx > 0) moveCursorToLine(lineIdx - 1, col);
            break;
        case Move::LineDown:
            if (lineIdx + 1 < text.lineCount()) moveCursorToLine(lineIdx + 1, col);
            break;
        case Move::LineStart: moveCursorToLine(lineIdx, 0); break;
        default:
            // The column is clamped to the line's length: its end.
            moveCursorToLine(lineIdx, std::numeric_limits<int>::max());
            break;
    }
}

// The whole character that ends at the cursor, or an empty range at 0. Should
// the cursor stand inside a character, it is that character.
std::pair<int, int> TextWidget::characterBeforeCursor() const {
    if (cursorPos <= 0) return {cursorPos, cursorPos};
    return {text.characterStart(cursorPos - 1), text.characterEnd(cursorPos - 1)};
}

// The whole character that holds the byte at the cursor, or an empty range at
// the end of the text.
std::pair<int, int> TextWidget::characterAtCursor() const {
    if (cursorPos >= text.size()) return {cursorPos, cursorPos};
    return {text.characterStart(cursorPos), text.characterEnd(cursorPos)};
}

InputResult TextWidget::handleCommandKey(char letter, bool shift) {
    // Select all and copy leave the text alone, so read-only widgets take them too.
    if (letter == 'a') {
        selectAll();
        return InputResult::Consumed;
    }
    if (letter == 'c') {
        copySelection();
        return InputResult::Consumed;
    }
    if (!editable) return InputResult::Ignored;
    switch (letter) {
        case 'z':
            if (shift) {
                redo();
            } else {
                undo();
            }
            return InputResult::Consumed;
        case 'y': redo(); return InputResult::Consumed;
        case 'x': cutSelection(); return InputResult::Consumed;
        case 'v': return paste();
        default: return InputResult::Ignored;
    }
}

InputResult TextWidget::handleEditKey(const std::string& key) {
    if (key == "Backspace") {
        eraseSelectionOr(characterBeforeCursor());
        return InputResult::Consumed;
    }
    if (key == "Delete") {
        eraseSelectionOr(characterAtCursor());
        return InputResult::Consumed;
    }
    if (key == "Return" && multiline) return replaceSelectionWith("\n");
    return InputResult::Ignored;
}

void TextWidget::selectAll() {
    selectionStart = 0;
    selectionEnd = text.size();
    cursorPos = selectionEnd;
}

void TextWidget::copySelection() const {
    const std::string selected = getSelectedText();
    if (!selected.empty() && platform) platform->setClipboardText(selected);
}

void TextWidget::cutSelection() {
    const std::string selected = getSelectedText();
    if (selected.empty() || !platform) return;
    // Text the clipboard cannot hold whole stays in the field.
    if (!platform->setClipboardText(selected)) return;
    saveUndoState();
    deleteSelection();
}

// Without a platform the clipboard is empty.
InputResult TextWidget::paste() { return replaceSelectionWith(platform ? platform->clipboardText() : std::string()); }

// Backspace and Delete record a state first, even with nothing to remove:
// like every edit they end the redo history.
void TextWidget::eraseSelectionOr(std::pair<int, int> character) {
    saveUndoState();
    if (selectionStart >= 0) {
        deleteSelection();
    } else {
        const auto [start, end] = character;
        replaceText(start, end - start, {});
        cursorPos = start;
    }
    ensureCursorVisible();
}

// Typing, pasting and Return: one undo step that replaces the selection, if
// any, with the incoming text at the cursor; refused whole when the text
// would not fit.
InputResult TextWidget::replaceSelectionWith(const std::string& incoming) {
    const std::string inserted = multiline ? incoming : withoutLineBreaks(incoming);
    const auto [start, end] = getSelectionRange();
    if (!text.fits(end - start, inserted.size())) return InputResult::Refused;
    saveUndoState();
    deleteSelection();
    replaceText(cursorPos, 0, inserted);
    cursorPos += static_cast<int>(inserted.size());
    ensureCursorVisible();
    return InputResult::Consumed;
}

// ---------------------------------------------------------------------------
// Pointer

int TextWidget::lineIndexAt(float localY, int lineCount) const {
    const float row = localY / static_cast<float>(fontHeight);
    const int last = lineCount - 1;
    // Everything above the second line, the top padding included, is line 0;
    // the negated test also catches a position that is not a number.
    if (!(row >= 1.0f)) return 0;
    return row >= static_cast<float>(last) ? last : static_cast<int>(row);
}

int TextWidget::offsetAtPoint(float mx, float my) const {
    const SDL_FPoint origin = textOrigin();
    const float localX = mx - origin.x;
    const float localY = my - origin.y;
    const LineInfo line = layoutLine(lineIndexAt(localY, layoutLineCount()));
    return line.start + measure.offsetAt(measured(line), localX);
}

bool TextWidget::handleMouseDown(float mx, float my, int /*button*/, bool shift) {
    if (!hitTest(mx, my)) {
        if (focused) setFocus(false);
        return false;
    }
    setFocus(true);
    cursorBlink = 0.0f;
    cursorPos = offsetAtPoint(mx, my);
    // Shift extends an existing selection; otherwise the press anchors a new,
    // empty one at the press point.
    if (!shift || selectionStart < 0) selectionStart = cursorPos;
    selectionEnd = cursorPos;
    isDragging = true;
    return true;
}

bool TextWidget::handleMouseUp(float /*mx*/, float /*my*/, int /*button*/) {
    isDragging = false;
    if (selectionStart == selectionEnd) clearSelection();
    return focused;
}

bool TextWidget::handleMouseMove(float mx, float my) {
    if (!isDragging || !focused) return false;
    cursorPos = offsetAtPoint(mx, my);
    selectionEnd = cursorPos;
    ensureCursorVisible();
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

void TextWidget::render() {
    if (!renderer || !font || !texts) return;

    // The whole field sits on whole pixels, like its text: a renderer that
    // rounds rectangle edges and one that truncates them then agree, and the
    // box keeps its distance to the text at any fraction of a position.
    const SDL_FRect box{textservice::textPixel(x), textservice::textPixel(y), width, height};
    setDrawColor(renderer, colors.bgR, colors.bgG, colors.bgB, colors.bgA);
    SDL_RenderFillRect(renderer, &box);
    if (focused) {
        setDrawColor(renderer, colors.focusBorderR, colors.focusBorderG, colors.focusBorderB, colors.focusBorderA);
    } else {
        setDrawColor(renderer, colors.borderR, colors.borderG, colors.borderB, colors.borderA);
    }
    SDL_RenderRect(renderer, &box);

    // Script-given geometry may be anything a float holds. A field without
    // room inside its border gets an empty clip (a negative side would turn
    // clipping off).
    const SDL_Rect clip{toPixel(box.x + 1.0f), toPixel(box.y + 1.0f), std::max(toPixel(width - 2.0f), 0),
                        std::max(toPixel(height - 2.0f), 0)};
    SDL_SetRenderClipRect(renderer, &clip);

    const auto [textX, textY] = textOrigin();
    const LineRange shown = linesInClip(layoutLineCount(), textY, clip);
    measure.beginFrame();
    holdLayoutsOf(shown);
    drawSelection(shown, textX, textY);
    drawText({firstLineWithInkIn(shown, textX, textY, clip), shown.last}, textX, textY, clip);
    if (focused) {
        // Where the caret stands on the window: the composition, the caret
        // and the input method's windows go there.
        const Caret at = caret();
        const SDL_FPoint caretAt{textX + static_cast<float>(at.xInLine), lineTop(textY, at.lineIdx)};
        drawComposition(caretAt);
        if (!isComposing() && cursorBlink < 0.5f) drawCaretLine(caretAt.x, caretAt.y);
        placeTextInputAt(caretAt, clip);
    }
    measure.endFrame();

    SDL_SetRenderClipRect(renderer, nullptr);
}

// Where the first line's text starts, scrolled, on the whole pixel its
// glyphs are drawn at: the caret, the highlight and presses are placed from
// here so they keep matching the glyphs at any fraction of a position.
SDL_FPoint TextWidget::textOrigin() const {
    return {textservice::textPixel(x + paddingX - scrollX), textservice::textPixel(y + paddingY - scrollY)};
}

float TextWidget::lineTop(float textY, int lineIdx) const { return textY + rowTop(lineIdx); }

// Lines whose row lies wholly outside the clip rectangle would draw no pixel,
// so they get neither a text object nor a highlight. A text object draws
// nothing above its top, and the software renderer truncates float positions
// to whole pixels, so a row [top, top + fontHeight) reaches the clip rectangle
// exactly when it overlaps the open interval (clip top, clip bottom).
TextWidget::LineRange TextWidget::linesInClip(int lineCount, float textY, const SDL_Rect& clip) const {
    if (fontHeight <= 0) return {0, lineCount};
    const auto clipTop = static_cast<float>(clip.y);
    const auto clipBottom = static_cast<float>(clip.y + clip.h);
    const auto pitch = static_cast<float>(fontHeight);

    // Start from the estimate and settle it with the exact test in both
    // directions, so float rounding cannot drop or add a line.
    const float estimate = (clipTop - textY) / pitch;
    int first = estimate > 0.0f ? static_cast<int>(std::min(estimate, static_cast<float>(lineCount))) : 0;
    first = std::min(first, lineCount);
    while (first > 0 && lineTop(textY, first - 1) + pitch > clipTop) --first;
    while (first < lineCount && lineTop(textY, first) + pitch <= clipTop) ++first;
    int last = first;
    while (last < lineCount && lineTop(textY, last) < clipBottom) ++last;
    return {first, last};
}

// Makes the remembered layouts of the lines a frame measures the frame's
// before it lays out any line, so that no new layout pushes out the layout
// of another line in view: the lines shown, the one above them (whose ink
// may reach into the view) and the cursor's. Finding a layout is a use.
void TextWidget::holdLayoutsOf(LineRange shown) const {
    const auto hold = [&](int lineIdx) { measure.hold(measured(layoutLine(lineIdx))); };
    for (int i = std::max(shown.first - 1, 0); i < shown.last; ++i) hold(i);
    if (focused) hold(layoutLineOf(cursorPos));
}

// Ink can hang below its line's row: a glyph reaching under the font's
// descent, or a tall glyph that pushes its whole line down. So the line right
// above the visible rows is drawn as well when its measured height reaches
// into the clip rectangle. Ink hanging down further than one whole row (long
// stacks of combining marks) is not looked for.
int TextWidget::firstLineWithInkIn(LineRange shown, float textX, float textY, const SDL_Rect& clip) const {
    if (shown.first == 0 || clip.h <= 0) return shown.first;
    const int h = measure.inkHeight(measured(layoutLine(shown.first - 1)), textX, clip);
    if (h == 0) return shown.first;
    const bool reaches = lineTop(textY, shown.first - 1) + static_cast<float>(h) > static_cast<float>(clip.y);
    return reaches ? shown.first - 1 : shown.first;
}

void TextWidget::drawSelection(LineRange shown, float textX, float textY) const {
    const auto [selStart, selEnd] = getSelectionRange();
    if (selStart < 0 || selStart == selEnd) return;
    setDrawColor(renderer, colors.selectionR, colors.selectionG, colors.selectionB, colors.selectionA);
    for (int i = shown.first; i < shown.last; ++i) {
        const LineInfo line = layoutLine(i);
        // A line beginning exactly at the selection's end has nothing selected;
        // the line feed itself is never highlighted.
        if (line.start >= selEnd || line.start + line.length < selStart) continue;
        const int lineSelStart = std::max(selStart - line.start, 0);
        const int lineSelEnd = std::min(selEnd - line.start, line.length);
        const float selX1 = textX + static_cast<float>(lineWidth(line, static_cast<std::size_t>(lineSelStart)));
        const float selX2 = textX + static_cast<float>(lineWidth(line, static_cast<std::size_t>(lineSelEnd)));
        const SDL_FRect selRect{selX1, lineTop(textY, i), selX2 - selX1, static_cast<float>(fontHeight)};
        SDL_RenderFillRect(renderer, &selRect);
    }
}

void TextWidget::drawText(LineRange shown, float textX, float textY, const SDL_Rect& clip) const {
    const SDL_Color color = makeColor(colors.textR, colors.textG, colors.textB, colors.textA);
    for (int i = shown.first; i < shown.last; ++i) {
        const LineInfo line = layoutLine(i);
        // An empty line has nothing to draw (and a byte count of 0 would
        // mean "up to the terminator").
        if (line.length == 0) continue;
        for (const LineMeasure::Part& part : measure.partsToDraw(measured(line), textX, clip)) {
            const std::string_view bytes =
                text.view(line.start + static_cast<int>(part.offset), static_cast<int>(part.end - part.offset));
            texts->draw(ttf(), bytes, textX + static_cast<float>(part.x), lineTop(textY, i), color, part.script);
        }
    }
}

// A caret's upright line, `across` from the left, in the row that starts at `top`.
void TextWidget::drawCaretLine(float across, float top) const {
    setDrawColor(renderer, colors.cursorR, colors.cursorG, colors.cursorB, colors.cursorA);
    SDL_RenderLine(renderer, across, top + 2.0f, across, top + static_cast<float>(fontHeight) - 2.0f);
}

// The composition at the caret, on the field's background so the text it
// covers does not show through, underlined, with its cursor (which does not
// blink: the input method moves it).
void TextWidget::drawComposition(SDL_FPoint caretAt) const {
    if (composition.empty()) return;
    const auto [left, top] = caretAt;
    fallbackfonts::cover(ttf(), composition);
    const auto composedWidth = static_cast<float>(textservice::prefixWidth(ttf(), composition, composition.size()));
    const auto pitch = static_cast<float>(fontHeight);
    setDrawColor(renderer, colors.bgR, colors.bgG, colors.bgB, colors.bgA);
    const SDL_FRect cover{left, top, composedWidth, pitch};
    SDL_RenderFillRect(renderer, &cover);
    texts->draw(ttf(), composition, left, top, makeColor(colors.textR, colors.textG, colors.textB, colors.textA));
    setDrawColor(renderer, colors.textR, colors.textG, colors.textB, colors.textA);
    const float underline = top + std::min(static_cast<float>(TTF_GetFontAscent(ttf())) + 2.0f, pitch - 1.0f);
    SDL_RenderLine(renderer, left, underline, left + composedWidth - 1.0f, underline);
    drawCaretLine(left + static_cast<float>(textservice::prefixWidth(ttf(), composition, compositionCursor)), top);
}

// Tells the platform where the caret is: its line across the field's inner
// width, and the caret's distance from the left of it, kept within the
// field. Told again only when it moved (a scroll, a move of the field, a
// new font or size, the caret itself).
void TextWidget::placeTextInputAt(SDL_FPoint caretAt, const SDL_Rect& clip) {
    if (!platform) return;
    const int caretX = toPixel(caretAt.x);
    const std::array<int, 5> place{clip.x, toPixel(caretAt.y), clip.w, fontHeight,
                                   std::clamp(caretX - clip.x, 0, clip.w)};
    if (placedCaret == place) return;
    placedCaret = place;
    platform->placeTextInput(place[0], place[1], place[2], place[3], place[4]);
}
