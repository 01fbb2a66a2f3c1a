// The fallback fonts of loaded fonts (see FallbackFonts.h): fontconfig's
// order of fonts per family, the fonts opened from it, and what each loaded
// font has been given.
#include "text/FallbackFonts.h"

#include "base/Utf8.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>

#ifdef LUAHOST_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace {

// The property of an enabled font that holds what it has been given.
constexpr const char* COVER_PROPERTY = "luahost.fallback_fonts";
// The characters remembered as looked up, per font: past this many (a
// script drawing every code point there is) they are forgotten and looked
// up again as they come.
constexpr std::size_t MAX_LOOKED = std::size_t{1} << 16;

// Drops the entries of `known` whose object is gone.
template <typename Map>
void forgetExpired(Map& known) {
    for (auto it = known.begin(); it != known.end();) it = it->second.expired() ? known.erase(it) : std::next(it);
}

// An installed font: its file and face, and its place in fontconfig's order.
struct Source {
    std::string path;
    int face = 0;
    std::size_t rank = 0;
};

#ifdef LUAHOST_HAVE_FONTCONFIG

// Whether a font draws its glyphs from outlines, at any size. SDL_ttf 3.2
// takes the point size of a font of bitmaps alone (Noto Color Emoji) for
// the index of one of its sizes, so such a font would draw at its own size
// (109 pixels) in text of any size, and is not used.
bool hasOutlines(FcPattern* font) {
    FcBool outline = FcTrue;
    FcPatternGetBool(font, FC_OUTLINE, 0, &outline);
    return outline == FcTrue;
}

// fontconfig's configuration and its order of fonts per family, made on
// first use and kept for the process.
class Catalog {
public:
    ~Catalog() {
        for (auto& [family, fonts] : orders) FcFontSetDestroy(fonts);
        if (config) FcConfigDestroy(config);
    }

    // The first font in the order for `family` that has `character`.
    std::optional<Source> find(const std::string& family, std::uint32_t character) {
        FcFontSet* fonts = order(family);
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            FcCharSet* characters = nullptr;
            FcChar8* path = nullptr;
            int face = 0;
            if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &characters) != FcResultMatch) continue;
            if (!FcCharSetHasChar(characters, character) || !hasOutlines(fonts->fonts[i])) continue;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &path) != FcResultMatch) continue;
            FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &face);
            return Source{reinterpret_cast<const char*>(path), face, static_cast<std::size_t>(i)};
        }
        return std::nullopt;
    }

private:
    FcFontSet* order(const std::string& family) {
        const auto known = orders.find(family);
        if (known != orders.end()) return known->second;
        if (!config) config = FcInitLoadConfigAndFonts();
        FcFontSet* fonts = config ? sortedFor(family) : nullptr;
        orders.emplace(family, fonts);
        return fonts;
    }

    // Only fonts that add characters to those before them are listed.
    FcFontSet* sortedFor(const std::string& family) const {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcFontSet* fonts = FcFontSort(config, pattern, FcTrue, nullptr, &result);
        FcPatternDestroy(pattern);
        return fonts;
    }

    FcConfig* config = nullptr;
    std::map<std::string, FcFontSet*> orders;
};

std::optional<Source> findInstalled(const std::string& family, std::uint32_t character) {
    static Catalog catalog;
    return catalog.find(family, character);
}

#else

std::optional<Source> findInstalled(const std::string&, std::uint32_t) { return std::nullopt; }

#endif

// The bytes of installed font files, for as long as a font opened from
// them is open.
FontFile installedFile(const std::string& path) {
    static std::map<std::string, std::weak_ptr<const std::string>> files;
    if (FontFile file = files[path].lock()) return file;
    std::size_t size = 0;
    const std::unique_ptr<void, decltype(&SDL_free)> data(SDL_LoadFile(path.c_str(), &size), &SDL_free);
    if (!data) return nullptr;
    auto file = std::make_shared<const std::string>(static_cast<const char*>(data.get()), size);
    forgetExpired(files);
    files[path] = file;
    return file;
}

// An installed font at a point size, opened once for every font that falls
// back to it at that size.
FontHandle openInstalled(const Source& source, float size) {
    static std::map<std::tuple<std::string, int, float>, std::weak_ptr<const OpenFont>> open;
    const auto key = std::make_tuple(source.path, source.face, size);
    if (FontHandle font = open[key].lock()) return font;
    FontFile file = installedFile(source.path);
    FontHandle font = file ? OpenFont::open(std::move(file), size, source.face) : nullptr;
    forgetExpired(open);
    open[key] = font;
    return font;
}

// What an enabled font has been given: its fallback fonts in fontconfig's
// order, and the characters looked up for it.
struct Cover {
    std::string family;
    bool hasAscii = true;
    std::vector<std::size_t> ranks;
    std::vector<FontHandle> fonts;
    std::unordered_set<std::uint32_t> looked;
    std::uint64_t generation = 0;
};

void SDLCALL dropCover(void*, void* cover) { delete static_cast<Cover*>(cover); }

Cover* coverOf(TTF_Font* font) {
    return font ? static_cast<Cover*>(SDL_GetPointerProperty(TTF_GetFontProperties(font), COVER_PROPERTY, nullptr))
                : nullptr;
}

bool hasEveryPrintableAscii(TTF_Font* font) {
    for (std::uint32_t c = ' '; c <= '~'; ++c) {
        if (!TTF_FontHasGlyph(font, c)) return false;
    }
    return true;
}

// Gives `font` the font `added`, at `rank` in fontconfig's order: SDL_ttf
// only appends, so the fonts after its place are given again after it.
void insertInOrder(TTF_Font* font, Cover& cover, std::size_t rank, FontHandle added) {
    const auto place = std::upper_bound(cover.ranks.begin(), cover.ranks.end(), rank);
    const auto index = place - cover.ranks.begin();
    for (auto later = cover.fonts.begin() + index; later != cover.fonts.end(); ++later) {
        TTF_RemoveFallbackFont(font, (*later)->ttf());
    }
    cover.ranks.insert(place, rank);
    cover.fonts.insert(cover.fonts.begin() + index, std::move(added));
    for (auto later = cover.fonts.begin() + index; later != cover.fonts.end(); ++later) {
        TTF_AddFallbackFont(font, (*later)->ttf());
    }
    ++cover.generation;
}

// Looks `character` up once: a font that lacks it, and whose fallback fonts
// lack it too, is given the first installed font that has it.
void lookUp(TTF_Font* font, Cover& cover, std::uint32_t character) {
    if (cover.looked.size() >= MAX_LOOKED) cover.looked.clear();
    if (!cover.looked.insert(character).second || TTF_FontHasGlyph(font, character)) return;
    const std::optional<Source> source = findInstalled(cover.family, character);
    if (!source) return;
    const auto given = std::find(cover.ranks.begin(), cover.ranks.end(), source->rank);
    if (given != cover.ranks.end()) return;
    if (FontHandle added = openInstalled(*source, TTF_GetFontSize(font))) {
        insertInOrder(font, cover, source->rank, std::move(added));
    }
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

namespace fallbackfonts {

void enable(TTF_Font* font) {
    if (!font || coverOf(font)) return;
    auto* cover = new Cover();
    const char* family = TTF_GetFontFamilyName(font);
    cover->family = family ? family : "";
    cover->hasAscii = hasEveryPrintableAscii(font);
    // SDL runs the cleanup itself when it cannot set the property.
    SDL_SetPointerPropertyWithCleanup(TTF_GetFontProperties(font), COVER_PROPERTY, cover, &dropCover, nullptr);
}

bool isEnabled(TTF_Font* font) { return coverOf(font) != nullptr; }

void cover(TTF_Font* font, std::string_view text) {
    Cover* given = coverOf(font);
    if (!given || (given->hasAscii && isAscii(text))) return;
    for (std::size_t pos = 0; pos < text.size();) {
        const utf8::Decoded character = utf8::decode(text, pos);
        if (character.length == 0) {
            ++pos;
            continue;
        }
        if (character.codePoint >= ' ') lookUp(font, *given, character.codePoint);
        pos += character.length;
    }
}

const std::vector<FontHandle>& of(TTF_Font* font) {
    static const std::vector<FontHandle> NONE;
    const Cover* given = coverOf(font);
    return given ? given->fonts : NONE;
}

std::uint64_t generation(TTF_Font* font) {
    const Cover* given = coverOf(font);
    return given ? given->generation : 0;
}

}  // namespace fallbackfonts
