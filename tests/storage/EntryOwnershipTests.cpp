// Which storage a directory entry belongs to when damaged links reach it
// from more than one storage: decided from the links alone, so every order
// of listing and looking up gives the same children, and the listing and
// the lookups agree.
#include "Corvane/storage/cfb/CompoundFile.h"
#include "support/CfbWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace corvane;
using velloc::test::CfbImage;
using velloc::test::CfbWriter;
using velloc::test::patternBytes;
namespace cfb = velloc::test::cfb;

namespace {

// Storages A and B under the root, A holding streams a1, a2, a3 in the
// tree a2 (a1 left, a3 right), B holding b1, b2 in the tree b1 (b2 right);
// A comes first in the directory. "root" names entry 0.
struct TwoStorages {
    CfbImage img;
    std::map<std::string, std::uint32_t> id;

    TwoStorages() {
        CfbWriter w;
        std::map<std::string, int> node;
        node["A"] = w.addStorage(CfbWriter::root, "A");
        node["B"] = w.addStorage(CfbWriter::root, "B");
        for (const char *name : {"a1", "a2", "a3"})
            node[name] = w.addStream(node["A"], name, patternBytes(10));
        for (const char *name : {"b1", "b2"})
            node[name] = w.addStream(node["B"], name, patternBytes(10));
        img = w.build();
        for (const auto &[name, n] : node)
            id[name] = img.dirIDOfNode.at(n);
        id["root"] = 0;
        for (const char *name : {"a1", "a2", "a3", "b1", "b2"})
            link(name, "", "");
        link("a2", "a1", "a3");
        link("b1", "", "b2");
        child("A", "a2");
        child("B", "b1");
    }
    std::uint32_t of(const std::string &name) const { return name.empty() ? cfb::noStream : id.at(name); }
    void link(const std::string &entry, const std::string &left, const std::string &right) {
        img.putU32(img.entryOffset(of(entry)) + 68, of(left));
        img.putU32(img.entryOffset(of(entry)) + 72, of(right));
    }
    void child(const std::string &storage, const std::string &top) {
        img.putU32(img.entryOffset(of(storage)) + 76, of(top));
    }
    // Sets whichever sibling link of `entry` is free (left first).
    void linkFree(const std::string &entry, const std::string &target) {
        const std::uint64_t at = img.entryOffset(of(entry));
        img.putU32(at + (img.getU32(at + 68) == cfb::noStream ? 68 : 72), of(target));
    }
    // The top of the root's tree, A or B as the writer made it.
    std::string rootTop() const {
        const std::uint32_t top = img.getU32(img.entryOffset(0) + 76);
        return id.at("A") == top ? "A" : "B";
    }
};

using Names = std::set<std::string>;

Names listed(const CompoundFile &cf, std::uint32_t storage) {
    Names names;
    for (const auto &[name, child] : cf.children(*cf.entry(storage)))
        names.insert(name);
    return names;
}

Names found(const CompoundFile &cf, std::uint32_t storage) {
    Names names;
    for (const char *name : {"a1", "a2", "a3", "b1", "b2"})
        if (cf.childEntry(*cf.entry(storage), name))
            names.insert(name);
    return names;
}

} // namespace

// Each damaged shape read in four orders: A listed first, B listed first,
// B looked up by name first, and B's lookups after A's listing. Every order
// gives each storage the same children, the root always A and B, and the
// storages that lose an entry are each named once by a diagnostic.
TEST(EntryOwnership, DecidedByStructureWhateverIsReadFirst) {
    struct Case {
        const char *what;
        void (*damage)(TwoStorages &);
        Names a, b;
        std::vector<std::string> losing; // the storages named by "container.entry_shared"
    };
    const Case cases[] = {
        {"sound", [](TwoStorages &) {}, {"a1", "a2", "a3"}, {"b1", "b2"}, {}},
        // A child link that names an entry another entry reaches by a
        // sibling link points into the middle of a tree: it is the damaged
        // one, whichever storage comes first in the directory.
        {"B's child link inside A's tree",
         [](TwoStorages &s) { s.child("B", "a3"); },
         {"a1", "a2", "a3"},
         {},
         {"B"}},
        {"A's child link inside B's tree",
         [](TwoStorages &s) { s.child("A", "b2"); },
         {},
         {"b1", "b2"},
         {"A"}},
        // Two child links naming one tree's top: the storage first in the
        // directory has it.
        {"B's child link names A's tree",
         [](TwoStorages &s) { s.child("B", "a2"); },
         {"a1", "a2", "a3"},
         {},
         {"B"}},
        {"A's child link names B's tree",
         [](TwoStorages &s) { s.child("A", "b1"); },
         {"b1", "b2"},
         {},
         {"B"}},
        // Two trees that run into one entry: it is the first storage's.
        {"B's tree runs into A's",
         [](TwoStorages &s) { s.link("b2", "", "a3"); },
         {"a1", "a2", "a3"},
         {"b1", "b2"},
         {"B"}},
        // A tree whose links loop back to its own top is its storage's alone.
        {"A's tree loops to its top",
         [](TwoStorages &s) { s.link("a3", "", "a2"); },
         {"a1", "a2", "a3"},
         {"b1", "b2"},
         {}},
        // A storage whose child link names itself has no children, in a
        // directory where nothing else is reached twice as in any other.
        {"A's child link names A", [](TwoStorages &s) { s.child("A", "A"); }, {}, {"b1", "b2"}, {"A"}},
        // Two tops each inside the other's tree: neither storage's link holds.
        {"each top inside the other's tree",
         [](TwoStorages &s) {
             s.link("a3", "", "b1");
             s.link("b2", "", "a2");
         },
         {},
         {},
         {"A", "B"}},
        // A sibling link from a tree nested under the root back to the
        // root's own top: the root keeps its tree, each storage its own,
        // and the link from the nested tree is the one not followed.
        {"A's tree links to the root's top",
         [](TwoStorages &s) { s.link("a3", "", s.rootTop()); },
         {"a1", "a2", "a3"},
         {"b1", "b2"},
         {"A"}},
        {"B's tree links to the root's top",
         [](TwoStorages &s) { s.link("b2", s.rootTop(), ""); },
         {"a1", "a2", "a3"},
         {"b1", "b2"},
         {"B"}},
        // The root is no storage's child, and a link to it is named.
        {"B's tree links to the root",
         [](TwoStorages &s) { s.link("b1", "root", "b2"); },
         {"a1", "a2", "a3"},
         {"b1", "b2"},
         {"B"}},
        {"the root's tree links to the root",
         [](TwoStorages &s) { s.linkFree(s.rootTop(), "root"); },
         {"a1", "a2", "a3"},
         {"b1", "b2"},
         {"root"}},
        {"A's child link names the root",
         [](TwoStorages &s) { s.child("A", "root"); },
         {},
         {"b1", "b2"},
         {"A"}},
    };
    const Names rootChildren{"A", "B"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TwoStorages shape;
        c.damage(shape);
        const std::uint32_t a = shape.id.at("A"), b = shape.id.at("B");
        const Bytes &bytes = shape.img.bytes;
        std::vector<std::string> losing;
        for (const auto &name : c.losing)
            losing.push_back("entry " + std::to_string(shape.id.at(name)));

        auto sink = std::make_shared<DiagnosticsSink>();
        auto aFirst = CompoundFile::openBytes(bytes, sink);
        EXPECT_EQ(listed(*aFirst, a), c.a);
        EXPECT_EQ(listed(*aFirst, 0), rootChildren);
        EXPECT_EQ(listed(*aFirst, b), c.b);
        EXPECT_EQ(found(*aFirst, b), c.b);
        std::vector<std::string> places;
        for (const auto &d : sink->entries()) {
            EXPECT_EQ(d.code, "container.entry_shared");
            places.push_back(d.at);
        }
        EXPECT_EQ(places, losing);

        auto bFirst = CompoundFile::openBytes(bytes);
        EXPECT_EQ(listed(*bFirst, b), c.b);
        EXPECT_EQ(listed(*bFirst, a), c.a);
        EXPECT_EQ(found(*bFirst, a), c.a);
        EXPECT_EQ(listed(*bFirst, 0), rootChildren);

        auto lookedUp = CompoundFile::openBytes(bytes);
        EXPECT_TRUE(lookedUp->childEntry(lookedUp->root(), "A"));
        EXPECT_FALSE(lookedUp->childEntry(lookedUp->root(), "Root Entry"));
        EXPECT_EQ(found(*lookedUp, b), c.b);
        EXPECT_EQ(found(*lookedUp, a), c.a);
        EXPECT_EQ(listed(*lookedUp, a), c.a);

        auto afterListing = CompoundFile::openBytes(bytes);
        EXPECT_EQ(listed(*afterListing, a), c.a);
        EXPECT_EQ(found(*afterListing, b), c.b);
        EXPECT_EQ(listed(*afterListing, b), c.b);
    }
}
