// corvane props FILE STORAGE_PATH: the property records of one object's
// "properties" stream, one per line: pid (4 hex digits), stored form, value
// length, and a short text of the decoded value, separated by tabs.
#include "Corvane/storage/base/CorvaneError.h"
#include "Corvane/storage/cfb/CompoundFile.h"
#include "Corvane/storage/properties/PropertyStream.h"
#include "Corvane/storage/types/AAFValueText.h"
#include "Corvane/storage/types/PropertyCatalog.h"
#include "Corvane/storage/types/TypedefRegistry.h"
#include "tools/corvane/Commands.h"

#include <cstdio>
#include <string>

namespace corvane::tool {
namespace {

// The root storage may come as "" or "/"; both give "/properties", since appending to "/" would
// give "//properties". A path such as "/a/b" gives "/a/b/properties".
std::string propertiesPath(const std::string &storage) {
    if (storage.empty() || storage == "/")
        return "/properties";
    return storage + "/properties";
}

int run(const char *file, const std::string &storage) {
    try {
        auto compound = CompoundFile::open(file);
        Bytes bytes = compound->openStream(propertiesPath(storage)).readWanted(propertyStreamBytesUsed);
        PropertyCatalog catalog;
        buildPropertyCatalog(catalog);
        TypedefRegistry registry;
        buildTypedefRegistry(registry);
        // The parser borrows the open file through a plain pointer, so compound has to stay in
        // scope here; it is asked once more below, after the output.
        auto contents = parsePropertyStream(bytes, catalog, registry, compound.get(), storage);
        std::string out;
        for (const auto &r : contents.records) {
            // A record with pid 0x3c01, form 130 and 16 bytes of data starts its line with "3c01",
            // "130" and "16", each followed by a tab.
            char head[32];
            std::snprintf(head, sizeof head, "%04x\t%u\t%zu\t", static_cast<unsigned>(r.pid),
                          static_cast<unsigned>(r.formatRaw), r.data.size());
            out += head + shortValueText(r.value) + "\n";
        }
        // Lines are gathered first and written in one go, so an error thrown while decoding a
        // later record leaves standard output empty.
        std::fwrite(out.data(), 1, out.size(), stdout);
        const int status = std::fflush(stdout) == 0 ? 0 : 1;
        return statusAfterRead("props", file, compound->recordIfShrank(), status);
    } catch (const CorvaneError &e) {
        std::fprintf(stderr, "corvane props: %s\n", e.description().c_str());
        return 1;
    }
}

constexpr const char *kSummary = "list the property records of one object's properties stream";

Registration reg("props", "FILE STORAGE_PATH", kSummary, [](int argc, char **argv) {
    // argc counts only what follows the command's name, so argv[0] is FILE and argv[1] is
    // STORAGE_PATH.
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvane props FILE STORAGE_PATH\n");
        return 2;
    }
    return run(argv[0], argv[1]);
});

} // namespace
} // namespace corvane::tool
