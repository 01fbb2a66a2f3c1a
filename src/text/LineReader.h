// LineReader: how the text layer reads one line of a text it does not own.
// A text field keeps its bytes in its own store (a gap buffer), and the
// measure, the cache of long-line layouts and the layouts themselves take
// the line they work on as a reader passed by reference to each call that
// reads it: nothing keeps a copy of the line, or a reader, between calls.
//
// A read hands out `count` bytes of the line from byte `from` as one view.
// The rule every reader keeps, and every caller counts on:
//
//     A view is good until the next read of the same reader, or the next
//     edit of the text, whichever comes first.
//
// (A field's reader may move the bytes it stores to make a view
// contiguous.) So a caller reads what it needs, uses it, and reads again
// for anything after a call that may read. A long line's layout reads only
// the bytes near what it is asked, so typing and drawing in a long line
// move a field's gap (field/TextBuffer) by a part of the view, not by half
// the line; only making a layout, and measuring the plain way, read a line
// whole.
//
// WholeLine reads a line held whole in memory, as tests and the fuzzer do.
#pragma once

#include <cstddef>
#include <string_view>

class LineReader {
public:
    // The `count` bytes of the line from byte `from` (`from + count` at most
    // the line's length). See the rule above for how long the view is good.
    virtual std::string_view read(std::size_t from, std::size_t count) const = 0;

    // The first byte of the line in its text (what the layouts of a text's
    // lines are known by; 0 for a line on its own), and its length.
    int start() const { return first; }
    std::size_t length() const { return bytes; }
    // The whole line, as one read.
    std::string_view all() const { return read(0, bytes); }

protected:
    LineReader(int start, std::size_t length) : first(start), bytes(length) {}
    LineReader(const LineReader&) = default;
    LineReader& operator=(const LineReader&) = delete;
    ~LineReader() = default;

private:
    int first;
    std::size_t bytes;
};

// A line held whole in memory: every read is a part of `line`, good as long
// as `line` is.
class WholeLine final : public LineReader {
public:
    explicit WholeLine(std::string_view line) : LineReader(0, line.size()), text(line) {}
    std::string_view read(std::size_t from, std::size_t count) const override { return text.substr(from, count); }

private:
    std::string_view text;
};

// A part of another line, bytes [from, from + length) of `whole`, read as a
// line of its own that starts where the part does in the text: a run of a
// line between its tabs (see TabStops.h). Good as long as `whole` is.
class LineSlice final : public LineReader {
public:
    LineSlice(const LineReader& line, std::size_t from, std::size_t length)
        : LineReader(line.start() + static_cast<int>(from), length), whole(line), offset(from) {}
    std::string_view read(std::size_t from, std::size_t count) const override {
        return whole.read(offset + from, count);
    }

private:
    const LineReader& whole;
    std::size_t offset;
};
