// The composition walk over every real sample, and facts that the names of
// some samples state (clip positions, fades, track formats).
#include "support/TestPaths.h"
#include "support/WalkFixture.h"

#include "Corvane/parser/front/WalkResultDictionary.h"
#include "Corvane/storage/AAFDocument.h"

#include <gtest/gtest.h>

using namespace velloc::test;
using namespace corvane;

namespace {

std::optional<AnyDict> walkSample(const std::filesystem::path &path) {
    try {
        auto document = AAFDocument::open(path.string(), std::make_shared<DiagnosticsSink>());
        return buildWalkerDictionary(*document);
    } catch (const std::exception &) {
        return std::nullopt; // opening failed; the container tests judge that
    }
}

std::filesystem::path sample(const std::string &name) { return samplesDir() / "libaaf-tests/test/aaf" / name; }

std::vector<std::int64_t> clipValues(const AnyDict &track, std::string_view key) {
    std::vector<std::int64_t> out;
    for (const auto &clip : listAt(track, "clips"))
        out.push_back(intAt(*clip.asDict(), key));
    return out;
}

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
        EXPECT_TRUE(status == "ok" || status == "error");
        for (const auto &t : listAt(*first, "tracks")) {
            const AnyDict &track = *t.asDict();
            std::int64_t index = 0;
            for (const auto &c : listAt(track, "clips")) {
                const AnyDict &clip = *c.asDict();
                EXPECT_EQ(intAt(clip, "clip_index"), ++index);
                EXPECT_GE(intAt(clip, "channel_count"), 1);
                EXPECT_TRUE(dictAt(clip, "fade_in").contains("present"));
            }
        }
        for (const auto &e : listAt(*first, "_walker_errors")) {
            EXPECT_FALSE(textAt(*e.asDict(), "_walk_error").empty());
            EXPECT_FALSE(textAt(*e.asDict(), "_at").empty());
        }
        // A second walk of the same file gives the same tree, timing aside.
        auto second = walkSample(path);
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
    const auto &tracks = listAt(*tree, "tracks");
    ASSERT_EQ(tracks.size(), 1u);
    const AnyDict &track = dictIn(tracks, 0);
    EXPECT_EQ(textAt(track, "format"), "mono");
    EXPECT_EQ(intAt(dictAt(track, "edit_rate"), "num"), 48000);
    EXPECT_EQ(clipValues(track, "timeline_start_edit_units"), (std::vector<std::int64_t>{0, 200000, 432000, 659321}));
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
        ASSERT_EQ(tracks.size(), 3u);
        const AnyDict &mono = dictIn(tracks, 0);
        EXPECT_EQ(fadeText(dictIn(listAt(mono, "clips"), 0), "fade_in"), "fade_in 5 linear");
        EXPECT_EQ(fadeText(dictIn(listAt(mono, "clips"), 0), "fade_out"), "fade_out 5 linear");
        EXPECT_EQ(listAt(mono, "crossfades").size(), 2u);
        const AnyDict &stereo = dictIn(tracks, 2);
        EXPECT_EQ(textAt(stereo, "format"), "stereo");
        EXPECT_EQ(clipValues(stereo, "channel_count"), (std::vector<std::int64_t>{2, 2, 2, 2, 2}));
        const AnyDict &crossfade = dictIn(listAt(stereo, "crossfades"), 0);
        EXPECT_EQ(intAt(crossfade, "previous_clip_index"), 3);
        EXPECT_EQ(intAt(crossfade, "next_clip_index"), 4);
    }
    {
        auto tree = walkSample(sample("PR_Fades.aaf"));
        ASSERT_TRUE(tree);
        const auto &tracks = listAt(*tree, "tracks");
        ASSERT_EQ(tracks.size(), 2u);
        const auto &clips = listAt(dictIn(tracks, 0), "clips");
        ASSERT_GE(clips.size(), 3u);
        EXPECT_EQ(fadeText(dictIn(clips, 0), "fade_in"), "fade_in 3 log");
        EXPECT_EQ(fadeText(dictIn(clips, 1), "fade_out"), "fade_out 3 linear");
        EXPECT_EQ(fadeText(dictIn(clips, 2), "fade_in"), "fade_in 3 power");
        EXPECT_EQ(textAt(dictIn(tracks, 1), "format"), "stereo");
    }
}
