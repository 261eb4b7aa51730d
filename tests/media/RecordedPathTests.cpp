/*
 * Runs recorded path texts of many forms through normalization, classification and remapping, and
 * checks the helpers that pick a file name, test for volumes and list candidate files. In the main
 * table, one normalized result feeds both the classification and the remapping, so a wrong
 * normalization shows up in all three checks. Scratch folders stand for the AAF's folder and the
 * mount root, but some rows also depend on which top-level folders the machine has.
 */
#include "MediaTree.h"

#include "Velloc/media/RecordedPath.h"

#include <gtest/gtest.h>

namespace velloc {
namespace {

using Kind = NormalizedRecordedPath::Kind;

// Paths in the rows start with "@aaf" for the AAF's folder and "@mnt" for the
// mount root; both are scratch folders of the test.
struct RecordedPathRow {
    // Passed on exactly as written: the marks are expanded in the expected values, not here.
    std::string text;
    Kind kind;
    // Empty for each kind other than localPath, as the path of the normalized result is then
    // expected to be empty.
    std::string localPath; // for localPath
    // Absent for blank text and for relative paths, which are resolved against the AAF's folder
    // and so name no other place.
    std::optional<RecordedLocation> location;
    // Absent when nothing may be looked up under the mount root, for example when a server is
    // named without a share.
    std::optional<std::pair<std::string, std::string>> remapped; // path, share
};

TEST(RecordedPath, NormalizeClassifyAndRemapEachRecordedForm) {
    test::MediaTree tree;
    const std::string aaf = tree.folder("aaf");
    const std::string mnt = tree.folder("mnt");
    // Takes its text by value and swaps a leading mark, four characters long, for the real folder:
    // "@mnt/share/a.wav" becomes mnt + "/share/a.wav". Text without a mark comes back unchanged,
    // so absolute and empty expectations can go through it too.
    auto expand = [&](std::string text) {
        for (auto [mark, with] : {std::pair{"@aaf", aaf}, std::pair{"@mnt", mnt}})
            if (text.starts_with(mark))
                text = with + text.substr(4);
        return text;
    };
    const auto none = std::nullopt;
    // The rows need /usr to exist on the machine, and /ProjectDrive and /Projects to be absent: a
    // missing top-level folder is what makes a local path count as a drive. The text with a NUL is
    // built with its length of 9, since a plain literal would end at "/x/a" and test nothing.
    const std::vector<RecordedPathRow> rows{
        {" \t\n ", Kind::noLocation, "", none, none},
        {"C:\\Media\\a.wav", Kind::foreignPath, "", RecordedLocation::windows(), none},
        {"smb://server/share/dir/a.wav", Kind::remoteLocator, "", RecordedLocation::networkServer("server"),
         std::pair{"@mnt/share/dir/a.wav", "share"}},
        {"//server/share/a.wav", Kind::remoteLocator, "", RecordedLocation::networkServer("server"),
         std::pair{"@mnt/share/a.wav", "share"}},
        {"/net/server/share/a.wav", Kind::remoteLocator, "", RecordedLocation::networkServer("server"),
         std::pair{"@mnt/share/a.wav", "share"}},
        // A top-level folder that does not exist here is a drive of the
        // sending system, looked for under the mount root.
        {"/ProjectDrive/Audio/a.wav", Kind::localPath, "/ProjectDrive/Audio/a.wav",
         RecordedLocation::drive("ProjectDrive"), std::pair{"@mnt/ProjectDrive/Audio/a.wav", "ProjectDrive"}},
        {"/Volumes/Drive/a.wav", Kind::localPath, "/Volumes/Drive/a.wav", RecordedLocation::drive("Drive"),
         std::pair{"@mnt/Drive/a.wav", "Drive"}},
        {"~/Music/a.wav", Kind::unsupportedPath, "", RecordedLocation::elsewhere(), none},
        {"ftp://host/a.wav", Kind::remoteLocator, "", RecordedLocation::networkServer("host"), none},
        {"rtsp://host/a.wav", Kind::unsupportedPath, "", RecordedLocation::elsewhere(), none},
        {"file://otherhost/x", Kind::remoteLocator, "", RecordedLocation::networkServer("otherhost"), none},
        {"file:////server/share/a.wav", Kind::remoteLocator, "", RecordedLocation::networkServer("server"),
         std::pair{"@mnt/share/a.wav", "share"}},
        {"file:///net/s/x", Kind::remoteLocator, "", RecordedLocation::networkServer("s"), none},
        {"file:///net/s/share/x.wav", Kind::remoteLocator, "", RecordedLocation::networkServer("s"),
         std::pair{"@mnt/share/x.wav", "share"}},
        // The "/net/" folder names its server however the path reaches it.
        {"/NET/s/./share/x.wav", Kind::remoteLocator, "", RecordedLocation::networkServer("s"),
         std::pair{"@mnt/share/x.wav", "share"}},
        {"/x/../net/s/share/x.wav", Kind::remoteLocator, "", RecordedLocation::networkServer("s"),
         std::pair{"@mnt/share/x.wav", "share"}},
        {"/net/s", Kind::remoteLocator, "", RecordedLocation::networkServer("s"), none},
        {"a.wav", Kind::localPath, "@aaf/a.wav", none, none},
        {"Audio Files/a.wav", Kind::localPath, "@aaf/Audio Files/a.wav", none, none},
        {"file:///Missing/../Projects/./a%20b.wav", Kind::localPath, "/Projects/a b.wav",
         RecordedLocation::drive("Projects"), std::pair{"@mnt/Projects/a b.wav", "Projects"}},
        // ".." inside a share must not climb out of the mount root.
        {"smb://server/share/../../etc/a.wav", Kind::remoteLocator, "",
         RecordedLocation::networkServer("server"), none},
        {"//server/../x/a.wav", Kind::remoteLocator, "", RecordedLocation::networkServer("server"), none},
        {"file:a.wav", Kind::unsupportedPath, "", RecordedLocation::elsewhere(), none},
        {"file:", Kind::unsupportedPath, "", RecordedLocation::elsewhere(), none},
        {"file:///x/a%00.wav", Kind::unsupportedPath, "", RecordedLocation::elsewhere(), none},
        {std::string("/x/a\0.wav", 9), Kind::unsupportedPath, "", RecordedLocation::elsewhere(), none},
        {"/C:/Media/a.wav", Kind::localPath, "/C:/Media/a.wav", RecordedLocation::windows(), none},
        {"/usr/share/a.wav", Kind::localPath, "/usr/share/a.wav", RecordedLocation::elsewhere(), none},
        {"file://LOCALHOST/usr/a.wav", Kind::localPath, "/usr/a.wav", RecordedLocation::elsewhere(), none},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        // The AAF's folder is given here to resolve relative text: "a.wav" becomes aaf + "/a.wav".
        // Classification below needs the same folder to recognise such a path and report no
        // location.
        NormalizedRecordedPath normalized = normalizeRecordedPath(row.text, aaf);
        EXPECT_EQ(normalized.kind, row.kind);
        EXPECT_EQ(normalized.path, expand(row.localPath));
        EXPECT_EQ(classifyRecordedLocation(normalized, aaf), row.location);
        auto remapped = remapNetworkPath(normalized, mnt);
        // An ASSERT, since the lines below dereference row.remapped whenever a remapped path came
        // back; going on after a mismatch could read an empty optional. It also ends the test at
        // that row.
        ASSERT_EQ(remapped.has_value(), row.remapped.has_value());
        if (remapped) {
            EXPECT_EQ(remapped->path, expand(row.remapped->first));
            EXPECT_EQ(remapped->share, row.remapped->second);
        }
    }
}

// The name is taken after trimming, after percent-decoding in URLs and without a trailing
// separator, and is refused if the outcome could be more than one plain name. "%2e%2e" therefore
// fails as "..", and "%00" as a NUL byte, although neither looks harmful as written.
// "..\..\etc/passwd" mixes both separators: split at backslashes its last piece would be
// "etc/passwd", which still holds a folder.
TEST(RecordedPath, FileNamesThatCouldLeaveTheirFolderAreRefused) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> rows{
        {"C:\\Media\\a.wav", "a.wav"},
        {"/Volumes/Drive/Audio Files/a.wav", "a.wav"},
        {"smb://server/share/a%20b.wav", "a b.wav"},
        {"  Audio Files/a.wav\n", "a.wav"},
        {"/x/y/", "y"},
        // The backslash branch must not yield a name that climbs out.
        {"C:\\Media\\..\\..\\", std::nullopt},
        {"..\\..\\etc/passwd", std::nullopt},
        {"file:///x/%2e%2e", std::nullopt},
        {"/x/..", std::nullopt},
        {".", std::nullopt},
        {std::string("a\0b.wav", 7), std::nullopt},
        {"file:///x/a%00b.wav", std::nullopt},
        {"   ", std::nullopt},
        {"/", std::nullopt},
    };
    for (const auto &[text, name] : rows)
        EXPECT_EQ(recordedFileName(text), name) << text;
}

// The volume checks work on the scratch mount root, while missingTopLevelFolder takes no root and
// asks the real file system.
TEST(RecordedPath, VolumeTestsLookUnderTheMountRoot) {
    test::MediaTree tree;
    const std::string mnt = tree.folder("mnt");
    tree.folder("mnt/Drive");
    tree.file("mnt/plain", "not a folder");

    EXPECT_TRUE(isVolumeMounted("Drive", mnt));
    EXPECT_FALSE(isVolumeMounted("Other", mnt));
    // A name that exists but is a plain file is no volume; ".." below exists and is a folder, so
    // an existence test alone would accept it.
    EXPECT_FALSE(isVolumeMounted("plain", mnt));
    EXPECT_FALSE(isVolumeMounted("..", mnt));

    // The file system decides between the first two rows. The others give nothing whether or not
    // the folder exists: /Volumes is no drive itself, "D:" is a drive letter, and "/a.wav" has no
    // folder at all.
    EXPECT_EQ(missingTopLevelFolder("/NoSuchTopFolder/a.wav"), "NoSuchTopFolder");
    EXPECT_EQ(missingTopLevelFolder("/usr/a.wav"), std::nullopt);
    EXPECT_EQ(missingTopLevelFolder("/Volumes/Drive/a.wav"), std::nullopt);
    EXPECT_EQ(missingTopLevelFolder("/D:/a.wav"), std::nullopt);
    EXPECT_EQ(missingTopLevelFolder("/a.wav"), std::nullopt);

    // mnt/Drive was created above and is still returned, so a value from this call does not tell
    // that the drive is absent.
    EXPECT_EQ(unmountedVolumeRoot("/Volumes/Drive/a.wav", mnt), mnt + "/Drive");
    EXPECT_EQ(unmountedVolumeRoot("/usr/a.wav", mnt), std::nullopt);
}

// The recorded spelling comes first and the composed one second, as file systems that compare
// names byte by byte treat the two as different files.
TEST(RecordedPath, CandidateFilesAddTheComposedForm) {
    const std::string decomposed = "Cafe\xCC\x81.wav"; // e + combining acute
    const std::string composed = "Caf\xC3\xA9.wav";
    EXPECT_EQ(candidateFiles("/m", decomposed),
              (std::vector<std::string>{"/m/" + decomposed, "/m/" + composed}));
    // A name already composed yields one entry: no duplicate, and no decomposed form added.
    EXPECT_EQ(candidateFiles("/m", composed), (std::vector<std::string>{"/m/" + composed}));
    // Bytes that are not UTF-8 are a name of their own, not a replacement character.
    EXPECT_EQ(candidateFiles("/m", "a\xFF.wav"), (std::vector<std::string>{"/m/a\xFF.wav"}));
}

} // namespace
} // namespace velloc
