// The text objects kept between frames: a string is kept from its second
// draw, and a kept one draws the pixels a new one would, whatever was drawn
// before it; the bounds hold, the least recently drawn going first, one at a
// time; and an object goes with its font, however the font closes, with
// nothing left behind once the cache is gone.
#include "support/TestSupport.h"
#include "text/FontRegistry.h"
#include "text/TextCache.h"
#include "text/TextService.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::PixelBuffer;
using testsupport::Rgba;

// The pixels of the top-left 300 by 80 of the target.
std::vector<Rgba> topLeft(SDL_Renderer* renderer) { return PixelBuffer(renderer).rows(300, 80); }

void clearBlack(SDL_Renderer* renderer) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
}

// A draw as SDL_ttf makes it without the cache: a new object, shaped, drawn
// and destroyed.
void drawFresh(TTF_TextEngine* engine, TTF_Font* font, const std::string& text, float x, float y, SDL_Color color,
               Uint32 script) {
    TTF_Text* object = TTF_CreateText(engine, font, text.data(), text.size());
    ASSERT_NE(object, nullptr);
    if (script != 0) TTF_SetTextScript(object, script);
    TTF_SetTextColor(object, color.r, color.g, color.b, color.a);
    TTF_DrawRendererText(object, textservice::textPixel(x), textservice::textPixel(y));
    TTF_DestroyText(object);
}

// Draws a string twice, so that it is kept.
void drawKept(TextCache& cache, TTF_Font* font, const std::string& text, float x = 0.0f, float y = 0.0f,
              SDL_Color color = {255, 255, 255, 255}, Uint32 script = 0) {
    cache.draw(font, text, x, y, color, script);
    cache.draw(font, text, x, y, color, script);
}

// Each draw, made twice after all those above it, gives the pixels of a new
// object: the same bytes in another font, another script, another colour
// or at another place never draw what was kept for the earlier draw.
TEST(TextCache, AKeptObjectDrawsThePixelsOfANewOne) {
    testsupport::Graphics gfx;
    ASSERT_TRUE(gfx.ok());
    const FontHandle larger = testsupport::openFont(testsupport::SANS_PATH, 24.0f);
    ASSERT_TRUE(larger);
    const Uint32 arabic = TTF_StringToTag("Arab");
    const Uint32 latin = TTF_StringToTag("Latn");
    const std::string salam = "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85";
    struct Draw {
        TTF_Font* font;
        std::string text;
        float x, y;
        SDL_Color color;
        Uint32 script;
        std::size_t kept;  // objects kept after the draw
    };
    const std::vector<Draw> draws = {
        {gfx.font, "Wave", 10.0f, 10.0f, {255, 255, 255, 255}, 0, 1},
        {gfx.font, "Wave", 10.0f, 10.0f, {255, 255, 255, 255}, 0, 1},
        {gfx.font, "Wave", 40.7f, 30.2f, {255, 255, 255, 255}, 0, 1},
        {gfx.font, "Wave", 10.0f, 10.0f, {255, 40, 0, 255}, 0, 1},
        {gfx.font, "Wave", 10.0f, 10.0f, {0, 200, 255, 128}, 0, 1},
        {larger->ttf(), "Wave", 10.0f, 10.0f, {255, 255, 255, 255}, 0, 2},
        {gfx.font, "Wave", 10.0f, 10.0f, {255, 255, 255, 255}, 0, 2},
        {gfx.font, "Wav", 10.0f, 10.0f, {255, 255, 255, 255}, 0, 3},
        {gfx.font, salam, 10.0f, 10.0f, {255, 255, 255, 255}, arabic, 4},
        {gfx.font, salam, 10.0f, 10.0f, {255, 255, 255, 255}, latin, 5},
        {gfx.font, salam, 10.0f, 10.0f, {255, 255, 255, 255}, arabic, 5},
    };
    TextCache cache(gfx.engine);
    for (std::size_t i = 0; i < draws.size(); ++i) {
        const Draw& d = draws[i];
        cache.draw(d.font, d.text, d.x, d.y, d.color, d.script);
        clearBlack(gfx.renderer);
        cache.draw(d.font, d.text, d.x, d.y, d.color, d.script);
        const std::vector<Rgba> kept = topLeft(gfx.renderer);
        clearBlack(gfx.renderer);
        drawFresh(gfx.engine, d.font, d.text, d.x, d.y, d.color, d.script);
        EXPECT_EQ(kept, topLeft(gfx.renderer)) << "draw " << i;
        EXPECT_EQ(cache.size(), d.kept) << "draw " << i;
    }
    // The script matters for these bytes, so the last draws checked a key.
    clearBlack(gfx.renderer);
    drawFresh(gfx.engine, gfx.font, salam, 10.0f, 10.0f, {255, 255, 255, 255}, latin);
    const std::vector<Rgba> inLatin = topLeft(gfx.renderer);
    clearBlack(gfx.renderer);
    drawFresh(gfx.engine, gfx.font, salam, 10.0f, 10.0f, {255, 255, 255, 255}, arabic);
    EXPECT_NE(inLatin, topLeft(gfx.renderer));
}

// Nothing without an engine, a font or bytes; an object that could not be
// kept is still drawn.
TEST(TextCache, DrawsWhatItCannotKeepAndNothingWithoutAFont) {
    testsupport::Graphics gfx;
    ASSERT_TRUE(gfx.ok());
    const auto drawsInk = [&](TextCache& cache, TTF_Font* font, const std::string& text) {
        clearBlack(gfx.renderer);
        cache.draw(font, text, 10.0f, 10.0f, {255, 255, 255, 255});
        const PixelBuffer pixels(gfx.renderer);
        return pixels.count({0, 0, 0, 255}, 0, 0, 300, 80) < 300 * 80;
    };
    TextCache detached(nullptr);
    EXPECT_FALSE(drawsInk(detached, gfx.font, "text"));
    TextCache cache(gfx.engine);
    EXPECT_FALSE(drawsInk(cache, nullptr, "text"));
    EXPECT_FALSE(drawsInk(cache, gfx.font, ""));
    EXPECT_EQ(cache.size(), 0u);
    const std::string tooLong = "A" + std::string(TextCache::MAX_TEXT_BYTES, ' ');
    EXPECT_TRUE(drawsInk(cache, gfx.font, tooLong));
    EXPECT_TRUE(drawsInk(cache, gfx.font, tooLong));
    EXPECT_FALSE(cache.holds(gfx.font, tooLong));
    EXPECT_EQ(cache.size(), 0u);

    // A string is kept when drawn again while it is among the last MAX_SEEN
    // drawn once.
    EXPECT_TRUE(drawsInk(cache, gfx.font, "once"));
    EXPECT_FALSE(cache.holds(gfx.font, "once"));
    for (std::size_t i = 0; i < TextCache::MAX_SEEN; ++i)
        cache.draw(gfx.font, std::to_string(i), 0.0f, 0.0f, {255, 255, 255, 255});
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_TRUE(drawsInk(cache, gfx.font, "once"));
    EXPECT_FALSE(cache.holds(gfx.font, "once")) << "forgotten since its first draw";
    EXPECT_TRUE(drawsInk(cache, gfx.font, "once"));
    EXPECT_TRUE(cache.holds(gfx.font, "once"));
}

// At most MAX_TEXTS objects and MAX_BYTES bytes: a new object pushes out the
// least recently drawn one, and only as many as it needs.
TEST(TextCache, BoundsPushOutTheLeastRecentlyDrawnOneAtATime) {
    testsupport::Graphics gfx;
    ASSERT_TRUE(gfx.ok());
    TextCache cache(gfx.engine);
    const auto draw = [&](const std::string& text) { drawKept(cache, gfx.font, text); };
    const auto label = [](std::size_t i) { return "label " + std::to_string(i); };
    for (std::size_t i = 0; i < TextCache::MAX_TEXTS; ++i) draw(label(i));
    ASSERT_EQ(cache.size(), TextCache::MAX_TEXTS);
    draw(label(0));  // the oldest, drawn again, becomes the newest
    draw("one more");
    EXPECT_EQ(cache.size(), TextCache::MAX_TEXTS);
    EXPECT_TRUE(cache.holds(gfx.font, label(0)));
    EXPECT_FALSE(cache.holds(gfx.font, label(1)));
    EXPECT_TRUE(cache.holds(gfx.font, label(2)));
    EXPECT_TRUE(cache.holds(gfx.font, "one more"));

    // Texts of MAX_TEXT_BYTES fill the bytes with fewer objects: the next one
    // pushes out just the oldest of them.
    TextCache bytes(gfx.engine);
    const std::size_t fit = TextCache::MAX_BYTES / TextCache::MAX_TEXT_BYTES;
    const auto big = [](std::size_t i) { return std::to_string(i) + std::string(TextCache::MAX_TEXT_BYTES - 4, '.'); };
    for (std::size_t i = 0; i <= fit; ++i) drawKept(bytes, gfx.font, big(i));
    EXPECT_EQ(bytes.size(), fit);
    EXPECT_LE(bytes.bytes(), TextCache::MAX_BYTES);
    EXPECT_FALSE(bytes.holds(gfx.font, big(0)));
    EXPECT_TRUE(bytes.holds(gfx.font, big(1)));
    EXPECT_TRUE(bytes.holds(gfx.font, big(fit)));
}

// A font's objects go when SDL_ttf closes it: closed by its last owner, or
// by the registry when the script closes it or the registry lets its size
// go. Drawing with a font opened afterwards (maybe where the closed one was)
// draws that font's glyphs. Under AddressSanitizer this also shows that no
// object outlives its font and that a cache gone first leaves no cleanup
// behind on the fonts it kept objects of.
TEST(TextCache, ObjectsGoWithTheirFont) {
    testsupport::Graphics gfx;
    ASSERT_TRUE(gfx.ok());
    const SDL_Color white{255, 255, 255, 255};
    TextCache cache(gfx.engine);
    drawKept(cache, gfx.font, "stays");

    FontHandle handle = testsupport::openFont(testsupport::SANS_PATH, 30.0f);
    ASSERT_TRUE(handle);
    drawKept(cache, handle->ttf(), "goes");
    drawKept(cache, handle->ttf(), "also goes");
    ASSERT_EQ(cache.size(), 3u);
    handle.reset();
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.bytes(), std::string("stays").size());
    EXPECT_TRUE(cache.holds(gfx.font, "stays"));

    handle = testsupport::openFont(testsupport::SANS_PATH, 12.0f);
    ASSERT_TRUE(handle);
    cache.draw(handle->ttf(), "goes", 10.0f, 10.0f, white);
    clearBlack(gfx.renderer);
    cache.draw(handle->ttf(), "goes", 10.0f, 10.0f, white);
    const std::vector<Rgba> kept = topLeft(gfx.renderer);
    clearBlack(gfx.renderer);
    drawFresh(gfx.engine, handle->ttf(), "goes", 10.0f, 10.0f, white, 0);
    EXPECT_EQ(kept, topLeft(gfx.renderer));
    handle.reset();
    EXPECT_EQ(cache.size(), 1u) << "a font opened where a closed one was is watched as well";

    FontRegistry fonts;
    const auto id = fonts.loadFont(testsupport::SANS_PATH, 20.0f);
    ASSERT_TRUE(id);
    drawKept(cache, fonts.getCurrentFont(), "closed by the script");
    fonts.closeFont(*id);
    EXPECT_EQ(cache.size(), 1u);

    const auto other = fonts.loadFont(testsupport::SANS_PATH, 20.0f);
    ASSERT_TRUE(other);
    drawKept(cache, fonts.getOrCreateFontAtSize(*other, 7.0f), "size let go");
    for (std::size_t i = 0; i < FontRegistry::KEPT_SIZES; ++i)
        fonts.getOrCreateFontAtSize(*other, 30.0f + static_cast<float>(i));
    EXPECT_EQ(fonts.sizeCount(*other), FontRegistry::KEPT_SIZES);
    EXPECT_EQ(cache.size(), 1u) << "the objects of the size the registry closed went with it";

    // The cache goes before the fonts it kept objects of.
    auto early = std::make_unique<TextCache>(gfx.engine);
    drawKept(*early, fonts.getCurrentFont(), "left behind");
    early.reset();
    fonts.closeAll();
}

}  // namespace
