// The cache of long-line layouts: its bounds, forgetting the least recently
// used one at a time, keeping the lines a frame holds past the bounds, and
// following edits.
#include "support/TestSupport.h"
#include "text/GlyphFace.h"
#include "text/LineReader.h"
#include "text/LongLineCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A line of a text held in memory, by its start and length.
class LineIn final : public LineReader {
public:
    LineIn(const std::string& whole, int start, std::size_t length) : LineReader(start, length), text(whole) {}
    std::string_view read(std::size_t from, std::size_t count) const override {
        return std::string_view(text).substr(static_cast<std::size_t>(start()) + from, count);
    }

private:
    const std::string& text;
};

class LongLineCacheTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gfx.ok());
        face = GlyphFace::mirror(gfx.font, gfx.fontHandle->file());
        ASSERT_TRUE(face);
    }

    // Lays out `line` and adds it as the line starting at `start`.
    void add(int start, const std::string& line) { cache.add(start, LongLineLayout(*face, line)); }
    // The starts of the lines remembered.
    std::vector<int> starts() const {
        std::vector<int> all;
        for (const auto& entry : cache.layouts()) all.push_back(entry.first);
        return all;
    }

    testsupport::Graphics gfx;
    std::unique_ptr<GlyphFace> face;
    LongLineCache cache;
};

const std::string LINE = "{\"key\": \"value with some words\"}, {\"To\": \"AVATAR\"}";

TEST_F(LongLineCacheTest, BeyondItsBoundsTheLeastRecentlyUsedGoOneAtATime) {
    cache.setBounds(3, LongLineCache::MAX_BYTES);
    for (const int start : {0, 100, 200}) add(start, LINE);
    ASSERT_NE(cache.find(0, LINE.size()), nullptr);  // a use: 100 is now the oldest
    add(300, LINE);
    EXPECT_EQ(starts(), (std::vector<int>{0, 200, 300}));
    EXPECT_EQ(cache.find(100, LINE.size()), nullptr);
    EXPECT_EQ(cache.find(200, LINE.size() + 1), nullptr) << "a layout of another length is not the line's";

    // The byte bound: room for two and a half lines leaves two, the newest.
    cache.setBounds(64, 5 * LINE.size() / 2);
    add(400, LINE);
    EXPECT_EQ(starts(), (std::vector<int>{300, 400}));
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.bytes(), 2 * LINE.size());
    EXPECT_EQ(cache.made(), 5u);
}

// The lines a frame uses stay past the bounds until the next frame begins;
// then only the ones it uses again do, and the frame's end forgets the rest
// down to the bounds, the least recently used first.
TEST_F(LongLineCacheTest, LinesAFrameHoldsStayPastTheBounds) {
    cache.setBounds(2, LongLineCache::MAX_BYTES);
    cache.beginFrame();
    for (const int start : {0, 100, 200, 300}) add(start, LINE);
    cache.endFrame();
    EXPECT_EQ(cache.size(), 4u);

    cache.beginFrame();
    ASSERT_NE(cache.find(100, LINE.size()), nullptr);
    ASSERT_NE(cache.find(300, LINE.size()), nullptr);
    ASSERT_NE(cache.find(200, LINE.size()), nullptr);
    cache.endFrame();
    EXPECT_EQ(starts(), (std::vector<int>{100, 200, 300}));

    // Between frames the latest frame's lines hold still; a frame that
    // draws none of them lets them go, the least recently used first.
    add(400, LINE);
    EXPECT_EQ(starts(), (std::vector<int>{100, 200, 300, 400}));
    cache.beginFrame();
    cache.endFrame();
    EXPECT_EQ(starts(), (std::vector<int>{200, 400}));
}

// An edit moves the layouts of the lines after it, shapes again the layout
// of the line it lies in (reading that line as it is now), and forgets the
// layouts of lines it joins or splits.
TEST_F(LongLineCacheTest, EditsMoveFollowOrForgetTheLayouts) {
    std::string text = LINE + "\n" + LINE + "\n" + LINE;
    const int second = static_cast<int>(LINE.size()) + 1;
    const int third = 2 * second;
    for (const int start : {0, second, third}) add(start, LINE);

    text.insert(static_cast<std::size_t>(second) + 3, "AVA");
    cache.followEdit(second + 3, 0, "AVA", false, LineIn(text, second, LINE.size() + 3));
    EXPECT_EQ(starts(), (std::vector<int>{0, second, third + 3}));
    const LongLineLayout* edited = cache.find(second, LINE.size() + 3);
    ASSERT_NE(edited, nullptr);
    const std::string line = text.substr(static_cast<std::size_t>(second), LINE.size() + 3);
    for (std::size_t n = 0; n <= line.size(); n += 7) {
        EXPECT_EQ(edited->prefixWidth(WholeLine(line), n), testsupport::prefixWidth(gfx.font, line, n)) << n;
    }
    EXPECT_EQ(cache.bytes(), 3 * LINE.size() + 3);

    // A line feed typed into the first line splits it; removing the feed
    // after the second joins it with the third.
    text.insert(5, "\n");
    cache.followEdit(5, 0, "\n", true, LineIn(text, 0, 5));
    EXPECT_EQ(starts(), (std::vector<int>{second + 1, third + 4}));
    const int feed = third + 3;
    text.erase(static_cast<std::size_t>(feed), 1);
    cache.followEdit(feed, 1, "", false, LineIn(text, second + 1, 2 * LINE.size() + 3));
    EXPECT_TRUE(starts().empty());
    EXPECT_EQ(cache.bytes(), 0u);
}

// An edit that lengthens a remembered line counts the bytes it adds: the
// layouts least recently used are forgotten so that the byte bound holds,
// and the edited line, just used, stays.
TEST_F(LongLineCacheTest, APasteIntoARememberedLineKeepsTheByteBound) {
    std::string line;
    while (line.size() < 2500) line += "{\"key\": \"value with some words\"}, ";
    std::string text = line;
    for (int i = 1; i < 6; ++i) text += "\n" + line;
    const int pitch = static_cast<int>(line.size()) + 1;
    cache.setBounds(64, 13 * line.size() / 2);
    for (int i = 0; i < 6; ++i) add(i * pitch, line);
    ASSERT_EQ(cache.size(), 6u);

    const std::string pasted(3 * line.size(), 'x');
    const int lastLine = 5 * pitch;
    text.insert(static_cast<std::size_t>(lastLine), pasted);
    cache.followEdit(lastLine, 0, pasted, false, LineIn(text, lastLine, 4 * line.size()));
    std::size_t bytes = 0;
    for (const auto& entry : cache.layouts()) bytes += entry.second->size();
    EXPECT_EQ(cache.bytes(), bytes);
    EXPECT_LE(bytes, 13 * line.size() / 2);
    ASSERT_EQ(cache.layouts().count(lastLine), 1u);
    EXPECT_EQ(cache.layouts().at(lastLine)->size(), 4 * line.size());
}

}  // namespace
