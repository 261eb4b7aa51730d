// One reading of a recorded media location, and everyone who reads it: the
// linked-media entry's name, path and location, the findings' file name and
// folder, the recovery report's source name and location, and the media
// check's target (its kind, its local path, its server
// and the file name it looks for). Each row is read once and every reader is
// held to that reading, so what the report shows is what the check looks for.
#include "Velloc/media/LocationReader.h"
#include "Velloc/media/PathText.h"
#include "Velloc/media/RecordedPath.h"
#include "Velloc/report/findings/MediaAvailabilityFindings.h"
#include "Velloc/report/projection/RecoveryReportBuilder.h"
#include "Velloc/report/projection/ReportProjection.h"

#include <gtest/gtest.h>

namespace velloc {
namespace {

using Kind = LocationReading::Kind;
using Check = NormalizedRecordedPath::Kind;

// A folder that does not exist, so that no row depends on this machine.
constexpr std::string_view aafFolder = "/nonexistent-velloc-test/turnover";

struct Row {
    std::string text;
    Kind kind;
    std::string shown;
    std::string fileName;
    Check check;
    std::string host = {}; // the server the check names, for remote rows
};

const std::vector<Row> &rows() {
    static const std::vector<Row> table{
        // The forms the sample files record.
        {"file:///Volumes/Audio/Take%201.wav", Kind::fileURL, "/Volumes/Audio/Take 1.wav", "Take 1.wav",
         Check::localPath},
        {"file:///jumpcut//Users/Shared/Avid MediaFiles/MXF/1/a.mxf", Kind::fileURL,
         "/jumpcut//Users/Shared/Avid MediaFiles/MXF/1/a.mxf", "a.mxf", Check::localPath},
        {"file:///Macintosh%20HD/Users/a/b.wav", Kind::fileURL, "/Macintosh HD/Users/a/b.wav", "b.wav",
         Check::localPath},
        {"file:///c%3a/Users/a/aaf/%d8%a7%d9%84.wav", Kind::fileURL, "c:/Users/a/aaf/\xD8\xA7\xD9\x84.wav",
         "\xD8\xA7\xD9\x84.wav", Check::localPath},
        {"file:///D%3A/Avid%20MediaFiles/MXF/1/a.mxf", Kind::fileURL, "D:/Avid MediaFiles/MXF/1/a.mxf",
         "a.mxf", Check::localPath},
        {"file:///G%3a/M%c3%a9dia%20AAF/%e8%8a%b1/a.wav", Kind::fileURL,
         "G:/M\xC3\xA9"
         "dia AAF/\xE8\x8A\xB1/a.wav",
         "a.wav", Check::localPath},
        {"file://localhost/C:/Users/user/res/a.mp4", Kind::fileURL, "C:/Users/user/res/a.mp4", "a.mp4",
         Check::localPath},
        {"file://VSD/Tools_Media/Avid%20MediaFiles/MXF/reverb.1/a%20(loop).mxf", Kind::networkPath,
         "//VSD/Tools_Media/Avid MediaFiles/MXF/reverb.1/a (loop).mxf", "a (loop).mxf", Check::remoteLocator,
         "VSD"},
        // Drive letters, with and without the URL's slash, and the old "|".
        {"file:///C:/Media/a.wav", Kind::fileURL, "C:/Media/a.wav", "a.wav", Check::localPath},
        {"file:///c|/Users/a.wav", Kind::fileURL, "c:/Users/a.wav", "a.wav", Check::localPath},
        {"file:///CD:/a.wav", Kind::fileURL, "/CD:/a.wav", "a.wav", Check::localPath},
        {"D:/Media/a.wav", Kind::windowsPath, "D:/Media/a.wav", "a.wav", Check::foreignPath},
        {"/C:/Media/a.wav", Kind::plainPath, "/C:/Media/a.wav", "a.wav", Check::localPath},
        {"C:\\Media\\a%41.wav", Kind::windowsPath, "C:\\Media\\a%41.wav", "a%41.wav", Check::foreignPath},
        {"C:\\Media\\Reel 1.wav", Kind::windowsPath, "C:\\Media\\Reel 1.wav", "Reel 1.wav",
         Check::foreignPath},
        {"\\\\server\\share\\Take 1.wav", Kind::windowsPath, "\\\\server\\share\\Take 1.wav", "Take 1.wav",
         Check::foreignPath},
        // This machine by name, another host, and "////host".
        {"file://LocalHost/Volumes/A/a.wav", Kind::fileURL, "/Volumes/A/a.wav", "a.wav", Check::localPath},
        {"file://nas/Audio/My%20Take.wav", Kind::networkPath, "//nas/Audio/My Take.wav", "My Take.wav",
         Check::remoteLocator, "nas"},
        {"file:////nas/Audio/a.wav", Kind::networkPath, "//nas/Audio/a.wav", "a.wav", Check::remoteLocator,
         "nas"},
        {"file://///nas/a.wav", Kind::networkPath, "//nas/a.wav", "a.wav", Check::remoteLocator, "nas"},
        {"//server/share/a.wav", Kind::networkPath, "//server/share/a.wav", "a.wav", Check::remoteLocator,
         "server"},
        // Other schemes: decoded as a whole, the host without user and port.
        {"smb://nas/Audio/a%20b.wav", Kind::otherURL, "smb://nas/Audio/a b.wav", "a b.wav",
         Check::remoteLocator, "nas"},
        {"smb://user@nas:445/Audio/a.wav", Kind::otherURL, "smb://user@nas:445/Audio/a.wav", "a.wav",
         Check::remoteLocator, "nas"},
        {"rtsp://host/a.wav", Kind::otherURL, "rtsp://host/a.wav", "a.wav", Check::unsupportedPath},
        // Spaces, unescaped or around the text.
        {"file:///Volumes/Media/My Audio.wav", Kind::fileURL, "/Volumes/Media/My Audio.wav", "My Audio.wav",
         Check::localPath},
        {" \tfile:///Volumes/A/a.wav\n", Kind::fileURL, "/Volumes/A/a.wav", "a.wav", Check::localPath},
        {"/Media/a.wav ", Kind::plainPath, "/Media/a.wav", "a.wav", Check::localPath},
        {" smb://nas/Audio/a.wav", Kind::otherURL, "smb://nas/Audio/a.wav", "a.wav", Check::remoteLocator,
         "nas"},
        // Bad escapes and escapes that are not UTF-8 stay as written; a query
        // and a fragment are not part of the path.
        {"file:///Volumes/A/100%.wav", Kind::fileURL, "/Volumes/A/100%.wav", "100%.wav", Check::localPath},
        {"file:///a/100%25%zz.wav", Kind::fileURL, "/a/100%%zz.wav", "100%%zz.wav", Check::localPath},
        {"file:///Volumes/A/Caf%E9.wav", Kind::fileURL, "/Volumes/A/Caf%E9.wav", "Caf%E9.wav",
         Check::localPath},
        {"file:///a/b.wav?x=1#t", Kind::fileURL, "/a/b.wav", "b.wav", Check::localPath},
        {"file:///Media/Reel%201.wav?x=1", Kind::fileURL, "/Media/Reel 1.wav", "Reel 1.wav",
         Check::localPath},
        // Plain paths are names as written: a "%" is part of them.
        {"/Volumes/A/My%20Take.wav", Kind::plainPath, "/Volumes/A/My%20Take.wav", "My%20Take.wav",
         Check::localPath},
        {"Audio Files/a.wav", Kind::plainPath, "Audio Files/a.wav", "a.wav", Check::localPath},
        {"~/Music/a.wav", Kind::plainPath, "~/Music/a.wav", "a.wav", Check::unsupportedPath},
    };
    return table;
}

TEST(RecordedLocation, WhatIsShownIsWhatIsLookedFor) {
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.text);
        const LocationReading reading = readLocation(row.text);
        EXPECT_EQ(reading.kind, row.kind);
        EXPECT_EQ(reading.shown, row.shown);
        EXPECT_EQ(reading.fileName, row.fileName);

        // The report: the linked entry's name, path and location.
        corvane::AAFParsedLinkedSource source;
        source.path = row.text;
        const LinkedMediaEntry entry = ReportProjection::linkedMediaEntry(source, {});
        EXPECT_EQ(entry.name, row.fileName);
        EXPECT_EQ(entry.path, row.shown);
        EXPECT_EQ(entry.location, row.shown);
        // The findings: the file name listed is the one shown.
        EXPECT_EQ(splitRecordedPath(row.text).first, row.fileName);
        // The recovery report: a source without a name of its own is named
        // by its file name, and its location is the one shown.
        corvane::AAFParsedEssence essence;
        essence.originalFilePath = row.text;
        const std::vector<RecoverySource> sources =
            RecoveryReportBuilder::recoverySources({.essences = {essence}});
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_EQ(sources[0].name, row.fileName);
        EXPECT_EQ(sources[0].location, row.shown);

        // The check: the name it looks for, and where.
        EXPECT_EQ(recordedFileName(row.text), std::optional(row.fileName));
        const NormalizedRecordedPath normalized = normalizeRecordedPath(row.text, aafFolder);
        EXPECT_EQ(normalized.kind, row.check);
        if (normalized.kind == Check::localPath) {
            // A drive is looked for here as the URL's path ("/C:/..."), then
            // by its name; a relative path in the AAF's folder.
            std::string absolute = row.shown;
            if (absolute[1] == ':')
                absolute = "/" + absolute;
            else if (!absolute.starts_with('/'))
                absolute = std::string(aafFolder) + "/" + absolute;
            EXPECT_EQ(normalized.path, standardizedPath(absolute));
        }
        const auto location = classifyRecordedLocation(normalized, aafFolder);
        if (!row.host.empty()) {
            ASSERT_TRUE(location.has_value());
            EXPECT_EQ(*location, RecordedLocation::networkServer(row.host));
            EXPECT_NE(row.shown.find(row.host), std::string::npos);
        }
    }
}

TEST(RecordedLocation, NothingRecordedReadsAsNothing) {
    for (const std::string text : {"", " \t\n", "\xE3\x80\x80"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(readLocation(text), LocationReading{});
        EXPECT_EQ(normalizeRecordedPath(text, aafFolder).kind, Check::noLocation);
        EXPECT_EQ(recordedFileName(text), std::nullopt);
        corvane::AAFParsedLinkedSource source;
        source.path = text;
        const LinkedMediaEntry entry = ReportProjection::linkedMediaEntry(source, {});
        EXPECT_EQ(entry.path, std::nullopt);
        EXPECT_EQ(entry.location, std::nullopt);
        EXPECT_EQ(entry.name, "Linked source");
    }
}

} // namespace
} // namespace velloc
