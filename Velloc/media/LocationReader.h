#pragma once
// The one reading of a location an AAF records for a media file. The report's
// page text and JSON fields, the findings' texts and the media check's target
// all come from this reading, so what the report shows is the place the check
// looks for. The recorded text comes from the file and is untrusted; nothing
// here touches the disk.
#include <string>
#include <string_view>

namespace velloc {

struct LocationReading {
    enum class Kind {
        // Empty once white space and line breaks are trimmed.
        none,
        // A path as written, not a URL: absolute ("/..."), relative or "~...".
        // A "%" in it is part of a name.
        plainPath,
        // A file URL on this machine (no host, or "localhost"): `path` is its
        // decoded path. A drive in it ("/C:/...", or the old "/C|/..." read as
        // "/C:/...") keeps the URL's leading "/" in `path` and is shown without
        // it ("C:/...").
        fileURL,
        // A path of another system: any text holding a backslash (`path` is the
        // text shown), or a text starting with a drive letter ("C:..."), as
        // written.
        windowsPath,
        // A path on a server: "//host/...", "file://host/..." or
        // "file:////host/..."; `path` is what follows the host (decoded in a URL).
        networkPath,
        // A URL of another scheme ("smb://", "ftp://", "rtsp:"): `scheme`,
        // `host` and the decoded `path`.
        otherURL,
    };
    Kind kind = Kind::none;
    std::string scheme;   // lower-cased; for a URL only
    std::string host;     // decoded, without user and port; empty when there is none
    std::string path;     // see the kinds
    std::string fileName; // the last name in the path (see `readLocation`)
    std::string shown;    // the location as a person reads it

    bool operator==(const LocationReading &) const = default;
};

// Reads a recorded location, trimmed of white space and line breaks first.
// Escapes are decoded in URLs only, by `percentDecoded` (a bad escape, or
// escapes whose bytes are not UTF-8, stay as written); URLs are read leniently
// about characters, as recorded URLs often hold spaces. A query or fragment is
// not part of a path. A text holding a backslash is a Windows path, whatever
// it starts with; its file name is the last piece between backslashes.
// Other file names are the last component of the path ("a/b/" gives "b",
// "/" gives "/"), empty when there is no path.
//
// What is shown: a file URL on this machine as its path, a drive without the
// URL's "/" ("C:/Media/a.wav"); a file URL naming another host as a network
// path ("//nas/Audio/a.wav"); another URL with an authority decoded as a whole
// ("smb://nas/Audio/a b.wav"); anything else as written.
LocationReading readLocation(std::string_view text);

// A recorded text trimmed of white space and line breaks at both ends.
std::string_view trimmedLocation(std::string_view text);

} // namespace velloc
