// The remembered layouts of a field's long lines: finding and adding them,
// the frames that hold them, following edits, and forgetting the least
// recently used beyond the bounds.
#include "text/LongLineCache.h"

#include <iterator>
#include <utility>
#include <vector>

template <class Layout>
const Layout* LineCache<Layout>::find(int start, std::size_t length) {
    const auto found = byStart.find(start);
    if (found == byStart.end() || found->second.layout.size() != length) return nullptr;
    touch(found->second);
    return &found->second.layout;
}

template <class Layout>
const Layout& LineCache<Layout>::add(int start, Layout layout) {
    if (const auto old = byStart.find(start); old != byStart.end()) forget(old);
    makeRoom(1, layout.size());
    const Use use{inFrame, ++clock};
    byUse.emplace(use, start);
    lineBytes += layout.size();
    ++added;
    return byStart.emplace(start, Entry{std::move(layout), use}).first->second.layout;
}

// Makes `entry` the most recently used, and the frame's while one is drawn.
// A layout the latest frame used stays held until the next frame begins.
template <class Layout>
void LineCache<Layout>::touch(Entry& entry) {
    const bool held = inFrame || entry.use.held;
    // Measuring one line again and again changes nothing after the first.
    if (entry.use.tick == clock && entry.use.held == held) return;
    auto node = byUse.extract(entry.use);
    entry.use = Use{held, ++clock};
    node.key() = entry.use;
    byUse.insert(std::move(node));
}

// Every layout the latest frame held goes back among the others, in the
// order of its last use.
template <class Layout>
void LineCache<Layout>::beginFrame() {
    inFrame = true;
    while (!byUse.empty() && std::prev(byUse.end())->first.held) {
        auto node = byUse.extract(std::prev(byUse.end()));
        node.key().held = false;
        byStart.at(node.mapped()).use.held = false;
        byUse.insert(std::move(node));
    }
}

template <class Layout>
void LineCache<Layout>::endFrame() {
    inFrame = false;
    makeRoom(0, 0);
}

// Only the line an edit lies in keeps its layout through the edit, and only
// when the edit neither joins it with a neighbour nor splits it: then the
// line still starts where it did, and holds `pos`. A layout of a run between
// tabs reads its run of the edited line.
template <class Layout>
void LineCache<Layout>::followEdit(int pos, int len, std::string_view inserted, bool splits, const LineReader& edited) {
    const int delta = static_cast<int>(inserted.size()) - len;
    // A line ends before the next one starts, so only the last line starting
    // at or before the edit and the lines after it can meet the edit.
    auto it = byStart.upper_bound(pos);
    if (it != byStart.begin()) --it;
    std::vector<typename std::map<int, Entry>::node_type> moved;
    while (it != byStart.end()) {
        const int start = it->first;
        Layout& layout = it->second.layout;
        const int end = start + static_cast<int>(layout.size());
        if (pos + len < start) {
            auto next = std::next(it);
            moved.push_back(byStart.extract(it));
            moved.back().key() += delta;
            byUse.at(moved.back().mapped().use) = moved.back().key();
            it = next;
        } else if (pos > end) {
            ++it;
        } else if (pos >= start && pos + len <= end && !splits) {
            // A paste grows the layout: its bytes count anew.
            lineBytes -= layout.size();
            const LineSlice slice(edited, static_cast<std::size_t>(start - edited.start()),
                                  layout.size() - static_cast<std::size_t>(len) + inserted.size());
            layout.replace(static_cast<std::size_t>(pos - start), static_cast<std::size_t>(len), inserted, slice);
            lineBytes += layout.size();
            ++it;
        } else {
            forget(it++);
        }
    }
    // The lines that moved keep their order, after every line that did not.
    for (auto& node : moved) byStart.insert(byStart.end(), std::move(node));
    makeRoom(0, 0);
}

template <class Layout>
void LineCache<Layout>::setBounds(std::size_t lines, std::size_t bytes) {
    maxLines = lines;
    maxBytes = bytes;
}

template <class Layout>
std::map<int, const Layout*> LineCache<Layout>::layouts() const {
    std::map<int, const Layout*> all;
    for (const auto& [start, entry] : byStart) all.emplace_hint(all.end(), start, &entry.layout);
    return all;
}

template <class Layout>
void LineCache<Layout>::clear() {
    byStart.clear();
    byUse.clear();
    lineBytes = 0;
}

// Forgets the least recently used layouts that no frame holds until `lines`
// more layouts of `bytes` more bytes fit in the bounds, or none is left to
// forget.
template <class Layout>
void LineCache<Layout>::makeRoom(std::size_t lines, std::size_t bytes) {
    while (!byUse.empty() && !byUse.begin()->first.held &&
           (byStart.size() + lines > maxLines || lineBytes + bytes > maxBytes)) {
        forget(byStart.find(byUse.begin()->second));
    }
}

template <class Layout>
void LineCache<Layout>::forget(typename std::map<int, Entry>::iterator at) {
    lineBytes -= at->second.layout.size();
    byUse.erase(at->second.use);
    byStart.erase(at);
}

template class LineCache<LongLineLayout>;
template class LineCache<TabRuns>;
