// The container reader against files built by the test writer.
#include "Corvane/storage/cfb/CompoundFile.h"
#include "support/CfbWriter.h"

#include "support/DiagnosticPrinting.h"
#include "support/ErrorCapture.h"

#include <gtest/gtest.h>

using namespace corvane;
using velloc::test::captureError;
using velloc::test::CfbImage;
using velloc::test::CfbWriter;
using velloc::test::patternBytes;

namespace {

// The sink outlives the open call, so a test can compare what the reader recorded both while
// opening and during later stream reads.
struct Opened {
    std::shared_ptr<DiagnosticsSink> sink = std::make_shared<DiagnosticsSink>();
    std::shared_ptr<CompoundFile> cf;
};

// Every call gets a fresh sink, so the entries belong to this image alone. Damage has to be
// applied to the image before the call. When opening throws, no Opened comes back and its sink is
// lost with it, which is why the header tests create their own.
Opened openImage(const CfbImage &img) {
    Opened o;
    o.cf = CompoundFile::openBytes(img.bytes, o.sink);
    return o;
}

// A file with storages nested three deep, mini and regular streams.
struct Tree {
    // The writer stays open to changes after construction: a test may add more nodes to the tree
    // before it calls build().
    CfbWriter writer;
    // Node numbers handed out by the writer. Tests pass them back to say which stream's chain or
    // size to damage. Together with the root they make 8 directory entries, which is two directory
    // sectors at 512 bytes each.
    int header, nested, deep, props, big, small, empty;
    explicit Tree(CfbWriter::Options options = {}) : writer(options) {
        header = writer.addStorage(CfbWriter::root, "Header-2");
        props = writer.addStream(header, "properties", patternBytes(100, 1));
        nested = writer.addStorage(header, "Content-3b03");
        deep = writer.addStorage(nested, "Mobs-1901{0}");
        // 10000 bytes is above the 4096-byte cutoff, so this stream is read through the FAT: 20
        // sectors of 512 bytes, or 3 sectors of 4096 in version 4.
        big = writer.addStream(deep, "properties", patternBytes(10000, 2));
        // 4095 bytes is the largest size that still counts as a mini stream; one byte more would
        // move it to regular sectors.
        small = writer.addStream(deep, "index", patternBytes(4095, 3));
        empty = writer.addStream(writer.root, "empty", {});
    }
};

using Diags = std::vector<AAFParsedDiagnostic>;

// Compares the whole list, order included, so an extra, missing or swapped diagnostic fails the
// test. A failure is reported at the line in this helper rather than at the caller.
void expectDiagnostics(const DiagnosticsSink &sink, const Diags &expected) {
    EXPECT_EQ(sink.entries(), expected);
}

} // namespace

TEST(CompoundFile, ReadsNestedStoragesAndStreamsInBothVersions) {
    for (int version : {3, 4}) {
        // The expected contents do not depend on this option, so a reader that took a stream's
        // sectors to be adjacent instead of following the chain could not rely on one layout to
        // pass.
        for (bool fragment : {false, true}) {
            SCOPED_TRACE(testing::Message() << "version " << version << " fragment " << fragment);
            Tree t({.version = version, .fragmentStreams = fragment});
            // Added after the Tree constructor and before build(), so that "Content-3b03" holds a
            // stream beside its storage and the lookup has siblings to choose between.
            t.writer.addStream(t.nested, "second", patternBytes(9000, 4));
            auto o = openImage(t.writer.build());
            EXPECT_TRUE(o.sink->entries().empty());
            EXPECT_EQ(o.cf->sectorSize(), version == 4 ? 4096 : 512);
            EXPECT_EQ(o.cf->root().objectType, CFBObjectType::rootStorage);
            EXPECT_EQ(o.cf->root().name(), "Root Entry");

            auto s = o.cf->openStream("/Header-2/Content-3b03/Mobs-1901{0}/properties");
            EXPECT_FALSE(s.isMiniStream());
            EXPECT_EQ(s.size(), 10000u);
            EXPECT_EQ(s.readAll(), patternBytes(10000, 2));
            // This path has no leading slash, unlike the others: both forms are resolved from the
            // root.
            auto m = o.cf->openStream("Header-2/Content-3b03/Mobs-1901{0}/index");
            EXPECT_TRUE(m.isMiniStream());
            EXPECT_EQ(m.readAll(), patternBytes(4095, 3));
            EXPECT_EQ(o.cf->openStream("/Header-2/Content-3b03/second").readAll(), patternBytes(9000, 4));
            EXPECT_EQ(o.cf->openStream("/Header-2/properties").readAll(), patternBytes(100, 1));
            EXPECT_TRUE(o.cf->openStream("/empty").readAll().empty());

            const auto &children = o.cf->children(*o.cf->find("/Header-2"));
            // Stops the test here on a wrong count, before the lookups by name below, where at()
            // would throw for a missing child.
            ASSERT_EQ(children.size(), 2u);
            EXPECT_TRUE(children.at("Content-3b03").isDir());
            EXPECT_EQ(children.at("properties").objectType, CFBObjectType::stream);
        }
    }
}

// The header lists the first 109 FAT sectors. With 150 of them the other 41 need a DIFAT sector,
// and one is enough in both versions: it lists 127 in a 512-byte sector and 1023 in a 4096-byte
// one.
TEST(CompoundFile, DIFATBeyondTheHeader) {
    for (int version : {3, 4}) {
        // Version 4 needs more than 109 FAT sectors too before the DIFAT spills.
        Tree t({.version = version, .minFatSectors = 150});
        CfbImage img = t.writer.build();
        ASSERT_EQ(img.difatSectors.size(), 1u);
        auto o = openImage(img);
        EXPECT_TRUE(o.sink->entries().empty());
        // Vector equality also fixes the order. The position of a FAT sector in this list decides
        // which sector numbers its entries describe, so a swapped pair would corrupt every chain
        // that passes through them.
        EXPECT_EQ(o.cf->difat(), img.fatSectors);
        EXPECT_EQ(o.cf->fat().size(), img.fatLength);
        // The last FAT sector is listed only by the last DIFAT sector.
        EXPECT_EQ(o.cf->fat().at(img.fatSectors.back()), 0xFFFFFFFDu);
        EXPECT_EQ(o.cf->openStream("/Header-2/Content-3b03/Mobs-1901{0}/properties").readAll(),
                  patternBytes(10000, 2));
    }
}

// Header checks stop at the first failure; each leaves one diagnostic.
TEST(CompoundFile, HeaderFailures) {
    // An expected failure is described three times: the error kind, the text of the exception, and
    // the structured diagnostic. They are worded separately, so a change to one message does not
    // have to touch the other.
    struct Case {
        const char *label;
        Bytes bytes;
        CFBError::Kind kind;
        std::string description;
        AAFParsedDiagnostic diagnostic;
    };
    // Builds a new tree for each case, so one case's damage cannot leak into the next. The version
    // can be chosen because the mini sector shift case runs on a version 4 file.
    auto damaged = [](auto &&damage, int version = 3) {
        CfbImage img = Tree({.version = version}).writer.build();
        damage(img);
        return img.bytes;
    };
    // One byte short of the 512-byte header, the longest file that must still be refused for its
    // length.
    Bytes short511 = damaged([](CfbImage &img) { img.truncate(511); });
    // Signature bytes appear in decimal in the exception and in hex in the diagnostic: 78 is 4e. A
    // refused shift is reported as the size it gives in signed 64-bit arithmetic: 10 gives 1024,
    // 63 gives the lowest negative value, and 64 gives 0. The last case writes the end-of-chain
    // marker at header offset 48, the first directory sector, so the directory chain has no
    // sectors.
    const Case cases[] = {
        {"0-byte file",
         CfbWriter::zeroByteFile(),
         CFBError::Kind::fileTooShort,
         "CFB I/O error: file too small to be CFB (0 bytes)",
         {"file.too_short", "file", "", "file too small to be CFB (0 bytes)", {{"bytes", "0"}}}},
        {"100-byte file",
         CfbWriter::hundredByteFile(),
         CFBError::Kind::fileTooShort,
         "CFB I/O error: file too small to be CFB (100 bytes)",
         {"file.too_short", "file", "", "file too small to be CFB (100 bytes)", {{"bytes", "100"}}}},
        {"511-byte file",
         short511,
         CFBError::Kind::fileTooShort,
         "CFB I/O error: file too small to be CFB (511 bytes)",
         {"file.too_short", "file", "", "file too small to be CFB (511 bytes)", {{"bytes", "511"}}}},
        // The first bytes decide before the length: short files that do not
        // open with the signature are not compound files.
        {"30-byte text file",
         Bytes(std::begin("Not a turnover, just a note.\n"), std::end("Not a turnover, just a note.\n") - 1),
         CFBError::Kind::invalidMagic,
         "Invalid CFB magic: [78, 111, 116, 32, 97, 32, 116, 117]",
         {"file.signature_invalid",
          "file",
          "",
          "CFB signature mismatch in the first 8 bytes",
          {{"leading_hex", "4e6f742061207475"}}}},
        {"2-byte file",
         Bytes{0xD0, 0x00},
         CFBError::Kind::invalidMagic,
         "Invalid CFB magic: [208, 0]",
         {"file.signature_invalid",
          "file",
          "",
          "CFB signature mismatch in the first 2 bytes",
          {{"leading_hex", "d000"}}}},
        {"3 bytes of the signature",
         Bytes{0xD0, 0xCF, 0x11},
         CFBError::Kind::fileTooShort,
         "CFB I/O error: file too small to be CFB (3 bytes)",
         {"file.too_short", "file", "", "file too small to be CFB (3 bytes)", {{"bytes", "3"}}}},
        {"signature and byte order",
         damaged([](CfbImage &img) {
             // Two faults at once: only the signature may be reported, which shows that it is
             // checked before the byte order. The first byte becomes 0x2F, 47 in the expected
             // text.
             img.breakSignature();
             img.setByteOrder(0xFEFF);
         }),
         CFBError::Kind::invalidMagic,
         "Invalid CFB magic: [47, 207, 17, 224, 161, 177, 26, 225]",
         {"file.signature_invalid",
          "file",
          "",
          "CFB signature mismatch in the first 8 bytes",
          {{"leading_hex", "2fcf11e0a1b11ae1"}}}},
        {"byte order",
         damaged([](CfbImage &img) { img.setByteOrder(0xFEFF); }),
         CFBError::Kind::unsupportedByteOrder,
         "Unsupported byte order: 0xFEFF",
         {"container.byte_order_unsupported",
          "container",
          "",
          "unsupported byte order 0xFEFF",
          {{"value", "0xFEFF"}}}},
        {"sector shift 10",
         damaged([](CfbImage &img) { img.setSectorShift(10); }),
         CFBError::Kind::unsupportedSectorSize,
         "Unsupported sector size: 1024",
         {"container.sector_size_unsupported",
          "container",
          "",
          "unsupported sector size 1024",
          {{"value", "1024"}}}},
        {"sector shift 64",
         damaged([](CfbImage &img) { img.setSectorShift(64); }),
         CFBError::Kind::unsupportedSectorSize,
         "Unsupported sector size: 0",
         {"container.sector_size_unsupported",
          "container",
          "",
          "unsupported sector size 0",
          {{"value", "0"}}}},
        {"sector shift 63",
         damaged([](CfbImage &img) { img.setSectorShift(63); }),
         CFBError::Kind::unsupportedSectorSize,
         "Unsupported sector size: -9223372036854775808",
         {"container.sector_size_unsupported",
          "container",
          "",
          "unsupported sector size -9223372036854775808",
          {{"value", "-9223372036854775808"}}}},
        {"mini sector shift 7",
         damaged([](CfbImage &img) { img.setMiniSectorShift(7); }, 4),
         CFBError::Kind::unsupportedMiniSectorSize,
         "Unsupported mini sector size: 128",
         {"container.mini_sector_size_unsupported",
          "container",
          "",
          "unsupported mini sector size 128",
          {{"value", "128"}}}},
        {"empty directory",
         damaged([](CfbImage &img) { img.putU32(48, 0xFFFFFFFE); }),
         CFBError::Kind::directoryEmpty,
         "Corrupt CFB: directory chain produced no entries",
         {"container.directory_empty", "container", "", "directory chain produced no entries", {}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // A sink per case, since the comparison below expects exactly one entry.
        auto sink = std::make_shared<DiagnosticsSink>();
        if (auto e = captureError<CFBError>([&] { CompoundFile::openBytes(c.bytes, sink); })) {
            EXPECT_EQ(e->kind(), c.kind);
            EXPECT_EQ(e->description(), c.description);
        }
        // Checked outside the block above, so the diagnostic is compared whether or not an error
        // was captured. Expecting a single entry also catches a reader that goes on to later
        // header checks after the first one fails.
        EXPECT_EQ(sink->entries(), std::vector<AAFParsedDiagnostic>{c.diagnostic});
    }
    // Without a sink the same failures throw and record nothing.
    EXPECT_THROW(CompoundFile::openBytes(CfbWriter::hundredByteFile()), CFBError);
}

TEST(CompoundFile, FATSectorCutByEndOfFile) {
    CfbWriter w;
    // 4096 bytes is the smallest size stored in regular sectors, so the two streams cover reading
    // through the FAT and through the mini FAT.
    w.addStream(CfbWriter::root, "regular", patternBytes(4096, 5));
    w.addStream(CfbWriter::root, "mini", patternBytes(100, 6));
    CfbImage img = w.build();
    ASSERT_EQ(img.fatSectors.size(), 1u);
    ASSERT_LT(img.fatSectors.back() + 1, 25u); // the 25 entries kept still cover every sector in use
    const std::uint32_t fatSector = img.fatSectors.back();
    // Keeps 100 bytes of the FAT sector, which is 25 entries of 4 bytes, numbers 0 to 24. Whatever
    // followed that sector is dropped too.
    img.truncate(img.sectorOffset(fatSector) + 100);
    auto o = openImage(img);
    // Taken after the truncation, because the diagnostic gives the size of the file as opened.
    const std::string size = std::to_string(img.bytes.size());
    expectDiagnostics(*o.sink, Diags{{"container.fat_truncated",
                                      "container",
                                      "",
                                      "FAT sector " + std::to_string(fatSector) +
                                          " lies beyond EOF (100 of 512 bytes present)",
                                      {{"sector", std::to_string(fatSector)}, {"file_bytes", size}}}});
    // Entry 24 is the last one whose bytes survive and keeps its value. Entry 25 is the first one
    // cut off and reads as 0xFFFFFFFF, the free marker, so the table keeps its full reach without
    // inventing links.
    EXPECT_EQ(o.cf->fat().at(24), img.fat(24));
    EXPECT_EQ(o.cf->fat().at(25), 0xFFFFFFFFu);
    EXPECT_EQ(o.cf->openStream("/regular").readAll(), patternBytes(4096, 5));
    EXPECT_EQ(o.cf->openStream("/mini").readAll(), patternBytes(100, 6));
}

TEST(CompoundFile, DIFATDamage) {
    // A DIFAT sector number just below the markers is a sector, beyond the end.
    Tree t;
    CfbImage img = t.writer.build();
    // Header offset 68 holds the number of the first DIFAT sector and offset 72 the count of them.
    // The special markers start at 0xFFFFFFFC, so 0xFFFFFFFB must be taken as an ordinary sector
    // number, 4294967291.
    img.putU32(68, 0xFFFFFFFB);
    img.putU32(72, 1);
    auto o = openImage(img);
    expectDiagnostics(*o.sink,
                      Diags{{"container.fat_truncated",
                             "container",
                             "",
                             "DIFAT sector 4294967291 lies beyond EOF",
                             {{"sector", "4294967291"}, {"file_bytes", std::to_string(img.bytes.size())}}}});

    // A DIFAT chain that loops on itself and claims a huge count stops at the
    // number of sectors in the file.
    Tree looped({.minFatSectors = 120});
    CfbImage img2 = looped.writer.build();
    ASSERT_EQ(img2.difatSectors.size(), 1u);
    const std::uint32_t d = img2.difatSectors[0];
    // The last 4 bytes of a 512-byte DIFAT sector, at offset 508, link to the next one. Here the
    // sector names itself as its own successor.
    img2.putU32(img2.sectorOffset(d) + 508, d);
    img2.putU32(72, 0xFFFFFFFF);
    auto o2 = openImage(img2);
    // Each pass adds the 11 FAT sectors the DIFAT sector lists, until the
    // list reaches sectorsInFile / 128 + 1024 entries.
    const std::uint64_t sectorsInFile = img2.bytes.size() / 512;
    // Starts from the 109 entries of the header. The limit is tested before a pass, so the last
    // pass may overshoot it: with a limit of 1025, 83 passes give 1022 and one more gives 1033.
    std::uint64_t expected = 109;
    for (std::uint64_t k = 0; k < sectorsInFile && expected < sectorsInFile / 128 + 1024; ++k)
        expected += 11;
    EXPECT_EQ(o2.cf->difat().size(), expected);
    // The repeated entries come after the genuine ones, so low sector numbers still find their own
    // FAT sector and the stream reads normally.
    EXPECT_EQ(o2.cf->openStream("/Header-2/properties").readAll(), patternBytes(100, 1));
}

TEST(CompoundFile, DirectorySectorBeyondEndOfFile) {
    CfbWriter w;
    std::vector<int> streams;
    // Seven streams and the root make 8 entries of 128 bytes. A 512-byte sector holds 4, so
    // entries 4 to 7 land in the second directory sector, the one moved below.
    for (int i = 0; i < 7; ++i)
        streams.push_back(w.addStream(CfbWriter::root, "s" + std::to_string(i), patternBytes(10, i)));
    CfbImage img = w.build();
    ASSERT_EQ(img.dirSectors.size(), 2u);
    const std::uint32_t moved = img.moveDirectorySectorPastEnd(1);
    auto o = openImage(img);
    expectDiagnostics(*o.sink, Diags{{"container.directory_truncated",
                                      "container",
                                      "",
                                      "directory sector " + std::to_string(moved) +
                                          " lies beyond EOF; entries synthesised empty from dir_id 4",
                                      {{"sector", std::to_string(moved)}, {"dir_id", "4"}}}});
    // The missing sector still counts for its four entries, so directory ids keep their meaning
    // and links to them stay within range.
    EXPECT_EQ(o.cf->entryCount(), 8u);
    DirEntry e5 = *o.cf->entry(5);
    EXPECT_EQ(e5.objectType, CFBObjectType::empty);
    // An offset of -1 marks an entry with no bytes in the file. The name and class id are
    // therefore expected to be blank instead of being read from somewhere.
    EXPECT_EQ(e5.byteOffset, -1);
    EXPECT_EQ(e5.name(), "");
    EXPECT_FALSE(e5.leftID || e5.rightID || e5.childID || e5.sectorID);
    EXPECT_EQ(e5.classIDBytes(), (std::array<std::uint8_t, 16>{}));
    // Ids run from 0 to 7, so 8 is the first one out of range and yields no entry.
    EXPECT_FALSE(o.cf->entry(8));
}

TEST(CompoundFile, ChainDamageWhileOpening) {
    Tree t;
    CfbImage img = t.writer.build();
    ASSERT_GE(img.dirSectors.size(), 2u);
    // The first directory sector now links to a number 7 past the end of the FAT. That one fault
    // gives two diagnostics in a fixed order: first from walking the chain, then from loading the
    // directory sector that is not there.
    img.cutDirectoryChain(1);
    auto o = openImage(img);
    const std::string fatLength = std::to_string(img.fatLength);
    const std::string beyond = std::to_string(img.fatLength + 7);
    expectDiagnostics(
        *o.sink,
        Diags{{"container.chain_truncated",
               "container",
               "directory",
               "directory chain references sector " + beyond + " beyond the FAT (" + fatLength + " entries)",
               {{"chain", "directory"}, {"sector", beyond}}},
              {"container.directory_truncated",
               "container",
               "",
               "directory sector " + beyond + " lies beyond EOF; entries synthesised empty from dir_id 4",
               {{"sector", beyond}, {"dir_id", "4"}}}});
    // The unreachable sector stays in the chain: one good sector plus the broken number. That is
    // why its four entries are synthesised and not simply absent.
    EXPECT_EQ(o.cf->dirFATChain().size(), 2u);

    // A mini stream chain through a loop ends empty.
    Tree t2;
    CfbImage img2 = t2.writer.build();
    // Links the last mini stream sector back to the first, closing the loop. The whole chain is
    // then dropped, not just the repeated part.
    img2.setFat(img2.miniStreamSectors.back(), img2.miniStreamSectors.front());
    auto o2 = openImage(img2);
    const std::string start = std::to_string(img2.miniStreamSectors.front());
    expectDiagnostics(*o2.sink, Diags{{"container.chain_cycle",
                                       "container",
                                       "mini-stream",
                                       "cyclic mini-stream chain starting at sector " + start,
                                       {{"chain", "mini-stream"}, {"start_sid", start}}}});
    EXPECT_TRUE(o2.cf->miniStreamChain().empty());
}

TEST(SectorChain, Walks) {
    struct Case {
        const char *label;
        // The index is a sector number and the value is the sector that follows it, as in the FAT.
        std::vector<std::uint32_t> table;
        std::uint32_t start;
        std::vector<std::uint32_t> chain;
        std::vector<AAFParsedDiagnostic> diagnostics;
    };
    // A normal chain leaves out its end marker: 0, 1, 2 for the first table. A cycle discards
    // everything collected. A link outside the table is kept as the last element, so {9, 0, 0, 0}
    // from 0 gives 0, 9. The free marker gets the same treatment when met as a link, while a
    // marker as the start gives an empty chain and no diagnostic.
    const Case cases[] = {
        {"complete", {1, 2, 0xFFFFFFFE}, 0, {0, 1, 2}, {}},
        {"marker start", {1, 0xFFFFFFFE}, 0xFFFFFFFC, {}, {}},
        {"cycle 0-1-0",
         {1, 0},
         0,
         {},
         {{"container.chain_cycle",
           "container",
           "t",
           "cyclic t chain starting at sector 0",
           {{"chain", "t"}, {"start_sid", "0"}}}}},
        {"self loop",
         {0xFFFFFFFE, 1},
         1,
         {},
         {{"container.chain_cycle",
           "container",
           "t",
           "cyclic t chain starting at sector 1",
           {{"chain", "t"}, {"start_sid", "1"}}}}},
        {"beyond table",
         {9, 0, 0, 0},
         0,
         {0, 9},
         {{"container.chain_truncated",
           "container",
           "t",
           "t chain references sector 9 beyond the FAT (4 entries)",
           {{"chain", "t"}, {"sector", "9"}}}}},
        {"free marker",
         {0xFFFFFFFF},
         0,
         {0, 0xFFFFFFFF},
         {{"container.chain_truncated",
           "container",
           "t",
           "t chain references sector 4294967295 beyond the FAT (1 entries)",
           {{"chain", "t"}, {"sector", "4294967295"}}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        DiagnosticsSink sink;
        VectorSectorTable table(c.table);
        // The name "t" is used both as the context of the diagnostic and inside its message, so
        // callers see which chain was damaged.
        EXPECT_EQ(followSectorChain(table, c.start, "t", &sink), c.chain);
        EXPECT_EQ(sink.entries(), c.diagnostics);
    }
}

TEST(CompoundFile, DirEntryFields) {
    CfbWriter w;
    std::array<std::uint8_t, 16> clsid{};
    for (std::size_t i = 0; i < 16; ++i)
        clsid[i] = static_cast<std::uint8_t>(i + 1);
    int storage = w.addStorage(CfbWriter::root, "Header-2", clsid);
    int stream = w.addStream(storage, "properties", patternBytes(70));
    int odd = w.addStream(CfbWriter::root, "odd", patternBytes(3));
    int zero = w.addStream(CfbWriter::root, "zero", patternBytes(3));
    int surrogate = w.addStream(CfbWriter::root, "sur", patternBytes(3));
    CfbImage img = w.build();
    img.setRawName(odd, Bytes(64, 'a'), 66); // longer than the field
    // A declared length of 0 wins over the bytes in the field: the "z" stored there must not show
    // up in the name.
    img.setRawName(zero, Bytes{'z', 0}, 0);
    // UTF-16 little-endian: "a", the lone surrogate 0xD800, "b" and a terminator, 8 bytes in all.
    // The surrogate has no partner, so it is read as the replacement character U+FFFD, which is EF
    // BF BD in UTF-8.
    img.setRawName(surrogate, Bytes{'a', 0, 0x00, 0xD8, 'b', 0, 0, 0}, 8);
    img.setObjectType(surrogate, 9);
    auto o = openImage(img);
    DirEntry s = *o.cf->find("/Header-2");
    EXPECT_TRUE(s.isDir());
    EXPECT_EQ(s.objectType, CFBObjectType::storage);
    EXPECT_EQ(s.classIDBytes(), clsid);
    // The first three fields of a class id are stored little-endian, so bytes 01 02 03 04 print as
    // 04030201. The last eight bytes print in stored order.
    EXPECT_EQ(s.classID().description(), "04030201-0605-0807-090a-0b0c0d0e0f10");
    DirEntry p = *o.cf->find("/Header-2/properties");
    EXPECT_EQ(p.byteSize, 70u);
    EXPECT_EQ(p.byteOffset, static_cast<std::int64_t>(img.entryOffsetOfNode(stream)));
    EXPECT_FALSE(p.isDir());
    // The writer's node numbers serve directly as directory ids here. Looking up by id is needed
    // because these entries have no usable name to put in a path.
    EXPECT_EQ(o.cf->entry(odd)->name(), "");
    EXPECT_EQ(o.cf->entry(zero)->name(), "");
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \xBD escape.
    EXPECT_EQ(o.cf->entry(surrogate)->name(), "a\xEF\xBF\xBD"
                                              "b");
    EXPECT_EQ(o.cf->entry(surrogate)->objectType, CFBObjectType::unknown);
    EXPECT_EQ(*o.cf->entry(p.dirID), p);
    DirEntry copy = p;
    copy.byteSize = 71;
    EXPECT_NE(copy, p);
    // An entry made by hand whose bytes would run past the end of the file
    // reads no name and a zero class id, not bytes beyond the file.
    DirEntry outside = s;
    // Only the first 64 of the entry's 128 bytes fit, which is the name field. The name length at
    // offset 64 and the class id at offset 80 both lie past the end.
    outside.byteOffset = static_cast<std::int64_t>(o.cf->fileSize()) - 64;
    EXPECT_EQ(outside.name(), "");
    EXPECT_EQ(outside.classIDBytes(), (std::array<std::uint8_t, 16>{}));
}

TEST(CompoundFile, RootOfTypeStorageHasNoMiniStream) {
    Tree t;
    CfbImage img = t.writer.build();
    // Type 1 is an ordinary storage; a root entry has type 5. The mini stream's start and size are
    // taken from the root entry, and here they must not be used although they are still present.
    img.setObjectType(CfbWriter::root, 1);
    auto o = openImage(img);
    EXPECT_TRUE(o.cf->miniStreamChain().empty());
    // Mini streams then stop before their first piece.
    EXPECT_TRUE(o.cf->openStream("/Header-2/properties").readAll().empty());
}

namespace {

// The process id and a counter keep names apart between parallel test runs and between calls. The
// caller removes the file. If it cannot be created the path is returned all the same, and the
// failure shows up when the test opens it.
std::filesystem::path writeTemp(const Bytes &bytes) {
    static int counter = 0;
    auto path = std::filesystem::temp_directory_path() /
                ("cfb-open-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".cfb");
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

} // namespace

// Mapped and pread files read the same, damage included.
TEST(CompoundFile, OpensFilesByMappingAndByPread) {
    Tree t;
    CfbImage img = t.writer.build();
    // Leaves the first three sectors of the stream intact, hence the 1536 bytes, 3 times 512,
    // compared with the pattern below.
    img.cutChain(t.big, 3);
    img.declareSize(t.small, 5000);
    img.truncate(img.bytes.size() - 300); // cuts the FAT sector
    auto path = writeTemp(img.bytes);
    // The in-memory reading of the same damaged bytes is the reference for both the contents and
    // the diagnostics of each access mode.
    auto inMemory = openImage(img);
    const Bytes expectedBig =
        inMemory.cf->openStream("/Header-2/Content-3b03/Mobs-1901{0}/properties").readAll();
    EXPECT_EQ(Bytes(expectedBig.begin(), expectedBig.begin() + 1536), Bytes(patternBytes(1536, 2)));
    for (auto access : {FileBytes::Access::automatic, FileBytes::Access::map, FileBytes::Access::pread}) {
        auto sink = std::make_shared<DiagnosticsSink>();
        auto cf = CompoundFile::open(path, sink, access);
        EXPECT_EQ(cf->openStream("/Header-2/Content-3b03/Mobs-1901{0}/properties").readAll(), expectedBig);
        // The in-memory stream is opened again on every pass while its sink is still expected to
        // hold 5 entries, so reopening a damaged stream must not record its faults a second time.
        EXPECT_EQ(cf->openStream("/Header-2/Content-3b03/Mobs-1901{0}/index").readAll(),
                  inMemory.cf->openStream("/Header-2/Content-3b03/Mobs-1901{0}/index").readAll());
        EXPECT_EQ(cf->children(cf->root()).size(), 2u);
        EXPECT_EQ(sink->entries(), inMemory.sink->entries());
        // FAT cut; chain cut and clamp of both streams (declaring 5000 bytes
        // turns the mini stream into a regular one read through the FAT).
        EXPECT_EQ(sink->entries().size(), 5u);
        // The form with four iterators also compares the lengths, so data that stops early does
        // not pass as equal.
        EXPECT_TRUE(std::equal(cf->data().begin(), cf->data().end(), img.bytes.begin(), img.bytes.end()));
        // Pages let go of are read again from the file, unchanged.
        cf->fileBytes()->releaseResidentPages();
        EXPECT_EQ(cf->openStream("/Header-2/Content-3b03/Mobs-1901{0}/properties").readAll(), expectedBig);
        EXPECT_TRUE(std::equal(cf->data().begin(), cf->data().end(), img.bytes.begin(), img.bytes.end()));
    }
    // Must come before the last check of this test, which opens the same path and relies on the
    // file being gone.
    std::filesystem::remove(path);

    // A 0-byte file cannot be mapped: it is too short, like any file under 512 bytes.
    auto empty = writeTemp({});
    auto sink = std::make_shared<DiagnosticsSink>();
    if (auto e = captureError<CFBError>([&] { CompoundFile::open(empty, sink); })) {
        EXPECT_EQ(e->description(), "CFB I/O error: file too small to be CFB (0 bytes)");
    }
    expectDiagnostics(
        *sink, Diags{{"file.too_short", "file", "", "file too small to be CFB (0 bytes)", {{"bytes", "0"}}}});
    std::filesystem::remove(empty);
    if (auto e = captureError<CFBError>([&] { CompoundFile::open(path); })) {
        EXPECT_EQ(e->kind(), CFBError::Kind::ioError);
        // rfind with position 0 tests for a prefix. The text after the colon is left unchecked.
        EXPECT_EQ(e->description().rfind("CFB I/O error: failed to mmap " + path.string() + ": ", 0), 0u);
    }
}

// A small file whose FAT chains run through sectors far beyond its end: the
// directory, the mini FAT and a stream all claim far more than the file
// holds. Opening stays cheap and reads what is there.
TEST(CompoundFile, ChainsThroughSectorsBeyondTheEnd) {
    CfbWriter w({.version = 4});
    int s = w.addStream(CfbWriter::root, "s", patternBytes(5000));
    CfbImage img = w.build();
    // One 4096-byte FAT sector holds 1024 entries, so the highest sector number that can be linked
    // is 1023.
    ASSERT_EQ(img.fatLength, 1024u);
    // The header takes up one sector's worth of the file, so a file of 6 units of 4096 bytes has
    // sectors 0 to 4. Adding 1 to the quotient gives 7, clearly past the end.
    const std::uint32_t first = static_cast<std::uint32_t>(img.bytes.size() / 4096) + 1;
    // Sectors first .. 1023 chain one after the other, all beyond the end.
    for (std::uint32_t k = first; k < 1023; ++k)
        img.setFat(k, k + 1);
    img.setFat(1023, 0xFFFFFFFE);
    img.setFat(img.dirSectors.back(), first);        // directory continues beyond the end
    img.setFat(img.chainOfNode.at(s).back(), first); // so does the stream
    // Claims 1 GiB, more than the whole chain can hold, so the size has to be limited by the chain
    // and not taken from the entry.
    img.declareSize(s, 1u << 30);
    auto o = openImage(img);
    // One real directory sector plus sectors first to 1023. With first at 7 that is 1018 sectors,
    // and at 32 entries each, 32576 entries.
    const std::uint64_t dirSectors = 1 + (1024 - first);
    EXPECT_EQ(o.cf->entryCount(), dirSectors * 32);
    EXPECT_EQ(o.cf->dirFATChain().size(), dirSectors);
    // About a thousand directory sectors are missing, yet one diagnostic stands for them, naming
    // the first synthesised entry: 32, the start of the second sector.
    ASSERT_EQ(o.sink->entries().size(), 1u);
    EXPECT_EQ(o.sink->entries()[0].code, "container.directory_truncated");
    EXPECT_EQ(o.sink->entries()[0].detail.at("dir_id"), "32");
    EXPECT_EQ(o.cf->entry(o.cf->entryCount() - 1)->objectType, CFBObjectType::empty);

    CFBStream st = o.cf->openStream("/s");
    // The 5000 bytes fill two real sectors, and the rest of the chain lies beyond the end. The
    // reported size counts both, although only the first two sectors have data.
    const std::uint64_t capacity = (2 + (1024 - first)) * 4096;
    EXPECT_EQ(st.size(), capacity);
    // Exactly the two real sectors are read, so the test never asks for the full claimed size.
    // Past byte 5000 come the 3192 zero bytes that pad the second sector.
    std::vector<std::uint8_t> buffer(8192);
    EXPECT_EQ(st.readInto(buffer), 8192u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5000), patternBytes(5000));
    EXPECT_EQ(Bytes(buffer.begin() + 5000, buffer.end()), Bytes(3192, 0));
}
