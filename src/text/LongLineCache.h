// LongLineCache: the layouts of long lines that a text field has made, by
// the first byte of their line, kept in step with edits, and the choice of
// which to forget. It is one of two caches of the kind (LineCache): the
// other keeps the tab runs of long lines (TabRunsCache, see TabStops.h),
// whose tab-free runs are the lines the layouts are made of.
//
// A layout costs about a byte of memory per byte of its line and takes
// long to make (a megabyte in about a tenth of a second), so the
// field keeps a bounded number of them: at most MAX_LINES layouts of at most
// MAX_BYTES line bytes together. When a new one does not fit, the least
// recently used go first, one at a time; but never a layout that the frame
// being drawn used, or, between frames, that the latest frame used. Those are
// the lines in view: forgetting one would make the next frame lay it out
// again, every frame, when the view holds more than the bounds. So the
// bounds give way for the lines in view, and hold for all the others (the
// field drops what is over them as soon as a frame ends).
//
// A field's frame first marks the remembered layouts of the lines it will
// draw (and of the line above them and the cursor's) as its own
// (beginFrame, then a find of each), so laying out a line that comes into
// view never pushes out another line in view: after the first frame, a
// frame lays out only the lines that came into view, however many bytes or
// lines the view holds. Edits keep the count of bytes, so a paste that
// makes a remembered line longer pushes out others to stay within the
// bound. A line longer than MAX_BYTES is so forgotten as soon as it leaves
// the view, and laid out again when it comes back (about 7 s for 64 MB).
//
// Each layout carries its last use: a tick of a clock that every use
// advances, and whether a frame used it. An index ordered by that use (the
// ones no frame holds first, the oldest first) finds the next to forget, so a
// use and each forgotten layout cost O(log n).
#pragma once

#include "text/LineReader.h"
#include "text/LongLineLayout.h"
#include "text/TabStops.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>

// What a Layout gives the cache: size(), the bytes of its line, and
// replace(pos, removed, inserted, line), which follows an edit inside it
// reading the line as edited.
template <class Layout>
class LineCache {
public:
    static constexpr std::size_t MAX_LINES = 64;
    static constexpr std::size_t MAX_BYTES = std::size_t{16} << 20;

    // The layout remembered for the line of `length` bytes that starts at
    // `start`, or null; a use of it.
    const Layout* find(int start, std::size_t length);

    // Remembers `layout` for the line that starts at `start`, in place of any
    // other, after forgetting what no longer fits with it; a use of it.
    const Layout& add(int start, Layout layout);

    // The layouts used from beginFrame to endFrame are the frame's, kept past
    // the bounds until the next frame begins; endFrame then forgets what is
    // over them.
    void beginFrame();
    void endFrame();

    // The text had `len` bytes at `pos` replaced with `inserted`, which
    // `splits` lines: layouts of lines after the edit move with their line,
    // the layout of the line it lies in is shaped again where it changed,
    // reading `edited`, the line that holds `pos` now, and lines it joins or
    // splits are forgotten. Then what is over the bounds is forgotten.
    void followEdit(int pos, int len, std::string_view inserted, bool splits, const LineReader& edited);

    void clear();

    // Keeps at most `lines` layouts of at most `bytes` line bytes together
    // beside the lines in view, from the next layout added, edit or frame's
    // end on.
    void setBounds(std::size_t lines, std::size_t bytes);

    // The layouts remembered, by the first byte of their line; how many
    // there are and their lines' bytes all told; how many were added so far.
    std::map<int, const Layout*> layouts() const;
    std::size_t size() const { return byStart.size(); }
    std::size_t bytes() const { return lineBytes; }
    std::size_t made() const { return added; }

private:
    // The last use of a layout. The order is the order of forgetting: those
    // that no frame holds first, then the oldest.
    struct Use {
        bool held = false;
        std::uint64_t tick = 0;
        bool operator<(const Use& other) const { return held != other.held ? other.held : tick < other.tick; }
    };
    struct Entry {
        Layout layout;
        Use use;
    };

    void touch(Entry& entry);
    void makeRoom(std::size_t lines, std::size_t bytes);
    void forget(typename std::map<int, Entry>::iterator at);

    std::map<int, Entry> byStart;
    // Each layout's start, by its last use.
    std::map<Use, int> byUse;
    std::size_t lineBytes = 0;
    std::uint64_t clock = 0;
    bool inFrame = false;
    std::size_t maxLines = MAX_LINES;
    std::size_t maxBytes = MAX_BYTES;
    std::size_t added = 0;
};

using LongLineCache = LineCache<LongLineLayout>;
using TabRunsCache = LineCache<TabRuns>;
