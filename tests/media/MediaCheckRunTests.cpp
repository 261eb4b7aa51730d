/*
 * Runs whole media checks over a temporary folder tree and compares the outcomes with tables of
 * expected rows. A RunTree builds the files and links, turns recorded paths into a configured
 * checker, and expands the same marks in expected paths. Most tests hand that checker to runWith,
 * which adds a stepping clock, fake volumes and a stop token, so that time and cancellation move
 * at chosen clock calls; one test calls the checker's own run instead. Results are matched to rows
 * by position, so the order of the references has to survive the run. The last test covers the
 * default mount root.
 */
#include "MediaTree.h"

#include "Velloc/media/MediaCheckRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace velloc {
namespace {

using State = MediaAvailability;

// The media tree of the run tests. "@t" in a text stands for its root, "@mnt"
// for the mount root, "@aaf" for the AAF's folder.
struct RunTree {
    // Has to stay the first member: the folder paths below are initialised by calls on it, in
    // declaration order.
    test::MediaTree tree;
    std::string aafFolder = tree.folder("aaf");
    std::string mountRoot = tree.folder("mnt");
    std::string completeWave = test::waveFile(400, 400);
    std::int64_t completeSize = static_cast<std::int64_t>(completeWave.size());
    // Stays false for an unpopulated tree and where mknod is refused, which is usual without
    // privileges; the device row is then left out.
    bool haveDevice = false;

    // Without population only the AAF and the folders made by the member initialisers exist, and
    // the test adds what it needs.
    explicit RunTree(bool populated = true) {
        tree.file("aaf/project.aaf");
        if (!populated)
            return;
        tree.folder("aaf/folder.wav");
        tree.file("aaf/amb.wav", completeWave);
        tree.file("aaf/Audio Files/amb.wav", completeWave);
        tree.file("aaf/Media/Caf\xC3\xA9.wav", completeWave);
        // One folder under two names, as "media" and "Media" are on a volume
        // without letter case.
        tree.link("aaf/media", "Media");
        // Found only by walking the subfolders, as reels/r1 is not one of the neighbour folders
        // next to the AAF.
        tree.file("aaf/reels/r1/deep.wav", completeWave);
        tree.link("aaf/escape.wav", "../elsewhere/recorded.wav");
        tree.file("elsewhere/recorded.wav", completeWave);
        tree.file("elsewhere/target.wav", completeWave);
        tree.link("elsewhere/link.wav", "target.wav");
        ::mkfifo(tree.path("elsewhere/fifo.wav").c_str(), 0644);
        haveDevice = ::mknod(tree.path("elsewhere/device.wav").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
        tree.file("secret.wav", completeWave);
        tree.file("mnt/share/dir/shared.wav", completeWave);
    }

    // Replaces one mark, and only at the start of the text: "@aaf/folder.wav" becomes the AAF's
    // folder plus "/folder.wav", while an smb address or a relative "amb.wav" comes back
    // unchanged. Recorded and expected paths both pass through here, so rows need not know the
    // temporary root.
    std::string expand(std::string text) const {
        for (auto [mark, with] : {std::pair{"@mnt", mountRoot}, std::pair{"@aaf", aafFolder},
                                  std::pair{"@t", tree.root().string()}})
            if (text.starts_with(mark))
                return with + text.substr(std::string_view(mark).size());
        return text;
    }

    // Gives reference i the id "m" + i, by which expectResults checks that results keep the input
    // order. A row without a recorded path leaves recordedPath unset, which is another case than a
    // blank text.
    MediaAvailabilityChecker checker(const std::vector<std::optional<std::string>> &recorded,
                                     bool folderOnly) const {
        MediaAvailabilityChecker checker;
        for (std::size_t i = 0; i < recorded.size(); ++i) {
            MediaReference reference;
            reference.id = "m" + std::to_string(i);
            reference.name = "media " + std::to_string(i);
            if (recorded[i])
                reference.recordedPath = expand(*recorded[i]);
            reference.kind = "audio";
            reference.expectedMinimumBytes = completeSize;
            checker.references.push_back(reference);
        }
        checker.aafURL = aafFolder + "/project.aaf";
        checker.budget = MediaCheckBudget::automaticRun();
        checker.folderOnly = folderOnly;
        checker.mountRoot = mountRoot;
        return checker;
    }
};

// The defaults are part of the expectation: expectResults compares each field, so a row that
// leaves out the reason or the candidates asserts that the result has none.
struct Expected {
    std::optional<std::string> recorded;
    State state;
    std::optional<std::string> reason = std::nullopt;
    std::optional<std::string> resolvedPath = std::nullopt;
    std::vector<std::string> candidates = {};
    std::optional<RecordedLocation> location = std::nullopt;
    std::optional<std::string> mountedVolume = std::nullopt;
    bool sized = false; // sizeBytes is the complete file's size
};

std::vector<std::optional<std::string>> recordedOf(const std::vector<Expected> &rows) {
    std::vector<std::optional<std::string>> recorded;
    for (const auto &row : rows)
        recorded.push_back(row.recorded);
    return recorded;
}

// The ASSERT on the size leaves only this helper, not the calling test: it guards the indexing
// below, while the caller goes on with its own checks.
void expectResults(const RunTree &tree, const MediaCheckOutcome &outcome, const std::vector<Expected> &rows) {
    ASSERT_EQ(outcome.results.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Expected &row = rows[i];
        const MediaCheckResult &result = outcome.results[i];
        SCOPED_TRACE(row.recorded.value_or("(none)"));
        EXPECT_EQ(result.reference.id, "m" + std::to_string(i));
        EXPECT_EQ(result.state, row.state) << mediaAvailabilityText(result.state);
        EXPECT_EQ(result.reason, row.reason);
        EXPECT_EQ(result.resolvedPath,
                  row.resolvedPath ? std::optional(tree.expand(*row.resolvedPath)) : std::nullopt);
        std::vector<std::string> candidates;
        for (const auto &candidate : row.candidates)
            candidates.push_back(tree.expand(candidate));
        EXPECT_EQ(result.candidates, candidates);
        EXPECT_EQ(result.recordedLocation, row.location);
        EXPECT_EQ(result.mountedVolume, row.mountedVolume);
        EXPECT_EQ(result.sizeBytes, row.sized ? std::optional(tree.completeSize) : std::nullopt);
        EXPECT_EQ(result.header, std::nullopt);
    }
}

// The clock and the stop source belong to the caller, which can thus request a stop in the middle
// of the run through the token passed on here.
MediaCheckOutcome runWith(const MediaAvailabilityChecker &checker, test::SteppingClock &clock,
                          std::stop_source &stop) {
    test::FakeVolumes volumes(false);
    MediaCheckEnvironment environment{clock, volumes, stop.get_token(), {}};
    return runMediaCheck(checker, environment);
}

TEST(MediaCheckRun, EachKindOfReferenceOverAGeneratedTree) {
    RunTree tree;
    const auto elsewhere = RecordedLocation::elsewhere();
    // The expected path keeps the link name "media", not its target "Media": a file is reported
    // under the name it was found by.
    const auto composed = std::string("aaf/media/Caf\xC3\xA9.wav");
    // An smb address maps its share and path onto the mount root: server/share/dir/shared.wav is
    // found as @mnt/share/dir/shared.wav. With no folder there for the share or the drive, the
    // reference ends uncheckable, and for the drive the missing folder is listed as a candidate.
    std::vector<Expected> rows{
        {"@t/elsewhere/recorded.wav",
         State::readable,
         {},
         "@t/elsewhere/recorded.wav",
         {},
         elsewhere,
         {},
         true},
        {"@aaf/folder.wav", State::unreadable, "EISDIR", "@aaf/folder.wav"},
        {"smb://server/share/dir/shared.wav",
         State::readable,
         {},
         "@mnt/share/dir/shared.wav",
         {},
         RecordedLocation::networkServer("server"),
         "share",
         true},
        {"smb://server/gone/a2.wav",
         State::uncheckable,
         "remote_locator",
         {},
         {},
         RecordedLocation::networkServer("server")},
        {"/Volumes/Drive/vol.wav",
         State::uncheckable,
         "volume_unavailable",
         {},
         {"@mnt/Drive"},
         RecordedLocation::drive("Drive")},
        {"@t/elsewhere/amb.wav", State::ambiguous, {}, {}, {"amb.wav", "Audio Files/amb.wav"}, elsewhere},
        // Recorded decomposed, stored composed; found through "media" first,
        // and counted once.
        {"C:\\Media\\Cafe\xCC\x81.wav",
         State::filenameMatch,
         {},
         "@t/" + composed,
         {"media/Caf\xC3\xA9.wav"},
         RecordedLocation::windows(),
         {},
         true},
        {"@t/elsewhere/deep.wav",
         State::filenameMatch,
         {},
         "@aaf/reels/r1/deep.wav",
         {"reels/r1/deep.wav"},
         elsewhere,
         {},
         true},
        {"@t/elsewhere/fifo.wav", State::unreadable, "ENXIO", "@t/elsewhere/fifo.wav", {}, elsewhere},
        // Sized through the link: complete, so no header is read.
        {"@t/elsewhere/link.wav", State::readable, {}, "@t/elsewhere/link.wav", {}, elsewhere, {}, true},
        // Only "secret.wav" is looked for, inside the AAF's folder; the copy
        // one level up is never tried.
        {"..\\..\\secret.wav", State::uncheckable, "foreign_path", {}, {}, RecordedLocation::windows()},
        {"C:\\Media\\..\\..", State::uncheckable, "foreign_path", {}, {}, RecordedLocation::windows()},
        {"   ", State::uncheckable, "no_location"},
        {std::nullopt, State::uncheckable, "no_location"},
    };
    if (tree.haveDevice)
        rows.push_back({"@t/elsewhere/device.wav",
                        State::unreadable,
                        "ENXIO",
                        "@t/elsewhere/device.wav",
                        {},
                        elsewhere});

    // Set up after the tree is written and before the run, so that it sees the opens of the run.
    // Opening a FIFO without a writer can block, so the ENXIO expected for these files has to come
    // about without an open.
    test::OpenWatch opens;
    ASSERT_TRUE(opens.watch(tree.expand("@t/elsewhere/fifo.wav")));
    if (tree.haveDevice) {
        ASSERT_TRUE(opens.watch(tree.expand("@t/elsewhere/device.wav")));
    }
    test::SteppingClock clock;
    std::stop_source stop;
    MediaCheckOutcome outcome = runWith(tree.checker(recordedOf(rows), false), clock, stop);
    expectResults(tree, outcome, rows);
    EXPECT_FALSE(opens.sawOpen());
    EXPECT_EQ(outcome.scope,
              (std::vector<std::string>{"the locations the AAF lists, including on connected drives",
                                        "the AAF's containing folder and subfolders"}));
    EXPECT_FALSE(outcome.limitReached);
    EXPECT_FALSE(outcome.incomplete);
    ASSERT_TRUE(outcome.folderWalk);
    // Only deep.wav: the amb.wav copies and the accented file are found in neighbour folders,
    // which do not count as matches of the walk.
    EXPECT_EQ(outcome.folderWalk->matched, 1);
    EXPECT_FALSE(outcome.folderWalk->limitReached);
    EXPECT_FALSE(outcome.folderOnly);
}

TEST(MediaCheckRun, FolderOnlyTriesNothingOutsideTheAAFsFolder) {
    RunTree tree;
    // The second and third rows name files that exist, but outside the AAF's folder. They end
    // notFound without a reason, since a location this mode rules out is not reported as
    // uncheckable. The last row shows that a relative path is resolved against the AAF's folder
    // and counts as readable, not as a filename match.
    const std::vector<Expected> rows{
        {"C:\\Media\\a.wav", State::notFound, {}, {}, {}, RecordedLocation::windows()},
        {"@t/elsewhere/recorded.wav", State::notFound, {}, {}, {}, RecordedLocation::elsewhere()},
        {"smb://server/share/dir/shared.wav",
         State::notFound,
         {},
         {},
         {},
         RecordedLocation::networkServer("server")},
        // A link in the AAF's folder that leads out of it is neither tried,
        // nor found next to the AAF, nor by the walk.
        {"escape.wav", State::notFound, {}, {}, {}, RecordedLocation::elsewhere()},
        {"reels/r1/deep.wav", State::readable, {}, "@aaf/reels/r1/deep.wav", {}, {}, {}, true},
    };
    test::SteppingClock clock;
    std::stop_source stop;
    MediaCheckOutcome outcome = runWith(tree.checker(recordedOf(rows), true), clock, stop);
    expectResults(tree, outcome, rows);
    EXPECT_EQ(outcome.scope, std::vector<std::string>{"the AAF's containing folder and subfolders"});
    EXPECT_TRUE(outcome.folderOnly);
}

// Next to the AAF, a file is judged as the walk judges it: one reached
// through a link out of the AAF's folder ("media" pointing at a system
// folder) is no neighbour and is never opened, also when the recorded
// locations are searched; a name longer than any folder allows is simply not
// there, in every neighbour folder alike.
TEST(MediaCheckRun, NeighboursKeepToTheAAFsFolderAndOverlongNamesAreMissing) {
    RunTree tree(false);
    tree.tree.folder("aaf/Audio Files");
    tree.tree.folder("aaf/Media");
    tree.tree.folder("aaf/AAF Media");
    // A complete file, so only the rule about leaving the AAF's folder can keep it from being a
    // match.
    tree.tree.file("outside/passwd.wav", tree.completeWave);
    // Unlike in the full tree, "media" and "Media" are two places here: the link leads out, while
    // the real folder holds kept.wav and must still be searched.
    tree.tree.link("aaf/media", "../outside");
    // A link to itself never resolves; it has to count as missing, not as unreadable.
    tree.tree.link("aaf/loop.wav", "loop.wav");
    tree.tree.file("aaf/Media/kept.wav", tree.completeWave);
    std::string overlong;
    // 90 times 3 bytes plus ".wav" makes 274 bytes, over the 255 that a Linux file name usually
    // may have.
    for (int i = 0; i < 90; ++i)
        overlong += "\xE9\x9F\xB3"; // 90 CJK characters, 270 bytes
    overlong += ".wav";
    const auto elsewhere = RecordedLocation::elsewhere();
    const std::vector<Expected> rows{
        {"@t/gone/passwd.wav", State::notFound, {}, {}, {}, elsewhere},
        {"@t/gone/loop.wav", State::notFound, {}, {}, {}, elsewhere},
        {"@t/gone/" + overlong, State::notFound, {}, {}, {}, elsewhere},
        {overlong, State::notFound},
        {"@t/gone/kept.wav",
         State::filenameMatch,
         {},
         "@aaf/Media/kept.wav",
         {"Media/kept.wav"},
         elsewhere,
         {},
         true},
    };
    test::OpenWatch opens;
    ASSERT_TRUE(opens.watch(tree.tree.path("outside/passwd.wav")));
    test::SteppingClock clock;
    std::stop_source stop;
    MediaCheckOutcome outcome = runWith(tree.checker(recordedOf(rows), false), clock, stop);
    expectResults(tree, outcome, rows);
    EXPECT_FALSE(opens.sawOpen());
}

TEST(MediaCheckRun, BudgetsAndCancellationOnTheInjectedClock) {
    // A small tree, so that the walk's few folders fit in its time.
    RunTree tree(false);
    tree.tree.file("aaf/present.wav", tree.completeWave);
    tree.tree.file("aaf/deep/found.wav", tree.completeWave);
    // present.wav is at its recorded path, found.wav exists only in another folder than the
    // recorded one, and gone.wav is nowhere.
    const std::vector<std::optional<std::string>> recorded{"present.wav", "sub/found.wav", "gone.wav"};
    struct Row {
        const char *what;
        int stepMs;
        double total;
        int cancelAtCall; // 0: never; 1: before the run
        std::vector<std::pair<State, std::optional<std::string>>> results;
        bool limitReached;
        bool incomplete;
        bool walked;
    };
    const auto limit = std::optional<std::string>("limit_reached");
    const auto cancelled = std::optional<std::string>("cancelled");
    // The clock is asked at the start, before each reference and for its own
    // deadline, once more when a reference is not settled at its recorded
    // path, and three times as the walk of the AAF's folder begins.
    const std::vector<Row> rows{
        {"cancelled before the run",
         0,
         5.0,
         1,
         {{State::uncheckable, cancelled}, {State::uncheckable, cancelled}, {State::uncheckable, cancelled}},
         false,
         true,
         false},
        {"cancelled during the first reference",
         0,
         5.0,
         3,
         {{State::readable, {}}, {State::uncheckable, cancelled}, {State::uncheckable, cancelled}},
         false,
         true,
         false},
        {"cancelled as the walk begins",
         0,
         5.0,
         10,
         {{State::readable, {}}, {State::notFound, {}}, {State::notFound, {}}},
         false,
         true,
         true},
        {"every unsettled reference runs out of its own time",
         300,
         100.0,
         0,
         {{State::readable, {}}, {State::filenameMatch, {}}, {State::uncheckable, limit}},
         true,
         false,
         true},
        {"the total time runs out after the first reference",
         300,
         0.5,
         0,
         {{State::readable, {}}, {State::uncheckable, limit}, {State::uncheckable, limit}},
         true,
         false,
         false},
    };
    // In the last row the clock stands at 300 ms before the first reference, within the 0.5 s, and
    // at 900 ms before the second, so that one and the third end with limit_reached and no walk
    // begins. With 100 s in total only the single references run out of time; the walk still turns
    // found.wav into a match, while gone.wav keeps its limit_reached.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        MediaAvailabilityChecker checker = tree.checker(recorded, true);
        checker.budget.total = row.total;
        // A step of zero freezes the time, so in the cancellation rows no time limit is hit and
        // the stop alone decides.
        test::SteppingClock clock(std::chrono::milliseconds(row.stepMs));
        std::stop_source stop;
        if (row.cancelAtCall == 1)
            stop.request_stop();
        // Counting the calls: 1 is the start, 2 and 3 belong to present.wav, 4 to 6 to found.wav,
        // 7 to 9 to gone.wav, and 10 opens the walk. A stop at call 3 thus still lets the first
        // reference end readable, and one at call 10 comes when the other two are already judged
        // notFound, which they keep. The callback holds the row and the stop source by reference,
        // so both must outlive the run.
        clock.onCall([&](int call) {
            if (call == row.cancelAtCall)
                stop.request_stop();
        });
        MediaCheckOutcome outcome = runWith(checker, clock, stop);
        ASSERT_EQ(outcome.results.size(), row.results.size());
        for (std::size_t i = 0; i < row.results.size(); ++i) {
            EXPECT_EQ(outcome.results[i].state, row.results[i].first) << i;
            EXPECT_EQ(outcome.results[i].reason, row.results[i].second) << i;
        }
        // A stop sets incomplete and a used-up limit sets limitReached; in these rows the two
        // never occur together.
        EXPECT_EQ(outcome.limitReached, row.limitReached);
        EXPECT_EQ(outcome.incomplete, row.incomplete);
        EXPECT_EQ(outcome.folderWalk.has_value(), row.walked);
        EXPECT_EQ(outcome.startedAt, clock.start());
        EXPECT_GE(outcome.finishedAt, outcome.startedAt);
        if (outcome.folderWalk && outcome.folderWalk->incomplete) {
            EXPECT_EQ(outcome.scope.back(),
                      "the AAF's containing folder and subfolders (search stopped early: large folder)");
        }
    }
}

TEST(MediaCheckRun, ADeliveryFolderIsWalkedForWhatIsStillPending) {
    RunTree tree;
    const std::string delivery = tree.tree.folder("delivery");
    tree.tree.file("delivery/Audio/late.wav", tree.completeWave);
    // The filler sits in one subfolder, so the delivery folder itself has just two entries, Audio
    // and filler, which the row with a limit of 2 relies on.
    for (int i = 0; i < 20; ++i)
        tree.tree.file("delivery/filler/f" + std::to_string(i) + ".bin");
    // Without a delivery folder an unavailable drive ends uncheckable; a complete walk of the
    // delivery folder turns that into notFound and keeps the drive in the reason. The smb
    // reference stays uncheckable all the same.
    const std::vector<std::optional<std::string>> recorded{"late.wav", "/Volumes/Drive/vol.wav", "gone.wav",
                                                           "smb://server/gone/x.wav"};
    struct Row {
        const char *what;
        bool folderOnly;
        int maxEntries;
        std::vector<std::pair<State, std::optional<std::string>>> results;
        bool incomplete;
        bool limitReached;
    };
    const std::vector<Row> rows{
        {"a complete walk",
         false,
         50000,
         {{State::filenameMatch, {}},
          {State::notFound, "recorded_volume_unavailable"},
          {State::notFound, {}},
          {State::uncheckable, "remote_locator"}},
         false,
         false},
        // The folder the user chose is searched even when nothing outside the
        // AAF's folder may be tried; locations outside it are not tried, so
        // they end plainly not found.
        {"a complete walk with the AAF's folder only",
         true,
         50000,
         {{State::filenameMatch, {}}, {State::notFound, {}}, {State::notFound, {}}, {State::notFound, {}}},
         false,
         false},
        // Two entries in the delivery folder itself; the third stops the walk.
        {"a walk cut short by its entry limit",
         false,
         2,
         {{State::uncheckable, "limit_reached"},
          {State::uncheckable, "limit_reached"},
          {State::uncheckable, "limit_reached"},
          {State::uncheckable, "limit_reached"}},
         false,
         true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        MediaAvailabilityChecker checker = tree.checker(recorded, row.folderOnly);
        checker.deliveryRoot = delivery;
        // With 2 entries allowed, late.wav is not reached, and what is still pending cannot be
        // called not found, so all four references end with limit_reached.
        checker.budget.maxEntries = row.maxEntries;
        test::SteppingClock clock;
        std::stop_source stop;
        MediaCheckOutcome outcome = runWith(checker, clock, stop);
        for (std::size_t i = 0; i < row.results.size(); ++i) {
            EXPECT_EQ(outcome.results[i].state, row.results[i].first) << i;
            EXPECT_EQ(outcome.results[i].reason, row.results[i].second) << i;
        }
        // Only the complete walks match late.wav. Its candidate is relative to the delivery
        // folder, while resolvedPath is absolute.
        if (row.results[0].first == State::filenameMatch) {
            EXPECT_EQ(outcome.results[0].candidates, std::vector<std::string>{"Audio/late.wav"});
            EXPECT_EQ(outcome.results[0].resolvedPath, delivery + "/Audio/late.wav");
            EXPECT_EQ(outcome.results[0].sizeBytes, tree.completeSize);
        }
        std::string deliveryLine = "the delivery folder " + delivery;
        if (row.limitReached)
            deliveryLine += " (search stopped early: large folder)";
        EXPECT_EQ(outcome.scope.back(), deliveryLine);
        EXPECT_EQ(outcome.incomplete, row.incomplete);
        EXPECT_EQ(outcome.limitReached, row.limitReached);
        // With a delivery folder set, folderWalk stays empty even though a walk took place; the
        // scope line above is what tells of it.
        EXPECT_FALSE(outcome.folderWalk);
        EXPECT_EQ(outcome.deliveryRoot, std::filesystem::path(delivery));
    }
}

TEST(MediaCheckRun, TheCheckersOwnRunUsesTheMachinesClockAndVolumes) {
    RunTree tree;
    MediaAvailabilityChecker checker = tree.checker({"@t/elsewhere/recorded.wav", "deep.wav"}, false);
    MediaCheckOutcome outcome = checker.run();
    ASSERT_EQ(outcome.results.size(), 2u);
    EXPECT_EQ(outcome.results[0].state, State::readable);
    EXPECT_EQ(outcome.results[1].state, State::filenameMatch);
    EXPECT_EQ(outcome.results[1].candidates, std::vector<std::string>{"reels/r1/deep.wav"});

    // The callback does the work of the stop token and answers true from the outset, so even the
    // first reference, readable a moment ago, ends cancelled.
    checker.isCancelled = [] { return true; };
    outcome = checker.run();
    EXPECT_EQ(outcome.results[0].reason, "cancelled");
    EXPECT_TRUE(outcome.incomplete);
}

TEST(MediaCheckRun, TheDefaultMountRootIsTheUsersMediaFolder) {
    const char *saved = std::getenv("USER");
    // Copied, because setenv and unsetenv below may invalidate the pointer from getenv. The
    // optional keeps an unset USER apart from an empty one for the restore.
    const std::optional<std::string> savedUser = saved ? std::optional<std::string>(saved) : std::nullopt;
    const passwd *account = ::getpwuid(::geteuid());
    // This ASSERT stands before USER is first changed; the loop uses EXPECT, so a failing row
    // cannot skip the restore at the end.
    ASSERT_NE(account, nullptr);
    const std::string accountFolder = std::string("/media/") + account->pw_name;
    const std::vector<std::pair<std::optional<std::string>, std::string>> rows{
        {"editor", "/media/editor"},
        // A name that would lead out of /media is not used.
        {"../etc", accountFolder},
        {"", accountFolder},
        {std::nullopt, accountFolder},
    };
    for (const auto &[user, folder] : rows) {
        if (user)
            ::setenv("USER", user->c_str(), 1);
        else
            ::unsetenv("USER");
        EXPECT_EQ(defaultMountRoot(), folder) << user.value_or("(unset)");
    }
    if (savedUser)
        ::setenv("USER", savedUser->c_str(), 1);
    else
        ::unsetenv("USER");
}

} // namespace
} // namespace velloc
