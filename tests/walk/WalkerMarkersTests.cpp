// Markers of the chosen composition with their users, tracks and colours.
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/walk/AudioTracks.h"
#include "Corvane/walk/MarkerRecords.h"
#include "support/EssenceBuilder.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace velloc::test;

namespace {

// Builds small AAF files with AafFileBuilder, opens them again and compares what
// MarkerRecords::markerRecords returns for one CompositionMob with lists written out by hand. Each
// test adds its slots and markers first, then calls openFixture, and passes the result to
// markers(), which reduces each record to a Marker so that whole lists can be compared and
// printed. The composition is looked up by kComp, so a test must create it under that ID before it
// opens the file. Between them the tests settle which markers are listed, in what order, and how a
// track label is put together.
const MobID kComp = testMobID(30);

// The comment, user, track and colour stay AnyValues so that null can be told from text: a marker
// with nothing to say in a field is expected to hold null there, not empty text.
struct Marker {
    std::int64_t position;
    AnyValue comment, user, track, color;
    friend bool operator==(const Marker &, const Marker &) = default;
    friend std::ostream &operator<<(std::ostream &os, const Marker &m) {
        // Text is tried before dict and every other kind prints as null. This shapes failure
        // messages only; equality is the defaulted member-by-member comparison.
        auto show = [&](const AnyValue &v) {
            if (auto *t = v.asText())
                os << *t;
            else if (auto *d = v.asDict())
                os << "rgb(" << *intField(*d, "r") << "," << *intField(*d, "g") << "," << *intField(*d, "b")
                   << ")";
            else
                os << "null";
            os << " ";
        };
        os << m.position << " ";
        show(m.comment), show(m.user), show(m.track), show(m.color);
        return os;
    }
};

AnyValue rgb(std::int64_t r, std::int64_t g, std::int64_t b) {
    AnyDict c;
    c.set("r", AnyValue::integer(r));
    c.set("g", AnyValue::integer(g));
    c.set("b", AnyValue::integer(b));
    return AnyValue::dict(std::move(c));
}

// Keeps the order in which markerRecords returns the records, since that order is itself under
// test. With a rate, each record's edit_rate must equal it; without one the rate is not looked at.
std::vector<Marker> markers(const OpenedFixture &f, std::optional<AnyValue> rate = std::nullopt) {
    auto comp = std::dynamic_pointer_cast<CompositionMob>(f.document->mob(kComp));
    std::vector<Marker> out;
    for (const AnyDict &m : MarkerRecords::markerRecords(*comp)) {
        // The six keys are the five copied below and edit_rate, so a key added to the records
        // fails here although Marker has no member for it.
        EXPECT_EQ(m.size(), 6u);
        if (rate) {
            EXPECT_EQ(field(m, "edit_rate"), *rate);
        }
        out.push_back({*intField(m, "position_edit_units"), field(m, "comment"), field(m, "user"),
                       field(m, "track"), field(m, "color")});
    }
    return out;
}

AnyValue text(const char *s) {
    return AnyValue::text(s);
}
const AnyValue null;

} // namespace

TEST(Markers, UserTrackAndColour) {
    AafFileBuilder file;
    DataDefs defs = addDataDefs(file);
    // The user and colour properties are set through the ids this call returns, so the definitions
    // have to be added before a marker can be given either.
    MarkerPIDs pids = addMarkerPropertyDefinitions(file.writer);
    AafObject comp = file.addCompositionMob(kComp, "Cut");
    // Tracks: picture slot 1 on V1, sound slot 3 on A2, timecode slot 5 on TC1.
    setComponent(file, addTimelineSlot(file, comp, 1, 24, 1, 1).strongRef(0x4803, "Segment-4803", "Filler"),
                 defs.picture, 10);
    setComponent(file, addTimelineSlot(file, comp, 3, 24, 1, 2).strongRef(0x4803, "Segment-4803", "Filler"),
                 defs.sound, 10);
    setComponent(file, addTimelineSlot(file, comp, 5, 24, 1, 1).strongRef(0x4803, "Segment-4803", "Timecode"),
                 defs.timecode, 10);

    // Event slot on track 2: a comment marker and a marker describing slot 3.
    AafObject events = addEventSequence(file, comp, 1000, defs.descriptive, 24, 1, 2);
    AafObject m1 = addMarker(file, events, "CommentMarker", defs.descriptive, 10, "first");
    m1.setString(pids.user, "ABC");
    // The bytes pair up as 00 e1, 00 24 and 00 01, which read low byte first give 0xe100, 0x2400
    // and 0x0100, the colour of the first expected record.
    m1.set(pids.color, Bytes{0x00, 0xe1, 0x00, 0x24, 0x00, 0x01}); // red, little-endian components
    AafObject m2 = addMarker(file, events, "DescriptiveMarker", defs.descriptive, 20, "");
    // Property 0x6102 holds the ID of the slot that a DescriptiveMarker describes, here the sound
    // slot 3. The empty comment and the empty user of this marker are both expected as null.
    m2.set(0x6102, enc::u32(3));
    m2.setString(pids.user, "");
    m2.set(pids.color, Bytes{1, 2, 3, 4, 5}); // too short for a colour
    // Event slots without a track number take the described slot's.
    AafObject unnumbered = addEventSequence(file, comp, 1001, defs.descriptive, 24, 1, std::nullopt);
    addMarker(file, unnumbered, "DescriptiveMarker", defs.descriptive, 30, "picture")
        .set(0x6102, enc::u32(1));
    addMarker(file, unnumbered, "DescriptiveMarker", defs.descriptive, 31, "timecode")
        .set(0x6102, enc::u32(5));
    addMarker(file, unnumbered, "CommentMarker", defs.descriptive, 32, "no track");
    // No slot has ID 77: the marker is still listed, only its track is null.
    addMarker(file, unnumbered, "DescriptiveMarker", defs.descriptive, 33, "unknown slot")
        .set(0x6102, enc::u32(77));
    // An event slot numbered after the picture track it annotates, describing slot 1.
    AafObject fifth = addEventSequence(file, comp, 1002, defs.descriptive, 24, 1, 5);
    // The label takes its number from the event slot and its letter from the described slot:
    // number 5 and a picture slot give V5, although slot 1 itself is on V1.
    addMarker(file, fifth, "DescriptiveMarker", defs.descriptive, 40, "V5").set(0x6102, enc::u32(1));
    // A timeline slot of descriptive metadata holds markers with lengths
    // (as Media Composer writes them): they are listed, with no track, since
    // the slot's number counts the editor's own tracks.
    AafObject timeline = addTimelineSlot(file, comp, 2000, 24, 1, 9);
    AafObject seq = timeline.strongRef(0x4803, "Segment-4803", "Sequence");
    setComponent(file, seq, defs.descriptive, 10);
    addMarker(file, seq, "CommentMarker", defs.descriptive, 50, "marker track");
    // A marker inside a sound track's Sequence is no marker of the composition.
    AafObject soundSlot = addTimelineSlot(file, comp, 2001, 24, 1, 3);
    AafObject soundSeq = soundSlot.strongRef(0x4803, "Segment-4803", "Sequence");
    setComponent(file, soundSeq, defs.sound, 10);
    addMarker(file, soundSeq, "CommentMarker", defs.descriptive, 60, "not listed");

    auto f = openFixture(file);
    // Positions rise together with slot IDs here, so this list cannot tell slot order from time
    // order; SlotOrderAndDuplicateSlotIDs does that.
    const std::vector<Marker> expected = {
        {10, text("first"), text("ABC"), text("A2"), rgb(0xe100, 0x2400, 0x0100)},
        {20, null, null, text("A2"), null},
        {30, text("picture"), null, text("V1"), null},
        {31, text("timecode"), null, text("TC1"), null},
        {32, text("no track"), null, null, null},
        {33, text("unknown slot"), null, null, null},
        {40, text("V5"), null, text("V5"), null},
        {50, text("marker track"), null, null, null},
    };
    EXPECT_EQ(markers(f, rationalNode(24, 1)), expected);
}

TEST(Markers, UserPropertyNamesAndMissingDefinitions) {
    for (const char *name : {"CommentMarkerUSer", "CommentMarkerUser", "SomethingElse"}) {
        SCOPED_TRACE(name);
        AafFileBuilder file;
        DataDefs defs = addDataDefs(file);
        MarkerPIDs pids = addMarkerPropertyDefinitions(file.writer, name);
        AafObject comp = file.addCompositionMob(kComp);
        AafObject events = addEventSequence(file, comp, 1, defs.descriptive, 25, 1, 1);
        AafObject m = addMarker(file, events, "CommentMarker", defs.descriptive, 0, "x");
        m.setString(pids.user, "editor");
        auto f = openFixture(file);
        auto list = markers(f, rationalNode(25, 1));
        ASSERT_EQ(list.size(), 1u);
        // The user is written to all three files; only the name of its property definition
        // differs. Both spellings of the first two names are accepted, and under the third the
        // value is not taken for a user.
        EXPECT_EQ(list[0].user, std::string(name) == "SomethingElse" ? null : text("editor"));
        // A CommentMarker describes no slot, so its label is the letter A with the event slot's
        // own track number.
        EXPECT_EQ(list[0].track, text("A1"));
    }
}

TEST(Markers, SlotOrderAndDuplicateSlotIDs) {
    AafFileBuilder file;
    DataDefs defs = addDataDefs(file);
    AafObject comp = file.addCompositionMob(kComp);
    setComponent(file, addTimelineSlot(file, comp, 3, 24, 1, 1).strongRef(0x4803, "Segment-4803", "Filler"),
                 defs.sound, 1);
    setComponent(file, addTimelineSlot(file, comp, 3, 24, 1, 1).strongRef(0x4803, "Segment-4803", "Filler"),
                 defs.picture, 1);
    AafObject a = addEventSequence(file, comp, 10, defs.descriptive, 24, 1, std::nullopt);
    addMarker(file, a, "DescriptiveMarker", defs.descriptive, 5, "a").set(0x6102, enc::u32(3));
    addMarker(file, a, "CommentMarker", defs.descriptive, 1, "b");
    AafObject b = addEventSequence(file, comp, 11, defs.descriptive, 24, 1, 7);
    addMarker(file, b, "CommentMarker", defs.descriptive, 0, "c");
    auto f = openFixture(file);
    auto list = markers(f);
    ASSERT_EQ(list.size(), 3u);
    // Marker "a" at position 5 comes before "b" at 1 and "c" at 0: records follow the slots, and
    // the order of the markers within a slot, not time.
    EXPECT_EQ(list[0].comment, text("a"));
    EXPECT_EQ(list[0].track, text("V1")); // the later slot 3 is the picture slot
    EXPECT_EQ(list[1].comment, text("b"));
    EXPECT_EQ(list[2].track, text("A7"));
}
