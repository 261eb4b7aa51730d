// Essences of real samples whose sources are described in unusual ways.
#include "Corvane/parser/front/WalkResultDictionary.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "support/TestPaths.h"
#include "support/WalkFixture.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace velloc::test;

// 2997fps-DFTC.aaf (Premiere Pro) describes its one QuickTime movie with a
// MultipleDescriptor holding a CDCI and a PCM descriptor; each of the six
// mono tracks plays one sound slot of it and links to the essence of that slot.
TEST(EssenceCorpus, SoundDescriptorInsideAMultipleDescriptor) {
    if (samplesDir().empty())
        GTEST_SKIP() << "no samples";
    const auto path = samplesDir() / "otio-adapter/tests/sample_data/2997fps-DFTC.aaf";
    auto document = AAFDocument::open(path.string(), std::make_shared<DiagnosticsSink>());
    AnyDict tree = buildWalkerDictionary(*document);

    const AnyList &essences = listAt(tree, "essences");
    ASSERT_EQ(essences.size(), 6u);
    for (std::size_t i = 0; i < essences.size(); ++i) {
        SCOPED_TRACE(i);
        const AnyDict &e = dictIn(essences, i);
        EXPECT_EQ(textAt(e, "type"), "PCM");
        EXPECT_EQ(intAt(e, "master_mob_slot_id"), static_cast<std::int64_t>(i) + 2);
        EXPECT_EQ(intAt(e, "source_mob_slot_id"), static_cast<std::int64_t>(i) + 2);
        EXPECT_EQ(intAt(e, "sample_rate_hz"), 48000);
        EXPECT_EQ(intAt(e, "sample_size_bits"), 24);
        EXPECT_EQ(intAt(e, "channel_count"), 6);
        EXPECT_EQ(textAt(e, "original_file_path").substr(0, 8), "file:///");
        EXPECT_EQ(textAt(dictAt(e, "physical_source"), "descriptor"), "ImportDescriptor");
    }
    const AnyList &tracks = listAt(tree, "tracks");
    ASSERT_EQ(tracks.size(), 6u);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE(i);
        const AnyList &clips = listAt(dictIn(tracks, i), "clips");
        ASSERT_EQ(clips.size(), 1u);
        const AnyList &refs = listAt(dictIn(clips, 0), "source_references");
        ASSERT_EQ(refs.size(), 1u);
        EXPECT_EQ(intAt(dictIn(refs, 0), "essence_index"), static_cast<std::int64_t>(i));
    }
    // The source is described by its essences, so it is no longer listed apart.
    EXPECT_TRUE(listAt(tree, "linked_sources").empty());
}
