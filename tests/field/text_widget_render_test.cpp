// Drawing: box, border, selection, text and cursor, read back as pixels from
// the software renderer.
#include "base/Pixel.h"
#include "base/Utf8.h"
#include "support/WidgetFixture.h"
#include "text/FallbackFonts.h"
#include "text/LineReader.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

using testsupport::PixelBuffer;
using testsupport::Rgba;

using fieldpixels::BACKGROUND;
using fieldpixels::BORDER;
using fieldpixels::CLEAR;
using fieldpixels::FOCUS_BORDER;
using fieldpixels::GREEN;
using fieldpixels::RED;

class WidgetRenderTest : public WidgetDrawingTest {
protected:
    float textX() { return widget.x + widget.paddingX - peer.scrollX(); }
    float textY() { return widget.y + widget.paddingY - peer.scrollY(); }
};

TEST_F(WidgetRenderTest, WithoutAFontNothingIsDrawnAndTheClipStays) {
    TextWidget fontless;
    fontless.init(gfx.renderer, gfx.texts.get(), nullptr, &platform);
    fontless.setText("text");
    fontless.setFocus(true);
    const SDL_Rect before{5, 6, 70, 80};
    SDL_SetRenderClipRect(gfx.renderer, &before);
    fontless.render();

    SDL_Rect after{};
    SDL_GetRenderClipRect(gfx.renderer, &after);
    EXPECT_TRUE(SDL_RenderClipEnabled(gfx.renderer));
    EXPECT_EQ(std::vector<int>({after.x, after.y, after.w, after.h}), std::vector<int>({5, 6, 70, 80}));
    SDL_SetRenderClipRect(gfx.renderer, nullptr);
    PixelBuffer pixels(gfx.renderer);
    EXPECT_EQ(pixels.count(CLEAR, 0, 0, 300, 100), 300 * 100);
}

TEST_F(WidgetRenderTest, BorderShowsTheFocusAndClippingEndsWithTheCall) {
    widget.setPosition(10, 20);
    for (const bool focus : {false, true}) {
        widget.setFocus(focus);
        const SDL_Rect earlier{0, 0, 400, 300};  // holds the whole box, which is drawn before clipping
        SDL_SetRenderClipRect(gfx.renderer, &earlier);
        widget.render();
        EXPECT_FALSE(SDL_RenderClipEnabled(gfx.renderer));
        PixelBuffer pixels(gfx.renderer);
        const Rgba border = focus ? FOCUS_BORDER : BORDER;
        EXPECT_EQ(pixels.at(10, 35), border);
        EXPECT_EQ(pixels.at(209, 35), border);
        EXPECT_EQ(pixels.at(100, 20), border);
        EXPECT_EQ(pixels.at(100, 49), border);
        EXPECT_EQ(pixels.at(150, 35), BACKGROUND);
        EXPECT_EQ(pixels.at(210, 35), CLEAR);
    }
}

TEST_F(WidgetRenderTest, CursorShowsDuringTheFirstHalfOfTheBlink) {
    useTestColours(true);
    const int fh = peer.fontHeight();
    struct Case {
        bool focused;
        float phase;
        int redPixels;
    };
    // A vertical line from 2 below the line's top to 2 above its bottom.
    for (const Case& c :
         {Case{true, 0.0f, fh - 3}, Case{true, 0.49f, fh - 3}, Case{true, 0.5f, 0}, Case{false, 0.0f, 0}}) {
        clear();
        widget.setFocus(c.focused);
        peer.cursorBlink() = c.phase;
        widget.render();
        PixelBuffer pixels(gfx.renderer);
        EXPECT_EQ(pixels.count(RED, 0, 0, 200, 30), c.redPixels) << c.focused << " " << c.phase;
        const int cx = static_cast<int>(textX());
        EXPECT_EQ(pixels.count(RED, cx, static_cast<int>(textY()) + 2, 1, fh - 3), c.redPixels);
    }
}

TEST_F(WidgetRenderTest, CursorStandsAfterItsColumnOnItsLine) {
    useTestColours(true);
    widget.setMultiline(true);
    widget.setSize(200, 100);
    widget.setText("ab\nxyz");
    widget.setFocus(true);
    peer.cursorPos() = 5;  // line 1, column 2
    widget.render();
    PixelBuffer pixels(gfx.renderer);
    const int fh = peer.fontHeight();
    const int cx = static_cast<int>(textX()) + prefix("xyz", 2);
    const int lineTop = static_cast<int>(textY()) + fh;
    EXPECT_EQ(pixels.count(RED, cx, lineTop + 2, 1, fh - 3), fh - 3);
    EXPECT_EQ(pixels.count(RED, 0, 0, 200, 100), fh - 3);
}

TEST_F(WidgetRenderTest, SelectionHighlightSpansLinesAndSkipsLineFeeds) {
    useTestColours(false);
    widget.setMultiline(true);
    widget.setSize(200, 100);
    widget.setText("ab\n\ncd");
    peer.place(5, 1, 5);
    widget.render();
    PixelBuffer pixels(gfx.renderer);

    const int fh = peer.fontHeight();
    const int left = static_cast<int>(textX());
    const int top = static_cast<int>(textY());
    const int bW = prefix("ab", 2) - prefix("ab", 1);
    const int cW = prefix("cd", 1);
    EXPECT_EQ(pixels.count(GREEN, left + prefix("ab", 1), top, bW, fh), bW * fh) << "\"b\" on line 0";
    EXPECT_EQ(pixels.count(GREEN, 0, top, 200, fh), bW * fh) << "nothing else on line 0";
    EXPECT_LE(pixels.count(GREEN, 0, top + fh, 200, fh), fh) << "the empty line: no more than a hairline";
    EXPECT_EQ(pixels.count(GREEN, left, top + 2 * fh, cW, fh), cW * fh) << "\"c\" on line 2";
    EXPECT_EQ(pixels.count(GREEN, 0, top + 2 * fh, 200, 100 - 2 * fh - top), cW * fh);

    clear();
    peer.place(2, 2, 2);
    widget.render();
    PixelBuffer emptySelection(gfx.renderer);
    EXPECT_EQ(emptySelection.count(GREEN, 0, 0, 200, 100), 0) << "an empty selection draws nothing";
}

TEST_F(WidgetRenderTest, UnfocusedWidgetsStillShowTheirSelection) {
    useTestColours(false);
    widget.setText("hello");
    peer.place(4, 0, 4);
    widget.render();
    PixelBuffer pixels(gfx.renderer);
    EXPECT_EQ(pixels.count(GREEN, 0, 0, 200, 30), prefix("hello", 4) * peer.fontHeight());
}

TEST_F(WidgetRenderTest, ClippingKeepsInsideTheBorderWithTruncatedEdges) {
    useTestColours(false);
    widget.setPosition(10.7f, 20.0f);
    widget.setSize(100.6f, 30.0f);
    widget.setText(std::string(60, 'w'));
    peer.scrollX() = 50.0f;  // the highlight starts left of the box
    peer.place(60, 0, 60);
    widget.render();
    PixelBuffer pixels(gfx.renderer);
    const int row = static_cast<int>(textY()) + 4;
    EXPECT_EQ(pixels.count(GREEN, 0, row, 300, 1), 98) << "clip width 98";
    EXPECT_EQ(pixels.at(11, row), GREEN) << "clip left edge 11";
    EXPECT_EQ(pixels.at(108, row), GREEN);
    EXPECT_FALSE(pixels.at(109, row) == GREEN);
}

}  // namespace

namespace {

struct Line {
    int start, length;
};

// The lines as laid out, split here the plain way: at every line feed in a
// multi-line widget, the whole text as one line otherwise.
std::vector<Line> linesOf(const std::string& text, bool multiline) {
    if (!multiline) return {{0, static_cast<int>(text.size())}};
    std::vector<Line> lines;
    std::size_t start = 0;
    for (std::size_t feed = text.find('\n'); feed != std::string::npos; feed = text.find('\n', start)) {
        lines.push_back({static_cast<int>(start), static_cast<int>(feed - start)});
        start = feed + 1;
    }
    lines.push_back({static_cast<int>(start), static_cast<int>(text.size() - start)});
    return lines;
}

// The reference drawing of a widget: every line of the text walked, measured
// and drawn whole, nothing skipped, straight from the widget's state. The
// widget's own drawing skips what lies outside its box and must give exactly
// these pixels.
void drawEveryLine(TextWidget& widget, SDL_Renderer* renderer, TTF_TextEngine* engine, TTF_Font* font) {
    TextWidgetTestPeer peer(widget);
    const TextWidget::Colors& c = widget.colors;
    const auto channel = [](float v) { return static_cast<Uint8>(v * 255.0f); };
    const auto paint = [&](float r, float g, float b, float a) {
        SDL_SetRenderDrawColor(renderer, channel(r), channel(g), channel(b), channel(a));
    };
    const auto width = [&](const std::string& s, int n) {
        return testsupport::tabbedWidth(font, s, static_cast<std::size_t>(n));
    };
    const int fh = peer.fontHeight();

    // The field and its text stand on the whole pixel at or above and left
    // of where they are placed.
    const SDL_FRect box{std::floor(widget.x), std::floor(widget.y), widget.width, widget.height};
    paint(c.bgR, c.bgG, c.bgB, c.bgA);
    SDL_RenderFillRect(renderer, &box);
    if (widget.hasFocus()) {
        paint(c.focusBorderR, c.focusBorderG, c.focusBorderB, c.focusBorderA);
    } else {
        paint(c.borderR, c.borderG, c.borderB, c.borderA);
    }
    SDL_RenderRect(renderer, &box);
    // Inside the border; empty when there is no room there.
    const SDL_Rect clip{static_cast<int>(box.x + 1), static_cast<int>(box.y + 1),
                        std::max(static_cast<int>(widget.width - 2), 0),
                        std::max(static_cast<int>(widget.height - 2), 0)};
    SDL_SetRenderClipRect(renderer, &clip);

    const float textX = std::floor(widget.x + widget.paddingX - peer.scrollX());
    const float textY = std::floor(widget.y + widget.paddingY - peer.scrollY());
    const std::string text = widget.getText();
    const std::vector<Line> lines = linesOf(text, widget.isMultiline());
    const auto [selStart, selEnd] = peer.getSelectionRange();
    if (selStart >= 0 && selStart != selEnd) {
        paint(c.selectionR, c.selectionG, c.selectionB, c.selectionA);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto& line = lines[i];
            if (!(line.start < selEnd && line.start + line.length >= selStart)) continue;
            const std::string bytes =
                text.substr(static_cast<std::size_t>(line.start), static_cast<std::size_t>(line.length));
            const float x1 = textX + static_cast<float>(width(bytes, std::max(selStart - line.start, 0)));
            const float x2 = textX + static_cast<float>(width(bytes, std::min(selEnd - line.start, line.length)));
            const SDL_FRect rect{x1, textY + static_cast<float>(static_cast<int>(i) * fh), x2 - x1,
                                 static_cast<float>(fh)};
            SDL_RenderFillRect(renderer, &rect);
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line =
            text.substr(static_cast<std::size_t>(lines[i].start), static_cast<std::size_t>(lines[i].length));
        for (const testsupport::TabbedRun& run : testsupport::tabbedRuns(font, line)) {
            if (run.length == 0) continue;
            TTF_Text* t = TTF_CreateText(engine, font, line.data() + run.offset, run.length);
            TTF_SetTextColor(t, channel(c.textR), channel(c.textG), channel(c.textB), channel(c.textA));
            TTF_DrawRendererText(t, textX + static_cast<float>(run.x),
                                 textY + static_cast<float>(static_cast<int>(i) * fh));
            TTF_DestroyText(t);
        }
    }
    if (widget.hasFocus() && peer.cursorBlink() < 0.5f) {
        int lineIdx = 0;
        while (lineIdx + 1 < static_cast<int>(lines.size()) &&
               lines[static_cast<std::size_t>(lineIdx) + 1].start <= peer.cursorPos())
            ++lineIdx;
        const Line& line = lines[static_cast<std::size_t>(lineIdx)];
        const int col = peer.cursorPos() - line.start;
        const float cx = textX + static_cast<float>(width(text.substr(static_cast<std::size_t>(line.start)), col));
        const float cy = textY + static_cast<float>(lineIdx * fh);
        paint(c.cursorR, c.cursorG, c.cursorB, c.cursorA);
        SDL_RenderLine(renderer, cx, cy + 2, cx, cy + static_cast<float>(fh) - 2);
    }
    SDL_SetRenderClipRect(renderer, nullptr);
}

int differingPixels(const PixelBuffer& a, const PixelBuffer& b, int tolerance = 0) {
    const auto near = [tolerance](const testsupport::Rgba& p, const testsupport::Rgba& q) {
        return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance &&
               std::abs(p.b - q.b) <= tolerance && std::abs(p.a - q.a) <= tolerance;
    };
    int n = 0;
    for (int py = 0; py < a.height(); ++py)
        for (int px = 0; px < a.width(); ++px)
            if (!near(a.at(px, py), b.at(px, py))) ++n;
    return n;
}

// Draws the widget and then the reference, each on a cleared target, and
// counts the pixels in which they differ by more than `tolerance` levels.
int pixelsUnlikeTheReference(TextWidget& widget, const testsupport::Graphics& gfx, int tolerance = 0) {
    const auto clearTarget = [&] {
        SDL_SetRenderDrawColor(gfx.renderer, CLEAR.r, CLEAR.g, CLEAR.b, CLEAR.a);
        SDL_RenderClear(gfx.renderer);
    };
    clearTarget();
    widget.render();
    const PixelBuffer drawn(gfx.renderer);
    clearTarget();
    drawEveryLine(widget, gfx.renderer, gfx.engine, gfx.font);
    const PixelBuffer reference(gfx.renderer);
    return differingPixels(drawn, reference, tolerance);
}

// Lines of varied ink: descenders, accents, empty lines, and ink that hangs
// below its row (a capital with two accents pushes its line down, so the
// descenders sink further; combining marks stack under a "g").
std::string manyLines(int count) {
    const char* const ink[] = {" gjpqy \xC3\x89\xC3\x85 |", " W\xE2\x82\xAC_", " \xE1\xBA\xA4gjy \xC7\xBAg",
                               " g\xCC\xA7\xCC\xA8\xCC\x96\xCC\x97\xCC\x98\xCC\x99 \xE1\xB8\x81"};
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (i > 0) s += '\n';
        if (i % 7 == 3) continue;
        s += "line " + std::to_string(i) + ink[i % 4];
    }
    return s;
}

TEST_F(WidgetRenderTest, SkippingOffscreenLinesChangesNoPixel) {
    widget.setMultiline(true);
    widget.colors.selectionA = 0.6f;
    const std::string text = manyLines(400);
    widget.setText(text);
    widget.setFocus(true);
    const std::vector<Line> lines = linesOf(text, true);
    const int fh = peer.fontHeight();
    const float line100 = static_cast<float>(100 * fh);

    struct Case {
        const char* what;
        float x, y, w, h, padY, scrollY;
    };
    const Case cases[] = {
        {"whole lines scrolled", 20, 30, 300, 200, 6, line100},
        {"fractional placement and scroll", 20.3f, 30.6f, 300.2f, 200.4f, 6, line100 + 7.3f},
        {"a line ending exactly on the clip top", 20, 30, 300, 200, 6, line100 + 5},
        {"a line starting exactly on the clip bottom", 20, 30, 300, 200, 1, line100 + static_cast<float>(fh) / 2},
        {"box reaching above the window", 20, -150, 300, 400, 6, line100},
        {"scrolled past the end", 20, 30, 300, 200, 6, static_cast<float>(500 * fh)},
        {"clip with no height", 20, 30, 300, 1.5f, 6, line100},
        {"no room for a clip: a box less than 2 pixels high", 20, 30, 300, 0.5f, 6, line100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        widget.setPosition(c.x, c.y);
        widget.setSize(c.w, c.h);
        widget.paddingY = c.padY;
        peer.scrollY() = c.scrollY;
        // Selection from inside line 90 to inside line 115; cursor on line 108.
        peer.place(lines[108].start + 4, lines[90].start + 2, lines[115].start + 3);
        EXPECT_EQ(pixelsUnlikeTheReference(widget, gfx), 0);
    }
}

// Minified JSON of about `bytes` bytes: one long line of printable ASCII.
std::string jsonLine(std::size_t bytes) {
    std::string s;
    for (int i = 0; s.size() < bytes; ++i) s += "{\"id\": " + std::to_string(i) + ", \"name\": \"Wolf jq AVAT\"}, ";
    return s;
}

// A long line is drawn only up to a little past the clip when nothing after
// the cut can move a pixel, and from a little before it when its layout is
// known; otherwise whole. Either way the pixels are those of the whole line
// drawn the plain way, wherever the view stands in it, with the selection
// and the cursor inside it.
TEST_F(WidgetRenderTest, LongLinesDrawTheSamePixelsAsWholeLines) {
    const std::string json = jsonLine(20000);
    const std::string tall = "\xC7\xBA\xE1\xBA\xA4 tall start, then ";  // capitals with two accents
    std::string office;
    while (office.size() < 20000) office += "the office staff filed a fluffy affidavit; ";
    // Cyrillic; and Latin and Cyrillic words taking turns, where a start in
    // a Cyrillic word would be shaped in the other script and is not taken.
    std::string cyrillic;
    while (cyrillic.size() < 20000) cyrillic += "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, 42; ";
    std::string mixed;
    while (mixed.size() < 20000) mixed += "word \xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBE ";
    // A row of tab-separated values; numbers after one word, which no
    // character of a script of its own follows; zero-width spaces, soft
    // hyphens, joiners and ideographic spaces among words.
    std::string tabbed;
    while (tabbed.size() < 20000) tabbed += "2024-05-01\tWolf AVAT\t12.50\t\tfluffy\t";
    // Arabic words joined letter to letter; Hebrew words among numbers and
    // Latin words, all laid out right to left.
    std::string arabic;
    while (arabic.size() < 20000)
        arabic += "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7\xD8\x8C ";
    std::string hebrew;
    while (hebrew.size() < 20000)
        hebrew += "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 42.5 AVAT \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D, ";
    std::string numbers = "data = [";
    while (numbers.size() < 20000) numbers += "1234567890, ";
    std::string zeroWidth;
    while (zeroWidth.size() < 20000)
        zeroWidth +=
            "AV\xE2\x80\x8BTo ta\xC2\xAD"
            "ble\xE2\x80\x8Dx \xE3\x80\x80Wa ";
    struct View {
        const char* where;
        float share;  // of the line, where the cursor stands
    };
    const View views[] = {{"start", 0.0f}, {"a tenth", 0.1f}, {"middle", 0.5f}, {"end", 1.0f}};
    struct Case {
        const char* what;
        std::string line;
        std::array<bool, std::size(views)> cut;      // per view: whether a start of the line is drawn
        std::array<bool, std::size(views)> started;  // per view: whether the line's start is left out
        bool rightToLeft = false;                    // drawn in a part, from both sides, in every view
    };
    const Case cases[] = {
        {"printable ASCII", json, {true, true, true, false}, {false, true, true, true}},
        {"ligatures", office, {true, true, true, false}, {false, true, true, true}},
        {"digits before the first letter", "12345 " + json, {true, true, true, false}, {false, true, true, true}},
        {"a tall glyph before the cut", "a " + tall + json, {true, true, true, false}, {}},
        {"a tall glyph after the cut", json + tall, {}, {}},
        {"non-ASCII at the end", json + "\xC3\xA9", {true, true, true, false}, {false, true, true, true}},
        {"Cyrillic first", cyrillic, {true, true, true, false}, {false, true, true, true}},
        {"scripts taking turns", mixed, {true, true, true, false}, {false, true, true, true}},
        {"a mark composed with its letter", json + "e\xCC\x81", {true, true, true, false}, {false, true, true, true}},
        {"a mark placed on its letter", json + "x\xCC\x81", {}, {}},
        {"a tab near the end", json + "\tx", {true, true, true, false}, {false, true, true, true}},
        {"fields between tabs", tabbed + "last", {true, true, true, false}, {false, true, true, true}},
        {"numbers after a word", numbers, {true, true, true, false}, {false, true, true, true}},
        {"numbers and no letter", "[" + numbers.substr(8), {true, true, true, false}, {false, true, true, true}},
        {"characters of no width", zeroWidth, {true, true, true, false}, {false, true, true, true}},
        {"right to left first", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D " + json, {}, {}, true},
        {"Arabic words", arabic, {}, {}, true},
        {"Hebrew words, numbers and Latin", hebrew, {}, {}, true},
        {"no letter before the cut",
         std::string(9000, '7') + json,
         {true, true, true, false},
         {false, true, true, true}},
    };
    for (const bool multiline : {true, false}) {
        for (const Case& c : cases) {
            const std::string text = multiline ? "above\n" + c.line + "\nbelow" : c.line;
            const int lineStart = multiline ? 6 : 0;
            const auto length = static_cast<int>(c.line.size());
            for (std::size_t view = 0; view < std::size(views); ++view) {
                const View& v = views[view];
                SCOPED_TRACE(std::string(multiline ? "multi-line, " : "single-line, ") + c.what + ", " + v.where);
                prepare(text, 0, multiline);
                widget.setPosition(20.3f, 30);
                widget.setSize(500, multiline ? 80.0f : 30.0f);
                const int cursor = lineStart + static_cast<int>(static_cast<float>(length) * v.share);
                peer.cursorPos() = std::max(cursor - 40, 0);
                peer.ensureCursorVisible();
                peer.cursorPos() = cursor;
                peer.ensureCursorVisible();
                peer.place(cursor, std::max(cursor - 30, lineStart), cursor);

                const float textX = std::floor(widget.x + widget.paddingX - peer.scrollX());
                const SDL_Rect clip{21, 31, 498, multiline ? 78 : 28};
                const int lineIdx = multiline ? 1 : 0;
                // Left to right, the parts drawn (one, or a run between
                // tabs each) run from where the line is started to where it
                // is cut.
                const LineMeasure::Parts parts = peer.drawnParts(lineIdx, textX, clip);
                ASSERT_FALSE(parts.empty());
                const std::size_t drawn = c.rightToLeft ? c.line.size() : parts.back().end;
                EXPECT_EQ(drawn < c.line.size(), c.cut[view]) << drawn;
                const std::size_t start = c.rightToLeft ? 0 : parts.front().offset;
                EXPECT_EQ(start > 0, c.started[view]);
                // What is drawn is about the view's width, wherever it stands.
                EXPECT_EQ(parts.front().offset > 0 || parts.back().end < c.line.size(),
                          c.rightToLeft || start > 0 || drawn < c.line.size());
                for (const LineMeasure::Part& part : parts) {
                    if (part.offset > 0) {
                        EXPECT_LT(part.end - part.offset, 2048u);
                    }
                }
                // Joined letters overlap; where they do, blending a part of
                // the line's glyphs rounds a level apart from blending all of
                // them on the software renderer.
                EXPECT_EQ(pixelsUnlikeTheReference(widget, gfx, c.rightToLeft ? 1 : 0), 0);
            }
        }
    }
}

// A long right to left line that ends left of the view, as when a longer
// line below it is scrolled to its end, shows none of its glyphs there and
// is read nowhere past its start (the sanitizer build would stop here).
TEST_F(WidgetRenderTest, ARightToLeftLineEndingLeftOfTheViewDrawsAsAWholeLine) {
    std::string hebrew;
    while (hebrew.size() < 3000) hebrew += "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 42 ";
    const std::string text = hebrew + "\n" + jsonLine(20000);
    prepare(text, static_cast<int>(text.size()), true);
    widget.setPosition(20.3f, 30);
    widget.setSize(500, 80);
    peer.ensureCursorVisible();
    ASSERT_GT(peer.scrollX(), static_cast<float>(peer.getTextWidth(hebrew, hebrew.size()) + 1000));
    EXPECT_EQ(pixelsUnlikeTheReference(widget, gfx, 1), 0);
}

// A letter that changes the script a long line is shaped in (an Arabic
// letter before a Latin line turns it right to left) leaves the line to be
// laid out again a frame's share at a time: the frames meanwhile draw the
// pixels of the whole line, the caret where SDL_ttf puts it, a right to
// left line from a layout of its end alone; the same once the line is laid
// out whole, and when the letter is deleted again.
TEST_F(WidgetRenderTest, ALineLaidOutAgainAfterAChangeOfScriptDrawsAsAWholeLine) {
    std::string numbers = "[";
    while (numbers.size() < 80000) numbers += "1234567890, ";
    const std::string json = jsonLine(80000);
    const std::string tallAtTheEnd = numbers + "\xE1\xBA\xA4";
    struct Case {
        const char* what;
        const std::string& line;
        float share;  // of the line, where the letter is typed
        std::string letter;
        bool rightToLeft;
    };
    const Case cases[] = {
        {"an Arabic letter before a Latin line", json, 0.0f, "\xD8\xA8", true},
        {"a Hebrew word before it", json, 0.0f, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ", true},
        {"a Greek letter amid numbers", numbers, 0.5f, "\xCE\xB1", false},
        // A capital with two accents at the end moves the whole line down:
        // until the line is laid out again, no part of it is drawn alone.
        {"a Greek letter before numbers and a tall glyph", tallAtTheEnd, 0.0f, "\xCE\xB1", false},
    };
    const LongLineCache& layouts = peer.measure().layouts();
    for (const bool multiline : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(multiline ? "multi-line, " : "single-line, ") + c.what);
            const std::string text = multiline ? "above\n" + c.line + "\nbelow" : c.line;
            const int lineStart = multiline ? 6 : 0;
            const int at = lineStart + static_cast<int>(static_cast<float>(c.line.size()) * c.share);
            prepare(text, at, multiline);
            widget.setPosition(20.3f, 30);
            widget.setSize(500, multiline ? 80.0f : 30.0f);
            peer.ensureCursorVisible();
            widget.render();
            const auto laidOutWhole = [&] {
                const auto all = layouts.layouts();
                const auto found = all.find(lineStart);
                return found != all.end() && found->second->laidOutWhole();
            };
            const auto expectWholeLinePixels = [&](const char* when) {
                SCOPED_TRACE(when);
                EXPECT_EQ(peer.caretX(), peer.getTextWidth(widget.getText().substr(lineStart),
                                                           static_cast<std::size_t>(peer.cursorPos() - lineStart)));
                EXPECT_EQ(pixelsUnlikeTheReference(widget, gfx, c.rightToLeft ? 1 : 0), 0);
            };
            widget.handleTextInput(c.letter);
            expectWholeLinePixels("the letter typed");
            EXPECT_FALSE(laidOutWhole());
            int frames = 0;
            for (; !laidOutWhole() && frames < 20; ++frames) widget.render();
            EXPECT_GE(frames, 1);
            EXPECT_LT(frames, 12);
            expectWholeLinePixels("laid out whole");
            for (const char byte : c.letter) {
                if (!utf8::isContinuation(byte)) widget.handleKeyDown("Backspace", false, false);
            }
            EXPECT_TRUE(widget.getText() == text);
            expectWholeLinePixels("the letter deleted");
        }
    }
}

// A field whose font falls back (text/FallbackFonts.h) measures and draws
// what the font lacks as SDL_ttf draws it, on short and long lines alike:
// the caret's x, the offset a click lands on and the pixels, wherever the
// view stands; a long line from its layout (the fallback font, which has
// no Latin letters, mirrored too).
TEST_F(WidgetRenderTest, WhatTheFontLacksIsMeasuredAndDrawnAsSdlTtfDrawsIt) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows build has no fontconfig: no font falls back";
#endif
    fallbackfonts::enable(gfx.font);
    // Han, a full-width colon, and a full-width parenthesis, which reaches
    // below the font's row in the fallback font's place.
    const std::string han = "\xE9\x95\xBF\xE6\x96\x87\xE6\x9C\xAC\xEF\xBC\x9A\xEF\xBC\x88";
    std::string cjk;
    while (cjk.size() < 20000) cjk += han;
    const std::string json = jsonLine(20000);
    struct Case {
        const char* what;
        std::string line;
    };
    const Case cases[] = {
        {"a short line", "ab" + han + "cd \xF0\x9F\xA6\x80 ef"},
        {"a long line of Han", cjk},
        {"Han in the middle of a long line", json.substr(0, 10000) + han + json.substr(10000)},
        {"Han at the end of a long line", json + han},
    };
    for (const Case& c : cases) {
        for (const float share : {0.0f, 0.5f, 1.0f}) {
            SCOPED_TRACE(std::string(c.what) + ", cursor at " + std::to_string(share));
            const int cursor = static_cast<int>(
                utf8::floorBoundary(c.line, static_cast<std::size_t>(static_cast<float>(c.line.size()) * share)));
            prepare(c.line, cursor);
            widget.setPosition(20.3f, 30);
            widget.setSize(500, 30);
            peer.ensureCursorVisible();
            const WholeLine line(c.line);
            for (const std::size_t n : {std::size_t{0}, static_cast<std::size_t>(cursor), c.line.size()}) {
                EXPECT_EQ(peer.measure().prefixWidth(line, n), prefix(c.line, n)) << n;
            }
            const float x = static_cast<float>(prefix(c.line, static_cast<std::size_t>(cursor))) + 5.5f;
            EXPECT_EQ(peer.measure().offsetAt(line, x), testsupport::offsetFromX(gfx.font, c.line, x));
            EXPECT_EQ(pixelsUnlikeTheReference(widget, gfx), 0);
            // A long line is answered from its layout, not the plain way.
            const auto layouts = peer.measure().layouts().layouts();
            const bool laidOut = layouts.size() == 1 && layouts.begin()->second->usable();
            EXPECT_EQ(laidOut, c.line.size() > 2000);
        }
    }
}

// `count` lines of minified JSON of about `bytes` bytes each.
std::string jsonLines(int count, std::size_t bytes) {
    const std::string line = jsonLine(bytes);
    std::string text = line;
    for (int i = 1; i < count; ++i) text += "\n" + line;
    return text;
}

// The lines a frame draws keep their layouts even when they hold more lines
// or more bytes than the field keeps otherwise, so the next frame lays none
// of them out again; once they leave the view, the field forgets layouts
// down to its bounds.
TEST_F(WidgetRenderTest, LinesInViewKeepTheirLayoutsPastTheBounds) {
    const std::size_t lineBytes = jsonLine(2500).size();
    struct Case {
        const char* what;
        int lines;
        std::size_t maxLines;  // 0 for the field's own bounds
        std::size_t maxBytes;
    };
    const Case cases[] = {
        {"more lines than the field keeps", 70, 0, 0},
        {"more bytes than the field keeps", 8, 64, 3 * lineBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextWidget field;
        TextWidgetTestPeer fieldPeer(field);
        field.init(gfx.renderer, gfx.texts.get(), gfx.fontHandle, &platform);
        if (c.maxLines > 0) fieldPeer.measure().setLayoutBounds(c.maxLines, c.maxBytes);
        field.setMultiline(true);
        field.setText(jsonLines(c.lines, 2500));
        field.setFocus(true);
        field.setSize(500, static_cast<float>(c.lines * peer.fontHeight() + 20));
        field.render();
        const LongLineCache& layouts = fieldPeer.measure().layouts();
        EXPECT_EQ(layouts.size(), static_cast<std::size_t>(c.lines));
        const std::size_t made = layouts.made();
        field.render();
        field.render();
        EXPECT_EQ(layouts.made(), made);

        // Two lines in view: the rest goes down to the bounds.
        field.setSize(500, static_cast<float>(2 * peer.fontHeight() + 12));
        field.render();
        std::size_t bytes = 0;
        for (const auto& entry : layouts.layouts()) bytes += entry.second->size();
        EXPECT_LE(layouts.size(), c.maxLines > 0 ? c.maxLines : 64u);
        if (c.maxBytes > 0) {
            EXPECT_LE(bytes, c.maxBytes);
        }
        EXPECT_EQ(layouts.made(), made);
    }
}

// Stepping down through long lines and back up, a frame after each step,
// lays out only the line that comes into view, whichever bound the field
// reaches, and keeps within it.
TEST_F(WidgetRenderTest, SteppingThroughLongLinesLaysOutOnlyTheLineComingIntoView) {
    const int count = 40;
    const std::size_t lineBytes = jsonLine(2500).size();
    struct Bounds {
        const char* what;
        std::size_t lines;
        std::size_t bytes;
    };
    const Bounds bounds[] = {{"the count bound", 8, 1000 * lineBytes}, {"the byte bound", 64, 8 * lineBytes}};
    for (const Bounds& b : bounds) {
        SCOPED_TRACE(b.what);
        peer.measure().setLayoutBounds(b.lines, b.bytes);
        const LongLineCache& layouts = peer.measure().layouts();
        prepare("", 0, true);
        widget.setText(jsonLines(count, 2500));
        widget.setSize(500, static_cast<float>(5 * peer.fontHeight() + 12));
        widget.render();
        for (int step = 0; step < 2 * (count - 1); ++step) {
            SCOPED_TRACE(step);
            const std::size_t made = layouts.made();
            widget.handleKeyDown(step < count - 1 ? "Down" : "Up", false, false);
            widget.render();
            EXPECT_LE(layouts.made(), made + 1);
            std::size_t bytes = 0;
            for (const auto& entry : layouts.layouts()) bytes += entry.second->size();
            EXPECT_LE(layouts.size(), b.lines);
            EXPECT_LE(bytes, b.bytes);
        }
    }
}

}  // namespace

namespace {

TEST(Pixel, ConversionClampsWhatAnIntCannotHold) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        int pixel;
    };
    const Case cases[] = {{nan, 0},
                          {inf, PIXEL_LIMIT},
                          {-inf, -PIXEL_LIMIT},
                          {1e30f, PIXEL_LIMIT},
                          {3e9f, PIXEL_LIMIT},
                          {-3e9f, -PIXEL_LIMIT},
                          {12.7f, 12},
                          {-12.7f, -12},
                          {0.0f, 0}};
    for (const Case& c : cases) EXPECT_EQ(toPixel(c.value), c.pixel) << c.value;
}

// Any number a script may pass as the box's position or size: the field
// draws, takes presses and motion, and scrolls without undefined behaviour
// (the sanitizer build checks float-to-int conversions) and with the clip
// switched off afterwards.
// A field without room inside its border (a side under 2 pixels, zero or
// negative) draws no text anywhere: its clip is empty, not turned off.
TEST_F(WidgetRenderTest, AFieldWithoutRoomDrawsNoText) {
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "wide words on line " + std::to_string(i) + "\n";
    widget.setMultiline(true);
    widget.setText(lines);
    widget.setPosition(100, 100);
    struct Size {
        float w, h;
    };
    for (const Size& size : {Size{0, 0}, Size{1.5f, 1.5f}, Size{200, -20}, Size{-5, 50}, Size{200, 1}}) {
        SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
        clear();
        widget.setSize(size.w, size.h);
        widget.render();
        const PixelBuffer pixels(gfx.renderer);
        int ink = 0;
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x) {
                const Rgba at = pixels.at(x, y);
                ink += !(at == CLEAR || at == BACKGROUND || at == BORDER);
            }
        EXPECT_EQ(ink, 0);
        EXPECT_FALSE(SDL_RenderClipEnabled(gfx.renderer));
    }
}

TEST_F(WidgetRenderTest, AnyScriptGeometryDrawsAndTakesThePointerSafely) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    widget.setMultiline(true);
    widget.setText("one\ntwo\nthree, a line long enough to scroll sideways");
    widget.setFocus(true);
    for (const float v : {nan, inf, -inf, 1e30f, -1e30f, 3e9f, -3e9f}) {
        struct Box {
            float x, y, w, h;
        };
        for (const Box& b :
             {Box{v, 20, 200, 60}, Box{20, v, 200, 60}, Box{20, 20, v, 60}, Box{20, 20, 200, v}, Box{v, v, v, v}}) {
            SCOPED_TRACE(testing::Message() << b.x << "," << b.y << " " << b.w << "x" << b.h);
            widget.setPosition(b.x, b.y);
            widget.setSize(b.w, b.h);
            widget.render();
            EXPECT_FALSE(SDL_RenderClipEnabled(gfx.renderer));
            for (const float p : {v, 30.0f}) {
                widget.handleMouseDown(p, p, 1, false);
                widget.handleMouseMove(p + 5.0f, p + 40.0f);
                widget.handleMouseUp(p, p, 1);
            }
            widget.handleKeyDown("End", false, false);
            widget.render();
            const int length = static_cast<int>(widget.getText().size());
            EXPECT_GE(peer.cursorPos(), 0);
            EXPECT_LE(peer.cursorPos(), length);
        }
    }
}

}  // namespace
