// Tab stops: the stop width, and lines with tabs measured by the line
// measure, short and long, against the rule written out plainly from
// SDL_ttf's widths of each run between tabs (testsupport::tabbedWidth).
#include "base/Utf8.h"
#include "support/TestSupport.h"
#include "text/LineMeasure.h"
#include "text/LineReader.h"
#include "text/TabStops.h"
#include "text/TextService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::tabbedWidth;

// `record` repeated to at least `bytes`.
std::string repeated(const std::string& record, std::size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += record;
    return s;
}

class TabStopsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gfx.ok());
        measure.setFont(gfx.fontHandle);
    }

    // Every prefix of a short line, a sample of a long one: the measure's
    // width is the rule's, and a press at that width finds the prefix.
    void expectMeasuredAsTheRuleSays(LineMeasure& m, const std::string& s) {
        const std::size_t step = s.size() < 300 ? 1 : 97;
        for (std::size_t n = 0; n <= s.size(); n += step) {
            if (n < s.size() && utf8::isContinuation(s[n])) continue;
            const int width = tabbedWidth(gfx.font, s, n);
            ASSERT_EQ(m.prefixWidth(WholeLine(s), n), width) << "prefix " << n;
            const bool ambiguous = n > 0 && n < s.size() && tabbedWidth(gfx.font, s, n + 1) == width;
            if (!ambiguous) {
                EXPECT_EQ(m.offsetAt(WholeLine(s), static_cast<float>(width)), static_cast<int>(n)) << n;
            }
        }
    }

    testsupport::Graphics gfx;
    LineMeasure measure;
};

TEST_F(TabStopsTest, AStopIsEightSpacesWide) {
    for (const char* path : {testsupport::SANS_PATH, testsupport::MONO_PATH}) {
        const FontHandle font = testsupport::openFont(path, 13.5f);
        ASSERT_TRUE(font);
        EXPECT_EQ(tabstops::stopWidth(font->ttf()), 8 * testsupport::prefixWidth(font->ttf(), " ", 1)) << path;
    }
    EXPECT_EQ(tabstops::stopWidth(nullptr), 1);
}

// Runs shorter and longer than a stop, one exactly a stop wide (its tab
// takes the pen a whole stop on), tabs first, last and in a row, letters
// beyond ASCII.
TEST_F(TabStopsTest, AShortLinesTabsStandOnTheirStops) {
    const std::string stopWide(8, ' ');
    const std::string lines[] = {"name\tage\tcity",
                                 "\tleading",
                                 "trailing\t",
                                 "\t\t\t",
                                 stopWide + "\tafter a run a stop wide",
                                 "a run wider than one stop of eight spaces\tx",
                                 "caf\xC3\xA9\t\xD0\x9F\xD1\x80\xD0\xB8\t42"};
    for (const std::string& s : lines) {
        SCOPED_TRACE(s);
        expectMeasuredAsTheRuleSays(measure, s);
    }
    EXPECT_EQ(measure.prefixWidth(WholeLine(stopWide + "\tx"), 9), 2 * testsupport::tabStop(gfx.font));
}

// A press inside a tab's span lands before the tab up to the middle of the
// span, after it past the middle, as for any character.
TEST_F(TabStopsTest, APressInsideATabLandsOnItsNearerSide) {
    const std::string s = "ab\tcd";
    const float runEnd = static_cast<float>(testsupport::prefixWidth(gfx.font, "ab", 2));
    const auto stop = static_cast<float>(testsupport::tabStop(gfx.font));
    const float middle = (runEnd + stop) / 2.0f;
    struct Case {
        float x;
        int offset;
    };
    const Case cases[] = {{runEnd, 2},        {runEnd + 1.0f, 2}, {middle, 2},
                          {middle + 0.5f, 3}, {stop - 1.0f, 3},   {stop, 3}};
    for (const Case& c : cases) EXPECT_EQ(measure.offsetAt(WholeLine(s), c.x), c.offset) << "x " << c.x;
}

// Long lines (2 KB and more, with remembered tab runs and run layouts)
// measure as the rule says, made afresh and after edits that add, remove
// and type around tabs.
TEST_F(TabStopsTest, ALongLineAgreesWithTheShortWay) {
    const std::string tsv = repeated("Ada Lovelace\t36\tLondon\t1815-12-10\t12.50\t", 6000);
    const std::string longRun = repeated("AVATAR office: To fluffy ", 5000);
    struct Edit {
        std::size_t pos, removed;
        std::string inserted;
    };
    struct Case {
        const char* what;
        std::string line;
        std::vector<Edit> edits;
    };
    const Case cases[] = {
        {"tab-separated values", tsv, {}},
        {"a long run between tabs", "id\t" + longRun + "\tend", {}},
        {"a long run after many tabs", std::string(300, '\t') + longRun, {}},
        {"a letter typed in a run", tsv, {{3000, 0, "x"}}},
        {"a tab typed in a run", tsv, {{3001, 0, "\t"}}},
        {"a tab typed into a long run", "id\t" + longRun + "\tend", {{2500, 0, "\t"}}},
        {"a tab deleted", tsv, {{tsv.find('\t', 3000), 1, ""}}},
        {"a paste of tabs and text over tabs", tsv, {{2990, 40, "\tone\t\ttwo"}}},
        {"every tab of a run deleted, then typed back", "id\t" + longRun + "\tend", {{2, 1, ""}, {2, 0, "\t"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineMeasure m;
        m.setFont(gfx.fontHandle);
        std::string s = c.line;
        m.prefixWidth(WholeLine(s), s.size());
        for (const Edit& e : c.edits) {
            s.replace(e.pos, e.removed, e.inserted);
            m.followEdit(static_cast<int>(e.pos), static_cast<int>(e.removed), e.inserted, false, WholeLine(s));
        }
        ASSERT_GE(s.size(), 2048u);
        expectMeasuredAsTheRuleSays(m, s);
    }
}

// The parts drawn of a line with tabs are its runs, each at its stop, from
// the run at the clip's left edge to the last starting left of its right
// edge; a run of a long line is cut as a long line is.
TEST_F(TabStopsTest, ALineIsDrawnAsItsRunsAtTheirStops) {
    const std::string tsv = repeated("Ada Lovelace\t36\tLondon\t1815-12-10\t12.50\t", 6000);
    const std::vector<testsupport::TabbedRun> runs = testsupport::tabbedRuns(gfx.font, tsv);
    const int left = 30000;
    const SDL_Rect clip{10, 0, 600, 40};
    const float textX = static_cast<float>(clip.x - left);
    const LineMeasure::Parts parts = measure.partsToDraw(WholeLine(tsv), textX, clip);
    ASSERT_FALSE(parts.empty());
    std::size_t r = 0;
    while (runs[r + 1].x <= left) ++r;
    for (const LineMeasure::Part& part : parts) {
        while (runs[r].length == 0) ++r;
        EXPECT_EQ(part.offset, runs[r].offset);
        EXPECT_EQ(part.end, runs[r].offset + runs[r].length);
        EXPECT_EQ(part.x, runs[r].x);
        ++r;
    }
    EXPECT_GE(runs[r - 1].x, left + clip.w - testsupport::tabStop(gfx.font) * 3);
    EXPECT_GE(runs[r].x, left + clip.w);

    const std::string longRun = "id\t" + repeated("AVATAR office: To fluffy ", 20000);
    const LineMeasure::Parts cut = measure.partsToDraw(WholeLine(longRun), -5000.0f, clip);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_GT(cut[0].offset, 3u);
    EXPECT_LT(cut[0].end - cut[0].offset, 2048u);
}

// Each run is drawn on its own, so a run with a glyph above the ascent (a
// capital with two accents) moves only itself: the line is as high as that
// only where that run reaches into the clip.
TEST_F(TabStopsTest, ALineWithTabsIsAsHighAsItsRunsInTheClip) {
    const std::string tall = "\xC7\xBA\xE1\xBA\xA4";
    const int rowHeight = TTF_GetFontHeight(gfx.font);
    const int tallHeight = textservice::textHeight(gfx.font, tall);
    ASSERT_GT(tallHeight, rowHeight);
    const std::string runs[] = {"short\t" + tall + "\tshort", repeated("ab\t", 3000) + tall};
    for (const std::string& s : runs) {
        SCOPED_TRACE(s.size());
        const int tallAt = testsupport::tabbedWidth(gfx.font, s, s.find(tall));
        const SDL_Rect clip{0, 0, 50, 40};
        EXPECT_EQ(measure.inkHeight(WholeLine(s), 0.0f, clip), tallAt < clip.w ? tallHeight : rowHeight);
        EXPECT_EQ(measure.inkHeight(WholeLine(s), static_cast<float>(-tallAt), clip), tallHeight);
        EXPECT_EQ(measure.inkHeight(WholeLine(s), 0.0f, SDL_Rect{0, 0, -1, -1}), tallHeight);
    }
}

}  // namespace
