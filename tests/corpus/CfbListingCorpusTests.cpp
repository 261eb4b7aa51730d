// `corvane cfb` against an independent reader of the container
// (python3-olefile), on every real sample and on files from the test writer.
#include "Corvane/storage/cfb/CompoundFile.h"
#include "support/CfbWriter.h"
#include "support/DiagnosticPrinting.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

using namespace velloc::test;

namespace {

// Inside single quotes the shell treats nothing as special except the closing quote. An embedded
// quote therefore ends the quoted text, adds an escaped quote and starts again: it's becomes
// 'it'\''s'.
std::string shellQuoted(const std::string &s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The status is what pclose returns, a wait status and not a plain exit code. Zero means a normal
// exit with code 0, and -1 remains if the command could not be started.
struct Run {
    int status = -1;
    std::string out;
};

Run run(const std::string &command) {
    Run r;
    FILE *p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p)
        return r;
    char buf[65536];
    std::size_t n;
    // Appends by length, so zero bytes in the output survive. Reading to the end before pclose
    // keeps the command from stalling on a full pipe.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    r.status = pclose(p);
    return r;
}

const char *python() {
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

bool haveOlefile() {
    // Static, so the interpreter is started for this check only once per process.
    static const bool have = run(std::string(python()) + " -c 'import olefile'").status == 0;
    return have;
}

std::string olefileListing(const std::filesystem::path &file) {
    std::string script = std::string(VELLOC_SOURCE_DIR) + "/tests/corpus/olefile_listing.py";
    Run r = run(std::string(python()) + " " + shellQuoted(script) + " " + shellQuoted(file.string()));
    // A failed command is recorded without ending the test, and the caller still gets whatever was
    // printed.
    EXPECT_EQ(r.status, 0) << file;
    return r.out;
}

std::string toolListing(const std::filesystem::path &file) {
    Run r = run(shellQuoted(toolPath().string()) + " cfb " + shellQuoted(file.string()));
    EXPECT_EQ(r.status, 0) << file;
    return r.out;
}

} // namespace

TEST(CfbCorpus, ToolMatchesOlefileOnEverySample) {
    if (samplesDir().empty())
        GTEST_SKIP() << "no sample folder";
    if (!haveOlefile())
        GTEST_SKIP() << "python3-olefile is not installed";
    auto files = sampleAAFFiles();
    ASSERT_FALSE(files.empty());
    for (const auto &file : files) {
        std::string tool = toolListing(file);
        // Without this check two empty listings would compare as equal.
        EXPECT_FALSE(tool.empty()) << file;
        EXPECT_EQ(tool, olefileListing(file)) << file;
    }
}

// Real files hold no container damage: opening and reading every stream
// records nothing.
TEST(CfbCorpus, SamplesOpenWithoutDiagnostics) {
    if (samplesDir().empty())
        GTEST_SKIP() << "no sample folder";
    for (const auto &file : sampleAAFFiles()) {
        auto sink = std::make_shared<corvane::DiagnosticsSink>();
        auto cf = corvane::CompoundFile::open(file, sink);
        // A stack of storages still to visit replaces recursion: storages found among the children
        // are pushed, and streams are read at once.
        std::vector<corvane::DirEntry> work{cf->root()};
        while (!work.empty()) {
            corvane::DirEntry storage = work.back();
            work.pop_back();
            for (const auto &[name, child] : cf->children(storage)) {
                if (child.isDir())
                    work.push_back(child);
                else
                    EXPECT_EQ(corvane::CFBStream(*cf, child).readAll().size(), child.byteSize)
                        << file << " " << name;
            }
        }
        EXPECT_TRUE(sink->entries().empty()) << file;
    }
}

// The writer's files read the same through olefile as through the tool, so
// writer and reader do not share a misreading of the format.
TEST(CfbCorpus, WriterFilesMatchOlefile) {
    if (!haveOlefile())
        GTEST_SKIP() << "python3-olefile is not installed";
    struct Variant {
        const char *label;
        CfbWriter::Options options;
    };
    // The container header has room for 109 FAT sector numbers, and further ones go into DIFAT
    // sectors. A 512-byte v3 sector adds 127, so 240 exceeds 109 + 127 = 236 and needs a second
    // one; for v4, 150 needs just one.
    const Variant variants[] = {
        {"v3", {}},
        {"v4", {.version = 4}},
        {"v3 fragmented", {.fragmentStreams = true}},
        {"v3 DIFAT", {.minFatSectors = 240}},
        {"v4 DIFAT", {.version = 4, .minFatSectors = 150}},
    };
    // The pid keeps test processes running side by side from overwriting each other's file.
    auto path = std::filesystem::temp_directory_path() / ("cfb-writer-" + std::to_string(getpid()) + ".cfb");
    for (const auto &v : variants) {
        CfbWriter w(v.options);
        int h = w.addStorage(CfbWriter::root, "Header-2");
        w.addStream(h, "properties", patternBytes(100, 1));
        int c = w.addStorage(h, "Content-3b03");
        int m = w.addStorage(c, "Mobs-1901{0}");
        int d = w.addStorage(m, "Slots-4403{0}");
        w.addStream(d, "properties", patternBytes(70000, 2));
        // 4095 and 4096 bytes lie on either side of the format's cutoff, below which streams are
        // kept in the mini stream.
        w.addStream(d, "Seg index", patternBytes(4095, 3));
        w.addStream(m, "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", patternBytes(4096, 4));
        // Sizes run from 0 to 5700 bytes, so this covers an empty stream and crosses the cutoff
        // between s13 with 3900 and s14 with 4200.
        for (int i = 0; i < 20; ++i)
            w.addStream(c, "s" + std::to_string(i), patternBytes(static_cast<std::size_t>(i) * 300, i));
        CfbImage img = w.build();
        {
            // The inner block closes the file, so all bytes are written before the tool opens it.
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char *>(img.bytes.data()),
                      static_cast<std::streamsize>(img.bytes.size()));
        }
        std::string tool = toolListing(path);
        // Pins one deep stream and its size, so two listings that both miss it cannot pass as
        // equal.
        EXPECT_NE(tool.find("/Header-2/Content-3b03/Mobs-1901{0}/Slots-4403{0}/properties\t70000\t"),
                  std::string::npos)
            << v.label;
        EXPECT_EQ(tool, olefileListing(path)) << v.label;
    }
    std::filesystem::remove(path);
}
