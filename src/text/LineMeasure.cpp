#include "text/LineMeasure.h"

#include "base/Pixel.h"
#include "base/Utf8.h"
#include "text/FallbackFonts.h"
#include "text/ScriptRules.h"
#include "text/TextService.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace {

// Lines longer than this are candidates for drawing only their start (see
// drawnLength).
constexpr std::size_t LONG_LINE_BYTES = 512;
// The cut of such a line lies this far inside the plain ASCII that ends it.
constexpr std::size_t CUT_CONTEXT_BYTES = 32;
// The first prefix tried as the drawn part; each next try doubles it.
constexpr std::size_t FIRST_CUT_PROBE = 256;
// Lines this long get a remembered layout (see LongLineLayout and
// LongLineCache).
constexpr std::size_t LAYOUT_MIN_BYTES = 2048;
// How much further a frame lays out each line in view that is laid out
// again after a change of script: about 2.5 ms (a megabyte in two seconds
// of frames).
constexpr std::size_t FRAME_SHARE_BYTES = 8 << 10;
// Bytes either side of where a long line's pen crosses a point that the
// search for the offset at that point covers.
constexpr std::size_t SEARCH_SPAN = 8;

// Printable ASCII: no control characters (a line feed would start a second
// row in a single-line field's text object).
bool isPrintableAscii(char c) { return c >= ' ' && c <= '~'; }

// Where the run of printable ASCII that ends `s` begins.
std::size_t printableTailStart(std::string_view s) {
    std::size_t start = s.size();
    while (start > 0 && isPrintableAscii(s[start - 1])) --start;
    return start;
}

// Every printable ASCII character, as one string.
std::string printableSample() {
    std::string sample;
    for (char c = ' '; c <= '~'; ++c) sample += c;
    return sample;
}

// UTF-8 boundaries in a line, as utf8::characterStart, characterEnd and
// floorBoundary give them on the whole line, read only around `pos`: the
// rules look back at most three bytes and forward at most three.
struct Around {
    std::string_view bytes;
    std::size_t first;
};

Around around(const LineReader& line, std::size_t pos) {
    const std::size_t first = pos - std::min<std::size_t>(pos, 4);
    const std::size_t last = pos + std::min<std::size_t>(line.length() - pos, 5);
    return {line.read(first, last - first), first};
}

std::size_t characterStart(const LineReader& line, std::size_t pos) {
    const Around n = around(line, pos);
    return n.first + utf8::characterStart(n.bytes, pos - n.first);
}

std::size_t characterEnd(const LineReader& line, std::size_t pos) {
    const Around n = around(line, pos);
    return n.first + utf8::characterEnd(n.bytes, pos - n.first);
}

std::size_t floorBoundary(const LineReader& line, std::size_t pos) {
    return pos >= line.length() ? line.length() : characterStart(line, pos);
}

}  // namespace

void LineMeasure::setFont(FontHandle f) {
    font = std::move(f);
    fontHeight = font ? TTF_GetFontHeight(ttf()) : 0;
    tabStop = tabstops::stopWidth(ttf());
    glyphFace.reset();
    glyphFaceTried = false;
    fallbackGeneration = fallbackfonts::generation(ttf());
    forgetLayouts();
}

void LineMeasure::forgetLayouts() {
    longLines.clear();
    tabbedLines.clear();
}

// A font that was given another fallback font may draw any character it
// lacks from another font now: the face that mirrors it, and every width
// remembered, are made afresh. Each question starts here.
void LineMeasure::followFallbacks() const {
    const std::uint64_t generation = fallbackfonts::generation(ttf());
    if (generation == fallbackGeneration) return;
    fallbackGeneration = generation;
    glyphFace.reset();
    glyphFaceTried = false;
    longLines.clear();
    tabbedLines.clear();
}

// A tab typed into a run splits it, for the layouts of the runs. The font
// gets the fallback fonts the new text needs before anything measures it.
void LineMeasure::followEdit(int pos, int len, std::string_view inserted, bool splits, const LineReader& edited) {
    fallbackfonts::cover(ttf(), inserted);
    tabbedLines.followEdit(pos, len, inserted, splits, edited);
    longLines.followEdit(pos, len, inserted, splits || inserted.find('\t') != std::string_view::npos, edited);
}

void LineMeasure::beginFrame() {
    longLines.beginFrame();
    tabbedLines.beginFrame();
}

// Finding a layout is a use of it.
void LineMeasure::hold(const LineReader& line) {
    followFallbacks();
    if (line.length() < LAYOUT_MIN_BYTES) return;
    if (const LongLineLayout* layout = longLines.find(line.start(), line.length())) {
        layout->layOutFurther(line, FRAME_SHARE_BYTES);
    }
    tabbedLines.find(line.start(), line.length());
}

void LineMeasure::endFrame() {
    longLines.endFrame();
    tabbedLines.endFrame();
}

// The tab runs of `line`: remembered for a long line, made into `made` for a
// short one.
const TabRuns& LineMeasure::tabRunsOf(const LineReader& line, std::optional<TabRuns>& made) const {
    if (line.length() < LAYOUT_MIN_BYTES) return made.emplace(line.all(), tabStop);
    if (const TabRuns* runs = tabbedLines.find(line.start(), line.length())) return *runs;
    return tabbedLines.add(line.start(), TabRuns(line.all(), tabStop));
}

// A run's width, as a line of its own.
TabRuns::RunWidth LineMeasure::runWidth(const LineReader& line) const {
    return [this, &line](std::size_t start, std::size_t length) {
        return plainPrefixWidth(LineSlice(line, start, length), length);
    };
}

// The remembered layout of a long line, made on first use; null for a short
// line or one the layout cannot reproduce.
const LongLineLayout* LineMeasure::layoutOf(const LineReader& line) const {
    if (line.length() < LAYOUT_MIN_BYTES) return nullptr;
    // The face is made when the first long line needs it: most fields never
    // hold one.
    if (!glyphFaceTried) {
        glyphFace = font ? GlyphFace::mirror(font->ttf(), font->file()) : nullptr;
        glyphFaceTried = true;
    }
    if (!glyphFace) return nullptr;
    const LongLineLayout* layout = longLines.find(line.start(), line.length());
    if (!layout) layout = &longLines.add(line.start(), LongLineLayout(*glyphFace, line.all()));
    return layout->usable() ? layout : nullptr;
}

// ---------------------------------------------------------------------------
// Widths and offsets

int LineMeasure::prefixWidth(const LineReader& line, std::size_t n) const {
    followFallbacks();
    std::optional<TabRuns> made;
    const TabRuns& runs = tabRunsOf(line, made);
    return runs.hasTabs() ? tabbedPrefixWidth(line, runs, n) : plainPrefixWidth(line, n);
}

int LineMeasure::offsetAt(const LineReader& line, float x) const {
    followFallbacks();
    std::optional<TabRuns> made;
    const TabRuns& runs = tabRunsOf(line, made);
    return runs.hasTabs() ? tabbedOffsetAt(line, runs, x) : plainOffsetAt(line, x);
}

// The run's stop and the width of its bytes before `n`; a width past what
// an int holds (a line of many millions of tabs) stays at the most it holds.
int LineMeasure::tabbedPrefixWidth(const LineReader& line, const TabRuns& runs, std::size_t n) const {
    const std::size_t r = runs.runOf(n);
    const std::size_t start = runs.start(r);
    const std::int64_t width =
        runs.left(r, runWidth(line)) + plainPrefixWidth(LineSlice(line, start, runs.length(r)), n - start);
    return static_cast<int>(std::min<std::int64_t>(width, std::numeric_limits<int>::max()));
}

// Inside a run, the run's own offset nearest the point; past its end, in its
// tab's span, the nearer side of the tab (a tie goes left).
int LineMeasure::tabbedOffsetAt(const LineReader& line, const TabRuns& runs, float x) const {
    if (!(x > 0.0f)) return 0;
    const TabRuns::RunWidth width = runWidth(line);
    const std::size_t r = runs.runAt(static_cast<std::int64_t>(std::min(x, 1e15f)), width);
    const std::size_t start = runs.start(r);
    const auto left = static_cast<float>(runs.left(r, width));
    const auto runEnd = left + static_cast<float>(runs.width(r, width));
    if (r + 1 == runs.count() || x <= runEnd) {
        return static_cast<int>(start) + plainOffsetAt(LineSlice(line, start, runs.length(r)), x - left);
    }
    const float middle = (runEnd + static_cast<float>(runs.left(r + 1, width))) / 2.0f;
    return static_cast<int>(x > middle ? runs.start(r + 1) : start + runs.length(r));
}

int LineMeasure::plainPrefixWidth(const LineReader& line, std::size_t n) const {
    if (const LongLineLayout* layout = layoutOf(line)) {
        const int w = layout->prefixWidth(line, n);
        if (w >= 0) return w;
    }
    return textservice::prefixWidth(ttf(), line.read(0, n), n);
}

int LineMeasure::plainOffsetAt(const LineReader& line, float x) const {
    const LongLineLayout* layout = layoutOf(line);
    if (!layout || !(x > 0.0f)) return offsetFromX(line, x, 0, line.length());
    // The layout tells where the pen crosses the point; the search then
    // covers a few glyphs either side (the whole line should a width there
    // say otherwise).
    const std::size_t guess = layout->firstGlyphFrom(line, toPixel(x));
    std::size_t low = guess > SEARCH_SPAN ? guess - SEARCH_SPAN : 0;
    std::size_t high = std::min(line.length(), guess + SEARCH_SPAN);
    if (static_cast<float>(plainPrefixWidth(line, low)) > x) low = 0;
    if (static_cast<float>(plainPrefixWidth(line, high)) <= x) high = line.length();
    return offsetFromX(line, x, low, high);
}

// The search runs between `low` and `high`, boundaries known to lie at or
// before and at or after the answer. It reads the line only around the
// boundaries it steps over and for the widths it measures.
int LineMeasure::offsetFromX(const LineReader& line, float targetX, std::size_t low, std::size_t high) const {
    if (!font || line.length() == 0 || targetX <= 0.0f) return 0;
    // Binary search over character boundaries for the largest prefix whose
    // width does not exceed targetX; widths grow with the prefix.
    while (low < high) {
        std::size_t mid = floorBoundary(line, (low + high + 1) / 2);
        if (mid <= low) mid = characterEnd(line, low);
        if (targetX >= static_cast<float>(plainPrefixWidth(line, mid))) {
            low = mid;
        } else {
            high = characterStart(line, mid - 1);
        }
    }
    if (low == line.length()) return static_cast<int>(low);
    // Between two boundaries the nearer one wins; a tie goes left.
    const std::size_t next = characterEnd(line, low);
    const float midPoint = static_cast<float>(plainPrefixWidth(line, low) + plainPrefixWidth(line, next)) / 2.0f;
    return static_cast<int>(targetX > midPoint ? next : low);
}

// ---------------------------------------------------------------------------
// Drawing

int LineMeasure::inkHeight(const LineReader& line, float textX, const SDL_Rect& clip) const {
    followFallbacks();
    std::optional<TabRuns> made;
    const TabRuns& runs = tabRunsOf(line, made);
    if (!runs.hasTabs()) return plainInkHeight(line);
    const TabRuns::RunWidth width = runWidth(line);
    const RunRange shown = runsInClip(runs, width, textX, clip);
    int height = 0;
    for (std::size_t r = shown.first; r < shown.last; ++r) {
        height = std::max(height, plainInkHeight(LineSlice(line, runs.start(r), runs.length(r))));
    }
    return height;
}

// A line whose layout shows every glyph in its row is one row high: no
// need to measure it whole.
int LineMeasure::plainInkHeight(const LineReader& line) const {
    const LongLineLayout* layout = layoutOf(line);
    if (layout && layout->staysInRow()) return fontHeight;
    return textservice::textHeight(ttf(), line.all());
}

LineMeasure::Parts LineMeasure::partsToDraw(const LineReader& line, float textX, const SDL_Rect& clip) const {
    followFallbacks();
    std::optional<TabRuns> made;
    const TabRuns& runs = tabRunsOf(line, made);
    return runs.hasTabs() ? tabbedParts(line, runs, textX, clip) : Parts{plainPart(line, textX, clip)};
}

// A run's ink lies within its width from its stop, and its width ends before
// the next stop: the runs that reach into the clip are those from the one at
// its left edge to the last that starts left of its right edge (all of them
// for a clip of negative width).
LineMeasure::RunRange LineMeasure::runsInClip(const TabRuns& runs, const TabRuns::RunWidth& width, float textX,
                                              const SDL_Rect& clip) const {
    if (clip.w < 0) return {0, runs.count()};
    const std::size_t first = runs.runAt(toPixel(std::floor(static_cast<float>(clip.x) - textX)), width);
    const float right = static_cast<float>(clip.x + clip.w) - textX;
    std::size_t last = first;
    while (last < runs.count() && static_cast<float>(runs.left(last, width)) < right) ++last;
    return {first, last};
}

// Each run in the clip is cut as a line of its own; an empty run draws
// nothing.
LineMeasure::Parts LineMeasure::tabbedParts(const LineReader& line, const TabRuns& runs, float textX,
                                            const SDL_Rect& clip) const {
    const TabRuns::RunWidth width = runWidth(line);
    const RunRange shown = runsInClip(runs, width, textX, clip);
    Parts parts;
    for (std::size_t r = shown.first; r < shown.last; ++r) {
        const std::int64_t left = runs.left(r, width);
        if (runs.length(r) == 0) continue;
        const std::size_t start = runs.start(r);
        Part part = plainPart(LineSlice(line, start, runs.length(r)), textX + static_cast<float>(left), clip);
        part.offset += start;
        part.end += start;
        part.x += static_cast<int>(std::min<std::int64_t>(left, std::numeric_limits<int>::max()));
        parts.push_back(part);
    }
    return parts;
}

LineMeasure::Part LineMeasure::plainPart(const LineReader& line, float textX, const SDL_Rect& clip) const {
    const LongLineLayout* layout = layoutOf(line);
    // A part of a long line is shaped in the script of the whole.
    const std::uint32_t script = layout ? layout->shapingScript() : 0;
    if (layout && clip.w >= 0 && layout->drawsRightToLeftInParts()) {
        const int left = toPixel(std::floor(static_cast<float>(clip.x) - textX));
        const int right = toPixel(std::ceil(static_cast<float>(clip.x + clip.w) - textX));
        const LongLineLayout::DrawRange range = layout->rightToLeftDrawRange(line, left, right, 4 * fontHeight);
        return {range.offset, range.end, range.x, script};
    }
    const std::size_t end = drawnLength(line, textX, clip);
    const LongLineLayout::DrawStart from = drawnStart(line, end, textX, clip);
    return {from.offset, end, from.x, script};
}

// Where to start drawing a long line: after the glyphs that end left of the
// clip, at a byte the line's layout shows lands on the same pixels drawn on
// its own (see LongLineLayout). Only when no glyph of the line leaves its
// row, as a glyph that did would move the whole line.
LongLineLayout::DrawStart LineMeasure::drawnStart(const LineReader& line, std::size_t end, float textX,
                                                  const SDL_Rect& clip) const {
    const LongLineLayout* layout = layoutOf(line);
    if (!layout || clip.w < 0 || !layout->drawsInParts()) return {};
    const float clipLeft = std::floor(static_cast<float>(clip.x) - textX);
    if (!(clipLeft > 0.0f)) return {};
    const int left = clipLeft < static_cast<float>(std::numeric_limits<int>::max()) ? static_cast<int>(clipLeft)
                                                                                    : std::numeric_limits<int>::max();
    return layout->drawStart(line, left, end);
}

// How much of a line to hand to the text engine. Laying out and drawing a
// line costs as much as its length, so a long line is cut a little past the
// clip's right edge, but only where the cut provably changes no pixel: the
// text service places each glyph by the advances of the glyphs before it, so
// what follows the cut matters only through the whole line's layout, and
// that stays the same when
// - the part drawn holds the line's first character with a script of its
//   own, of a script written left to right (the service picks script and
//   direction from that character, and right to left would place glyphs
//   from the end),
// - everything from a little before the cut on is printable ASCII (no shaping
//   reaches across the cut beyond kerning, which only moves glyphs after it),
// - no printable ASCII glyph of the font leaves the line's row (a taller
//   glyph after the cut would push the whole line down), and
// - the cut lies far enough right (four line heights) that no glyph after
//   it reaches back into the clip or past the line's left edge.
// A line whose layout is known needs less: that its glyphs keep in their row
// (the part drawn is shaped in the line's script); it is cut at the first
// glyph that far right.
// Otherwise the whole line is drawn, as a short line always is.
std::size_t LineMeasure::drawnLength(const LineReader& line, float textX, const SDL_Rect& clip) const {
    if (line.length() <= LONG_LINE_BYTES || clip.w < 0) return line.length();
    const float reach = static_cast<float>(clip.x + clip.w) - textX + 4.0f * static_cast<float>(fontHeight);
    const LongLineLayout* layout = layoutOf(line);
    if (layout && layout->drawsInParts()) {
        const std::size_t cut = layout->firstGlyphFrom(line, toPixel(std::ceil(reach)));
        return cut > 0 ? cut : line.length();
    }
    if (!asciiStaysInItsRow()) return line.length();
    const std::size_t asciiFrom = printableTailStart(line.all()) + CUT_CONTEXT_BYTES;
    for (std::size_t probe = FIRST_CUT_PROBE; probe < line.length(); probe *= 2) {
        if (probe < asciiFrom) continue;
        if (static_cast<float>(plainPrefixWidth(line, probe)) < reach) continue;
        return scriptrules::shapesLeftToRight(line.read(0, probe)) ? probe : line.length();
    }
    return line.length();
}

// Whether every printable ASCII glyph of the font keeps inside the row of
// its line: a sample of all of them measures exactly one line high.
bool LineMeasure::asciiStaysInItsRow() const {
    static const std::string SAMPLE = printableSample();
    return textservice::textHeight(ttf(), SAMPLE) == TTF_GetFontHeight(ttf());
}
