// The glyph face (see GlyphFace.h): the checks that it may mirror a font,
// opening the font's bytes with FreeType and HarfBuzz, each glyph's ink as
// SDL_ttf takes it, and shaping a run of a line as SDL_ttf shapes it.
#include "text/GlyphFace.h"

#include "base/Utf8.h"
#include "text/FallbackFonts.h"
#include "text/ScriptRules.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

using utf8::isContinuation;

// The load flags SDL_ttf uses with its default hinting.
constexpr FT_Int32 LOAD_FLAGS = FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL;

// The SDL_ttf releases whose placement rules GlyphFace and LongLineLayout
// were checked against (see GlyphFace.h for what to do on an upgrade).
// Another release may place glyphs otherwise, or add a font setting that
// changes every advance (character spacing, for one) and that the checks
// in GlyphFace::mirror do not know of.
constexpr int CHECKED_SDL_TTF_RELEASES[] = {SDL_VERSIONNUM(3, 2, 2)};
// How many characters of a fallback font are compared with SDL_ttf's.
constexpr std::size_t CHECKED_FALLBACK_CHARACTERS = 95;

bool runsCheckedSdlTtf() {
    const int running = TTF_Version();
    return std::find(std::begin(CHECKED_SDL_TTF_RELEASES), std::end(CHECKED_SDL_TTF_RELEASES), running) !=
           std::end(CHECKED_SDL_TTF_RELEASES);
}

// Whether SDL_ttf uses the HarfBuzz and FreeType this program links: other
// versions may shape or hint otherwise.
bool sameLibrariesAsSdlTtf(FT_Library library) {
    int ttf[3] = {};
    TTF_GetHarfBuzzVersion(&ttf[0], &ttf[1], &ttf[2]);
    unsigned hb[3] = {};
    hb_version(&hb[0], &hb[1], &hb[2]);
    for (int i = 0; i < 3; ++i) {
        if (ttf[i] != static_cast<int>(hb[i])) return false;
    }
    int ft[3] = {};
    TTF_GetFreeTypeVersion(&ttf[0], &ttf[1], &ttf[2]);
    FT_Library_Version(library, &ft[0], &ft[1], &ft[2]);
    return std::equal(std::begin(ttf), std::end(ttf), std::begin(ft));
}

// A glyph the shaper adds to a cluster that has one already, which moves
// nothing and draws nothing.
bool isEmptyJoined(std::int32_t advance, const GlyphFace::Glyph& g) {
    return advance == 0 && g.left == 0 && g.right == 0 && g.inRow;
}

// The characters whose glyphs are compared with SDL_ttf's when a face is
// opened: printable ASCII for a font's own face, which must have them all;
// for a fallback font, which may have none of them, the first characters it
// has from the space on.
std::vector<Uint32> checkedCharacters(FT_Face face, bool fallback) {
    std::vector<Uint32> characters;
    if (!fallback) {
        for (Uint32 c = ' '; c <= '~'; ++c) characters.push_back(c);
        return characters;
    }
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0 && characters.size() < CHECKED_FALLBACK_CHARACTERS;
         c = FT_Get_Next_Char(face, c, &index)) {
        if (c >= ' ') characters.push_back(static_cast<Uint32>(c));
    }
    return characters;
}

}  // namespace

struct GlyphFace::Library {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;

    ~Library() {
        if (font) hb_font_destroy(font);
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

GlyphFace::~GlyphFace() = default;

std::unique_ptr<GlyphFace> GlyphFace::mirror(TTF_Font* font, std::shared_ptr<const std::string> file) {
    if (!font || !file || file->empty()) return nullptr;
    // Only what the host leaves at SDL_ttf's defaults is reproduced.
    const bool plain = TTF_GetFontStyle(font) == TTF_STYLE_NORMAL && TTF_GetFontOutline(font) == 0 &&
                       TTF_GetFontHinting(font) == TTF_HINTING_NORMAL && TTF_GetFontKerning(font) &&
                       !TTF_GetFontSDF(font) && TTF_GetFontDirection(font) == TTF_DIRECTION_INVALID &&
                       TTF_GetFontScript(font) == 0 && TTF_FontIsScalable(font);
    if (!plain) return nullptr;
    std::unique_ptr<GlyphFace> face(new GlyphFace());
    face->file = std::move(file);
    face->fallsBack = fallbackfonts::isEnabled(font);
    if (!face->open(font, *face->file, TTF_GetFontHeight(font), false)) return nullptr;
    // Each fallback font, its glyphs placed in the font's row; one that
    // cannot be mirrored makes the runs that reach it declined.
    const std::vector<FontHandle>& borrowed = fallbackfonts::of(font);
    for (std::size_t i = 0; i < borrowed.size() && i < MAX_FALLBACKS; ++i) {
        std::unique_ptr<GlyphFace> fallback(new GlyphFace());
        fallback->file = borrowed[i]->file();
        const bool mirrored = fallback->file && fallback->open(borrowed[i]->ttf(), *fallback->file, face->height, true);
        face->fallbacks.push_back(mirrored ? std::move(fallback) : nullptr);
    }
    return face;
}

bool GlyphFace::open(TTF_Font* font, std::string_view bytes, int rowHeight, bool fallback) {
    if (!runsCheckedSdlTtf()) return false;
    lib = std::make_unique<Library>();
    if (FT_Init_FreeType(&lib->library) != 0) return false;
    if (!sameLibrariesAsSdlTtf(lib->library)) return false;
    if (FT_New_Memory_Face(lib->library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                           static_cast<FT_Long>(bytes.size()), 0, &lib->face) != 0) {
        return false;
    }
    // Colour glyphs load with other flags in SDL_ttf.
    if (FT_HAS_COLOR(lib->face)) return false;
    int hdpi = 0;
    int vdpi = 0;
    TTF_GetFontDPI(font, &hdpi, &vdpi);
    const auto charSize = static_cast<FT_F26Dot6>(std::lround(TTF_GetFontSize(font) * 64.0f));
    if (FT_Set_Char_Size(lib->face, 0, charSize, static_cast<FT_UInt>(hdpi), static_cast<FT_UInt>(vdpi)) != 0) {
        return false;
    }
    ascent = TTF_GetFontAscent(font);
    height = rowHeight;
    lib->font = hb_ft_font_create(lib->face, nullptr);
    hb_ft_font_set_load_flags(lib->font, LOAD_FLAGS);
    const auto glyphCount = static_cast<std::size_t>(std::max<FT_Long>(lib->face->num_glyphs, 0));
    glyphs.assign(glyphCount, Glyph{});
    measured.assign(glyphCount, false);
    // Glyphs as SDL_ttf itself reports them: ink, and the advance in whole
    // pixels. Any difference means the two faces differ. The font's own face
    // must have every printable ASCII character; a fallback font, which may
    // have none, is checked on the first characters it has.
    const std::vector<Uint32> checked = checkedCharacters(lib->face, fallback);
    for (const Uint32 c : checked) {
        hb_codepoint_t id = 0;
        int minx = 0;
        int maxx = 0;
        int miny = 0;
        int maxy = 0;
        int advance = 0;
        if (!hb_font_get_nominal_glyph(lib->font, static_cast<hb_codepoint_t>(c), &id)) return false;
        if (!TTF_GetGlyphMetrics(font, static_cast<Uint32>(c), &minx, &maxx, &miny, &maxy, &advance)) return false;
        const Glyph& g = glyph(id);
        if (g.left != minx || g.right != maxx || g.top != maxy || g.bottom != miny || ceilPixel(g.advance) != advance) {
            return false;
        }
    }
    return !checked.empty();
}

const GlyphFace::Glyph& GlyphFace::glyph(std::uint32_t id) const {
    static const Glyph NONE;
    const std::uint32_t tag = id >> TAG_SHIFT;
    if (tag != 0) {
        const GlyphFace* fallback = tag <= fallbacks.size() ? fallbacks[tag - 1].get() : nullptr;
        return fallback ? fallback->glyph(id & GLYPH_MASK) : NONE;
    }
    if (id >= glyphs.size()) return NONE;
    if (!measured[id]) {
        glyphs[id] = measure(id);
        measured[id] = true;
    }
    return glyphs[id];
}

// The ink SDL_ttf takes for a glyph: the bitmap's when the slot has one,
// else the hinted outline's box in whole pixels.
GlyphFace::Glyph GlyphFace::measure(std::uint32_t id) const {
    Glyph g;
    g.advance = hb_font_get_glyph_h_advance(lib->font, id);
    if (FT_Load_Glyph(lib->face, id, LOAD_FLAGS) != 0) return g;
    const FT_GlyphSlot slot = lib->face->glyph;
    if (slot->bitmap_left != 0 || slot->bitmap_top != 0 || slot->bitmap.rows != 0 || slot->bitmap.width != 0) {
        g.left = slot->bitmap_left;
        g.right = slot->bitmap_left + static_cast<int>(slot->bitmap.width);
        g.top = slot->bitmap_top;
        g.bottom = slot->bitmap_top - static_cast<int>(slot->bitmap.rows);
    } else {
        const FT_Glyph_Metrics& m = slot->metrics;
        g.left = floorPixel(m.horiBearingX);
        g.right = ceilPixel(m.horiBearingX + m.width);
        g.top = floorPixel(m.horiBearingY);
        g.bottom = g.top - ceilPixel(m.height);
    }
    // A glyph drawn above the ascent or below the descent makes SDL_ttf move
    // or grow the whole line.
    g.inRow = g.top <= ascent && ascent - g.bottom <= height;
    return g;
}

// The glyphs HarfBuzz shapes `font`'s way from the bytes [itemStart,
// itemEnd) of `context`, which it sees around them, in reading order, each
// tagged with `tag`; as SDL_ttf's CollectGlyphsFromFont sets the buffer up.
std::vector<GlyphFace::Shaped> GlyphFace::shapeItem(std::string_view context, std::size_t itemStart,
                                                    std::size_t itemEnd, std::uint32_t script,
                                                    std::uint32_t tag) const {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_set_language(buffer, hb_language_from_string("", -1));
    hb_buffer_set_script(buffer, static_cast<hb_script_t>(script));
    hb_buffer_add_utf8(buffer, context.data(), static_cast<int>(context.size()), static_cast<unsigned>(itemStart),
                       static_cast<int>(itemEnd - itemStart));
    hb_buffer_guess_segment_properties(buffer);
    const hb_feature_t kerning{HB_TAG('k', 'e', 'r', 'n'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
    hb_shape(lib->font, buffer, &kerning, 1);
    if (HB_DIRECTION_IS_BACKWARD(hb_buffer_get_direction(buffer))) hb_buffer_reverse(buffer);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    std::vector<Shaped> shaped(count);
    for (unsigned i = 0; i < count; ++i) {
        shaped[i] = {infos[i].cluster, infos[i].codepoint | (tag << TAG_SHIFT), positions[i].x_advance,
                     positions[i].x_offset != 0 || positions[i].y_offset != 0};
    }
    hb_buffer_destroy(buffer);
    return shaped;
}

// Replaces each run of glyphs of `shaped` that its font lacks (glyph 0) with
// the glyphs of fallback face `next`, which shapes the run's bytes (up to
// the next glyph found, or `end`) on their own, as SDL_ttf's
// CollectGlyphsWithFallbacks does; what that face lacks goes to the one
// after it. False where SDL_ttf would draw a glyph no face here mirrors: a
// fallback font this cannot mirror, or the font's own missing-glyph box.
bool GlyphFace::fillMissing(std::string_view text, std::size_t end, std::uint32_t script, std::size_t next,
                            std::vector<Shaped>& shaped) const {
    for (std::size_t i = 0; i < shaped.size(); ++i) {
        if ((shaped[i].id & GLYPH_MASK) != 0) continue;
        std::size_t j = i;
        while (j < shaped.size() && (shaped[j].id & GLYPH_MASK) == 0) ++j;
        if (next >= fallbacks.size() || !fallbacks[next]) return false;
        const std::size_t spanStart = shaped[i].cluster;
        const std::size_t spanEnd = j < shaped.size() ? shaped[j].cluster : end;
        if (spanEnd <= spanStart) return false;
        std::vector<Shaped> filled =
            fallbacks[next]->shapeItem(text.substr(spanStart, spanEnd - spanStart), 0, spanEnd - spanStart, script,
                                       static_cast<std::uint32_t>(next + 1));
        for (Shaped& g : filled) g.cluster += spanStart;
        if (!fillMissing(text, spanEnd, script, next + 1, filled)) return false;
        shaped.erase(shaped.begin() + static_cast<std::ptrdiff_t>(i), shaped.begin() + static_cast<std::ptrdiff_t>(j));
        shaped.insert(shaped.begin() + static_cast<std::ptrdiff_t>(i), filled.begin(), filled.end());
        i += filled.size() - 1;
    }
    return true;
}

bool GlyphFace::shape(std::string_view text, std::size_t from, std::size_t to, std::uint32_t script, bool textIsLine,
                      Run& run) const {
    std::size_t itemEnd = std::min(text.size(), to + SHAPING_CONTEXT);
    while (itemEnd < text.size() && isContinuation(text[itemEnd])) ++itemEnd;
    // Right to left, a kerning pair moves the glyph that comes second in
    // reading order: the glyphs of a few bytes before the run are shaped
    // with it and then left out.
    const bool backward = scriptrules::isRightToLeft(script);
    std::size_t itemStart = backward ? from - std::min(from, SHAPING_CONTEXT) : from;
    while (itemStart < from && isContinuation(text[itemStart])) ++itemStart;
    std::vector<Shaped> all = shapeItem(text, itemStart, itemEnd, script, 0);
    // What the font lacks comes from its fallback fonts, left to right only.
    const bool lacks = std::any_of(all.begin(), all.end(), [](const Shaped& g) { return g.id == 0; });
    if (lacks && fallsBack && (backward || !fillMissing(text, itemEnd, script, 0, all))) return false;
    std::size_t skipped = 0;
    while (skipped < all.size() && all[skipped].cluster < from) ++skipped;
    const Shaped* shaped = all.data() + skipped;
    const std::size_t shapedCount = all.size() - skipped;

    // One glyph per run of bytes, in order, placed by its advance alone. A
    // joiner or a tag character joins the cluster before it as a glyph of no
    // advance and no ink, which changes nothing of where or how wide the rest
    // is, so it is left out.
    std::vector<Shaped> glyphsOfRuns;
    glyphsOfRuns.reserve(shapedCount);
    bool plain = shapedCount > 0 && shaped[0].cluster == from;
    for (std::size_t i = 0; plain && i < shapedCount; ++i) {
        const Shaped& g = shaped[i];
        plain = !g.offset && g.advance >= 0;
        if (i == 0 || g.cluster > shaped[i - 1].cluster) {
            glyphsOfRuns.push_back(g);
        } else {
            plain = plain && g.cluster == shaped[i - 1].cluster && isEmptyJoined(g.advance, glyph(g.id));
        }
    }
    const std::size_t count = glyphsOfRuns.size();
    // The run ends at the last glyph start not after `to`, or, when the first
    // glyph spans past it, where that glyph ends; a glyph that reaches the
    // end of what was shaped before the end of the text cannot be known.
    std::size_t glyphsTaken = count;
    std::size_t end = itemEnd;
    if (plain && itemEnd > to) {
        glyphsTaken = 0;
        for (std::size_t i = 1; i < count && glyphsOfRuns[i].cluster <= to; ++i) glyphsTaken = i;
        if (glyphsTaken > 0) {
            end = glyphsOfRuns[glyphsTaken].cluster;
        } else {
            glyphsTaken = 1;
            end = count > 1 ? glyphsOfRuns[1].cluster : itemEnd;
            plain = end < itemEnd || (textIsLine && itemEnd == text.size());
        }
    }
    run.pens.clear();
    run.glyphs.clear();
    run.advance = 0;
    run.end = end;
    for (std::size_t i = 0; plain && i < glyphsTaken; ++i) {
        const std::size_t next = i + 1 < count ? glyphsOfRuns[i + 1].cluster : itemEnd;
        const std::size_t glyphEnd = std::min(next, end);
        for (std::size_t byte = glyphsOfRuns[i].cluster; byte < glyphEnd; ++byte) {
            run.pens.push_back(static_cast<std::int32_t>(run.advance));
            run.glyphs.push_back(byte == glyphsOfRuns[i].cluster ? glyphsOfRuns[i].id : NO_GLYPH);
        }
        run.advance += glyphsOfRuns[i].advance;
    }
    return plain;
}
