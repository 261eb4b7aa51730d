#pragma once
// Reading what the desktop hands the application: a file path, a file URL,
// or the application's own "velloc://open?path=…&handoff=…" URL that the
// preview writes; and the one test every route applies before it opens a
// file.
#include "Velloc/app/OpenRequest.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloc::app {

// What an incoming text asks for. A path or a file URL gives a file request;
// a "velloc" URL gives a request from the preview, or none (logged) when it
// names no absolute .aaf path. A URL of another scheme gives a request whose
// `isFile` is false, which the routes drop.
struct IncomingRequest {
    OpenRequest request;
    bool isFile = true;
};
std::optional<IncomingRequest> parseIncomingURL(std::string_view text);

// True only for an absolute path without NUL which names a regular file
// (links followed). Every route opens a file only when this holds, so a
// device, a pipe or a folder is never read; a file of another kind is opened
// and its report says what it is.
bool isOpenableFile(const std::filesystem::path &path);

// isOpenableFile, and the extension is ".aaf" in any case: what a drop on
// the report takes.
bool isOpenableAAF(const std::filesystem::path &path);

// The file a drop on the report stands for: the first of `files` whose
// extension is ".aaf" in any case; none when no file has it, and the drop is
// then refused.
std::optional<std::filesystem::path> droppedReportURL(const std::vector<std::filesystem::path> &files);

} // namespace velloc::app
