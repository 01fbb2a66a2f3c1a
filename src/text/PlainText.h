// PlainText: which text the long-line layout takes. It lays out only what
// it is sure SDL_ttf shapes the way its chunks do:
// - well-formed UTF-8 (a byte that is not is a replacement character to
//   SDL_ttf, of another width than the byte's neighbours suggest);
// - no control character but the tab: a line feed or a carriage return
//   starts a row in a text object; a tab is shaped like any character the
//   font lacks;
// - no run of more than MAX_IGNORABLE_RUN default ignorable characters
//   (joiners, marks of direction, variation selectors, tags, ...): the
//   shaper gives them no advance and lets kerning reach across them, and
//   across a longer run it would reach further than a chunk looks past its
//   end.
// Everything else (scripts, marks, glyphs the font lacks) is the glyph
// face's to accept or decline as it shapes.
#pragma once

#include "text/LineReader.h"

#include <cstddef>
#include <string_view>

namespace plaintext {

// The most default ignorable characters in a row the layout takes.
constexpr int MAX_IGNORABLE_RUN = 2;

// No byte: what plainTextEnd returns for text that is plain throughout.
constexpr std::size_t NOWHERE = static_cast<std::size_t>(-1);

// Where the characters of `s` from byte `from` on (a character's start) up
// to the first boundary at or after `until` stop being plain text, or
// NOWHERE. A character cut by the end of `s` is not plain text.
std::size_t plainTextEnd(std::string_view s, std::size_t from = 0, std::size_t until = std::string_view::npos);

// Whether `line` (`newLength` bytes), plain text before an edit wrote
// `inserted` bytes at `pos` and kept its other bytes, still is: the
// characters from the one the edit starts in to the one it ends in are,
// with the run of default ignorables either side. Only the bytes around the
// edit are read.
bool editLeavesPlainText(const LineReader& line, std::size_t pos, std::size_t inserted, std::size_t newLength);

}  // namespace plaintext
