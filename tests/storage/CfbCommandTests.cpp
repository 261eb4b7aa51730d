// `corvane cfb` from outside: exit codes, messages and the exact listing.
#include "support/CfbWriter.h"
#include "support/HostileContainerShapes.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

using namespace velloc::test;
using corvane::Bytes;

namespace {

struct ToolRun {
    int exitCode = -1;
    std::string out;
};

ToolRun runTool(const std::string &arguments) {
    ToolRun r;
    FILE *p = popen(("'" + toolPath().string() + "' " + arguments + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct TempFile {
    std::filesystem::path path;
    explicit TempFile(const Bytes &bytes) {
        static int counter = 0;
        path = std::filesystem::temp_directory_path() /
               ("cfb-tool-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".aaf");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { std::filesystem::remove(path); }
    std::string arg() const { return "cfb '" + path.string() + "'"; }
};

std::string sha256(const Bytes &b) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(b.data(), b.size(), d);
    return corvane::hexLowercase(corvane::ByteView(d, sizeof d));
}

Bytes head(const Bytes &b, std::size_t n) {
    return Bytes(b.begin(), b.begin() + n);
}

} // namespace

TEST(CfbCommand, UsageAndContainerErrors) {
    EXPECT_EQ(runTool("cfb").exitCode, 2);
    EXPECT_EQ(runTool("cfb a b").exitCode, 2);
    ToolRun missing = runTool("cfb /nonexistent/file.aaf");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out,
              "CFB I/O error: failed to mmap /nonexistent/file.aaf: No such file or directory\n");
    TempFile small(CfbWriter::hundredByteFile());
    ToolRun tooShort = runTool(small.arg());
    EXPECT_EQ(tooShort.exitCode, 1);
    EXPECT_EQ(tooShort.out, "CFB I/O error: file too small to be CFB (100 bytes)\n");
}

TEST(CfbCommand, ListsSortedPathsWithSizesAndHashes) {
    CfbWriter w;
    int h = w.addStorage(CfbWriter::root, "Header-2");
    w.addStream(h, "properties", patternBytes(100, 1));
    int c = w.addStorage(h, "Content");
    w.addStream(c, "Mobs index", patternBytes(5000, 2));
    int cut = w.addStream(CfbWriter::root, "cut", patternBytes(300, 3));
    w.addStream(CfbWriter::root, "\xC3\xA9t\xC3\xA9", {});
    w.addStream(CfbWriter::root, "Z", patternBytes(1, 4));
    CfbImage img = w.build();
    // The cut mini stream is clamped to 192 bytes, of which 128 can be read.
    img.cutChain(cut, 2);
    TempFile f(img.bytes);
    ToolRun r = runTool(f.arg());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "storage\t/Header-2\n"
                     "storage\t/Header-2/Content\n"
                     "stream\t/Header-2/Content/Mobs index\t5000\t" +
                         sha256(patternBytes(5000, 2)) + "\n" + "stream\t/Header-2/properties\t100\t" +
                         sha256(patternBytes(100, 1)) + "\n" + "stream\t/Z\t1\t" +
                         sha256(patternBytes(1, 4)) + "\n" + "stream\t/cut\t192\t" +
                         sha256(head(patternBytes(300, 3), 128)) + "\n" + "stream\t/\xC3\xA9t\xC3\xA9\t0\t" +
                         sha256({}) + "\n");
}

TEST(CfbCommand, StorageThatContainsItselfIsListedOnce) {
    CfbWriter w;
    int a = w.addStorage(CfbWriter::root, "A");
    w.addStream(a, "s", patternBytes(10));
    CfbImage img = w.build();
    img.setChild(a, img.dirIDOfNode.at(a));
    TempFile f(img.bytes);
    ToolRun r = runTool(f.arg());
    EXPECT_EQ(r.exitCode, 0);
    // A is the root's child; as a child of itself it is damage, and not listed.
    EXPECT_EQ(r.out, "storage\t/A\n");
}

// The lines come in path order even where a storage's name is the start of
// its sibling's: "/A-B" and "/A.B" sort between "/A" and what lies under it.
TEST(CfbCommand, StorageLinesAndTheLinesUnderThemInPathOrder) {
    CfbWriter w;
    const int a = w.addStorage(CfbWriter::root, "A");
    w.addStream(a, "x", {});
    w.addStream(CfbWriter::root, "A-B", {});
    const int dot = w.addStorage(CfbWriter::root, "A.B");
    w.addStorage(dot, "y");
    w.addStream(CfbWriter::root, "A0", {});
    TempFile f(w.build().bytes);
    ToolRun r = runTool(f.arg());
    EXPECT_EQ(r.exitCode, 0);
    const std::string empty = "\t0\t" + sha256({}) + "\n";
    EXPECT_EQ(r.out, "storage\t/A\n"
                     "stream\t/A-B" +
                         empty + "storage\t/A.B\nstorage\t/A.B/y\nstream\t/A/x" + empty + "stream\t/A0" +
                         empty);
}

// A chain of storages, each the only child of the one before: the listing
// opens 1024 levels, the lines printed as it goes down, and says that what
// lies deeper is left out (the bench times 12,000 levels).
TEST(CfbCommand, ChainOfStoragesIsListedToTheDepthLimit) {
    TempFile f(storageChainFile(1500));
    ToolRun r = runTool(f.arg());
    EXPECT_EQ(r.exitCode, 1);
    std::string expected, path;
    for (int level = 0; level < 1024; ++level) {
        path += "/s";
        expected += "storage\t" + path + "\n";
    }
    expected += "corvane cfb: " + f.path.string() +
                ": storages nest more than 1024 levels deep; what lies below them is not listed\n";
    EXPECT_EQ(r.out, expected);
}
