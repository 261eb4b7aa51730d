// Fades, static gains and gain automation read from operation-group parameters.
#include "support/CompositionBuilder.h"
#include "support/WalkFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velloc::test;
using namespace corvane;

namespace {

// Builds small AAF files in memory, walks them and checks the fade, static gain and gain
// automation records of the resulting clip. Tests hand a callback to clipUnder, which wraps one
// source clip in one operation group and returns the walked clip as a dictionary; only the group's
// name and parameters differ between cases. Expectations are then read from the clip's fade_in,
// fade_out, static_gain and gain_automation entries. A record that does not apply is still there,
// with present false or kind "none", so tests check those fields and not whether the key exists.
const MobID kComposition = testMobID(1);
const MobID kMaster = testMobID(2);

// The single clip of a track whose segment is one operation group over one
// source clip; `configure` adds the group's parameters.
AnyDict clipUnder(const std::string &operation,
                  const std::function<void(CompositionBuilder &, AafObject)> &configure) {
    // Each call builds and walks its own file, so cases in a loop share no state.
    CompositionBuilder b;
    AafObject comp = b.composition(kComposition, "Edit");
    // The group is 240 edit units long, as is the source clip put under it below. Tests that check
    // a fade's duration rely on this number.
    auto group = b.operationGroup(CompositionBuilder::segmentOf(b.slot(comp, 1)), 240, operation);
    // The parameters are added before the group's input, while the group exists but has no source
    // clip yet. A callback can also add definitions to the file, since it receives the builder as
    // well as the group.
    configure(b, group);
    b.sourceClip(CompositionBuilder::inputsOf(group), 240, kMaster, 1);
    // The clip above refers to this mob by its ID and to its slot 1, so the two must stay in step.
    AafObject master = b.masterMob(kMaster, "Master");
    b.sourceClip(CompositionBuilder::segmentOf(b.slot(master, 1)), 1000);
    WalkFixture f(b.bytes());
    auto tracks = f.tracks();
    // ADD_FAILURE marks the test as failed but does not stop it, and ASSERT macros cannot be used
    // in a function that returns a value. The caller therefore goes on with an empty dictionary.
    if (tracks.size() != 1 || listAt(tracks[0], "clips").size() != 1) {
        ADD_FAILURE() << "expected one track with one clip";
        return {};
    }
    // The clip is returned by value because the tracks it is read from are local and end with this
    // call.
    return dictIn(listAt(tracks[0], "clips"), 0);
}

// The time is a fraction of the curve's length: 0/1 is its start, 1/2 its middle and 1/1 its end.
// The point starts without extra properties; a test that needs tangents assigns them afterwards.
PointSpec point(std::int32_t timeNum, std::int32_t timeDen, IndirectValue value) {
    return PointSpec{timeNum, timeDen, std::move(value), {}};
}

} // namespace

// A Level curve from 0 at the start to 1 at the end, under a group named as a fade in, must fill
// the whole fade record.
TEST(Fades, AudioFadeInRecord) {
    AnyDict clip = clipUnder("Audio Fade In", [](CompositionBuilder &b, AafObject group) {
        b.varyingParameter(
            group, "Level", "LinearInterp",
            {point(0, 1, IndirectValue::rational(0, 1)), point(1, 1, IndirectValue::rational(1, 1))});
    });
    const AnyDict &fade = dictAt(clip, "fade_in");
    // The key list is compared as a vector, so a field that is added, dropped or moved to another
    // place fails here.
    EXPECT_EQ(fade.keys(),
              (std::vector<std::string>{"present", "kind", "duration_edit_units", "raw_flags", "curve_type",
                                        "interpolation", "interpolation_raw_name", "points"}));
    EXPECT_TRUE(boolAt(fade, "present"));
    EXPECT_EQ(textAt(fade, "kind"), "fade_in");
    // The duration is 240, the length clipUnder gives the group, and not a figure taken from the
    // curve's points.
    EXPECT_EQ(intAt(fade, "duration_edit_units"), 240);
    EXPECT_EQ(textAt(fade, "curve_type"), "single_curve");
    // The interpolation is reported twice: as the walker's own word and, below, as the name the
    // file uses.
    EXPECT_EQ(textAt(fade, "interpolation"), "linear");
    EXPECT_EQ(textAt(fade, "interpolation_raw_name"), "LinearInterp");
    const auto &points = listAt(fade, "points");
    // Must be an ASSERT: the lines below index into the list and would run past its end if a point
    // were missing.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_DOUBLE_EQ(numberAt(dictIn(points, 0), "time_norm"), 0.0);
    EXPECT_DOUBLE_EQ(numberAt(dictIn(points, 1), "time_norm"), 1.0);
    EXPECT_DOUBLE_EQ(numberAt(dictIn(points, 1), "value"), 1.0);
    // Each value is given as a floating-point number and as an exact fraction; here 1.0 comes with
    // numerator 1.
    EXPECT_EQ(intAt(dictAt(dictIn(points, 1), "value_rational"), "num"), 1);
    // The other side keeps its record, marked as not present.
    EXPECT_FALSE(boolAt(dictAt(clip, "fade_out"), "present"));
}

// This operation name does not say which way it fades, so the first and last level decide. Zero to
// one is a fade in and one to zero a fade out. The first case starts at 1/2000000000, or
// 0.0000000005, which must still count as zero; 0.2 to 0.8 reaches neither end and gives no fade.
TEST(Fades, MonoAudioDissolveDirectionFromItsLevelCurve) {
    struct Case {
        const char *name;
        IndirectValue first, last;
        bool constantFirst;
        const char *fadeIn, *fadeOut;
    } cases[] = {
        {"rising", IndirectValue::rational(1, 2000000000), IndirectValue::rational(1, 1), false, "fade_in",
         "none"},
        {"falling", IndirectValue::int32(1), IndirectValue::int32(0), false, "none", "fade_out"},
        {"neither", IndirectValue::rational(1, 5), IndirectValue::rational(4, 5), false, "none", "none"},
        {"constant level first", IndirectValue::int32(0), IndirectValue::int32(1), true, "none", "none"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AnyDict clip = clipUnder("Mono Audio Dissolve", [&](CompositionBuilder &b, AafObject group) {
            // The varying curve in this case runs from 0 to 1 and would be a fade in on its own. A
            // constant Level placed before it must stop that, so the order of these two calls
            // matters.
            if (c.constantFirst)
                b.constantParameter(group, "Level", IndirectValue::int32(1));
            b.varyingParameter(group, "Level", "", {point(0, 1, c.first), point(1, 1, c.last)});
        });
        // Both sides are checked in each case, so a fade reported on the wrong side, or on both,
        // is caught.
        EXPECT_EQ(textAt(dictAt(clip, "fade_in"), "kind"), c.fadeIn);
        EXPECT_EQ(textAt(dictAt(clip, "fade_out"), "kind"), c.fadeOut);
    }
}

// Only a rational value under a gain name becomes a static gain.
TEST(Gains, ConstantValuesByKind) {
    struct Case {
        const char *parameter;
        IndirectValue value;
        // Empty when no static gain is expected. A case that sets it must set the fraction below
        // too, because the checks read both without testing the second.
        std::optional<double> constant;
        std::optional<std::pair<std::int64_t, std::int64_t>> rational;
    } cases[] = {
        {"ClipGain", IndirectValue::rational(3, 4), 0.75, std::make_pair(3, 4)},
        {"Amplitude", IndirectValue::rational(-6, -4), 1.5, std::make_pair(3, 2)},
        {"Pan", IndirectValue::rational(1, 2), std::nullopt, std::nullopt}, // not a gain name
        // Integers under gain names are flags and counters, not levels.
        {"PanVol_IsTrimGainEffect", IndirectValue::int32(0), std::nullopt, std::nullopt},
        {"Amplitude", IndirectValue::int32(2), std::nullopt, std::nullopt},
        {"AudioGain", IndirectValue::uint16(7), std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parameter);
        AnyDict clip = clipUnder("Audio Gain", [&](CompositionBuilder &b, AafObject group) {
            b.constantParameter(group, c.parameter, c.value);
        });
        const AnyDict &gain = dictAt(clip, "static_gain");
        // A case without a gain ends here, since the record then has no value worth comparing.
        if (!c.constant) {
            EXPECT_FALSE(boolAt(gain, "present"));
            continue;
        }
        EXPECT_EQ(textAt(gain, "kind"), "constant");
        // A constant has no curve, so its interpolation is "none" and not a default such as
        // "linear".
        EXPECT_EQ(textAt(gain, "interpolation"), "none");
        EXPECT_DOUBLE_EQ(numberAt(gain, "constant_value"), *c.constant);
        // The fraction is expected in lowest terms with a positive denominator: -6/-4 becomes 3/2,
        // which matches the constant 1.5, while 3/4 stays as it is.
        EXPECT_EQ(intAt(dictAt(gain, "constant_value_rational"), "num"), c.rational->first);
        EXPECT_EQ(intAt(dictAt(gain, "constant_value_rational"), "den"), c.rational->second);
    }
}

// Media Composer's clip gain group holds its trim-gain flag before the level
// (MC_Audio_Levels.aaf): the flag is passed over, not taken as a gain of 0.
TEST(Gains, AFlagBeforeTheLevelIsPassedOver) {
    struct Case {
        const char *name;
        std::function<void(CompositionBuilder &, AafObject group)> configure;
        // Empty when the clip must report no static gain.
        std::optional<double> staticGain;
        bool automation;
    } cases[] = {
        {"flag then constant level",
         [](CompositionBuilder &b, AafObject group) {
             b.constantParameter(group, "PanVol_IsTrimGainEffect", IndirectValue::int32(0));
             // 5/4 is the expected 1.25. If the walk stopped at the integer before it, the gain
             // would be 0 or missing.
             b.constantParameter(group, "Amplitude", IndirectValue::rational(5, 4));
         },
         1.25, false},
        {"flag then varying level",
         [](CompositionBuilder &b, AafObject group) {
             b.constantParameter(group, "PanVol_IsTrimGainEffect", IndirectValue::int32(0));
             // A varying level belongs to gain_automation and leaves static_gain empty, even with
             // a constant parameter beside it.
             b.varyingParameter(
                 group, "AvidControlClipRatio", "",
                 {point(0, 1, IndirectValue::rational(1, 1)), point(1, 1, IndirectValue::rational(1, 2))});
         },
         std::nullopt, true},
        {"varying integers under a gain name",
         [](CompositionBuilder &b, AafObject group) {
             // The name contains "Gain", but the points hold only integers, so neither record may
             // be present.
             b.varyingParameter(group, "GainMode", "",
                                {point(0, 1, IndirectValue::int32(1)), point(1, 1, IndirectValue::int32(0))});
         },
         std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AnyDict clip = clipUnder("Audio Gain", c.configure);
        const AnyDict &gain = dictAt(clip, "static_gain");
        // Presence is checked in both directions, so a gain that appears where none is expected
        // also fails.
        EXPECT_EQ(boolAt(gain, "present"), c.staticGain.has_value());
        if (c.staticGain) {
            EXPECT_DOUBLE_EQ(numberAt(gain, "constant_value"), *c.staticGain);
        }
        EXPECT_EQ(boolAt(dictAt(clip, "gain_automation"), "present"), c.automation);
    }
}

// A definition of the object model is known by its AUID whatever the file
// names it; other definitions by their names.
TEST(Gains, WellKnownParametersByTheirAUIDFirst) {
    // The two AUIDs differ only in the last digit of their first group, 1 against 2.
    const AUID amplitude = AUID::fromString("e4962321-2267-11d3-8a4c-0050040ef7d2");
    const AUID pan = AUID::fromString("e4962322-2267-11d3-8a4c-0050040ef7d2");
    struct Case {
        const char *name;
        std::optional<AUID> id; // absent: a test AUID
        const char *defName;
        bool gain;
    } cases[] = {
        {"Amplitude with an empty name", amplitude, "", true},
        {"Amplitude under another name", amplitude, "Clip level", true},
        {"Pan named Amplitude", pan, "Amplitude", false},
        {"a private definition with an empty name", std::nullopt, "", false},
        {"a private definition named Amplitude", std::nullopt, "Amplitude", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AnyDict clip = clipUnder("Audio Gain", [&](CompositionBuilder &b, AafObject group) {
            // The definition is written with the chosen AUID before the parameters that use its
            // name. Cases without an AUID get a test one, which leaves the name as the only thing
            // to go by.
            b.parameterDef(c.defName, c.id.value_or(testAUID(70)));
            // One definition serves both a constant and a varying parameter, so a single case
            // shows that static_gain and gain_automation judge it alike.
            b.constantParameter(group, c.defName, IndirectValue::rational(1, 2));
            b.varyingParameter(
                group, c.defName, "",
                {point(0, 1, IndirectValue::rational(1, 4)), point(1, 1, IndirectValue::rational(1, 1))});
        });
        EXPECT_EQ(boolAt(dictAt(clip, "static_gain"), "present"), c.gain);
        const AnyDict &automation = dictAt(clip, "gain_automation");
        EXPECT_EQ(boolAt(automation, "present"), c.gain);
        if (c.gain) {
            EXPECT_EQ(listAt(automation, "points").size(), 2u);
        }
    }
    // The level of a fade, too.
    AnyDict clip = clipUnder("Audio Fade In", [&](CompositionBuilder &b, AafObject group) {
        // The definition has an empty name, so the fade's level can be recognised only by its
        // AUID, not by the name "Level".
        b.parameterDef("", amplitude);
        b.varyingParameter(
            group, "", "",
            {point(0, 1, IndirectValue::rational(0, 1)), point(1, 1, IndirectValue::rational(1, 1))});
    });
    EXPECT_EQ(listAt(dictAt(clip, "fade_in"), "points").size(), 2u);
}

// An unknown or empty interpolation name falls back to "linear". A known AUID overrides the name:
// "Cubic" gives "log" under the logarithmic AUID, though the same name gives "linear" without it.
TEST(Gains, AutomationInterpolationNamesAndTangents) {
    const AUID logInterp = AUID::fromString("15829ec3-1f24-458a-960d-c65bb23c2aa1");
    const AUID linearInterp = AUID::fromString("5b6c85a4-0ede-11d3-80a9-006008143e6f");
    struct Case {
        const char *interpolation, *expected;
        std::optional<AUID> id; // absent: a test AUID
    } cases[] = {
        {"LogInterp", "log", std::nullopt},
        {"ConstantInterp", "constant", std::nullopt},
        {"Cubic", "linear", std::nullopt},
        {"BSplineInterp", "bspline", std::nullopt},
        {"", "linear", std::nullopt},
        // The object model's definitions by AUID first.
        {"Cubic", "log", logInterp},
        {"PowerInterp", "linear", linearInterp},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.interpolation);
        AnyDict clip = clipUnder("Audio Gain", [&](CompositionBuilder &b, AafObject group) {
            if (c.id)
                b.interpolationDef(c.interpolation, *c.id);
            // The middle of the curve with value 1/3. One property is an incoming tangent value;
            // PP_OTHER is there to show that unrelated properties are passed over.
            PointSpec withTangent = point(1, 2, IndirectValue::rational(1, 3));
            withTangent.properties = {{"PP_IN_TANGENT_VAL_U", IndirectValue::rational(1, 4)},
                                      {"PP_OTHER", IndirectValue::int32(9)}};
            // This point is an integer while the first is a rational, and the curve still counts
            // as automation. It carries only the unrelated property, so it must get no tangent.
            PointSpec noTangent = point(1, 1, IndirectValue::int32(1));
            noTangent.properties = {{"PP_OTHER", IndirectValue::int32(9)}};
            b.varyingParameter(group, "AudioGain", c.interpolation, {withTangent, noTangent});
        });
        const AnyDict &gain = dictAt(clip, "gain_automation");
        EXPECT_EQ(textAt(gain, "kind"), "variable");
        EXPECT_EQ(textAt(gain, "interpolation"), c.expected);
        const auto &points = listAt(gain, "points");
        ASSERT_EQ(points.size(), 2u);
        EXPECT_DOUBLE_EQ(numberAt(dictIn(points, 0), "time_norm"), 0.5);
        // The value is rounded to nine decimals. EXPECT_DOUBLE_EQ allows only a few units in the
        // last place, so an unrounded 1/3 would fail here.
        EXPECT_DOUBLE_EQ(numberAt(dictIn(points, 0), "value"), 0.333333333);
        const AnyDict &in = dictAt(dictIn(points, 0), "in_tangent");
        // The file gives only the tangent's value, 1/4; its missing position is reported as 0.
        EXPECT_DOUBLE_EQ(numberAt(in, "pos"), 0.0);
        EXPECT_DOUBLE_EQ(numberAt(in, "val"), 0.25);
        // A tangent with no property in the file is left out of the point altogether, not written
        // as null or zero.
        EXPECT_FALSE(dictIn(points, 0).contains("out_tangent"));
        EXPECT_FALSE(dictIn(points, 1).contains("in_tangent"));
    }
}
