// Picture tracks: which slots are picture slots, their lengths, the clips of
// each layer with transitions, effects, speed ratios and speed maps, and
// searches that stay bounded on damaged object graphs.
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/walk/VideoTracks.h"
#include "support/VideoBuilder.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace velloc::test;

namespace {

// One composition built with the video builders, walked on demand.
struct VideoFixture {
    // Members are set up in the order they are declared. The video builder and the composition are
    // both made from `file`, so it has to stay first.
    AafFileBuilder file;
    VideoBuilder video{file};
    AafObject composition = file.addCompositionMob(testMobID(1), "Edit");

    // Writes the builder's present state to a temporary file, opens it and walks the one
    // composition. Tests may add slots and clips in any order until they call this; later
    // additions need another call. The temporary file stays in scope until the walk is done, and
    // the records are returned by value.
    std::vector<AnyDict> walk() {
        TempAafFile tmp(file.bytes());
        auto document = AAFDocument::open(tmp.string(), std::make_shared<DiagnosticsSink>());
        WalkContext context(document);
        auto compositions = document->compositionMobs();
        if (compositions.empty()) {
            ADD_FAILURE() << "no composition";
            return {};
        }
        return VideoTracks(context).videoTracks(*compositions.front());
    }
};

const AnyValue &at(const AnyDict &record, std::string_view key) {
    static const AnyValue missing = AnyValue::text("<missing key>");
    const AnyValue *value = record.find(key);
    EXPECT_NE(value, nullptr) << key;
    return value ? *value : missing;
}

std::int64_t integer(const AnyDict &record, std::string_view key) {
    const auto *i = at(record, key).asInt();
    EXPECT_NE(i, nullptr) << key;
    // A value no test expects, so that the comparison fails too instead of matching by chance.
    return i ? i->value : -999999;
}

std::string text(const AnyDict &record, std::string_view key) {
    const auto *t = at(record, key).asText();
    EXPECT_NE(t, nullptr) << key;
    return t ? *t : "<not text>";
}

double number(const AnyDict &record, std::string_view key) {
    const auto *f = at(record, key).asFloat();
    EXPECT_NE(f, nullptr) << key;
    return f ? f->value : -999999;
}

// True only for a key that is present and holds null; leaving the key out is a failure.
bool isNull(const AnyDict &record, std::string_view key) {
    return at(record, key).isNull();
}

// The result refers into `record`, or to a static empty record on failure, so the record must
// outlive it.
const AnyDict &dict(const AnyDict &record, std::string_view key) {
    static const AnyDict empty;
    const auto *d = at(record, key).asDict();
    EXPECT_NE(d, nullptr) << key;
    return d ? *d : empty;
}

// Items that are not dictionaries are dropped, so the size of the result counts only the
// dictionaries in the list.
std::vector<AnyDict> dicts(const AnyDict &record, std::string_view key) {
    std::vector<AnyDict> out;
    const auto *list = at(record, key).asList();
    EXPECT_NE(list, nullptr) << key;
    if (list)
        for (const auto &item : *list)
            if (const auto *d = item.asDict())
                out.push_back(*d);
    return out;
}

// The parts are compared as stored, so 2/4 would not equal 1/2.
std::pair<std::int64_t, std::int64_t> ratio(const AnyDict &record) {
    return {integer(record, "num"), integer(record, "den")};
}

} // namespace

// Of four slots, the second and fourth are picture. Tracks are numbered 1 and 2 among the picture
// slots alone, while the physical index counts all slots from 0, giving 1 and 3. The slot id is a
// third number, read from the slot itself.
TEST(VideoTracks, OnlyPictureSlotsAreNumberedWithTheirSlotIndex) {
    VideoFixture f;
    f.video.segment(f.video.slot(f.composition, 1), "Timecode", 100, f.video.timecodeDef);
    AafObject v1 = f.video.pictureSequence(f.composition, 2, 0, "V1");
    f.video.segment(f.video.slot(f.composition, 3, "A1"), "Sequence", 0, f.video.soundDef);
    // This slot has no name, which must come out as null, and its own edit rate, which must be
    // kept as 30000/1001 and not rounded.
    AafObject v2slot = f.video.slot(f.composition, 4, std::nullopt, {30000, 1001});
    // The sequence has no components to add up, so the expected track length is its own 77.
    f.video.segment(v2slot, "Sequence", 77);
    // Mob 9 is not in the file, but the clip that names it still counts.
    f.video.addClip(v1, 40, testMobID(9));

    auto tracks = f.walk();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(integer(tracks[0], "number"), 1);
    EXPECT_EQ(integer(tracks[0], "slot_id"), 2);
    EXPECT_EQ(integer(tracks[0], "physical_slot_index"), 1);
    EXPECT_EQ(text(tracks[0], "name"), "V1");
    EXPECT_EQ(text(tracks[0], "kind"), "video");
    EXPECT_EQ(ratio(dict(tracks[0], "edit_rate")), std::make_pair(std::int64_t{25}, std::int64_t{1}));
    EXPECT_EQ(integer(tracks[0], "clip_count"), 1);
    EXPECT_EQ(dicts(tracks[0], "clips").size(), 1u);

    EXPECT_EQ(integer(tracks[1], "number"), 2);
    EXPECT_EQ(integer(tracks[1], "physical_slot_index"), 3);
    EXPECT_TRUE(isNull(tracks[1], "name"));
    EXPECT_EQ(integer(tracks[1], "length_edit_units"), 77);
    EXPECT_EQ(ratio(dict(tracks[1], "edit_rate")), std::make_pair(std::int64_t{30000}, std::int64_t{1001}));
    EXPECT_EQ(integer(tracks[1], "clip_count"), 0);
    EXPECT_TRUE(dicts(tracks[1], "clips").empty());
}

TEST(VideoTracks, PictureDataDefinitionNames) {
    // Case is ignored and one known prefix is dropped, after which the whole name must match.
    // "PictureWithSound" fails because more text follows, and the last name because a second
    // prefix is left over.
    const std::pair<const char *, bool> cases[] = {
        {"Picture", true},
        {"DataDef_Picture", true},
        {"ContainerDef_Picture", true},
        {"PICTURE", true},
        {"PictureWithSound", false},
        {"DataDef_Sound", false},
        {"DataDef_ContainerDef_Picture", false},
    };
    for (auto [name, picture] : cases) {
        VideoFixture f;
        f.video.segment(f.video.slot(f.composition, 1), "Sequence", 10, f.video.dataDef(name));
        EXPECT_EQ(f.walk().size(), picture ? 1u : 0u) << name;
    }
}

// [Filler 10, SourceClip 20, Transition 5, SourceClip 30]: the transition
// overlaps both clips, so the second starts 5 earlier and the track is 55 long.
TEST(VideoTracks, SequenceClipsWithTransitionAndTrackLength) {
    // The filler covers 0 to 10 and the first clip 10 to 30. The transition pulls the position
    // back by 5, so the second clip covers 25 to 55.
    VideoFixture f;
    f.file.addMasterMob(testMobID(7), "Shot 7");
    AafObject seq = f.video.pictureSequence(f.composition, 1);
    f.video.component(seq, "Filler", 10);
    f.video.addClip(seq, 20, testMobID(7), 2, 300);
    f.video.component(seq, "Transition", 5);
    f.video.addClip(seq, 30, testMobID(8), 1, 0);

    auto tracks = f.walk();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(integer(tracks[0], "length_edit_units"), 55);
    EXPECT_EQ(integer(tracks[0], "clip_count"), 2);
    auto clips = dicts(tracks[0], "clips");
    ASSERT_EQ(clips.size(), 2u);

    EXPECT_EQ(integer(clips[0], "layer"), 0);
    EXPECT_EQ(text(clips[0], "name"), "Shot 7");
    EXPECT_EQ(integer(clips[0], "timeline_start_edit_units"), 10);
    // The overlap does not shorten the clip: it keeps its full 20 units, and the transition is
    // reported separately.
    EXPECT_EQ(integer(clips[0], "length_edit_units"), 20);
    EXPECT_EQ(integer(clips[0], "source_start_edit_units"), 300);
    EXPECT_EQ(text(dict(clips[0], "mob_id"), "raw"), testMobID(7).urn());
    EXPECT_EQ(integer(clips[0], "slot_id"), 2);
    EXPECT_TRUE(isNull(clips[0], "operation_raw_name"));
    EXPECT_TRUE(isNull(clips[0], "speed_ratio"));
    EXPECT_TRUE(isNull(clips[0], "speed_map"));
    EXPECT_TRUE(isNull(clips[0], "transition_in_edit_units"));
    // The single transition appears on both neighbours, as the way out of the first clip and the
    // way into the second. The outer ends, with no transition, stay null.
    EXPECT_EQ(integer(clips[0], "transition_out_edit_units"), 5);

    EXPECT_TRUE(isNull(clips[1], "name")); // its mob is not in the file
    // The id comes from the clip itself, so it is reported even though the mob's name cannot be
    // found.
    EXPECT_EQ(text(dict(clips[1], "mob_id"), "raw"), testMobID(8).urn());
    EXPECT_EQ(integer(clips[1], "timeline_start_edit_units"), 25);
    EXPECT_EQ(integer(clips[1], "transition_in_edit_units"), 5);
    EXPECT_TRUE(isNull(clips[1], "transition_out_edit_units"));
}

TEST(VideoTracks, ConstantSpeedRatioUnderANamedEffect) {
    // The AAF name of the parameter, and the spelling Media Composer writes.
    for (const char *parameter : {"Speed Ratio", "SpeedRatio"}) {
        VideoFixture f;
        AafObject seq = f.video.pictureSequence(f.composition, 1);
        AafObject group = f.video.component(seq, "OperationGroup", 48);
        f.video.operation(group, "M");
        // A second constant ratio placed ahead of the speed: a search that took the first ratio
        // without looking at the parameter's name would report 3/1.
        f.video.constantRatio(group, "Pan", {3, 1});
        f.video.constantRatio(group, parameter, {1, 2});
        // The input is 24 long and the group 48, as fits half speed. The two lengths differ so
        // that the check below shows which one is reported.
        f.video.clip(f.video.input(group, "SourceClip", 24), testMobID(3));

        auto tracks = f.walk();
        ASSERT_EQ(tracks.size(), 1u);
        auto clips = dicts(tracks[0], "clips");
        ASSERT_EQ(clips.size(), 1u) << parameter;
        EXPECT_EQ(text(clips[0], "operation_raw_name"), "M");
        EXPECT_EQ(integer(clips[0], "length_edit_units"), 48); // the group's Length
        EXPECT_EQ(ratio(dict(clips[0], "speed_ratio")), std::make_pair(std::int64_t{1}, std::int64_t{2}))
            << parameter;
        EXPECT_TRUE(isNull(clips[0], "speed_map"));
    }
}

TEST(VideoTracks, SpeedMapPointsTangentsAndBaseFrame) {
    VideoFixture f;
    AafObject seq = f.video.pictureSequence(f.composition, 1);
    // The first point sets only one half of each tangent, so the other half must be filled with 0.
    // The last carries a different base frame and only an outgoing tangent, given as an integer.
    std::vector<SpeedPoint> points{
        SpeedPoint({0, 1}, {1, 2},
                   {rationalProperty("PP_BASE_FRAME_U", 12), rationalProperty("PP_IN_TANGENT_POS_U", -2),
                    rationalProperty("PP_OUT_TANGENT_VAL_U", 1, 3), int32Property("PP_TANGENT_MODE_U", 1)}),
        // Not rational times or values: skipped.
        SpeedPoint({5, 1}, {1, 1}).withRawTime(enc::i32(5)),
        SpeedPoint({6, 1}, {1, 1}).withRawValue(enc::indirect(typedefID("01010700"), enc::i32(1))),
        SpeedPoint({8, 1}, {2, 1},
                   {rationalProperty("PP_BASE_FRAME_U", 99), int32Property("PP_OUT_TANGENT_POS_U", 4)}),
    };
    f.video.timeWarp(seq, 16, {1, 1}, testMobID(4), points, "AvidCubicInterpolator");

    auto tracks = f.walk();
    ASSERT_EQ(tracks.size(), 1u);
    auto clips = dicts(tracks[0], "clips");
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(text(clips[0], "operation_raw_name"), "Motion Control");
    const AnyDict &map = dict(clips[0], "speed_map");
    // Compared as a list, so the order of the keys counts as well as their names.
    EXPECT_EQ(map.keys(), (std::vector<std::string>{"interpolation_raw_name", "base_frame", "points"}));
    EXPECT_EQ(text(map, "interpolation_raw_name"), "AvidCubicInterpolator");
    // The first point says 12 and the last 99; the earlier one wins.
    EXPECT_EQ(number(map, "base_frame"), 12.0); // the first found
    auto written = dicts(map, "points");
    // Of four points the two middle ones are dropped, one for its time and one for its value. The
    // others keep their order, at times 0 and 8.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(ratio(dict(written[0], "time")), std::make_pair(std::int64_t{0}, std::int64_t{1}));
    EXPECT_EQ(ratio(dict(written[0], "value")), std::make_pair(std::int64_t{1}, std::int64_t{2}));
    EXPECT_EQ(number(dict(written[0], "in_tangent"), "pos"), -2.0);
    EXPECT_EQ(number(dict(written[0], "in_tangent"), "val"), 0.0);
    EXPECT_EQ(number(dict(written[0], "out_tangent"), "pos"), 0.0);
    // The stored 1/3 is compared exactly with nine decimals, so the walk has to round it.
    EXPECT_EQ(number(dict(written[0], "out_tangent"), "val"), 0.333333333);
    EXPECT_EQ(ratio(dict(written[1], "time")), std::make_pair(std::int64_t{8}, std::int64_t{1}));
    // With neither incoming property on this point the key is left out altogether, unlike the
    // first point, where a missing half becomes 0.
    EXPECT_FALSE(written[1].contains("in_tangent"));
    EXPECT_EQ(number(dict(written[1], "out_tangent"), "pos"), 4.0);
}

// Nested effects: the outermost named operation is reported; the speed map is
// looked for in the outer group's parameters first, then in its inputs.
TEST(VideoTracks, NestedEffectsReportOuterNameAndFirstSpeedMap) {
    // The maps differ in length, two points against one, so the number of points shows which map
    // was reported.
    const std::vector<SpeedPoint> slow{SpeedPoint({0, 1}, {1, 2}), SpeedPoint({10, 1}, {1, 2})};
    const std::vector<SpeedPoint> fast{SpeedPoint({0, 1}, {2, 1})};
    for (bool outerHasMap : {false, true}) {
        VideoFixture f;
        AafObject seq = f.video.pictureSequence(f.composition, 1);
        AafObject outer = f.video.component(seq, "OperationGroup", 20);
        f.video.operation(outer, "Outer");
        if (outerHasMap)
            f.video.varying(outer, "PARAM_SPEED_MAP_U", "LinearInterp", fast);
        // Present in both rounds. When the outer group has no speed map, this one must be passed
        // over so that the search goes on to the inner group.
        f.video.varying(outer, "PARAM_SPEED_OFFSET_MAP_U", "LinearInterp", fast); // not a speed map
        AafObject inner = f.video.input(outer, "OperationGroup", 20);
        f.video.operation(inner, "Inner");
        // This map has no interpolation name, and its points carry no base frame. It is still
        // reported, with a null name and a base frame of 0.
        f.video.varying(inner, "PARAM_SPEED_MAP_U", std::nullopt, slow);
        f.video.clip(f.video.input(inner, "SourceClip", 20), testMobID(5));

        auto tracks = f.walk();
        ASSERT_EQ(tracks.size(), 1u);
        auto clips = dicts(tracks[0], "clips");
        ASSERT_EQ(clips.size(), 1u);
        EXPECT_EQ(text(clips[0], "operation_raw_name"), "Outer");
        const AnyDict &map = dict(clips[0], "speed_map");
        auto points = dicts(map, "points");
        if (outerHasMap) {
            EXPECT_EQ(text(map, "interpolation_raw_name"), "LinearInterp");
            ASSERT_EQ(points.size(), 1u);
        } else {
            EXPECT_TRUE(isNull(map, "interpolation_raw_name"));
            EXPECT_EQ(number(map, "base_frame"), 0.0);
            ASSERT_EQ(points.size(), 2u);
        }
    }
}

// Two layers each start at 0; a nested scope inside a sequence contributes
// only its last layer, and moves the position by its own Length.
TEST(VideoTracks, NestedScopeLayers) {
    // In the base layer the first clip covers 0 to 60, the inner scope 60 to 90 and the last clip
    // 90 to 100. The upper layer starts again at 0, so its clip follows the filler at 5.
    VideoFixture f;
    AafObject scope = f.video.segment(f.video.slot(f.composition, 1), "NestedScope", 100);
    AafObject base = f.video.layer(scope, "Sequence", 100);
    f.video.addClip(base, 60, testMobID(11));
    AafObject inner = f.video.component(base, "NestedScope", 30);
    f.video.addClip(f.video.layer(inner, "Sequence", 30), 30, testMobID(12)); // hidden layer
    f.video.addClip(f.video.layer(inner, "Sequence", 30), 30, testMobID(13)); // top layer
    f.video.addClip(base, 10, testMobID(14));
    AafObject top = f.video.layer(scope, "Sequence", 100);
    f.video.component(top, "Filler", 5);
    f.video.addClip(top, 50, testMobID(15));

    auto tracks = f.walk();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(integer(tracks[0], "length_edit_units"), 100);
    auto clips = dicts(tracks[0], "clips");
    ASSERT_EQ(clips.size(), 4u);
    // Layer, start and mob of each clip, in the order listed: the whole base layer comes before
    // the upper one. Mob 12 is missing because mob 13 lies above it in the inner scope.
    const std::tuple<std::int64_t, std::int64_t, MobID> expected[] = {
        {0, 0, testMobID(11)}, {0, 60, testMobID(13)}, {0, 90, testMobID(14)}, {1, 5, testMobID(15)}};
    for (std::size_t i = 0; i < clips.size(); ++i) {
        auto [layer, start, mob] = expected[i];
        EXPECT_EQ(integer(clips[i], "layer"), layer) << i;
        EXPECT_EQ(integer(clips[i], "timeline_start_edit_units"), start) << i;
        EXPECT_EQ(text(dict(clips[i], "mob_id"), "raw"), mob.urn()) << i;
    }
}

// A damaged index stream can list one element many times, so one stored
// object is met through every path of a deep chain: 2^31 paths here. The
// searches visit each object once and return at once.
TEST(VideoTracks, RepeatedStoragesAreSearchedOnce) {
    VideoFixture f;
    AafObject seq = f.video.pictureSequence(f.composition, 1);
    AafObject group = f.video.component(seq, "OperationGroup", 10);
    f.video.operation(group, "Outer");
    f.video.clip(f.video.input(group, "SourceClip", 10), testMobID(6)); // found after the chain
    // The chain: the group's first input, repeated; each level an effect over
    // its own input repeated, down to a filler. No clip and no speed map in it.
    AafObject level = group;
    // Holds the parent at each level, the outer group first and then 30 nested effects. The filler
    // at the bottom has no inputs to repeat, so it is not kept.
    std::vector<AafObject> chain;
    for (int depth = 0; depth < 31; ++depth) {
        AafObject next = f.video.input(level, depth == 30 ? "Filler" : "OperationGroup", 10);
        chain.push_back(level);
        level = next;
    }
    // Every level but the outer one lists its one input twice; the outer one
    // lists the chain twice before the clip.
    for (std::size_t i = 1; i < chain.size(); ++i)
        chain[i].setIndexStream(0x0B02, vectorIndexBytes({0, 0}));
    // The indices follow the order in which inputs were added: the clip is 0 and the chain 1.
    // Listing the chain twice doubles the 2^30 paths made by the 30 levels below, and with the
    // clip last, the search has to get through the chain before it finds it.
    group.setIndexStream(0x0B02, vectorIndexBytes({1, 1, 0}));
    // Sequences nested 40 deep, each listing its inner sequence twice.
    AafObject nested = f.video.component(seq, "Sequence", 10);
    // Each of the 40 levels doubles the paths again, so the clip at the bottom could be reached in
    // 2^40 ways.
    for (int depth = 0; depth < 40; ++depth) {
        AafObject inner = f.video.component(nested, "Sequence", 10);
        nested.setIndexStream(0x1001, vectorIndexBytes({0, 0}));
        nested = inner;
    }
    f.video.addClip(nested, 10, testMobID(6));

    auto tracks = f.walk();
    ASSERT_EQ(tracks.size(), 1u);
    auto clips = dicts(tracks[0], "clips");
    // One clip for the effect and one for the nested sequences: the innermost clip is listed once,
    // however many paths lead to it.
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(text(clips[0], "operation_raw_name"), "Outer");
    EXPECT_TRUE(isNull(clips[0], "speed_map"));
    // The nested sequences begin where the effect, 10 long, ends, and the repeated entries do not
    // move the clip any further.
    EXPECT_EQ(integer(clips[1], "timeline_start_edit_units"), 10);
}
