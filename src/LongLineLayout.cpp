#include "LongLineLayout.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

namespace {

const char* const FONT_FILE_DATA = "luahost.font.file.data";
const char* const FONT_FILE_SIZE = "luahost.font.file.size";

// Bytes per chunk: an edit shapes its chunk again, so this bounds what one
// keystroke costs.
constexpr std::size_t CHUNK_BYTES = 128;
// Bytes after a chunk shaped with it, so that its last glyph gets the
// kerning of the pair it forms with the next one.
constexpr std::size_t KERNING_CONTEXT = 1;

// Printable ASCII: no control characters (a tab jumps to a stop, a line feed
// starts a row).
bool isPrintableAscii(char c) { return c >= ' ' && c <= '~'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The pixel a pen position in 1/64 pixel falls on, as SDL_ttf floors it.
int floorPixel(std::int64_t pen) { return static_cast<int>((pen & -64) / 64); }

}  // namespace

namespace longline {

void setFontFile(TTF_Font* font, const std::string* bytes) {
    const SDL_PropertiesID props = TTF_GetFontProperties(font);
    if (!props) return;
    SDL_SetPointerProperty(props, FONT_FILE_DATA, const_cast<char*>(bytes->data()));
    SDL_SetNumberProperty(props, FONT_FILE_SIZE, static_cast<Sint64>(bytes->size()));
}

}  // namespace longline

// ---------------------------------------------------------------------------
// GlyphFace

struct GlyphFace::Library {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    std::string bytes;

    ~Library() {
        if (font) hb_font_destroy(font);
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

GlyphFace::~GlyphFace() = default;

std::unique_ptr<GlyphFace> GlyphFace::mirror(TTF_Font* font) {
    if (!font) return nullptr;
    const SDL_PropertiesID props = TTF_GetFontProperties(font);
    const auto* data = static_cast<const char*>(SDL_GetPointerProperty(props, FONT_FILE_DATA, nullptr));
    const Sint64 size = SDL_GetNumberProperty(props, FONT_FILE_SIZE, 0);
    if (!data || size <= 0) return nullptr;
    // Only what the host leaves at SDL_ttf's defaults is reproduced.
    const bool plain = TTF_GetFontStyle(font) == TTF_STYLE_NORMAL && TTF_GetFontOutline(font) == 0 &&
                       TTF_GetFontHinting(font) == TTF_HINTING_NORMAL && TTF_GetFontKerning(font) &&
                       !TTF_GetFontSDF(font) && TTF_GetFontDirection(font) == TTF_DIRECTION_INVALID &&
                       TTF_GetFontScript(font) == 0 && TTF_FontIsScalable(font);
    if (!plain) return nullptr;
    std::unique_ptr<GlyphFace> face(new GlyphFace());
    if (!face->open(font, std::string(data, static_cast<std::size_t>(size)))) return nullptr;
    return face;
}

bool GlyphFace::open(TTF_Font* font, const std::string& bytes) {
    lib = std::make_unique<Library>();
    lib->bytes = bytes;
    if (FT_Init_FreeType(&lib->library) != 0) return false;
    if (FT_New_Memory_Face(lib->library, reinterpret_cast<const FT_Byte*>(lib->bytes.data()),
                           static_cast<FT_Long>(lib->bytes.size()), 0, &lib->face) != 0) {
        return false;
    }
    int hdpi = 0;
    int vdpi = 0;
    TTF_GetFontDPI(font, &hdpi, &vdpi);
    const auto charSize = static_cast<FT_F26Dot6>(std::lround(TTF_GetFontSize(font) * 64.0f));
    if (FT_Set_Char_Size(lib->face, 0, charSize, static_cast<FT_UInt>(hdpi), static_cast<FT_UInt>(vdpi)) != 0) {
        return false;
    }
    lib->font = hb_ft_font_create(lib->face, nullptr);
    hb_ft_font_set_load_flags(lib->font, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL);
    // Each printable ASCII glyph: the id HarfBuzz maps it to, its advance
    // and its ink as SDL_ttf itself reports them. A glyph SDL_ttf does not
    // have, or whose whole-pixel advance disagrees with ours, means the two
    // faces differ: decline.
    inkMinLeft = 0;
    inkMaxRight = 0;
    for (char c = ' '; c <= '~'; ++c) {
        const auto index = static_cast<std::size_t>(c);
        hb_codepoint_t id = 0;
        int minx = 0;
        int maxx = 0;
        int advance = 0;
        if (!hb_font_get_nominal_glyph(lib->font, static_cast<hb_codepoint_t>(c), &id)) return false;
        if (!TTF_GetGlyphMetrics(font, static_cast<Uint32>(c), &minx, &maxx, nullptr, nullptr, &advance)) {
            return false;
        }
        const hb_position_t hbAdvance = hb_font_get_glyph_h_advance(lib->font, id);
        if ((hbAdvance + 63) / 64 != advance) return false;
        glyphIds[index] = id;
        glyphs[index] = Glyph{minx, maxx, hbAdvance};
        inkMinLeft = std::min(inkMinLeft, minx);
        inkMaxRight = std::max(inkMaxRight, maxx);
    }
    return true;
}

std::int64_t GlyphFace::shape(std::string_view text, std::size_t from, std::size_t to, bool latin,
                              std::vector<std::int32_t>& pens) const {
    const std::size_t itemEnd = std::min(text.size(), to + KERNING_CONTEXT);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_set_language(buffer, hb_language_from_string("", -1));
    hb_buffer_set_script(buffer, latin ? HB_SCRIPT_LATIN : HB_SCRIPT_INVALID);
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(from),
                       static_cast<int>(itemEnd - from));
    hb_buffer_guess_segment_properties(buffer);
    const hb_feature_t kerning{HB_TAG('k', 'e', 'r', 'n'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
    hb_shape(lib->font, buffer, &kerning, 1);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    std::int64_t pen = 0;
    bool plain = count == itemEnd - from;
    for (std::size_t i = 0; plain && i < to - from; ++i) {
        const char c = text[from + i];
        plain = infos[i].cluster == from + i && infos[i].codepoint == glyphIds[static_cast<std::size_t>(c)] &&
                positions[i].x_offset == 0 && positions[i].y_offset == 0 && positions[i].x_advance >= 0;
        pens.push_back(static_cast<std::int32_t>(pen));
        pen += positions[i].x_advance;
    }
    hb_buffer_destroy(buffer);
    return plain ? pen : -1;
}

// ---------------------------------------------------------------------------
// LongLineLayout

LongLineLayout::LongLineLayout(const GlyphFace& f, std::string_view line) : face(&f) { layOut(line); }

void LongLineLayout::layOut(std::string_view line) {
    length = line.size();
    chunks.clear();
    ok = std::all_of(line.begin(), line.end(), isPrintableAscii);
    if (!ok) return;
    firstLetter = static_cast<std::size_t>(std::find_if(line.begin(), line.end(), isAsciiLetter) - line.begin());
    latin = firstLetter < length;
    ok = shapeRange(line, 0, length, chunks);
    rebase();
}

bool LongLineLayout::shapeRange(std::string_view line, std::size_t from, std::size_t to,
                                std::vector<Chunk>& out) const {
    for (std::size_t start = from; start < to; start += CHUNK_BYTES) {
        const std::size_t end = std::min(to, start + CHUNK_BYTES);
        Chunk chunk;
        chunk.text.assign(line.substr(start, end - start));
        chunk.advance = face->shape(line, start, end, latin, chunk.pens);
        if (chunk.advance < 0) return false;
        out.push_back(std::move(chunk));
    }
    return true;
}

void LongLineLayout::rebase() {
    starts.resize(chunks.size());
    bases.resize(chunks.size());
    std::size_t start = 0;
    std::int64_t base = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        starts[i] = start;
        bases[i] = base;
        start += chunks[i].text.size();
        base += chunks[i].advance;
    }
}

void LongLineLayout::replace(std::string_view line, std::size_t pos, std::size_t removed, std::size_t inserted) {
    if (!ok || line.size() != length - removed + inserted) return layOut(line);
    const bool letterMoves = latin ? pos <= firstLetter : std::any_of(line.begin() + static_cast<std::ptrdiff_t>(pos),
                                                                       line.begin() + static_cast<std::ptrdiff_t>(pos + inserted),
                                                                       isAsciiLetter);
    const bool printable = std::all_of(line.begin() + static_cast<std::ptrdiff_t>(pos),
                                       line.begin() + static_cast<std::ptrdiff_t>(pos + inserted), isPrintableAscii);
    if (letterMoves || !printable || chunks.empty()) return layOut(line);
    // The chunks from the one before the edit (its last glyph kerns with the
    // first changed byte) to the one holding the edit's end are shaped anew.
    const std::size_t first = chunkOf(pos == 0 ? 0 : pos - 1);
    const std::size_t last = chunkOf(std::min(pos + removed, length - 1));
    const std::size_t from = starts[first];
    const std::size_t oldTo = starts[last] + chunks[last].text.size();
    const std::size_t to = oldTo - removed + inserted;
    std::vector<Chunk> fresh;
    length = line.size();
    if (!shapeRange(line, from, to, fresh)) {
        ok = false;
        return;
    }
    chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(first),
                 chunks.begin() + static_cast<std::ptrdiff_t>(last + 1));
    chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(first), std::make_move_iterator(fresh.begin()),
                  std::make_move_iterator(fresh.end()));
    rebase();
}

std::size_t LongLineLayout::chunkOf(std::size_t byte) const {
    const auto after = std::upper_bound(starts.begin(), starts.end(), byte);
    return static_cast<std::size_t>(after - starts.begin()) - 1;
}

std::int64_t LongLineLayout::pen(std::size_t byte) const {
    if (byte >= length) return bases.back() + chunks.back().advance;
    const std::size_t c = chunkOf(byte);
    return bases[c] + chunks[c].pens[byte - starts[c]];
}

char LongLineLayout::byteAt(std::size_t byte) const {
    const std::size_t c = chunkOf(byte);
    return chunks[c].text[byte - starts[c]];
}

// The leftmost ink of bytes [from, end) laid out on their own, 0 at most:
// SDL_ttf shifts a string right by as much. Pens only grow, so the search
// stops at the first glyph that no ink can reach left of the start from.
int LongLineLayout::inkLeft(std::size_t from, std::size_t end) const {
    const std::int64_t origin = pen(from);
    int left = 0;
    for (std::size_t i = from; i < end; ++i) {
        const int x = floorPixel(pen(i) - origin);
        if (x + face->minLeft() >= 0) break;
        left = std::min(left, x + face->glyph(byteAt(i)).left);
    }
    return left;
}

int LongLineLayout::prefixWidth(std::size_t n) const {
    if (n == 0 || chunks.empty()) return 0;
    if (latin && n <= firstLetter) return -1;
    // The last glyph of a prefix has no neighbour to kern with: its advance
    // is its own.
    const std::size_t lastByte = n - 1;
    int right = std::max(0, floorPixel(pen(lastByte) + face->glyph(byteAt(lastByte)).advance));
    for (std::size_t i = n; i-- > 0;) {
        const int x = floorPixel(pen(i));
        if (x + face->maxRight() <= right) break;
        right = std::max(right, x + face->glyph(byteAt(i)).right);
    }
    return right - inkLeft(0, n);
}

LongLineLayout::DrawStart LongLineLayout::drawStart(int clipLeft, std::size_t end) const {
    if (chunks.empty() || end == 0) return {};
    const int shift = -inkLeft(0, end);
    // The last byte whose glyph, and every one before it, has all its ink
    // left of the clip.
    const std::int64_t limit = static_cast<std::int64_t>(clipLeft - shift - face->maxRight()) * 64;
    if (limit < 0) return {};
    std::size_t c = static_cast<std::size_t>(std::upper_bound(bases.begin(), bases.end(), limit) - bases.begin());
    if (c == 0) return {};
    --c;
    const auto& pens = chunks[c].pens;
    const std::int64_t within = limit - bases[c];
    std::size_t byte = starts[c] + static_cast<std::size_t>(std::upper_bound(pens.begin(), pens.end(), within) -
                                                            pens.begin()) - 1;
    byte = std::min(byte, end - 1);
    // Back to a byte whose pen lies on a whole pixel: the rest drawn from it
    // rounds exactly as inside the line.
    while (byte > 0 && pen(byte) % 64 != 0) --byte;
    if (byte == 0) return {};
    // The rest must be shaped as the line is: with a letter in it if the line
    // has one.
    if (latin) {
        std::size_t letter = byte;
        while (letter < end && !isAsciiLetter(byteAt(letter))) ++letter;
        if (letter == end) return {};
    }
    return {byte, shift - (-inkLeft(byte, end)) + static_cast<int>(pen(byte) / 64)};
}
