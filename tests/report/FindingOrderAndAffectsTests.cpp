// What every kind of finding shares: the order findings are listed in, and
// what a finding affects, from clip keys and from source mob ids.
#include "Velloc/report/findings/FindingOrderAndAffects.h"

#include "report/ParsedRecordBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace velloc;
using namespace velloc::test;

namespace {

using Texts = std::vector<std::string>;

// The finding starts value-initialised and takes only the fields that ranking reads, so hostNote
// stays unset unless asked for. What the note says does not matter here, only whether there is
// one.
Finding findingWith(std::string code, std::string severity, bool hostNote) {
    Finding f{};
    f.code = std::move(code);
    f.severity = std::move(severity);
    if (hostNote)
        f.hostNote = "note";
    return f;
}

TEST(FindingOrderAndAffects, SortFindingsIsAStableSortByRank) {
    // The codes spell out the expected rank. A host note moves a finding ahead only within
    // "action-needed": caution-2 has one and still follows caution-1. The severity is matched by
    // exact case, so other-2 with its capital A ranks beside "info".
    const std::vector<Finding> input = {
        findingWith("other-1", "info", true),
        findingWith("caution-1", "caution", false),
        findingWith("action-1", "action-needed", false),
        findingWith("host-1", "action-needed", true),
        findingWith("caution-2", "caution", true),
        findingWith("action-2", "action-needed", false),
        findingWith("other-2", "Action-needed", true),
        findingWith("host-2", "action-needed", true),
    };
    Texts codes;
    std::ranges::transform(sortFindings(input), std::back_inserter(codes), &Finding::code);
    EXPECT_EQ(codes, (Texts{"host-1", "host-2", "action-1", "action-2", "caution-1", "caution-2", "other-1",
                            "other-2"}));
    EXPECT_TRUE(sortFindings({}).empty());

    // Findings of equal rank fall back on the position paired with them, which is what keeps the
    // order stable. Rank is compared first, so the host finding at position 5 still precedes
    // position 0.
    const Finding a = findingWith("a", "caution", false), b = findingWith("b", "caution", false);
    EXPECT_TRUE(findingPrecedes({0, &a}, {1, &b}));
    EXPECT_FALSE(findingPrecedes({1, &a}, {0, &b}));
    const Finding host = findingWith("h", "action-needed", true);
    EXPECT_TRUE(findingPrecedes({5, &host}, {0, &a}));
}

TEST(FindingOrderAndAffects, AffectsForClipKeys) {
    std::vector<ClipEntry> clips;
    // Seven clips on tracks 3, 1 and 2, listed out of time order, plus a
    // rendered version that shares a kept clip's key.
    for (auto [track, index, in] : std::vector<std::tuple<int, int, int>>{
             {3, 1, 50}, {1, 2, 90}, {1, 1, 40}, {2, 1, 0}, {3, 2, 10}, {1, 3, 5}, {2, 2, 70}})
        clips.push_back(clipEntryFor(track, index, in, ""));
    clips.push_back(clipEntryFor(9, 1, 0, "", true));
    // A key is the track and the clip's index on it, joined by a slash.
    const ClipKeySet all = {"3/1", "1/2", "1/1", "2/1", "3/2", "1/3", "2/2", "9/1"};

    const FindingAffects affects = affectsForClipKeys(all, clips, {"given", "names"});
    EXPECT_EQ(affects.sources, (Texts{"given", "names"}));
    EXPECT_EQ(affects.tracks, (std::vector<std::int64_t>{1, 2, 3}));
    // Eight keys were given, but the rendered version 9/1 is not counted, and its track 9 is not
    // listed above either.
    EXPECT_EQ(affects.clipCount, 7);
    // Ranges are ordered by track and then by start, and the list stops at three. Track 1 fills
    // it, so tracks 2 and 3 show no range.
    EXPECT_EQ(affects.timeRanges,
              (Texts{"Track 1 IN5\u2013OUT15", "Track 1 IN40\u2013OUT50", "Track 1 IN90\u2013OUT100"}));

    const FindingAffects none = affectsForClipKeys({}, clips, {});
    EXPECT_EQ(none, (FindingAffects{{}, {}, 0, {}}));
    EXPECT_EQ(affectsForClipKeys({"9/1"}, clips, {}).clipCount, 0);
}

TEST(FindingOrderAndAffects, AffectsForSourceMobs) {
    const std::vector<SourceMobEntry> sources = {
        sourceEntryFor("aa", "Caf\u00e9.wav"),
        sourceEntryFor("bb", "Cafe\u0301.wav"), // one name, two spellings
        sourceEntryFor("cc", "Other.wav"),
        sourceEntryFor("aa", "Second entry.wav"),
    };
    std::vector<ClipEntry> clips = {clipEntryFor(1, 1, 0, "aa"), clipEntryFor(2, 1, 0, "zz"),
                                    clipEntryFor(3, 1, 0, "aa", true), clipEntryFor(4, 1, 0, "yy")};
    // This clip's own id "zz" is never asked for, so it can be counted only through "bb" among its
    // other ids.
    clips[1].otherSourceMobIDs = Texts{"qq", "bb"};

    struct Case {
        const char *what;
        // Ids and fallbacks pair up by position. In the second row "cc" has an entry, so "unused"
        // is dropped, and names from entries come before the fallback names.
        Texts ids;
        Texts fallbacks;
        Texts sources;
        // The first row counts clip 1 through "aa" and clip 2 through "bb", but not the rendered
        // clip 3. The second counts clip 4 through "yy", although no entry has that id.
        std::int64_t clipCount;
    } cases[] = {
        {"entries by id, names once", {"aa", "bb"}, {}, {"Caf\u00e9.wav", "Second entry.wav"}, 2},
        {"fallbacks for empty and unknown ids",
         {"", "cc", "yy", ""},
         {"Empty.wav", "unused", "Unknown.wav", "Empty.wav"},
         {"Other.wav", "Empty.wav", "Unknown.wav"},
         1},
        {"a fallback list shorter than the ids", {"", ""}, {"Only.wav"}, {"Only.wav"}, 0},
        {"nothing", {}, {}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const FindingAffects affects = affectsForSourceMobs(c.ids, sources, clips, c.fallbacks);
        EXPECT_EQ(affects.sources, c.sources);
        EXPECT_EQ(affects.clipCount, c.clipCount);
    }
}

} // namespace
