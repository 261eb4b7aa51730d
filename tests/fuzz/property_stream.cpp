// The properties-stream parser over arbitrary bytes, with the built-in
// catalog and registry: no read outside the buffer, and a single-property read
// that agrees with the full parse, also where a pid is repeated.
#include "Corvane/storage/base/CorvaneError.h"
#include "Corvane/storage/properties/PropertyStream.h"
#include "Corvane/storage/types/PropertyCatalog.h"
#include "Corvane/storage/types/TypedefRegistry.h"

#include <cstdlib>

namespace {

struct Tables {
    corvane::PropertyCatalog catalog;
    corvane::TypedefRegistry registry;
    Tables() {
        corvane::buildPropertyCatalog(catalog);
        corvane::buildTypedefRegistry(registry);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const Tables t;
    corvane::ByteView bytes(data, size);
    corvane::PropertyStreamContents contents;
    try {
        contents = corvane::parsePropertyStream(bytes, t.catalog, t.registry);
    } catch (const corvane::CorvaneError &) {
        return 0;
    }
    if (size < 4 || contents.records.size() != static_cast<std::size_t>(data[2] | (data[3] << 8)))
        std::abort();
    std::uint64_t total = 4 + 6 * contents.records.size();
    for (const auto &r : contents.records)
        total += r.data.size();
    if (total > size)
        std::abort();
    // The last record of each pid is what a single read returns, as in the
    // full parse's answer for that pid.
    for (std::size_t i = 0; i < contents.records.size(); ++i) {
        const auto &r = contents.records[i];
        bool last = true;
        for (std::size_t j = i + 1; j < contents.records.size() && last; ++j)
            last = contents.records[j].pid != r.pid;
        if (!last)
            continue;
        auto single = corvane::decodeProperty(bytes, r.pid, t.catalog, t.registry);
        if (!single || !(*single == r.value))
            std::abort();
    }
    return 0;
}
