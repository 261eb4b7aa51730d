// Opens arbitrary bytes as a compound file, lists every storage reachable
// from the root, finds each child by its name and reads every stream, then
// pokes at entries by id and at a few paths. Setting
// CFB_FUZZ_WRITE_SEEDS=<dir> writes seed files built by the test writer into
// <dir> at start-up.
#include "Corvane/storage/base/DiagnosticsSink.h"
#include "Corvane/storage/cfb/CompoundFile.h"
#include "support/CfbWriter.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unordered_set>

using namespace corvane;

namespace {

void writeSeeds(const std::filesystem::path &dir) {
    using velloc::test::CfbWriter;
    using velloc::test::patternBytes;
    std::filesystem::create_directories(dir);
    int n = 0;
    for (int version : {3, 4}) {
        for (bool fragment : {false, true}) {
            CfbWriter w({.version = version, .fragmentStreams = fragment});
            int h = w.addStorage(CfbWriter::root, "Header-2");
            w.addStream(h, "properties", patternBytes(100, 1));
            int c = w.addStorage(h, "Content-3b03");
            int m = w.addStorage(c, "Mobs-1901{0}");
            w.addStream(m, "properties", patternBytes(5000, 2));
            w.addStream(m, "index", patternBytes(700, 3));
            w.addStream(CfbWriter::root, "empty", {});
            auto img = w.build();
            std::ofstream(dir / ("seed-" + std::to_string(n++) + ".cfb"), std::ios::binary)
                .write(reinterpret_cast<const char *>(img.bytes.data()),
                       static_cast<std::streamsize>(img.bytes.size()));
        }
    }
}

void readEverything(CFBStream stream) {
    std::uint8_t buffer[65536];
    while (stream.readInto(buffer) > 0) {
    }
    stream.seek(stream.size() / 2);
    (void)stream.read(100);
}

// The collection and key of an element's name, "<collection>{<key>}" with
// the key in lowercase hex without leading zeros.
std::optional<std::pair<std::string, std::uint32_t>> elementOf(const std::string &name) {
    const std::size_t open = name.rfind('{');
    if (open == std::string::npos || name.back() != '}')
        return std::nullopt;
    const std::string digits = name.substr(open + 1, name.size() - open - 2);
    if (digits.empty() || digits.size() > 8 || (digits.size() > 1 && digits[0] == '0') ||
        digits.find_first_not_of("0123456789abcdef") != std::string::npos)
        return std::nullopt;
    return std::make_pair(name.substr(0, open), static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16)));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (const char *dir = std::getenv("CFB_FUZZ_WRITE_SEEDS"))
        writeSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Diagnostics are recorded (and their texts made) as in a real read.
    auto sink = std::make_shared<DiagnosticsSink>();
    std::shared_ptr<CompoundFile> cf;
    try {
        cf = CompoundFile::openBytes(ByteView(data, size), sink);
    } catch (const CFBError &) {
        return 0;
    }
    // Elements are also asked for by key, in a file where nothing was looked up by name first.
    const std::shared_ptr<CompoundFile> byKey =
        CompoundFile::openBytes(ByteView(data, size), std::make_shared<DiagnosticsSink>());
    std::unordered_set<std::uint32_t> visited;
    std::vector<DirEntry> work{cf->root()};
    while (!work.empty()) {
        DirEntry storage = work.back();
        work.pop_back();
        if (!visited.insert(storage.dirID).second)
            continue;
        for (const auto &[name, child] : cf->children(storage)) {
            // Finding a child by name answers as the listing does, and so
            // does finding an element by its key in a file where nothing was
            // listed or looked up first: each entry's storage is decided by
            // the directory's links, not by what was read before.
            if (cf->childID(storage, name) != child.dirID)
                __builtin_trap();
            if (const auto element = elementOf(name)) {
                const auto found =
                    byKey->elementChildEntry(*byKey->entry(storage.dirID), element->first, element->second);
                if (!found || found->dirID != child.dirID)
                    __builtin_trap();
            }
            (void)child.classID();
            if (child.isDir())
                work.push_back(child);
            else if (child.objectType == CFBObjectType::stream)
                readEverything(CFBStream(*cf, child));
        }
    }
    for (std::uint64_t id = 0; id < std::min<std::uint64_t>(cf->entryCount(), 64); ++id)
        readEverything(CFBStream(*cf, *cf->entry(id)));
    for (const char *path :
         {"/", "//", "/Header-2/properties", "Header-2/", "/MetaDictionary-1/properties"}) {
        try {
            readEverything(cf->openStream(path));
        } catch (const CFBError &) {
        }
    }
    return 0;
}
