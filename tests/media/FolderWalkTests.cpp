#include "MediaTree.h"

#include "Velloc/media/FolderWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace velloc {
namespace {

using Probe = MediaAvailabilityChecker::Probe;

struct Walker {
    test::SteppingClock clock;
    test::FakeVolumes volumes;
    std::stop_source stop;

    FolderWalkResult walk(const std::string &root, std::vector<std::string> names, FolderWalkLimits limits) {
        MediaCheckEnvironment environment{clock, volumes, stop.get_token(), {}};
        return walkFolder(root, names, limits, environment);
    }
};

std::size_t matchCount(const FolderWalkResult &walk, const std::string &key) {
    auto found = walk.matches.find(key);
    return found == walk.matches.end() ? 0 : found->second.size();
}

TEST(FolderWalk, StopsAtTheEntryDepthAndPerNameLimits) {
    struct Row {
        const char *what;
        std::function<void(const test::MediaTree &)> build;
        FolderWalkLimits limits;
        std::int64_t entries;
        std::size_t matches; // of "a.wav"
        bool limitReached;
    };
    auto files = [](int count) {
        return [count](const test::MediaTree &tree) {
            for (int i = 0; i < count; ++i)
                tree.file("f" + std::to_string(i) + (i == 0 ? "/a.wav" : ".bin"));
        };
    };
    const std::vector<Row> rows{
        // f0 (a folder) + its a.wav + four files = 6 entries.
        {"exactly the entry limit", files(5), {8, 6, 10, 8}, 6, 1, false},
        {"one entry more", files(6), {8, 6, 10, 8}, 7, 0, true},
        {"a file inside the deepest listed folder is matched",
         [](const test::MediaTree &tree) { tree.file("d1/a.wav"); },
         {1, 100, 10, 8},
         2,
         1,
         false},
        {"a folder one level too deep is not listed",
         [](const test::MediaTree &tree) { tree.file("d1/d2/a.wav"); },
         {1, 100, 10, 8},
         2,
         0,
         true},
        {"nine files of one name with a cap of eight",
         [](const test::MediaTree &tree) {
             for (int i = 0; i < 9; ++i)
                 tree.file("d" + std::to_string(i) + "/a.wav");
         },
         {8, 100, 10, 8},
         18,
         8,
         true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        test::MediaTree tree;
        row.build(tree);
        Walker walker;
        FolderWalkResult walk = walker.walk(tree.root().string(), {"a.wav"}, row.limits);
        EXPECT_EQ(walk.entries, row.entries);
        EXPECT_EQ(matchCount(walk, "a.wav"), row.matches);
        EXPECT_EQ(walk.limitReached, row.limitReached);
        EXPECT_FALSE(walk.incomplete);
        EXPECT_FALSE(walk.cancelled);
    }
}

TEST(FolderWalk, LinksAreMatchedOnlyInsideTheRootAndNeverEntered) {
    test::MediaTree outside;
    outside.file("b.wav");
    outside.file("away/c.wav");
    test::MediaTree tree;
    const std::string root = tree.folder("root");
    tree.file("root/target/a.wav");
    tree.link("root/inside.wav", tree.path("root/target/a.wav"));
    tree.link("root/alias/a.wav", "../target/a.wav"); // same name as its target
    tree.link("root/b.wav", outside.path("b.wav"));
    tree.link("root/folderlink", tree.path("root/target"));
    tree.link("root/awaylink", outside.path("away"));
    tree.link("root/loop.wav", "loop.wav");
    tree.link("root/dangling.wav", "nothing-here.wav");

    Walker walker;
    FolderWalkResult walk =
        walker.walk(root, {"a.wav", "inside.wav", "b.wav", "c.wav", "loop.wav", "dangling.wav", "folderlink"},
                    {8, 100, 10, 8});

    EXPECT_EQ(walk.matches.at("inside.wav"), std::vector<std::string>{root + "/inside.wav"});
    // The link under its own name and its target, not a third copy through the
    // folder link.
    std::vector<std::string> aWav = walk.matches.at("a.wav");
    std::sort(aWav.begin(), aWav.end());
    EXPECT_EQ(aWav, (std::vector<std::string>{root + "/alias/a.wav", root + "/target/a.wav"}));
    // A link to a folder inside the root is an entry like a file: never
    // entered, matched by its own name.
    EXPECT_EQ(matchCount(walk, "folderlink"), 1u);
    for (const char *skipped : {"b.wav", "c.wav", "loop.wav", "dangling.wav"})
        EXPECT_EQ(matchCount(walk, skipped), 0u) << skipped;
    EXPECT_FALSE(walk.limitReached);
    EXPECT_FALSE(walk.incomplete);

    // Two matches with different paths settle as ambiguous.
    MediaCheckResult result;
    std::vector<std::pair<std::string, Probe>> pairs;
    for (const auto &path : walk.matches.at("a.wav"))
        pairs.emplace_back(path, Probe::readable(1, std::nullopt));
    settleNameMatches(pairs, result, walk.root, true, 8);
    EXPECT_EQ(result.state, MediaAvailability::ambiguous);
}

TEST(FolderWalk, AFolderSwappedForALinkBeforeItsTurnIsNotEntered) {
    test::MediaTree outside;
    outside.file("a.wav");
    test::MediaTree tree;
    tree.file("sub/a.wav");
    Walker walker;
    // The clock is asked once for the deadline, then before each folder: the
    // third call comes just before "sub" is opened.
    walker.clock.onCall([&](int call) {
        if (call == 3) {
            std::filesystem::rename(tree.path("sub"), tree.path("moved"));
            std::filesystem::create_directory_symlink(outside.root(), tree.path("sub"));
        }
    });
    FolderWalkResult walk = walker.walk(tree.root().string(), {"a.wav"}, {8, 100, 10, 8});
    EXPECT_EQ(matchCount(walk, "a.wav"), 0u);
    EXPECT_TRUE(walk.incomplete);
}

TEST(FolderWalk, CaseRuleAndNetworkFoldersComeFromTheVolumes) {
    test::MediaTree tree;
    tree.file("A.WAV");
    tree.file("Caf\xC3\xA9.wav"); // stored composed
    const std::string share = tree.folder("share");
    tree.file("share/a.wav");
    const std::string decomposed = "Cafe\xCC\x81.wav";

    struct Row {
        std::optional<bool> caseInsensitive;
        bool matchesUpperCase;
    };
    for (const Row &row : {Row{false, false}, Row{true, true}, Row{std::nullopt, true}}) {
        SCOPED_TRACE(row.caseInsensitive ? (*row.caseInsensitive ? "insensitive" : "sensitive") : "unknown");
        Walker walker;
        walker.volumes = test::FakeVolumes(row.caseInsensitive);
        walker.volumes.markNonLocal(share);
        FolderWalkResult walk = walker.walk(tree.root().string(), {"a.wav", decomposed}, {8, 100, 10, 8});
        EXPECT_EQ(walk.caseInsensitive, row.matchesUpperCase);
        const bool insensitive = walk.caseInsensitive;
        const std::string aKey = "a.wav";
        EXPECT_EQ(matchCount(walk, aKey), row.matchesUpperCase ? 1u : 0u);
        if (row.matchesUpperCase) {
            EXPECT_EQ(walk.matches.at(aKey).front(), tree.path("A.WAV"));
        }
        // The recorded decomposed name finds the composed file either way.
        EXPECT_EQ(matchCount(walk, *wantedNameSet({decomposed}, insensitive).begin()), 1u);
        // The share is skipped: the walk is incomplete, not limited.
        EXPECT_TRUE(walk.incomplete);
        EXPECT_FALSE(walk.limitReached);
    }
}

// A walk whose clock steps by `step` a call and whose cancel flag is raised at
// clock call `cancelAtCall`, with what it must end with.
struct StopRow {
    const char *what;
    int cancelAtCall;               // 0: never
    std::chrono::milliseconds step; // clock step per call
    std::int64_t entries;
    bool cancelled;
    bool limitReached;
};

// Walks `root` for "a.wav" once per row; `found` says whether a row's walk
// must find it, where that is known.
void expectStops(const std::filesystem::path &root, const std::vector<StopRow> &rows,
                 const FolderWalkLimits &limits,
                 const std::function<std::optional<bool>(const StopRow &)> &found) {
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        Walker walker;
        walker.clock.setStep(row.step);
        walker.clock.onCall([&](int call) {
            if (call == row.cancelAtCall)
                walker.stop.request_stop();
        });
        FolderWalkResult walk = walker.walk(root.string(), {"a.wav"}, limits);
        EXPECT_EQ(walk.entries, row.entries);
        EXPECT_EQ(walk.cancelled, row.cancelled);
        EXPECT_EQ(walk.incomplete, row.cancelled);
        EXPECT_EQ(walk.limitReached, row.limitReached);
        if (const auto expected = found(row)) {
            EXPECT_EQ(matchCount(walk, "a.wav"), *expected ? 1u : 0u);
        }
    }
}

TEST(FolderWalk, StopsBetweenFoldersWhenCancelledOrOutOfTime) {
    test::MediaTree tree;
    tree.file("f1/f2/f3/f4/a.wav");
    using Row = StopRow;
    // The clock is asked once for the deadline, then once before each folder.
    const std::vector<Row> rows{
        {"cancelled before the walk", 1, std::chrono::milliseconds(0), 0, true, false},
        {"cancelled after two folders", 3, std::chrono::milliseconds(0), 2, true, false},
        {"out of time after two folders", 0, std::chrono::milliseconds(400), 2, false, true},
        {"walked to the end", 0, std::chrono::milliseconds(0), 5, false, false},
    };
    expectStops(tree.root(), rows, {8, 100, 1.0, 8},
                [](const Row &row) -> std::optional<bool> { return row.entries == 5; });
}

// One folder can hold more entries than the whole budget allows time for:
// the walk looks at the clock and the cancel flag every 32 entries of a
// listing, not only between folders.
TEST(FolderWalk, HearsItsDeadlineAndCancelWithinOneLargeFolder) {
    test::MediaTree tree;
    for (int i = 0; i < 200; ++i)
        tree.file("take " + std::to_string(i) + ".bin");
    tree.file("a.wav");
    using Row = StopRow;
    // Call 1 sets the deadline (1 s on), call 2 comes before the root is
    // listed, then one call every 32 entries.
    const std::vector<Row> rows{
        {"out of time after 64 entries", 0, std::chrono::milliseconds(400), 64, false, true},
        {"cancelled during the listing, heard 32 entries later", 3, std::chrono::milliseconds(0), 64, true,
         false},
        {"neither: the whole folder", 0, std::chrono::milliseconds(0), 201, false, false},
    };
    // Where a.wav stands in the listing is the file system's order, so whether a
    // stopped walk met it is not asserted.
    expectStops(tree.root(), rows, {8, 50000, 1.0, 8}, [](const Row &) { return std::optional<bool>(); });
}

// Links whose names nobody wants are passed over without being resolved, so
// hundreds of them into a tree far deeper than the walk's own limit cost no
// more than plain files; wanted ones are still judged by where they lead.
TEST(FolderWalk, UnwantedLinksIntoADeepTreeArePassedOverAndWantedOnesJudged) {
    test::MediaTree tree;
    std::string deep = "outside";
    for (int level = 0; level < 300; ++level)
        deep += "/d";
    tree.folder(deep);
    tree.file(deep + "/far.wav");
    tree.file("root/inside.wav");
    for (int i = 0; i < 300; ++i)
        tree.link("root/links/l" + std::to_string(i), tree.path(deep));
    tree.link("root/far.wav", tree.path(deep + "/far.wav"));
    tree.link("root/near.wav", "inside.wav");
    Walker walker;
    FolderWalkResult walk =
        walker.walk(tree.path("root"), {"far.wav", "near.wav", "inside.wav"}, {6, 50000, 10.0, 8});
    EXPECT_EQ(walk.entries, 304);
    EXPECT_FALSE(walk.limitReached);
    EXPECT_FALSE(walk.incomplete);
    EXPECT_EQ(matchCount(walk, "far.wav"), 0u);
    EXPECT_EQ(matchCount(walk, "near.wav"), 1u);
    EXPECT_EQ(matchCount(walk, "inside.wav"), 1u);
}

TEST(FolderWalk, ARootThatCannotBeListedGivesAnIncompleteEmptyWalk) {
    test::MediaTree tree;
    Walker walker;
    FolderWalkResult walk = walker.walk(tree.path("missing"), {"a.wav"}, {8, 100, 10, 8});
    EXPECT_EQ(walk.entries, 0);
    EXPECT_TRUE(walk.incomplete);
    EXPECT_TRUE(walk.matches.empty());
}

TEST(NameMatches, SettleFromTheDistinctFilesFound) {
    const std::string root = "/r";
    struct Row {
        const char *what;
        std::vector<std::pair<std::string, Probe>> matches;
        bool complete;
        MediaAvailability state;
        std::optional<std::string> reason;
        std::vector<std::string> candidates;
        std::optional<std::string> resolvedPath;
        std::optional<std::int64_t> size;
    };
    std::vector<std::pair<std::string, Probe>> ten;
    for (int i = 0; i < 10; ++i)
        ten.emplace_back("/r/d" + std::to_string(i) + "/a.wav", Probe::readable(1, std::nullopt));
    std::vector<std::string> firstEight;
    for (int i = 0; i < 8; ++i)
        firstEight.push_back("d" + std::to_string(i) + "/a.wav");
    const std::vector<Row> rows{
        {"one readable file, complete search",
         {{"/r/Audio Files/a.wav", Probe::readable(44, std::nullopt)}},
         true,
         MediaAvailability::filenameMatch,
         std::nullopt,
         {"Audio Files/a.wav"},
         "/r/Audio Files/a.wav",
         44},
        {"one readable file from a limited search",
         {{"/r/a.wav", Probe::readable(44, std::nullopt)}},
         false,
         MediaAvailability::filenameMatch,
         "limit_reached",
         {"a.wav"},
         "/r/a.wav",
         44},
        {"one unreadable file",
         {{"/r/a.wav", Probe::unreadable("EACCES")}},
         true,
         MediaAvailability::unreadable,
         "EACCES",
         {"a.wav"},
         "/r/a.wav",
         std::nullopt},
        {"one file gone since",
         {{"/r/a.wav", Probe::missing()}},
         true,
         MediaAvailability::notFound,
         std::nullopt,
         {"a.wav"},
         "/r/a.wav",
         std::nullopt},
        {"one file behind a closed folder",
         {{"/r/a.wav", Probe::noAccess()}},
         true,
         MediaAvailability::uncheckable,
         "no_access",
         {"a.wav"},
         "/r/a.wav",
         std::nullopt},
        {"one file under two spellings of its path",
         {{"/r/./x/../a.wav", Probe::readable(2, std::nullopt)},
          {"/r/a.wav", Probe::readable(2, std::nullopt)}},
         true,
         MediaAvailability::filenameMatch,
         std::nullopt,
         {"a.wav"},
         "/r/./x/../a.wav",
         2},
        {"two files, one outside the root",
         {{"/r/a.wav", Probe::readable(2, std::nullopt)}, {"/elsewhere/a.wav", Probe::missing()}},
         true,
         MediaAvailability::ambiguous,
         std::nullopt,
         {"a.wav", "/elsewhere/a.wav"},
         std::nullopt,
         std::nullopt},
        {"ten files list the first eight", ten, true, MediaAvailability::ambiguous, std::nullopt, firstEight,
         std::nullopt, std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        MediaCheckResult result;
        result.reason = "stale";
        result.recordedLocation = RecordedLocation::drive("Drive");
        result.mountedVolume = "Drive";
        settleNameMatches(row.matches, result, root, row.complete, 8);
        EXPECT_EQ(result.state, row.state);
        EXPECT_EQ(result.reason, row.reason);
        EXPECT_EQ(result.candidates, row.candidates);
        EXPECT_EQ(result.resolvedPath, row.resolvedPath);
        EXPECT_EQ(result.sizeBytes, row.size);
        EXPECT_EQ(result.recordedLocation, RecordedLocation::drive("Drive"));
        EXPECT_EQ(result.mountedVolume, "Drive");
    }
}

} // namespace
} // namespace velloc
