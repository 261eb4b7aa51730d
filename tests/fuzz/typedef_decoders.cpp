// Every built-in typedef decoder over arbitrary bytes: the first byte picks
// the typedef, the rest is the value. A fixed-size typedef may only accept
// values of its size.
#include "Corvane/storage/base/CorvaneError.h"
#include "Corvane/storage/types/TypedefRegistry.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const std::vector<TypedefRegistry::Entry> entries = [] {
        TypedefRegistry r;
        buildTypedefRegistry(r);
        std::vector<std::pair<AUID, TypedefRegistry::Entry>> sorted(r.table.begin(), r.table.end());
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        std::vector<TypedefRegistry::Entry> out;
        for (auto &[auid, e] : sorted)
            out.push_back(e);
        return out;
    }();
    if (size < 1)
        return 0;
    const auto &entry = entries[data[0] % entries.size()];
    ByteView value(data + 1, size - 1);
    try {
        (void)entry.decode(value);
    } catch (const CorvaneError &) {
        return 0;
    }
    if (entry.byteSize && static_cast<std::uint64_t>(*entry.byteSize) != value.size())
        std::abort();
    return 0;
}
