// The walk result dictionary: head keys, the phases with and without a
// composition, and the small path and value helpers.
#include "support/CompositionBuilder.h"
#include "support/WalkFixture.h"

#include "Corvane/parser/front/WalkResultDictionary.h"

#include <gtest/gtest.h>

using namespace velloc::test;
using namespace corvane;

// The file holds a master mob but no composition. The failure is reported through values in the
// returned dictionary, not through an exception, so callers have to look at parse_status.
TEST(WalkResultDictionary, WithoutACompositionTheRunFails) {
    CompositionBuilder b;
    AafObject master = b.masterMob(testMobID(2), "Master");
    b.sourceClip(CompositionBuilder::segmentOf(b.slot(master, 1)), 100);
    WalkFixture f(b.bytes());
    AnyDict tree = buildWalkerDictionary(*f.document);

    EXPECT_EQ(textAt(tree, "parse_status"), "error");
    EXPECT_EQ(textAt(tree, "parse_error_message"), "no CompositionMob found");
    EXPECT_TRUE(isNullAt(tree, "composition"));
    // Two shapes of "nothing" have to be told apart here: tracks and markers are present as empty
    // lists, while the keys linked_sources and video_tracks are missing altogether.
    EXPECT_TRUE(listAt(tree, "tracks").empty());
    EXPECT_TRUE(listAt(tree, "markers").empty());
    EXPECT_FALSE(tree.contains("linked_sources"));
    EXPECT_FALSE(tree.contains("video_tracks"));
    EXPECT_TRUE(tree.contains("header"));
    EXPECT_TRUE(listAt(tree, "compositions").empty());
    EXPECT_EQ(intAt(tree, "schema_version"), 1);
    EXPECT_EQ(textAt(tree, "parser"), "corvane_native");
    EXPECT_EQ(textAt(tree, "parser_version"), "0.2");
    EXPECT_EQ(textAt(tree, "source_file"), f.file.string());
    EXPECT_EQ(intAt(tree, "source_size_bytes"), static_cast<std::int64_t>(b.bytes().size()));
    // The duration differs from run to run, so only its sign can be checked.
    EXPECT_GE(numberAt(tree, "parse_duration_ms"), 0.0);
    // The no-composition diagnostic is in the sink, so the tree carries it.
    bool found = false;
    // Searches the whole list, so other diagnostics may come before or after the expected one.
    for (const auto &d : listAt(tree, "_diagnostics"))
        if (textAt(*d.asDict(), "code") == "sequence.none_found")
            found = true;
    EXPECT_TRUE(found);
    EXPECT_FALSE(f.document->selectedComposition());
}

TEST(WalkResultDictionary, WithACompositionEveryPhaseWrites) {
    CompositionBuilder b;
    AafObject comp = b.composition(testMobID(1), "Edit", usage::topLevel());
    // The clip names its source by mob ID and slot 1, so the master mob it plays can be added to
    // the file afterwards.
    b.sourceClip(CompositionBuilder::segmentOf(b.slot(comp, 1)), 10, testMobID(2), 1);
    AafObject master = b.masterMob(testMobID(2), "Master");
    b.sourceClip(CompositionBuilder::segmentOf(b.slot(master, 1)), 100);
    WalkFixture f(b.bytes());
    AnyDict tree = buildWalkerDictionary(*f.document);

    EXPECT_EQ(textAt(tree, "parse_status"), "ok");
    EXPECT_TRUE(isNullAt(tree, "parse_error_message"));
    // The key must exist and its value must be a list. Testing find first avoids calling asList
    // through a null pointer, and the key is printed on failure to show which one was wrong.
    for (const char *key : {"identifications", "compositions", "tracks", "essences", "markers",
                            "linked_sources", "video_tracks", "_walker_errors"})
        EXPECT_TRUE(tree.find(key) && tree.find(key)->asList()) << key;
    EXPECT_EQ(listAt(tree, "tracks").size(), 1u);
    EXPECT_FALSE(isNullAt(tree, "composition"));
    // Once the dictionary is returned, the document must no longer report a running sequence walk,
    // while the composition chosen during the run stays selected.
    EXPECT_FALSE(f.document->sequenceWalkActive());
    ASSERT_TRUE(f.document->selectedComposition());
    EXPECT_EQ(f.document->selectedComposition()->name(), "Edit");
    // These keys are checked for presence alone. Their order in the dictionary is not compared,
    // and a null value such as that of parse_error_message counts as present.
    const std::vector<std::string> head = {"schema_version",
                                           "parser",
                                           "parser_version",
                                           "source_file",
                                           "source_size_bytes",
                                           "parse_status",
                                           "parse_error_message",
                                           "parse_duration_ms",
                                           "composition",
                                           "tracks",
                                           "essences",
                                           "markers",
                                           "_walker_errors"};
    for (const auto &key : head)
        EXPECT_TRUE(tree.contains(key)) << key;
    // The comparison works both ways: entries in the sink require the _diagnostics key, and an
    // empty sink requires that it be absent. Readers cannot count on finding an empty list there.
    EXPECT_EQ(tree.contains("_diagnostics"), !f.sink->entries().empty());
}

TEST(WalkResultDictionary, PathsAndOptionalValues) {
    // The root may be given as "/" or as an empty string. Both give a single leading slash, so "/"
    // does not turn into "//Header-2".
    EXPECT_EQ(joinStoragePath("/", "Header-2"), "/Header-2");
    EXPECT_EQ(joinStoragePath("", "Header-2"), "/Header-2");
    EXPECT_EQ(joinStoragePath("/Header-2", "Content-3b03"), "/Header-2/Content-3b03");

    AnyDict d;
    setDictionaryValue(AnyValue::integer(3), "a", d);
    EXPECT_EQ(intAt(d, "a"), 3);
    // An absent value removes the key that held 3. It neither keeps the old value nor stores a
    // null.
    setDictionaryValue(std::nullopt, "a", d);
    EXPECT_FALSE(d.contains("a"));
}

// The composition record finds edge codes among the clips of sound tracks
// that the track walk went through already, wherever they stand.
TEST(WalkResultDictionary, EdgeCodesAmongTheClipsOfSoundTracks) {
    CompositionBuilder b;
    AafObject comp = b.composition(testMobID(1), "Edit", usage::topLevel());
    AafObject master = b.masterMob(testMobID(2), "Master");
    b.sourceClip(CompositionBuilder::segmentOf(b.slot(master, 1)), 100);
    // The three slots differ in where the edge code stands: slot 1 has none, slot 2 has one of
    // length 7 after its clip, and slot 3 has one of length 5 before its filler. A search that
    // looked at just the first or last component would miss one of them.
    for (std::uint32_t slotID : {1u, 2u, 3u}) {
        AafObject sequence = b.sequence(CompositionBuilder::segmentOf(b.slot(comp, slotID)), 30);
        auto components = CompositionBuilder::componentsOf(sequence);
        if (slotID == 3)
            b.component(components, "EdgeCode", 5);
        b.filler(components, 10);
        b.sourceClip(components, 10, testMobID(2), 1);
        if (slotID == 2)
            b.component(components, "EdgeCode", 7);
    }
    WalkFixture f(b.bytes());
    AnyDict tree = buildWalkerDictionary(*f.document);

    // Edge codes do not affect the track count: slot 1, which has none, is a track like the other
    // two.
    EXPECT_EQ(listAt(tree, "tracks").size(), 3u);
    const AnyList &edges = listAt(*tree.find("composition")->asDict(), "edge_codes");
    // Slot 1 adds no entry, and the others follow in slot order. The different lengths, 7 and 5,
    // show that each entry was paired with the right slot.
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(intAt(*edges[0].asDict(), "slot_id"), 2);
    EXPECT_EQ(intAt(*edges[0].asDict(), "length_edit_units"), 7);
    EXPECT_EQ(intAt(*edges[1].asDict(), "slot_id"), 3);
    EXPECT_EQ(intAt(*edges[1].asDict(), "length_edit_units"), 5);
}
