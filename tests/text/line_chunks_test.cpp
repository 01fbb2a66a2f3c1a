// What a layout keeps of its chunks: where they start after edits, the
// glyphs of the ones used lately (at most as many as allowed, the least
// recently used forgotten one at a time) and the edits shaped lately.
#include "text/LineChunks.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Chunk = LineChunks::Chunk;

Chunk chunkOf(LineChunks& chunks, std::uint32_t bytes, std::int64_t advance) {
    Chunk c;
    c.serial = chunks.newSerial();
    c.bytes = bytes;
    c.advance = advance;
    return c;
}

TEST(LineChunks, WhereChunksStartInBytesAndPens) {
    LineChunks chunks;
    chunks.reset({chunkOf(chunks, 10, 640), chunkOf(chunks, 20, 1000), chunkOf(chunks, 5, 64)});
    struct ByByte {
        std::size_t byte, chunk;
    };
    for (const ByByte& b : {ByByte{0, 0}, {9, 0}, {10, 1}, {29, 1}, {30, 2}, {34, 2}, {12, 1}}) {
        EXPECT_EQ(chunks.chunkOf(b.byte), b.chunk) << b.byte;
    }
    EXPECT_EQ(chunks.start(2), 30u);
    EXPECT_EQ(chunks.base(2), 1640);
    struct ByPen {
        std::int64_t pen;
        std::size_t chunk;
    };
    for (const ByPen& p : {ByPen{0, 0}, {639, 0}, {640, 1}, {1639, 1}, {1640, 2}, {5000, 2}}) {
        EXPECT_EQ(chunks.chunkAtPen(p.pen), p.chunk) << p.pen;
    }
    EXPECT_EQ(chunks.advance(), 1704);

    // One chunk becomes two: the ones after it start later.
    chunks.splice(1, 1, {chunkOf(chunks, 7, 100), chunkOf(chunks, 8, 200)});
    ASSERT_EQ(chunks.size(), 4u);
    for (const ByByte& b : {ByByte{16, 1}, {17, 2}, {24, 2}, {25, 3}, {29, 3}}) {
        EXPECT_EQ(chunks.chunkOf(b.byte), b.chunk) << b.byte;
    }
    EXPECT_EQ(chunks.base(3), 940);
    EXPECT_EQ(chunks.advance(), 1004);
    // Two become one.
    chunks.splice(1, 2, {chunkOf(chunks, 15, 300)});
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks.chunkOf(25), 2u);
    EXPECT_EQ(chunks.chunkAtPen(939), 1u);
    EXPECT_EQ(chunks.chunkAtPen(940), 2u);
}

TEST(LineChunks, KeepsTheGlyphsOfTheChunksUsedLately) {
    LineChunks chunks;
    chunks.setKeptRuns(2);
    const auto run = [] { return std::make_shared<const GlyphFace::Run>(); };
    chunks.keepRun(1, run());
    chunks.keepRun(2, run());
    ASSERT_NE(chunks.usedRun(1), nullptr);  // 2 is now the least recently used
    chunks.keepRun(3, run());
    EXPECT_EQ(chunks.keptRunCount(), 2u);
    EXPECT_EQ(chunks.usedRun(2), nullptr);
    ASSERT_NE(chunks.usedRun(3), nullptr);
    ASSERT_NE(chunks.usedRun(1), nullptr);
    chunks.keepRun(4, run());
    EXPECT_EQ(chunks.keptRunCount(), 2u);
    EXPECT_EQ(chunks.usedRun(3), nullptr);
    EXPECT_NE(chunks.usedRun(4), nullptr);

    chunks.setKeptRuns(0);
    chunks.reset({});
    EXPECT_EQ(chunks.keptRunCount(), 0u);
    chunks.keepRun(7, run());
    chunks.keepRun(8, run());
    EXPECT_EQ(chunks.keptRunCount(), 1u) << "one at least";
}

TEST(LineChunks, RemembersTheEditsShapedLately) {
    const std::uint32_t LATIN = 0x4C61746E;  // the tag Latn
    LineChunks chunks;
    const std::vector<Chunk> made = {chunkOf(chunks, 3, 192)};
    chunks.rememberShaped("abc", true, false, {0, 3}, LATIN, made);
    const std::vector<Chunk>* found = chunks.shapedBefore("abc", true, false, {0, 3}, LATIN);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ((*found)[0].serial, made[0].serial);
    EXPECT_EQ(chunks.shapedBefore("abd", true, false, {0, 3}, LATIN), nullptr);
    EXPECT_EQ(chunks.shapedBefore("abc", false, false, {0, 3}, LATIN), nullptr);
    EXPECT_EQ(chunks.shapedBefore("abc", true, true, {0, 3}, LATIN), nullptr);
    EXPECT_EQ(chunks.shapedBefore("abc", true, false, {0, 2}, LATIN), nullptr);
    EXPECT_EQ(chunks.shapedBefore("abc", true, false, {0, 3}, 0), nullptr) << "shaped in another script";

    for (std::size_t i = 1; i < LineChunks::RECENT_EDITS; ++i)
        chunks.rememberShaped("x", false, false, {0, i}, LATIN, made);
    EXPECT_NE(chunks.shapedBefore("abc", true, false, {0, 3}, LATIN), nullptr);
    chunks.rememberShaped("y", false, false, {0, 1}, LATIN, made);
    EXPECT_EQ(chunks.shapedBefore("abc", true, false, {0, 3}, LATIN), nullptr) << "the oldest goes";
    chunks.reset({});
    EXPECT_EQ(chunks.shapedBefore("y", false, false, {0, 1}, LATIN), nullptr);
}

}  // namespace
