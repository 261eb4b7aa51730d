// Why a file got no report, from the read's own reason to the words each
// program shows: the file is never looked at a second time to word it.
#include "Velloc/report/findings/ReportFailure.h"
#include "Velloc/report/model/ReportVocabulary.h"
#include "Velloc/report/projection/ReportRun.h"
#include "support/ParserFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velloc {
namespace {

using velloc::test::TempFolder;

// The failure a run of `file` ends in; `other` with no text when it gets a report.
ReportFailure failureOfRun(const std::filesystem::path &file) {
    // runReport signals failure by throwing. The catch takes std::exception, so errors other than
    // the projection's own type also reach reportFailureOf.
    try {
        runReport(file, 1, ReportRunSettings{.runID = "run-1"});
    } catch (const std::exception &error) {
        return reportFailureOf(error);
    }
    // Reached only when nothing was thrown. No row of the table below expects `other`, so a file
    // that unexpectedly gets a report fails its kind check.
    return {};
}

// Uses real entries in a temporary folder, so each reason comes from the file system through
// runReport and not from a hand-built error. The one failure is then worded three ways: the
// window's message, the preview's status and the tool's short reason.
TEST(ReportFailure, AFileThatCannotBeReadIsToldByTheReadsOwnReason) {
    TempFolder dir;
    const std::string folder = dir.path("folder.aaf");
    std::filesystem::create_directory(folder);
    const std::string pipe = dir.path("pipe.aaf");
    // An assertion, because without the pipe its row would only meet a missing path. Nothing
    // writes to the pipe, and a plain blocking open for reading would wait for a writer.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A regular file that the second row uses as if it were a folder, so the path below it cannot
    // exist.
    const std::string plain = dir.write("plain.txt", corvane::Bytes(8, 'x'));
    struct Case {
        const char *name;
        std::string file;
        ReportFailureKind kind;
        std::string window; // "" where another row already shows it
        const char *preview;
        const char *tool;
    } cases[] = {
        {"missing", dir.path("Reel 1.aaf"), ReportFailureKind::fileMissing,
         "Velloc can’t find “Reel 1.aaf”. There is no file at " + dir.path("Reel 1.aaf") +
             ". It may have been moved, renamed or deleted, or the drive or share that held it is not "
             "connected.",
         "File not found — it may have been moved, renamed or deleted", "no such file"},
        {"under a file", plain + "/Reel 1.aaf", ReportFailureKind::fileMissing, "",
         "File not found — it may have been moved, renamed or deleted", "no such file"},
        {"a folder", folder, ReportFailureKind::fileIsFolder,
         "“folder.aaf” is a folder, not an AAF file. Velloc opens one AAF file at a time. Open the AAF file "
         "inside the folder.",
         "This is a folder, not an AAF file", "is a folder"},
        {"a pipe", pipe, ReportFailureKind::fileNotRegular,
         "“pipe.aaf” is not a file Velloc can open. It is a device, a pipe or a socket, not an AAF file.",
         "Preview unavailable — open the file in Velloc", "not a regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ReportFailure failure = failureOfRun(c.file);
        EXPECT_EQ(failure.kind, c.kind) << failure.description;
        // An error_code is true when its value is not zero, so this fails if the kind is right but
        // the system's code was lost on the way.
        EXPECT_TRUE(failure.code) << "the read's reason travels with the failure";
        if (!c.window.empty()) {
            EXPECT_EQ(reportFailureMessage(failure, c.file), c.window);
        }
        // The status is chosen from the kind alone, so it can name neither the file nor the code.
        EXPECT_EQ(reportFailureStatus(failure.kind), c.preview);
        EXPECT_EQ(reportFailureReason(failure), c.tool);
    }
}

TEST(ReportFailure, KindsOfCodesAndErrors) {
    // Two codes share the permission kind, and not_a_directory counts as missing, like the path
    // under a plain file above. The empty code, which stands for no error, still gets a kind:
    // fileUnreadable.
    const std::pair<std::error_code, ReportFailureKind> codes[] = {
        {std::make_error_code(std::errc::permission_denied), ReportFailureKind::filePermissionDenied},
        {std::make_error_code(std::errc::operation_not_permitted), ReportFailureKind::filePermissionDenied},
        {std::make_error_code(std::errc::not_a_directory), ReportFailureKind::fileMissing},
        {std::make_error_code(std::errc::io_error), ReportFailureKind::fileUnreadable},
        {std::error_code(), ReportFailureKind::fileUnreadable},
    };
    for (const auto &[code, kind] : codes)
        EXPECT_EQ(fileFailureKind(code), kind) << code.message();

    // Built by hand, so no file has to exist at the path given to the message below.
    const ReportFailure denied = reportFailureOf(
        ReportProjectionError::accessFailure("x", std::make_error_code(std::errc::permission_denied)));
    EXPECT_EQ(
        reportFailureMessage(denied, "/media/share/Reel 1.aaf"),
        "Velloc can’t read “Reel 1.aaf”. You don’t have permission to read it. Ask its owner to let you "
        "read it, or check the file’s permissions in the file manager.");
    EXPECT_EQ(reportFailureStatus(denied.kind), "You don’t have permission to read this file");
    EXPECT_EQ(reportFailureReason(denied), "permission denied");
    // A failure with no reason of the system's is told in general words.
    const ReportFailure unknown = reportFailureOf(ReportProjectionError::accessFailure("x"));
    EXPECT_EQ(
        reportFailureMessage(unknown, "/a/Reel 1.aaf"),
        "Velloc can’t read “Reel 1.aaf”. This computer could not read it. Check that the drive or share "
        "that holds it is connected, then open it again.");
    EXPECT_EQ(reportFailureReason(unknown), "could not be read");
    // Any other error is told in its own words.
    const ReportFailure other = reportFailureOf(std::runtime_error("the disk went away"));
    EXPECT_EQ(other.kind, ReportFailureKind::other);
    EXPECT_EQ(reportFailureMessage(other, "/a/b.aaf"), "the disk went away");
    // The alert has an empty title for this kind, so the error's own words must stand without one.
    EXPECT_EQ(reportFailureAlert(other, "/a/b.aaf").title, "");
    EXPECT_EQ(reportFailureReason(other), "the disk went away");
    // The disk's message cannot show here, and a pipe's status above reads the same.
    EXPECT_EQ(reportFailureStatus(other.kind), "Preview unavailable — open the file in Velloc");
}

} // namespace
} // namespace velloc
