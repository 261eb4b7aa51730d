// Clip and source entries: which clips cannot be imported and why, the ids
// and names an entry carries, the source timecodes, and the values of a
// source entry.
#include "Velloc/report/projection/ClipSourceEntries.h"

#include "report/ParsedRecordBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace velloc;
using namespace velloc::test;
using corvane::AAFParsedClip;
using corvane::AAFParsedEssence;
using corvane::AAFParsedRational;
using corvane::AAFParsedSourceReference;

namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

// The start is a frame count, not a time: 86400 at 24 fps is 3,600 seconds, so such a composition
// begins at 01:00:00:00.
TimecodeClock clockAt(AAFParsedRational rate, std::int64_t fps, std::int64_t start, bool drop = false) {
    return TimecodeClock{.frameRate = rate, .fps = fps, .dropFrame = drop, .startFrame = start};
}

// The index decides what a reference meets in the key set table: 0 finds a readable essence, 1 one
// without channels, 2 one without a sample size, and any other index finds nothing.
std::vector<AAFParsedEssence> essencesForKeys() {
    AAFParsedEssence good = essence(0, "Good", "aa");
    AAFParsedEssence noChannels = essence(1, "No channels", "bb");
    noChannels.channelCount = 0;
    AAFParsedEssence noBits = essence(2, "No bits", "cc");
    noBits.sampleSizeBits = 0;
    return {good, noChannels, noBits};
}

// A clip is unresolved when no reference has either an index of 0 or more or an id, which includes
// having no reference at all. It is missing when a negative index comes with an id, and unreadable
// when a found essence lacks channels or sample size. One such reference is enough for the last
// two: 0 and 2 together are unreadable although 0 is fine.
TEST(ClipSourceEntries, ClipKeySetsTakeTheFirstRuleThatHolds) {
    enum Set { none, unresolved, missing, unreadable };
    struct Case {
        const char *what;
        std::vector<AAFParsedSourceReference> references;
        Set expected;
    } cases[] = {
        {"no reference", {}, unresolved},
        {"only the unresolved marker", {reference(-1)}, unresolved},
        {"every index negative, none with an id", {reference(-1), reference(-7)}, unresolved},
        {"a negative index with a source mob id", {reference(-1, "dd")}, missing},
        {"one unresolved and one missing", {reference(-1), reference(-1, "dd")}, missing},
        {"missing is tested before unreadable", {reference(1), reference(-1, "dd")}, missing},
        {"essence without channels", {reference(1)}, unreadable},
        {"essence without sample size", {reference(0), reference(2)}, unreadable},
        {"a readable essence", {reference(0)}, none},
        {"an index that finds nothing is not unresolved", {reference(9)}, none},
    };
    // The list needs a name of its own because the map hands out pointers into it; a map built
    // from a temporary would be left pointing at destroyed essences.
    const std::vector<AAFParsedEssence> list = essencesForKeys();
    const EssenceMap essences = makeEssenceMap(list);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ClipKeySets sets;
        sets.add(clip(4, 0, 10, c.references), 3, essences);
        // Keys are track index, slash, clip index: the clip numbered 4 was added on track 3.
        const std::string key = "3/4";
        // All three sets are checked for each case, so a clip that landed in a second set as well
        // would fail.
        EXPECT_EQ(sets.unresolved.count(key), c.expected == unresolved ? 1u : 0u);
        EXPECT_EQ(sets.missing.count(key), c.expected == missing ? 1u : 0u);
        EXPECT_EQ(sets.unreadable.count(key), c.expected == unreadable ? 1u : 0u);
    }
}

TEST(ClipSourceEntries, OtherSourceMobIDs) {
    AAFParsedEssence withID = essence(5, "E", "ee");
    AAFParsedEssence withoutID = essence(6, "F", std::nullopt);
    const std::vector<AAFParsedEssence> list = {withID, withoutID};
    const EssenceMap essences = makeEssenceMap(list);
    using IDs = std::optional<std::vector<std::string>>;
    // Traced through the first row: aa at the front is skipped, bb is kept, the second aa equals
    // the primary id and is dropped, cc is kept. When nothing remains the result is an empty
    // optional, not an empty list. The last row has no primary id to compare with, and yet aa is
    // left out because of its position.
    struct Case {
        const char *what;
        std::vector<AAFParsedSourceReference> references;
        std::string primary;
        IDs expected;
    } cases[] = {
        {"repeats and the primary id are dropped",
         {reference(-1, "aa"), reference(-1, "bb"), reference(-1, "aa"), reference(-1, "cc")},
         "aa",
         IDs({"bb", "cc"})},
        {"a single reference gives none", {reference(-1, "aa")}, "aa", std::nullopt},
        {"an id comes from the essence a reference finds",
         {reference(-1, "aa"), reference(5)},
         "aa",
         IDs({"ee"})},
        {"no id anywhere is skipped", {reference(-1, "aa"), reference(6), reference(9)}, "aa", std::nullopt},
        {"the first reference is never listed", {reference(-1, "aa"), reference(-1, "bb")}, "", IDs({"bb"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(otherSourceMobIDs(c.references, c.primary, essences), c.expected);
    }
}

// The name comes first, then the last component of the path, then the unique name, and a value of
// nothing but white space counts as absent at each step. Both backslash paths and file URLs are
// understood, the latter with percent escapes decoded, so Take%201.wav becomes Take 1.wav.
TEST(ClipSourceEntries, EssenceDisplayName) {
    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> path;
        std::optional<std::string> uniqueName;
        std::optional<std::string> expected;
    } cases[] = {
        {" Door slam \n", "/Media/a.wav", "u", "Door slam"},
        {"  ", "C:\\Media\\Take 1.wav", "u", "Take 1.wav"},
        {std::nullopt, "file:///Volumes/Audio/Take%201.wav", "u", "Take 1.wav"},
        {std::nullopt, std::nullopt, " Unique.wav ", "Unique.wav"},
        {"", " ", "", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        AAFParsedEssence e = essence(0, c.name, std::nullopt);
        e.originalFilePath = c.path;
        e.uniqueName = c.uniqueName;
        EXPECT_EQ(essenceDisplayName(e), c.expected)
            << c.name.value_or("(none)") << " / " << c.path.value_or("");
    }
}

TEST(ClipSourceEntries, SourceTimecodeRange) {
    // An empty clock asks for clock times with milliseconds instead of frame numbers.
    const std::optional<TimecodeClock> clockTimes;
    const TimecodeClock ntsc = clockAt({30000, 1001}, 30, 0, true);
    using Range = std::optional<SourceTimecodeRange>;
    // Origin counts samples at sampleRate, while start and duration count units of trackRate, so
    // they can be added only as time. In the second row 480000/48000 is 10 s and 48000/48000 is 1
    // s, which gives 00:00:11:00; the clock's start of 86400 frames is left out. In the drop-frame
    // row 600 s hold 17,982 whole frames, the exact count of ten minutes with dropped numbers,
    // hence 00:10:00;00.
    struct Case {
        const char *what;
        std::optional<std::int64_t> origin;
        std::int64_t sampleRate;
        std::int64_t start;
        std::int64_t duration;
        AAFParsedRational trackRate;
        std::optional<TimecodeClock> clock;
        Range expected;
    } cases[] = {
        {"frames at the track rate",
         48000,
         48000,
         0,
         25,
         {25, 1},
         clockAt({25, 1}, 25, 0),
         SourceTimecodeRange{"00:00:01:00", "00:00:02:00"}},
        {"start and duration in track units, not offset by the composition's start",
         480000,
         48000,
         48000,
         96000,
         {48000, 1},
         clockAt({24, 1}, 24, 86400),
         SourceTimecodeRange{"00:00:11:00", "00:00:13:00"}},
        {"drop frame renumbers at 29.97",
         48000 * 600,
         48000,
         0,
         0,
         {48000, 1},
         ntsc,
         SourceTimecodeRange{"00:10:00;00", "00:10:00;00"}},
        // 1.001 s is exactly 30 frames at 29.97, the frame numbers of a
        // second; a sample count must never stand in the frames field.
        {"samples become frames through time",
         48048,
         48000,
         0,
         48048,
         {48000, 1},
         ntsc,
         SourceTimecodeRange{"00:00:01;00", "00:00:02;00"}},
        // 1,000 samples are 0.52 of a frame: the first frame holds them.
        {"the frame that contains the instant",
         0,
         48000,
         1000,
         1,
         {48000, 1},
         clockAt({25, 1}, 25, 0),
         SourceTimecodeRange{"00:00:00:00", "00:00:00:00"}},
        {"clock times",
         24000,
         48000,
         0,
         48000,
         {48000, 1},
         clockTimes,
         SourceTimecodeRange{"00:00:00.500", "00:00:01.500"}},
        {"no origin", std::nullopt, 48000, 0, 25, {25, 1}, clockAt({25, 1}, 25, 0), std::nullopt},
        {"no sample rate", 48000, 0, 0, 25, {25, 1}, clockAt({25, 1}, 25, 0), std::nullopt},
        {"invalid track rate", 48000, 48000, 0, 25, {0, 0}, clockAt({25, 1}, 25, 0), std::nullopt},
        {"negative track rate", 48000, 48000, 0, 25, {-25, 1}, clockAt({25, 1}, 25, 0), std::nullopt},
        {"frames beyond 64 bits", int64Max, 1, 0, 0, {25, 1}, clockAt({25, 1}, 25, 0), std::nullopt},
        {"milliseconds beyond 64 bits", int64Max, 1, 0, 0, {1, 1}, clockTimes, std::nullopt},
        {"a huge negative start", 0, 48000, int64Min, 0, {25, 1}, clockAt({50, 1}, 50, 0), std::nullopt},
        {"products beyond 128 bits",
         int64Max,
         int64Max,
         int64Max,
         0,
         {48000, 1},
         clockAt({25, 1}, 25, 0),
         std::nullopt},
    };
    // A range that cannot be worked out is absent, never clamped: int64Max seconds at 25 fps would
    // need 25 times int64Max frames, and a start of int64Min on a 25 fps track doubles on a 50 fps
    // clock.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sourceTimecodeRange(c.origin, c.sampleRate, c.start, c.duration, c.trackRate, c.clock),
                  c.expected);
    }
    // Extreme counts that still fit are formatted, whatever the texts say.
    EXPECT_TRUE(sourceTimecodeRange(int64Max / 2000, 1, int64Max / 2000, 0, {1, 1}, clockTimes).has_value());
    // Here the track and the clock both run at 1 fps, so int64Min needs no scaling and just fits.
    EXPECT_TRUE(sourceTimecodeRange(0, 48000, int64Min, 0, {1, 1}, clockAt({1, 1}, 1, 0)).has_value());
}

// Follows one clip through all the fields that depend on its essence. The essence has no name but
// a path, the first reference has an index but no id, and the second has an id but finds no
// essence, so each value has a single place it can come from.
TEST(ClipSourceEntries, ClipEntryOfAResolvedClip) {
    AAFParsedEssence e = essence(0, std::nullopt, "aa");
    e.originalFilePath = "file:///Media/Door%20slam.wav";
    e.sourceOriginSamples = 480000;
    const std::vector<AAFParsedEssence> list = {e};
    const EssenceMap essences = makeEssenceMap(list);
    // Index 2, start 48000 and duration 96000 at a track rate of 48000/1: the clip runs from
    // second 1 to second 3.
    AAFParsedClip c = clip(2, 48000, 96000, {reference(0), reference(-1, "bb")});
    c.name = "  Slam ";
    c.sourceStartEditUnits = 48000;
    corvane::AAFParsedFadeEnvelope fadeIn;
    fadeIn.present = true;
    // A negative duration is reported as 0, whereas the fade-out below, present but with no
    // duration set, leaves its field empty.
    fadeIn.durationEditUnits = -3;
    c.fadeIn = fadeIn;
    corvane::AAFParsedFadeEnvelope fadeOutWithoutDuration;
    fadeOutWithoutDuration.present = true;
    c.fadeOut = fadeOutWithoutDuration;

    // The clock starts at frame 86400, one hour at 24 fps. That hour appears in the timeline in
    // and out, but not in the duration or in the source timecodes.
    const ClipEntry entry = clipEntry(c, 3, {48000, 1}, clockAt({24, 1}, 24, 86400), essences);
    EXPECT_EQ(entry.trackIndex, 3);
    EXPECT_EQ(entry.clipIndex, 2);
    EXPECT_EQ(entry.name, "Slam");
    // Taken from the path, with %20 decoded, as the essence has no name of its own. The clip's own
    // name, Slam, plays no part in it.
    EXPECT_EQ(entry.sourceFileName, "Door slam.wav");
    EXPECT_EQ(entry.sourceBasename, "Door slam.wav");
    EXPECT_EQ(entry.sourceMobID, "aa"); // from the essence: the first reference has no id of its own
    EXPECT_EQ(entry.otherSourceMobIDs, std::vector<std::string>{"bb"});
    EXPECT_EQ(entry.inEditUnits, 48000);
    EXPECT_EQ(entry.outEditUnits, 144000);
    EXPECT_EQ(entry.inTimecode, "01:00:01:00");
    EXPECT_EQ(entry.outTimecode, "01:00:03:00");
    EXPECT_EQ(entry.durationTimecode, "00:00:02:00");
    // The essence origin is 480000 samples, 10 s, and the clip starts 48000 units, 1 s, into it,
    // which gives 11 s.
    EXPECT_EQ(entry.sourceInTimecode, "00:00:11:00");
    EXPECT_EQ(entry.sourceOutTimecode, "00:00:13:00");
    EXPECT_EQ(entry.fadeInEditUnits, 0);
    EXPECT_EQ(entry.fadeOutEditUnits, std::nullopt);
    EXPECT_EQ(entry.comment, std::nullopt);
    EXPECT_FALSE(entry.isRendered);
}

TEST(ClipSourceEntries, TimelineTimesByDisplay) {
    // In the sample-rate row the clip ends at sample 1,028,678, about 642.3 frames at 29.97, so
    // the out is frame 642 or 21;12. The in is frame 30, and the difference of 612 frames reads
    // 20;12. In the dropped-minute row, frame 1810 is shown as 1:00;12 because two numbers are
    // skipped at the minute, but the duration stays 20 frames.
    struct Case {
        const char *what;
        std::int64_t start, duration;
        AAFParsedRational trackRate;
        std::optional<TimecodeClock> clock;
        const char *in, *out, *duration_;
    } cases[] = {
        {"frames without timecode",
         48000,
         96000,
         {48000, 1},
         clockAt({25, 1}, 25, 0),
         "00:00:01:00",
         "00:00:03:00",
         "00:00:02:00"},
        {"clock", 48000, 96000, {48000, 1}, std::nullopt, "00:00:01.000", "00:00:03.000", "00:00:02.000"},
        // Samples become frames at 29.97 drop: 48,048 samples are 1.001 s,
        // 30 frames; the frames field never holds a sample count.
        {"sample-rate track on a drop-frame clock",
         48048,
         980630,
         {48000, 1},
         clockAt({30000, 1001}, 30, 0, true),
         "00:00:01;00",
         "00:00:21;12",
         "00:00:20;12"},
        // At 23.976 a frame count is a frame count: the out less the in, not
        // wall-clock time on a 24-frame base (which runs 0.1% long).
        {"duration at 23.976 non-drop",
         0,
         4798,
         {24000, 1001},
         clockAt({24000, 1001}, 24, 86400),
         "01:00:00:00",
         "01:03:19:22",
         "00:03:19:22"},
        {"duration at 29.97 drop, across a dropped minute",
         1790,
         20,
         {30000, 1001},
         clockAt({30000, 1001}, 30, 0, true),
         "00:00:59;20",
         "00:01:00;12",
         "00:00:00;20"},
        // Partial frames: the duration is the difference of the frames
        // that bound the clip, so that out less in always holds.
        {"partial frames at each end",
         1000,
         1920,
         {48000, 1},
         clockAt({25, 1}, 25, 0),
         "00:00:00:00",
         "00:00:00:01",
         "00:00:00:01"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The clip has no reference and the essence map is empty, so only the timeline side of the
        // entry is exercised.
        const ClipEntry entry = clipEntry(clip(1, c.start, c.duration), 1, c.trackRate, c.clock, {});
        EXPECT_EQ(entry.inTimecode, c.in);
        EXPECT_EQ(entry.outTimecode, c.out);
        EXPECT_EQ(entry.durationTimecode, c.duration_);
    }
}

// An id survives even when nothing is found for it: dd is still reported, so the report can say
// which source is missing, while the fields that need an essence stay empty.
TEST(ClipSourceEntries, ClipEntryWithoutSource) {
    struct Case {
        const char *what;
        std::vector<AAFParsedSourceReference> references;
        std::string sourceMobID;
    } cases[] = {
        {"no reference", {}, ""},
        {"a missing source mob", {reference(-1, "dd")}, "dd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Start -5 with duration 3 ends at -2, so both ends lie before zero and both clamp to 0.
        AAFParsedClip source = clip(1, -5, 3, c.references);
        source.name = " \t";
        const ClipEntry entry = clipEntry(source, 1, {25, 1}, clockAt({25, 1}, 25, 0), {});
        EXPECT_EQ(entry.sourceMobID, c.sourceMobID);
        EXPECT_EQ(entry.name, std::nullopt);
        EXPECT_EQ(entry.sourceFileName, std::nullopt);
        // The basename is a plain string and is empty where sourceFileName has no value; code that
        // reads it has to treat the empty text as no source.
        EXPECT_EQ(entry.sourceBasename, "");
        EXPECT_EQ(entry.otherSourceMobIDs, std::nullopt);
        EXPECT_EQ(entry.sourceInTimecode, std::nullopt);
        EXPECT_EQ(entry.sourceOutTimecode, std::nullopt);
        EXPECT_EQ(entry.inEditUnits, 0);  // negative start
        EXPECT_EQ(entry.outEditUnits, 0); // negative end
    }
}

// The sum saturates first and negative results then become 0: int64Min plus int64Max is -1 and
// gives 0, and int64Max plus 10 stays at int64Max. Unlike the source range, which is left out when
// it does not fit, a timeline position always has a value.
TEST(ClipSourceEntries, ExtremeTimelineCountsSaturate) {
    struct Case {
        std::int64_t start, duration, expectedIn, expectedOut;
    } cases[] = {
        {int64Max, 10, int64Max, int64Max},
        {int64Max - 1, int64Max, int64Max - 1, int64Max},
        {int64Min, -1, 0, 0},
        {int64Min, int64Max, 0, 0},
    };
    for (const Case &c : cases) {
        // Each count runs once with a drop-frame clock that itself starts at int64Max, so that
        // adding the start is a second chance to overflow, and once with no clock for the
        // millisecond path.
        for (const std::optional<TimecodeClock> &clock :
             {std::optional(clockAt({30000, 1001}, 30, int64Max, true)), std::optional<TimecodeClock>()}) {
            const ClipEntry entry = clipEntry(clip(1, c.start, c.duration), 1, {48000, 1}, clock, {});
            EXPECT_EQ(entry.inEditUnits, c.expectedIn) << c.start;
            EXPECT_EQ(entry.outEditUnits, c.expectedOut) << c.start;
            EXPECT_FALSE(entry.outTimecode.empty());
        }
    }
}

// A rendered entry describes the result of an effect: position and index come from the clip, but
// source and name come from the effect's own references. The name is that of the first essence
// found, or else the trimmed operation name.
TEST(ClipSourceEntries, RenderedClipEntry) {
    AAFParsedEssence render = essence(3, "Render 1", "ff");
    // The origin must be set for the entry to have source timecodes; 0 is a real origin, different
    // from none.
    render.sourceOriginSamples = 0;
    const std::vector<AAFParsedEssence> list = {render};
    const EssenceMap essences = makeEssenceMap(list);
    corvane::AAFParsedRenderedEffect effect;
    effect.operationName = "  Audio Gain ";
    struct Case {
        const char *what;
        std::vector<AAFParsedSourceReference> references;
        std::optional<std::string> name;
        std::string sourceMobID;
        bool hasSourceTimecodes;
    } cases[] = {
        {"no reference: named after the effect", {}, "Audio Gain", "", false},
        {"the rendered essence names it", {reference(3), reference(-1, "ab")}, "Render 1", "ff", true},
        {"an index that finds nothing", {reference(8)}, "Audio Gain", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The clip's own reference carries the id 99, which must not turn up in any entry; the
        // expected ids are those of the effect's references or empty.
        AAFParsedClip source = clip(7, 100, 50, {reference(-1, "99")});
        effect.sourceReferences = c.references;
        source.renderedEffect = effect;
        const std::optional<ClipEntry> entry =
            renderedClipEntry(source, 2, {25, 1}, clockAt({25, 1}, 25, 0), essences);
        // Stops the test on an empty result, because the lines below dereference the entry.
        ASSERT_TRUE(entry);
        EXPECT_TRUE(entry->isRendered);
        EXPECT_EQ(entry->clipIndex, 7);
        EXPECT_EQ(entry->inEditUnits, 100);
        EXPECT_EQ(entry->outEditUnits, 150);
        EXPECT_EQ(entry->name, c.name);
        // The file name takes the same fallback as the name, so without an essence it is the
        // operation name too.
        EXPECT_EQ(entry->sourceFileName, c.name);
        EXPECT_EQ(entry->sourceMobID, c.sourceMobID);
        EXPECT_EQ(entry->sourceInTimecode.has_value(), c.hasSourceTimecodes);
    }
    // A clip that has no rendered effect gives no entry at all.
    EXPECT_FALSE(renderedClipEntry(clip(1, 0, 1), 1, {25, 1}, clockAt({25, 1}, 25, 0), essences));
}

TEST(ClipSourceEntries, SourceMobEntryValues) {
    AAFParsedEssence bwf = essence(0, std::nullopt, "aa");
    bwf.hasBext = true;
    bwf.isEmbedded = true;
    bwf.sampleSizeBits = 24;
    // The arguments after the essence are its data size, whether it is rendered and whether the
    // timeline uses it. The two flags are set opposite to each other in both calls, so swapping
    // them would fail.
    const SourceMobEntry embedded = sourceMobEntry(bwf, 12, true, false);
    EXPECT_EQ(embedded.mobID, "aa");
    // An essence without any usable name gets the fixed text Source, and nameSource is still
    // filled in.
    EXPECT_EQ(embedded.name, "Source");
    EXPECT_EQ(embedded.nameSource, "sourcemob_name");
    EXPECT_EQ(embedded.role, "source");
    EXPECT_EQ(embedded.kind, "audio");
    EXPECT_EQ(embedded.container, "BWF");
    // Bits per sample over the sample rate in kHz: 24 bits at 48000 Hz.
    EXPECT_EQ(embedded.formatSummary, "BWF 24/48");
    EXPECT_EQ(embedded.dataSizeBytes, 12);
    EXPECT_TRUE(embedded.linkedPaths.empty());
    EXPECT_TRUE(embedded.hasEssence);
    EXPECT_TRUE(embedded.isRendered);
    EXPECT_FALSE(embedded.usedInTimeline);
    EXPECT_EQ(embedded.availability, "not_checked");

    AAFParsedEssence linked = essence(1, "Take 2", std::nullopt);
    linked.type = "aifc";
    linked.originalFilePath = "/Media/Take 2.aif";
    // Zero and negative measurements mean unknown, so bit depth, channel count and length come out
    // empty instead of 0 or -1. Without a bit depth there is no format summary either, although
    // the container and the sample rate are known.
    linked.sampleSizeBits = 0;
    linked.channelCount = -1;
    linked.lengthSamplesPerChannel = 0;
    const SourceMobEntry external = sourceMobEntry(linked, -5, false, true);
    EXPECT_EQ(external.mobID, "");
    EXPECT_EQ(external.name, "Take 2");
    EXPECT_EQ(external.container, "AIFF");
    EXPECT_EQ(external.formatSummary, std::nullopt);
    // A negative size is clamped to 0, which is kept apart from an unknown size: the entry made
    // with std::nullopt below has no size at all.
    EXPECT_EQ(external.dataSizeBytes, 0);
    EXPECT_EQ(external.linkedPaths, std::vector<std::string>{"/Media/Take 2.aif"});
    EXPECT_EQ(external.sampleRate, 48000);
    EXPECT_EQ(external.bitDepth, std::nullopt);
    EXPECT_EQ(external.channelCount, std::nullopt);
    EXPECT_EQ(external.lengthEditUnits, std::nullopt);

    AAFParsedEssence unknownType = essence(2, "X", std::nullopt);
    // A type that maps to no container leaves the field empty rather than passing the raw text on.
    unknownType.type = "UNK";
    const SourceMobEntry unsized = sourceMobEntry(unknownType, std::nullopt, false, true);
    EXPECT_EQ(unsized.container, std::nullopt);
    EXPECT_EQ(unsized.dataSizeBytes, std::nullopt);
}

TEST(ClipSourceEntries, SummarizeSourceFiles) {
    AAFParsedEssence a = essence(0, "a", std::nullopt), b = essence(1, "b", std::nullopt),
                     c = essence(1, "c", std::nullopt);
    a.isEmbedded = true;
    // b and c share index 1, so the one index in the set matches two essences: 3 in all, 1
    // embedded, and 2 for each of the other counts. The second check shows that the essences are
    // counted, not the indexes, since an index with no essence adds nothing.
    EXPECT_EQ(summarizeSourceFiles({a, b, c}, {1}), (SourceFilesSummary{3, 1, 2, 2}));
    EXPECT_EQ(summarizeSourceFiles({}, {1}), (SourceFilesSummary{0, 0, 0, 0}));
}

TEST(ClipSourceEntries, EssenceMapFindsEachIndex) {
    struct Case {
        const char *what;
        std::vector<std::int64_t> indexes;
    } cases[] = {
        {"numbered from 0 in order", {0, 1, 2, 3}},
        {"numbered from 0 out of order", {2, 0, 3, 1}},
        {"with gaps", {7, 3, 12}},
        {"from 1", {1, 2, 3}},
        {"one index twice: the later is kept", {0, 1, 1, 2}},
        {"one index three times, apart", {5, 0, 5, 9, 5}},
        {"none", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The list is filled completely before the map is built. Adding to it afterwards could
        // move the elements and leave the map's pointers dangling.
        std::vector<AAFParsedEssence> list;
        for (std::size_t i = 0; i < c.indexes.size(); ++i)
            list.push_back(essence(c.indexes[i], "essence " + std::to_string(i), std::nullopt));
        const EssenceMap map = makeEssenceMap(list);
        std::set<std::int64_t> distinct(c.indexes.begin(), c.indexes.end());
        // Repeated indexes share one slot: 0, 1, 1, 2 makes a map of size 3.
        EXPECT_EQ(map.size(), distinct.size());
        for (std::int64_t index : distinct) {
            // Counted from the back, so it is the distance of the last occurrence from the end.
            // For index 0 in 5, 0, 5, 9, 5 it is 3, and 5 - 1 - 3 gives position 1.
            const std::size_t last = static_cast<std::size_t>(
                std::find(c.indexes.rbegin(), c.indexes.rend(), index) - c.indexes.rbegin());
            const AAFParsedEssence *found = map.find(index);
            ASSERT_NE(found, nullptr) << index;
            // Compares addresses, not contents: the map must return the very element of the list,
            // and the later one where an index repeats.
            EXPECT_EQ(found, &list[c.indexes.size() - 1 - last]) << index;
        }
        // The probes lie below, between and far beyond the indexes in use, so a lookup by position
        // has to check its bounds at both ends. A probe that a row does contain is skipped.
        for (std::int64_t absent : {std::int64_t{-1}, std::int64_t{4}, std::int64_t{100}, int64Max, int64Min})
            if (!distinct.count(absent)) {
                EXPECT_EQ(map.find(absent), nullptr) << absent;
            }
    }
}

} // namespace

namespace {

// The texts kept for ids met before are those of the ids themselves: in the
// walk's canonical form, as two texts of another form, or empty, and however
// they are met in turn.
TEST(ClipSourceEntries, MobIDTextsAreEachIDsOwnHex) {
    const std::string digits = "060a2b340101010101010f0013000000a3a2a1a0a5a4a7a6a8a9aaab40420f00";
    const std::string canonicalRaw = "urn:smpte:umid:060a2b34.01010101.01010f00.13000000.a3a2a1a0.a5a4a7a6."
                                     "a8a9aaab.40420f00";
    // The second id has the raw text of the first but digits that end in 01, so a cache that
    // looked at the raw text alone would return the wrong hex. The last one is default-made and
    // stands for an empty id.
    const corvane::AAFParsedMobID ids[] = {
        corvane::AAFParsedMobID(canonicalRaw, digits),
        corvane::AAFParsedMobID(canonicalRaw, std::string(digits).replace(62, 2, "01")),
        mobID(digits),
        mobID("other"),
        corvane::AAFParsedMobID(),
    };
    MobIDTexts texts;
    for (int round = 0; round < 2; ++round)
        for (const corvane::AAFParsedMobID &id : ids) {
            // A fresh copy each time, so a match has to rest on the id's value and not on the
            // address of an object seen before.
            const corvane::AAFParsedMobID copy = id;
            EXPECT_EQ(texts.hex(copy), id.hex());
        }
}

} // namespace

namespace {

// One cache serves every clip of a report: each clip still gets its own
// source id (its reference's own, which may differ from its essence's, else
// its essence's) and its own essence's name, whatever clips came before.
TEST(ClipSourceEntries, SharedTextsGiveEachClipItsOwnSource) {
    AAFParsedEssence longNamed = essence(0, "A source name longer than sixteen bytes", "aa");
    // The third essence has a blank name, which counts as none, so its clip has an id but no file
    // name.
    const std::vector<AAFParsedEssence> list = {longNamed, essence(1, "Short", "bb"), essence(2, " ", "cc")};
    const EssenceMap essences = makeEssenceMap(list);
    struct Case {
        const char *what;
        std::vector<AAFParsedSourceReference> references;
        const char *sourceMobID;
        std::optional<std::string> sourceFileName;
    } cases[] = {
        {"reference names its essence's mob",
         {reference(0, "aa")},
         "aa",
         "A source name longer than sixteen bytes"},
        {"no id of its own", {reference(1)}, "bb", "Short"},
        {"an id other than its essence's",
         {reference(0, "zz")},
         "zz",
         "A source name longer than sixteen bytes"},
        {"essence without a name", {reference(2)}, "cc", std::nullopt},
        {"missing essence", {reference(7, "dd")}, "dd", std::nullopt},
    };
    // Kept outside both loops on purpose: the second round asks for each source again after all
    // the others have passed through the cache.
    MobIDTexts texts;
    for (int round = 0; round < 2; ++round)
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            // Every clip starts from an empty entry, so a value left from the clip before could
            // come only from texts.
            ClipEntry entry{};
            fillClipEntry(entry, clip(1, 0, 10, c.references), 1, {25, 1}, clockAt({25, 1}, 25, 0), essences,
                          texts);
            // The reference's own id wins: zz is reported although the essence it finds has aa,
            // and the file name still comes from that essence.
            EXPECT_EQ(entry.sourceMobID, c.sourceMobID);
            EXPECT_EQ(entry.sourceFileName, c.sourceFileName);
            EXPECT_EQ(entry.sourceBasename, c.sourceFileName.value_or(""));
        }
}

} // namespace
