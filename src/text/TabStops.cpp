// The tab stops of a field's lines (see TabStops.h): the stop width, a
// line's runs, where they start, and the following of edits.
#include "text/TabStops.h"

#include "text/TextService.h"

#include <algorithm>
#include <iterator>

namespace tabstops {

int stopWidth(TTF_Font* font) { return std::max(TAB_SPACES * textservice::prefixWidth(font, " ", 1), 1); }

}  // namespace tabstops

TabRuns::TabRuns(std::string_view line, int stopWidth)
    : stop(std::max(stopWidth, 1)), bytes(line.size()), runs(split(line)) {
    starts.resize(runs.size());
    lefts.resize(runs.size());
}

// The lengths of the runs between the tabs of `text`: one more than it has
// tabs.
std::vector<TabRuns::Run> TabRuns::split(std::string_view text) {
    std::vector<Run> made;
    std::size_t from = 0;
    for (std::size_t tab = text.find('\t'); tab != std::string_view::npos; tab = text.find('\t', from)) {
        made.push_back(Run{static_cast<std::uint32_t>(tab - from)});
        from = tab + 1;
    }
    made.push_back(Run{static_cast<std::uint32_t>(text.size() - from)});
    return made;
}

// The first run the edit touches keeps its bytes before it, the last its
// bytes after it; the tabs inserted split what lies between.
void TabRuns::replace(std::size_t pos, std::size_t removed, std::string_view inserted, const LineReader&) {
    const std::size_t first = runOf(pos);
    const std::size_t last = runOf(pos + removed);
    const std::size_t before = pos - start(first);
    const std::size_t after = start(last) + runs[last].bytes - (pos + removed);
    std::vector<Run> fresh = split(inserted);
    fresh.front().bytes += static_cast<std::uint32_t>(before);
    fresh.back().bytes += static_cast<std::uint32_t>(after);
    const auto at = runs.begin() + static_cast<std::ptrdiff_t>(first);
    runs.erase(at, at + static_cast<std::ptrdiff_t>(last + 1 - first));
    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(first), fresh.begin(), fresh.end());
    starts.resize(runs.size());
    lefts.resize(runs.size());
    knownStarts = std::min(knownStarts, first + 1);
    knownLefts = std::min(knownLefts, first + 1);
    bytes = bytes - removed + inserted.size();
}

std::size_t TabRuns::start(std::size_t r) const {
    knowStarts(r + 1);
    return starts[r];
}

int TabRuns::width(std::size_t r, const RunWidth& measure) const {
    if (runs[r].width == UNMEASURED) runs[r].width = std::max(measure(start(r), runs[r].bytes), 0);
    return runs[r].width;
}

std::int64_t TabRuns::left(std::size_t r, const RunWidth& measure) const {
    knowLefts(r + 1, measure);
    return lefts[r];
}

std::size_t TabRuns::runOf(std::size_t byte) const {
    while (knownStarts < runs.size() && (knownStarts == 0 || starts[knownStarts - 1] <= byte)) {
        knowStarts(knownStarts + 1);
    }
    const auto known = starts.begin() + static_cast<std::ptrdiff_t>(knownStarts);
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), known, byte) - starts.begin()) - 1;
}

std::size_t TabRuns::runAt(std::int64_t x, const RunWidth& measure) const {
    while (knownLefts < runs.size() && (knownLefts == 0 || lefts[knownLefts - 1] <= x)) {
        knowLefts(knownLefts + 1, measure);
    }
    const auto known = lefts.begin() + static_cast<std::ptrdiff_t>(knownLefts);
    const auto after = std::upper_bound(lefts.begin(), known, x);
    return after == lefts.begin() ? 0 : static_cast<std::size_t>(after - lefts.begin()) - 1;
}

// A run starts one byte (its tab) after the run before it ends.
void TabRuns::knowStarts(std::size_t count) const {
    for (; knownStarts < count; ++knownStarts) {
        const std::size_t r = knownStarts;
        starts[r] = r == 0 ? 0 : starts[r - 1] + runs[r - 1].bytes + 1;
    }
}

// A run stands on the first stop past the end of the run before it.
void TabRuns::knowLefts(std::size_t count, const RunWidth& measure) const {
    for (; knownLefts < count; ++knownLefts) {
        const std::size_t r = knownLefts;
        lefts[r] = r == 0 ? 0 : lefts[r - 1] + (width(r - 1, measure) / stop + 1) * static_cast<std::int64_t>(stop);
    }
}
