#pragma once
// Why a file got no report, in one list, from the error the report run threw
// to the words each program shows: the window's message, the preview's
// placeholder status and the velloc-report tool's reason. A file that could
// not be read is told by the system's reason as the read met it, never by a
// second look at the file.
#include "Velloc/report/findings/FileAccessProblem.h"

#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

namespace velloc {

enum class ReportFailureKind {
    // The file could not be read.
    fileMissing,
    filePermissionDenied,
    fileIsFolder,
    fileNotRegular,
    fileUnreadable,
    // The file was read, and still gets no report.
    internalFailure,
    inspectionLimit,
    noComposition,
    // Any other error: its own text is the message.
    other,
};

struct ReportFailure {
    ReportFailureKind kind = ReportFailureKind::other;
    // The system's reason a file could not be read; empty otherwise.
    std::error_code code{};
    // The error's own text, for the log.
    std::string description;
};

// The failure a report run's error stands for.
ReportFailure reportFailureOf(const std::exception &error);
// The kind of a read that failed with `code` (an empty code: unreadable).
ReportFailureKind fileFailureKind(const std::error_code &code);
// The kind of a file the program found it cannot read before reading it.
ReportFailureKind fileFailureKind(FileAccessProblem problem);

// How the window tells `failure` of the file `file`: a title naming the file
// (empty for a failure that is not the file's) and the text under it.
struct ReportFailureAlert {
    std::string title;
    std::string text;
};
ReportFailureAlert reportFailureAlert(const ReportFailure &failure, const std::filesystem::path &file);
// The same in one message, for the window's page: the title, then the text.
std::string reportFailureMessage(const ReportFailure &failure, const std::filesystem::path &file);
// The preview's placeholder status: what stands in the way of reading the
// file, where the preview can say it, else its general unavailable text.
std::string reportFailureStatus(ReportFailureKind kind);
// The reason a command-line tool prints after the file's name.
std::string reportFailureReason(const ReportFailure &failure);

} // namespace velloc
