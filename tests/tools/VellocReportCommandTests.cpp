// velloc-report: one report JSON a line per file, exit status 0 when every
// file got a report, 2 when one got none, 1 for bad usage; damaged files of
// every kind the test writer makes get the recovery reason they call for.
#include "support/CfbWriter.h"
#include "support/CompositionBuilder.h"
#include "support/ParserFixtures.h"
#include "support/TestPaths.h"
#include "support/ToolRun.h"
#include "support/UnreadableFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include <sys/stat.h>
#include <sys/wait.h>

namespace {

using namespace velloc::test;
using corvane::Bytes;

const std::vector<std::string> reproducible = {"--run-id", "run-1", "--now", "2026-12-13T18:06:32Z"};

ToolRun report(std::vector<std::string> args) {
    return runTool(toolPath("velloc-report"), args);
}

std::vector<nlohmann::json> lines(const std::string &out) {
    std::vector<nlohmann::json> documents;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        documents.push_back(nlohmann::json::parse(line));
    return documents;
}

Bytes text(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

// A small readable turnover: one sound track of two clips over external sources
// (or of `clips` clips, over two sources in turn).
CfbImage turnover(std::uint32_t clips = 2) {
    CompositionBuilder b;
    for (std::uint32_t i = 0; i < 2; ++i) {
        AafObject source = b.sourceMob(testMobID(100 + i), "take " + std::to_string(i) + ".wav");
        b.sourceClip(CompositionBuilder::segmentOf(b.slot(source, 1, 48000, 1)), 48000);
        AafObject master = b.masterMob(testMobID(200 + i), "take " + std::to_string(i));
        b.sourceClip(CompositionBuilder::segmentOf(b.slot(master, 1, 48000, 1)), 48000, testMobID(100 + i));
    }
    AafObject composition = b.composition(testMobID(1), "Reel 1", usage::topLevel());
    AafObject sequence =
        b.sequence(CompositionBuilder::segmentOf(b.slot(composition, 1, 25, 1)), 50 * std::int64_t{clips});
    for (std::uint32_t i = 0; i < clips; ++i)
        b.sourceClip(CompositionBuilder::componentsOf(sequence), 50, testMobID(200 + i % 2));
    return b.file.writer.build();
}

// The turnover with the chain of its longest stream cut after its first sector.
Bytes withCutChain() {
    CfbImage image = turnover();
    int longest = -1;
    for (const auto &[node, chain] : image.chainOfNode)
        if (longest < 0 || chain.size() > image.chainOfNode.at(longest).size())
            longest = node;
    image.cutChain(longest, 1);
    return image.bytes;
}

Bytes withBadDirectory() {
    CfbImage image = turnover();
    image.putU32(48, cfb::endOfChain); // the header's first directory sector
    return image.bytes;
}

Bytes firstBytes(const Bytes &bytes, std::size_t n) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

// The opening of an MXF file: a partition pack key, then filler.
Bytes mxfKeyed() {
    Bytes bytes = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                   0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00};
    bytes.resize(2048, 0);
    return bytes;
}

TEST(VellocReportCommand, DamagedFilesGetTheirRecoveryReason) {
    const Bytes sound = turnover().bytes;
    std::string prose;
    while (prose.size() < 2048)
        prose += "This is a note about the turnover, not a turnover.\n";
    struct Case {
        const char *name;
        Bytes bytes;
        const char *reasonCode;
        const char *code; // the diagnostic behind it
    } cases[] = {
        {"cut-chain.aaf", withCutChain(), "recovery.truncated", "container.chain_truncated"},
        {"bad-directory.aaf", withBadDirectory(), "recovery.container_invalid", "container.directory_empty"},
        {"truncated-header.aaf", firstBytes(sound, 300), "recovery.truncated", "file.too_short"},
        {"notes.aaf", text(prose), "recovery.unsupported_representation", "file.signature_invalid"},
        {"picture.aaf", mxfKeyed(), "recovery.unsupported_representation", "file.signature_invalid"},
        {"empty.aaf", CfbWriter::zeroByteFile(), "recovery.empty_file", "file.too_short"},
        {"hundred.aaf", CfbWriter::hundredByteFile(), "recovery.truncated", "file.too_short"},
        // However short, a file that does not open with the signature is not an
        // AAF; one that opens with it and stops short is incomplete.
        {"short-note.aaf", text("Not a turnover, just a note.\n"), "recovery.unsupported_representation",
         "file.signature_invalid"},
        {"two-bytes.aaf", Bytes{0x00, 0xFF}, "recovery.container_invalid", "file.signature_invalid"},
        {"signature-only.aaf", firstBytes(sound, 8), "recovery.truncated", "file.too_short"},
    };
    TempFolder dir;
    std::vector<std::string> args = reproducible;
    for (const Case &c : cases)
        args.push_back(dir.write(c.name, c.bytes));
    ToolRun run = report(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<nlohmann::json> documents = lines(run.out);
    ASSERT_EQ(documents.size(), std::size(cases));
    for (std::size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const nlohmann::json &d = documents[i];
        EXPECT_EQ(d.at("report_kind"), "recovery");
        EXPECT_EQ(d.at("recovery").at("reason_code"), cases[i].reasonCode);
        const auto &codes = d.at("recovery").at("codes");
        EXPECT_NE(std::find(codes.begin(), codes.end(), cases[i].code), codes.end()) << codes;
        EXPECT_EQ(d.at("input").at("basename"), cases[i].name);
        EXPECT_EQ(d.at("input").at("size_bytes"), cases[i].bytes.size());
        EXPECT_EQ(d.at("recovery").at("technical").at("file_size"), cases[i].bytes.size());
        // Every file but the empty one is hashed.
        EXPECT_EQ(d.at("recovery").at("technical").contains("file_hash"), !cases[i].bytes.empty());
    }
    // What a person reads of the short note: not an AAF, nothing about an
    // incomplete copy.
    const nlohmann::json &note = documents[std::size(cases) - 3].at("recovery");
    EXPECT_EQ(note.at("outcome_title"), "This file is outside what Velloc can read.");
    EXPECT_EQ(note.at("outcome_detail"),
              "The file begins with plain text, not an AAF. It may be perfectly good for whatever "
              "application made it.");
    EXPECT_EQ(note.at("what_happened"),
              nlohmann::json::array({"The file does not start the way an AAF does."}));
}

TEST(VellocReportCommand, ReproducibleWithRunIDAndNowAndFreshWithout) {
    TempFolder dir;
    const std::string file = dir.write("reel.aaf", turnover().bytes);
    ToolRun first = report({"--run-id", "run-1", "--now", "2026-12-13T19:06:32+01:00", file});
    ToolRun second = report({"--now", "2026-12-13T18:06:32.750Z", "--run-id", "run-1", file});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, second.out);
    nlohmann::json d = lines(first.out).at(0);
    EXPECT_EQ(d.at("report_kind"), "standard");
    EXPECT_EQ(d.at("run_id"), "run-1");
    EXPECT_EQ(d.at("run_started_at"), "2026-12-13T18:06:32Z");
    EXPECT_EQ(d.at("report_identity").at("generated_at"), "2026-12-13T18:06:32Z");
    EXPECT_EQ(d.at("input").at("path"), file);

    ToolRun fresh = report({file, file});
    ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
    std::vector<nlohmann::json> documents = lines(fresh.out);
    ASSERT_EQ(documents.size(), 2u);
    std::set<std::string> ids;
    for (const nlohmann::json &document : documents) {
        const std::string id = document.at("run_id");
        ASSERT_EQ(id.size(), 36u) << id;
        EXPECT_EQ(id[14], '4') << id; // a random UUID
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 2u);
}

// --now dates the media check as well, so its payload line repeats too.
TEST(VellocReportCommand, NowDatesTheMediaCheck) {
    TempFolder dir;
    const std::string file = dir.write("reel.aaf", turnover().bytes);
    const std::vector<std::string> args = {
        "--run-id",         "run-1", "--now", "2026-12-13T18:06:32Z", "--media-check", "--mount-root",
        dir.path("mounts"), file};
    ToolRun first = report(args);
    ToolRun second = report(args);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, second.out);
    const std::vector<nlohmann::json> documents = lines(first.out);
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[1].at("media_check").at("checked_at"), "2026-12-13T18:06:32Z");
}

TEST(VellocReportCommand, ExitStatusForUsageAndForAFileWithoutReport) {
    TempFolder dir;
    const std::string good = dir.write("reel.aaf", turnover().bytes);
    const std::string missing = dir.path("missing.aaf");
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int exitCode;
        std::size_t reports;
    } cases[] = {
        {"no file", {}, 1, 0},
        {"options without a file", {"--run-id", "x"}, 1, 0},
        {"unknown option", {"--pretty", good}, 1, 0},
        {"option without its value", {good, "--now"}, 1, 0},
        {"a --now that is no date", {"--now", "yesterday", good}, 1, 0},
        {"a --now past the end of the month", {"--now", "2026-02-30T00:00:00Z", good}, 1, 0},
        {"a file that cannot be read, between two that can", {good, missing, good}, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun run = report(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(lines(run.out).size(), c.reports);
        EXPECT_FALSE(run.err.empty());
    }
}

// A file that gets no report is told in one line: the program, the file as
// given, and the reason in words; the other files are still reported.
TEST(VellocReportCommand, AFileWithoutReportIsToldByItsReasonInWords) {
    TempFolder dir;
    const std::string good = dir.write("reel.aaf", turnover().bytes);
    const std::string locked = dir.write("locked.aaf", turnover().bytes);
    const std::string folder = dir.path("folder.aaf");
    std::filesystem::create_directory(folder);
    struct Case {
        const char *name;
        std::string file;
        const char *reason;
    } cases[] = {
        {"missing", dir.path("missing.aaf"), "no such file"},
        {"under a file, not a folder", good + "/inner.aaf", "no such file"},
        {"a folder", folder, "is a folder"},
        {"a device", "/dev/null", "not a regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun run = report({good, c.file, good});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(lines(run.out).size(), 2u);
        EXPECT_EQ(run.err, "velloc-report: " + c.file + ": " + c.reason + "\n");
    }

    const UnreadableFile unreadable = makeUnreadable(locked);
    if (!unreadable.usable())
        GTEST_SKIP() << "the permission case is skipped: " << unreadable.skipReason;
    const auto tool = toolPath("velloc-report");
    ToolRun run = runTool(unreadable.program(tool), unreadable.arguments(tool, {good, locked}));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(lines(run.out).size(), 1u);
    EXPECT_EQ(run.err, "velloc-report: " + locked + ": permission denied\n");
}

// A file name can hold any byte but NUL; echoed raw, an escape sequence in it
// would act on the terminal. Control characters, DEL, C1 controls and bytes
// that are not UTF-8 are shown as \x escapes (a backslash doubled so none is
// ambiguous); other scripts are kept.
TEST(VellocReportCommand, ControlCharactersOfAnEchoedNameAreEscaped) {
    TempFolder dir;
    const std::string name = "reel\x1b]0;owned\x07 \xC2\x9B"
                             "2J \\ \x7f \xff Caf\xC3\xA9.aaf";
    ToolRun run = report({dir.path(name)});
    EXPECT_EQ(run.exitCode, 2);
    const std::string shown =
        dir.path("reel\\x1b]0;owned\\x07 \\xc2\\x9b2J \\\\ \\x7f \\xff Caf\xC3\xA9.aaf");
    EXPECT_EQ(run.err, "velloc-report: " + shown + ": no such file\n");
    for (char c : run.err)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << static_cast<int>(c);
    ToolRun option = report({"--x\x1b[2J", dir.path("a.aaf")});
    EXPECT_EQ(option.exitCode, 1);
    EXPECT_NE(option.err.find("unknown option --x\\x1b[2J\n"), std::string::npos) << option.err;
}

TEST(VellocReportCommand, InputSizeIsThatOfTheBytesReadThroughALink) {
    TempFolder dir;
    const Bytes readable = turnover().bytes;
    const std::string reel = dir.write("reel.aaf", readable);
    const std::string hundred = dir.write("hundred.aaf", CfbWriter::hundredByteFile());
    const std::string reelLink = dir.path("a-link-to-the-reel.aaf");
    const std::string hundredLink = dir.path("a-link-to-the-short-file.aaf");
    std::filesystem::create_symlink(reel, reelLink);
    std::filesystem::create_symlink(hundred, hundredLink);
    ToolRun run = report({reelLink, hundredLink});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<nlohmann::json> documents = lines(run.out);
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0].at("report_kind"), "standard");
    EXPECT_EQ(documents[0].at("input").at("size_bytes"), readable.size());
    EXPECT_EQ(documents[1].at("input").at("size_bytes"), 100);
    EXPECT_EQ(documents[1].at("recovery").at("technical").at("file_size"), 100);
    EXPECT_TRUE(documents[1].at("recovery").at("technical").contains("file_hash"));
}

// A long report goes out as it is written, a block at a time: still one
// whole line, its text unbroken where the blocks meet, and the same every run.
TEST(VellocReportCommand, ALongReportIsOneWholeLine) {
    TempFolder dir;
    const std::string reel = dir.write("long.aaf", turnover(1500).bytes);
    std::vector<std::string> args = reproducible;
    args.push_back(reel);
    ToolRun run = report(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_GT(run.out.size(), 256u * 1024);
    std::vector<nlohmann::json> documents = lines(run.out);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].at("clips").size(), 1500u);
    EXPECT_EQ(run.out.back(), '\n');
    EXPECT_EQ(report(args).out, run.out);
}

// Reports that cannot be written (the output device is full) are a failure,
// told once on standard error, whether the text went out whole or in blocks.
TEST(VellocReportCommand, AnOutputThatCannotBeWrittenIsAFailure) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    TempFolder dir;
    const std::string small = dir.write("reel.aaf", turnover().bytes);
    const std::string large = dir.write("long.aaf", turnover(1500).bytes);
    for (const std::string &file : {small, large}) {
        SCOPED_TRACE(file);
        const std::string err = dir.path("err.txt");
        const std::string command =
            "'" + toolPath("velloc-report").string() + "' '" + file + "' > /dev/full 2> '" + err + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        std::ifstream in(err);
        const std::string told((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(told, "velloc-report: the reports could not be written to standard output\n");
    }
}

} // namespace
