// The layout of long lines against SDL_ttf itself: every prefix width it
// gives must be the one SDL_ttf measures, for fonts and sizes whose advances
// keep fractions of a pixel, after any edit, and it must decline what it
// cannot reproduce. (Its parts to draw are checked through the line measure
// and the field's pixels, and by the fuzzer.)
#include "support/TestSupport.h"
#include "text/GlyphFace.h"
#include "text/LineChunks.h"
#include "text/LineReader.h"
#include "text/LongLineLayout.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Kerning pairs (AV, To, Wa, y.), ligatures (ff, fi, ffi, fl), digits,
// punctuation and spaces.
std::string asciiLine(std::size_t bytes, unsigned seed) {
    const char* const words[] = {"AVATAR", "To", "Wavy", "y.",     "{\"key\":", "12345,", " ",  "jq",
                                 "LT",     "ff", "fi",   "office", "fl",        "ffl",    "~|`"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < bytes) s += words[rng() % std::size(words)];
    return s;
}

// `asciiLine` with `between` after every few words: each of them often
// ends a prefix, and the rest of the line around them is long enough to be
// laid out in chunks.
std::string sprinkled(const std::vector<std::string>& between, std::size_t bytes, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < bytes) s += asciiLine(12, rng()) + between[rng() % between.size()];
    return s;
}

// Characters of no width (soft hyphen, zero-width space, joiners, word
// joiner, byte order mark, direction marks, embeddings, isolates, tags),
// which the shaper shows as a space of no advance, and the ideographic
// space, which the font lacks and the shaper makes one em wide.
const std::vector<std::string> ZERO_WIDTH_AND_MADE_UP = {
    "\xC2\xAD",         "\xE2\x80\x8B",     "\xE2\x80\x8C", "\xE2\x80\x8D",  "\xE2\x81\xA0", "\xEF\xBB\xBF",
    "\xE2\x80\x8E",     "\xE2\x80\x8F",     "\xE2\x80\xAA", "\xE2\x80\xAE",  "\xE2\x81\xA6", "\xE2\x81\xA9",
    "\xF3\xA0\x80\x81", "\xF3\xA0\x81\xA1", "\xE3\x80\x80", "\xE3\x80\x80x",
};

// Words of right to left scripts, with the punctuation and spaces around
// them: Arabic letters join their neighbours.
const std::vector<std::string> ARABIC_WORDS = {" \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 ",
                                               "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7\xD8\x8C ",
                                               "\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8", " 42 "};
const std::vector<std::string> HEBREW_WORDS = {" \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ",
                                               "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D, ", " 3.5 "};

int sdlWidth(TTF_Font* font, const std::string& line, std::size_t n) { return testsupport::prefixWidth(font, line, n); }

// The layout's width of prefixes across `line` against SDL_ttf's: every
// prefix near both ends and near a few points inside, and a random sample.
// Where the layout is meant to answer it must (declining costs no
// correctness, only the speed it is there for); where it may decline and
// does not, its answer must still be SDL_ttf's.
void expectSdlWidths(TTF_Font* font, const LongLineLayout& layout, const std::string& line, unsigned seed) {
    ASSERT_TRUE(layout.usable());
    ASSERT_EQ(layout.size(), line.size());
    std::mt19937 rng(seed);
    std::vector<std::size_t> offsets;
    for (std::size_t n = 0; n < 100 && n <= line.size(); ++n) offsets.push_back(n);
    for (std::size_t n = line.size() - std::min<std::size_t>(line.size(), 100); n <= line.size(); ++n) {
        offsets.push_back(n);
    }
    for (int i = 0; i < 150; ++i) offsets.push_back(rng() % (line.size() + 1));
    for (const std::size_t n : offsets) {
        const int width = layout.prefixWidth(WholeLine(line), n);
        if (testsupport::layoutMeantToAnswer(line, n)) {
            ASSERT_GE(width, 0) << "prefix " << n << " declined";
        }
        if (width >= 0) {
            ASSERT_EQ(width, sdlWidth(font, line, n)) << "prefix " << n;
        }
    }
}

// A layout that followed edits answers every `step`-th prefix as a layout
// made afresh from the line does.
void expectWidthsOfAFreshLayout(const GlyphFace& face, const LongLineLayout& layout, const std::string& line,
                                std::size_t step) {
    const LongLineLayout fresh(face, line);
    for (std::size_t n = 0; n <= line.size(); n += step)
        ASSERT_EQ(layout.prefixWidth(WholeLine(line), n), fresh.prefixWidth(WholeLine(line), n)) << n;
}

struct FontCase {
    float size;
    const char* path;
};
// A font of other metrics and kerning, in another format.
const char* const NIMBUS_PATH = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const FontCase FONTS[] = {{16.0f, testsupport::SANS_PATH},
                          {13.5f, testsupport::SANS_PATH},
                          {37.0f, testsupport::SANS_PATH},
                          {11.0f, testsupport::MONO_PATH},
                          {16.0f, NIMBUS_PATH},
                          {13.5f, NIMBUS_PATH}};

TEST(LongLineLayout, PrefixWidthsAreSdlTtfsOwn) {
    for (const FontCase& f : FONTS) {
        testsupport::Graphics gfx(f.size, f.path);
        ASSERT_TRUE(gfx.ok());
        const auto face = GlyphFace::mirror(gfx.font, gfx.fontHandle->file());
        ASSERT_TRUE(face) << f.size;
        struct Line {
            const char* what;
            std::string text;
        };
        const Line lines[] = {
            {"kerning pairs and ligatures", asciiLine(12000, 1)},
            {"digits before the first letter", std::string(3000, '7') + asciiLine(3000, 2)},
            {"no letter at all", std::string(5000, '4') + " ,.;" + std::string(300, '0')},
            {"accents, Greek, Cyrillic, a glyph the font lacks",
             asciiLine(2000, 3) + "\xC3\xA9t\xC3\xA9 \xCE\xB1\xCE\xB2\xCE\xB3 \xD0\x96\xD0\xB8\xD0\xB2 \xE6\x97\xA5 " +
                 asciiLine(2000, 4)},
            {"Cyrillic first", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, " + asciiLine(3000, 5)},
            {"a mark composed with its letter", asciiLine(2000, 6) + "e\xCC\x81" + asciiLine(2000, 7)},
            {"spaces only", std::string(4000, ' ')},
            {"fields between tabs", sprinkled({"\t", "\t\t", "\t42\t"}, 6000, 8)},
            {"Arabic words", ARABIC_WORDS[1] + sprinkled(ARABIC_WORDS, 6000, 10)},
            {"Hebrew words", HEBREW_WORDS[1] + sprinkled(HEBREW_WORDS, 6000, 11)},
            {"Arabic first, then Latin words and numbers", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 " + asciiLine(4000, 12)},
            {"Latin first, then Arabic words", sprinkled(ARABIC_WORDS, 6000, 13)},
            {"characters of no width and of a width the shaper makes up", sprinkled(ZERO_WIDTH_AND_MADE_UP, 6000, 9)},
        };
        for (const Line& l : lines) {
            SCOPED_TRACE(testing::Message() << f.path << " " << f.size << ": " << l.what);
            expectSdlWidths(gfx.font, LongLineLayout(*face, l.text), l.text, 7);
        }
    }
}

// Only a prefix with no letter of a line that has one is left to SDL_ttf:
// it would lay that prefix out in another script.
TEST(LongLineLayout, APrefixBeforeTheFirstLetterIsNotAnswered) {
    testsupport::Graphics gfx;
    ASSERT_TRUE(gfx.ok());
    const auto face = GlyphFace::mirror(gfx.font, gfx.fontHandle->file());
    ASSERT_TRUE(face);
    const std::string line = std::string(3000, '7') + "x" + std::string(100, '7');
    const LongLineLayout layout(*face, line);
    EXPECT_EQ(layout.prefixWidth(WholeLine(line), 0), 0);
    EXPECT_EQ(layout.prefixWidth(WholeLine(line), 3000), -1);
    EXPECT_EQ(layout.prefixWidth(WholeLine(line), 3001), sdlWidth(gfx.font, line, 3001));
}

// A letter typed into a line of numbers gives the whole line a script to be
// shaped in (Latin), and deleting it takes that away again: the layout of
// such a line knows which chunks shape alike either way, and those edits
// shape again only the chunks around them, as any edit does. A change to
// another script shapes nothing then: the line is laid out again as it is
// asked (see the next test). Either way the widths stay SDL_ttf's.
TEST(LongLineLayout, ALetterInALineOfNumbersShapesAgainOnlyAroundIt) {
    testsupport::Graphics gfx;
    ASSERT_TRUE(gfx.ok());
    const auto face = GlyphFace::mirror(gfx.font, gfx.fontHandle->file());
    ASSERT_TRUE(face);
    std::string line;
    while (line.size() < 8000) line += "12,345.67; (89) -0.5 [42]: ";
    struct Edit {
        const char* what;
        std::size_t pos, removed;
        std::string inserted;
        bool laidOutWhole;  // after the edit: not when the line is laid out again
    };
    const Edit edits[] = {
        {"a letter typed into the line", 4000, 0, "x", true},
        {"and deleted again", 4000, 1, "", true},
        {"a letter typed at its start", 0, 0, "L", true},
        {"more typed after it", 1, 0, "ab", true},
        {"the letters deleted", 0, 3, "", true},
        {"a Hebrew letter: right to left", 100, 0, "\xD7\xA9", false},
        {"and deleted again", 100, 2, "", false},
        {"a Greek letter", 100, 0, "\xCE\xB1", false},
    };
    LongLineLayout layout(*face, line);
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        const std::size_t before = layout.bytesShaped();
        line.replace(e.pos, e.removed, e.inserted);
        layout.replace(e.pos, e.removed, e.inserted, WholeLine(line));
        EXPECT_LT(layout.bytesShaped() - before, 1024u);
        EXPECT_EQ(layout.laidOutWhole(), e.laidOutWhole);
        expectSdlWidths(gfx.font, layout, line, 5);
        expectWidthsOfAFreshLayout(*face, layout, line, 997);
    }
}

// A change of script the layout cannot follow chunk by chunk costs the
// keystroke nothing: the line is laid out again as far as a question needs
// and a step further at a time; an edit in what is laid out again takes back
// what it reaches; laid out whole, it answers as a layout made afresh. Right
// to left and left to right, with glyphs kept and shaped again.
TEST(LongLineLayout, AChangeOfScriptLaysTheLineOutAgainAsItIsAsked) {
    testsupport::Graphics gfx;
    ASSERT_TRUE(gfx.ok());
    const auto face = GlyphFace::mirror(gfx.font, gfx.fontHandle->file());
    ASSERT_TRUE(face);
    const std::size_t STEP = 16384;
    std::string numbers;
    while (numbers.size() < 40000) numbers += "12,345.67; (89) -0.5 [42]: ";
    const std::string latin = asciiLine(40000, 7);
    struct Case {
        const char* what;
        const std::string& line;
        std::size_t pos;
        std::string letter;
        std::size_t kept;
    };
    const Case cases[] = {
        {"an Arabic letter before a Latin line", latin, 0, "\xD8\xA8", LineChunks::KEPT_RUNS},
        {"a Hebrew word before it", latin, 0, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ", 1},
        {"a Greek letter amid numbers", numbers, 20000, "\xCE\xB1", LineChunks::KEPT_RUNS},
        {"a Cyrillic letter near their end", numbers, numbers.size() - 10000, "\xD0\x96", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string line = c.line;
        LongLineLayout layout(*face, line);
        layout.setKeptRuns(c.kept);
        const auto edit = [&](std::size_t pos, std::size_t removed, const std::string& inserted) {
            const std::size_t before = layout.bytesShaped();
            line.replace(pos, removed, inserted);
            layout.replace(pos, removed, inserted, WholeLine(line));
            EXPECT_LT(layout.bytesShaped() - before, 1024u);
            EXPECT_FALSE(layout.laidOutWhole());
        };
        edit(c.pos, 0, c.letter);
        // What is asked right after the letter is laid out that far.
        const std::size_t after = c.pos + c.letter.size();
        for (const std::size_t n : {after, after + 1, after + 100}) {
            if (n > line.size()) continue;
            const std::size_t before = layout.bytesShaped();
            ASSERT_EQ(layout.prefixWidth(WholeLine(line), n), sdlWidth(gfx.font, line, n)) << n;
            EXPECT_LE(layout.bytesShaped() - before, after + 2 * STEP);
        }
        // Typed after it, taken back and laid out a step at a time.
        edit(after, 0, "x");
        std::size_t steps = 0;
        for (; !layout.laidOutWhole() && steps <= line.size() / STEP + 1; ++steps) {
            const std::size_t before = layout.bytesShaped();
            layout.layOutFurther(WholeLine(line), STEP);
            EXPECT_LE(layout.bytesShaped() - before, STEP + 256);
        }
        EXPECT_TRUE(layout.laidOutWhole());
        EXPECT_GE(steps, (line.size() - c.pos) / STEP);
        expectSdlWidths(gfx.font, layout, line, 13);
        expectWidthsOfAFreshLayout(*face, layout, line, 997);
        // Deleted again: laid out again once more, as asked.
        edit(c.pos, c.letter.size() + 1, "");
        expectWidthsOfAFreshLayout(*face, layout, line, 1009);
    }
    // An edit right after where the line is laid out again so far takes
    // back the chunk before it too: the "A" that ends it kerned with the
    // "V" after it, and does not with an "x" typed between them.
    // (A Greek letter before a Latin line deleted: laid out again in Latin.)
    std::string line = latin;
    LongLineLayout layout(*face, "\xCE\xB1" + latin);
    layout.replace(0, 2, "", WholeLine(line));
    ASSERT_FALSE(layout.laidOutWhole());
    const std::size_t at = line.find("AVA", 5000) + 1;
    layout.layOutFurther(WholeLine(line), at);
    line.insert(at, "x");
    layout.replace(at, 0, "x", WholeLine(line));
    expectSdlWidths(gfx.font, layout, line, 19);
}

// Edits at the start, the end, inside one chunk and across many, and ones
// that bring in a byte the layout cannot take or take it away again: after
// each, the same widths as a layout made afresh and as SDL_ttf's.
TEST(LongLineLayout, EditsShapeAgainOnlyWhatChangedAndStayExact) {
    testsupport::Graphics gfx;
    ASSERT_TRUE(gfx.ok());
    const auto face = GlyphFace::mirror(gfx.font, gfx.fontHandle->file());
    ASSERT_TRUE(face);
    const std::size_t END = std::string::npos;
    struct Edit {
        const char* what;
        std::size_t pos, removed;
        std::string inserted;
    };
    const Edit edits[] = {
        {"type at the start", 0, 0, "W"},
        {"type in the middle", 5000, 0, "A"},
        {"type at the end", END, 0, "V."},
        {"delete one", 777, 1, ""},
        {"replace across chunks", 1000, 900, "To To"},
        {"delete a long run", 3000, 4000, ""},
        {"join a ligature", 700, 0, "f"},
        {"split it again", 700, 1, ""},
        {"paste a long run", 10, 0, asciiLine(5000, 3)},
        {"a carriage return makes it unusable", 400, 0, "\r"},
        {"and removing it usable again", 400, 1, ""},
        {"a tab", 500, 0, "\t"},
        {"a zero-width space after a letter", 600, 0, "\xE2\x80\x8B"},
        {"a word joiner after it", 603, 0, "\xE2\x81\xA0"},
        {"a third in a row", 603, 0, "\xE2\x81\xA0"},
        {"and taken away again", 600, 6, ""},
        {"a letter before the first one", 0, 0, "12"},
        {"the first letter deleted", 2, 1, ""},
        {"a Cyrillic letter first: another script", 0, 0, "\xD0\x96"},
        {"typed after it", 2, 0, "abc"},
        {"and taken away", 0, 2, ""},
        {"an accent among ASCII", 3000, 0, "\xC3\xA9"},
        {"a carriage return far on: declined there", 6000, 0, "\r"},
        {"typed far before it", 20, 0, "Wa"},
        {"deleted far before it", 30, 5, ""},
        {"typed right before it", 5996, 0, "x"},
        {"and it taken out", 5998, 1, ""},
        {"a Hebrew letter first: right to left", 0, 0, "\xD7\xA9"},
        {"typed after it", 2, 0, "abc"},
        {"a Latin letter before it", 0, 0, "L"},
        {"and taken away", 0, 1, ""},
        {"and the Hebrew letter", 0, 2, ""},
    };
    // Kept glyphs or glyphs shaped again for every chunk asked for.
    for (const std::size_t kept : {LineChunks::KEPT_RUNS, std::size_t{1}}) {
        SCOPED_TRACE(kept);
        std::string line = asciiLine(8000, 4);
        LongLineLayout layout(*face, line);
        layout.setKeptRuns(kept);
        for (const Edit& e : edits) {
            SCOPED_TRACE(e.what);
            const std::size_t pos = e.pos == END ? line.size() : e.pos;
            line.replace(pos, e.removed, e.inserted);
            layout.replace(pos, e.removed, e.inserted, WholeLine(line));
            const bool usable = LongLineLayout(*face, line).usable();
            ASSERT_EQ(layout.usable(), usable);
            if (!usable) continue;
            expectSdlWidths(gfx.font, layout, line, 11);
            expectWidthsOfAFreshLayout(*face, layout, line, 97);
        }
    }
}

// A chunk whose glyphs are not kept is shaped again from the bytes around
// it, which must give the glyphs it had when the line was laid out whole:
// else the layout declines from then on. Arabic letters join across
// characters of no width, so the letter that starts a chunk may join with
// one further back than the chunk's context (two tag characters are 8
// bytes); every prefix asked, with the glyphs of one chunk kept at a time.
TEST(LongLineLayout, ChunksShapedAgainComeOutAsTheFirstTime) {
    testsupport::Graphics gfx;
    ASSERT_TRUE(gfx.ok());
    const auto face = GlyphFace::mirror(gfx.font, gfx.fontHandle->file());
    ASSERT_TRUE(face);
    const std::string beh = "\xD8\xA8";
    const std::string between[] = {"", "\xE2\x81\xA0\xE2\x81\xA0", "\xF3\xA0\x81\xA1\xF3\xA0\x81\xA2"};
    for (const std::string& apart : between) {
        SCOPED_TRACE(apart.size());
        std::string line;
        for (int i = 0; line.size() < 4000; ++i) line += beh + apart + (i % 7 == 6 ? " " : "");
        LongLineLayout layout(*face, line);
        ASSERT_TRUE(layout.usable());
        layout.setKeptRuns(1);
        for (std::size_t n = 0; n <= line.size(); n += 5) layout.prefixWidth(WholeLine(line), n);
        EXPECT_TRUE(layout.usable());
    }
}

// Lines the layout cannot reproduce are declined (the fonts it cannot are
// the glyph face's, see glyph_face_test.cpp).
TEST(LongLineLayout, DeclinesWhatItCannotReproduce) {
    testsupport::Graphics gfx;
    ASSERT_TRUE(gfx.ok());
    const auto face = GlyphFace::mirror(gfx.font, gfx.fontHandle->file());
    ASSERT_TRUE(face);
    const std::string declined[] = {
        asciiLine(3000, 5) + "\r",         // a control character other than a tab
        "a\nb",                            // a line feed
        asciiLine(3000, 5) + "\xC3",       // a cut character
        asciiLine(3000, 5) + "x\xCC\x81",  // a combining mark, placed by an offset
        // three joiners in a row: kerning reaches across them further than a
        // chunk looks
        "ToT\xE2\x81\xA0\xE2\x81\xA0\xE2\x81\xA0" + asciiLine(3000, 5),
        // led by a script written either way (Old Italic)
        "\xF0\x90\x8C\x80 " + asciiLine(3000, 5),
    };
    for (const std::string& line : declined) EXPECT_FALSE(LongLineLayout(*face, line).usable()) << line.substr(0, 4);
    EXPECT_TRUE(LongLineLayout(*face, asciiLine(3000, 5)).usable());
}

}  // namespace
