// GlyphFace: a font opened a second time, from the same bytes, with
// FreeType and HarfBuzz directly, so that it shapes and measures glyphs
// exactly as SDL_ttf does (same size, load flags, features and script), and
// the long-line layout can keep pen positions in 1/64 pixel where SDL_ttf
// reports whole pixels only. The script it shapes in follows ScriptRules.
//
// It mirrors SDL_ttf 3.2.2 (src/SDL_ttf.c): CollectGlyphsFromFont (buffer
// set-up, the kerning feature, advances and offsets as shaped),
// CollectGlyphs (pen positions), TTF_Size_Internal (ink from each glyph's
// floored pen; the width formula, left to right and right to left),
// Load_Glyph and Find_GlyphMetrics (load flags, the ink box), LayoutText
// (a text object's script goes to shaping) and GetWrappedLines (a text
// object leaves out the spaces and tabs that end its text).
//
// No face is made, and the caller measures the plain way, for a release of
// SDL_ttf other than the ones checked (asked with TTF_Version; the ctest
// long_lines_under_another_sdl_ttf runs a test under an SDL_ttf that says
// it is 3.3.0), a font with a style, an outline,
// hinting other than the default, kerning off, a set direction or script,
// colour glyphs, or one linked with other HarfBuzz or FreeType versions
// than SDL_ttf's.
//
// Fallback fonts. Of a font that falls back (FallbackFonts.h) the face
// mirrors the fallback fonts the font has when the face is made, as
// SDL_ttf's CollectGlyphsWithFallbacks and CollectGlyphs use them: a run of
// glyphs the font lacks is shaped on its own (no context around it) in the
// first fallback font, what that lacks in the next; each glyph keeps its
// own font's advance and ink, and is drawn at that font's ascent. A run is
// declined where that reaches a fallback font this cannot mirror (a colour
// emoji font), none has the character (SDL_ttf then draws the font's
// missing-glyph box at its own advance), or the line is right to left. A
// face is made again once the font has more fallback fonts (the caller
// compares fallbackfonts::generation). After upgrading SDL_ttf: compare those routines and the
// font settings of the new release with the old, add any setting that moves
// glyphs (a character spacing, say) to the checks in GlyphFace::mirror, run
// the long-line tests and `make fuzz`, and only then add the release to
// CHECKED_SDL_TTF_RELEASES in GlyphFace.cpp.
#pragma once

#include <SDL3_ttf/SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class GlyphFace {
public:
    // How far shaping reaches: a run is shaped seeing this many bytes after
    // it (and, right to left, before it), and the layout shapes again what
    // lies this close to an edit.
    static constexpr std::size_t SHAPING_CONTEXT = 8;

    // The pixel a pen position in 1/64 pixel falls on, as SDL_ttf floors it,
    // and the first one at or after it.
    static int floorPixel(std::int64_t pen) { return static_cast<int>((pen & -64) / 64); }
    static int ceilPixel(std::int64_t pen) { return floorPixel(pen + 63); }

    // A glyph's ink, in pixels from its pen position, and its advance in
    // 1/64 pixel as the last glyph of a string has it (nothing to kern with).
    struct Glyph {
        int left = 0;
        int right = 0;
        int top = 0;     // above the baseline
        int bottom = 0;  // above the baseline (below it when negative)
        bool inRow = true;
        std::int32_t advance = 0;
    };

    // The glyphs of a run of bytes, shaped: for each byte, its pen position
    // from the run's start and its glyph, or NO_GLYPH for a byte that a
    // ligature joined to the bytes before it.
    static constexpr std::uint32_t NO_GLYPH = 0xffffffffu;
    struct Run {
        std::vector<std::int32_t> pens;
        std::vector<std::uint32_t> glyphs;
        std::size_t end = 0;       // the byte after the run's last one
        std::int64_t advance = 0;  // the pen after the run's last glyph
    };

    // A face laying out exactly like `font`, read from `file`, the bytes
    // `font` was opened from (kept alive by the face, not copied); null
    // without them or when the font has a setting this mirror does not
    // reproduce.
    static std::unique_ptr<GlyphFace> mirror(TTF_Font* font, std::shared_ptr<const std::string> file);
    ~GlyphFace();
    GlyphFace(const GlyphFace&) = delete;
    GlyphFace& operator=(const GlyphFace&) = delete;

    // Shapes the bytes of `text` from `from` as SDL_ttf does inside a line,
    // seeing a few bytes after `to`, in `script` (a HarfBuzz script tag, 0
    // for none). `textIsLine` tells whether the line ends where `text` does. The run ends between glyphs, at `to` or at
    // the last glyph start before it (after `to` only when one glyph spans from `from` past it). False when shaping was
    // not one glyph per run of bytes, left to right.
    bool shape(std::string_view text, std::size_t from, std::size_t to, std::uint32_t script, bool textIsLine,
               Run& run) const;

    const Glyph& glyph(std::uint32_t id) const;

private:
    // A glyph's id carries the face it comes from in its top bits: 0 for
    // the font's own, i + 1 for fallback face i.
    static constexpr unsigned TAG_SHIFT = 24;
    static constexpr std::uint32_t GLYPH_MASK = (std::uint32_t{1} << TAG_SHIFT) - 1;
    static constexpr std::size_t MAX_FALLBACKS = 254;
    // A glyph as shaped: where its cluster starts, its tagged id, its
    // advance in 1/64 pixel, and whether the shaper moved it off its pen.
    struct Shaped {
        std::size_t cluster;
        std::uint32_t id;
        std::int32_t advance;
        bool offset;
    };

    GlyphFace() = default;
    // Opens the font's bytes, as the font's own face or as a fallback
    // font's; its glyphs keep in their row when they keep within the font's
    // ascent and `rowHeight` below the row's top.
    bool open(TTF_Font* font, std::string_view bytes, int rowHeight, bool fallback);
    Glyph measure(std::uint32_t id) const;
    std::vector<Shaped> shapeItem(std::string_view context, std::size_t itemStart, std::size_t itemEnd,
                                  std::uint32_t script, std::uint32_t tag) const;
    bool fillMissing(std::string_view text, std::size_t end, std::uint32_t script, std::size_t next,
                     std::vector<Shaped>& shaped) const;

    struct Library;
    // Declared before the library, which reads the face from these bytes.
    std::shared_ptr<const std::string> file;
    std::unique_ptr<Library> lib;
    // Filled on first use of each glyph.
    mutable std::vector<Glyph> glyphs;
    mutable std::vector<bool> measured;
    int ascent = 0;
    int height = 0;
    // Whether SDL_ttf draws what the font lacks from fallback fonts
    // (FallbackFonts.h), and a face for each of those it had when this face
    // was made, in order (null for one this cannot mirror).
    bool fallsBack = false;
    std::vector<std::unique_ptr<GlyphFace>> fallbacks;
};
