/*
 * Checks how a report model becomes the list of media files to look for. mediaReferences takes the
 * model's source mobs and linked media, or a recovery's media sources, and gives each entry it
 * keeps an id, a usage and, where known, a path and the smallest size the file should have. That
 * size comes from expectedMinimumBytes, which is also tested directly. An id can differ from the
 * source mob id behind it, so referenceSourceMobIDs and sourceMobIDOfReference lead back.
 */
#include "MediaCheckFixtures.h"
#include "Velloc/report/projection/MediaReferences.h"

#include <gtest/gtest.h>

namespace velloc {
namespace {

using test::linkedSource;

struct SizeCase {
    const char *what;
    // An empty value is not the same as 0: with no channel count the size is worked out for one
    // channel, with 0 channels there is no size.
    std::optional<std::int64_t> length, bits, channels;
    std::vector<std::string> paths;
    bool used;
    std::optional<std::int64_t> expected;
};

TEST(MediaReferences, ExpectedMinimumSizeOfALinkedSource) {
    // 2^62 fits in a signed 64-bit integer, but 4 bytes times 2 channels would make it 2^65.
    const std::int64_t big = std::int64_t{1} << 62;
    // The size is length times whole bytes per sample times channels, plus headroom of 4096 bytes,
    // or 262144 for MXF. So 48000 * 3 * 2 + 4096 = 292096, and 1000 * 2 * 1 + 262144 = 264144. Bit
    // depth rounds up, so 12 bits take 2 bytes. A sum too large for 64 bits gives no size instead
    // of a wrapped one.
    const SizeCase cases[] = {
        {"24-bit stereo, 48,000 units", 48000, 24, 2, {"/Volumes/A/a.wav"}, true, 292096},
        {"16-bit mono MXF in capitals", 1000, 16, 1, {"/Volumes/A/a.MXF"}, true, 264144},
        {"only the first path decides", 1000, 16, 1, {"/a.wav", "/a.mxf"}, true, 6096},
        {"no path is not MXF", 1000, 12, 1, {}, true, 6096},
        {"absent channels count as mono", 10, 8, std::nullopt, {}, true, 4106},
        {"zero channels", 10, 8, 0, {}, true, std::nullopt},
        {"not on the timeline", 48000, 24, 2, {}, false, std::nullopt},
        {"no length", std::nullopt, 24, 2, {}, true, std::nullopt},
        {"zero bit depth", 100, 0, 2, {}, true, std::nullopt},
        {"overflow", big, 32, 2, {}, true, std::nullopt},
        {"overflow in the headroom", INT64_MAX - 100, 8, 1, {}, true, std::nullopt},
    };
    for (const SizeCase &c : cases) {
        SourceMobEntry entry = linkedSource("m", "a", c.paths);
        entry.lengthEditUnits = c.length;
        entry.bitDepth = c.bits;
        entry.channelCount = c.channels;
        entry.usedInTimeline = c.used;
        EXPECT_EQ(expectedMinimumBytes(entry), c.expected) << c.what;
        const auto references = mediaReferences(test::mediaModel({entry}));
        // Ends the test on a wrong count, since references[0] must exist for the lines below.
        ASSERT_EQ(references.size(), 1u) << c.what;
        EXPECT_EQ(references[0].expectedMinimumBytes, c.expected) << c.what;
        EXPECT_EQ(references[0].usage, c.used ? MediaUsage::clip : MediaUsage::unused) << c.what;
    }
}

TEST(MediaReferences, WhichEntriesOfAStandardReportAreChecked) {
    SourceMobEntry embedded = test::embeddedSource("e", "Embedded");
    SourceMobEntry noEssence = linkedSource("n", "No essence");
    noEssence.hasEssence = false;
    ReportModel model = test::mediaModel(
        {embedded, noEssence, linkedSource("l", "Linked", {"/Volumes/A/Linked.wav", "/b/Linked.wav"})});
    // The number in a "linked:" id is the position in this list, skipped entries included: the
    // AAFs at 0 and 1 are left out, so Music.wav is linked:2.
    model.linkedMedia = std::vector<LinkedMediaEntry>{
        {.name = "Self",
         .kind = "Audio",
         .format = std::nullopt,
         .path = "/x/REEL 1.AAF",
         .location = std::nullopt},
        {.name = "Other",
         .kind = "audio",
         .format = std::nullopt,
         .path = "/x/other.aaf",
         .location = std::nullopt},
        {.name = "Music.wav",
         .kind = "AUDIO",
         .format = std::nullopt,
         .path = "/x/Music.wav",
         .location = std::nullopt},
        {.name = "Picture.mov",
         .kind = "Picture",
         .format = std::nullopt,
         .path = "/x/Picture.mov",
         .location = std::nullopt},
        {.name = "No path",
         .kind = "audio",
         .format = std::nullopt,
         .path = std::nullopt,
         .location = std::nullopt},
        // An AAF is told by its file name as the location reads, not by the
        // text's last characters.
        {.name = "Shared",
         .kind = "audio",
         .format = std::nullopt,
         .path = "smb://nas/Turnover/shared.aaf?v=2",
         .location = std::nullopt},
    };
    // Kinds come out in lower case, the first of several paths is used, and an entry without a
    // path is still listed.
    const std::vector<MediaReference> expected{
        {"l", "Linked", "/Volumes/A/Linked.wav", "audio", std::nullopt, MediaUsage::clip},
        {"linked:2", "Music.wav", "/x/Music.wav", "audio", std::nullopt, MediaUsage::unused},
        {"linked:3", "Picture.mov", "/x/Picture.mov", "picture", std::nullopt, MediaUsage::picture},
        {"linked:4", "No path", std::nullopt, "audio", std::nullopt, MediaUsage::unused},
    };
    EXPECT_EQ(mediaReferences(model), expected);

    // A recovery report checks its media sources only, and nothing when it has none.
    ReportModel recovery = test::recoveryModel(test::fullRecovery());
    // These sources would show up in a standard report; here they must not join the recovery's
    // own.
    recovery.sourceMobs = model.sourceMobs;
    const std::vector<MediaReference> sources{
        {"essence:0", "Dialogue 1", std::nullopt, "audio", std::nullopt, MediaUsage::clip},
        {"essence:10", "Ambience", "/Volumes/Delivery/Ambience.wav", "audio", std::nullopt, MediaUsage::clip},
    };
    EXPECT_EQ(mediaReferences(recovery), sources);
    recovery.recovery->mediaSources.clear();
    recovery.sourceMobs.reset();
    EXPECT_TRUE(mediaReferences(recovery).empty());
}

TEST(MediaReferences, EveryReferenceHasItsOwnIDThatLeadsBackToItsSource) {
    // Two channels of one source mob, two sources without a mob id, and a mob
    // id that looks like a made-up one.
    ReportModel model =
        test::mediaModel({linkedSource("x", "L"), linkedSource("x", "R"), linkedSource("", "A"),
                          linkedSource("", "B"), linkedSource("x#2", "Odd"), linkedSource("x", "C")});
    std::vector<std::string> ids;
    for (const MediaReference &reference : mediaReferences(model))
        ids.push_back(reference.id);
    // Ids that mobs really have are not given out again. The second "x" cannot become "x#2", which
    // a later mob owns, so it gets "x#3" and the third gets "x#4". The second empty id becomes
    // "#2".
    EXPECT_EQ(ids, (std::vector<std::string>{"x", "x#3", "", "#2", "x#2", "x#4"}));
    EXPECT_EQ(mediaReferences(model), mediaReferences(model));

    // Built from the model separately from the ids above, so the two fit together only because ids
    // come out the same each time.
    const auto back = referenceSourceMobIDs(model);
    const std::vector<std::string> sources{"x", "x", "", "", "x#2", "x"};
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(sourceMobIDOfReference(back, ids[i]), sources[i]) << ids[i];
    // An id that matches no source here comes back unchanged.
    EXPECT_EQ(sourceMobIDOfReference(back, "linked:7"), "linked:7");
}

} // namespace
} // namespace velloc
