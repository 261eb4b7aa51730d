// corvane cfb FILE: every storage and stream reachable from the root entry,
// one per line, sorted by path:
//   storage<TAB>/Header-2
//   stream<TAB>/Header-2/properties<TAB><size><TAB><sha256 of the bytes read>
#include "Corvane/storage/cfb/CompoundFile.h"
#include "tools/corvane/Commands.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using namespace corvane;

struct Line {
    std::string path;
    std::string text;
};

// Hashes exactly the bytes a full read returns, a chunk at a time, so that
// a stream declaring more than the file holds never needs one large buffer.
std::string hashStream(CFBStream &stream, std::vector<std::uint8_t> &buffer) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    while (std::uint64_t n = stream.readInto(buffer))
        EVP_DigestUpdate(ctx.get(), buffer.data(), n);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    return hexLowercase(ByteView(digest, length));
}

std::vector<Line> listContainer(const CompoundFile &cf) {
    std::vector<Line> lines;
    std::vector<std::uint8_t> buffer(1 << 20);
    // Each storage is listed once, even when damaged links reach it twice.
    std::unordered_set<std::uint32_t> listed{0};
    std::vector<std::pair<DirEntry, std::string>> work{{cf.root(), ""}};
    while (!work.empty()) {
        auto [storage, prefix] = std::move(work.back());
        work.pop_back();
        for (const auto &[name, child] : cf.children(storage)) {
            std::string path = prefix + "/" + name;
            if (child.isDir()) {
                lines.push_back({path, "storage\t" + path});
                if (listed.insert(child.dirID).second)
                    work.emplace_back(child, path);
            } else if (child.objectType == CFBObjectType::stream) {
                CFBStream stream(cf, child);
                std::string digest = hashStream(stream, buffer);
                lines.push_back(
                    {path, "stream\t" + path + "\t" + std::to_string(stream.size()) + "\t" + digest});
            }
        }
    }
    std::sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return a.path < b.path; });
    return lines;
}

int runCfb(int argc, char **argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: corvane cfb FILE\n");
        return 2;
    }
    try {
        auto cf = CompoundFile::open(argv[0]);
        for (const Line &line : listContainer(*cf))
            std::printf("%s\n", line.text.c_str());
        std::fflush(stdout);
        return corvane::tool::statusAfterRead("cfb", argv[0], cf->recordIfShrank(), 0);
    } catch (const CorvaneError &e) {
        std::fprintf(stderr, "%s\n", e.description().c_str());
        return 1;
    }
}

corvane::tool::Registration
    reg("cfb", "FILE", "list every storage and stream of the compound file, with sizes and SHA-256 digests",
        runCfb);

} // namespace
