#include "Velloc/report/projection/ReportSortOrders.h"

#include "Velloc/report/text/UnicodeText.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace velloc {

namespace {

// Sorts by a text key normalised once per element, not once per comparison.
template <class T, class Key> void stableSortByText(std::vector<T> &items, Key key) {
    std::vector<std::string> keys;
    keys.reserve(items.size());
    for (const T &item : items)
        keys.push_back(normalizedNFC(key(item)));
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
}

} // namespace

void sortSourceMobEntries(std::vector<SourceMobEntry> &entries) {
    stableSortByText(entries, [](const SourceMobEntry &e) -> const std::string & { return e.mobID; });
}

void sortClipEntries(std::vector<ClipEntry> &entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const ClipEntry &a, const ClipEntry &b) {
        if (a.trackIndex != b.trackIndex)
            return a.trackIndex < b.trackIndex;
        return a.inEditUnits < b.inEditUnits;
    });
}

void sortTexts(std::vector<std::string> &texts) {
    stableSortByText(texts, [](const std::string &t) -> const std::string & { return t; });
}

} // namespace velloc
