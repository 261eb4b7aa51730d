// Picture tracks of the speed-effect samples: clips, constant speed ratios and
// speed maps as Media Composer wrote them, and a speed map integrated into an
// offset map.
#include "Corvane/parser/document/AAFOffsetMap.h"
#include "Corvane/parser/front/WalkResultDictionary.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using namespace corvane;

namespace {

const AnyDict *dictAt(const AnyDict &d, std::string_view key) {
    const AnyValue *v = d.find(key);
    return v ? v->asDict() : nullptr;
}

std::vector<const AnyDict *> dictsAt(const AnyDict &d, std::string_view key) {
    std::vector<const AnyDict *> out;
    const AnyValue *v = d.find(key);
    if (const AnyList *list = v ? v->asList() : nullptr)
        for (const AnyValue &item : *list)
            if (const AnyDict *record = item.asDict())
                out.push_back(record);
    return out;
}

std::int64_t intAt(const AnyDict &d, std::string_view key) {
    const AnyValue *v = d.find(key);
    const auto *i = v ? v->asInt() : nullptr;
    return i ? i->value : -999999;
}

std::string textAt(const AnyDict &d, std::string_view key) {
    const AnyValue *v = d.find(key);
    const auto *t = v ? v->asText() : nullptr;
    return t ? *t : "<none>";
}

bool nullAt(const AnyDict &d, std::string_view key) {
    const AnyValue *v = d.find(key);
    return v && v->isNull();
}

using Ratio = std::pair<std::int64_t, std::int64_t>;

Ratio ratioAt(const AnyDict &d, std::string_view key) {
    const AnyDict *r = dictAt(d, key);
    return r ? Ratio(intAt(*r, "num"), intAt(*r, "den")) : Ratio(0, 0);
}

// The walked tree of one sample from the speed-effects folder.
class SpeedSample : public ::testing::Test {
  protected:
    void SetUp() override {
        if (velloc::test::samplesDir().empty())
            GTEST_SKIP() << "no sample folder";
    }
    AnyDict walk(const std::string &name) {
        const auto path = velloc::test::samplesDir() / "otio-adapter" / "tests" / "sample_data" / name;
        auto document = AAFDocument::open(path.string(), std::make_shared<DiagnosticsSink>());
        return buildWalkerDictionary(*document);
    }
};

} // namespace

// Twenty clips of one to four frames; every clip but the first is a Motion
// Control effect with a constant speed ratio and a one-point speed map.
TEST_F(SpeedSample, LinearSpeedEffects) {
    AnyDict tree = walk("linear_speed_effects.aaf");
    auto tracks = dictsAt(tree, "video_tracks");
    ASSERT_EQ(tracks.size(), 1u);
    const AnyDict &track = *tracks[0];
    EXPECT_EQ(intAt(track, "slot_id"), 9);
    EXPECT_EQ(intAt(track, "length_edit_units"), 50);
    EXPECT_EQ(ratioAt(track, "edit_rate"), Ratio(24, 1));
    EXPECT_EQ(intAt(track, "clip_count"), 20);
    auto clips = dictsAt(track, "clips");
    ASSERT_EQ(clips.size(), 20u);
    EXPECT_TRUE(nullAt(*clips[0], "operation_raw_name"));
    EXPECT_TRUE(nullAt(*clips[0], "speed_map"));
    for (std::size_t i = 1; i < clips.size(); ++i) {
        EXPECT_EQ(textAt(*clips[i], "operation_raw_name"), "Motion Control") << i;
        EXPECT_NE(dictAt(*clips[i], "speed_ratio"), nullptr) << i;
        const AnyDict *map = dictAt(*clips[i], "speed_map");
        ASSERT_NE(map, nullptr) << i;
        EXPECT_EQ(textAt(*map, "interpolation_raw_name"), "AvidCubicInterpolator");
        EXPECT_EQ(dictsAt(*map, "points").size(), 1u);
    }
    const AnyDict &second = *clips[1];
    EXPECT_EQ(textAt(second, "name"), "Frame Debugger 0h.mov");
    EXPECT_EQ(intAt(second, "timeline_start_edit_units"), 1);
    EXPECT_EQ(intAt(second, "length_edit_units"), 2);
    EXPECT_EQ(ratioAt(second, "speed_ratio"), Ratio(2, 1));
    const AnyDict &point = *dictsAt(*dictAt(second, "speed_map"), "points")[0];
    EXPECT_EQ(ratioAt(point, "time"), Ratio(0, 1));
    EXPECT_EQ(ratioAt(point, "value"), Ratio(1, 2));
    EXPECT_EQ(ratioAt(*clips[11], "speed_ratio"), Ratio(4, 3));
    EXPECT_EQ(intAt(*clips[19], "timeline_start_edit_units"), 46);
}

// A reverse clip at frame 64 carries base frame 7 and speed -1: its offset map
// plays source frames 7 down to 0. The last clip's effect has an offset map
// only, which is no speed map.
TEST_F(SpeedSample, MiscSpeedEffects) {
    AnyDict tree = walk("misc_speed_effects.aaf");
    auto tracks = dictsAt(tree, "video_tracks");
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(intAt(*tracks[0], "length_edit_units"), 88);
    auto clips = dictsAt(*tracks[0], "clips");
    ASSERT_EQ(clips.size(), 10u);

    const AnyDict &reverse = *clips[8];
    EXPECT_EQ(intAt(reverse, "timeline_start_edit_units"), 64);
    EXPECT_EQ(textAt(reverse, "name"), "Frame Debugger 1h.mov");
    EXPECT_EQ(ratioAt(reverse, "speed_ratio"), Ratio(-1, 1));
    const AnyDict *map = dictAt(reverse, "speed_map");
    ASSERT_NE(map, nullptr);
    const AnyValue *base = map->find("base_frame");
    ASSERT_TRUE(base && base->asFloat());
    EXPECT_EQ(base->asFloat()->value, 7.0);
    auto points = dictsAt(*map, "points");
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(ratioAt(*points[0], "value"), Ratio(-1, 1));

    auto interpolation = aafEnvelopeInterpolation(textAt(*map, "interpolation_raw_name"));
    ASSERT_EQ(interpolation, AAFEnvelopeInterpolation::cubic);
    auto [timeNum, timeDen] = ratioAt(*points[0], "time");
    auto [valueNum, valueDen] = ratioAt(*points[0], "value");
    const std::vector<AAFEnvelopePoint> curve{{static_cast<double>(timeNum) / static_cast<double>(timeDen),
                                               static_cast<double>(valueNum) / static_cast<double>(valueDen),
                                               0, 0, 0, 0}};
    auto offsets = AAFOffsetMap::generate(curve, *interpolation, base->asFloat()->value, 0, 7);
    ASSERT_TRUE(offsets.has_value());
    ASSERT_EQ(offsets->size(), 15u);
    for (const auto &entry : *offsets)
        EXPECT_NEAR(entry.offset, 7.0 - entry.time, 1e-12) << entry.time;

    EXPECT_EQ(intAt(*clips[9], "length_edit_units"), 16);
    EXPECT_EQ(textAt(*clips[9], "operation_raw_name"), "Motion Control");
    EXPECT_TRUE(nullAt(*clips[9], "speed_map"));
}

// Seventy-five clips: plain clips, speed changes forwards and backwards with
// speed maps, and time warps whose curves are offset maps (no speed map).
TEST_F(SpeedSample, TimeWarpTest) {
    AnyDict tree = walk("time_warp_test.avid_media_composer.aaf");
    auto tracks = dictsAt(tree, "video_tracks");
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(intAt(*tracks[0], "length_edit_units"), 3691);
    EXPECT_EQ(intAt(*tracks[0], "clip_count"), 75);
    auto clips = dictsAt(*tracks[0], "clips");
    ASSERT_EQ(clips.size(), 75u);
    std::size_t withMap = 0, withRatio = 0;
    for (const AnyDict *clip : clips) {
        withMap += dictAt(*clip, "speed_map") != nullptr;
        withRatio += dictAt(*clip, "speed_ratio") != nullptr;
    }
    EXPECT_EQ(withMap, 51u);
    EXPECT_EQ(withRatio, 71u);

    EXPECT_EQ(intAt(*clips[0], "length_edit_units"), 120);
    EXPECT_EQ(textAt(*clips[0], "name"), "test_pattern_media_1920x1080_24_DNxHD-LB v1");
    // A clip that starts 30 frames into its source with a speed map from frame -30.
    const AnyDict &late = *clips[41];
    EXPECT_EQ(intAt(late, "timeline_start_edit_units"), 3199);
    EXPECT_EQ(intAt(late, "source_start_edit_units"), 30);
    const AnyDict *map = dictAt(late, "speed_map");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(ratioAt(*dictsAt(*map, "points")[0], "time"), Ratio(-30, 1));
}

// A picture track's count is the clips it lists, in every sample. Some hold
// only layers (multitrack.aaf, composite.aaf), one a disabled clip under a
// selector (test_muted_clip.aaf), and the Premiere Pro files a picture track
// of layers holding only a filler.
TEST(VideoCorpus, ClipCountsAreTheClipsListed) {
    if (velloc::test::samplesDir().empty())
        GTEST_SKIP() << "no sample folder";
    struct Case {
        const char *path;                 // below the samples folder
        std::vector<std::int64_t> layers; // of the clips of the one picture track, in order
        std::vector<bool> muted;
    };
    const Case cases[] = {
        {"libaaf-tests/test/aaf/PR_AIFF_Internal.aaf", {}, {}},
        {"libaaf-tests/test/aaf/PR_Fades.aaf", {}, {}},
        {"otio-adapter/tests/sample_data/test_muted_clip.aaf", {0}, {true}},
        {"otio-adapter/tests/sample_data/multitrack.aaf",
         {0, 0, 0, 1, 2},
         {false, false, false, false, false}},
        {"otio-adapter/tests/sample_data/composite.aaf", {0, 0, 0, 1}, {false, false, false, false}},
    };
    auto walk = [](const std::filesystem::path &path) {
        auto document = AAFDocument::open(path.string(), std::make_shared<DiagnosticsSink>());
        return buildWalkerDictionary(*document);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        AnyDict tree = walk(velloc::test::samplesDir() / c.path);
        auto tracks = dictsAt(tree, "video_tracks");
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_EQ(intAt(*tracks[0], "clip_count"), static_cast<std::int64_t>(c.layers.size()));
        std::vector<std::int64_t> layers;
        std::vector<bool> muted;
        for (const AnyDict *clip : dictsAt(*tracks[0], "clips")) {
            layers.push_back(intAt(*clip, "layer"));
            const AnyValue *flag = clip->find("is_muted");
            muted.push_back(flag && flag->asBool() && *flag->asBool());
        }
        EXPECT_EQ(layers, c.layers);
        EXPECT_EQ(muted, c.muted);
    }
    for (const auto &path : velloc::test::sampleAAFFiles()) {
        SCOPED_TRACE(path.string());
        std::optional<AnyDict> tree;
        try {
            tree = walk(path);
        } catch (const std::exception &) {
            continue; // opening failed; the container tests judge that
        }
        for (const AnyDict *track : dictsAt(*tree, "video_tracks"))
            EXPECT_EQ(intAt(*track, "clip_count"),
                      static_cast<std::int64_t>(dictsAt(*track, "clips").size()));
    }
}

// A picture clip names the file it plays, reached through its master mob: each of
// multitrack.aaf's five picture clips plays one of its five linked picture files, and each
// file is played.
TEST(VideoCorpus, PictureClipsNameTheFilesTheyPlay) {
    if (velloc::test::samplesDir().empty())
        GTEST_SKIP() << "no sample folder";
    auto document = AAFDocument::open(
        (velloc::test::samplesDir() / "otio-adapter/tests/sample_data/multitrack.aaf").string(),
        std::make_shared<DiagnosticsSink>());
    AnyDict tree = buildWalkerDictionary(*document);
    std::set<std::string> linked, played;
    for (const AnyDict *source : dictsAt(tree, "linked_sources"))
        if (textAt(*source, "kind") == "video")
            linked.insert(textAt(*dictAt(*source, "source_mob_id"), "hex"));
    for (const AnyDict *track : dictsAt(tree, "video_tracks"))
        for (const AnyDict *clip : dictsAt(*track, "clips")) {
            const AnyDict *file = dictAt(*clip, "file_mob_id");
            ASSERT_NE(file, nullptr) << textAt(*clip, "name");
            // The file, not the master the clip names.
            EXPECT_NE(textAt(*file, "hex"), textAt(*dictAt(*clip, "mob_id"), "hex"));
            played.insert(textAt(*file, "hex"));
        }
    EXPECT_EQ(linked.size(), 5u);
    EXPECT_EQ(played, linked);
}
