// The text objects kept between frames (see TextCache.h).
#include "text/TextCache.h"

#include "text/FallbackFonts.h"
#include "text/TextService.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

bool TextCache::Key::operator==(const Key& other) const {
    return font == other.font && script == other.script && text == other.text;
}

// The bytes eight at a time, each word multiplied in, with the font, the
// script and the size to start from: about half of what std::hash of the
// string costs on the short labels drawn thousands of times a frame.
std::size_t TextCache::KeyHash::operator()(const Key& key) const {
    constexpr std::uint64_t MULTIPLIER = 0x9e3779b97f4a7c15u;
    std::uint64_t hash = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key.font)) ^
                         (std::uint64_t{key.script} << 32) ^ key.text.size();
    const char* bytes = key.text.data();
    std::size_t left = key.text.size();
    for (; left >= 8; bytes += 8, left -= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, 8);
        hash = (hash ^ word) * MULTIPLIER;
        hash ^= hash >> 32;
    }
    std::uint64_t tail = 0;
    if (left > 0) std::memcpy(&tail, bytes, left);
    hash = (hash ^ tail) * MULTIPLIER;
    return static_cast<std::size_t>(hash ^ (hash >> 32));
}

TextCache::TextCache(TTF_TextEngine* e)
    : engine(e), propertyName("luahost.text_cache." + std::to_string(reinterpret_cast<std::uintptr_t>(this))) {}

// The objects go first; clearing each font's property then runs its cleanup,
// which finds nothing more of the font to drop.
TextCache::~TextCache() {
    for (Entry& entry : entries) TTF_DestroyText(entry.object);
    entries.clear();
    index.clear();
    const auto fonts = std::move(watchedFonts);
    watchedFonts.clear();
    for (const auto& watched : fonts) SDL_ClearProperty(TTF_GetFontProperties(watched.first), propertyName.c_str());
}

void TextCache::draw(TTF_Font* font, std::string_view text, float x, float y, SDL_Color color, Uint32 script) {
    if (!engine || !font || text.empty()) return;
    const float left = textservice::textPixel(x);
    const float top = textservice::textPixel(y);
    const Key key{font, script, text};
    const auto found = index.find(key);
    if (found != index.end()) {
        entries.splice(entries.begin(), entries, found->second);
        TTF_Text* object = found->second->object;
        TTF_SetTextColor(object, color.r, color.g, color.b, color.a);
        TTF_DrawRendererText(object, left, top);
        return;
    }
    fallbackfonts::cover(font, text);
    TTF_Text* object = TTF_CreateText(engine, font, text.data(), text.size());
    if (!object) return;
    if (script != 0) TTF_SetTextScript(object, script);
    TTF_SetTextColor(object, color.r, color.g, color.b, color.a);
    if (TTF_DrawRendererText(object, left, top) && text.size() <= MAX_TEXT_BYTES && seenBefore(key) && watch(font)) {
        keep(font, text, script, object);
    } else {
        TTF_DestroyText(object);
    }
}

bool TextCache::holds(TTF_Font* font, std::string_view text, Uint32 script) const {
    return index.count(Key{font, script, text}) != 0;
}

// Whether the string was drawn once lately; if not, it now has been, and the
// oldest string drawn once is forgotten when there are too many.
bool TextCache::seenBefore(const Key& key) {
    const std::size_t hash = KeyHash{}(key);
    if (seen.count(hash) != 0) return true;
    if (seenOrder.size() >= MAX_SEEN) {
        seen.erase(seenOrder.front());
        seenOrder.pop_front();
    }
    seen.insert(hash);
    seenOrder.push_back(hash);
    return false;
}

void SDLCALL TextCache::onFontClosed(void* cache, void* font) {
    static_cast<TextCache*>(cache)->forgetFont(static_cast<TTF_Font*>(font));
}

// Sets this cache's property on `font` once; false when SDL cannot (it then
// runs the cleanup at once, which finds nothing to drop).
bool TextCache::watch(TTF_Font* font) {
    if (watchedFonts.count(font) != 0) return true;
    if (!SDL_SetPointerPropertyWithCleanup(TTF_GetFontProperties(font), propertyName.c_str(), font, &onFontClosed,
                                           this))
        return false;
    watchedFonts.emplace(font, 0);
    return true;
}

// Makes room for the new object, the least recently drawn out first, one at
// a time, then keeps it as the most recently drawn.
void TextCache::keep(TTF_Font* font, std::string_view text, Uint32 script, TTF_Text* object) {
    while (!entries.empty() && (entries.size() >= MAX_TEXTS || keptBytes + text.size() > MAX_BYTES))
        forget(std::prev(entries.end()));
    entries.push_front(Entry{font, script, std::string(text), object});
    const Entry& entry = entries.front();
    index.emplace(Key{entry.font, entry.script, entry.text}, entries.begin());
    keptBytes += text.size();
    ++watchedFonts[font];
}

void TextCache::forget(Entries::iterator entry) {
    index.erase(Key{entry->font, entry->script, entry->text});
    keptBytes -= entry->text.size();
    --watchedFonts[entry->font];
    TTF_DestroyText(entry->object);
    entries.erase(entry);
}

// SDL_ttf is closing `font` (or this cache is letting go of it): its objects
// go, and the font is no longer watched.
void TextCache::forgetFont(TTF_Font* font) {
    const auto watched = watchedFonts.find(font);
    if (watched == watchedFonts.end()) return;
    for (auto it = entries.begin(); watched->second != 0 && it != entries.end();) {
        const auto next = std::next(it);
        if (it->font == font) forget(it);
        it = next;
    }
    watchedFonts.erase(font);
}
