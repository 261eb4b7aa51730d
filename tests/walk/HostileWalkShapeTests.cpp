// Damaged files whose index streams list one stored object many times: the
// walk follows each object once, so the result stays as small as the objects
// the file really holds.
#include "Corvane/parser/front/WalkResultDictionary.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/walk/SourceResolution.h"
#include "support/HostileWalkShapes.h"
#include "support/WalkFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvane;
using namespace velloc::test;

namespace {

AnyDict walkFile(const Bytes &bytes) {
    TempAafFile file(bytes);
    auto document = AAFDocument::open(file.string(), std::make_shared<DiagnosticsSink>());
    return buildWalkerDictionary(*document);
}

} // namespace

// A NestedScope listing one Sequence N times, which lists one SourceClip M
// times: one layer with one clip, not N x M clips.
TEST(HostileWalkShapes, RepeatedPictureLayersGiveOneClip) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{1, 1}, {1, 6}, {6, 1}, {300, 300}};
    for (auto [layers, clips] : cases) {
        SCOPED_TRACE(std::to_string(layers) + " layers x " + std::to_string(clips) + " clips");
        AnyDict tree = walkFile(repeatedPictureLayersFile(layers, clips));
        const AnyList &tracks = listAt(tree, "video_tracks");
        ASSERT_EQ(tracks.size(), 1u);
        const AnyDict &track = dictIn(tracks, 0);
        EXPECT_EQ(intAt(track, "clip_count"), 1);
        const AnyList &listed = listAt(track, "clips");
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(intAt(dictIn(listed, 0), "layer"), 0);
        EXPECT_EQ(intAt(dictIn(listed, 0), "timeline_start_edit_units"), 0);
        EXPECT_EQ(textAt(dictIn(listed, 0), "name"), "Shot");
    }
}

// A sound Sequence listing one OperationGroup M times, whose inputs list one
// Filler K times before a SourceClip: the group is walked once and gives its
// clip once, from its first productive input.
TEST(HostileWalkShapes, RepeatedEffectOverFillersIsWalkedOnce) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{1, 1}, {4, 1}, {1, 4}, {500, 500}};
    for (auto [groups, fillers] : cases) {
        SCOPED_TRACE(std::to_string(groups) + " groups x " + std::to_string(fillers) + " fillers");
        AnyDict tree = walkFile(repeatedEffectOverFillersFile(groups, fillers));
        const AnyList &tracks = listAt(tree, "tracks");
        ASSERT_EQ(tracks.size(), 1u);
        const AnyList &clips = listAt(dictIn(tracks, 0), "clips");
        ASSERT_EQ(clips.size(), 1u);
        EXPECT_EQ(intAt(dictIn(clips, 0), "timeline_start_edit_units"), 0);
        EXPECT_EQ(intsAt(dictIn(clips, 0), "component_path"),
                  (std::vector<std::int64_t>{0, static_cast<std::int64_t>(fillers)}));
        EXPECT_TRUE(listAt(tree, "_walker_errors").empty());
    }
}

// Many rendered Pro Tools fades on one track: every fade becomes a crossfade
// linked to the clips on either side of it, however many there are.
TEST(HostileWalkShapes, ManyProToolsCrossfadesLinkToTheirNeighbours) {
    for (std::uint32_t media : {2u, 3u, 2000u}) {
        SCOPED_TRACE(std::to_string(media) + " media clips");
        AnyDict tree = walkFile(proToolsCrossfadesFile(media));
        const AnyList &tracks = listAt(tree, "tracks");
        ASSERT_EQ(tracks.size(), 1u);
        const AnyList &clips = listAt(dictIn(tracks, 0), "clips");
        ASSERT_EQ(clips.size(), media);
        const AnyList &crossfades = listAt(dictIn(tracks, 0), "crossfades");
        ASSERT_EQ(crossfades.size(), media - 1);
        for (std::size_t i = 0; i < crossfades.size(); ++i) {
            const AnyDict &x = dictIn(crossfades, i);
            ASSERT_EQ(intAt(x, "previous_clip_index"), static_cast<std::int64_t>(i + 1));
            ASSERT_EQ(intAt(x, "next_clip_index"), static_cast<std::int64_t>(i + 2));
        }
    }
}

// Clips into a chain of sub-clip compositions, each a clip into the next:
// every clip lists the chain's hops (resolved once for all of them), up to
// kSourceChainLimit compositions; a longer chain stops there, with one
// diagnostic however many clips run into it.
TEST(HostileWalkShapes, SubclipChainsAreBounded) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{1, 3}, {32, 4}, {33, 4}, {1000, 1000}};
    for (auto [compositions, clipCount] : cases) {
        SCOPED_TRACE(std::to_string(compositions) + " compositions x " + std::to_string(clipCount) +
                     " clips");
        AnyDict tree = walkFile(subclipChainFile(compositions, clipCount));
        const std::size_t hops = std::min<std::size_t>(compositions, kSourceChainLimit);
        const AnyList &tracks = listAt(tree, "tracks");
        ASSERT_EQ(tracks.size(), 1u);
        const AnyList &clips = listAt(dictIn(tracks, 0), "clips");
        ASSERT_EQ(clips.size(), clipCount);
        for (std::size_t i = 0; i < clips.size(); ++i) {
            const AnyDict &clip = dictIn(clips, i);
            ASSERT_EQ(listAt(clip, "_subclip_hops").size(), hops);
            // The clip's StartTime and that of every clip stepped through, 1 each.
            ASSERT_EQ(intAt(clip, "source_start_edit_units"), static_cast<std::int64_t>(1 + hops));
        }
        std::size_t cut = 0;
        if (const AnyValue *diagnostics = tree.find("_diagnostics"))
            for (const AnyValue &d : *diagnostics->asList())
                if (textAt(*d.asDict(), "code") == "source.chain_too_long")
                    ++cut;
        EXPECT_EQ(cut, compositions > kSourceChainLimit ? 1u : 0u);
    }
}
