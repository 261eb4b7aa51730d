// The file evidence of a recovery report: the SHA-256 is taken only of a
// regular file of the expected size within the cap, and the size on disk is
// that of the bytes a reader of the path gets.
#include "Velloc/report/projection/RecoveryReportBuilder.h"
#include "support/ParserFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace {

using velloc::RecoveryReportBuilder;
using velloc::test::TempFolder;

// The vector takes the characters without a terminating zero, so "abc" becomes exactly the 3 bytes
// the size checks below count on.
corvane::Bytes text(const std::string &s) {
    return corvane::Bytes(s.begin(), s.end());
}

// A file of `size` zero bytes that takes no room on disk.
std::string sparseFile(const TempFolder &dir, const std::string &name, std::uintmax_t size) {
    // The empty file has to exist first, because resize_file changes an existing file and does not
    // create one. The stretch it adds reads back as zeros.
    std::string path = dir.write(name, {});
    std::filesystem::resize_file(path, size);
    return path;
}

TEST(RecoveryFileDigest, HashesOnlyARegularFileOfTheExpectedSizeWithinTheCap) {
    TempFolder dir;
    const std::string abc = dir.write("abc.aaf", text("abc"));
    const std::string empty = dir.write("empty.aaf", {});
    // The cap is 256 × 1024 × 1024 = 268,435,456 bytes. This file sits on it and the next is one
    // byte over, so a comparison that is off by one fails on one of the two.
    const std::string atCap = sparseFile(dir, "cap.aaf", 268'435'456);
    const std::string pastCap = sparseFile(dir, "past-cap.aaf", 268'435'457);
    const std::string fifo = dir.path("fifo.aaf");
    // Opening a FIFO for reading normally blocks until a writer appears, so a digest that opened
    // the path before checking its type could hang the test rather than fail it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.path("link.aaf");
    std::filesystem::create_symlink(abc, link);
    const std::string folder = dir.path("folder.aaf");
    std::filesystem::create_directory(folder);

    const std::string abcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    struct Case {
        const char *name;
        std::string path;
        std::int64_t expected;
        std::optional<std::string> digest;
    } cases[] = {
        {"the published vector of abc", abc, 3, abcDigest},
        {"a link, followed to the bytes it names", link, 3, abcDigest},
        {"exactly 256 MiB", atCap, 268'435'456,
         "a6d72ac7690f53be6ae46ba88506bd97302a093f7108472bd9efc3cefda06484"},
        {"one byte past the cap, though the size matches", pastCap, 268'435'457, std::nullopt},
        {"0 bytes", empty, 0, std::nullopt},
        {"recorded size larger than the file", abc, 4, std::nullopt},
        {"recorded size smaller than the file", abc, 2, std::nullopt},
        {"negative recorded size", abc, -1, std::nullopt},
        {"a FIFO without a writer is never read", fifo, 3, std::nullopt},
        {"a folder", folder, 4096, std::nullopt},
        {"a missing file", dir.path("missing.aaf"), 3, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal is an empty optional, not an empty string or an error. The FIFO and the folder
        // are given positive sizes under the cap, so the sign and the cap alone do not rule them
        // out.
        EXPECT_EQ(RecoveryReportBuilder::sha256HexOfFile(c.path, c.expected), c.digest);
    }
}

TEST(RecoveryFileDigest, HexDigestIsTwoLowercaseDigitsPerByteInOrder) {
    std::array<std::uint8_t, 32> digest{};
    digest[0] = 0x00;
    // A value below 0x10 shows the padding: without it this byte would print as "a" and not "0a".
    // It also fixes the letter case.
    digest[1] = 0x0A;
    digest[2] = 0xFF;
    digest[31] = 0xB7;
    const auto parts = RecoveryReportBuilder::hexDigest(digest);
    ASSERT_EQ(parts.size(), 32u);
    EXPECT_EQ(parts[0], "00");
    EXPECT_EQ(parts[1], "0a");
    EXPECT_EQ(parts[2], "ff");
    EXPECT_EQ(parts[31], "b7");
}

// A negative recorded size means none was recorded, while 0 is a real size and is kept. With no
// recorded size and no file the answer is 0, not the negative marker.
TEST(RecoveryFileDigest, SizeOnDiskIsTheRecordedSizeElseWhatThePathNames) {
    TempFolder dir;
    const std::string abc = dir.write("abc.aaf", text("abc"));
    const std::string link = dir.path("a-link-with-a-long-name.aaf");
    // A link's own size is the length of the target path it stores, here longer than 3, so
    // measuring the link and not its target would show.
    std::filesystem::create_symlink(abc, link);
    struct Case {
        const char *name;
        std::string path;
        std::int64_t recorded;
        std::int64_t size;
    } cases[] = {
        {"recorded size kept, even when the file differs", abc, 10, 10},
        {"recorded 0 kept", abc, 0, 0},
        {"unrecorded: the file's size", abc, -1, 3},
        {"unrecorded behind a link: the size of the bytes it names", link, -1, 3},
        {"unrecorded and missing", dir.path("missing.aaf"), -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecoveryReportBuilder::fileSizeOnDisk(c.path, c.recorded), c.size);
    }
}

} // namespace
