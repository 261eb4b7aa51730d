#include "Velloc/report/findings/ReportFailure.h"

#include "Corvane/storage/cfb/FileBytes.h"
#include "Velloc/report/model/ReportVocabulary.h"

#include <cerrno>
#include <string_view>

namespace velloc {

namespace {

constexpr std::string_view previewUnavailable = "Preview unavailable — open the file in Velloc";

// One row a kind, the one wording of it: the window's title and the text
// under it ("{name}" stands for the file's name in quotation marks, "{path}"
// for its whole path; a kind without a title is told by its text alone, and
// an empty text is the error's own), the preview's status and the tool's
// reason (empty: the error's own text).
struct Wording {
    ReportFailureKind kind;
    std::string_view title;
    std::string_view text;
    std::string_view preview;
    std::string_view tool;
};

constexpr Wording wordings[] = {
    {ReportFailureKind::fileMissing, "Velloc can’t find {name}",
     "There is no file at {path}. It may have been moved, renamed or deleted, or the drive or share "
     "that held it is not connected.",
     "File not found — it may have been moved, renamed or deleted", "no such file"},
    {ReportFailureKind::filePermissionDenied, "Velloc can’t read {name}",
     "You don’t have permission to read it. Ask its owner to let you read it, or check the file’s "
     "permissions in the file manager.",
     "You don’t have permission to read this file", "permission denied"},
    {ReportFailureKind::fileIsFolder, "{name} is a folder, not an AAF file",
     "Velloc opens one AAF file at a time. Open the AAF file inside the folder.",
     "This is a folder, not an AAF file", "is a folder"},
    {ReportFailureKind::fileNotRegular, "{name} is not a file Velloc can open",
     "It is a device, a pipe or a socket, not an AAF file.", previewUnavailable, "not a regular file"},
    {ReportFailureKind::fileUnreadable, "Velloc can’t read {name}",
     "This computer could not read it. Check that the drive or share that holds it is connected, then "
     "open it again.",
     previewUnavailable, "could not be read"},
    {ReportFailureKind::internalFailure, "",
     "Velloc couldn’t process this file. This is a problem in Velloc, not evidence that the file is damaged. "
     "Open it again; if it happens again, please report it with the file name.",
     previewUnavailable, ""},
    {ReportFailureKind::inspectionLimit, "",
     "Velloc reached its reading limits before it finished this file. Nothing here says the file is damaged, "
     "only that it could not be read all the way through.",
     previewUnavailable, ""},
    {ReportFailureKind::noComposition, "",
     "This AAF doesn't contain a sequence, so there's nothing to report.", previewUnavailable, ""},
    {ReportFailureKind::other, "", "", previewUnavailable, ""},
};

const Wording &wordingOf(ReportFailureKind kind) {
    for (const Wording &wording : wordings)
        if (wording.kind == kind)
            return wording;
    return wordings[std::size(wordings) - 1];
}

// `pattern` with the file's name and path put in.
std::string filledIn(std::string_view pattern, const std::filesystem::path &file) {
    std::string text(pattern);
    if (const std::size_t at = text.find("{name}"); at != std::string::npos)
        text.replace(at, 6, "“" + file.filename().string() + "”");
    if (const std::size_t at = text.find("{path}"); at != std::string::npos)
        text.replace(at, 6, file.string());
    return text;
}

} // namespace

ReportFailureKind fileFailureKind(const std::error_code &code) {
    if (code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory)
        return ReportFailureKind::fileMissing;
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted)
        return ReportFailureKind::filePermissionDenied;
    if (code == std::errc::is_a_directory)
        return ReportFailureKind::fileIsFolder;
    if (code == corvane::make_error_code(corvane::FileBytesError::notRegularFile))
        return ReportFailureKind::fileNotRegular;
    return ReportFailureKind::fileUnreadable;
}

ReportFailureKind fileFailureKind(FileAccessProblem problem) {
    switch (problem) {
    case FileAccessProblem::missing:
        return ReportFailureKind::fileMissing;
    case FileAccessProblem::permissionDenied:
        return ReportFailureKind::filePermissionDenied;
    case FileAccessProblem::folder:
        return ReportFailureKind::fileIsFolder;
    case FileAccessProblem::notRegularFile:
        return ReportFailureKind::fileNotRegular;
    case FileAccessProblem::none:
    case FileAccessProblem::unreadable:
        break;
    }
    return ReportFailureKind::fileUnreadable;
}

ReportFailure reportFailureOf(const std::exception &error) {
    ReportFailure failure{ReportFailureKind::other, {}, error.what()};
    const auto *projection = dynamic_cast<const ReportProjectionError *>(&error);
    if (!projection)
        return failure;
    switch (projection->kind()) {
    case ReportProjectionError::Case::accessFailure:
        failure.kind = fileFailureKind(projection->code());
        failure.code = projection->code();
        break;
    case ReportProjectionError::Case::internalFailure:
        failure.kind = ReportFailureKind::internalFailure;
        break;
    case ReportProjectionError::Case::inspectionLimit:
        failure.kind = ReportFailureKind::inspectionLimit;
        break;
    case ReportProjectionError::Case::noComposition:
        failure.kind = ReportFailureKind::noComposition;
        break;
    }
    return failure;
}

ReportFailureAlert reportFailureAlert(const ReportFailure &failure, const std::filesystem::path &file) {
    const Wording &wording = wordingOf(failure.kind);
    return {filledIn(wording.title, file),
            wording.text.empty() ? failure.description : filledIn(wording.text, file)};
}

std::string reportFailureMessage(const ReportFailure &failure, const std::filesystem::path &file) {
    const ReportFailureAlert alert = reportFailureAlert(failure, file);
    return alert.title.empty() ? alert.text : alert.title + ". " + alert.text;
}

std::string reportFailureStatus(ReportFailureKind kind) {
    return std::string(wordingOf(kind).preview);
}

std::string reportFailureReason(const ReportFailure &failure) {
    const std::string_view words = wordingOf(failure.kind).tool;
    return words.empty() ? failure.description : std::string(words);
}

} // namespace velloc
