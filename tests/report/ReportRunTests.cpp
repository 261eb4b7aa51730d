// One report run from a written file: inspection, essence sizes, closing the
// document, identity and projection; concurrent runs never lose the sizes.
#include "Velloc/report/projection/ReportProjection.h"
#include "Velloc/report/projection/ReportRun.h"
#include "support/CompositionBuilder.h"
#include "support/ParserFixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <thread>

namespace {

using namespace velloc::test;
using velloc::ReportKind;
using velloc::ReportRunResult;
using velloc::ReportRunSettings;

// The clock is fixed at midnight, so generatedAt can be compared as the text
// "2026-12-13T00:00:00Z". Tests that need another setting change a copy, which keeps this one the
// same for all.
const ReportRunSettings settings{.runID = "run-1",
                                 .appVersion = "1.2.3",
                                 .webResourceFolder = {},
                                 .now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 13}};

// Sound on slots 1 and 3 and picture on slot 2, the sound clips over
// external sources.
corvane::Bytes soundPictureSound() {
    CompositionBuilder b;
    // Builds two chains. Master 200 refers to source 100 and master 201 to source 101, and the
    // composition refers to the masters, so each sound clip is followed through its master to a
    // source named "take 0.wav" or "take 1.wav".
    for (std::uint32_t i = 0; i < 2; ++i) {
        AafObject source = b.sourceMob(testMobID(100 + i), "take " + std::to_string(i) + ".wav");
        b.sourceClip(CompositionBuilder::segmentOf(b.slot(source, 1, 48000, 1)), 48000);
        AafObject master = b.masterMob(testMobID(200 + i), "take " + std::to_string(i));
        b.sourceClip(CompositionBuilder::segmentOf(b.slot(master, 1, 48000, 1)), 48000, testMobID(100 + i));
    }
    AafObject composition = b.composition(testMobID(1), "Reel 1", usage::topLevel());
    // The second argument picks the chain: 0 means master 200 and 1 means master 201. The length
    // of 50 at 25 units a second is 2 seconds, which is why the first clip is expected to end at
    // 00:00:02:00.
    auto soundSlot = [&](std::uint32_t slotID, std::uint32_t source) {
        AafObject sequence =
            b.sequence(CompositionBuilder::segmentOf(b.slot(composition, slotID, 25, 1)), 50);
        b.sourceClip(CompositionBuilder::componentsOf(sequence), 50, testMobID(200 + source));
    };
    soundSlot(1, 0);
    // The picture sequence holds only filler, 75 units or 3 seconds long. It therefore adds a
    // track but no clip, and the report has three tracks and two clips.
    AafObject picture = b.component(CompositionBuilder::segmentOf(b.slot(composition, 2, 25, 1)), "Sequence",
                                    75, b.pictureDef);
    b.component(CompositionBuilder::componentsOf(picture), "Filler", 75, b.pictureDef);
    soundSlot(3, 1);
    return b.bytes();
}

TEST(ReportRun, WrittenTurnoverBecomesItsStandardReport) {
    TempFolder dir;
    const std::string path = dir.write("reel.aaf", soundPictureSound());
    corvane::AAFNativeParser parser;
    const ReportRunResult result = velloc::runReport(path, 7, settings, parser);
    ASSERT_EQ(result.model.reportKind, ReportKind::standard) << result.json.substr(0, 2000);
    EXPECT_EQ(result.model.reportIdentity.requestID, 7u);
    // Stays 0 although the report has two clips: the count is given only when the clips are sent
    // in parts, which these settings do not ask for.
    EXPECT_EQ(result.clipCount, 0u);
    EXPECT_EQ(result.model.reportIdentity.generatedAt, "2026-12-13T00:00:00Z");
    EXPECT_EQ(result.model.reportIdentity.appVersion, "1.2.3");
    EXPECT_EQ(result.json, velloc::ReportProjection::encodeReportJSON(result.model));

    const auto &tracks = *result.model.tracks;
    // Must stop the test on failure, since the lines below index the tracks directly.
    ASSERT_EQ(tracks.size(), 3u) << result.json.substr(0, 2000);
    EXPECT_EQ(tracks[0].kind, "audio");
    EXPECT_EQ(tracks[1].kind, "video");
    EXPECT_EQ(tracks[2].kind, "audio");
    ASSERT_EQ(result.model.clips->size(), 2u);
    EXPECT_EQ(result.model.clips->at(0).trackIndex, 1);
    // The second clip is on track 3, not 2, because the picture track between the two sound tracks
    // is numbered as well.
    EXPECT_EQ(result.model.clips->at(1).trackIndex, 3);
    // A picture track makes every time a frame timecode.
    EXPECT_EQ(result.model.clips->at(0).outTimecode, "00:00:02:00");
    EXPECT_EQ(result.model.composition->name, "Reel 1");
}

// Memory goes back after the projection always, and after the inspection
// too unless the program leaves that out; the report is the same either way.
TEST(ReportRun, MemoryGoesBackAfterTheInspectionOnlyWhenAsked) {
    TempFolder dir;
    const std::string path = dir.write("reel.aaf", soundPictureSound());
    std::optional<std::string> firstJSON;
    for (const bool afterInspection : {true, false}) {
        SCOPED_TRACE(afterInspection);
        // A fresh copy for each round, so the counter and the flag of one round do not reach the
        // next or the shared settings.
        ReportRunSettings counted = settings;
        int releases = 0;
        // Captures the counter by reference, which is sound because the run has returned before
        // the counter is read or goes out of scope.
        counted.releaseFreedMemory = [&] { ++releases; };
        counted.releaseAfterInspection = afterInspection;
        corvane::AAFNativeParser parser;
        const ReportRunResult result = velloc::runReport(path, 7, counted, parser);
        ASSERT_EQ(result.model.reportKind, ReportKind::standard);
        EXPECT_EQ(releases, afterInspection ? 2 : 1);
        // The first round has nothing to compare with and only stores its text; the second is
        // checked against it.
        if (firstJSON) {
            EXPECT_EQ(result.json, *firstJSON);
        }
        firstJSON = result.json;
    }
}

// Four threads share one parser, each with its own file. The embedded sizes run from 1000 to 1003,
// so a size taken from another run shows as a wrong number and a lost one as nullopt.
TEST(ReportRun, ConcurrentRunsAllGetTheirEssenceSizes) {
    TempFolder dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i)
        paths.push_back(dir.write("reel-" + std::to_string(i) + ".aaf",
                                  parserFixtureBytes({.clips = 2, .embeddedBytes = 1000 + i})));
    corvane::AAFNativeParser parser;
    // Sized before the threads start. Each thread appends only to its own inner vector, so no lock
    // is needed as long as the outer one does not grow.
    std::vector<std::vector<std::optional<std::int64_t>>> sizes(paths.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < paths.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                const ReportRunResult result = velloc::runReport(paths[t], t + 1, settings, parser);
                // Stays empty if no embedded entry is found, and an empty optional never equals a
                // number, so a missing size fails the comparison.
                std::optional<std::int64_t> embedded;
                for (const velloc::SourceMobEntry &entry :
                     result.model.sourceMobs.value_or(std::vector<velloc::SourceMobEntry>{}))
                    if (entry.isEmbedded)
                        embedded = entry.dataSizeBytes;
                sizes[t].push_back(embedded);
            }
        });
    // The sizes may be read only after every thread has ended; the threads also use the parser and
    // the files by reference.
    for (std::thread &thread : threads)
        thread.join();
    for (std::size_t t = 0; t < paths.size(); ++t)
        for (const auto &size : sizes[t])
            EXPECT_EQ(size, 1000 + static_cast<std::int64_t>(t)) << paths[t];
}

TEST(ReportRun, ALongReportsPageTextComesInPartsThatMakeTheWholeReport) {
    // The window's long reports: the report without its clips, then the
    // clips in parts; together they are the report the page would get whole.
    TempFolder dir;
    const std::string path = dir.write("reel.aaf", parserFixtureBytes({.clips = 5}));
    corvane::AAFNativeParser parser;
    // Here 0 parts means the report comes whole. A size of 0 turns the splitting off, and 5 clips
    // at 5 per part fit in one, so they are not split either. Sizes 2 and 1 give 3 and 5 parts.
    const struct {
        std::size_t perPart;
        std::size_t parts;
    } cases[] = {{0, 0}, {5, 0}, {2, 3}, {1, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.perPart);
        ReportRunSettings windowRun = settings;
        windowRun.clipsPerPagePart = c.perPart;
        const ReportRunResult result = velloc::runReport(path, 42, windowRun, parser);
        EXPECT_EQ(result.model.reportIdentity.requestID, 42u);
        const std::string whole = velloc::ReportProjection::encodeReportJSON(result.model);
        if (c.parts == 0) {
            EXPECT_EQ(result.json, whole);
            EXPECT_EQ(result.clipCount, 0u);
            EXPECT_EQ(result.clipsPerPart, 0u);
            continue;
        }
        EXPECT_EQ(result.clipCount, 5u);
        nlohmann::json joined = nlohmann::json::parse(result.json);
        EXPECT_FALSE(joined.contains("clips"));
        joined["clips"] = nlohmann::json::array();
        EXPECT_EQ(result.clipsPerPart, c.perPart);
        // Uses the size returned with the result, as whoever fetches the parts must, so that the
        // count and the indexes belong to the same split.
        ASSERT_EQ(velloc::ReportProjection::clipPartCount(result.model, result.clipsPerPart), c.parts);
        for (std::size_t i = 0; i < c.parts; ++i)
            for (auto &clip : nlohmann::json::parse(
                     velloc::ReportProjection::encodeClipPart(result.model, i, result.clipsPerPart)))
                joined["clips"].push_back(clip);
        EXPECT_EQ(joined, nlohmann::json::parse(whole));
    }
}

} // namespace

// A file's name on this system is bytes, not necessarily UTF-8 (names from old
// drives and archives often are not). Both kinds of report are still made,
// with each byte that is not UTF-8 shown as U+FFFD.
TEST(ReportRun, FileNameThatIsNotUTF8IsShownWithReplacementCharacters) {
    TempFolder dir;
    const corvane::Bytes whole = soundPictureSound();
    // 0xe9 and 0xc3 each open a longer UTF-8 sequence, but the next byte does not continue it, so
    // each becomes one U+FFFD and the following character survives. The literals are split after
    // the escape because "\xe9el" would take the "e" as another hex digit. Cutting the file to 700
    // bytes brings about the recovery report.
    const struct {
        std::string name;
        corvane::Bytes bytes;
        std::string kind;
        std::string shown;
    } cases[] = {
        {"reel\xff.aaf", whole, "standard", "reel\uFFFD.aaf"},
        {"r\xe9"
         "el \xc3.aaf",
         corvane::Bytes(whole.begin(), whole.begin() + 700), "recovery",
         "r\uFFFD"
         "el \uFFFD.aaf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string path = dir.write(c.name, c.bytes);
        corvane::AAFNativeParser parser;
        const ReportRunResult result = velloc::runReport(path, 1, settings, parser);
        ASSERT_EQ(reportJSONText(result.model.reportKind), c.kind) << result.json.substr(0, 500);
        // Parsing is a check in itself, as the parser rejects text that is not valid UTF-8.
        const auto json = nlohmann::json::parse(result.json);
        EXPECT_EQ(json["input"]["basename"], c.shown);
        const std::string shownPath = json["input"]["path"].get<std::string>();
        // The temporary folder varies, so only the end is compared; the leading slash makes sure
        // the whole file name matches.
        EXPECT_TRUE(shownPath.ends_with("/" + c.shown)) << shownPath;
    }
}
