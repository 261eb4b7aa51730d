// The standard report of a readable document: track numbering by physical
// slot, the one time form of a report, the overview texts, markers, linked
// media, channel formats, names and lengths, and the order of the sources.
#include "Velloc/report/projection/ReportProjection.h"
#include "report/ParsedRecordBuilders.h"
#include "report/ReportFixtures.h"

#include <gtest/gtest.h>

namespace {

using corvane::AAFParsedDocument;
using corvane::AAFParsedRational;
using corvane::AAFParsedTrack;
using corvane::AAFParsedVideoTrack;
using velloc::ReportModel;
using velloc::ReportProjection;
using namespace velloc::test;

// Each projection in these tests is given this path. The document itself is built in memory, and
// its size is the figure set in sourceSizeBytes rather than one measured from a file.
const std::filesystem::path file = "/Volumes/Delivery/Reel 1.aaf";

// A composition of 250 edit units at 25/1 with nothing on it.
AAFParsedDocument document() {
    // The composition is optional and has to be set before its fields are written through the
    // arrow. A document without one is a case of its own, which the last test reaches by resetting
    // it.
    AAFParsedDocument d;
    d.composition = corvane::AAFParsedComposition{};
    d.composition->name = "Reel 1";
    // 250 units at 25/1 are 10 s. The expected lengths of 00:00:10.000 and 00:00:10:00 further
    // down rest on this pair, so changing either value moves them too.
    d.composition->lengthEditUnits = 250;
    d.composition->lengthEditRate = {25, 1};
    d.sourceSizeBytes = 4096;
    return d;
}

// The rate is fixed at 25/1, so a start of 25 units means 1 s. The track gets no name, which makes
// the projection fall back to "Track" and the number, as in "Track 1".
AAFParsedTrack audioTrack(std::int64_t number, std::int64_t slot,
                          std::vector<corvane::AAFParsedClip> clips = {}) {
    AAFParsedTrack t;
    t.number = number;
    t.physicalSlotIndex = slot;
    t.editRate = {25, 1};
    t.clips = std::move(clips);
    return t;
}

// 50 units at 24000/1001 are about 2.09 s, well under the 10 s of the plain document. Adding this
// track can therefore change the time form and the track list without making the composition
// longer.
AAFParsedVideoTrack videoTrack(std::int64_t number, std::int64_t slot) {
    AAFParsedVideoTrack t;
    t.number = number;
    t.physicalSlotIndex = slot;
    t.lengthEditUnits = 50;
    t.editRate = AAFParsedRational{24000, 1001};
    return t;
}

// The path, the run id and the identity are the same for each call, so two models differ only
// through the document and the sizes. The sizes map an essence index to a byte count and are empty
// unless a test needs them.
ReportModel project(const AAFParsedDocument &d, const ReportProjection::EssenceSizes &sizes = {}) {
    return ReportProjection::projectStandardReport(d, file, sizes, "run", sampleIdentity());
}

// The index is the place after sorting by slot, while the name keeps the stored number. Slots 2,
// 0, 2 and the video's 1 sort to "Track 2", "V1", "Track 1" and "Track 3". The two tracks sharing
// slot 2 keep the order they were given in, and video takes part in the same numbering as audio.
TEST(StandardReportProjection, TracksAreNumberedByPhysicalSlot) {
    AAFParsedDocument d = document();
    d.tracks = {audioTrack(1, 2, {clip(1, 0, 25)}), audioTrack(2, 0, {clip(1, 0, 10)}), audioTrack(3, 2)};
    d.videoTracks = {videoTrack(1, 1)};
    const ReportModel model = project(d);
    ASSERT_EQ(model.tracks->size(), 4u);
    struct Expected {
        std::int64_t index;
        std::string name;
        std::string kind;
    } expected[] = {
        {1, "Track 2", "audio"}, {2, "V1", "video"}, {3, "Track 1", "audio"}, {4, "Track 3", "audio"}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*model.tracks)[i].index, expected[i].index);
        EXPECT_EQ((*model.tracks)[i].name, expected[i].name);
        EXPECT_EQ((*model.tracks)[i].kind, expected[i].kind);
    }
    // Clips follow the numbering: the track on slot 0 comes first.
    ASSERT_EQ(model.clips->size(), 2u);
    // trackIndex refers to the new index, not the stored number. The clip of stored track 2 gets
    // 1, and the clip of stored track 1 gets 3, because the video track on slot 1 takes 2.
    EXPECT_EQ((*model.clips)[0].trackIndex, 1);
    EXPECT_EQ((*model.clips)[1].trackIndex, 3);
    EXPECT_EQ(model.composition->trackCount, 4);
}

// One form holds for the whole report: either milliseconds after a point or frames after a colon
// or semicolon. Each row varies what the document says about frames and then checks the
// composition length and a clip position together, so a report that mixed the two forms would
// fail. In the video row, times count at 25 while the picture's own 23.98 is reported separately.
TEST(StandardReportProjection, OneTimeFormPerReport) {
    struct Case {
        const char *name;
        std::optional<AAFParsedRational> timelineRate;
        std::optional<corvane::AAFParsedTimecode> timecode;
        bool video;
        std::optional<std::string> startTimecode;
        std::string timecodeFormat;
        std::optional<std::string> videoFrameRate;
        std::string lengthTimecode;
        std::string clipIn;
    } cases[] = {
        {"nothing says frames: clock time", std::nullopt, std::nullopt, false, std::nullopt, "N/A",
         std::nullopt, "00:00:10.000", "00:00:01.000"},
        {"a video track switches to frames", std::nullopt, std::nullopt, true, std::nullopt, "25 fps",
         "23.98 fps", "00:00:10:00", "00:00:01:00"},
        {"a timeline rate", AAFParsedRational{50, 1}, std::nullopt, false, std::nullopt, "50 fps", "50 fps",
         "00:00:10:00", "00:00:01:00"},
        // One drop-frame hour is 107,892 frames; 1 s at 25/1 is 29 frames at
        // 30000/1001 and 10 s are 299 (truncated), counted like the clip.
        {"drop-frame timecode at 30", std::nullopt, timecode(107892, 30, true, {30000, 1001}), false,
         "01:00:00;00", "29.97 fps drop", "29.97 fps", "00:00:09;29", "01:00:00;29"},
        // 120 drops 8 frame numbers a minute: 431,568 frames are one hour.
        {"drop-frame timecode at 120", std::nullopt, timecode(431568, 120, true, {120, 1}), false,
         "01:00:00;00", "119.88 fps drop", "120 fps", "00:00:10;00", "01:00:01;00"},
        {"only a sample rate: clock time", AAFParsedRational{48000, 1}, std::nullopt, false, std::nullopt,
         "N/A", std::nullopt, "00:00:10.000", "00:00:01.000"},
        {"non-drop timecode at 25", std::nullopt, timecode(90000, 25, false, {25, 1}), false, "01:00:00:00",
         "25 fps non-drop", "25 fps", "00:00:10:00", "01:00:01:00"},
        // Drop-frame numbering does not exist at 25: the flag is kept, the
        // rate is the one the clock counts.
        {"drop-flagged timecode at 25", std::nullopt, timecode(90000, 25, true, {25, 1}), false,
         "01:00:00;00", "25 fps drop", "25 fps", "00:00:10;00", "01:00:01;00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AAFParsedDocument d = document();
        d.composition->timelineEditRate = c.timelineRate;
        // The timecode is written only when the row has one. Otherwise the composition keeps the
        // state document() gave it, which the rows without a start timecode depend on.
        if (c.timecode)
            d.composition->timecode = *c.timecode;
        // The clip starts at 25 units of 25/1, so its position is 1 s whatever rate the report
        // counts in. At 50 fps that is 50 frames, still written 00:00:01:00.
        d.tracks = {audioTrack(1, 0, {clip(1, 25, 25)})};
        if (c.video)
            d.videoTracks = {videoTrack(1, 1)};
        const ReportModel model = project(d);
        EXPECT_EQ(model.sourceProperties->startTimecode, c.startTimecode);
        EXPECT_EQ(model.sourceProperties->timecodeFormat, c.timecodeFormat);
        EXPECT_EQ(model.sourceProperties->videoFrameRate, c.videoFrameRate);
        // A length counts from zero, while a clip position counts from the start timecode. With a
        // start of 90,000 frames at 25 fps, which is one hour, the length stays 00:00:10:00 but
        // the clip begins at 01:00:01:00.
        EXPECT_EQ(model.composition->lengthTimecode, c.lengthTimecode);
        EXPECT_EQ(model.clips->front().inTimecode, c.clipIn);
    }
}

// Logic Pro and DaVinci Resolve count their tracks, and at times their
// timecode, in samples: every time is still counted in frames of the
// timecode, through time, and no rate stated is a sample rate.
TEST(StandardReportProjection, SampleRateEditsCountFramesAtTheTimecodeRate) {
    // The clip covers 48,048 to 1,028,678 samples at 48000/1. Its start is 1.001 s, exactly 30
    // frames at 30000/1001, hence 00:00:01;00. Its end is 642.28 frames, cut to 642, or 21 s and
    // 12 frames. The non-drop row counts at 30/1 and reaches 642.92, which also cuts to 642.
    // Rounding up would give 21:13 there.
    struct Case {
        const char *name;
        corvane::AAFParsedTimecode timecode;
        std::optional<AAFParsedRational> timelineRate;
        std::string startTimecode, timecodeFormat, videoFrameRate, in, out, duration, trackLength;
        // The stored number depends on the row: 48048 + 980630 samples when the timeline counts in
        // samples, but 642 whole frames when it counts in 30000/1001. The timecode text is the
        // same length of time in both.
        std::int64_t compositionLength; // in the timeline's rate
    } cases[] = {
        {"timecode on a sample-rate slot", timecode(0, 30, true, {48000, 1}), AAFParsedRational{48000, 1},
         "00:00:00;00", "29.97 fps drop", "29.97 fps", "00:00:01;00", "00:00:21;12", "00:00:20;12",
         "00:00:21;12", 48048 + 980630},
        {"non-drop timecode on a sample-rate slot", timecode(108000, 30, false, {48000, 1}),
         AAFParsedRational{48000, 1}, "01:00:00:00", "30 fps non-drop", "30 fps", "01:00:01:00",
         "01:00:21:12", "00:00:20:12", "00:00:21:12", 48048 + 980630},
        // 1,028,678 samples are 642.28 frames at 29.97.
        {"sample-rate tracks under a picture timecode", timecode(107892, 30, true, {30000, 1001}),
         AAFParsedRational{30000, 1001}, "01:00:00;00", "29.97 fps drop", "29.97 fps", "01:00:01;00",
         "01:00:21;12", "00:00:20;12", "00:00:21;12", 642},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AAFParsedDocument d = document();
        d.composition->timecode = c.timecode;
        d.composition->timelineEditRate = c.timelineRate;
        AAFParsedTrack track = audioTrack(1, 0, {clip(1, 48048, 980630)});
        // This replaces the 25/1 that audioTrack sets. Without it the start of 48,048 units would
        // be read as more than half an hour instead of about one second.
        track.editRate = {48000, 1};
        d.tracks = {track};
        const ReportModel model = project(d);
        EXPECT_EQ(model.sourceProperties->startTimecode, c.startTimecode);
        // The timecode's own slot may run at 48000/1, yet the format states frames per second. The
        // start is a frame count as well: 108,000 at 30 fps is one hour, where 108,000 samples
        // would be only 2.25 s.
        EXPECT_EQ(model.sourceProperties->timecodeFormat, c.timecodeFormat);
        EXPECT_EQ(model.sourceProperties->videoFrameRate, c.videoFrameRate);
        // The name hides the builder function clip for the rest of the loop body, so no clip can
        // be built below this line. The reference points into model, which has to stay alive while
        // it is used.
        const velloc::ClipEntry &clip = model.clips->front();
        EXPECT_EQ(clip.inTimecode, c.in);
        EXPECT_EQ(clip.outTimecode, c.out);
        EXPECT_EQ(clip.durationTimecode, c.duration);
        EXPECT_EQ(model.tracks->front().lengthTimecode, c.trackLength);
        // The track outlasts the stored 10 s, so the composition is as long.
        EXPECT_EQ(model.composition->lengthEditUnits, c.compositionLength);
        EXPECT_EQ(model.composition->lengthTimecode, c.trackLength);
    }
}

// A composition lasts as long as its longest track, picture or sound,
// compared as time whatever rate each counts in.
TEST(StandardReportProjection, CompositionLengthIsItsLongestTrack) {
    // Neither a stored length nor a usable rate is left here, so the length can come only from the
    // video track. 2275 frames at 24 are 94 s and 19 frames, or 00:01:34:19. The one-hour start
    // timecode is not added to it.
    AAFParsedDocument pictureOnly = document();
    pictureOnly.composition->lengthEditUnits = 0;
    pictureOnly.composition->lengthEditRate = corvane::AAFParsedRational::unknown;
    pictureOnly.composition->timelineEditRate = AAFParsedRational{24, 1};
    pictureOnly.composition->timecode = timecode(86400, 24, false, {24, 1});
    AAFParsedVideoTrack picture = videoTrack(1, 9);
    picture.lengthEditUnits = 2275;
    picture.editRate = AAFParsedRational{24, 1};
    pictureOnly.videoTracks = {picture};
    ReportModel model = project(pictureOnly);
    EXPECT_EQ(model.composition->lengthEditUnits, 2275);
    EXPECT_EQ(model.composition->lengthTimecode, "00:01:34:19");

    // A stored length that outlasts every track stays; a shorter video track
    // at another rate does not replace it.
    AAFParsedDocument stored = document(); // 250 at 25/1: 10 s
    AAFParsedVideoTrack shorter = videoTrack(1, 1);
    shorter.lengthEditUnits = 239; // 9.97 s at 23.976
    stored.videoTracks = {shorter};
    model = project(stored);
    EXPECT_EQ(model.composition->lengthEditUnits, 250);
    EXPECT_EQ(model.composition->lengthTimecode, "00:00:10:00");
}

// The rows cover names, places and colours at once. A trimmed comment becomes the name, and a
// blank or absent one becomes "Marker". User and track are joined as "Editor - A1", a blank part
// is dropped, and with neither the field stays empty.
TEST(StandardReportProjection, MarkersTakeTheirNameColourAndPlace) {
    auto marker = [](std::int64_t position, std::optional<std::string> comment,
                     std::optional<std::string> user, std::optional<std::string> track,
                     std::optional<std::array<std::int64_t, 3>> rgb) {
        corvane::AAFParsedMarker m;
        m.positionEditUnits = position;
        m.comment = std::move(comment);
        m.user = std::move(user);
        m.track = std::move(track);
        if (rgb)
            m.color = corvane::AAFParsedMarkerColor{(*rgb)[0], (*rgb)[1], (*rgb)[2]};
        return m;
    };
    AAFParsedDocument d = document();
    d.composition->timecode = timecode(90000, 25, false, {25, 1});
    // A position of -5 is reported as 0, but its timecode still comes from the stored value:
    // 90,000 - 5 = 89,995 frames, or 00:59:59:20. Colour channels are 16 bits wide and keep their
    // high byte, so 0x1234 gives 12 and 0x00FF gives 00, with no rounding up.
    d.markers = {
        marker(50, " Fix dialogue ", " Editor ", " A1 ", std::array<std::int64_t, 3>{0xFF00, 0x8000, 0}),
        marker(-5, "  ", "Editor", std::nullopt, std::nullopt),
        marker(25, std::nullopt, std::nullopt, " ", std::array<std::int64_t, 3>{0x00FF, 0x1234, 0xFFFF})};
    const ReportModel model = project(d);
    const std::vector<velloc::MarkerEntry> expected = {
        {std::nullopt, "Fix dialogue", "Editor - A1", 50, "01:00:02:00", "#FF8000"},
        {std::nullopt, "Marker", "Editor", 0, "00:59:59:20", std::nullopt},
        {std::nullopt, "Marker", std::nullopt, 25, "01:00:01:00", "#0012FF"},
    };
    // The whole list is compared, so order counts: the markers stay as stored, at 50, 0 and 25,
    // and are not sorted by position.
    EXPECT_EQ(*model.markers, expected);
    EXPECT_EQ(model.composition->markerCount, 3);
}

// The name is the last part of the path if there is one, then the trimmed name, then "Linked
// source". The file URL is turned into a plain path, with %20 read as a space, and an empty path
// counts as none. A blank container is left out in the same way.
TEST(StandardReportProjection, LinkedMediaKindsNamesAndPaths) {
    auto source = [](std::string kind, std::optional<std::string> name, std::optional<std::string> path,
                     std::optional<std::string> container = std::nullopt) {
        corvane::AAFParsedLinkedSource s;
        s.kind = std::move(kind);
        s.name = std::move(name);
        s.path = std::move(path);
        s.container = std::move(container);
        return s;
    };
    AAFParsedDocument d = document();
    d.linkedSources = {source("Video", "Picture", "file:///Volumes/Media/Reel%201.mov", " QuickTime "),
                       source("AUDIO", " Music ", std::nullopt, " "), source("data stream", std::nullopt, ""),
                       source("", std::nullopt, std::nullopt)};
    // The second field is the kind as shown: "Video" becomes "Picture", other kinds get a capital
    // on each word, and an empty one becomes "Media". The first row's stored name "Picture" does
    // not appear, because its path supplies "Reel 1.mov".
    const std::vector<velloc::LinkedMediaEntry> expected = {
        {"Reel 1.mov", "Picture", "QuickTime", "/Volumes/Media/Reel 1.mov", "/Volumes/Media/Reel 1.mov"},
        {"Music", "Audio", std::nullopt, std::nullopt, std::nullopt},
        {"Linked source", "Data Stream", std::nullopt, std::nullopt, std::nullopt},
        {"Linked source", "Media", std::nullopt, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(*project(d).linkedMedia, expected);
}

// A track's length is the furthest clip end and not below zero. Clips at 0 and 10 with 10 units
// each give 20, which is 0.8 s at 25/1. A clip from -50 to -40 gives 0, and one ending at 1000
// gives 40 s.
TEST(StandardReportProjection, ChannelFormatsNamesAndLengths) {
    auto withChannels = [](corvane::AAFParsedClip c, std::int64_t channels) {
        c.channelCount = channels;
        return c;
    };
    struct Case {
        const char *name;
        AAFParsedTrack track;
        std::string trackName;
        std::int64_t channels;
        std::string format;
        std::int64_t length;
        std::string lengthTimecode;
    } cases[] = {
        {"widest clip", audioTrack(1, 0, {withChannels(clip(1, 0, 10), 1), withChannels(clip(2, 10, 10), 6)}),
         "Track 1", 6, "5.1", 20, "00:00:00.800"},
        {"no clips", audioTrack(2, 0), "Track 2", 1, "mono", 0, "00:00:00.000"},
        {"the last clip's end, not the first clip's start",
         audioTrack(3, 0, {clip(1, -50, 60), clip(2, 900, 100)}), "Track 3", 1, "mono", 1000, "00:00:40.000"},
        {"only negative ends", audioTrack(4, 0, {clip(1, -50, 10)}), "Track 4", 1, "mono", 0, "00:00:00.000"},
    };
    // The first two rows have no channel count of their own, so the clips decide: widths 1 and 6
    // give 6, shown as 5.1, and no clips at all give mono. The rows are addressed by position, so
    // a row put before them would need these indices changed.
    cases[0].track.channelCount = 0;
    cases[1].track.channelCount = 0;
    // This track has neither a channel count nor clips, so the format code alone makes it stereo.
    // The "no clips" row above, which sets no code, comes out as mono.
    AAFParsedTrack stereo = audioTrack(5, 0);
    stereo.channelCount = 0;
    stereo.formatCode = 2;
    stereo.name = "  Dialogue ";
    // A blank name counts as no name, and the physical track number then comes before the stored
    // number: the result is "A7", not "Track 6". Four channels have no layout name here and are
    // shown as "multi".
    AAFParsedTrack physical = audioTrack(6, 0);
    physical.name = " ";
    physical.physicalTrackNumber = 7;
    physical.channelCount = 4;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AAFParsedDocument d = document();
        d.tracks = {c.track};
        // The entry is copied because project returns a temporary model. A reference into its
        // track list would dangle as soon as this statement ended.
        const velloc::TrackEntry track = project(d).tracks->front();
        EXPECT_EQ(track.name, c.trackName);
        EXPECT_EQ(track.channelCount, c.channels);
        EXPECT_EQ(track.channelFormat, c.format);
        EXPECT_EQ(track.lengthEditUnits, c.length);
        EXPECT_EQ(track.lengthTimecode, c.lengthTimecode);
    }
    AAFParsedDocument d = document();
    d.tracks = {stereo, physical};
    const ReportModel model = project(d);
    EXPECT_EQ((*model.tracks)[0].name, "Dialogue");
    EXPECT_EQ((*model.tracks)[0].channelFormat, "stereo");
    EXPECT_EQ((*model.tracks)[1].name, "A7");
    EXPECT_EQ((*model.tracks)[1].channelFormat, "multi");
}

TEST(StandardReportProjection, NamesRenderedVersionsAndSourceOrder) {
    AAFParsedDocument d = document();
    d.composition->name = "   ";
    // One stored clip with a rendered effect yields two entries: the clip itself, using essence 1,
    // and its rendered version, using essence 2. Both belong to clip index 2, and the track counts
    // them apart, as 2 clips and 1 rendered clip.
    corvane::AAFParsedClip rendered = clip(2, 10, 10, {reference(1)});
    rendered.renderedEffect = corvane::AAFParsedRenderedEffect{};
    rendered.renderedEffect->operationName = " Gain ";
    rendered.renderedEffect->sourceReferences = {reference(2)};
    d.tracks = {audioTrack(1, 0, {clip(1, 0, 10, {reference(0)}), rendered})};
    d.essences = {essence(0, "Take 1", "cc"), essence(1, "Take 2", std::nullopt), essence(2, "Render", "aa"),
                  essence(3, "Take 3", std::nullopt), essence(4, "Unused", "bb")};
    d.essences[2].isEmbedded = true;
    // The size belongs to the essence with index 2, "Render". After sorting, that source happens
    // to stand at position 2 as well, which is where its size is checked below.
    const ReportModel model = project(d, {{2, 4800}});
    // The name as stored, spaces and all.
    EXPECT_EQ(model.sourceProperties->name, "   ");
    EXPECT_EQ(model.composition->name, "   ");
    ASSERT_EQ(model.clips->size(), 3u);
    EXPECT_FALSE((*model.clips)[1].isRendered);
    EXPECT_TRUE((*model.clips)[2].isRendered);
    EXPECT_EQ((*model.clips)[2].clipIndex, 2);
    EXPECT_EQ(model.tracks->front().clipCount, 2);
    EXPECT_EQ(model.tracks->front().renderedClipCount, 1);
    // Empty mob ids first, in essence order, then by mob id.
    std::vector<std::string> order;
    for (const velloc::SourceMobEntry &entry : *model.sourceMobs)
        order.push_back(entry.name);
    // Essences 1 and 3 have no mob id and keep their order. The rest follow as aa, bb and cc,
    // which puts "Take 1" last although it is essence 0.
    EXPECT_EQ(order, (std::vector<std::string>{"Take 2", "Take 3", "Render", "Unused", "Take 1"}));
    EXPECT_EQ(model.sourceMobs->at(2).dataSizeBytes, 4800);
    EXPECT_TRUE(model.sourceMobs->at(2).isRendered);
    EXPECT_FALSE(model.sourceMobs->at(3).usedInTimeline);
    EXPECT_EQ(model.summary->sourceFiles.rendered, 1);
    EXPECT_EQ(model.sourceProperties->audioFileTypes, (std::vector<std::string>{"Embedded", "Linked"}));

    // Only a truly empty name gets the substitute text. The three spaces checked above are kept as
    // they are.
    d.composition->name = "";
    EXPECT_EQ(project(d).composition->name, "Untitled composition");
    // This has to stay the last step, since the composition can no longer be written through after
    // the reset. Projection then throws instead of returning an empty report.
    d.composition.reset();
    EXPECT_THROW(project(d), velloc::ReportProjectionError);
}

} // namespace
