// The font registry and the text globals, with the real DejaVu fonts.
#include "support/ApplicationTestPeer.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <malloc.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using testsupport::MONO_PATH;
using testsupport::PixelBuffer;
using testsupport::Rgba;
using testsupport::SANS_PATH;

class FontsTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        peer.lua()["SANS"] = SANS_PATH;
        peer.lua()["MONO"] = MONO_PATH;
    }

    // Runs the Lua chunk and fails the test on a script error.
    void run(const std::string& code) { ASSERT_EQ(peer.exec(code), "") << code; }

    // Width of a byte prefix measured directly with SDL_ttf at `size`.
    static int widthAt(const char* path, float size, const std::string& text, std::size_t len) {
        TTF_Font* font = TTF_OpenFont(path, size);
        const int w = testsupport::prefixWidth(font, text, len);
        TTF_CloseFont(font);
        return w;
    }
};

#if defined(__SANITIZE_ADDRESS__)
// In AddressSanitizer's runtime (its header is not always installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// The bytes the process has allocated and not freed, as its allocator
// counts them: glibc's, or AddressSanitizer's, which also keeps freed
// memory aside for a while (so resident memory would count that too); on
// Windows, the memory it has committed for itself.
std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
    PROCESS_MEMORY_COUNTERS_EX counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    return counters.PrivateUsage;
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// The bytes the current font was opened from.
const std::string* currentBytes(ApplicationTestPeer& p) { return p.fonts().currentFontHandle()->file().get(); }

// A thousand loads of one file hold its bytes once: every font reads the
// same bytes, and the heap grows by the open fonts, far less than a
// quarter of a copy of the file per load.
TEST_F(FontsTest, LoadsOfOneFileShareItsBytes) {
    const auto fileSize = static_cast<std::size_t>(std::filesystem::file_size(SANS_PATH));
    run("loadFont(SANS, 16)");  // the first font sets up SDL_ttf's own state
    const std::size_t before = heapInUse();
    run("for _ = 2, 1000 do loadFont(SANS, 16) end");
    const std::size_t grown = heapInUse() - before;
    // Each open font takes some 64 KiB of its own (63 MiB in all here); with
    // a copy of the file per load the thousand took 808 MiB.
    EXPECT_LT(grown, 250 * fileSize) << grown / 1024 << " KiB for 999 loads of a " << fileSize << "-byte file";

    const std::string* bytes = currentBytes(peer);
    EXPECT_EQ(bytes->size(), fileSize);
    for (int id = 2; id <= 1000; ++id) {
        ASSERT_TRUE(peer.fonts().setFont(id));
        ASSERT_EQ(currentBytes(peer), bytes) << id;
    }
}

// A file rewritten between two loads gives the second its new bytes, while
// the first font keeps reading what it was loaded from, also at a size
// opened later. A copy of a file shares the bytes, as they are the same.
TEST_F(FontsTest, AFileRewrittenSinceItsLoadGivesItsNewBytes) {
    const std::string path = testing::TempDir() + "luahost-rewritten-font.ttf";
    std::filesystem::copy_file(SANS_PATH, path, std::filesystem::copy_options::overwrite_existing);
    peer.lua()["COPY"] = path;
    run("loadFont(SANS, 16); loadFont(COPY, 16)");
    const std::string* sans = currentBytes(peer);
    ASSERT_TRUE(peer.fonts().setFont(2));
    EXPECT_EQ(currentBytes(peer), sans) << "the copy";

    std::filesystem::copy_file(MONO_PATH, path, std::filesystem::copy_options::overwrite_existing);
    run("rewritten = loadFont(COPY, 16); setFont(rewritten)");
    std::ifstream mono(MONO_PATH, std::ios::binary);
    const std::string monoBytes((std::istreambuf_iterator<char>(mono)), std::istreambuf_iterator<char>());
    EXPECT_EQ(*currentBytes(peer), monoBytes);
    const std::string text = "iiii";
    EXPECT_EQ(peer.fonts().measureText(text).width, widthAt(MONO_PATH, 16, text, 4));

    run("setFont(2); setFontSize(30)");
    EXPECT_EQ(currentBytes(peer), sans);
    EXPECT_EQ(peer.fonts().measureText(text).width, widthAt(SANS_PATH, 30, text, 4));
    std::filesystem::remove(path);
}

// Call sequences on the registry with the ids, results and current font and
// size they leave behind.
TEST_F(FontsTest, RegistrySequences) {
    struct Case {
        const char* name;
        const char* script;  // sets `result` to a string describing what it saw
        const char* expected;
        int currentFontId;
        float currentFontSize;
    };
    const Case cases[] = {
        {"first load is current, second is not",
         "local a = loadFont(SANS, 20); local b = loadFont(MONO, 12); result = a .. ',' .. b", "1,2", 1, 20.0f},
        {"a failed load uses no id",
         "local a = loadFont(SANS, 20); local bad = loadFont('/no/such.ttf', 20); local b = loadFont(MONO, 12)\n"
         "result = a .. ',' .. tostring(bad) .. ',' .. b",
         "1,nil,2", 1, 20.0f},
        {"setFont keeps the size",
         "loadFont(SANS, 24); loadFont(MONO, 12); result = tostring(setFont(2)) .. ',' .. getFontSize()", "true,24", 2,
         24.0f},
        {"a closed id is refused",
         "loadFont(SANS, 24); closeFont(1); loadFont(MONO, 12); closeFont(2); result = tostring(setFont(2))", "false",
         0, 12.0f},
        {"setFont without a current font opens the font at the kept size",
         "loadFont(SANS, 24); loadFont(MONO, 12); closeFont(1); result = tostring(setFont(2))", "true", 2, 24.0f},
        {"setFontSize needs a current font",
         "local before = setFontSize(32); loadFont(SANS, 16); result = tostring(before) .. ',' .. "
         "tostring(setFontSize(32))",
         "false,true", 1, 32.0f},
        {"closing the current font leaves no current font but keeps the size",
         "loadFont(SANS, 18); loadFont(MONO, 10); closeFont(1); closeFont(1)\n"
         "result = tostring(setFont(1)) .. ',' .. getFontSize() .. ',' .. tostring(setFontSize(20))",
         "false,18,false", 0, 18.0f},
        {"after closing, the next load becomes current at its own size",
         "loadFont(SANS, 18); closeFont(1); result = tostring(loadFont(MONO, 11))", "2", 2, 11.0f},
        {"the same path loaded twice gives two ids", "result = loadFont(SANS, 16) .. ',' .. loadFont(SANS, 16)", "1,2",
         1, 16.0f},
        {"ids 0 and unknown ids are refused",
         "loadFont(SANS, 16); result = tostring(setFont(0)) .. ',' .. tostring(setFont(7))", "false,false", 1, 16.0f},
        {"a NaN size is refused everywhere",
         "local bad = loadFont(SANS, 0/0); loadFont(SANS, 16)\n"
         "result = tostring(bad) .. ',' .. tostring(setFontSize(0/0)) .. ',' .. getFontSize()",
         "nil,false,16", 1, 16.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Application fresh;
        ScriptRuntime freshScript(fresh);
        ApplicationTestPeer p(fresh, freshScript);
        ASSERT_TRUE(fresh.initialize());
        p.lua()["SANS"] = SANS_PATH;
        p.lua()["MONO"] = MONO_PATH;
        testing::internal::CaptureStderr();
        const std::string err = p.exec(c.script);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(err, "");
        EXPECT_EQ(p.eval<std::string>("result"), c.expected);
        EXPECT_EQ(p.currentFontId(), c.currentFontId);
        EXPECT_EQ(p.currentFont() != nullptr, c.currentFontId != 0);
        EXPECT_FLOAT_EQ(p.currentFontSize(), c.currentFontSize);
    }
}

TEST_F(FontsTest, FailedLoadPrintsOneLineWithThePlatformReason) {
    testing::internal::CaptureStderr();
    run("bad = loadFont('/no/such/font.ttf', 16)");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Failed to load font: /no/such/font.ttf - ", 0), 0u) << err;
    EXPECT_GT(err.size(), std::string("Failed to load font: /no/such/font.ttf - \n").size());
    EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(err.find('\n'), err.size() - 1);
    EXPECT_EQ(peer.nextFontId(), 1);
}

TEST_F(FontsTest, EachSizeIsOpenedOnceAndSizedDrawTextLeavesTheCurrentFontAlone) {
    run("loadFont(SANS, 16)");
    TTF_Font* at16 = peer.currentFont();
    run("setFontSize(24); setFontSize(16); setFontSize(24.0); drawText('x', 0, 0, 30, 1, 1, 1, 1)");
    EXPECT_EQ(peer.sizeCount(1), 3u);  // 16, 24, 30
    run("setFontSize(16)");
    EXPECT_EQ(peer.currentFont(), at16);
    run("drawText('x', 0, 0, 30, 1, 1, 1, 1)");
    EXPECT_EQ(peer.sizeCount(1), 3u);
    EXPECT_FLOAT_EQ(peer.currentFontSize(), 16.0f);
    EXPECT_EQ(peer.eval<int>("getFontHeight()"), TTF_GetFontHeight(at16));
}

TEST_F(FontsTest, WithoutACurrentFontEveryTextGlobalIsNeutral) {
    run("loadFont(SANS, 16); closeFont(1)");
    run(R"(
        local m = measureText("hello")
        result = m.width .. "," .. m.height .. "," .. getFontHeight() .. "," ..
                 measureTextToOffset("hello", 3) .. "," .. getOffsetFromX("hello", 20) .. "," ..
                 tostring(setFontSize(12))
        drawText("hello", 0, 0, 1, 1, 1, 1)
        drawText("hello", 0, 0, 1, 1, 1)
        drawText("hello", 0, 0, 20, 1, 1, 1, 1)
    )");
    EXPECT_EQ(peer.eval<std::string>("result"), "0,0,0,0,0,false");
}

TEST_F(FontsTest, MeasureTextMatchesTheFont) {
    run("loadFont(SANS, 20)");
    int w = 0, h = 0;
    TTF_GetStringSize(peer.currentFont(), "Hello, world", 0, &w, &h);
    EXPECT_EQ(peer.eval<int>("measureText('Hello, world').width"), w);
    EXPECT_EQ(peer.eval<int>("measureText('Hello, world').height"), h);
    EXPECT_EQ(peer.eval<int>("getFontHeight()"), TTF_GetFontHeight(peer.currentFont()));
}

TEST_F(FontsTest, MeasureTextToOffset) {
    run("loadFont(SANS, 16)");
    const std::string text = "Wide text";
    const int whole = widthAt(SANS_PATH, 16, text, text.size());
    struct Case {
        int offset;
        int expected;
    };
    const Case cases[] = {
        {0, 0},     {-3, 0},     {1, widthAt(SANS_PATH, 16, text, 1)}, {4, widthAt(SANS_PATH, 16, text, 4)},
        {9, whole}, {50, whole},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(peer.eval<int>("measureTextToOffset('" + text + "', " + std::to_string(c.offset) + ")"), c.expected)
            << c.offset;
    }
}

// The nearest byte boundary to x, the lower one on an exact midpoint.
TEST_F(FontsTest, GetOffsetFromXFollowsTheMidpointRule) {
    run("loadFont(MONO, 16)");
    const std::string text = "abc";
    const float w1 = static_cast<float>(widthAt(MONO_PATH, 16, text, 1));
    const float w2 = static_cast<float>(widthAt(MONO_PATH, 16, text, 2));
    const float w3 = static_cast<float>(widthAt(MONO_PATH, 16, text, 3));
    const float mid01 = w1 / 2, mid12 = (w1 + w2) / 2, mid23 = (w2 + w3) / 2;
    struct Case {
        float x;
        int expected;
    };
    const Case cases[] = {
        {-5, 0}, {0, 0},        {mid01 - 0.5f, 0},  {mid01, 0}, {mid01 + 0.5f, 1},
        {w1, 1}, {mid12, 1},    {mid12 + 0.25f, 2}, {mid23, 2}, {mid23 + 0.25f, 3},
        {w3, 3}, {w3 + 100, 3},
    };
    for (const Case& c : cases) {
        peer.lua()["X"] = c.x;
        EXPECT_EQ(peer.eval<int>("getOffsetFromX('abc', X)"), c.expected) << "x = " << c.x;
    }
    EXPECT_EQ(peer.eval<int>("getOffsetFromX('', 50)"), 0);
}

class DrawTextTest : public FontsTest {
protected:
    void clear() {
        SDL_SetRenderDrawColor(peer.renderer(), 0, 0, 0, 255);
        SDL_RenderClear(peer.renderer());
    }

    // Pixels of exactly this colour in the band where text was drawn.
    int inked(const Rgba& colour, int y = 100, int height = 60) {
        PixelBuffer pixels(peer.renderer());
        return pixels.count(colour, 100, y, 300, height);
    }
};

TEST_F(DrawTextTest, TheThreeFormsDrawInTheirColours) {
    run("loadFont(SANS, 32)");
    clear();
    run("drawText('HHHH', 100, 100, 1, 0.5, 0)");
    EXPECT_GT(inked({255, 127, 0, 255}), 50);
    clear();
    run("drawText('HHHH', 100, 100, 0, 1, 0, 1)");
    EXPECT_GT(inked({0, 255, 0, 255}), 50);
    EXPECT_EQ(inked({0, 255, 0, 255}, 0, 100), 0);  // nothing above the given y

    // The alpha of the two forms that take one blends the text in.
    for (const char* halfGreen :
         {"drawText('HHHH', 100, 100, 0, 1, 0, 0.5)", "drawText('HHHH', 100, 100, 32, 0, 1, 0, 0.5)"}) {
        clear();
        run(halfGreen);
        EXPECT_GT(inked({0, 127, 0, 255}), 50) << halfGreen;
        EXPECT_EQ(inked({0, 255, 0, 255}), 0) << halfGreen;
    }

    // The sized form draws bigger glyphs without changing the current size.
    clear();
    run("drawText('HHHH', 100, 100, 0, 0, 1, 1)");
    const int at32 = inked({0, 0, 255, 255});
    clear();
    run("drawText('HHHH', 100, 100, 12, 0, 0, 1, 1)");
    const int at12 = inked({0, 0, 255, 255});
    EXPECT_GT(at12, 10);
    EXPECT_LT(at12 * 3, at32);
    EXPECT_FLOAT_EQ(peer.currentFontSize(), 32.0f);
}

// Nothing is drawn without a current font, and the first text drawn or field
// created says so, once.
TEST_F(DrawTextTest, NothingIsDrawnWithoutACurrentFont) {
    clear();
    testing::internal::CaptureStderr();
    run("drawText('HHHH', 100, 100, 1, 1, 1); drawText('HHHH', 100, 100, 20, 1, 1, 1, 1)");
    run("createTextWidget({})");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No font loaded: text draws nothing until loadFont succeeds\n");
    EXPECT_EQ(inked({0, 0, 0, 255}), 300 * 60);
}

TEST_F(DrawTextTest, AFieldWithoutAFontSaysSoAndTextWithOneDoesNot) {
    testing::internal::CaptureStderr();
    run("createTextWidget({})");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No font loaded: text draws nothing until loadFont succeeds\n");
    Application fresh;
    ScriptRuntime freshScript(fresh);
    ApplicationTestPeer p(fresh, freshScript);
    ASSERT_TRUE(fresh.initialize());
    p.lua()["SANS"] = SANS_PATH;
    testing::internal::CaptureStderr();
    EXPECT_EQ(p.exec("loadFont(SANS, 16); drawText('a', 0, 0, 1, 1, 1); createTextWidget({})"), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(DrawTextTest, EmptyTextDrawsNothingVisible) {
    run("loadFont(SANS, 32)");
    clear();
    run("drawText('', 100, 100, 1, 1, 1)");
    EXPECT_EQ(inked({0, 0, 0, 255}), 300 * 60);
}

// A size that changes smoothly opens a new size every frame; the registry
// keeps a bounded number of them, closing the least recently used one at a
// time, never the current one, and opens a closed one again when asked.
TEST_F(DrawTextTest, SizesThatChangeEveryFrameKeepMemoryBounded) {
    run("loadFont(SANS, 16)");
    run("drawText('pulse', 0, 0, 20, 1, 1, 1, 1)");  // SDL_ttf's own state for the sized form
    const std::size_t before = heapInUse();
    run("for i = 1, 600 do drawText('Pulsing label', 100, 100, 20 + i / 75, 1, 1, 1, 1) end");
    const std::size_t grown = heapInUse() - before;
    // Each size holds its glyphs and caches, some 170 KiB here: all 600
    // kept took over 100 MiB.
    EXPECT_LT(grown, std::size_t{24} << 20) << grown / 1024 << " KiB for 600 sizes";
    EXPECT_EQ(peer.fonts().sizeCount(), FontRegistry::KEPT_SIZES);
    EXPECT_EQ(peer.sizeCount(1), FontRegistry::KEPT_SIZES);
    EXPECT_FLOAT_EQ(peer.currentFontSize(), 16.0f);
    EXPECT_EQ(peer.eval<int>("getFontHeight()"), TTF_GetFontHeight(peer.currentFont()));

    // A size closed long ago draws as it did.
    clear();
    run("drawText('HHHH', 100, 100, 20 + 1 / 75, 1, 1, 1, 1)");
    const int reopened = inked({255, 255, 255, 255});
    EXPECT_GT(reopened, 20);
    clear();
    run("drawText('HHHH', 100, 100, 20 + 1 / 75, 1, 1, 1, 1)");
    EXPECT_EQ(inked({255, 255, 255, 255}), reopened);
}

}  // namespace
