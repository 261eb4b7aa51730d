// Containers shaped to cost a careless reader far more than their size:
// streams whose chains run far past the end of the file, listings over one
// shared sibling tree, and chains sharing one long tail. Each reads as the
// sound file reads, within what the file holds.
#include "Corvane/parser/front/WalkResultDictionary.h"
#include "Corvane/storage/cfb/CompoundFile.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "support/CfbWriter.h"
#include "support/HostileContainerShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

using namespace corvane;
using velloc::test::CfbImage;
using velloc::test::CfbWriter;
using velloc::test::patternBytes;

namespace {

// The walk of the whole document, as inspect builds it, without its timing.
std::string walkOf(const Bytes &bytes) {
    auto sink = std::make_shared<DiagnosticsSink>();
    auto document = AAFDocument::create("x.aaf", CompoundFile::openBytes(bytes, sink), sink);
    const std::string json = AnyValue::dict(buildWalkerDictionary(*document)).toJSON();
    return std::regex_replace(json, std::regex(R"("parse_duration_ms":[-0-9.eE+]+)"), "");
}

std::vector<DirEntry> entriesNamed(const CompoundFile &cf, const std::string &name) {
    std::vector<DirEntry> out;
    for (std::uint64_t id = 0; id < cf.entryCount(); ++id)
        if (auto e = cf.entry(id); e && e->name() == name)
            out.push_back(*e);
    return out;
}

} // namespace

// One 4096-byte sector in the file, then a chain of 65536 sectors (256 MB)
// past its end: the stream has the size its chain backs, reads zeros there
// when asked (and records that the file stops short), and a whole read gives
// only what the file holds.
TEST(HostileContainer, StreamRunningFarPastTheEndOfTheFile) {
    constexpr std::uint32_t pastEnd = 65536;
    CfbWriter w({.version = 4, .minFatSectors = pastEnd / 1024 + 8});
    const int s = w.addStream(CfbWriter::root, "s", patternBytes(4096));
    CfbImage img = w.build();
    const std::uint32_t first = static_cast<std::uint32_t>(img.bytes.size() / 4096) + 16;
    ASSERT_LE(std::uint64_t{first} + pastEnd, img.fatLength);
    img.setFat(img.chainOfNode.at(s).back(), first);
    for (std::uint32_t i = 0; i + 1 < pastEnd; ++i)
        img.setFat(first + i, first + i + 1);
    img.setFat(first + pastEnd - 1, velloc::test::cfb::endOfChain);
    const std::uint64_t size = (std::uint64_t{pastEnd} + 1) * 4096;
    img.declareSize(s, size);
    ASSERT_LT(img.bytes.size(), 400u * 1024);

    auto sink = std::make_shared<DiagnosticsSink>();
    auto cf = CompoundFile::openBytes(img.bytes, sink);
    const Bytes held = patternBytes(4096);
    const auto zeros = [](std::size_t n) { return Bytes(n, 0); };
    const auto join = [](Bytes a, const Bytes &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char *what;
        std::uint64_t from;
        std::optional<std::uint64_t> count;
        Bytes expected;
        std::uint64_t positionAfter;
    };
    const std::vector<Case> cases = {
        {"whole read", 0, std::nullopt, held, size},
        {"to the end from inside the file", 1000, std::nullopt, Bytes(held.begin() + 1000, held.end()), size},
        {"to the end from past the file", 8192, std::nullopt, {}, size},
        {"across the end of the file", 4000, 200, join(Bytes(held.begin() + 4000, held.end()), zeros(104)),
         4200},
        {"200 MB in", 200u << 20, 4096, zeros(4096), (200u << 20) + 4096},
        {"the last bytes", size - 10, 100, zeros(10), size},
    };
    for (const Case &c : cases) {
        CFBStream st = cf->openStream("/s");
        EXPECT_EQ(st.size(), size) << c.what;
        st.seek(c.from);
        EXPECT_EQ(st.read(c.count), c.expected) << c.what;
        EXPECT_EQ(st.position(), c.positionAfter) << c.what;
    }
    // A reader that asks for more as it learns reads exactly that much.
    CFBStream st = cf->openStream("/s");
    const Bytes wanted = st.readWanted([](ByteView head) { return head.empty() ? std::uint64_t{8} : 8192; });
    EXPECT_EQ(wanted, join(held, zeros(4096)));
    // Reads that needed bytes past the end found the file cut short.
    ASSERT_FALSE(sink->entries().empty());
    for (const auto &d : sink->entries()) {
        EXPECT_EQ(d.code, "container.chain_truncated");
        EXPECT_EQ(d.at, "s");
    }
}

// Every stream of an AAF file running on past its end, declaring about a
// thousand times the file's size: the document reads as the sound one.
TEST(HostileContainer, DocumentWithStreamsRunningPastTheEnd) {
    const Bytes bent = velloc::test::chainPastEndFile(65536);
    const Bytes sound = velloc::test::chainPastEndFile(65536, false);
    ASSERT_EQ(bent.size(), sound.size());
    auto cf = CompoundFile::openBytes(bent);
    const DirEntry properties = *cf->find("/Header-2/properties");
    EXPECT_GT(properties.byteSize, 256u << 20);
    EXPECT_EQ(CFBStream(*cf, properties).size(), properties.byteSize);
    EXPECT_EQ(walkOf(bent), walkOf(sound));
}

// Storages whose child links all point at one sibling tree share one
// listing of it.
TEST(HostileContainer, StoragesSharingOneSiblingTree) {
    constexpr std::uint32_t storages = 40, siblings = 30;
    auto cf = CompoundFile::openBytes(velloc::test::sharedSiblingTreeFile(storages, siblings));
    std::vector<DirEntry> sharing;
    std::optional<std::uint32_t> tree;
    for (std::uint64_t id = 0; id < cf->entryCount(); ++id) {
        const DirEntry e = *cf->entry(id);
        if (e.objectType != CFBObjectType::storage || !e.childID)
            continue;
        const auto &listing = cf->children(e);
        if (listing.size() == siblings + 1) {
            sharing.push_back(e);
            tree = e.childID;
        }
    }
    ASSERT_EQ(sharing.size(), storages);
    std::set<std::string> expected{"properties"};
    for (std::uint32_t i = 0; i < siblings; ++i)
        expected.insert("s" + std::to_string(i));
    const CompoundFile::Children *shared = &cf->children(sharing.front());
    for (const DirEntry &e : sharing) {
        EXPECT_EQ(e.childID, tree);
        EXPECT_EQ(&cf->children(e), shared);
        std::set<std::string> names;
        for (const auto &[name, child] : cf->children(e))
            names.insert(name);
        EXPECT_EQ(names, expected);
        EXPECT_TRUE(cf->childEntry(e, "properties").has_value());
    }
}

// Streams whose chains run into one long shared tail read as in the sound
// file, and each chain is the stream's own sectors and the whole tail.
TEST(HostileContainer, ChainsSharingOneLongTail) {
    constexpr std::uint32_t mobs = 30, tail = 300;
    const Bytes bent = velloc::test::sharedChainTailFile(mobs, tail);
    const Bytes sound = velloc::test::sharedChainTailFile(mobs, tail, false);
    auto bentSink = std::make_shared<DiagnosticsSink>();
    auto bentFile = CompoundFile::openBytes(bent, bentSink);
    auto soundFile = CompoundFile::openBytes(sound);
    const std::vector<DirEntry> bentStreams = entriesNamed(*bentFile, "properties");
    const std::vector<DirEntry> soundStreams = entriesNamed(*soundFile, "properties");
    ASSERT_EQ(bentStreams.size(), soundStreams.size());
    ASSERT_GT(bentStreams.size(), mobs);
    for (std::size_t i = 0; i < bentStreams.size(); ++i) {
        CFBStream a(*bentFile, bentStreams[i]);
        CFBStream b(*soundFile, soundStreams[i]);
        EXPECT_EQ(a.chain().size(), b.chain().size() + tail);
        EXPECT_EQ(a.size(), b.size());
        EXPECT_EQ(a.readAll(), b.readAll());
    }
    EXPECT_TRUE(bentSink->entries().empty());
    EXPECT_EQ(walkOf(bent), walkOf(sound));
}

// What is remembered of earlier walks never changes a chain's length or end.
TEST(HostileContainer, RememberedChainEndsMatchTheWalk) {
    constexpr std::uint32_t eoc = 0xFFFFFFFEu;
    struct Case {
        const char *what;
        std::vector<std::uint32_t> table;
        std::vector<std::uint32_t> starts;
    };
    // A long tail 100 -> 101 -> ... -> 299 -> end, which heads join.
    std::vector<std::uint32_t> shared(400, 0xFFFFFFFFu);
    for (std::uint32_t i = 100; i < 299; ++i)
        shared[i] = i + 1;
    shared[299] = eoc;
    for (std::uint32_t h = 0; h < 50; ++h)
        shared[h] = 100 + 3 * h; // head h joins at a different point of the tail
    shared[50] = 51, shared[51] = 100;
    std::vector<std::uint32_t> cut = shared;
    cut[299] = 5000; // the tail leaves the table
    std::vector<std::uint32_t> cyclic = shared;
    cyclic[299] = 150; // the tail loops back into itself
    const std::vector<std::uint32_t> starts = {0,   49, 1,   200, 48,  50,  51,         100,
                                               299, 0,  150, 120, 350, eoc, 0xFFFFFFFCu};
    std::vector<std::uint32_t> reversed(starts.rbegin(), starts.rend());
    const std::vector<Case> cases = {
        {"shared tail", shared, starts},
        {"shared tail, other order", shared, reversed},
        {"tail leaving the table", cut, starts},
        {"tail looping", cyclic, starts},
        {"tail looping, other order", cyclic, reversed},
        {"self loop", {0, eoc}, {0, 0, 1, 1}},
    };
    for (const Case &c : cases) {
        VectorSectorTable table(c.table);
        SectorChainEnds ends(table);
        for (std::uint32_t start : c.starts) {
            const SectorChainWalk walk = walkSectorChain(table, start);
            const SectorChainEnds::Extent extent = ends.extentFrom(start);
            EXPECT_EQ(extent.length, walk.chain.size()) << c.what << " from " << start;
            EXPECT_EQ(extent.end, walk.end) << c.what << " from " << start;
            if (walk.end == SectorChainWalk::End::truncated) {
                EXPECT_EQ(extent.badSector, walk.badSector) << c.what << " from " << start;
            }
        }
    }
}

// Storages whose child links point at different entries of one long sibling
// chain: each storage's children are the chain's tail from its entry, listed
// or searched. Walking ever shorter tails for every storage costs the square
// of the chain; all walks of one file together are bounded by its entries,
// and past that bound listings and lookups are cut short (never wrong), with
// one diagnostic. A small chain stays within the bound and reads exactly.
TEST(HostileContainer, StoragesPointingIntoOneSiblingChain) {
    struct Case {
        std::uint32_t storages, siblings;
        bool cut;
    };
    for (const Case c : {Case{100, 100, false}, Case{2000, 2000, true}}) {
        SCOPED_TRACE(c.storages);
        const Bytes bytes = velloc::test::siblingChainFile(c.storages, c.siblings);
        auto sink = std::make_shared<DiagnosticsSink>();
        auto cf = CompoundFile::openBytes(bytes, sink);
        std::vector<DirEntry> mobs;
        for (std::uint64_t id = 0; id < cf->entryCount(); ++id)
            if (auto e = cf->entry(id);
                e && e->objectType == CFBObjectType::storage && e->name().starts_with("Mobs"))
                mobs.push_back(*e);
        ASSERT_EQ(mobs.size(), c.storages);
        // The chain, read from the entries' right links from its head, the
        // first mob's "properties" stream.
        const auto head = std::find_if(mobs.begin(), mobs.end(), [&](const DirEntry &m) {
            return m.childID && cf->entry(*m.childID)->name() == "properties";
        });
        ASSERT_NE(head, mobs.end());
        std::vector<DirEntry> chain;
        for (std::optional<std::uint32_t> id = head->childID; id; id = chain.back().rightID)
            chain.push_back(*cf->entry(*id));
        ASSERT_EQ(chain.size(), c.siblings + 1);
        // A lookup finds the entry of that name in the tail, or, once the
        // walks are spent, nothing.
        const auto expectFound = [&](const DirEntry &mob, const DirEntry &wanted) {
            const std::optional<std::uint32_t> found = cf->childID(mob, wanted.name());
            if (found || !c.cut) {
                EXPECT_EQ(found, wanted.dirID);
            }
        };
        for (const DirEntry &mob : mobs) {
            const auto at = std::find_if(chain.begin(), chain.end(),
                                         [&](const DirEntry &e) { return e.dirID == mob.childID; });
            ASSERT_NE(at, chain.end());
            expectFound(mob, *at);
            expectFound(mob, chain.back());
            if (at == chain.begin()) {
                expectFound(mob, chain.front());
            } else {
                EXPECT_FALSE(cf->childEntry(mob, "properties"));
                EXPECT_FALSE(cf->childID(mob, std::prev(at)->name()));
            }
            const auto tail = static_cast<std::size_t>(chain.end() - at);
            const std::size_t listed = cf->children(mob).size();
            if (c.cut) {
                EXPECT_LE(listed, tail);
            } else {
                EXPECT_EQ(listed, tail);
            }
        }
        EXPECT_EQ(sink->countForCode("container.sibling_walks_exhausted"), c.cut ? 1 : 0);
        EXPECT_FALSE(walkOf(bytes).empty());
    }
}
