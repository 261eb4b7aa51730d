#include "Velloc/report/projection/ReportSortOrders.h"

#include "Velloc/report/text/UnicodeText.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <string_view>

namespace velloc {

namespace {

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Puts items[order[i]] at i for every i, moving each item once along the
// cycles of the order rather than into a second list.
template <class T> void permute(std::vector<T> &items, std::vector<std::size_t> &order) {
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start)
            continue;
        T held = std::move(items[start]);
        std::size_t at = start;
        for (std::size_t from = order[at]; from != start; from = order[at]) {
            items[at] = std::move(items[from]);
            order[at] = at;
            at = from;
        }
        items[at] = std::move(held);
        order[at] = at;
    }
}

// Sorts by a text key normalised once per element, not once per comparison.
// An ASCII key (ids, most names) is in normal form already and is compared
// where it lies.
template <class T, class Key> void stableSortByText(std::vector<T> &items, Key key) {
    std::vector<std::string> normalized;
    normalized.reserve(items.size()); // never moved: the views below stay valid
    std::vector<std::string_view> keys;
    keys.reserve(items.size());
    for (const T &item : items) {
        const std::string_view text = key(item);
        if (isASCII(text)) {
            keys.push_back(text);
        } else {
            normalized.push_back(normalizedNFC(text));
            keys.push_back(normalized.back());
        }
    }
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    // The keys may lie in the items: they are not read once these move.
    permute(items, order);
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
