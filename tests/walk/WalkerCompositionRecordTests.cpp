// The compositions list, the chosen composition's record with its dominant
// sample rate, the no-composition diagnostic and the closing diagnostics list.
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/walk/AudioTracks.h"
#include "Corvane/walk/CompositionRecords.h"
#include "support/DiagnosticPrinting.h"
#include "support/EssenceBuilder.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace velloc::test;

namespace {

// The MobID under which the tests add the composition they look up again. composition() defaults
// to it, so a fixture that stores its composition under another ID has to pass that ID.
const MobID kComp = testMobID(10);

// Looks the mob up by ID and narrows it to CompositionMob. The cast gives null for a mob of
// another class, and the record tests dereference the result unchecked, so their fixture must have
// added a composition under this ID first.
std::shared_ptr<CompositionMob> composition(const OpenedFixture &f, const MobID &id = kComp) {
    return std::dynamic_pointer_cast<CompositionMob>(f.document->mob(id));
}

// A Sound slot whose segment is a Sequence of the given lengths; a negative
// length stands for a Transition of that magnitude.
AafObject soundSequenceSlot(AafFileBuilder &file, const DataDefs &defs, AafObject mob, std::uint32_t slotID,
                            std::int64_t sequenceLength, std::vector<std::int64_t> parts) {
    // The slot runs at 48000/1, which the length test expects back as the rate of both start and
    // length.
    AafObject slot = addTimelineSlot(file, mob, slotID, 48000, 1);
    AafObject sequence = slot.strongRef(0x4803, "Segment-4803", "Sequence");
    // The sequence's own length is written separately from its parts, so a case can store 0 here
    // and leave the parts to give the length.
    setComponent(file, sequence, defs.sound, sequenceLength);
    for (std::int64_t p : parts) {
        // The sign picks the class and is then dropped: -10 becomes a Transition whose stored
        // length is 10, and 40 a Filler of length 40.
        AafObject c = sequence.append(0x1001, "Components-1001", p < 0 ? "Transition" : "Filler");
        setComponent(file, c, defs.sound, p < 0 ? -p : p);
    }
    return slot;
}

} // namespace

TEST(CompositionSummaries, ListsCompositionsAndMarksTheChosenOne) {
    AafFileBuilder file;
    addDataDefs(file);
    AafObject a = file.addCompositionMob(kComp, "Main", usage::topLevel());
    file.addSlot(a, 1);
    file.addSlot(a, 2);
    // The empty name and the missing usage code must both come out as null in the summary, not as
    // empty text.
    file.addCompositionMob(testMobID(11), "");
    // A MasterMob is a mob too, but the summaries pass over it: three mobs are added and two
    // entries are expected.
    file.addMasterMob(testMobID(12), "Not a composition");
    auto f = openFixture(file);
    auto chosen = composition(f);
    // Without this check a failed lookup would hand null to compositionSummaries, which marks no
    // entry, and the is_topmost check would fail for a misleading reason.
    ASSERT_TRUE(chosen);
    auto list = CompositionRecords::compositionSummaries(*f.document, chosen.get());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(textField(list[0], "name"), "Main");
    EXPECT_EQ(textField(list[0], "usage_code"), "Usage_TopLevel");
    EXPECT_EQ(intField(list[0], "slot_count"), 2);
    EXPECT_EQ(field(list[0], "is_topmost"), AnyValue::boolean(true));
    EXPECT_EQ(field(list[1], "name"), AnyValue::null());
    EXPECT_EQ(field(list[1], "usage_code"), AnyValue::null());
    EXPECT_EQ(field(list[1], "is_topmost"), AnyValue::boolean(false));
    // With no chosen composition the list is still made, and the entry marked above is now
    // unmarked.
    EXPECT_EQ(field(CompositionRecords::compositionSummaries(*f.document, nullptr)[0], "is_topmost"),
              AnyValue::boolean(false));
}

TEST(CompositionRecord, LengthFromTheLongestSoundSlot) {
    struct Case {
        const char *name;
        // The first number is the Sequence's own length, the vector holds its components in order,
        // and a negative part is a Transition as in soundSequenceSlot.
        std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> slots; // (segment length, parts)
        std::int64_t length;
    };
    // The transition case works out as 40 - 10 + 60 = 90, because the sequence's own length is 0
    // and the parts decide. In the second case the sequences give 100 and 101 themselves, and the
    // larger one is the length of the composition.
    const std::vector<Case> cases = {
        {"equal lengths keep the first", {{100, {}}, {100, {}}}, 100},
        {"a longer later slot wins", {{100, {}}, {101, {}}}, 101},
        {"a sequence of length 0 sums its parts", {{0, {40, 60}}}, 100},
        // A Transition overlaps its neighbours: its length is subtracted.
        {"a transition is subtracted", {{0, {40, -10, 60}}}, 90},
        {"no sound slot", {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AafFileBuilder file;
        DataDefs defs = addDataDefs(file);
        AafObject comp = file.addCompositionMob(kComp, "Cut");
        // Slot IDs run from 1 in the order of the case's list, so "first" and "later" in the case
        // names are also the order of the slots in the file.
        std::uint32_t id = 1;
        for (const auto &[length, parts] : c.slots)
            soundSequenceSlot(file, defs, comp, id++, length, parts);
        auto f = openFixture(file);
        AnyDict r = CompositionRecords::compositionRecord(*composition(f));
        EXPECT_EQ(intField(r, "length_edit_units"), c.length);
        // The rates come from the sound slot. When there is none they are null, while the length
        // and the start are still the integer 0.
        const AnyValue rate = c.slots.empty() ? AnyValue::null() : rationalNode(48000, 1);
        EXPECT_EQ(field(r, "start_edit_rate"), rate);
        EXPECT_EQ(field(r, "length_edit_rate"), rate);
        EXPECT_EQ(intField(r, "start_edit_units"), 0);
        // The record has the same twelve keys with and without a sound slot; missing facts are
        // null or 0, not left out. A key added to the record has to be counted here.
        EXPECT_EQ(r.size(), 12u);
    }
}

// The timeline rate is taken from the timecode slot if that slot has one, and otherwise from the
// picture slot. The cases differ in the timecode slot alone.
TEST(CompositionRecord, TimecodeAndTimelineRate) {
    struct Case {
        const char *name;
        const char *timecodeSlotClass; // null: no timecode slot
        AnyValue timelineRate;
    };
    const std::vector<Case> cases = {
        {"timecode rate first", "TimelineMobSlot", rationalNode(25, 1)},
        {"timecode slot without a rate", "StaticMobSlot", rationalNode(24, 1)},
        {"picture rate without timecode", nullptr, rationalNode(24, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AafFileBuilder file;
        DataDefs defs = addDataDefs(file);
        AafObject comp = file.addCompositionMob(kComp, "Cut");
        // This picture slot is in each case, at 24/1 against the timecode's 25/1, so the expected
        // rate tells which of the two slots was used.
        AafObject picture = addTimelineSlot(file, comp, 1, 24, 1);
        setComponent(file, picture.strongRef(0x4803, "Segment-4803", "Filler"), defs.picture, 10);
        if (c.timecodeSlotClass) {
            AafObject slot = file.addSlot(comp, 2, c.timecodeSlotClass);
            // The rate is written whatever the class of the slot. On a StaticMobSlot it must not
            // count: the timecode's edit_rate is then null and the timeline falls back to the
            // picture's 24/1.
            slot.setRational(0x4B01, 25, 1);
            AafObject tc = slot.strongRef(0x4803, "Segment-4803", "Timecode");
            setComponent(file, tc, defs.timecode, 10);
            // The start and the frame rate belong to the Timecode segment, not to its slot, so
            // both are expected even when the slot gives no rate.
            tc.setInt64(0x1501, 90000);
            tc.setUInt16(0x1502, 25);
        }
        auto f = openFixture(file);
        AnyDict r = CompositionRecords::compositionRecord(*composition(f));
        EXPECT_EQ(field(r, "timeline_edit_rate"), c.timelineRate);
        const AnyDict *tc = dictField(r, "timecode");
        ASSERT_NE(tc, nullptr);
        if (!c.timecodeSlotClass) {
            // Without a timecode the record still holds a dictionary, with "present" as its single
            // key. A reader must look at that key before the others.
            EXPECT_EQ(tc->size(), 1u);
            EXPECT_EQ(field(*tc, "present"), AnyValue::boolean(false));
            continue;
        }
        EXPECT_EQ(field(*tc, "present"), AnyValue::boolean(true));
        EXPECT_EQ(intField(*tc, "start_edit_units"), 90000);
        EXPECT_EQ(intField(*tc, "fps"), 25);
        EXPECT_EQ(field(*tc, "is_drop_frame"), AnyValue::boolean(false));
        // The std::string makes this a comparison of text; two const char pointers would be
        // compared by address.
        EXPECT_EQ(field(*tc, "edit_rate"), std::string(c.timecodeSlotClass) == "TimelineMobSlot"
                                               ? rationalNode(25, 1)
                                               : AnyValue::null());
    }
}

TEST(CompositionRecord, EdgeCodesAndComments) {
    AafFileBuilder file;
    DataDefs defs = addDataDefs(file);
    AafObject comp = file.addCompositionMob(kComp, "Cut");
    addUserComment(comp, "Note", "final");
    // An edge code has neither a slot ID nor a rate of its own; the 7 and the 24/1 given here are
    // expected in its record.
    AafObject slot = addTimelineSlot(file, comp, 7, 24, 1);
    AafObject sequence = slot.strongRef(0x4803, "Segment-4803", "Sequence");
    setComponent(file, sequence, defs.picture, 20);
    // Other components around the edge codes are passed over.
    AafObject leading = sequence.append(0x1001, "Components-1001", "Filler");
    setComponent(file, leading, defs.picture, 3);
    AafObject edge = sequence.append(0x1001, "Components-1001", "EdgeCode");
    setComponent(file, edge, defs.picture, 20);
    edge.setInt64(0x0401, 1234);
    // The header bytes come out as a list of integers. The 255 shows that they are read unsigned,
    // since a signed byte would give -1.
    edge.set(0x0404, Bytes{1, 2, 255});
    AafObject between = sequence.append(0x1001, "Components-1001", "SourceClip");
    setComponent(file, between, defs.picture, 4);
    // This edge code has neither start nor header. It must still be listed, with start 0 and a
    // null header, so the two absent values are not treated alike.
    AafObject bare = sequence.append(0x1001, "Components-1001", "EdgeCode");
    setComponent(file, bare, defs.picture, 5);
    auto f = openFixture(file);
    AnyDict r = CompositionRecords::compositionRecord(*composition(f));
    const AnyList &edges = *field(r, "edge_codes").asList();
    // Two of the four components are edge codes, and they are listed in the order of the sequence.
    ASSERT_EQ(edges.size(), 2u);
    const AnyDict &e = *edges[0].asDict();
    EXPECT_EQ(intField(e, "slot_id"), 7);
    EXPECT_EQ(field(e, "edit_rate"), rationalNode(24, 1));
    EXPECT_EQ(intField(e, "start_edit_units"), 1234);
    EXPECT_EQ(field(e, "header"),
              AnyValue::list({AnyValue::integer(1), AnyValue::integer(2), AnyValue::integer(255)}));
    EXPECT_EQ(intField(e, "length_edit_units"), 20);
    EXPECT_EQ(field(e, "film_kind"), AnyValue::null());
    EXPECT_EQ(field(*edges[1].asDict(), "header"), AnyValue::null());
    EXPECT_EQ(field(*edges[1].asDict(), "start_edit_units"), AnyValue::integer(0));
    ASSERT_EQ(field(r, "user_comments").asList()->size(), 1u);
}

TEST(DominantSampleRate, MostFrequentFirstSeen) {
    // Takes AnyValue rather than integers, so that a case can put null or text where a number is
    // expected.
    auto essence = [](AnyValue rate, AnyValue bits) {
        AnyDict e;
        e.set("sample_rate_hz", std::move(rate));
        e.set("sample_size_bits", std::move(bits));
        return e;
    };
    using V = AnyValue;
    struct Case {
        const char *name;
        std::vector<AnyDict> essences;
        AnyValue hz, rational, bits;
    };
    // Rates and sizes are counted apart from each other. In the second case 96000 occurs twice and
    // wins, while its sizes 0 and null do not count, so the size is the 24 of the other essence.
    // In the tie 48000 and 44100 occur twice each, and 48000 came first. The rate 3000000000 is
    // above 2147483647, so it is kept in Hz but its rational is null.
    const std::vector<Case> cases = {
        {"tie goes to the first seen",
         {essence(V::integer(48000), V::integer(24)), essence(V::integer(44100), V::integer(16)),
          essence(V::integer(44100), V::integer(16)), essence(V::integer(48000), V::integer(24))},
         V::integer(48000),
         rationalNode(48000, 1),
         V::integer(24)},
        {"a later majority wins",
         {essence(V::integer(48000), V::integer(24)), essence(V::integer(96000), V::integer(0)),
          essence(V::integer(96000), V::null())},
         V::integer(96000),
         rationalNode(96000, 1),
         V::integer(24)},
        {"zero, negative and non-integers are not counted",
         {essence(V::integer(0), V::integer(-1)), essence(V::integer(-1), V::text("24")),
          essence(V::null(), V::null())},
         V::integer(0),
         V::null(),
         V::integer(0)},
        // A rate that no signed 32-bit numerator holds has no rational record.
        {"rate beyond int32",
         {essence(V::integer(3000000000), V::integer(16))},
         V::integer(3000000000),
         V::null(),
         V::integer(16)},
        {"no essences", {}, V::integer(0), V::null(), V::integer(0)},
    };
    auto f = openFixture(AafFileBuilder());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The record starts with the values that mean "not known". The cases with nothing to count
        // expect these same values afterwards.
        AnyDict record;
        record.set("dominant_sample_rate_hz", V::integer(0));
        record.set("dominant_sample_rate_rational", V::null());
        record.set("dominant_sample_size_bits", V::integer(0));
        CompositionRecords::applyDominantSampleRate(record, c.essences);
        EXPECT_EQ(field(record, "dominant_sample_rate_hz"), c.hz);
        EXPECT_EQ(field(record, "dominant_sample_rate_rational"), c.rational);
        EXPECT_EQ(field(record, "dominant_sample_size_bits"), c.bits);
    }
    // No values give no result at all, which keeps "nothing counted" apart from a value of 0.
    EXPECT_EQ(CompositionRecords::mostFrequentValue({}, {}), std::nullopt);
    // 5 comes first in the list but has no count, so 7 wins with its count of 1.
    EXPECT_EQ(CompositionRecords::mostFrequentValue({5, 7}, {{7, 1}}),
              7); // a value missing from the map counts 0
}

TEST(NoComposition, DiagnosticAndDiagnosticsList) {
    AafFileBuilder file;
    auto f = openFixture(file);
    WalkContext context(f.document);
    AnyDict tree;
    // The null stands for no chosen composition; attachDiagnostics has to work without one, both
    // here and after the diagnostic is recorded.
    CompositionRecords::attachDiagnostics(context, nullptr, tree);
    EXPECT_FALSE(tree.contains("_diagnostics")); // nothing recorded: no key at all

    // The list is put in the tree first, as it is in the tree that recordNoCompositionFound is
    // handed. It is empty, in line with the count of "0" in the detail.
    tree.set("compositions", AnyValue::list({}));
    CompositionRecords::recordNoCompositionFound(context, tree);
    // The diagnostic goes to the fixture's sink at once; the tree gets it with the next
    // attachDiagnostics call.
    ASSERT_EQ(f.sink->entries().size(), 1u);
    const auto &d = f.sink->entries()[0];
    EXPECT_EQ(d.code, "sequence.none_found");
    EXPECT_EQ(d.at, "");
    EXPECT_EQ(d.message, "no CompositionMob found");
    EXPECT_EQ(d.detail, (DiagnosticDetail{{"composition_count", "0"}}));

    // The same call that left the tree alone before now adds the key, because an entry has been
    // recorded in between.
    CompositionRecords::attachDiagnostics(context, nullptr, tree);
    ASSERT_NE(tree.find("_diagnostics"), nullptr);
    const AnyList &list = *field(tree, "_diagnostics").asList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(textField(*list[0].asDict(), "code"), "sequence.none_found");
}
