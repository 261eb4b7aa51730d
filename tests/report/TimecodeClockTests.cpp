// How a standard report counts time: every timecode text, on the timeline and
// in a source, names the frame that contains its instant (also before the
// origin), drop-frame timecode runs slow only where it is renumbered, and the
// composition's length is counted in the rate written beside it.
#include "Velloc/report/projection/ReportProjection.h"
#include "report/ParsedRecordBuilders.h"
#include "report/ReportFixtures.h"

#include <gtest/gtest.h>

namespace {

using corvane::AAFParsedDocument;
using corvane::AAFParsedRational;
using corvane::AAFParsedTimecode;
using velloc::ReportModel;
using velloc::ReportProjection;
using namespace velloc::test;

// A composition whose timecode (if any) sits on a slot at its own rate, as
// the walk records it, with one track at `trackRate`.
AAFParsedDocument composition(std::optional<AAFParsedTimecode> tc, AAFParsedRational trackRate) {
    AAFParsedDocument d;
    d.composition = corvane::AAFParsedComposition{};
    d.composition->name = "Reel 1";
    d.composition->lengthEditRate = trackRate;
    if (tc) {
        d.composition->timecode = *tc;
        d.composition->timelineEditRate = tc->editRate;
    }
    corvane::AAFParsedTrack track;
    track.number = 1;
    track.editRate = trackRate;
    d.tracks = {track};
    return d;
}

ReportModel project(const AAFParsedDocument &d) {
    return ReportProjection::projectStandardReport(d, "/Delivery/Reel 1.aaf", {}, "run", sampleIdentity());
}

// One sample position, on the timeline and in its source: a clip that starts
// at `position` samples of a 48 kHz track and plays its source (origin 0)
// from the same sample, so both texts name one instant.
TEST(TimecodeClock, EveryTextNamesTheFrameThatContainsTheInstant) {
    const AAFParsedRational samples{48000, 1};
    const AAFParsedTimecode ebu = timecode(0, 25, false, {25, 1});
    const AAFParsedTimecode ntscFromOneHour = timecode(107892, 30, true, {30000, 1001});
    constexpr std::int64_t hour = 48000LL * 3600;
    struct Case {
        const char *what;
        std::optional<AAFParsedTimecode> timecode;
        std::int64_t position;
        const char *in;
        const char *sourceIn;
    } cases[] = {
        // 1,000 samples are 0.52 of a frame at 25 fps: still the first frame.
        {"inside the first frame at 25", ebu, 1000, "00:00:00:00", "00:00:00:00"},
        {"the last sample of a frame at 25", ebu, 1919, "00:00:00:00", "00:00:00:00"},
        {"the first sample of the next frame at 25", ebu, 1920, "00:00:00:01", "00:00:00:01"},
        // A frame at 29.97 lasts 1,601.6 samples; the frames before the
        // origin are as wide as those after it.
        {"one sample before the start at 29.97 drop", ntscFromOneHour, -1, "00:59:59;29", "-00:00:00;01"},
        {"a frame less a fraction before the start", ntscFromOneHour, -1601, "00:59:59;29", "-00:00:00;01"},
        {"into the second frame before the start", ntscFromOneHour, -1602, "00:59:59;28", "-00:00:00;02"},
        {"the start's own frame", ntscFromOneHour, 1601, "01:00:00;00", "00:00:00;00"},
        {"the frame after the start", ntscFromOneHour, 1602, "01:00:00;01", "00:00:00;01"},
        // A timecode kept on a sample-rate slot, with no picture rate to
        // count its frames at: one hour of samples is one hour of timecode,
        // slowed by 1000/1001 only where drop-frame renumbers.
        {"25 fps flagged drop", timecode(0, 25, true, samples), hour, "01:00:00;00", "01:00:00;00"},
        {"24 fps flagged drop", timecode(0, 24, true, samples), hour, "01:00:00;00", "01:00:00;00"},
        {"30 fps drop", timecode(0, 30, true, samples), hour, "01:00:00;00", "01:00:00;00"},
        {"60 fps drop", timecode(0, 60, true, samples), hour, "01:00:00;00", "01:00:00;00"},
        {"25 fps non-drop", timecode(0, 25, false, samples), hour, "01:00:00:00", "01:00:00:00"},
        // Without frames, clock times cut their milliseconds alike.
        {"clock time", std::nullopt, 1000, "00:00:00.020", "00:00:00.020"},
        {"clock time just short of a millisecond", std::nullopt, 95, "00:00:00.001", "00:00:00.001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AAFParsedDocument d = composition(c.timecode, samples);
        corvane::AAFParsedClip played = clip(1, c.position, 48000, {reference(0)});
        played.sourceStartEditUnits = c.position;
        d.tracks.front().clips = {played};
        corvane::AAFParsedEssence source = essence(0, "Take 1", "aa");
        source.sourceOriginSamples = 0;
        d.essences = {source};
        const ReportModel model = project(d);
        const velloc::ClipEntry &entry = model.clips->front();
        EXPECT_EQ(entry.inTimecode.str(), c.in);
        EXPECT_EQ(entry.sourceInTimecode, c.sourceIn);
    }
}

// The composition's length is stated in the report's rate, whatever rate
// the track that gives it counts in, as the frames that begin within it.
TEST(TimecodeClock, CompositionLengthCountsInTheRateBesideIt) {
    struct Case {
        const char *what;
        std::optional<AAFParsedTimecode> timecode;
        AAFParsedRational trackRate;
        std::int64_t trackEnd;
        const char *editRate;
        std::int64_t lengthEditUnits;
        const char *lengthTimecode;
    } cases[] = {
        // Ten seconds of 44.1 kHz under a 30 fps timecode: 300 frames, not
        // 441,000 of them.
        {"44.1 kHz under 30 fps",
         timecode(108000, 30, false, {30, 1}),
         {44100, 1},
         441000,
         "30/1",
         300,
         "00:00:10:00"},
        // 2,927,725 samples are 60.99 s: 1,828 frames at 29.97, labelled
        // 00:01:01;00 after the two numbers dropped at the minute.
        {"48 kHz under 29.97 drop",
         timecode(107892, 30, true, {30000, 1001}),
         {48000, 1},
         2927725,
         "30000/1001",
         1828,
         "00:01:01;00"},
        {"a frame's samples less one",
         timecode(0, 25, false, {25, 1}),
         {48000, 1},
         47999,
         "25/1",
         24,
         "00:00:00:24"},
        {"the report's own rate is kept",
         timecode(0, 25, false, {25, 1}),
         {25, 1},
         250,
         "25/1",
         250,
         "00:00:10:00"},
        {"clock time at the track's rate", std::nullopt, {48000, 1}, 47999, "48000/1", 47999, "00:00:00.999"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AAFParsedDocument d = composition(c.timecode, c.trackRate);
        d.tracks.front().clips = {clip(1, 0, c.trackEnd)};
        const ReportModel model = project(d);
        EXPECT_EQ(model.composition->editRate, c.editRate);
        EXPECT_EQ(model.composition->lengthEditUnits, c.lengthEditUnits);
        EXPECT_EQ(model.composition->lengthTimecode, c.lengthTimecode);
    }
}

} // namespace
