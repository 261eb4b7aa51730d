#pragma once
// Why a file cannot be read, asked of the file system before it is opened
// (a file that failed as it was read is told by ReportFailure, from the
// read's own reason).
#include <filesystem>
#include <string>

namespace velloc {

enum class FileAccessProblem {
    none,             // the file is there and opens for reading
    missing,          // nothing at the path, or a part of it is not a folder
    permissionDenied, // this account may not read it (or reach its folder)
    folder,           // a folder, not a file
    notRegularFile,   // a device, a pipe or a socket
    unreadable,       // any other reason
};

// Looks at `path` without reading its contents and without waiting on a pipe
// or a device.
FileAccessProblem fileAccessProblem(const std::filesystem::path &path);

// The reason in the words a command-line tool prints after the file's name:
// "no such file", "permission denied", "is a folder", "not a regular file",
// "could not be read"; empty for `none`.
std::string fileAccessProblemWords(FileAccessProblem problem);

} // namespace velloc
