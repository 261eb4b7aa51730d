// Containers shaped to cost a careless reader far more than their size:
// streams whose chains run far past the end of the file, listings over one
// shared sibling tree, and chains sharing one long tail. Each reads as the
// sound file reads, within what the file holds.
#include "Corvane/parser/front/WalkResultDictionary.h"
#include "Corvane/storage/cfb/CompoundFile.h"
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "support/CfbWriter.h"
#include "support/HostileContainerShapes.h"
#include "support/ParserFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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

// Storages whose child links all point at one sibling tree: in a sound
// container each entry has one parent, so the tree is the children of the
// storage first in the directory (whichever is read first), the others have
// none, and each of them is recorded once as damage.
TEST(HostileContainer, StoragesSharingOneSiblingTree) {
    constexpr std::uint32_t storages = 40, siblings = 30;
    auto sink = std::make_shared<DiagnosticsSink>();
    auto cf = CompoundFile::openBytes(velloc::test::sharedSiblingTreeFile(storages, siblings), sink);
    std::vector<DirEntry> mobs;
    for (std::uint64_t id = 0; id < cf->entryCount(); ++id)
        if (auto e = cf->entry(id);
            e && e->objectType == CFBObjectType::storage && e->name().starts_with("Mobs"))
            mobs.push_back(*e);
    ASSERT_EQ(mobs.size(), storages);
    std::set<std::string> expected{"properties"};
    for (std::uint32_t i = 0; i < siblings; ++i)
        expected.insert("s" + std::to_string(i));
    const auto namesOf = [&](const DirEntry &e) {
        std::set<std::string> names;
        for (const auto &[name, child] : cf->children(e))
            names.insert(name);
        return names;
    };
    EXPECT_EQ(namesOf(mobs.front()), expected);
    EXPECT_TRUE(cf->childEntry(mobs.front(), "properties").has_value());
    for (std::size_t i = 1; i < mobs.size(); ++i) {
        EXPECT_EQ(mobs[i].childID, mobs.front().childID);
        EXPECT_TRUE(namesOf(mobs[i]).empty());
        EXPECT_FALSE(cf->childEntry(mobs[i], "properties").has_value());
        EXPECT_FALSE(cf->childID(mobs[i], "s1").has_value());
    }
    std::set<std::string> places;
    for (const auto &d : sink->entries())
        if (d.code == "container.entry_shared") {
            places.insert(d.at);
            EXPECT_EQ(d.detail.at("dir_id"), std::to_string(*mobs.front().childID));
            EXPECT_EQ(d.detail.at("parent"), std::to_string(mobs.front().dirID));
        }
    EXPECT_EQ(places.size(), storages - 1);
}

// Mob storages whose child links name the top of their parent's own tree
// (the content storage's, which holds every mob storage and the Mobs set):
// read as they are stored, N mobs would each decode that set of N elements
// and list N storages again. The tree is the content storage's alone: every
// mob is there, none reads a property of its own, and the damage is recorded.
TEST(HostileContainer, MobStoragesNamingTheirParentsTree) {
    for (const std::uint32_t storages : {3u, 2000u}) {
        SCOPED_TRACE(storages);
        auto sink = std::make_shared<DiagnosticsSink>();
        auto cf = CompoundFile::openBytes(velloc::test::mobsSharingParentTreeFile(storages), sink);
        auto document = AAFDocument::create("x.aaf", cf, sink);
        const auto mobs = document->masterMobs();
        ASSERT_EQ(mobs.size(), storages);
        for (const auto &mob : mobs) {
            EXPECT_FALSE(mob->mobID());
            EXPECT_TRUE(cf->children(*mob->storageEntry()).empty());
        }
        // Every storage listed from the root, each once: the mobs' trees add nothing.
        std::size_t listed = 0;
        std::vector<DirEntry> work{cf->root()};
        std::set<std::uint32_t> seen{0};
        while (!work.empty()) {
            const DirEntry storage = work.back();
            work.pop_back();
            for (const auto &[name, child] : cf->children(storage)) {
                ++listed;
                if (child.isDir() && seen.insert(child.dirID).second)
                    work.push_back(child);
            }
        }
        EXPECT_LT(listed, std::size_t{storages} + 32);
        const auto shared = std::count_if(sink->entries().begin(), sink->entries().end(),
                                          [](const auto &d) { return d.code == "container.entry_shared"; });
        EXPECT_EQ(static_cast<std::uint32_t>(shared), std::min<std::uint32_t>(storages, 64));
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
// chain: the chain is the tree of the storage whose link names its head,
// and every other storage's link points inside it, so those storages have
// no children, listed or searched. Walking ever shorter tails for every
// storage would cost the square of the chain; all walks of one file
// together are bounded by its entries, and past that bound listings and
// lookups are cut short (never wrong), with one diagnostic.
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
        // A lookup finds the entry of that name in the storage's tail or
        // nothing (the entry is another storage's, or the walks are spent);
        // no entry is ever found or listed under two storages.
        std::map<std::uint32_t, std::uint32_t> parentOf;
        const auto expectOwned = [&](const DirEntry &mob, std::uint32_t id) {
            const auto [it, added] = parentOf.emplace(id, mob.dirID);
            EXPECT_EQ(it->second, mob.dirID) << "entry " << id << " reached from two storages";
        };
        const auto expectFoundOrNothing = [&](const DirEntry &mob, const DirEntry &wanted) {
            if (const std::optional<std::uint32_t> found = cf->childID(mob, wanted.name())) {
                EXPECT_EQ(*found, wanted.dirID);
                expectOwned(mob, *found);
            }
        };
        for (const DirEntry &mob : mobs) {
            const auto at = std::find_if(chain.begin(), chain.end(),
                                         [&](const DirEntry &e) { return e.dirID == mob.childID; });
            ASSERT_NE(at, chain.end());
            expectFoundOrNothing(mob, *at);
            expectFoundOrNothing(mob, chain.back());
            if (at != chain.begin()) {
                EXPECT_FALSE(cf->childEntry(mob, "properties"));
                EXPECT_FALSE(cf->childID(mob, std::prev(at)->name()));
            }
            const auto tail = static_cast<std::size_t>(chain.end() - at);
            EXPECT_LE(cf->children(mob).size(), tail);
            for (const auto &[name, child] : cf->children(mob))
                expectOwned(mob, child.dirID);
        }
        // Unless the walks were spent, every entry of the chain is some storage's child.
        if (!c.cut) {
            EXPECT_EQ(parentOf.size(), chain.size());
        }
        EXPECT_LE(sink->countForCode("container.sibling_walks_exhausted"), 1);
        EXPECT_GT(sink->countForCode("container.entry_shared"), 0);
        EXPECT_FALSE(walkOf(bytes).empty());
    }
}

// The child link of the header's Identification storage pointed (two bytes
// of the file) at an entry inside a source mob's own tree, the entry
// holding its EssenceDescription: the damaged storage has no children,
// whichever storage is read first, so the source mob keeps its descriptor
// and the walk finds both sources as in the sound file. The damage names
// both storages.
TEST(HostileContainer, ChildLinkIntoASourceMobsTree) {
    velloc::test::ParserFixture fixture;
    fixture.clips = 2;
    fixture.identification = true;
    const Bytes sound = velloc::test::parserFixtureBytes(fixture);
    auto cf = CompoundFile::openBytes(sound);
    const std::vector<DirEntry> identifications = entriesNamed(*cf, "IdentificationList-3b06{0}");
    ASSERT_EQ(identifications.size(), 1u);
    // A source mob whose descriptor's entry lies inside its tree, not at its top.
    std::optional<DirEntry> mob;
    std::uint32_t inside = 0;
    for (std::uint64_t id = 0; id < cf->entryCount() && !mob; ++id)
        if (auto e = cf->entry(id); e && e->isDir() && e->name().starts_with("Mobs-1901"))
            if (auto descriptor = cf->childEntry(*e, "EssenceDescription-4701");
                descriptor && descriptor->dirID != e->childID) {
                mob = e;
                inside = descriptor->dirID;
            }
    ASSERT_TRUE(mob);
    Bytes bent = sound;
    const auto at = static_cast<std::size_t>(identifications.front().byteOffset) + 76;
    for (int i = 0; i < 4; ++i)
        bent[at + i] = static_cast<std::uint8_t>(inside >> (8 * i));

    const auto walked = [](const Bytes &bytes, DiagnosticsSink &sink) {
        auto shared = std::shared_ptr<DiagnosticsSink>(&sink, [](DiagnosticsSink *) {});
        auto document = AAFDocument::create("x.aaf", CompoundFile::openBytes(bytes, shared), shared);
        return buildWalkerDictionary(*document);
    };
    DiagnosticsSink soundSink, bentSink;
    const AnyDict soundWalk = walked(sound, soundSink);
    const AnyDict bentWalk = walked(bent, bentSink);
    ASSERT_TRUE(soundWalk.find("essences") && soundWalk.find("essences")->asList());
    EXPECT_EQ(soundWalk.find("essences")->asList()->size(), 2u);
    EXPECT_EQ(bentWalk.find("essences")->toJSON(), soundWalk.find("essences")->toJSON());
    EXPECT_EQ(bentSink.countForCode("source.description_missing"), 0);
    std::vector<DiagnosticDetail> shared;
    for (const auto &d : bentSink.entries())
        if (d.code == "container.entry_shared")
            shared.push_back(d.detail);
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].at("second_parent"), std::to_string(identifications.front().dirID));
    EXPECT_EQ(shared[0].at("parent"), std::to_string(mob->dirID));
    EXPECT_EQ(shared[0].at("dir_id"), std::to_string(inside));
}

// Each mob's tree given a sibling link (four bytes) back to the top of an
// ancestor's tree: the content storage's, the header's and the root's. Read
// from the root, the ancestors keep their trees and every mob its own: the
// listing and the document are the sound file's, and each bent link is
// named once, under its mob, with the ancestor that keeps the entry.
TEST(HostileContainer, TreesLinkingBackToAnAncestorsTop) {
    const Bytes bent = velloc::test::mobsLinkingToAncestorsFile(3);
    const Bytes sound = velloc::test::mobsLinkingToAncestorsFile(3, false);
    const auto paths = [](const CompoundFile &cf) {
        std::vector<std::string> out;
        std::vector<std::pair<DirEntry, std::string>> work{{cf.root(), ""}};
        while (!work.empty()) {
            const auto [storage, path] = work.back();
            work.pop_back();
            for (const auto &[name, child] : cf.children(storage)) {
                out.push_back(path + "/" + name);
                if (child.isDir())
                    work.emplace_back(child, out.back());
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    auto sink = std::make_shared<DiagnosticsSink>();
    auto cf = CompoundFile::openBytes(bent, sink);
    EXPECT_EQ(paths(*cf), paths(*CompoundFile::openBytes(sound)));
    auto document = AAFDocument::create("x.aaf", cf, sink);
    ASSERT_EQ(document->masterMobs().size(), 3u);
    for (const auto &mob : document->masterMobs())
        EXPECT_TRUE(mob->mobID());

    const DirEntry header = *cf->find("/Header-2");
    const DirEntry content = *cf->find("/Header-2/Content-3b03");
    std::set<std::string> ancestors;
    for (const auto &d : sink->entries()) {
        ASSERT_EQ(d.code, "container.entry_shared") << d.message;
        const DirEntry mob = *cf->entry(std::stoul(d.detail.at("second_parent")));
        EXPECT_TRUE(mob.name().starts_with("Mobs-1901")) << d.message;
        EXPECT_EQ(d.at, "entry " + std::to_string(mob.dirID));
        const DirEntry ancestor = *cf->entry(std::stoul(d.detail.at("parent")));
        EXPECT_EQ(d.detail.at("dir_id"), std::to_string(*ancestor.childID)) << d.message;
        ancestors.insert(ancestor.name());
    }
    EXPECT_EQ(ancestors, (std::set<std::string>{"Root Entry", header.name(), content.name()}));
}
