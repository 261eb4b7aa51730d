// The composition walk over every real sample, and facts that the names of
// some samples state (clip positions, fades, track formats).
#include "support/TestPaths.h"
#include "support/WalkFixture.h"

#include "Corvane/parser/front/WalkResultDictionary.h"
#include "Corvane/storage/model/AAFDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace velloc::test;
using namespace corvane;

namespace {

// Gives the finished tree by value, so the tests go on reading it after the document handle opened
// here has gone. A std::exception thrown while opening or walking comes back as an absent result.
// The tests that name a sample turn absence into a failure with ASSERT_TRUE, while the sweep over
// all samples moves on to the next file.
std::optional<AnyDict> walkSample(const std::filesystem::path &path) {
    try {
        auto document = AAFDocument::open(path.string(), std::make_shared<DiagnosticsSink>());
        return buildWalkerDictionary(*document);
    } catch (const std::exception &) {
        return std::nullopt; // opening failed; the container tests judge that
    }
}

// Joins the path without looking whether the file exists. Callers check samplesDir() for empty
// first, since an empty directory would leave a relative path here that is resolved against the
// working directory.
std::filesystem::path sample(const std::string &name) {
    return samplesDir() / "libaaf-tests/test/aaf" / name;
}

// Collects one integer field from the clips in list order, so comparing the result with a literal
// vector checks the number of clips and their order together with the values. Each entry of
// "clips" must be a dictionary, as asDict() is dereferenced unchecked.
std::vector<std::int64_t> clipValues(const AnyDict &track, std::string_view key) {
    std::vector<std::int64_t> out;
    for (const auto &clip : listAt(track, "clips"))
        out.push_back(intAt(*clip.asDict(), key));
    return out;
}

// Flattens a fade record into "kind length interpolation", for instance "fade_in 5 linear", so
// that one comparison covers three fields. An absent fade gives "none" before the other keys are
// read.
std::string fadeText(const AnyDict &clip, std::string_view key) {
    const AnyDict &fade = dictAt(clip, key);
    if (!boolAt(fade, "present"))
        return "none";
    return textAt(fade, "kind") + " " + std::to_string(intAt(fade, "duration_edit_units")) + " " +
           textAt(fade, "interpolation");
}

} // namespace

TEST(WalkCorpus, EverySampleWalksIntoAWellFormedStableTree) {
    if (samplesDir().empty())
        GTEST_SKIP() << "no samples";
    for (const auto &path : sampleAAFFiles()) {
        SCOPED_TRACE(path.string());
        auto first = walkSample(path);
        if (!first)
            continue;
        const std::string status = textAt(*first, "parse_status");
        // A walk may end in "error" and still has to pass the structural checks below: what
        // matters here is that even a failed walk leaves a well-formed tree.
        EXPECT_TRUE(status == "ok" || status == "error");
        for (const auto &t : listAt(*first, "tracks")) {
            const AnyDict &track = *t.asDict();
            // The counter starts again for each track and is raised before the comparison, so
            // clip_index is 1-based per track: the first clip must say 1, the second 2, with no
            // gaps or repeats.
            std::int64_t index = 0;
            for (const auto &c : listAt(track, "clips")) {
                const AnyDict &clip = *c.asDict();
                EXPECT_EQ(intAt(clip, "clip_index"), ++index);
                EXPECT_GE(intAt(clip, "channel_count"), 1);
                // The fade_in record must exist with its "present" flag even on a clip that has no
                // fade, because readers such as fadeText look at the flag before anything else.
                EXPECT_TRUE(dictAt(clip, "fade_in").contains("present"));
            }
        }
        // Errors met on the way are kept in the tree. Each must carry both a message and a place,
        // or it could not be traced back to the part of the file it came from.
        for (const auto &e : listAt(*first, "_walker_errors")) {
            EXPECT_FALSE(textAt(*e.asDict(), "_walk_error").empty());
            EXPECT_FALSE(textAt(*e.asDict(), "_at").empty());
        }
        // A second walk of the same file gives the same tree, timing aside.
        auto second = walkSample(path);
        // The first walk of this file succeeded, so an absent second one is a failure here and not
        // a reason to skip.
        ASSERT_TRUE(second);
        first->erase("parse_duration_ms");
        second->erase("parse_duration_ms");
        EXPECT_TRUE(*first == *second);
    }
}

TEST(WalkCorpus, MonoClipPositions) {
    if (samplesDir().empty())
        GTEST_SKIP() << "no samples";
    auto tree = walkSample(sample("DR_Mono_Clip_Positioning.aaf"));
    ASSERT_TRUE(tree);
    // This refers into the tree, so the optional that holds the tree has to outlive it.
    const auto &tracks = listAt(*tree, "tracks");
    ASSERT_EQ(tracks.size(), 1u);
    const AnyDict &track = dictIn(tracks, 0);
    EXPECT_EQ(textAt(track, "format"), "mono");
    EXPECT_EQ(intAt(dictAt(track, "edit_rate"), "num"), 48000);
    // Gaps between clips show up as differences in start and not as entries of their own. The
    // first clip ends at 0 + 144000 and the next starts at 200000, so 56000 units lie between
    // them, yet the list holds just the four clips.
    EXPECT_EQ(clipValues(track, "timeline_start_edit_units"),
              (std::vector<std::int64_t>{0, 200000, 432000, 659321}));
    // At 48000 edit units per second, 144000 units are three seconds.
    EXPECT_EQ(clipValues(track, "timeline_duration_edit_units"),
              (std::vector<std::int64_t>{144000, 144000, 144000, 144000}));
}

TEST(WalkCorpus, FadesOfTwoEditors) {
    if (samplesDir().empty())
        GTEST_SKIP() << "no samples";
    {
        auto tree = walkSample(sample("MC_Fades.aaf"));
        ASSERT_TRUE(tree);
        const auto &tracks = listAt(*tree, "tracks");
        // Fatal on purpose: the code below reads the tracks at positions 0 and 2.
        ASSERT_EQ(tracks.size(), 3u);
        const AnyDict &mono = dictIn(tracks, 0);
        EXPECT_EQ(fadeText(dictIn(listAt(mono, "clips"), 0), "fade_in"), "fade_in 5 linear");
        EXPECT_EQ(fadeText(dictIn(listAt(mono, "clips"), 0), "fade_out"), "fade_out 5 linear");
        EXPECT_EQ(listAt(mono, "crossfades").size(), 2u);
        const AnyDict &stereo = dictIn(tracks, 2);
        EXPECT_EQ(textAt(stereo, "format"), "stereo");
        EXPECT_EQ(clipValues(stereo, "channel_count"), (std::vector<std::int64_t>{2, 2, 2, 2, 2}));
        const AnyDict &crossfade = dictIn(listAt(stereo, "crossfades"), 0);
        // Crossfades name their clips by the 1-based clip_index, so 3 and 4 mean the list
        // positions 2 and 3.
        EXPECT_EQ(intAt(crossfade, "previous_clip_index"), 3);
        EXPECT_EQ(intAt(crossfade, "next_clip_index"), 4);
    }
    {
        auto tree = walkSample(sample("PR_Fades.aaf"));
        ASSERT_TRUE(tree);
        const auto &tracks = listAt(*tree, "tracks");
        ASSERT_EQ(tracks.size(), 2u);
        const auto &clips = listAt(dictIn(tracks, 0), "clips");
        // A lower bound is enough to guard the reads at positions 0 to 2, and it leaves the full
        // number of clips open.
        ASSERT_GE(clips.size(), 3u);
        EXPECT_EQ(fadeText(dictIn(clips, 0), "fade_in"), "fade_in 3 log");
        EXPECT_EQ(fadeText(dictIn(clips, 1), "fade_out"), "fade_out 3 linear");
        EXPECT_EQ(fadeText(dictIn(clips, 2), "fade_in"), "fade_in 3 power");
        EXPECT_EQ(textAt(dictIn(tracks, 1), "format"), "stereo");
    }
}

// Logic Pro names its sound definition DataDef_LegacySound: its tracks are
// known by the definition's AUID.
TEST(WalkCorpus, LegacySoundDefinition) {
    if (samplesDir().empty())
        GTEST_SKIP() << "no samples";
    // The sink is kept here, which walkSample does not allow, because the test must see that
    // neither opening nor walking reported anything. An exception from open is not caught either
    // and fails the test.
    auto sink = std::make_shared<DiagnosticsSink>();
    auto document = AAFDocument::open(
        (samplesDir() / "libaaf-tests/extra/test/aaf/LogicPro 10.7.4.5614.AAF").string(), sink);
    const AnyDict tree = buildWalkerDictionary(*document);
    EXPECT_EQ(textAt(tree, "parse_status"), "ok");
    EXPECT_TRUE(sink->entries().empty());
    const auto &tracks = listAt(tree, "tracks");
    EXPECT_EQ(tracks.size(), 10u);
    // The clips are summed over the tracks, so the check holds however the 30 are spread over the
    // 10 tracks.
    std::size_t clips = 0;
    for (const auto &track : tracks)
        clips += listAt(*track.asDict(), "clips").size();
    EXPECT_EQ(clips, 30u);
    EXPECT_EQ(listAt(tree, "essences").size(), 5u);
    EXPECT_GT(intAt(dictAt(tree, "composition"), "length_edit_units"), 0);
}

// Clip gains: Pro Tools' Amplitude definition has an empty name and is known
// by its AUID; Media Composer's trim-gain flag (an Int32) is no gain.
TEST(WalkCorpus, ClipGainsByDefinitionAndKind) {
    if (samplesDir().empty())
        GTEST_SKIP() << "no samples";
    {
        auto tree = walkSample(sample("PT_Audio_Levels-noEMCC-noExpTracksAsMultiChannel.aaf"));
        ASSERT_TRUE(tree);
        std::size_t clips = 0, automated = 0;
        // Both limits start at a factor of 1.0, which is 0 dB. They move away from it only if some
        // point lies below and some point above unity, as the two dB checks require.
        double lowest = 1.0, highest = 1.0;
        for (const auto &track : listAt(*tree, "tracks")) {
            for (const auto &c : listAt(*track.asDict(), "clips")) {
                // Counted before the automation check, so that equal totals of 18 prove that no
                // clip lacks automation.
                ++clips;
                const AnyDict &automation = dictAt(*c.asDict(), "gain_automation");
                if (!boolAt(automation, "present"))
                    continue;
                ++automated;
                for (const auto &p : listAt(automation, "points")) {
                    lowest = std::min(lowest, numberAt(*p.asDict(), "value"));
                    highest = std::max(highest, numberAt(*p.asDict(), "value"));
                }
            }
        }
        EXPECT_EQ(clips, 18u);
        EXPECT_EQ(automated, 18u);
        // Points hold linear factors, and 20 * log10 turns them into dB: about 0.0102 gives -39.8
        // and about 3.98 gives 12.0. The tolerance is in dB too.
        EXPECT_NEAR(20 * std::log10(lowest), -39.8, 0.05);
        EXPECT_NEAR(20 * std::log10(highest), 12.0, 0.05);
    }
    {
        auto tree = walkSample(sample("MC_Audio_Levels.aaf"));
        ASSERT_TRUE(tree);
        const auto &tracks = listAt(*tree, "tracks");
        struct Case {
            std::size_t track, clip;
            // Absent means that the clip must report no static gain at all, which is different
            // from a gain of 1.0.
            std::optional<double> staticGain;
        } cases[] = {
            {0, 0, std::nullopt}, // the trim-gain flag alone
            {0, 1, 1.41253754},   // +3 dB beside the flag
            {1, 0, std::nullopt},
            {2, 0, 1.25892541},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "track " << c.track + 1 << " clip " << c.clip + 1);
            ASSERT_LT(c.track, tracks.size());
            const auto &clips = listAt(dictIn(tracks, c.track), "clips");
            ASSERT_LT(c.clip, clips.size());
            const AnyDict &gain = dictAt(dictIn(clips, c.clip), "static_gain");
            EXPECT_EQ(boolAt(gain, "present"), c.staticGain.has_value());
            if (c.staticGain) {
                // This allows a difference of a few units in the last place, so the value must be
                // the one the table writes. A gain worked out again from +3 dB, 1.4125375446...,
                // would not pass for 1.41253754.
                EXPECT_DOUBLE_EQ(numberAt(gain, "constant_value"), *c.staticGain);
            }
        }
    }
}

// Fade and crossfade shapes as the files state them: interpolation
// definitions (PR_Fades.aaf) and Media Composer's curve type (MC_Fades.aaf,
// nested_audio_dissolve.aaf).
TEST(WalkCorpus, FadeShapesAsStated) {
    if (samplesDir().empty())
        GTEST_SKIP() << "no samples";
    // One row describes either a clip's fade or a crossfade. The optional clip position decides
    // which, and the fields of the other kind are then not used for the lookup. Track, clip and
    // crossfade positions are 0-based.
    struct Case {
        std::filesystem::path file;
        std::size_t track;
        std::optional<std::size_t> clip; // absent: a crossfade
        std::size_t crossfade;           // the crossfade's position, for a crossfade
        const char *key;                 // "fade_in" or "fade_out", for a clip
        const char *interpolation;
    } cases[] = {
        {sample("PR_Fades.aaf"), 0, std::nullopt, 0, "", "log"},
        {sample("PR_Fades.aaf"), 0, std::nullopt, 1, "", "linear"},
        {sample("PR_Fades.aaf"), 0, std::nullopt, 2, "", "power"},
        {sample("PR_Fades.aaf"), 1, 2, 0, "fade_out", "power"},
        {sample("MC_Fades.aaf"), 0, 0, 0, "fade_in", "linear"},
        {sample("MC_Fades.aaf"), 0, std::nullopt, 0, "", "linear"},
        {sample("MC_Fades.aaf"), 0, std::nullopt, 1, "", "power"},
        {sample("MC_Fades.aaf"), 1, 0, 0, "fade_in", "power"},
        {sample("MC_Fades.aaf"), 2, 1, 0, "fade_out", "power"},
        {sample("MC_Fades.aaf"), 2, std::nullopt, 1, "", "power"},
        {samplesDir() / "otio-adapter/tests/sample_data/nested_audio_dissolve.aaf", 0, 0, 0, "fade_out",
         "power"},
    };
    // Each row opens and walks its file afresh. A failed ASSERT ends the whole test, so the rows
    // after it are not run, while a wrong interpolation lets the loop go on.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.file.filename() << " track " << c.track + 1 << " "
                                        << (c.clip ? c.key : "crossfade") << " " << c.crossfade + 1);
        auto tree = walkSample(c.file);
        ASSERT_TRUE(tree);
        const auto &tracks = listAt(*tree, "tracks");
        ASSERT_LT(c.track, tracks.size());
        const AnyDict &track = dictIn(tracks, c.track);
        // Tests whether a position is given, not whether it is nonzero: clip 0 is a valid row.
        if (c.clip) {
            const auto &clips = listAt(track, "clips");
            ASSERT_LT(*c.clip, clips.size());
            const AnyDict &fade = dictAt(dictIn(clips, *c.clip), c.key);
            ASSERT_TRUE(boolAt(fade, "present"));
            EXPECT_EQ(textAt(fade, "interpolation"), c.interpolation);
        } else {
            const auto &crossfades = listAt(track, "crossfades");
            ASSERT_LT(c.crossfade, crossfades.size());
            // A crossfade keeps its shape one level deeper than a clip does, in a nested "fade"
            // record.
            EXPECT_EQ(textAt(dictAt(dictIn(crossfades, c.crossfade), "fade"), "interpolation"),
                      c.interpolation);
        }
    }
}
