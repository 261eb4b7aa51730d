// What the report states about the real samples' times, compared with what
// the files hold: every timecode text counts frames below its rate, every
// clip lasts its out less its in, and the samples that show each fault give
// the facts an independent reading of their bytes gives.
#include "Corvane/parser/front/AAFNativeParser.h"
#include "Velloc/report/model/ReportSnapshot.h"
#include "Velloc/report/projection/ReportRun.h"
#include "Velloc/report/projection/TimecodeClock.h"
#include "Velloc/report/summaries/RecoverySummary.h"
#include "Velloc/report/summaries/TurnoverSummary.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace {

using velloc::ReportModel;

ReportModel reportOf(const std::filesystem::path &file) {
    const velloc::ReportRunSettings settings{.runID = "truth",
                                             .appVersion = std::string("test"),
                                             .webResourceFolder = {},
                                             .now = std::chrono::system_clock::time_point{}};
    return velloc::runReport(file, 1, settings).model;
}

std::string summaryOf(const ReportModel &model) {
    const velloc::ReportSnapshot snapshot{
        .model = model, .mediaCheck = model.mediaCheck, .findings = model.findings, .checkInProgress = false};
    const auto date = std::chrono::system_clock::time_point{};
    return model.reportKind == velloc::ReportKind::recovery
               ? velloc::recoverySummary(snapshot, "", date, "UTC", "test")
               : velloc::turnoverSummary(snapshot, "", date, "UTC", "test");
}

// The frame numbers of a second of the report's timecode: the rate its
// timecode format names ("29.97 fps drop", "25 fps non-drop", "23.98 fps"),
// rounded up.
std::optional<std::int64_t> frameBase(const ReportModel &model) {
    const std::string format = model.sourceProperties->timecodeFormat.value_or("N/A");
    if (format == "N/A")
        return std::nullopt;
    return static_cast<std::int64_t>(std::ceil(std::stod(format)));
}

// A timecode text as the frame count it numbers; drop-frame labels (";" at
// a multiple of 30 fps) are counted back. Nothing for a text of another
// shape.
std::optional<std::int64_t> frameCount(const std::string &text, std::int64_t base) {
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
    char separator = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%d%c%d", &hours, &minutes, &seconds, &separator, &frames) != 5)
        return std::nullopt;
    const std::int64_t totalMinutes = hours * 60 + minutes;
    std::int64_t count = (totalMinutes * 60 + seconds) * base + frames;
    if (separator == ';' && base % 30 == 0) {
        const std::int64_t drop = base / 15;
        count -= drop * (totalMinutes - totalMinutes / 10);
    }
    return count;
}

std::int64_t framesField(const std::string &text) {
    return std::stoll(text.substr(text.find_last_of(":;") + 1));
}

// The exact rate the report's frames pass at: that of the clock its
// composition's timecode, rate and first video track give.
std::optional<corvane::AAFParsedRational> frameRateOf(const std::filesystem::path &file) {
    corvane::AAFNativeParser parser;
    const corvane::AAFParsedDocument document = parser.parseDocument(file.string()).get().document;
    if (!document.composition)
        return std::nullopt;
    const corvane::AAFParsedComposition &composition = *document.composition;
    const auto clock = velloc::timecodeClock(
        composition.timecode, composition.timelineEditRate.value_or(composition.lengthEditRate),
        document.videoTracks);
    return clock ? std::optional(clock->frameRate) : std::nullopt;
}

// A rate text "n/d" as its two numbers.
std::pair<std::int64_t, std::int64_t> rateOf(const std::string &text) {
    const auto slash = text.find('/');
    return {std::stoll(text.substr(0, slash)), std::stoll(text.substr(slash + 1))};
}

// The samples whose standard reports the facts below are taken from: the
// checks of every sample must have run over each of them.
const std::string extra = "libaaf-tests/extra/test/aaf/";
const std::string libaaf = "libaaf-tests/test/aaf/";
const std::string otio = "otio-adapter/tests/sample_data/";
const std::string ptLevels = libaaf + "PT_Audio_Levels-noEMCC-noExpTracksAsMultiChannel.aaf";
const std::set<std::string> namedSamples = {
    extra + "LogicPro 10.7.4.5614.AAF", extra + "Resolve 18.5.aaf",  ptLevels,
    libaaf + "MC_TC_119.88_DF.aaf",     libaaf + "MC_TC_120_DF.aaf", otio + "multiple_markers.aaf",
    libaaf + "MC_Markers.aaf",
};

TEST(ReportTruthCorpus, TimecodesCountFramesBelowTheirRateAndClipsLastOutLessIn) {
    const auto files = velloc::test::sampleAAFFiles();
    if (velloc::test::samplesDir().empty() || files.empty())
        GTEST_SKIP() << "no samples folder";
    // Files that get no report, or a Recovery Report, are the report corpus
    // test's business; every other one is counted, and the named ones must
    // be among them.
    std::set<std::string> checked;
    std::size_t clipsChecked = 0;
    for (const auto &file : files) {
        SCOPED_TRACE(file.filename().string());
        ReportModel model;
        try {
            model = reportOf(file);
        } catch (const std::exception &) {
            continue;
        }
        if (model.reportKind != velloc::ReportKind::standard)
            continue;
        checked.insert(std::filesystem::relative(file, velloc::test::samplesDir()).generic_string());
        const auto base = frameBase(model);
        ASSERT_TRUE(base) << "every sample has a frame rate";
        // The composition's length, in units of the rate beside it, lasts
        // the frames its timecode counts: the frames that begin within it.
        {
            const velloc::CompositionSummary &composition = *model.composition;
            const auto [num, den] = rateOf(composition.editRate);
            const auto frameRate = frameRateOf(file);
            ASSERT_GT(num, 0);
            ASSERT_GT(den, 0);
            ASSERT_TRUE(frameRate);
            const __int128 frames = static_cast<__int128>(composition.lengthEditUnits) * den *
                                    frameRate->num / (static_cast<__int128>(num) * frameRate->den);
            EXPECT_EQ(frameCount(composition.lengthTimecode, *base).value_or(-1),
                      static_cast<std::int64_t>(frames))
                << composition.lengthEditUnits << " at " << composition.editRate << " against "
                << composition.lengthTimecode;
        }
        auto expectBelowRate = [&](const std::string &text, const char *what) {
            EXPECT_LT(framesField(text), *base) << what << " " << text;
        };
        if (model.sourceProperties->startTimecode)
            expectBelowRate(*model.sourceProperties->startTimecode, "start");
        EXPECT_NE(model.sourceProperties->videoFrameRate, std::nullopt);
        EXPECT_LE(std::stod(*model.sourceProperties->videoFrameRate), 1000.0) << "never a sample rate";
        expectBelowRate(model.composition->lengthTimecode, "composition length");
        for (const velloc::TrackEntry &track : *model.tracks)
            expectBelowRate(track.lengthTimecode, "track length");
        for (const velloc::MarkerEntry &marker : *model.markers)
            expectBelowRate(marker.positionTimecode, "marker");
        for (const velloc::ClipEntry &clip : *model.clips) {
            SCOPED_TRACE(testing::Message() << "track " << clip.trackIndex << " clip " << clip.clipIndex);
            expectBelowRate(clip.inTimecode, "in");
            expectBelowRate(clip.outTimecode, "out");
            expectBelowRate(clip.durationTimecode, "duration");
            if (clip.sourceInTimecode)
                expectBelowRate(*clip.sourceInTimecode, "source in");
            if (clip.sourceOutTimecode)
                expectBelowRate(*clip.sourceOutTimecode, "source out");
            const auto in = frameCount(clip.inTimecode, *base);
            const auto out = frameCount(clip.outTimecode, *base);
            const auto duration = frameCount(clip.durationTimecode, *base);
            ASSERT_TRUE(in && out && duration);
            EXPECT_EQ(*out - *in, *duration)
                << clip.inTimecode << " " << clip.outTimecode << " " << clip.durationTimecode;
            ++clipsChecked;
        }
    }
    RecordProperty("standard_reports_checked", static_cast<int>(checked.size()));
    RecordProperty("clips_checked", static_cast<int>(clipsChecked));
    EXPECT_FALSE(checked.empty()) << "no sample was checked";
    for (const std::string &sample : namedSamples)
        EXPECT_TRUE(checked.count(sample)) << sample << " was not checked";
}

// One fact of a report, as text.
using Fact = std::function<std::string(const ReportModel &)>;

std::string clipStartingAt(const ReportModel &model, std::int64_t editUnits,
                           velloc::CompactText velloc::ClipEntry::*field) {
    for (const velloc::ClipEntry &clip : *model.clips)
        if (clip.inEditUnits == editUnits && !clip.isRendered)
            return (clip.*field).str();
    return "(no clip)";
}

std::string summaryLine(const ReportModel &model, const std::string &label) {
    const std::string summary = summaryOf(model);
    const auto at = summary.find("\n" + label);
    if (at == std::string::npos)
        return "(no line)";
    const auto start = at + 1 + label.size();
    return summary.substr(start, summary.find('\n', start) - start);
}

const std::map<std::string, Fact> facts = {
    {"start", [](const ReportModel &m) { return m.sourceProperties->startTimecode.value_or("(none)"); }},
    {"timecode format",
     [](const ReportModel &m) { return m.sourceProperties->timecodeFormat.value_or("(none)"); }},
    {"video frame rate",
     [](const ReportModel &m) { return m.sourceProperties->videoFrameRate.value_or("(none)"); }},
    {"composition length", [](const ReportModel &m) { return m.composition->lengthTimecode; }},
    {"track 2 length", [](const ReportModel &m) { return m.tracks->at(1).lengthTimecode; }},
    {"clip at 48048: in",
     [](const ReportModel &m) { return clipStartingAt(m, 48048, &velloc::ClipEntry::inTimecode); }},
    {"clip at 48048: duration",
     [](const ReportModel &m) { return clipStartingAt(m, 48048, &velloc::ClipEntry::durationTimecode); }},
    {"summary duration", [](const ReportModel &m) { return summaryLine(m, "Duration: "); }},
    {"summary start", [](const ReportModel &m) { return summaryLine(m, "Start: "); }},
    {"marker count", [](const ReportModel &m) { return std::to_string(m.markers ? m.markers->size() : 0); }},
    {"marker comments",
     [](const ReportModel &m) {
         std::string out;
         for (const velloc::MarkerEntry &marker : *m.markers)
             out += marker.comment.value_or("-") + ";";
         return out;
     }},
    {"says no source records were read",
     [](const ReportModel &m) {
         return summaryOf(m).find("No source records could be read") == std::string::npos ? "no" : "yes";
     }},
};

TEST(ReportTruthCorpus, NamedSamplesStateWhatTheirBytesHold) {
    if (velloc::test::samplesDir().empty())
        GTEST_SKIP() << "no samples folder";
    struct Case {
        std::string sample;
        std::string fact;
        std::string expected;
    } cases[] = {
        // Logic Pro counts its tracks and keeps its timecode in samples at
        // 48 kHz under 29.97 drop-frame: the clip at sample 48,048 (1.001 s)
        // starts 30 frames in and lasts half a second, 15 frames.
        {extra + "LogicPro 10.7.4.5614.AAF", "clip at 48048: in", "00:00:01;00"},
        {extra + "LogicPro 10.7.4.5614.AAF", "clip at 48048: duration", "00:00:00;15"},
        {extra + "LogicPro 10.7.4.5614.AAF", "video frame rate", "29.97 fps"},
        {extra + "LogicPro 10.7.4.5614.AAF", "timecode format", "29.97 fps drop"},
        {extra + "LogicPro 10.7.4.5614.AAF", "composition length", "00:00:20;12"},
        // Resolve's tracks count samples under a 29.97 drop-frame timecode.
        {extra + "Resolve 18.5.aaf", "track 2 length", "00:00:12;15"},
        {extra + "Resolve 18.5.aaf", "composition length", "00:01:01;00"},
        {extra + "Resolve 18.5.aaf", "start", "01:00:00;00"},
        // Pro Tools: 44.1 kHz tracks under a 30 fps timecode.
        {ptLevels, "track 2 length", "00:02:31:28"},
        {ptLevels, "composition length", "00:02:33:00"},
        // 119.88 and 120 drop-frame timecodes start at one hour.
        {libaaf + "MC_TC_119.88_DF.aaf", "start", "01:00:00;00"},
        {libaaf + "MC_TC_119.88_DF.aaf", "summary start", "01:00:00;00"},
        {libaaf + "MC_TC_120_DF.aaf", "start", "01:00:00;00"},
        {libaaf + "MC_TC_120_DF.aaf", "timecode format", "119.88 fps drop"},
        // One video track of 2,275 frames at 24 fps and no sound.
        {otio + "multiple_markers.aaf", "composition length", "00:01:34:19"},
        {otio + "multiple_markers.aaf", "summary duration", "00:01:34:19"},
        // Its sources are picture sources, and were read.
        {otio + "multiple_top_level_mobs.aaf", "says no source records were read", "no"},
        // Two markers on event slots and Media Composer's marker "XYZ" on its
        // timeline slot of markers (slot 3003).
        {libaaf + "MC_Markers.aaf", "marker count", "3"},
        {libaaf + "MC_Markers.aaf", "marker comments", "ABC - A1;DEF - A2;XYZ;"},
    };
    // The one fact any kind of report states; every other reads a standard
    // report's sections.
    const std::string anyReportFact = "says no source records were read";
    std::map<std::string, ReportModel> reports;
    std::set<std::string> sampledStandard;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sample + ": " + c.fact);
        const std::filesystem::path file = velloc::test::samplesDir() / c.sample;
        if (!std::filesystem::exists(file)) {
            ADD_FAILURE() << "sample missing";
            continue;
        }
        auto found = reports.find(c.sample);
        if (found == reports.end())
            found = reports.emplace(c.sample, reportOf(file)).first;
        if (c.fact != anyReportFact) {
            sampledStandard.insert(c.sample);
            if (found->second.reportKind != velloc::ReportKind::standard) {
                ADD_FAILURE() << "not a standard report";
                continue;
            }
        }
        EXPECT_EQ(facts.at(c.fact)(found->second), c.expected);
    }
    // The samples that the checks of every sample must have covered.
    EXPECT_EQ(sampledStandard, namedSamples);
}

} // namespace
