// The text store: its bytes wherever the gap stands, and the index of its
// lines against a plain split of the same bytes.
#include "base/Utf8.h"
#include "field/TextBuffer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::pair<int, int>>;

// Lines as (start, length), split at every line feed the plain way.
Lines splitLines(const std::string& text) {
    // Each line feed closes the line before it, and the push after the loop adds the text after
    // the last feed. So n feeds give n + 1 lines: "" gives {(0, 0)} and "ab\n" gives {(0, 2), (3,
    // 0)}.
    Lines lines;
    std::size_t start = 0;
    // Each search resumes one past the previous feed. For "a\nb", the loop pushes (0, 1) and
    // stops; the final push then adds (2, 1).
    for (std::size_t feed = text.find('\n'); feed != std::string::npos; feed = text.find('\n', start)) {
        lines.emplace_back(static_cast<int>(start), static_cast<int>(feed - start));
        start = feed + 1;
    }
    lines.emplace_back(static_cast<int>(start), static_cast<int>(text.size() - start));
    return lines;
}

// Reads the buffer's own line index in the same (start, length) form that splitLines gives, so the
// two compare with ==.
Lines linesOf(const TextBuffer& buffer) {
    Lines lines;
    for (int i = 0; i < buffer.lineCount(); ++i) lines.emplace_back(buffer.lineStart(i), buffer.lineLength(i));
    return lines;
}

// An empty buffer filled by one insertion at offset 0.
TextBuffer bufferWith(const std::string& text) {
    TextBuffer buffer;
    buffer.replace(0, 0, text);
    return buffer;
}

// Everything the buffer answers, against the plain computation on `model`.
void expectSameAs(const TextBuffer& buffer, const std::string& model) {
    ASSERT_EQ(buffer.size(), static_cast<int>(model.size()));
    ASSERT_EQ(buffer.str(), model);
    const Lines lines = splitLines(model);
    ASSERT_EQ(linesOf(buffer), lines);
    // Offsets are walked in order, and line advances whenever the next line starts at or before
    // pos. An offset just after a feed therefore belongs to the next line, and pos == size belongs
    // to the last line.
    std::size_t line = 0;
    for (int pos = 0; pos <= buffer.size(); ++pos) {
        while (line + 1 < lines.size() && lines[line + 1].first <= pos) ++line;
        ASSERT_EQ(buffer.lineOf(pos), static_cast<int>(line)) << "offset " << pos;
        const auto at = static_cast<std::size_t>(pos);
        // floorBoundary is checked at the end offset too. characterStart and characterEnd are
        // compared only for offsets inside the text, hence the skip at the end.
        ASSERT_EQ(buffer.floorBoundary(pos), static_cast<int>(utf8::floorBoundary(model, at))) << pos;
        if (at == model.size()) continue;
        ASSERT_EQ(buffer.characterStart(pos), static_cast<int>(utf8::characterStart(model, at))) << pos;
        ASSERT_EQ(buffer.characterEnd(pos), static_cast<int>(utf8::characterEnd(model, at))) << pos;
    }
}

// Only '\n' splits lines: a carriage return stays inside its line, so "a\r\nb" has a first line of
// length 2.
TEST(TextBuffer, LinesSplitAtLineFeedsOnly) {
    struct Case {
        const char* text;
        Lines lines;
    };
    const Case cases[] = {
        {"", {{0, 0}}},
        {"ab\n", {{0, 2}, {3, 0}}},
        {"\n\n", {{0, 0}, {1, 0}, {2, 0}}},
        {"a\r\nb", {{0, 2}, {3, 1}}},
        {"one\ntwo\nthree", {{0, 3}, {4, 3}, {8, 5}}},
    };
    for (const Case& c : cases) EXPECT_EQ(linesOf(bufferWith(c.text)), c.lines) << c.text;
}

TEST(TextBuffer, EditsAnywhereKeepBytesAndLines) {
    struct Case {
        const char* what;
        const char* start;
        std::vector<testsupport::TextEdit> edits;
    };
    const Case cases[] = {
        {"typing at one place", "ab\ncd", {{1, 0, "x"}, {2, 0, "\n"}, {3, 0, "y"}}},
        {"edits before, after and across the gap",
         "one\ntwo\nthree\nfour",
         {{4, 0, "X"}, {12, 0, "\nY"}, {2, 6, ""}, {0, 0, "\n\n"}, {5, 3, "a\nb\nc"}}},
        {"removing line feeds on both sides of the gap", "a\nb\nc\nd\ne", {{4, 0, "-"}, {1, 2, ""}, {4, 3, ""}}},
        {"replacing everything", "x\ny", {{0, 3, "\n"}, {0, 1, ""}, {0, 0, "z"}}},
        {"multi-byte characters", "\xE2\x82\xAC\n\xC3\xA9", {{3, 0, "\xF0\x9F\x98\x80"}, {1, 1, ""}}},
    };
    // Each edit is applied to the buffer and to a std::string model, then everything is compared.
    // A fatal failure inside expectSameAs ends only that helper, so the loop checks
    // HasFatalFailure and stops itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string model = c.start;
        TextBuffer buffer = bufferWith(model);
        for (const testsupport::TextEdit& e : c.edits) {
            buffer.replace(e.pos, e.len, e.replacement);
            model.replace(static_cast<std::size_t>(e.pos), static_cast<std::size_t>(e.len), e.replacement);
            expectSameAs(buffer, model);
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST(TextBuffer, ViewsCopiesAndComparisonsSeeTheTextWhereverTheGapIs) {
    const std::string model = "first\nsecond\nthird";
    TextBuffer buffer = bufferWith(model);
    for (const int gapAt : {0, 3, 9, 18}) {
        // The gap is moved to 0, 3, 9 and then 18, the end. At each position, every (pos, len)
        // pair is compared through substr, matches and view.
        buffer.replace(gapAt, 0, "");  // leaves the gap at `gapAt`
        for (int pos = 0; pos <= buffer.size(); ++pos) {
            for (int len = 0; pos + len <= buffer.size(); ++len) {
                const std::string expected = model.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(len));
                EXPECT_EQ(buffer.substr(pos, len), expected);
                EXPECT_TRUE(buffer.matches(pos, expected));
                EXPECT_EQ(buffer.view(pos, len), expected);
            }
        }
        // A mismatch in the last byte must fail. At offset 16, "rdX" runs one byte past the
        // 18-byte text and must fail as well.
        EXPECT_FALSE(buffer.matches(2, "rst\nX"));
        EXPECT_FALSE(buffer.matches(16, "rdX")) << "past the end";
        expectSameAs(buffer, model);
    }
}

// Random edits of random sizes at random places, each checked against the
// same edit on a plain string; a large text grows the gap again and again.
TEST(TextBuffer, RandomEditsMatchAPlainString) {
    // Fixed seed, so a failure recurs at the same step number.
    std::mt19937 rng(20261215);
    const char* const pieces[] = {"a", "\n", "xyz\n\n", "\xC3\xA9", "\xE2\x82\xAC\n", "", "line\nline\nline\n"};
    std::string model;
    TextBuffer buffer;
    for (int step = 0; step < 3000; ++step) {
        const auto size = static_cast<std::uint32_t>(model.size());
        const int pos = static_cast<int>(rng() % (size + 1));
        // One step in four removes a span. Taking the random value modulo size - pos + 1 keeps pos
        // + len <= size, and a span may reach the very end.
        const int len = static_cast<int>(rng() % 4 == 0 ? rng() % (size - static_cast<std::uint32_t>(pos) + 1) : 0);
        std::string replacement;
        for (std::uint32_t n = rng() % 4; n > 0; --n) replacement += pieces[rng() % std::size(pieces)];
        // Every 500th step inserts 20001 bytes, far more than the earlier steps add, so the buffer
        // keeps having to grow.
        if (step % 500 == 499) replacement = std::string(20000, 'w') + "\n";
        buffer.replace(pos, len, replacement);
        model.replace(static_cast<std::size_t>(pos), static_cast<std::size_t>(len), replacement);
        // view is called now and then at an offset between 0 and half the size, and its result is
        // discarded. The line and byte checks that follow must still hold after it.
        if (step % 100 == 0) buffer.view(static_cast<int>(rng() % (model.size() + 1)) / 2, 0);
        ASSERT_EQ(linesOf(buffer), splitLines(model)) << "step " << step;
        // The full check walks every offset, so it runs every 250 steps; the line index is
        // compared at every step.
        if (step % 250 == 0) expectSameAs(buffer, model);
        if (testing::Test::HasFatalFailure()) return;
    }
    expectSameAs(buffer, model);
}

}  // namespace
