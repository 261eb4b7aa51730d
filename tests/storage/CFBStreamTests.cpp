// Streams, storage paths and listings over files built by the test writer.
#include "Corvane/storage/cfb/CompoundFile.h"
#include "support/CfbWriter.h"

#include "support/DiagnosticPrinting.h"
#include "support/ErrorCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <stdexcept>

using namespace corvane;
using velloc::test::captureError;
using velloc::test::CfbImage;
using velloc::test::CfbWriter;
using velloc::test::patternBytes;

namespace {

using Diags = std::vector<AAFParsedDiagnostic>;

void expectDiagnostics(const DiagnosticsSink &sink, const Diags &expected) {
    EXPECT_EQ(sink.entries(), expected);
}

struct Opened {
    std::shared_ptr<DiagnosticsSink> sink = std::make_shared<DiagnosticsSink>();
    std::shared_ptr<CompoundFile> cf;
    explicit Opened(const CfbImage &img) { cf = CompoundFile::openBytes(img.bytes, sink); }
};

Bytes slice(const Bytes &b, std::size_t from, std::size_t n) {
    return Bytes(b.begin() + from, b.begin() + from + n);
}

} // namespace

TEST(CFBStream, MiniStreamReadsInPieces) {
    CfbWriter w;
    int s = w.addStream(CfbWriter::root, "s", patternBytes(100));
    CfbImage img = w.build();
    Opened o(img);
    CFBStream st = o.cf->openStream("/s");
    EXPECT_TRUE(st.isMiniStream());
    EXPECT_EQ(st.chain(), img.chainOfNode.at(s));
    EXPECT_EQ(st.chain().size(), 2u);
    EXPECT_EQ(st.size(), 100u);
    EXPECT_EQ(st.read(50), slice(patternBytes(100), 0, 50));
    EXPECT_EQ(st.read(std::nullopt), slice(patternBytes(100), 50, 50));
    EXPECT_EQ(st.position(), 100u);
    EXPECT_TRUE(st.read(10).empty());
    // Reads that start and end inside mini sectors.
    st.seek(60);
    EXPECT_EQ(st.read(10), slice(patternBytes(100), 60, 10));
    st.seek(1000);
    EXPECT_EQ(st.position(), 100u);
    EXPECT_TRUE(st.read(std::nullopt).empty());
}

TEST(CFBStream, RegularStreamReadsAcrossSectors) {
    for (bool fragment : {false, true}) {
        CfbWriter w({.fragmentStreams = fragment});
        w.addStream(CfbWriter::root, "a", patternBytes(5000, 1));
        w.addStream(CfbWriter::root, "b", patternBytes(4096, 2));
        Opened o(w.build());
        CFBStream st = o.cf->openStream("/a");
        EXPECT_FALSE(st.isMiniStream());
        st.seek(500);
        EXPECT_EQ(st.read(1100), slice(patternBytes(5000, 1), 500, 1100));
        EXPECT_EQ(st.read(std::nullopt), slice(patternBytes(5000, 1), 1600, 3400));
        EXPECT_EQ(o.cf->openStream("/b").readAll(), patternBytes(4096, 2));
    }
}

TEST(CFBStream, SectorBeyondEndOfFileReadsAsZeros) {
    CfbWriter w;
    int s = w.addStream(CfbWriter::root, "s", patternBytes(5000));
    CfbImage img = w.build();
    img.movePastEnd(s, 2);
    Opened o(img);
    CFBStream st = o.cf->openStream("/s");
    Bytes expected = patternBytes(5000);
    std::fill(expected.begin() + 1024, expected.begin() + 1536, 0);
    EXPECT_EQ(st.readAll(), expected);
    // A read that needs bytes past the end of the file finds the file cut
    // short, whatever part of it the cut took: recorded once per stream.
    ASSERT_EQ(o.sink->entries().size(), 1u);
    const auto &d = o.sink->entries()[0];
    EXPECT_EQ(d.code, "container.chain_truncated");
    EXPECT_EQ(d.at, "s");
    EXPECT_EQ(d.detail.at("chain"), "FAT");
    EXPECT_EQ(d.detail.at("file_bytes"), std::to_string(img.bytes.size()));
    st.seek(0);
    st.read(std::nullopt);
    EXPECT_EQ(o.sink->entries().size(), 1u);
}

// A stream in the mini stream whose mini stream lies past the end of the
// file (as when a copy is cut short there) reads as zeros, and the cut is
// recorded at the stream that needed the missing bytes.
TEST(CFBStream, MiniStreamPastTheEndOfTheFileIsReported) {
    CfbWriter w;
    w.addStream(CfbWriter::root, "s", patternBytes(300, 5));
    CfbImage img = w.build();
    const auto fileSectors = static_cast<std::uint32_t>(img.bytes.size() / img.sectorSize - 1);
    ASSERT_LT(fileSectors, img.fatLength);
    ASSERT_EQ(img.miniStreamSectors.size(), 1u);
    img.setFat(fileSectors, sector::endOfChain);
    img.setStartSector(CfbWriter::root, fileSectors);
    Opened o(img);
    EXPECT_EQ(o.cf->openStream("/s").readAll(), Bytes());
    ASSERT_EQ(o.sink->entries().size(), 1u);
    EXPECT_EQ(o.sink->entries()[0].code, "container.chain_truncated");
    EXPECT_EQ(o.sink->entries()[0].at, "s");
    EXPECT_EQ(o.sink->entries()[0].detail.at("chain"), "MINIFAT");
}

// A stream whose chain runs on through sectors past the end of the file
// reads zeros there; a reader that keeps asking for more (a count in a
// damaged header) is given no more bytes than the whole file holds.
TEST(CFBStream, WantedReadStopsAtTheFileSize) {
    CfbWriter w;
    int s = w.addStream(CfbWriter::root, "s", patternBytes(5000));
    CfbImage img = w.build();
    const auto &chain = img.chainOfNode.at(s);
    const auto fileSectors = static_cast<std::uint32_t>(img.bytes.size() / img.sectorSize - 1);
    ASSERT_LT(fileSectors + 64, img.fatLength);
    std::uint32_t last = chain.back();
    for (std::uint32_t next = fileSectors; next < img.fatLength; ++next) {
        img.setFat(last, next);
        last = next;
    }
    img.setFat(last, sector::endOfChain);
    const std::uint64_t declared =
        (chain.size() + img.fatLength - fileSectors) * std::uint64_t{img.sectorSize};
    img.declareSize(s, declared);
    ASSERT_GT(declared, img.bytes.size());
    Opened o(img);
    CFBStream st = o.cf->openStream("/s");
    ASSERT_EQ(st.size(), declared);

    const Bytes greedy = st.readWanted([](ByteView) { return std::numeric_limits<std::uint64_t>::max(); });
    EXPECT_EQ(greedy.size(), img.bytes.size());
    EXPECT_EQ(slice(greedy, 0, 5000), patternBytes(5000));
    // A reader that wants less than the file holds gets what it asked for.
    EXPECT_EQ(st.readWanted([](ByteView) { return std::uint64_t{6000}; }).size(), 6000u);
}

// The direct read of a mini stream reads what a CFBStream reads, in place
// when its pieces lie back to back in the file and copied otherwise, and
// leaves every stream whose reading reports something to the CFBStream.
TEST(CFBStream, IntactMiniStreamReadsAsTheStream) {
    enum class Read { none, inPlace, copied };
    struct Case {
        const char *what;
        std::size_t size;
        std::function<void(CfbImage &, int)> damage;
        Read read;
    };
    // The first two mini sectors swapped in the chain: the pieces no longer
    // follow each other in the file.
    const auto swapFirstTwo = [](CfbImage &img, int s) {
        const auto &chain = img.chainOfNode.at(s);
        img.setStartSector(s, chain[1]);
        img.setMiniFat(chain[1], chain[0]);
        img.setMiniFat(chain[0], chain[2]);
    };
    const std::vector<Case> cases = {
        {"intact", 300, [](CfbImage &, int) {}, Read::inPlace},
        {"empty", 0, [](CfbImage &, int) {}, Read::none},
        {"one sector", 64, [](CfbImage &, int) {}, Read::inPlace},
        {"sixteen sectors", 1024, [](CfbImage &, int) {}, Read::inPlace},
        {"larger than the buffer", 3000, [](CfbImage &, int) {}, Read::inPlace},
        {"declared shorter", 300, [](CfbImage &img, int s) { img.declareSize(s, 100); }, Read::inPlace},
        {"out of order", 300, swapFirstTwo, Read::copied},
        {"out of order, larger than the buffer", 1025, swapFirstTwo, Read::none},
        {"declared longer", 300, [](CfbImage &img, int s) { img.declareSize(s, 400); }, Read::none},
        {"cycle", 300, [](CfbImage &img, int s) { img.makeCycle(s); }, Read::none},
        {"cut chain", 300, [](CfbImage &img, int s) { img.cutChain(s, 2); }, Read::none},
        {"no start sector", 300, [](CfbImage &img, int s) { img.setStartSector(s, 0xFFFFFFFEu); },
         Read::none},
        {"regular stream", 300, [](CfbImage &img, int s) { img.declareSize(s, 5000); }, Read::none},
    };
    for (const Case &c : cases) {
        CfbWriter w;
        w.addStream(CfbWriter::root, "pad", patternBytes(200, 7));
        int s = w.addStream(CfbWriter::root, "s", patternBytes(c.size, 3));
        CfbImage img = w.build();
        c.damage(img, s);
        Opened direct(img), streamed(img);
        const DirEntry entry = *direct.cf->find("/s");
        std::array<std::uint8_t, 1024> buffer{};
        const auto bytes = CFBStream::readIntactMiniStream(*direct.cf, entry, buffer);
        ASSERT_EQ(bytes.has_value(), c.read != Read::none) << c.what;
        EXPECT_TRUE(direct.sink->entries().empty()) << c.what;
        if (!bytes) {
            EXPECT_EQ(buffer, (std::array<std::uint8_t, 1024>{})) << c.what << ": the buffer is left alone";
            continue;
        }
        const ByteView file = direct.cf->data();
        const bool inPlace = bytes->data() >= file.data() && bytes->data() < file.data() + file.size();
        EXPECT_EQ(inPlace, c.read == Read::inPlace) << c.what;
        EXPECT_EQ(Bytes(bytes->begin(), bytes->end()), streamed.cf->openStream("/s").readAll()) << c.what;
        EXPECT_TRUE(streamed.sink->entries().empty()) << c.what;
    }
}

// The stream's chain damage, each with its exact diagnostics and result.
TEST(CFBStream, ChainDamage) {
    struct Built {
        CfbImage img;
        int node;
    };
    auto build = [](std::size_t size, auto &&damage) {
        CfbWriter w;
        int s = w.addStream(CfbWriter::root, "s", patternBytes(size));
        CfbImage img = w.build();
        damage(img, s);
        return Built{img, s};
    };

    { // Cycle: empty chain, so the size is clamped to 0 as well.
        Built b = build(4096, [](CfbImage &img, int s) { img.makeCycle(s); });
        Opened o(b.img);
        const std::string start = std::to_string(b.img.chainOfNode.at(b.node).front());
        CFBStream st = o.cf->openStream("/s");
        EXPECT_EQ(st.size(), 0u);
        EXPECT_TRUE(st.readAll().empty());
        expectDiagnostics(*o.sink, Diags{{"container.chain_cycle",
                                          "container",
                                          "s",
                                          "cyclic FAT chain for stream s",
                                          {{"chain", "FAT"}, {"start_sid", start}}},
                                         {"container.stream_size_clamped",
                                          "container",
                                          "s",
                                          "stream s declares 4096 bytes but its chain backs 0",
                                          {{"path", "s"}, {"declared", "4096"}, {"capacity", "0"}}}});
    }
    { // Mini FAT cycle.
        Built b = build(300, [](CfbImage &img, int s) { img.makeCycle(s); });
        Opened o(b.img);
        CFBStream st = o.cf->openStream("/s");
        EXPECT_EQ(st.size(), 0u);
        ASSERT_EQ(o.sink->entries().size(), 2u);
        EXPECT_EQ(o.sink->entries()[0].message, "cyclic MINIFAT chain for stream s");
    }
    { // A chain cut after one sector keeps the bad sector, which lies
        // beyond the file and reads as zeros when asked for; a whole read
        // leaves them out.
        Built b = build(4096, [](CfbImage &img, int s) { img.cutChain(s, 1); });
        Opened o(b.img);
        const std::string bad = std::to_string(b.img.fatLength + 7);
        CFBStream st = o.cf->openStream("/s");
        EXPECT_EQ(st.chain().size(), 2u);
        EXPECT_EQ(st.size(), 1024u);
        Bytes expected = slice(patternBytes(4096), 0, 512);
        EXPECT_EQ(st.readAll(), expected);
        EXPECT_EQ(st.position(), 1024u);
        expected.resize(1024, 0);
        st.seek(0);
        EXPECT_EQ(st.read(1024), expected);
        expectDiagnostics(*o.sink, Diags{{"container.chain_truncated",
                                          "container",
                                          "s",
                                          "FAT chain references sector " + bad + " beyond the FAT (" +
                                              std::to_string(b.img.fatLength) + " entries)",
                                          {{"chain", "FAT"}, {"sector", bad}}},
                                         {"container.stream_size_clamped",
                                          "container",
                                          "s",
                                          "stream s declares 4096 bytes but its chain backs 1024",
                                          {{"path", "s"}, {"declared", "4096"}, {"capacity", "1024"}}}});
    }
    { // A marker kept as the chain's last sector must not wrap around to
        // the header: its bytes are beyond the file and read as zeros.
        Built b = build(4096, [](CfbImage &img, int s) { img.cutChain(s, 1, 0xFFFFFFFF); });
        Opened o(b.img);
        Bytes all = o.cf->openStream("/s").read(1024);
        ASSERT_EQ(all.size(), 1024u);
        EXPECT_EQ(slice(all, 512, 512), Bytes(512, 0));
    }
    { // A cut mini chain keeps its bad mini sector; reading stops where the
        // mini stream's own chain ends.
        Built b = build(300, [](CfbImage &img, int s) { img.cutChain(s, 2); });
        Opened o(b.img);
        CFBStream st = o.cf->openStream("/s");
        EXPECT_EQ(st.size(), 192u);
        EXPECT_EQ(st.readAll(), slice(patternBytes(300), 0, 128));
        ASSERT_EQ(o.sink->entries().size(), 2u);
        EXPECT_EQ(o.sink->entries()[0].detail.at("chain"), "MINIFAT");
        EXPECT_EQ(o.sink->entries()[1].message, "stream s declares 300 bytes but its chain backs 192");
    }
    { // Declared size beyond the chain.
        Built b = build(4096, [](CfbImage &img, int s) { img.declareSize(s, 10000); });
        Opened o(b.img);
        CFBStream st = o.cf->openStream("/s");
        EXPECT_EQ(st.size(), 4096u);
        EXPECT_EQ(st.readAll(), patternBytes(4096));
        expectDiagnostics(*o.sink, Diags{{"container.stream_size_clamped",
                                          "container",
                                          "s",
                                          "stream s declares 10000 bytes but its chain backs 4096",
                                          {{"path", "s"}, {"declared", "10000"}, {"capacity", "4096"}}}});
    }
    { // Without a sink the stream is clamped all the same.
        Built b = build(4096, [](CfbImage &img, int s) { img.declareSize(s, 10000); });
        auto cf = CompoundFile::openBytes(b.img.bytes);
        EXPECT_EQ(cf->openStream("/s").size(), 4096u);
    }
}

TEST(CFBStream, AnyEntryMakesAStream) {
    CfbWriter w;
    int st = w.addStorage(CfbWriter::root, "st");
    w.addStream(st, "x", patternBytes(5000));
    Opened o(w.build());
    CFBStream root(*o.cf, o.cf->root());
    EXPECT_FALSE(root.isMiniStream());
    EXPECT_EQ(root.size(), 0u); // no mini streams in this file
    CFBStream storage(*o.cf, *o.cf->find("/st"));
    EXPECT_TRUE(storage.isMiniStream());
    EXPECT_TRUE(storage.read(std::nullopt).empty());
}

TEST(StoragePaths, Find) {
    CfbWriter w;
    int h = w.addStorage(CfbWriter::root, "Header-2");
    w.addStream(h, "properties", patternBytes(10));
    int blank = w.addStream(h, "blank", patternBytes(3));
    CfbImage img = w.build();
    img.setRawName(blank, Bytes{0, 0}, 2); // a child with an empty name
    Opened o(img);
    struct Case {
        const char *path;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"/", "Root Entry"},
        {"", "Root Entry"},
        {"//", std::nullopt}, // one empty name, and the root has no such child
        {"/Header-2", "Header-2"},
        {"Header-2", "Header-2"},
        {"///Header-2/properties", "properties"},
        {"/header-2", std::nullopt},
        {"/Header-2/", ""},
        {"/Header-2//properties", std::nullopt},
        {"/Header-2/properties/x", std::nullopt},
        {"/Nothing", std::nullopt},
    };
    for (const auto &c : cases) {
        auto e = o.cf->find(c.path);
        EXPECT_EQ(e.has_value(), c.name.has_value()) << c.path;
        if (e && c.name) {
            EXPECT_EQ(e->name(), *c.name) << c.path;
        }
    }
}

TEST(StoragePaths, OpenStreamErrors) {
    CfbWriter w;
    w.addStorage(CfbWriter::root, "Header-2");
    Opened o(w.build());
    struct Case {
        const char *path;
        CFBError::Kind kind;
        std::string description;
    };
    const Case cases[] = {
        {"/Header-2", CFBError::Kind::notAStream, "Not a stream: /Header-2"},
        {"/", CFBError::Kind::notAStream, "Not a stream: /"},
        {"/Missing", CFBError::Kind::notFound, "Path not found: /Missing"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        if (auto e = captureError<CFBError>([&] { o.cf->openStream(c.path); })) {
            EXPECT_EQ(e->kind(), c.kind);
            EXPECT_EQ(e->text(), c.path);
            EXPECT_EQ(e->description(), c.description);
        }
    }
}

TEST(StoragePaths, ListingDamagedSiblingTrees) {
    { // A sibling that links to itself is listed once.
        CfbWriter w;
        int a = w.addStream(CfbWriter::root, "A", patternBytes(1));
        CfbImage img = w.build();
        img.setRight(a, img.dirIDOfNode.at(a));
        Opened o(img);
        const auto &children = o.cf->children(o.cf->root());
        ASSERT_EQ(children.size(), 1u);
        EXPECT_EQ(children.begin()->first, "A");
    }
    { // Links out of the directory are skipped; the rest is listed.
        CfbWriter w;
        int a = w.addStream(CfbWriter::root, "A", patternBytes(1));
        w.addStream(CfbWriter::root, "B", patternBytes(1));
        int c = w.addStream(CfbWriter::root, "C", patternBytes(1));
        CfbImage img = w.build();
        img.setLeft(a, 999);
        img.setRight(c, 0x7FFFFFFF);
        Opened o(img);
        EXPECT_EQ(o.cf->children(o.cf->root()).size(), 3u);
    }
    { // Two children of one name: the one visited later (left subtree after
        // right subtree) wins.
        CfbWriter w;
        int a = w.addStream(CfbWriter::root, "A", patternBytes(1));
        int b = w.addStream(CfbWriter::root, "B", patternBytes(2));
        int c = w.addStream(CfbWriter::root, "C", patternBytes(3));
        CfbImage img = w.build();
        ASSERT_EQ(img.getU32(img.entryOffsetOfNode(CfbWriter::root) + 76), img.dirIDOfNode.at(b));
        const Bytes dup = {'D', 0, 0, 0};
        img.setRawName(a, dup, 4);
        img.setRawName(c, dup, 4);
        Opened o(img);
        const auto &children = o.cf->children(o.cf->root());
        ASSERT_EQ(children.size(), 2u);
        EXPECT_EQ(children.at("D").dirID, img.dirIDOfNode.at(a));
    }
}

// The children index keeps each name as the entry decodes it, in byte order
// of the UTF-8 text, and finds every child by that name.
TEST(StoragePaths, ListingNamesMatchTheEntries) {
    struct Case {
        Bytes raw;
        std::uint16_t storedLength;
        std::string name;
    };
    const std::vector<Case> cases = {
        {{'Z', 0, 'e', 0, 'd', 0, 0, 0}, 8, "Zed"},
        {{'o', 0, 'd', 0, 'x'}, 5, "od"},                        // odd length
        {{0xE9, 0, 'x', 0, 0, 0}, 6, "\xC3\xA9x"},               // non-ASCII
        {{'q', 0, 0, 0, 0xE9, 0}, 6, "q"},                       // ends at U+0000
        {{'r', 0, 0, 0, 0x00, 0xD8}, 6, "r"},                    // unpaired surrogate after the end
        {{'s', 0, 0x00, 0xD8, 't', 0}, 6, "s\xEF\xBF\xBDt"},     // unpaired surrogate
        {{0x3D, 0xD8, 0x00, 0xDE, 0, 0}, 6, "\xF0\x9F\x98\x80"}, // surrogate pair
        {{'b', 0}, 0, ""},                                       // length out of range
    };
    CfbWriter w;
    std::vector<int> nodes;
    for (std::size_t i = 0; i < cases.size(); ++i)
        nodes.push_back(w.addStream(CfbWriter::root, "n" + std::to_string(i), patternBytes(i + 1)));
    CfbImage img = w.build();
    for (std::size_t i = 0; i < cases.size(); ++i)
        img.setRawName(nodes[i], cases[i].raw, cases[i].storedLength);
    Opened o(img);
    const auto &children = o.cf->children(o.cf->root());
    ASSERT_EQ(children.size(), cases.size());
    std::vector<std::string> names;
    for (const auto &[name, child] : children) {
        EXPECT_EQ(name, child.name());
        names.push_back(name);
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::uint32_t id = img.dirIDOfNode.at(nodes[i]);
        EXPECT_EQ(o.cf->entry(id)->name(), cases[i].name) << i;
        EXPECT_EQ(o.cf->childID(o.cf->root(), cases[i].name), id) << i;
        EXPECT_EQ(children.at(cases[i].name).byteSize, i + 1) << i;
    }
    EXPECT_FALSE(o.cf->childID(o.cf->root(), "Ze"));
    EXPECT_THROW(children.at("Ze"), std::out_of_range);
}

// A storage whose only child has no siblings is answered from that entry
// before it is listed: the same answers as its listing gives afterwards.
TEST(StoragePaths, LoneChildAnswersAsItsListing) {
    struct Case {
        Bytes raw;
        std::uint16_t storedLength;
    };
    const std::vector<Case> cases = {
        {{'p', 0, 'r', 0, 'o', 0, 'p', 0, 0, 0}, 10},   // "prop"
        {{'p', 0, 'r', 0, 'o', 0, 'p', 0}, 8},          // no terminator
        {{'p', 0, 'r', 0, 0, 0, 'x', 0}, 8},            // ends at U+0000
        {{'p', 0, 'r', 0, 'o', 0, 'p', 0, 's', 0}, 10}, // longer
        {{'p', 0, 'r', 0, 'o'}, 5},                     // odd length
        {{0xE9, 0, 'x', 0, 0, 0}, 6},                   // non-ASCII
        {{'s', 0, 0x00, 0xD8, 't', 0}, 6},              // unpaired surrogate
        {{'b', 0}, 0},                                  // length out of range
    };
    const std::vector<std::string> queries = {
        "prop", "pr", "props", "pro", "", "\xC3\xA9x", "s\xEF\xBF\xBDt", "x", "st", std::string("pr\0x", 4)};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        CfbWriter w;
        int storage = w.addStorage(CfbWriter::root, "S");
        int child = w.addStream(storage, "c", patternBytes(3));
        CfbImage img = w.build();
        img.setRawName(child, cases[i].raw, cases[i].storedLength);
        Opened o(img);
        const DirEntry s = *o.cf->find("/S");
        std::vector<std::optional<std::uint32_t>> before;
        for (const auto &q : queries)
            before.push_back(o.cf->childID(s, q));
        const auto &children = o.cf->children(s);
        ASSERT_EQ(children.size(), 1u);
        for (std::size_t k = 0; k < queries.size(); ++k) {
            EXPECT_EQ(before[k], o.cf->childID(s, queries[k])) << i << " " << queries[k];
            EXPECT_EQ(before[k].has_value(), children.begin()->first == queries[k]) << i << " " << queries[k];
        }
    }
    { // A lone child linked to itself is listed, and found the same way.
        CfbWriter w;
        int storage = w.addStorage(CfbWriter::root, "S");
        int child = w.addStream(storage, "properties", patternBytes(3));
        CfbImage img = w.build();
        img.setRight(child, img.dirIDOfNode.at(child));
        Opened o(img);
        const DirEntry s = *o.cf->find("/S");
        EXPECT_EQ(o.cf->childID(s, "properties"), img.dirIDOfNode.at(child));
        EXPECT_FALSE(o.cf->childID(s, "propertie"));
    }
}

// Listings of many children find names through hash slots: every child, and
// no name that is absent, however close to a present one.
TEST(StoragePaths, ManyChildrenFoundByName) {
    for (int count : {15, 16, 17, 300}) {
        CfbWriter w;
        int storage = w.addStorage(CfbWriter::root, "S");
        std::vector<std::pair<std::string, int>> nodes;
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Components-1001{%x}", i);
            nodes.emplace_back(name, w.addStream(storage, name, patternBytes(1)));
        }
        CfbImage img = w.build();
        Opened o(img);
        const DirEntry s = *o.cf->find("/S");
        const auto &children = o.cf->children(s);
        ASSERT_EQ(children.size(), static_cast<std::size_t>(count));
        for (const auto &[name, node] : nodes) {
            EXPECT_EQ(o.cf->childID(s, name), img.dirIDOfNode.at(node)) << name;
            EXPECT_EQ(children.find(name)->first, name);
            EXPECT_EQ(children.at(name).dirID, img.dirIDOfNode.at(node));
        }
        for (std::string absent : {"Components-1001{", "Components-1001{1", "Components-1001{0}x", "", "S"})
            EXPECT_FALSE(o.cf->childID(s, absent)) << absent;
    }
}

TEST(StoragePaths, ChildEntryAndCache) {
    CfbWriter w;
    int h = w.addStorage(CfbWriter::root, "Header-2");
    w.addStream(h, "properties", patternBytes(10));
    Opened o(w.build());
    DirEntry header = *o.cf->find("/Header-2");
    EXPECT_EQ(o.cf->childEntry(header, "properties")->byteSize, 10u);
    EXPECT_FALSE(o.cf->childEntry(header, "Properties"));
    EXPECT_EQ(&o.cf->children(header), &o.cf->children(header));
    DirEntry stream = *o.cf->find("/Header-2/properties");
    EXPECT_TRUE(o.cf->children(stream).empty());
}
