#include "LongLineLayout.h"

#include "Utf8.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

using longline::ScriptGuess;

// Bytes per chunk: an edit shapes its chunk again, so this bounds what one
// keystroke costs.
constexpr std::size_t CHUNK_BYTES = 64;
// How far shaping reaches: a chunk is shaped with this many bytes after it,
// and an edit this close to a chunk's start shapes the chunk before too.
constexpr std::size_t SHAPING_CONTEXT = 8;
// What shapeRange returns when shaping declined.
constexpr std::size_t FAILED = static_cast<std::size_t>(-1);

// The load flags SDL_ttf uses with its default hinting.
constexpr FT_Int32 LOAD_FLAGS = FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL;

using utf8::decode;
using utf8::isContinuation;

// Control characters get special treatment in a text object (a tab jumps to
// a stop, a line feed starts a row).
bool isControl(std::uint32_t codePoint) { return codePoint < 0x20 || (codePoint >= 0x7f && codePoint < 0xa0); }

// Whether the characters of `s` from byte `from` on (a character's start)
// up to the first boundary at or after `until` are text this layout takes:
// well-formed UTF-8 with no control character.
bool isPlainText(std::string_view s, std::size_t from = 0, std::size_t until = std::string_view::npos) {
    const std::size_t end = std::min(until, s.size());
    std::size_t pos = from;
    while (pos < end) {
        const utf8::Decoded c = decode(s, pos);
        if (c.length == 0 || isControl(c.codePoint)) return false;
        pos += c.length;
    }
    // A byte left over from a character the edit cut.
    return pos >= s.size() || !isContinuation(s[pos]);
}

hb_script_t scriptOf(std::uint32_t codePoint) {
    const hb_script_t script = hb_unicode_script(hb_unicode_funcs_get_default(), codePoint);
    const bool own = script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED && script != HB_SCRIPT_UNKNOWN;
    return own ? script : HB_SCRIPT_INVALID;
}

// The script HarfBuzz picks for a string it is given without one: that of
// its first character that has a script of its own; with the byte where
// that character is, or the string's size when none has one.
ScriptGuess guessScript(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();) {
        const utf8::Decoded c = decode(s, pos);
        if (c.length == 0) break;
        const hb_script_t script = scriptOf(c.codePoint);
        if (script != HB_SCRIPT_INVALID) return {script, pos};
        pos += c.length;
    }
    return {0, s.size()};
}

// The pixel a pen position in 1/64 pixel falls on, as SDL_ttf floors it.
int floorPixel(std::int64_t pen) { return static_cast<int>((pen & -64) / 64); }
int ceilPixel(std::int64_t pen) { return floorPixel(pen + 63); }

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

}  // namespace

// ---------------------------------------------------------------------------
// GlyphFace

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
    if (!face->open(font, *face->file)) return nullptr;
    return face;
}

bool GlyphFace::open(TTF_Font* font, std::string_view bytes) {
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
    height = TTF_GetFontHeight(font);
    lib->font = hb_ft_font_create(lib->face, nullptr);
    hb_ft_font_set_load_flags(lib->font, LOAD_FLAGS);
    const auto glyphCount = static_cast<std::size_t>(std::max<FT_Long>(lib->face->num_glyphs, 0));
    glyphs.assign(glyphCount, Glyph{});
    measured.assign(glyphCount, false);
    // Every printable ASCII glyph as SDL_ttf itself reports it: ink, and the
    // advance in whole pixels. Any difference means the two faces differ.
    for (char c = ' '; c <= '~'; ++c) {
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
    return true;
}

const GlyphFace::Glyph& GlyphFace::glyph(std::uint32_t id) const {
    static const Glyph NONE;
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

bool GlyphFace::shape(std::string_view text, std::size_t from, std::size_t to, std::uint32_t script, bool textIsLine,
                      Run& run) const {
    std::size_t itemEnd = std::min(text.size(), to + SHAPING_CONTEXT);
    while (itemEnd < text.size() && isContinuation(text[itemEnd])) ++itemEnd;
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_set_language(buffer, hb_language_from_string("", -1));
    hb_buffer_set_script(buffer, static_cast<hb_script_t>(script));
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(from),
                       static_cast<int>(itemEnd - from));
    hb_buffer_guess_segment_properties(buffer);
    const hb_feature_t kerning{HB_TAG('k', 'e', 'r', 'n'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
    hb_shape(lib->font, buffer, &kerning, 1);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);

    // One glyph per run of bytes, in order, placed by its advance alone.
    bool plain = count > 0 && infos[0].cluster == from;
    for (unsigned i = 0; plain && i < count; ++i) {
        plain = (i == 0 || infos[i].cluster > infos[i - 1].cluster) && positions[i].x_offset == 0 &&
                positions[i].y_offset == 0 && positions[i].x_advance >= 0;
    }
    // The run ends at the last glyph start not after `to`, or, when the first
    // glyph spans past it, where that glyph ends; a glyph that reaches the
    // end of what was shaped before the end of the text cannot be known.
    std::size_t glyphsTaken = count;
    std::size_t end = itemEnd;
    if (plain && itemEnd > to) {
        glyphsTaken = 0;
        for (unsigned i = 1; i < count && infos[i].cluster <= to; ++i) glyphsTaken = i;
        if (glyphsTaken > 0) {
            end = infos[glyphsTaken].cluster;
        } else {
            glyphsTaken = 1;
            end = count > 1 ? infos[1].cluster : itemEnd;
            plain = end < itemEnd || (textIsLine && itemEnd == text.size());
        }
    }
    run.pens.clear();
    run.glyphs.clear();
    run.advance = 0;
    run.end = end;
    for (std::size_t i = 0; plain && i < glyphsTaken; ++i) {
        const std::size_t next = i + 1 < count ? infos[i + 1].cluster : itemEnd;
        const std::size_t glyphEnd = std::min(next, end);
        for (std::size_t byte = infos[i].cluster; byte < glyphEnd; ++byte) {
            run.pens.push_back(static_cast<std::int32_t>(run.advance));
            run.glyphs.push_back(byte == infos[i].cluster ? infos[i].codepoint : NO_GLYPH);
        }
        run.advance += positions[i].x_advance;
    }
    hb_buffer_destroy(buffer);
    return plain;
}

// ---------------------------------------------------------------------------
// LongLineLayout

LongLineLayout::LongLineLayout(const GlyphFace& f, std::string_view line) : face(&f) { layOut(line); }

void LongLineLayout::layOut(std::string_view line) {
    length = line.size();
    chunks.clear();
    recent = {};
    lineInkLeft = 0;
    lineInkRight = 0;
    outOfRow = 0;
    ok = isPlainText(line);
    if (ok) {
        const ScriptGuess guess = guessScript(line);
        script = guess.script;
        firstStrong = guess.at;
        // Right to left (or top to bottom) lays glyphs out from the end.
        ok = script == HB_SCRIPT_INVALID ||
             hb_script_get_horizontal_direction(static_cast<hb_script_t>(script)) == HB_DIRECTION_LTR;
    }
    if (ok) ok = shapeRange(line, 0, {length}, true, chunks) == length;
    if (!ok) chunks.clear();
    for (const auto& chunk : chunks) {
        widenInk(*chunk);
        outOfRow += chunk->outOfRow;
    }
    starts.assign(chunks.size(), 0);
    bases.assign(chunks.size(), 0);
    knownChunks = 0;
}

// Shapes `text` from `from` up to the last of `ends` into chunks appended to
// `out`, ending chunks at `ends` (ascending) where glyphs allow and splitting
// what is longer than two chunks; returns the byte after the last chunk
// (past the last end when a glyph spans it), or FAILED. `textIsLine` tells
// whether `text` ends where the line does.
std::size_t LongLineLayout::shapeRange(std::string_view text, std::size_t from, const std::vector<std::size_t>& ends,
                                       bool textIsLine, std::vector<std::shared_ptr<const Chunk>>& out) const {
    std::size_t start = from;
    auto end = ends.begin();
    while (end != ends.end()) {
        if (*end <= start) {
            ++end;
            continue;
        }
        const std::size_t limit = *end - start <= 2 * CHUNK_BYTES ? *end : start + CHUNK_BYTES;
        auto chunk = std::make_shared<Chunk>();
        if (!face->shape(text, start, limit, script, textIsLine, chunk->run)) return FAILED;
        chunk->text.assign(text.substr(start, chunk->run.end - start));
        for (const std::uint32_t id : chunk->run.glyphs) {
            if (id == GlyphFace::NO_GLYPH) continue;
            const GlyphFace::Glyph& glyph = face->glyph(id);
            chunk->inkLeft = std::min(chunk->inkLeft, glyph.left);
            chunk->inkRight = std::max(chunk->inkRight, glyph.right);
            if (!glyph.inRow) ++chunk->outOfRow;
        }
        start = chunk->run.end;
        out.push_back(std::move(chunk));
    }
    return start;
}

// The line's ink bounds only ever widen: an edit that takes the widest glyph
// away leaves them loose, which costs a little searching, never a pixel.
void LongLineLayout::widenInk(const Chunk& chunk) {
    lineInkLeft = std::min(lineInkLeft, chunk.inkLeft);
    lineInkRight = std::max(lineInkRight, chunk.inkRight);
}

// Where each chunk starts, in bytes and in pen position, is worked out on
// demand from the first chunk on and forgotten from an edited chunk on: an
// edit then costs nothing for the chunks after it until something past it
// is asked for.
void LongLineLayout::knowChunks(std::size_t count) const {
    for (; knownChunks < count; ++knownChunks) {
        const std::size_t i = knownChunks;
        starts[i] = i == 0 ? 0 : starts[i - 1] + chunks[i - 1]->text.size();
        bases[i] = i == 0 ? 0 : bases[i - 1] + chunks[i - 1]->run.advance;
    }
}

void LongLineLayout::replace(std::size_t pos, std::size_t removed, std::string_view inserted,
                             const std::function<std::string_view()>& line) {
    if (!ok || chunks.empty() || pos + removed > length) return layOut(line());
    std::size_t newFirstStrong = firstStrong;
    if (!keepsScript(pos, removed, inserted, newFirstStrong)) return layOut(line());
    // From the chunk before the edit (its last glyph kerns or joins with the
    // first changed byte) to the one holding the edit's end; further while a
    // glyph now spans the end of that range.
    std::size_t first = chunkOf(pos == 0 ? 0 : pos - 1);
    if (first > 0 && pos - starts[first] < SHAPING_CONTEXT) --first;
    std::size_t last = chunkOf(std::min(pos + removed, length - 1));
    const std::string before = bytesBefore(starts[first]);
    std::vector<std::shared_ptr<const Chunk>> fresh;
    for (;;) {
        const Region region = editedRegion(first, last, before, pos, removed, inserted);
        if (!region.plain) return layOut(line());
        std::vector<std::size_t> ends = keptEnds(first, last, pos, removed, inserted.size());
        for (std::size_t& end : ends) end += before.size();
        fresh.clear();
        const std::size_t reached = shapeEdited(region.text, before.size(), ends, region.atEnd, fresh);
        if (reached == FAILED) return layOut(line());
        if (reached == region.to || last + 1 == chunks.size()) break;
        ++last;
        knowChunks(last + 1);
    }
    length = length - removed + inserted.size();
    firstStrong = newFirstStrong;
    splice(first, last, fresh);
}

// Whether the line is shaped in the same script once `removed` bytes at
// `pos` are replaced by `inserted`; if so, `newFirstStrong` is where the
// character that decides it will be. Only an edit at or before that
// character can change it.
bool LongLineLayout::keepsScript(std::size_t pos, std::size_t removed, std::string_view inserted,
                                 std::size_t& newFirstStrong) const {
    if (script != HB_SCRIPT_INVALID && pos > firstStrong) return true;
    ScriptGuess guess = guessScript(inserted);
    if (guess.script != HB_SCRIPT_INVALID) {
        guess.at += pos;
    } else {
        guess = scriptFrom(pos + removed, length);
        guess.at = guess.at - removed + inserted.size();
    }
    newFirstStrong = guess.at;
    return guess.script == script;
}

// The bytes of chunks `first` to `last` with the edit made, after `before`
// and followed by a few bytes of what comes after them.
LongLineLayout::Region LongLineLayout::editedRegion(std::size_t first, std::size_t last, const std::string& before,
                                                    std::size_t pos, std::size_t removed,
                                                    std::string_view inserted) const {
    Region region;
    region.text = before;
    for (std::size_t c = first; c <= last; ++c) region.text += chunks[c]->text;
    const std::size_t editStart = before.size() + pos - starts[first];
    region.text.replace(editStart, removed, inserted);
    region.to = region.text.size();
    std::size_t after = last + 1;
    for (; after < chunks.size() && region.text.size() < region.to + SHAPING_CONTEXT; ++after) {
        region.text += chunks[after]->text;
    }
    region.atEnd = after == chunks.size();
    // The line was plain text and keeps its bytes outside the edit, so it
    // still is if the characters from the one the edit starts in to the one
    // it ends in are.
    std::size_t from = editStart;
    while (from > before.size() && isContinuation(region.text[from])) --from;
    region.plain = isPlainText(std::string_view(region.text).substr(0, region.to), from, editStart + inserted.size());
    return region;
}

// Puts `fresh` in place of chunks `first` to `last`. Most edits keep the
// number of chunks; otherwise the ones after them move once.
void LongLineLayout::splice(std::size_t first, std::size_t last, std::vector<std::shared_ptr<const Chunk>>& fresh) {
    for (std::size_t c = first; c <= last; ++c) outOfRow -= chunks[c]->outOfRow;
    for (const auto& chunk : fresh) {
        widenInk(*chunk);
        outOfRow += chunk->outOfRow;
    }
    const std::size_t replaced = last + 1 - first;
    const auto at = chunks.begin() + static_cast<std::ptrdiff_t>(first);
    if (fresh.size() < replaced) {
        chunks.erase(at + static_cast<std::ptrdiff_t>(fresh.size()), at + static_cast<std::ptrdiff_t>(replaced));
    } else if (fresh.size() > replaced) {
        chunks.insert(at + static_cast<std::ptrdiff_t>(replaced), fresh.size() - replaced, nullptr);
    }
    std::move(fresh.begin(), fresh.end(), chunks.begin() + static_cast<std::ptrdiff_t>(first));
    starts.resize(chunks.size());
    bases.resize(chunks.size());
    knownChunks = std::min(knownChunks, first + 1);
}

// shapeRange over a whole edited region, remembering the last few results:
// undo and redo, or typing and deleting a letter, shape the same bytes
// again and again.
std::size_t LongLineLayout::shapeEdited(const std::string& region, std::size_t from,
                                        const std::vector<std::size_t>& ends, bool atEnd,
                                        std::vector<std::shared_ptr<const Chunk>>& out) {
    for (const Shaped& shaped : recent) {
        if (shaped.from == from && shaped.atEnd == atEnd && shaped.ends == ends && shaped.region == region) {
            out = shaped.chunks;
            return shaped.reached;
        }
    }
    const std::size_t reached = shapeRange(region, from, ends, atEnd, out);
    recent[nextRecent] = Shaped{region, from, ends, atEnd, reached, out};
    nextRecent = (nextRecent + 1) % recent.size();
    return reached;
}

// Where the chunks `first` to `last` end once `removed` bytes at `pos` are
// replaced by `inserted` bytes, from the first one's start: the chunks keep
// their ends except where the edit took them away; an end right at the edit
// takes the inserted bytes in.
std::vector<std::size_t> LongLineLayout::keptEnds(std::size_t first, std::size_t last, std::size_t pos,
                                                  std::size_t removed, std::size_t inserted) const {
    const std::size_t from = starts[first];
    std::vector<std::size_t> ends;
    for (std::size_t c = first; c <= last; ++c) {
        const std::size_t end = starts[c] + chunks[c]->text.size();
        if (end >= pos + removed) {
            ends.push_back(end - from + inserted - removed);
        } else if (end <= pos) {
            ends.push_back(end - from);
        }
    }
    return ends;
}

std::size_t LongLineLayout::chunkOf(std::size_t byte) const {
    // Questions come in runs about one place: try the last answer and its
    // neighbours first.
    const auto holds = [&](std::size_t c) {
        return c < knownChunks && byte >= starts[c] && byte < starts[c] + chunks[c]->text.size();
    };
    for (const std::size_t c : {lastChunk, lastChunk + 1, lastChunk - 1}) {
        if (holds(c)) return lastChunk = c;
    }
    while (knownChunks < chunks.size() &&
           (knownChunks == 0 || starts[knownChunks - 1] + chunks[knownChunks - 1]->text.size() <= byte)) {
        knowChunks(knownChunks + 1);
    }
    const auto known = starts.begin() + static_cast<std::ptrdiff_t>(knownChunks);
    lastChunk = static_cast<std::size_t>(std::upper_bound(starts.begin(), known, byte) - starts.begin()) - 1;
    return lastChunk;
}

// The chunk holding the last glyph whose pen is at most `limit`.
std::size_t LongLineLayout::chunkAtPen(std::int64_t limit) const {
    while (knownChunks < chunks.size() &&
           (knownChunks == 0 || bases[knownChunks - 1] + chunks[knownChunks - 1]->run.advance <= limit)) {
        knowChunks(knownChunks + 1);
    }
    const auto known = bases.begin() + static_cast<std::ptrdiff_t>(knownChunks);
    return static_cast<std::size_t>(std::upper_bound(bases.begin(), known, limit) - bases.begin()) - 1;
}

std::int64_t LongLineLayout::pen(std::size_t byte) const {
    if (byte >= length) {
        knowChunks(chunks.size());
        return bases.back() + chunks.back()->run.advance;
    }
    const std::size_t c = chunkOf(byte);
    return bases[c] + chunks[c]->run.pens[byte - starts[c]];
}

std::uint32_t LongLineLayout::glyphAt(std::size_t byte) const {
    const std::size_t c = chunkOf(byte);
    return chunks[c]->run.glyphs[byte - starts[c]];
}

// Up to SHAPING_CONTEXT bytes before byte `from`, whole characters:
// shaping sees them as what comes before.
std::string LongLineLayout::bytesBefore(std::size_t from) const {
    std::size_t first = from - std::min(from, SHAPING_CONTEXT);
    while (first < from && isContinuation(byteAt(first))) ++first;
    std::string bytes;
    for (std::size_t byte = first; byte < from; ++byte) bytes += byteAt(byte);
    return bytes;
}

char LongLineLayout::byteAt(std::size_t byte) const {
    const std::size_t c = chunkOf(byte);
    return chunks[c]->text[byte - starts[c]];
}

// The first byte of the glyph that `byte` belongs to.
std::size_t LongLineLayout::glyphStart(std::size_t byte) const {
    while (byte > 0 && glyphAt(byte) == GlyphFace::NO_GLYPH) --byte;
    return byte;
}

// The last glyphs of the first `n` bytes laid out on their own, placed on
// the line. Where n ends a glyph of the line, that glyph, without the
// kerning of the one after it; inside a glyph (a ligature cut in two), the
// bytes from the glyph before it on, shaped anew. Every glyph before the
// tail's start lies as in the line.
LongLineLayout::Tail LongLineLayout::prefixTail(std::size_t n) const {
    const std::size_t last = glyphStart(n - 1);
    if (n == length || glyphAt(n) != GlyphFace::NO_GLYPH) {
        const std::uint32_t id = glyphAt(last);
        return {true, last, {{pen(last), id}}, pen(last) + face->glyph(id).advance};
    }
    const std::size_t from = last > 0 ? glyphStart(last - 1) : 0;
    std::string bytes = bytesBefore(from);
    const std::size_t lead = bytes.size();
    for (std::size_t byte = from; byte < n; ++byte) bytes += byteAt(byte);
    GlyphFace::Run run;
    if (!face->shape(bytes, lead, bytes.size(), script, true, run)) return {};
    Tail tail{true, from, {}, pen(from) + run.advance};
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        if (run.glyphs[i] != GlyphFace::NO_GLYPH) tail.glyphs.push_back({pen(from) + run.pens[i], run.glyphs[i]});
    }
    return tail;
}

// The leftmost ink of the line's glyphs in bytes [from, end) laid out on
// their own, 0 at most: SDL_ttf shifts a string right by as much. Pens only
// grow, so the search stops at the first glyph that no ink reaches left of
// the start from.
int LongLineLayout::inkLeft(std::size_t from, std::size_t end) const {
    const std::int64_t origin = pen(from);
    int left = 0;
    for (std::size_t byte = from; byte < end; ++byte) {
        const std::uint32_t id = glyphAt(byte);
        if (id == GlyphFace::NO_GLYPH) continue;
        const int x = floorPixel(pen(byte) - origin);
        if (x + lineInkLeft >= 0) break;
        left = std::min(left, x + face->glyph(id).left);
    }
    return left;
}

// `right` widened by the ink of the line's glyphs before byte `before`,
// searched backwards until no glyph further back can reach past it.
int LongLineLayout::inkRight(std::size_t before, int right) const {
    for (std::size_t byte = before; byte-- > 0;) {
        const std::uint32_t id = glyphAt(byte);
        if (id == GlyphFace::NO_GLYPH) continue;
        const int x = floorPixel(pen(byte));
        if (x + lineInkRight <= right) break;
        right = std::max(right, x + face->glyph(id).right);
    }
    return right;
}

bool LongLineLayout::shapedAsLine(std::size_t n) const { return script == HB_SCRIPT_INVALID || n > firstStrong; }

// The script SDL_ttf picks for bytes [from, end) of the line on their own
// (`from` between characters), and where the character that decides it is.
longline::ScriptGuess LongLineLayout::scriptFrom(std::size_t from, std::size_t end) const {
    for (std::size_t byte = from; byte < end;) {
        std::string bytes;
        for (std::size_t i = byte; i < std::min(end, byte + 4); ++i) bytes += byteAt(i);
        const utf8::Decoded c = decode(bytes, 0);
        if (c.length == 0) break;
        const hb_script_t own = scriptOf(c.codePoint);
        if (own != HB_SCRIPT_INVALID) return {own, byte};
        byte += c.length;
    }
    return {HB_SCRIPT_INVALID, end};
}

int LongLineLayout::prefixWidth(std::size_t n) const {
    if (!ok || n > length) return -1;
    if (n == 0) return 0;
    if (!shapedAsLine(n) || (n < length && isContinuation(byteAt(n)))) return -1;
    const Tail tail = prefixTail(n);
    if (!tail.ok) return -1;
    int left = 0;
    int right = std::max(0, floorPixel(tail.end));
    for (const Placed& placed : tail.glyphs) {
        const GlyphFace::Glyph& g = face->glyph(placed.id);
        left = std::min(left, floorPixel(placed.pen) + g.left);
        right = std::max(right, floorPixel(placed.pen) + g.right);
    }
    return inkRight(tail.start, right) - std::min(left, inkLeft(0, tail.start));
}

std::size_t LongLineLayout::firstGlyphFrom(int x) const {
    if (!ok || chunks.empty() || x <= 0) return 0;
    const std::int64_t target = static_cast<std::int64_t>(x) * 64;
    // The chunk holding the last pen before the target; the answer is in it
    // or is the next chunk's start.
    const std::size_t c = chunkAtPen(target - 1);
    const auto& pens = chunks[c]->run.pens;
    const auto within = static_cast<std::size_t>(
        std::lower_bound(pens.begin(), pens.end(), static_cast<std::int32_t>(target - bases[c])) - pens.begin());
    std::size_t byte = starts[c] + within;
    while (byte < length && glyphAt(byte) == GlyphFace::NO_GLYPH) ++byte;
    return byte;
}

LongLineLayout::DrawStart LongLineLayout::drawStart(int clipLeft, std::size_t end) const {
    if (!ok || chunks.empty() || end == 0 || end > length) return {};
    const int shift = -inkLeft(0, end);
    // The last byte whose glyph, and every one before it, has all its ink
    // left of the clip.
    const std::int64_t limit = (static_cast<std::int64_t>(clipLeft) - shift - lineInkRight) * 64;
    if (limit < 0) return {};
    const std::size_t c = chunkAtPen(limit);
    const auto& pens = chunks[c]->run.pens;
    const auto within = static_cast<std::size_t>(
        std::upper_bound(pens.begin(), pens.end(), static_cast<std::int32_t>(limit - bases[c])) - pens.begin());
    std::size_t byte = std::min(starts[c] + within - 1, end - 1);
    // Back to a glyph whose pen lies on a whole pixel, so that the rest drawn
    // from it rounds exactly as inside the line, and from which the rest is
    // shaped in the line's script.
    for (; byte > 0; --byte) {
        if (glyphAt(byte) == GlyphFace::NO_GLYPH || pen(byte) % 64 != 0) continue;
        if (scriptFrom(byte, end).script == static_cast<hb_script_t>(script)) break;
    }
    if (byte == 0) return {};
    return {byte, shift + inkLeft(byte, end) + static_cast<int>(pen(byte) / 64)};
}
