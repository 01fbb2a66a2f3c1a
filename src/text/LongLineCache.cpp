// The remembered layouts of a field's long lines: finding and adding them,
// the frames that hold them, following edits, and forgetting the least
// recently used beyond the bounds.
#include "text/LongLineCache.h"

#include <iterator>
#include <utility>
#include <vector>

const LongLineLayout* LongLineCache::find(int start, std::size_t length) {
    const auto found = byStart.find(start);
    if (found == byStart.end() || found->second.layout.size() != length) return nullptr;
    touch(found->second);
    return &found->second.layout;
}

const LongLineLayout& LongLineCache::add(int start, LongLineLayout layout) {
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
void LongLineCache::touch(Entry& entry) {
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
void LongLineCache::beginFrame() {
    inFrame = true;
    while (!byUse.empty() && std::prev(byUse.end())->first.held) {
        auto node = byUse.extract(std::prev(byUse.end()));
        node.key().held = false;
        byStart.at(node.mapped()).use.held = false;
        byUse.insert(std::move(node));
    }
}

void LongLineCache::endFrame() {
    inFrame = false;
    makeRoom(0, 0);
}

// Only the line an edit lies in keeps its layout through the edit, and only
// when the edit neither joins it with a neighbour nor splits it: then the
// line still starts where it did, and holds `pos`.
void LongLineCache::followEdit(int pos, int len, std::string_view inserted, bool splits, const LineReader& edited) {
    const int delta = static_cast<int>(inserted.size()) - len;
    // A line ends before the next one starts, so only the last line starting
    // at or before the edit and the lines after it can meet the edit.
    auto it = byStart.upper_bound(pos);
    if (it != byStart.begin()) --it;
    std::vector<std::map<int, Entry>::node_type> moved;
    while (it != byStart.end()) {
        const int start = it->first;
        LongLineLayout& layout = it->second.layout;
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
            layout.replace(static_cast<std::size_t>(pos - start), static_cast<std::size_t>(len), inserted, edited);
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

void LongLineCache::setBounds(std::size_t lines, std::size_t bytes) {
    maxLines = lines;
    maxBytes = bytes;
}

std::map<int, const LongLineLayout*> LongLineCache::layouts() const {
    std::map<int, const LongLineLayout*> all;
    for (const auto& [start, entry] : byStart) all.emplace_hint(all.end(), start, &entry.layout);
    return all;
}

void LongLineCache::clear() {
    byStart.clear();
    byUse.clear();
    lineBytes = 0;
}

// Forgets the least recently used layouts that no frame holds until `lines`
// more layouts of `bytes` more bytes fit in the bounds, or none is left to
// forget.
void LongLineCache::makeRoom(std::size_t lines, std::size_t bytes) {
    while (!byUse.empty() && !byUse.begin()->first.held &&
           (byStart.size() + lines > maxLines || lineBytes + bytes > maxBytes)) {
        forget(byStart.find(byUse.begin()->second));
    }
}

void LongLineCache::forget(std::map<int, Entry>::iterator at) {
    lineBytes -= at->second.layout.size();
    byUse.erase(at->second.use);
    byStart.erase(at);
}
