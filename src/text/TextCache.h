// TextCache: the text objects of one text engine kept between frames, so a
// string drawn again in the same font draws the glyphs shaped before instead
// of shaping them again.
//
// SDL_ttf's text object (TTF_Text) holds a copy of its bytes, their layout
// (HarfBuzz's shaping into glyphs and positions, line breaks, clusters) and
// the engine's quads into the glyph atlas. What decides that layout is the
// font (a TTF_Font is one face at one size; a change to its size, style or
// direction makes SDL_ttf lay out its objects again by itself), the bytes and
// the script the object is shaped in; so those are the key. The colour is
// not: the renderer engine reads it at each draw (TTF_SetTextColor only
// stores four floats), so a kept object takes the colour of every draw, and
// where it is drawn comes with each draw too. A kept object so draws the
// pixels a new one would; measuring never goes through here.
//
// A string is kept from its second draw on: the first goes through an object
// made for that one draw, and leaves the hash of its key among the last
// MAX_SEEN strings drawn once. So strings that change every frame (a
// counter, a clock) never fill the cache with objects that are never drawn
// again and push out those that are.
//
// Bounds: at most MAX_TEXTS objects holding at most MAX_BYTES bytes of text
// together; a new one that does not fit pushes out the least recently drawn,
// one at a time, until it does. A text longer than MAX_TEXT_BYTES is never
// kept, nor one whose object could not be drawn. An object takes about 250
// bytes of heap per glyph and 700 more (its layout, its engine's quads and
// the entry here; measured with DejaVu Sans by bench/text_cache_bench.cpp),
// and a glyph takes at least a byte of text, so the cache holds at most
// about 20 MB: 13 MB with MAX_TEXTS short labels, 16 MB with MAX_BYTES in
// strings of a kilobyte; the hashes of the strings drawn once take 0.5 MB.
//
// An object belongs to its font: the cache sets a property with a cleanup on
// every font it keeps objects of (TTF_GetFontProperties), and SDL_ttf runs
// that cleanup when it closes the font, whoever closes it; the font's objects
// are destroyed then. A font the font registry lets go of (a size it no
// longer keeps, a font the script closed) so takes its objects with it once
// no text field draws with it any more. Objects hold glyphs of the engine's
// atlas: the cache must go before its engine.
#pragma once

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <cstddef>
#include <deque>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

class TextCache {
public:
    static constexpr std::size_t MAX_TEXTS = 4096;
    static constexpr std::size_t MAX_BYTES = std::size_t{64} << 10;
    static constexpr std::size_t MAX_TEXT_BYTES = std::size_t{16} << 10;
    static constexpr std::size_t MAX_SEEN = 2 * MAX_TEXTS;

    // Draws with `engine`, which must outlive the cache.
    explicit TextCache(TTF_TextEngine* engine);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // Draws `text` in `font` with its top-left corner at the whole pixel at or
    // above and left of (x, y) (textservice::textPixel), shaped in `script`
    // (an ISO 15924 tag; 0 lets SDL_ttf take the script of the first
    // character that has one). Nothing without a font or bytes.
    void draw(TTF_Font* font, std::string_view text, float x, float y, SDL_Color color, Uint32 script = 0);

    // Observers for tests and benchmarks: the objects kept, their bytes of
    // text, and whether one is kept for these glyphs.
    std::size_t size() const { return entries.size(); }
    std::size_t bytes() const { return keptBytes; }
    bool holds(TTF_Font* font, std::string_view text, Uint32 script = 0) const;

private:
    struct Key {
        TTF_Font* font;
        Uint32 script;
        std::string_view text;
        bool operator==(const Key& other) const;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    // The index's key views `text`, which no entry changes after it is made.
    struct Entry {
        TTF_Font* font;
        Uint32 script;
        std::string text;
        TTF_Text* object;
    };
    using Entries = std::list<Entry>;

    static void SDLCALL onFontClosed(void* cache, void* font);
    bool seenBefore(const Key& key);
    bool watch(TTF_Font* font);
    void keep(TTF_Font* font, std::string_view text, Uint32 script, TTF_Text* object);
    void forget(Entries::iterator entry);
    void forgetFont(TTF_Font* font);

    TTF_TextEngine* engine;
    // The name of the font property that ties a font to this cache.
    std::string propertyName;
    // Most recently drawn first.
    Entries entries;
    std::unordered_map<Key, Entries::iterator, KeyHash> index;
    std::size_t keptBytes = 0;
    // The hashes of the keys of strings drawn once, oldest first.
    std::unordered_set<std::size_t> seen;
    std::deque<std::size_t> seenOrder;
    // The fonts whose property is set, with how many objects of each are kept.
    std::unordered_map<TTF_Font*, std::size_t> watchedFonts;
};
