// corvane cfb FILE: every storage and stream reachable from the root entry,
// one per line, sorted by path:
//   storage<TAB>/Header-2
//   stream<TAB>/Header-2/properties<TAB><size><TAB><sha256 of the bytes read>
// Lines are printed as the listing goes, never all kept, and storages are
// opened at most `depthLimit` levels down. Each name is printed escaped
// (escapedName: control characters, "\" and "/"), so that one entry is one
// line and a path splits only where the listing joined it; the lines sort
// by the paths as printed. Where the listing holds less than the directory
// (a storage read with no children, a tree that reaches another's entries,
// the depth limit), stderr says so, one line per cause, and the status is 1.
#include "Corvane/storage/base/DiagnosticCodes.h"
#include "Corvane/storage/cfb/CompoundFile.h"
#include "tools/corvane/Commands.h"
#include "tools/terminal/ErrorText.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using namespace corvane;

// Deeper than any writer nests storages (each is an object inside the one
// above it), and shallow enough that the longest path stays small.
constexpr std::size_t depthLimit = 1024;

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

// One child of a listed storage: its own line, or, for a storage, the
// lines under it. Those sort as the name followed by "/", its own line as
// the name alone.
struct Item {
    std::string key;
    std::size_t nameSize;
    DirEntry entry;
    bool under;
};

// A storage being listed: its children's items in the order their lines
// sort, and the length of its own path.
struct Frame {
    std::vector<Item> items;
    std::size_t next = 0;
    std::size_t pathSize = 0;
};

class Listing {
  public:
    explicit Listing(const CompoundFile &cf) : cf_(cf) {}

    // Prints every line; false when storages nested deeper than the limit
    // were left unopened.
    bool print() {
        std::vector<Frame> open;
        open.push_back(frameOf(cf_.root(), 0, 0));
        std::string path;
        while (!open.empty()) {
            Frame &frame = open.back();
            if (frame.next == frame.items.size()) {
                open.pop_back();
                continue;
            }
            const Item &item = frame.items[frame.next++];
            path.resize(frame.pathSize);
            path += '/';
            path.append(item.key, 0, item.nameSize);
            if (item.under) {
                // `frame` is not used past this point: the push may move it.
                const std::size_t depth = open.size();
                open.push_back(frameOf(item.entry, depth, path.size()));
                continue;
            }
            if (item.entry.isDir()) {
                std::printf("storage\t%s\n", path.c_str());
            } else {
                CFBStream stream(cf_, item.entry);
                const std::string digest = hashStream(stream, buffer_);
                std::printf("stream\t%s\t%llu\t%s\n", path.c_str(),
                            static_cast<unsigned long long>(stream.size()), digest.c_str());
            }
        }
        return !cut_;
    }

  private:
    // The items of the storage at `depth` levels below the root whose path
    // has `pathSize` bytes. Each storage is opened once, even when damaged
    // links reach it twice, and none below the depth limit.
    Frame frameOf(const DirEntry &storage, std::size_t depth, std::size_t pathSize) {
        Frame frame;
        frame.pathSize = pathSize;
        for (const auto &[name, child] : cf_.children(storage)) {
            if (!child.isDir() && child.objectType != CFBObjectType::stream)
                continue;
            std::string shown = velloc::escapedName(name);
            const std::size_t shownSize = shown.size();
            frame.items.push_back({shown, shownSize, child, false});
            if (!child.isDir() || !listed_.insert(child.dirID).second)
                continue;
            if (depth + 1 < depthLimit)
                frame.items.push_back({std::move(shown) + "/", shownSize, child, true});
            else if (!cf_.children(child).empty())
                cut_ = true;
        }
        // The lines of the whole listing sorted by path (no printed name
        // holds a "/"): a storage's own line before the lines under it, and
        // the lines under it between the names that sort around its name
        // and a "/".
        std::sort(frame.items.begin(), frame.items.end(), [](const Item &a, const Item &b) {
            return a.key != b.key ? a.key < b.key : !a.under && b.under;
        });
        return frame;
    }

    const CompoundFile &cf_;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(1 << 20);
    std::unordered_set<std::uint32_t> listed_{0};
    bool cut_ = false;
};

int runCfb(int argc, char **argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: corvane cfb FILE\n");
        return 2;
    }
    const std::string file = velloc::escapedForTerminal(argv[0]);
    try {
        auto sink = std::make_shared<DiagnosticsSink>();
        auto cf = CompoundFile::open(argv[0], sink);
        bool whole = Listing(*cf).print();
        std::fflush(stdout);
        if (!whole)
            std::fprintf(stderr,
                         "corvane cfb: %s: storages nest more than %zu levels deep; what lies below them is "
                         "not listed\n",
                         file.c_str(), depthLimit);
        // What the container left out of listings, as it recorded it.
        const auto leftOut = [](const std::string &code) {
            return code == diagnostic_codes::containerEntryShared ||
                   code == diagnostic_codes::containerSiblingWalksExhausted;
        };
        for (const AAFParsedDiagnostic &d : sink->entries()) {
            const bool overflow = d.code == diagnostic_codes::diagnosticsOverflow &&
                                  d.detail.contains("code") && leftOut(d.detail.at("code"));
            if (!leftOut(d.code) && !overflow)
                continue;
            whole = false;
            std::fprintf(stderr, "corvane cfb: %s: %s\n", file.c_str(),
                         velloc::escapedForTerminal(d.message).c_str());
        }
        return corvane::tool::statusAfterRead("cfb", argv[0], cf->recordIfShrank(), whole ? 0 : 1);
    } catch (const CorvaneError &e) {
        std::fprintf(stderr, "%s\n", e.description().c_str());
        return 1;
    }
}

corvane::tool::Registration
    reg("cfb", "FILE", "list every storage and stream of the compound file, with sizes and SHA-256 digests",
        runCfb);

} // namespace
