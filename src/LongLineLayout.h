// LongLineLayout: where SDL_ttf places the glyphs of one long line of
// printable ASCII, remembered in chunks, so that measuring a prefix of the
// line and choosing where to start drawing it cost a few glyphs, not a walk
// over the whole line.
//
// SDL_ttf shapes a string with HarfBuzz and puts glyph i at the floor of its
// pen position, the sum in 1/64 pixel of the advances before it. A string's
// width spans its glyphs' ink and its final pen position. Because the pen
// keeps its fractions, a part of a line laid out on its own lands on other
// pixels than the same part inside the line, and SDL_ttf reports whole
// pixels only. So GlyphFace opens the same font bytes with FreeType and
// HarfBuzz, with the size, load flags and features SDL_ttf uses, and the
// layout keeps the exact pen position of every byte of the line.
//
// Both decline what they are not sure to reproduce: a font with a style,
// outline, hinting other than the default, kerning off, a set direction or
// script, or a line holding anything but printable ASCII (then one glyph per
// byte, left to right, and shaping reaches no further than the pair
// kerning of neighbours). The caller then measures the plain way.
#pragma once

#include <SDL3_ttf/SDL_ttf.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace longline {

// Records on `font` the bytes it was opened from; GlyphFace::mirror needs
// them. The bytes must outlive the font.
void setFontFile(TTF_Font* font, const std::string* bytes);

}  // namespace longline

class GlyphFace {
public:
    // Ink and advance of one printable ASCII glyph, in pixels (ink) and in
    // 1/64 pixel (advance, as the glyph's last one in a string has it).
    struct Glyph {
        int left = 0;
        int right = 0;
        std::int32_t advance = 0;
    };

    // A face laying out exactly like `font`, or null when the font carries no
    // file bytes or a setting this mirror does not reproduce.
    static std::unique_ptr<GlyphFace> mirror(TTF_Font* font);
    ~GlyphFace();
    GlyphFace(const GlyphFace&) = delete;
    GlyphFace& operator=(const GlyphFace&) = delete;

    // Shapes `text[from, to)` of a line that holds a letter or not
    // (`latin`), seeing up to a few bytes after `to` as SDL_ttf does within
    // the line. Appends the pen position of each byte, relative to `from`,
    // to `pens` and returns the pen after the last, or -1 when shaping was
    // not one plain glyph per byte.
    std::int64_t shape(std::string_view text, std::size_t from, std::size_t to, bool latin,
                       std::vector<std::int32_t>& pens) const;

    const Glyph& glyph(char c) const { return glyphs[static_cast<unsigned char>(c) & 0x7f]; }
    // Bounds over every printable ASCII glyph: the leftmost ink and the
    // rightmost ink, relative to a glyph's pen position.
    int minLeft() const { return inkMinLeft; }
    int maxRight() const { return inkMaxRight; }

private:
    GlyphFace() = default;
    bool open(TTF_Font* font, const std::string& bytes);

    struct Library;
    std::unique_ptr<Library> lib;
    std::array<Glyph, 128> glyphs{};
    std::array<std::uint32_t, 128> glyphIds{};
    int inkMinLeft = 0;
    int inkMaxRight = 0;
};

class LongLineLayout {
public:
    // Lays `line` out with `face`; usable() tells whether it could.
    LongLineLayout(const GlyphFace& face, std::string_view line);

    bool usable() const { return ok; }
    std::size_t size() const { return length; }

    // The line became `line` by replacing `removed` bytes at `pos` with
    // `inserted` bytes: shapes again only the chunks that changed.
    void replace(std::string_view line, std::size_t pos, std::size_t removed, std::size_t inserted);

    // The width SDL_ttf gives the first `n` bytes of the line, or -1 when
    // SDL_ttf would shape that prefix unlike the line (it holds no letter
    // while the line does: the script it guesses differs).
    int prefixWidth(std::size_t n) const;

    // Where to start drawing the line so that nothing left of pixel
    // `clipLeft` (relative to where the whole line would be drawn) is lost:
    // the offset, and the x at which that rest of the line, drawn on its own,
    // puts every glyph on the pixels the whole line would.
    struct DrawStart {
        std::size_t offset = 0;
        int x = 0;
    };
    // The part drawn ends at `end`; the whole line's drawing is taken to be
    // of its first `end` bytes as well.
    DrawStart drawStart(int clipLeft, std::size_t end) const;

private:
    // A run of the line's bytes and the pen before each, relative to the
    // run's start; `advance` is the pen after its last byte.
    struct Chunk {
        std::string text;
        std::vector<std::int32_t> pens;
        std::int64_t advance = 0;
    };

    void layOut(std::string_view line);
    bool shapeRange(std::string_view line, std::size_t from, std::size_t to, std::vector<Chunk>& out) const;
    void rebase();
    std::size_t chunkOf(std::size_t byte) const;
    std::int64_t pen(std::size_t byte) const;
    char byteAt(std::size_t byte) const;
    int inkLeft(std::size_t from, std::size_t end) const;

    const GlyphFace* face;
    std::size_t length = 0;
    bool latin = false;
    std::size_t firstLetter = 0;
    bool ok = false;
    std::vector<Chunk> chunks;
    std::vector<std::size_t> starts;
    std::vector<std::int64_t> bases;
};
