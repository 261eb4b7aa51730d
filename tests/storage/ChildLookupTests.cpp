// Finding a child by name (CompoundFile::childID) without listing the
// storage gives exactly the listing's answer: on sound trees, and on damaged
// ones (names repeated among siblings, cycles, links out of the directory,
// unsorted trees, entries past the end of the file).
#include "Corvane/storage/cfb/CompoundFile.h"
#include "support/CfbWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <unistd.h>

using namespace corvane;
using velloc::test::CfbImage;
using velloc::test::CfbWriter;
using velloc::test::patternBytes;

namespace {

// A name as stored (UTF-16LE bytes and the stored length) and as decoded.
struct StoredName {
    Bytes raw;
    std::uint16_t storedLength;
    std::string decoded;
};

StoredName plain(const std::string &name) {
    StoredName n{{}, static_cast<std::uint16_t>(2 * name.size() + 2), name};
    for (const char c : name)
        n.raw.insert(n.raw.end(), {static_cast<std::uint8_t>(c), 0});
    n.raw.insert(n.raw.end(), {0, 0});
    return n;
}

// An element of a collection asked for by its key, and the name it is stored under.
struct ElementQuery {
    std::string collection;
    std::uint32_t key;
    std::string name() const {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%x", key);
        return collection + "{" + hex + "}";
    }
};

std::optional<std::uint32_t> elementID(const CompoundFile &cf, const DirEntry &storage,
                                       const ElementQuery &q) {
    const std::optional<DirEntry> found = cf.elementChildEntry(storage, q.collection, q.key);
    return found ? std::optional<std::uint32_t>(found->dirID) : std::nullopt;
}

// What the listing of `storage` answers for each of `names` and `elements`,
// and what childID and elementChildEntry answer in files opened separately:
// by name first, before and after that file's own listing, and by key first.
void expectLookupsMatchListing(const Bytes &file, std::uint32_t storageID,
                               const std::vector<std::string> &names, const std::string &what,
                               const std::vector<ElementQuery> &elements = {}) {
    auto listed = CompoundFile::openBytes(file);
    auto looked = CompoundFile::openBytes(file);
    auto byKey = CompoundFile::openBytes(file);
    const DirEntry inListed = *listed->entry(storageID);
    const DirEntry inLooked = *looked->entry(storageID);
    const DirEntry inByKey = *byKey->entry(storageID);
    const auto &children = listed->children(inListed);
    for (const ElementQuery &q : elements)
        EXPECT_EQ(elementID(*byKey, inByKey, q), children.idOf(q.name())) << what << ", key of " << q.name();
    for (const std::string &name : names)
        EXPECT_EQ(looked->childID(inLooked, name), children.idOf(name))
            << what << ", name \"" << name << "\"";
    for (const ElementQuery &q : elements)
        EXPECT_EQ(elementID(*looked, inLooked, q), children.idOf(q.name()))
            << what << ", key of " << q.name() << " after names";
    looked->children(inLooked);
    for (const std::string &name : names)
        EXPECT_EQ(looked->childID(inLooked, name), children.idOf(name))
            << what << ", name \"" << name << "\" after listing";
}

} // namespace

// Names of every length an entry holds, plain or not: each found by its
// decoded name, and no name one character longer or shorter.
TEST(ChildLookup, FindsNamesOfEveryLength) {
    const std::string letters = "Components-1001{0123456789abcdefghijklmnop";
    std::vector<StoredName> names;
    for (std::size_t n = 1; n <= 31; ++n)
        names.push_back(plain(letters.substr(0, n)));
    names.push_back({{'a', 0, 'b', 0, 'c', 0, 'd', 0, 0xE9, 0, 0, 0}, 12, "abcd\xC3\xA9"}); // non-ASCII fifth
    names.push_back({{'w', 0, 'x', 0, 'y', 0, 'z', 0, 0, 0, 'q', 0}, 12, "wxyz"});          // ends at U+0000
    names.push_back({{'o', 0, 'd', 0, 'd', 0, '!', 0, 'x'}, 9, "odd!"}); // odd stored length
    CfbWriter w;
    const int storage = w.addStorage(CfbWriter::root, "S");
    std::vector<int> nodes;
    for (std::size_t i = 0; i < names.size(); ++i)
        nodes.push_back(w.addStream(storage, "n" + std::to_string(i), patternBytes(i + 1)));
    CfbImage img = w.build();
    for (std::size_t i = 0; i < names.size(); ++i)
        img.setRawName(nodes[i], names[i].raw, names[i].storedLength);
    // In memory, and from a file read with pread (entries copied, not mapped).
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("child-lookup-" + std::to_string(::getpid()) + ".cfb");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(img.bytes.data()),
               static_cast<std::streamsize>(img.bytes.size()));
    const std::vector<std::pair<const char *, std::shared_ptr<CompoundFile>>> files = {
        {"in memory", CompoundFile::openBytes(img.bytes)},
        {"pread", CompoundFile::open(path, nullptr, FileBytes::Access::pread)},
    };
    std::filesystem::remove(path);
    const std::vector<std::string> absent = {letters.substr(0, 32),
                                             "Components-1001{0123456789abcdefx",
                                             "",
                                             "abcd",
                                             "abcd\xC3\xA9x",
                                             "wxyzq",
                                             "odd!x",
                                             "odd",
                                             "components"};
    for (const auto &[how, cf] : files) {
        const DirEntry s = *cf->entry(img.dirIDOfNode.at(storage));
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(cf->childID(s, names[i].decoded), img.dirIDOfNode.at(nodes[i]))
                << how << names[i].decoded;
            EXPECT_EQ(cf->childEntry(s, names[i].decoded)->byteSize, i + 1) << how << names[i].decoded;
        }
        for (const std::string &name : absent)
            EXPECT_FALSE(cf->childID(s, name)) << how << name;
    }
}

// Trees whose links are drawn at random over the directory, with names
// drawn from a few that repeat and decode alike from different stored
// forms, element names of two collections among them, some with keys not
// written as element names are: every lookup, by name or by key, answers as
// the listing does.
TEST(ChildLookup, DamagedTreesAnswerAsTheListing) {
    const auto unitsOf = [](const std::string &text) {
        Bytes raw;
        for (const char c : text)
            raw.insert(raw.end(), {static_cast<std::uint8_t>(c), 0});
        return raw;
    };
    const std::vector<StoredName> pool = {
        plain("properties"),
        plain("A"),
        {{'A', 0, 0, 0, 'Z', 0}, 6, "A"}, // decodes as "A" too
        plain("Components-1001{1}"),
        plain("Components-1001{10}"),
        {{0xE9, 0, 'x', 0, 0, 0}, 6, "\xC3\xA9x"},
        {{0, 0}, 2, ""},
        {{'b', 0}, 0, ""}, // stored length out of range: no name
        plain("Components{0}"),
        plain("Components{1f}"),
        plain("Components{ffffffff}"),
        plain("Components{01}"), // a key with a leading zero: only its whole name finds it
        plain("Components{1F}"),
        plain("Slots{1}"),
        plain("A{b}{1}"),
        {[&] { // "Components{2}", ended early by a U+0000
             Bytes raw = unitsOf("Components{2}");
             raw.insert(raw.end(), {0, 0, 'x', 0});
             return raw;
         }(),
         30, "Components{2}"},
        {[&] { // "Components{3}" with a unit that is not ASCII after it
             Bytes raw = unitsOf("Components{3}");
             raw.insert(raw.end(), {0xE9, 0, 0, 0});
             return raw;
         }(),
         30, "Components{3}\xC3\xA9"},
    };
    std::vector<std::string> queries = {"absent",        "Components-1001{", "Components-1001{1}x",  "AZ",
                                        "Components{1}", "Components{}",     "Components{100000000}"};
    for (const StoredName &n : pool)
        queries.push_back(n.decoded);
    const std::vector<ElementQuery> elements = {
        {"Components", 0},
        {"Components", 1},
        {"Components", 2},
        {"Components", 3},
        {"Components", 0x1f},
        {"Components", 0xffffffffu},
        {"Slots", 1},
        {"Slots", 0},
        {"A{b}", 1},
        {"Components-1001", 1},
        {"Components-1001", 0x10},
        {"", 1},
    };
    for (std::uint32_t seed = 0; seed < 300; ++seed) {
        std::mt19937 rng(seed);
        const int count = 3 + static_cast<int>(rng() % 14);
        CfbWriter w;
        std::vector<int> nodes;
        for (int i = 0; i < count; ++i)
            nodes.push_back(w.addStream(CfbWriter::root, "n" + std::to_string(i), patternBytes(3)));
        CfbImage img = w.build();
        // Ids up to a few past the directory's last slot: links out of it.
        const std::uint32_t ids =
            static_cast<std::uint32_t>(img.dirSectors.size() * img.sectorSize / 128) + 3;
        const auto link = [&] { return rng() % 3 == 0 ? velloc::test::cfb::noStream : rng() % ids; };
        for (const int node : nodes) {
            const StoredName &name = pool[rng() % pool.size()];
            img.setRawName(node, name.raw, name.storedLength);
            img.setLeft(node, link());
            img.setRight(node, link());
        }
        img.setChild(CfbWriter::root, rng() % ids);
        expectLookupsMatchListing(img.bytes, 0, queries, "seed " + std::to_string(seed), elements);
    }
}

// A directory sector past the end of the file: its entries are synthesised
// empty, with no name and no links, and are found by the empty name.
TEST(ChildLookup, EntriesPastTheEndOfTheFile) {
    CfbWriter w;
    std::vector<int> nodes;
    for (int i = 0; i < 9; ++i)
        nodes.push_back(w.addStream(CfbWriter::root, "s" + std::to_string(i), patternBytes(2)));
    CfbImage img = w.build();
    ASSERT_GE(img.dirSectors.size(), 3u);
    const std::uint32_t lost = 4; // the second directory sector's first entry
    img.setRight(nodes[0], lost);
    img.setLeft(nodes[8], lost + 1);
    img.setChild(CfbWriter::root, img.dirIDOfNode.at(nodes[0]));
    img.moveDirectorySectorPastEnd(1);
    std::vector<std::string> queries = {"", "s0", "s3", "s4", "s8", "x"};
    expectLookupsMatchListing(img.bytes, 0, queries, "sector past the end");
    auto cf = CompoundFile::openBytes(img.bytes);
    const std::optional<std::uint32_t> unnamed = cf->childID(cf->root(), "");
    ASSERT_TRUE(unnamed);
    EXPECT_GE(*unnamed, lost);
    EXPECT_LT(*unnamed, lost + 4);
}

// Storages whose child links point into one long chain of siblings, each at
// a different entry of it: read one by one, their lookup tables together
// would hold far more slots than the file has entries. The chain is the
// tree of the storage first in the directory whose link names its head (H;
// S0 names it too); every other link points inside it, so those storages
// find nothing, and every storage finds what its listing holds.
TEST(ChildLookup, ManyStoragesIntoOneChain) {
    constexpr int chain = 300;
    CfbWriter w;
    const int holder = w.addStorage(CfbWriter::root, "H");
    std::vector<int> links;
    for (int i = 0; i < chain; ++i)
        links.push_back(w.addStream(holder, "c" + std::to_string(i), patternBytes(1)));
    std::vector<int> storages;
    for (int i = 0; i < chain; ++i)
        storages.push_back(w.addStorage(CfbWriter::root, "S" + std::to_string(i)));
    CfbImage img = w.build();
    for (int i = 0; i < chain; ++i) {
        img.setLeft(links[i], velloc::test::cfb::noStream);
        img.setRight(links[i],
                     i + 1 < chain ? img.dirIDOfNode.at(links[i + 1]) : velloc::test::cfb::noStream);
        img.setChild(storages[i], img.dirIDOfNode.at(links[i]));
    }
    img.setChild(holder, img.dirIDOfNode.at(links[0]));
    auto cf = CompoundFile::openBytes(img.bytes);
    // A lookup finds the entry of that name in the storage's tail or
    // nothing, and no entry is found under two storages.
    std::map<std::uint32_t, std::uint32_t> parentOf;
    for (int i = 0; i < chain; ++i) {
        const DirEntry s = *cf->entry(img.dirIDOfNode.at(storages[i]));
        for (const int k : {0, i, chain - 1}) {
            const std::string name = "c" + std::to_string(k);
            const std::optional<std::uint32_t> found = cf->childID(s, name);
            if (!found)
                continue;
            EXPECT_GE(k, i) << "storage " << i << ", " << name;
            EXPECT_EQ(*found, img.dirIDOfNode.at(links[k])) << "storage " << i << ", " << name;
            EXPECT_EQ(parentOf.emplace(*found, s.dirID).first->second, s.dirID)
                << name << " under two storages";
        }
    }
    EXPECT_TRUE(parentOf.empty());
    const DirEntry h = *cf->entry(img.dirIDOfNode.at(holder));
    EXPECT_EQ(cf->childID(h, "c0"), img.dirIDOfNode.at(links[0]));
    EXPECT_EQ(cf->childID(h, "c299"), img.dirIDOfNode.at(links[chain - 1]));
    for (const int i : {0, 1, chain / 2, chain - 1})
        expectLookupsMatchListing(img.bytes, img.dirIDOfNode.at(storages[i]), {"c0", "c150", "c299", "x"},
                                  "storage " + std::to_string(i));
}
