// A libFuzzer target for the layout of long lines (LongLineLayout) against
// SDL_ttf itself. The input picks a font and a line of mixed scripts long
// enough to be laid out in many chunks (or, after the marker 'L', gives the
// line literally), then edits made both to the line and to its layout. The
// layout must give each prefix the width SDL_ttf measures for it, and its
// draw starts must put SDL_ttf's pixels where the whole line puts them.
// Declining (an unusable layout, a width of -1) is allowed where a layout
// made afresh from the line declines too; a wrong answer aborts with the
// line, the prefix and both answers, and with the smallest line found that
// still disagrees. So does a layout that followed edits and declines a
// line, or a prefix, that a layout made afresh answers, and one that turns
// unusable while it is asked (a chunk shaped again unlike the first time).
// When the run ends it prints how many lines and prefixes the layout
// declined, and a run of a thousand inputs or more fails when it declined
// nearly every line, as its agreement would then show little.
//
// Each input picks a font (DejaVu Sans at 16, 13.5 and 37, DejaVu Sans Mono
// at 11, and DejaVu Sans at 16 falling back to installed fonts for what it
// lacks, as the fonts scripts load do: the characters of each line and edit
// are covered before anything measures them, see text/FallbackFonts.h) and a line of a few hundred to a few thousand
// bytes made of fragments (Latin words with kerning pairs and ligatures, digits, punctuation, spaces, Han, Arabic,
// Hebrew, Greek, Cyrillic, combining marks, zero-width characters, the soft hyphen, the ideographic space, emoji, and
// in some lines tabs and marks the layout declines), or, after a first byte `L` and a font byte, the line itself up to
// a zero byte; what follows makes up to eight edits, applied to the line and through `replace` to its layout. Half the
// inputs let the layout keep the glyphs of one to three chunks only, so that chunks are shaped again all the time.
// After each edit, and more widely at the end, the width of a sample of prefixes (all of a short line; near both ends
// and the edit, after characters beyond ASCII, and at random) must be `TTF_GetStringSize`'s, and at the end
// `drawStart`, to the line's end and as the field cuts a long line, must put the pixels `TTF_RenderText_Blended` puts
// for the whole line right of the clip. libFuzzer keeps a failing input as `FUZZ_BUILD/crash-*`, which the fuzzer runs
// again when given as its argument. With `LONG_LINE_FUZZ_KEEP_GOING=1` each kind of disagreement (the character that
// ends the prefix, too wide or too narrow; for pixels, the font and the check) is reported once and the run goes on, so
// that a known fault hides no other. Smallest lines found go into `tests/fuzz/corpus/` as `L` inputs, so every run
// tries them first.
//
// A quarter of the lines have tabs among their fragments (tabs, runs of
// them, fields between them), and those, and every line given with a tab,
// are measured as a text field measures them too: by the line measure
// (LineMeasure), which places each run between tabs on its tab stop and
// lays out a long run of its own, following the same edits. After each edit
// and at the end, its widths of the sampled prefixes must be the runs'
// widths that SDL_ttf measures for each run on its own, placed by the rule
// written out plainly (testsupport::tabbedRuns), as for a short line.
#include "base/Utf8.h"
#include "support/TestSupport.h"
#include "text/FallbackFonts.h"
#include "text/LineMeasure.h"
#include "text/LineReader.h"
#include "text/LongLineLayout.h"
#include "text/TextService.h"

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Fonts: opened once from their bytes, as the host opens them.

struct Font {
    const char* path;
    float size;
    std::shared_ptr<const std::string> file;
    TTF_Font* font = nullptr;
    std::unique_ptr<GlyphFace> face;
    // The same font opened as the host opens a field's, for the measure.
    FontHandle handle;
    // Whether both fall back to installed fonts.
    bool fallsBack = false;
};

// The one place that asks the layout for a face mirroring a font.
std::unique_ptr<GlyphFace> mirrorFace(TTF_Font* font, const std::shared_ptr<const std::string>& file) {
    return GlyphFace::mirror(font, file);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "long_line_fuzz: %s: %s\n", what, SDL_GetError());
    std::abort();
}

// Sizes whose advances keep fractions of a pixel, and a monospace font.
std::vector<Font>& fonts() {
    static std::vector<Font> all = [] {
        std::vector<Font> opened(5);
        opened[0] = {testsupport::SANS_PATH, 16.0f, {}, nullptr, nullptr, nullptr};
        opened[1] = {testsupport::SANS_PATH, 13.5f, {}, nullptr, nullptr, nullptr};
        opened[2] = {testsupport::SANS_PATH, 37.0f, {}, nullptr, nullptr, nullptr};
        opened[3] = {testsupport::MONO_PATH, 11.0f, {}, nullptr, nullptr, nullptr};
        opened[4] = {testsupport::SANS_PATH, 16.0f, {}, nullptr, nullptr, nullptr, true};
        if (!TTF_Init()) fail("TTF_Init");
        for (Font& f : opened) {
            std::size_t size = 0;
            void* data = SDL_LoadFile(f.path, &size);
            if (!data) fail(f.path);
            f.file = std::make_shared<const std::string>(static_cast<const char*>(data), size);
            SDL_free(data);
            f.font = TTF_OpenFontIO(SDL_IOFromConstMem(f.file->data(), f.file->size()), true, f.size);
            if (!f.font) fail(f.path);
            if (f.fallsBack) fallbackfonts::enable(f.font);
            // Without a face every input would be declined and nothing tested.
            f.face = mirrorFace(f.font, f.file);
            if (!f.face) fail("no glyph face mirrors the font");
            f.handle = testsupport::openFont(f.path, f.size);
            if (!f.handle) fail(f.path);
            if (f.fallsBack) fallbackfonts::enable(f.handle->ttf());
        }
        return opened;
    }();
    return all;
}

// ---------------------------------------------------------------------------
// The input, read from both ends: fragments of text from the front, numbers
// (lengths, offsets, kinds of edit) from the back, so that a change to one
// shifts none of the other. When it runs out, a generator seeded by all of
// it goes on (or, for a literal line, zeros: no edits), so a short input
// still makes a long line.

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size, bool endless)
        : front(data), back(data + size), rng(seedOf(data, size)), endless(endless) {}

    unsigned byte() {
        if (front < back) return *front++;
        return endless ? static_cast<unsigned>(rng() & 0xff) : 0;
    }
    // A number below `bound` (at least 1), from two bytes of the back.
    std::size_t number(std::size_t bound) {
        unsigned value = 0;
        for (int i = 0; i < 2; ++i) {
            if (front < back) {
                value = value << 8 | *--back;
            } else {
                value = value << 8 | (endless ? static_cast<unsigned>(rng() & 0xff) : 0);
            }
        }
        return value % bound;
    }
    // Text up to a zero byte, or all that is left.
    std::string text() {
        const std::uint8_t* end = std::find(front, back, 0);
        std::string bytes(front, end);
        front = end < back ? end + 1 : end;
        return bytes;
    }

    static std::uint32_t seedOf(const std::uint8_t* data, std::size_t size) {
        std::uint32_t hash = 2166136261u;  // FNV-1a
        for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
        return hash;
    }

private:
    const std::uint8_t* front;
    const std::uint8_t* back;
    std::minstd_rand rng;
    bool endless;
};

// ---------------------------------------------------------------------------
// The line's pieces. Each has a weight; what the layout declines (control
// characters, marks set on their letter by an offset) comes only into some
// lines, or every long line would be declined.

struct Fragment {
    const char* text;
    int weight;
};

const Fragment TAKEN[] = {
    // Latin: kerning pairs, ligatures, an accented letter.
    {"the ", 6},
    {"office ", 4},
    {"AVATAR", 3},
    {"Wavy", 3},
    {"To", 3},
    {"y.", 2},
    {"jq", 2},
    {"LT", 2},
    {"fi", 3},
    {"ffl", 3},
    {"fl", 2},
    {"ffi", 2},
    {"caf\xC3\xA9", 2},
    {"e\xCC\x81", 1},  // e and a combining acute, composed into one glyph
    // Digits, punctuation, spaces.
    {"12345", 3},
    {"7", 2},
    {",", 2},
    {". ", 2},
    {"{\"k\":", 2},
    {"~|`", 1},
    {"()-;", 1},
    {" ", 6},
    {"  ", 2},
    {"\xC2\xA0", 1},      // no-break space
    {"\xE2\x80\x89", 1},  // thin space
    // Other scripts: Han, Arabic, Hebrew, Greek, Cyrillic.
    {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 2},
    {"\xE4\xB8\xAD", 1},
    {"\xEF\xBC\x88", 1},  // a full-width parenthesis, deeper than DejaVu Sans's row where it falls back
    {"\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xBF", 1},  // Devanagari, which DejaVu Sans lacks
    {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", 1},
    {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", 1},
    {"\xCE\xB1\xCE\xB2\xCE\xB3", 1},
    {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", 1},
    // Zero-width characters, the soft hyphen, the ideographic space.
    {"\xE2\x80\x8B", 1},
    {"\xE2\x80\x8C", 1},
    {"\xE2\x80\x8D", 1},
    {"\xE2\x80\x8E", 1},
    {"\xE2\x80\x8F", 1},
    {"\xC2\xAD", 1},
    {"\xE2\x81\xA0", 1},
    {"\xEF\xBB\xBF", 1},
    {"\xE3\x80\x80", 1},
    // Emoji, which the font lacks.
    {"\xF0\x9F\x98\x80", 1},
    {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1},
    {"\xF0\x9F\xA6\x80", 1},  // in no DejaVu font: a colour emoji font's, where one is installed
};

// Tabs, as tab-separated values have them, for the tab stops.
const Fragment TABBED[] = {
    {"\t", 6},
    {"\t\t", 2},
    {"\t12.50\t", 2},
    {"\tLondon\t", 1},
};

const Fragment DECLINED[] = {
    {"\t", 2},
    {"x\xCC\x81", 1},  // an acute the font sets on x by an offset
    {"\xCC\x88", 1},   // a diaeresis on whatever comes before
};

// Each fragment of a table as often as its weight.
template <std::size_t N>
std::vector<const char*> weighted(const Fragment (&table)[N]) {
    std::vector<const char*> all;
    for (const Fragment& f : table) all.insert(all.end(), static_cast<std::size_t>(f.weight), f.text);
    return all;
}

class Fragments {
public:
    Fragments(bool withDeclined, bool withTabs)
        : withDeclined(withDeclined), withTabs(withTabs), taken(weighted(TAKEN)), tabbed(weighted(TABBED)),
          declined(weighted(DECLINED)) {}

    // Whether tabs are among the fragments.
    bool tabs() const { return withTabs; }

    std::string_view pick(Input& in) const {
        const unsigned b = in.byte();
        // One pick in 64 from what is declined; one in 8 a tab, where tabs are
        // taken.
        if (withDeclined && b % 64 == 63) return declined[(b / 64) % declined.size()];
        if (withTabs && b % 8 == 5) return tabbed[(b / 8) % tabbed.size()];
        return taken[b % taken.size()];
    }

    std::string run(Input& in, std::size_t bytes) const {
        std::string s;
        while (s.size() < bytes) s += pick(in);
        return s;
    }

private:
    bool withDeclined;
    bool withTabs;
    std::vector<const char*> taken;
    std::vector<const char*> tabbed;
    std::vector<const char*> declined;
};

// ---------------------------------------------------------------------------
// Reports. A disagreement aborts, so that libFuzzer keeps the input. With
// LONG_LINE_FUZZ_KEEP_GOING set, each kind of disagreement is reported once
// and the checks go on, so that a fault already known hides no other.

bool keepGoing() {
    static const bool on = std::getenv("LONG_LINE_FUZZ_KEEP_GOING") != nullptr;
    return on;
}

bool firstOfItsKind(const std::string& kind) {
    static std::set<std::string> seen;
    return !keepGoing() || seen.insert(kind).second;
}

void reported() {
    if (!keepGoing()) std::abort();
}

// How often the layout declined, printed when the run ends: a layout that
// declines nearly everything would agree with SDL_ttf trivially. A run of
// many inputs fails when the layout declined nearly every line.
struct Tally {
    std::size_t inputs = 0;
    std::size_t linesDeclined = 0;
    std::size_t prefixes = 0;
    std::size_t prefixesDeclined = 0;
};

Tally& tally() {
    static Tally t;
    return t;
}

constexpr std::size_t TALLIED_RUN = 1000;

void printTally() {
    const Tally& t = tally();
    if (t.inputs == 0) return;
    const double answered = t.prefixes == 0 ? 0.0
                                            : 100.0 * static_cast<double>(t.prefixes - t.prefixesDeclined) /
                                                  static_cast<double>(t.prefixes);
    std::fprintf(stderr,
                 "long_line_fuzz: %zu inputs; the layout declined %zu of the lines as edited (%.1f%%) and answered "
                 "%zu of %zu prefixes asked (%.1f%%)\n",
                 t.inputs, t.linesDeclined,
                 100.0 * static_cast<double>(t.linesDeclined) / static_cast<double>(t.inputs),
                 t.prefixes - t.prefixesDeclined, t.prefixes, answered);
    if (t.inputs >= TALLIED_RUN && t.linesDeclined * 20 > t.inputs * 19) {
        std::fprintf(stderr, "long_line_fuzz: the layout declined nearly every line: its agreement shows little\n");
        std::_Exit(1);
    }
}

std::string fontName(const Font& f) {
    char name[256];
    std::snprintf(name, sizeof name, "%s at %g", f.path, static_cast<double>(f.size));
    return name;
}

// One byte inside a C++ string literal.
std::string escaped(unsigned char c, bool hexDigitFollows) {
    if (c == '"' || c == '\\') return std::string("\\") + static_cast<char>(c);
    if (c >= 0x20 && c < 0x7f) return std::string(1, static_cast<char>(c));
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    // A hex escape would take the hex digits after it in: end the literal.
    return std::string(hex) + (hexDigitFollows ? "\" \"" : "");
}

// The line as a C++ expression, runs of one printable byte collapsed, to
// paste into a test.
std::string cppExpression(std::string_view s) {
    std::string out = "std::string()";
    std::string literal;
    const auto flush = [&] {
        if (!literal.empty()) out += " + \"" + literal + "\"";
        literal.clear();
    };
    for (std::size_t i = 0; i < s.size();) {
        std::size_t run = 1;
        while (i + run < s.size() && s[i + run] == s[i]) ++run;
        const auto c = static_cast<unsigned char>(s[i]);
        if (run >= 12 && c >= 0x20 && c < 0x7f && c != '\'' && c != '\\') {
            flush();
            out += " + std::string(" + std::to_string(run) + ", '" + static_cast<char>(c) + "')";
            i += run;
            continue;
        }
        literal += escaped(c, i + 1 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])));
        ++i;
    }
    flush();
    return out;
}

// ---------------------------------------------------------------------------
// Widths.

std::vector<std::size_t> boundaries(std::string_view line) {
    std::vector<std::size_t> all;
    for (std::size_t pos = 0; pos < line.size(); pos += utf8::sequenceLength(line, pos)) all.push_back(pos);
    all.push_back(line.size());
    return all;
}

// The prefixes to compare: all of a short line; of a long one, those near
// both ends and near `around` (where an edit was), up to `wide` of those
// ending just after a character beyond ASCII (where shaping is least
// plain), and `random` others.
std::vector<std::size_t> prefixSample(std::string_view line, std::size_t around, std::size_t wide, std::size_t random,
                                      std::minstd_rand& rng) {
    const std::vector<std::size_t> all = boundaries(line);
    if (all.size() <= 300) return all;
    std::vector<std::size_t> picked;
    const auto near = [&](std::size_t index, std::size_t reach) {
        const std::size_t from = index - std::min(index, reach);
        for (std::size_t i = from; i < std::min(all.size(), index + reach); ++i) picked.push_back(all[i]);
    };
    near(0, 24);
    near(all.size() - 1, 24);
    near(static_cast<std::size_t>(std::lower_bound(all.begin(), all.end(), around) - all.begin()), 12);
    std::vector<std::size_t> afterWide;
    for (std::size_t i = 1; i < all.size(); ++i) {
        if (all[i] - all[i - 1] > 1) afterWide.push_back(all[i]);
    }
    std::shuffle(afterWide.begin(), afterWide.end(), rng);
    afterWide.resize(std::min(afterWide.size(), wide));
    picked.insert(picked.end(), afterWide.begin(), afterWide.end());
    for (std::size_t i = 0; i < random; ++i) picked.push_back(all[rng() % all.size()]);
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    return picked;
}

struct Disagreement {
    std::string line;
    std::size_t n = 0;
    int layoutWidth = 0;
    int sdlWidth = 0;
};

std::optional<Disagreement> compareWidth(const Font& f, const LongLineLayout& layout, const std::string& line,
                                         std::size_t n) {
    const int width = layout.prefixWidth(WholeLine(line), n);
    ++tally().prefixes;
    if (width < 0) ++tally().prefixesDeclined;
    if (width < 0) return std::nullopt;
    const int sdl = textservice::prefixWidth(f.font, line, n);
    if (width == sdl) return std::nullopt;
    return Disagreement{line, n, width, sdl};
}

std::optional<Disagreement> freshDisagreement(const Font& f, const std::string& line, std::size_t n) {
    return compareWidth(f, LongLineLayout(*f.face, line), line, n);
}

// What a disagreement is taken to be, for the shrinking and the reports:
// the character that ends the prefix, and whether the width is too wide or
// too narrow.
std::string kindOf(const Disagreement& d) {
    const utf8::Decoded last = utf8::decode(d.line, utf8::characterStart(d.line, d.n - 1));
    char kind[64];
    std::snprintf(kind, sizeof kind, "U+%04X %s", static_cast<unsigned>(last.codePoint),
                  d.layoutWidth > d.sdlWidth ? "too wide" : "too narrow");
    return kind;
}

std::vector<std::string> characters(std::string_view line) {
    std::vector<std::string> chars;
    for (std::size_t pos = 0; pos < line.size();) {
        const std::size_t length = utf8::sequenceLength(line, pos);
        chars.emplace_back(line.substr(pos, length));
        pos += length;
    }
    return chars;
}

std::string joined(const std::vector<std::string>& chars, std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count && i < chars.size(); ++i) s += chars[i];
    return s;
}

// A smaller line on which a fresh layout still disagrees with SDL_ttf in
// the same way: runs of characters dropped, halving the run, while such a
// disagreement remains at the prefix ending where the original one did;
// then letters and
// digits turned into 'a' where it still does, so that what matters stands
// out.
Disagreement shrink(const Font& f, Disagreement d) {
    std::vector<std::string> chars = characters(d.line);
    std::size_t prefix = characters(d.line.substr(0, d.n)).size();
    const std::string kind = kindOf(d);
    int budget = 20000;
    const auto attempt = [&](std::vector<std::string> candidate, std::size_t candidatePrefix) {
        if (budget-- <= 0 || candidatePrefix == 0) return false;
        const std::string line = joined(candidate, candidate.size());
        const auto found = freshDisagreement(f, line, joined(candidate, candidatePrefix).size());
        if (!found || kindOf(*found) != kind) return false;
        d = *found;
        chars = std::move(candidate);
        prefix = candidatePrefix;
        return true;
    };
    for (std::size_t span = std::max<std::size_t>(chars.size() / 2, 1);; span = std::max<std::size_t>(span / 2, 1)) {
        bool dropped = false;
        for (std::size_t i = 0; i + span <= chars.size();) {
            if (i < prefix && i + span > prefix) {
                i = prefix;
                continue;
            }
            std::vector<std::string> candidate = chars;
            candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(i),
                            candidate.begin() + static_cast<std::ptrdiff_t>(i + span));
            if (attempt(std::move(candidate), i + span <= prefix ? prefix - span : prefix)) {
                dropped = true;
            } else {
                i += span;
            }
        }
        if (span == 1 && !dropped) break;
    }
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::string& c = chars[i];
        if (c.size() != 1 || c == "a" || !std::isalnum(static_cast<unsigned char>(c[0]))) continue;
        std::vector<std::string> candidate = chars;
        candidate[i] = "a";
        attempt(std::move(candidate), prefix);
    }
    return d;
}

struct Edit {
    std::size_t pos = 0;
    std::size_t removed = 0;
    std::string inserted;
};

void reportWidth(const Font& f, const Disagreement& d, const std::vector<Edit>& edits) {
    const std::string kind = kindOf(d);
    if (!firstOfItsKind(kind)) return;
    std::fprintf(stderr,
                 "\nlong_line_fuzz: the layout's width of a prefix is not SDL_ttf's (ending in %s)\n"
                 "  font: %s\n  line (%zu bytes): %s\n  prefix of %zu bytes: layout %d, SDL_ttf %d\n",
                 kind.c_str(), fontName(f).c_str(), d.line.size(), cppExpression(d.line).c_str(), d.n, d.layoutWidth,
                 d.sdlWidth);
    if (!edits.empty()) {
        std::fprintf(stderr, "  after %zu edits to the layout:\n", edits.size());
        for (const Edit& e : edits) {
            std::fprintf(stderr, "    at %zu, %zu bytes replaced by %s\n", e.pos, e.removed,
                         cppExpression(e.inserted).c_str());
        }
    }
    if (const auto fresh = freshDisagreement(f, d.line, d.n)) {
        const Disagreement small = shrink(f, *fresh);
        std::fprintf(stderr,
                     "  smallest line found (a layout made afresh, %zu bytes): %s\n"
                     "  prefix of %zu bytes: layout %d, SDL_ttf %d\n",
                     small.line.size(), cppExpression(small.line).c_str(), small.n, small.layoutWidth, small.sdlWidth);
    } else {
        std::fprintf(stderr, "  a layout made afresh from the line agrees: the edits led the layout astray\n");
    }
    reported();
}

// A layout that followed edits declines only what a layout made afresh
// from the line declines too: a chunk shaped again unlike the first time,
// or an edit that left a chunk unshaped that it reached, shows as a
// decline, never as a wrong width.
void reportDeclinedAfterEdits(const Font& f, const std::string& line, const std::size_t* n,
                              const std::vector<Edit>& edits) {
    const std::string kind = n ? "a prefix declined after edits" : "a line declined after edits";
    if (!firstOfItsKind(kind)) return;
    std::fprintf(stderr, "\nlong_line_fuzz: %s that a layout made afresh answers\n  font: %s\n  line (%zu bytes): %s\n",
                 kind.c_str(), fontName(f).c_str(), line.size(), cppExpression(line).c_str());
    if (n) std::fprintf(stderr, "  prefix of %zu bytes\n", *n);
    std::fprintf(stderr, "  after %zu edits to the layout:\n", edits.size());
    for (const Edit& e : edits) {
        std::fprintf(stderr, "    at %zu, %zu bytes replaced by %s\n", e.pos, e.removed,
                     cppExpression(e.inserted).c_str());
    }
    reported();
}

// A layout shapes a chunk whose glyphs it did not keep again from the same
// bytes, which must give the same glyphs; when they differ it declines from
// then on. A layout usable before a check and declining after it has met
// such a chunk: it read too little around the chunk, or an edit left a
// chunk alone that it reached.
void checkStillUsable(const Font& f, const LongLineLayout& layout, const std::string& line,
                      const std::vector<Edit>& edits) {
    // A layout laid out again after a change of script declines where it
    // comes to what it does not take, as one made afresh does.
    if (layout.usable() || !LongLineLayout(*f.face, line).usable()) return;
    if (!firstOfItsKind("a chunk shaped again unlike the first time")) return;
    std::fprintf(stderr,
                 "\nlong_line_fuzz: a chunk shaped again came out unlike the first time\n  font: %s\n"
                 "  line (%zu bytes): %s\n  %zu edits made to the layout\n",
                 fontName(f).c_str(), line.size(), cppExpression(line).c_str(), edits.size());
    reported();
}

void checkDeclines(const Font& f, const LongLineLayout& layout, const std::string& line,
                   const std::vector<std::size_t>& sample, const std::vector<Edit>& edits) {
    if (edits.empty()) return;
    const LongLineLayout fresh(*f.face, line);
    if (!fresh.usable()) return;
    if (!layout.usable()) return reportDeclinedAfterEdits(f, line, nullptr, edits);
    for (const std::size_t n : sample) {
        if (layout.prefixWidth(WholeLine(line), n) < 0 && fresh.prefixWidth(WholeLine(line), n) >= 0) {
            return reportDeclinedAfterEdits(f, line, &n, edits);
        }
    }
}

void checkWidths(const Font& f, const LongLineLayout& layout, const std::string& line,
                 const std::vector<std::size_t>& sample, const std::vector<Edit>& edits) {
    for (const std::size_t n : sample) {
        if (const auto d = compareWidth(f, layout, line, n)) reportWidth(f, *d, edits);
    }
}

// ---------------------------------------------------------------------------
// Pixels.

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_DestroySurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// `text` drawn on its own as SDL_ttf draws a string, in `script` (0: the
// one SDL_ttf picks), as the field draws a part of a long line; null for
// nothing drawn (no bytes, or no width).
Surface render(const Font& f, std::string_view text, Uint32 script = 0) {
    if (text.empty()) return nullptr;
    TTF_SetFontScript(f.font, script);
    Surface s(TTF_RenderText_Blended(f.font, text.data(), text.size(), SDL_Color{255, 255, 255, 255}));
    TTF_SetFontScript(f.font, 0);
    if (s && s->format != SDL_PIXELFORMAT_ARGB8888) fail("blended text in an unexpected pixel format");
    return s;
}

// The coverage of a pixel (its alpha: blended text has one colour), 0
// outside the surface.
int alphaAt(const Surface& s, int x, int y) {
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return 0;
    const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                             static_cast<std::ptrdiff_t>(y) * s->pitch);
    return static_cast<int>(row[x] >> 24);
}

// The whole line drawn at 0 against bytes [from, end) drawn on their own at
// `at`, in columns [left, right): the first column where they differ, or -1.
int firstUnlikeColumn(const Surface& whole, const Surface& part, int at, int left, int right) {
    const int rows = std::max(whole ? whole->h : 0, part ? part->h : 0);
    for (int x = left; x < right; ++x) {
        for (int y = 0; y < rows; ++y) {
            if (alphaAt(whole, x, y) != alphaAt(part, x - at, y)) return x;
        }
    }
    return -1;
}

struct View {
    int clipLeft = 0;
    int clipRight = 0;
};

// Of one kind: the font and the check.
void reportPixels(const Font& f, const std::string& line, const char* how, const View& view, std::size_t end,
                  const LongLineLayout::DrawStart& start, int column, const std::vector<Edit>& edits) {
    if (!firstOfItsKind(fontName(f) + " " + how)) return;
    std::fprintf(stderr,
                 "\nlong_line_fuzz: a draw start puts other pixels than the whole line (%s)\n"
                 "  font: %s\n  line (%zu bytes): %s\n"
                 "  clip from x %d to %d, first %zu bytes drawn: start at byte %zu drawn at x %d;"
                 " first unlike column %d\n  %zu edits made to the layout\n",
                 how, fontName(f).c_str(), line.size(), cppExpression(line).c_str(), view.clipLeft, view.clipRight, end,
                 start.offset, start.x, column, edits.size());
    reported();
}

// A line laid out right to left, drawn in the part the layout gives for the
// clip, against the whole line as a text object draws it: without the
// spaces and tabs that end it.
void checkRightToLeftDrawing(const Font& f, const LongLineLayout& layout, const std::string& line, const View& view,
                             const std::vector<Edit>& edits) {
    std::string_view drawn = line;
    while (!drawn.empty() && (drawn.back() == ' ' || drawn.back() == '\t')) drawn.remove_suffix(1);
    const LongLineLayout::DrawRange range =
        layout.rightToLeftDrawRange(WholeLine(line), view.clipLeft, view.clipRight, 4 * TTF_GetFontHeight(f.font));
    if (range.offset == 0 && range.end == line.size()) return;
    const Surface whole = render(f, drawn);
    const Surface part =
        render(f, std::string_view(line).substr(range.offset, range.end - range.offset), layout.shapingScript());
    const int column = firstUnlikeColumn(whole, part, range.x, view.clipLeft, view.clipRight);
    if (column >= 0) {
        reportPixels(f, line, "right to left", view, range.end, {range.offset, range.x}, column, edits);
    }
}

// Drawing from the layout's start as the text field does, against the whole
// line: everything right of the clip's left edge; and, as the field draws a
// long line, only up to the first glyph four line heights past the clip's
// right edge.
void checkDrawing(const Font& f, const LongLineLayout& layout, const std::string& line, const View& view,
                  const std::vector<Edit>& edits) {
    if (layout.drawsRightToLeftInParts()) return checkRightToLeftDrawing(f, layout, line, view, edits);
    if (!layout.usable() || !layout.drawsInParts() || view.clipLeft <= 0) return;
    const Surface whole = render(f, line);
    const int wholeWidth = whole ? whole->w : 0;

    const LongLineLayout::DrawStart all = layout.drawStart(WholeLine(line), view.clipLeft, line.size());
    if (all.offset > 0) {
        const Surface part = render(f, std::string_view(line).substr(all.offset), layout.shapingScript());
        const int right = std::max(wholeWidth, part ? all.x + part->w : 0);
        const int column = firstUnlikeColumn(whole, part, all.x, view.clipLeft, right);
        if (column >= 0) return reportPixels(f, line, "to the line's end", view, line.size(), all, column, edits);
    }

    const int height = TTF_GetFontHeight(f.font);
    const std::size_t cut = layout.firstGlyphFrom(WholeLine(line), view.clipRight + 4 * height);
    const std::size_t end = cut > 0 ? cut : line.size();
    const LongLineLayout::DrawStart start = layout.drawStart(WholeLine(line), view.clipLeft, end);
    if (start.offset == 0 && end == line.size()) return;
    const Surface part =
        render(f, std::string_view(line).substr(start.offset, end - start.offset), layout.shapingScript());
    const int column = firstUnlikeColumn(whole, part, start.x, view.clipLeft, view.clipRight);
    if (column >= 0) reportPixels(f, line, "cut past the clip", view, end, start, column, edits);
}

// ---------------------------------------------------------------------------
// Tab stops.

// The width of the first `n` bytes of `line` by the rule written out
// plainly: the run that holds `n` on its stop, measured by SDL_ttf on its
// own.
int ruleWidth(const Font& f, const std::string& line, const std::vector<testsupport::TabbedRun>& runs, std::size_t n) {
    for (const testsupport::TabbedRun& run : runs) {
        if (n <= run.offset + run.length) {
            return run.x + textservice::prefixWidth(f.font, std::string_view(line).substr(run.offset), n - run.offset);
        }
    }
    return -1;
}

// Of one kind: the font.
void reportTabStops(const Font& f, const std::string& line, std::size_t n, int measured, int rule,
                    const std::vector<Edit>& edits) {
    if (!firstOfItsKind(fontName(f) + " tab stops")) return;
    std::fprintf(stderr,
                 "\nlong_line_fuzz: the measure's width of a prefix of a line with tabs is not the rule's\n"
                 "  font: %s\n  line (%zu bytes): %s\n  prefix of %zu bytes: measure %d, rule %d\n"
                 "  after %zu edits followed by the measure:\n",
                 fontName(f).c_str(), line.size(), cppExpression(line).c_str(), n, measured, rule, edits.size());
    for (const Edit& e : edits) {
        std::fprintf(stderr, "    at %zu, %zu bytes replaced by %s\n", e.pos, e.removed,
                     cppExpression(e.inserted).c_str());
    }
    reported();
}

void checkTabStops(const Font& f, const LineMeasure& measure, const std::string& line,
                   const std::vector<std::size_t>& sample, const std::vector<Edit>& edits) {
    const std::vector<testsupport::TabbedRun> runs = testsupport::tabbedRuns(f.font, line);
    for (const std::size_t n : sample) {
        const int measured = measure.prefixWidth(WholeLine(line), n);
        const int rule = ruleWidth(f, line, runs, n);
        if (measured != rule) return reportTabStops(f, line, n, measured, rule, edits);
    }
}

// ---------------------------------------------------------------------------
// Edits, as a text field makes them: at character boundaries, mostly (a
// few cut a character, which the layout must then decline).

Edit makeEdit(Input& in, const Fragments& fragments, std::string_view line) {
    Edit e;
    const std::size_t kind = in.number(16);
    const bool raw = kind == 15;
    const auto boundary = [&](std::size_t pos) { return raw ? pos : utf8::floorBoundary(line, pos); };
    e.pos = boundary(in.number(line.size() + 1));
    const std::size_t rest = line.size() - e.pos;
    if (kind >= 4 && kind < 12) {
        // Deletions and replacements: mostly a few bytes, sometimes a lot.
        const std::size_t count = kind < 8 ? in.number(16) + 1 : in.number(rest + 1);
        e.removed = boundary(e.pos + std::min(count, rest)) - e.pos;
    }
    if (kind < 4 || kind >= 8) {
        // Typing, or pasting a long run.
        const std::size_t bytes = kind == 14 ? 50 + in.number(800) : 1 + in.number(12);
        e.inserted = fragments.run(in, bytes);
    }
    return e;
}

View makeView(Input& in, const Font& f, const std::string& line) {
    const int width = std::max(textservice::prefixWidth(f.font, line, line.size()), 1);
    View v;
    v.clipLeft = static_cast<int>(in.number(static_cast<std::size_t>(width)));
    v.clipRight = v.clipLeft + 1 + static_cast<int>(in.number(1200));
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const bool tallied = std::atexit(printTally) == 0;
    if (!tallied) fail("atexit");
    ++tally().inputs;
    std::vector<Font>& all = fonts();
    // 'L': a font, then the line itself up to a zero byte; else a line made
    // of fragments.
    const bool literal = data[0] == 'L';
    Input in(data + 1, size - 1, !literal);
    const Font& f = all[(literal ? in.byte() : data[0]) % all.size()];
    std::string line = literal ? in.text() : std::string();
    const std::size_t mix = in.number(8);
    const Fragments fragments(mix == 0, mix >= 6);
    if (!literal) line = fragments.run(in, 200 + in.number(3800));
    fallbackfonts::cover(f.font, line);
    fallbackfonts::cover(f.handle->ttf(), line);
    std::minstd_rand rng(Input::seedOf(data, size));
    // A field's measure of the line, when tabs may be in it.
    std::optional<LineMeasure> measure;
    if (fragments.tabs() || line.find('\t') != std::string::npos) {
        measure.emplace();
        measure->setFont(f.handle);
        measure->prefixWidth(WholeLine(line), line.size());
    }

    LongLineLayout layout(*f.face, line);
    // Half the inputs keep the glyphs of a chunk or three only, so that
    // chunks are shaped again all the time, as in a line too long to keep.
    if (rng() % 2 == 0) layout.setKeptRuns(1 + rng() % 3);
    std::vector<Edit> edits;
    const std::size_t count = in.number(9);
    for (std::size_t i = 0; i < count; ++i) {
        Edit e = makeEdit(in, fragments, line);
        fallbackfonts::cover(f.font, e.inserted);
        line.replace(e.pos, e.removed, e.inserted);
        layout.replace(e.pos, e.removed, e.inserted, WholeLine(line));
        // A line laid out again after a change of script: some of it laid
        // out before the next edit, or none.
        if (rng() % 2 == 0) layout.layOutFurther(WholeLine(line), rng() % 2048);
        if (measure) {
            measure->followEdit(static_cast<int>(e.pos), static_cast<int>(e.removed), e.inserted, false,
                                WholeLine(line));
        }
        edits.push_back(std::move(e));
        if (measure) checkTabStops(f, *measure, line, prefixSample(line, edits.back().pos, 16, 16, rng), edits);
        if (!layout.usable()) continue;
        checkWidths(f, layout, line, prefixSample(line, edits.back().pos, 16, 16, rng), edits);
        checkStillUsable(f, layout, line, edits);
    }
    const std::size_t around = edits.empty() ? 0 : edits.back().pos;
    const std::vector<std::size_t> sample = prefixSample(line, around, 150, 150, rng);
    if (measure) checkTabStops(f, *measure, line, sample, edits);
    const bool tookIt = layout.usable();
    checkDeclines(f, layout, line, sample, edits);
    if (tookIt) checkStillUsable(f, layout, line, edits);
    if (!layout.usable()) {
        ++tally().linesDeclined;
        return 0;
    }
    checkWidths(f, layout, line, sample, edits);
    checkDrawing(f, layout, line, makeView(in, f, line), edits);
    checkStillUsable(f, layout, line, edits);
    return 0;
}
