// velloc-report [--run-id ID] [--now ISO8601] [--summary [--prepared-by NAME]] FILE...
// velloc-report --help | --version
//
// Writes one report JSON document a line for every file, exactly as the
// report page gets it; with --summary, the plain-text summary of each report
// instead, dated --now (or now) in the zone TZ names. Exit status: 0 when
// every file got a report (standard or recovery), 2 when some file got none
// (one line on standard error, "velloc-report: FILE: reason"; the other
// files are still reported), 1 for bad usage.
#include "Velloc/VellocVersion.h"
#include "Velloc/report/findings/ReportFailure.h"
#include "Velloc/report/model/ReportVocabulary.h"
#include "Velloc/report/projection/ReportProjection.h"
#include "Velloc/report/projection/ReportRun.h"
#include "Velloc/report/text/InternetDateTime.h"
#include "platform/Platform.h"
#include "tools/terminal/ErrorText.h"
#include "tools/terminal/StandardOptions.h"
#include "tools/velloc-report/MediaCheckOption.h"
#include "tools/velloc-report/ReportSummary.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The last file's report, left for the process's exit to free: taking a
// long turnover's tens of thousands of entries apart one block at a time
// would only delay the exit that hands all of its memory back at once. Held
// by a global of the program, it stays reachable (and is no leak) to the end.
velloc::ReportRunResult *vellocReportLastReport = nullptr;

namespace {

constexpr const char *usageText =
    "usage: velloc-report [--run-id ID] [--now ISO8601] [--summary [--prepared-by NAME]]\n"
    "                     [--media-check [--delivery DIR] [--mount-root DIR]] FILE...\n";

struct Arguments {
    std::optional<std::string> runID;
    std::optional<std::chrono::system_clock::time_point> now;
    std::vector<std::string> files;
    bool summary = false;
    std::optional<std::string> preparedBy;
    velloc::MediaCheckOption mediaCheck;
    // --help or --version: answered instead of any report.
    std::optional<velloc::StandardOption> standard;
};

// Nothing when the arguments are not a valid command line; the reason is on standard error.
std::optional<Arguments> parseArguments(int argc, char **argv) {
    Arguments arguments;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (optionsEnded || argument.empty() || argument[0] != '-') {
            arguments.files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--summary") {
            arguments.summary = true;
            continue;
        }
        if ((arguments.standard = velloc::standardOption(argument)))
            return arguments;
        if (const std::optional<bool> taken = arguments.mediaCheck.take(argc, argv, i)) {
            if (!*taken)
                return std::nullopt;
            continue;
        }
        if (argument != "--run-id" && argument != "--now" && argument != "--prepared-by") {
            std::cerr << "velloc-report: unknown option " << velloc::escapedForTerminal(argument) << "\n";
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            std::cerr << "velloc-report: " << argument << " needs a value\n";
            return std::nullopt;
        }
        const std::string value = argv[++i];
        if (argument == "--prepared-by") {
            arguments.preparedBy = value;
        } else if (argument == "--run-id") {
            if (value.empty()) {
                std::cerr << "velloc-report: --run-id needs a value\n";
                return std::nullopt;
            }
            arguments.runID = value;
        } else {
            // The run's time is kept to the second; a fraction is dropped.
            arguments.now = velloc::parseInternetDateTime(value, velloc::DateTimeLetters::eitherCase);
            if (arguments.now)
                arguments.now = std::chrono::floor<std::chrono::seconds>(*arguments.now);
            if (!arguments.now) {
                std::cerr << "velloc-report: --now takes an ISO 8601 date and time such as "
                             "2026-12-13T18:06:32Z, not "
                          << velloc::escapedForTerminal(value) << "\n";
                return std::nullopt;
            }
        }
    }
    if (arguments.files.empty() || !arguments.mediaCheck.valid())
        return std::nullopt;
    arguments.mediaCheck.now = arguments.now;
    return arguments;
}

// Standard output through its C stream, which std::cout writes to as well,
// so that a report's text and the lines around it keep their order. A failed
// write leaves the stream's error flag set, which the end of the run reads.
class StandardOutputSink final : public velloc::report_json_text::TextSink {
  public:
    void take(std::string_view block) override { std::fwrite(block.data(), 1, block.size(), stdout); }
};

// The file as the report names it: absolute against the current folder.
std::filesystem::path absolutePath(const std::string &file) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(file, error);
    return error ? std::filesystem::path(file) : path;
}

} // namespace

int main(int argc, char **argv) {
    std::optional<Arguments> arguments = parseArguments(argc, argv);
    if (!arguments) {
        std::cerr << usageText;
        return 1;
    }
    if (arguments->standard)
        return velloc::answerStandardOption(*arguments->standard,
                                            velloc::helpText(usageText, "velloc-report"), "velloc-report",
                                            velloc::vellocVersion);
    // Each file's report is its own request: 1 for the first file, one more for each after.
    std::uint64_t requestID = 0;
    int status = 0;
    // Every summary of one run carries the same preparer, date and zone.
    const std::string preparer = velloc::summaryPreparerName(arguments->preparedBy);
    const auto summaryDate = arguments->now.value_or(std::chrono::system_clock::now());
    const std::string timeZone = velloc::currentTimeZoneID();
    bool summaryWritten = false;
    for (const std::string &file : arguments->files) {
        velloc::ReportRunSettings settings{
            .runID = arguments->runID.value_or(velloc::freshRunID()),
            .appVersion = std::string(velloc::vellocVersion),
            // The page's resources (beside the program in a build, in the data folder once
            // installed), which hold the engine revision the report window states too;
            // absent, the parser's own name stands.
            .webResourceFolder = velloc::platform::FolderResources(
                                     velloc::platform::FolderResources::ofRunningProgram(), std::nullopt)
                                     .webUIFolder(),
            .now = arguments->now,
            // Nothing is handed back to the system: one report at a time, the
            // projection reuses what the inspection freed, and the next file's
            // inspection what this report freed, with no page faulted in anew;
            // the report's text needs one block of memory, not a text's worth.
            .releaseFreedMemory = {},
            .releaseAfterInspection = false,
            // The report's text goes to the output as it is written (below).
            .pageText = false,
        };
        try {
            auto held =
                std::make_unique<velloc::ReportRunResult>(velloc::runReport(file, ++requestID, settings));
            velloc::ReportRunResult &result = *held;
            // A report whose text cannot be written gets no line at all, and
            // the text goes out as it is written: so it is checked before
            // anything of this file is written. One the check refuses is
            // written whole, which throws the writer's own error.
            std::optional<std::string> wholeText;
            if (!velloc::ReportProjection::reportJSONWritable(result.model))
                wholeText = velloc::ReportProjection::encodeReportJSON(result.model);
            // Only the media check touches anything on disk besides the AAF.
            std::optional<velloc::MediaCheckPayloadResult> payload;
            if (arguments->mediaCheck.enabled)
                payload = arguments->mediaCheck.payload(result, absolutePath(file), requestID);
            if (arguments->summary) {
                // An empty line between the summaries of successive files.
                std::cout << (summaryWritten ? "\n" : "")
                          << velloc::reportSummary(result.model, payload ? &*payload : nullptr, preparer,
                                                   summaryDate, timeZone, std::string(velloc::vellocVersion));
                summaryWritten = true;
            } else {
                if (wholeText) {
                    std::cout << *wholeText;
                } else {
                    // A long turnover's text is tens of megabytes: it goes out a
                    // block at a time and never exists whole.
                    StandardOutputSink output;
                    velloc::ReportProjection::writeReportJSON(result.model, output);
                }
                std::cout << '\n';
                if (payload)
                    std::cout << payload->json << '\n';
            }
            if (&file == &arguments->files.back())
                vellocReportLastReport = held.release();
        } catch (const std::exception &e) {
            // A ReportProjectionError (an access failure, an internal failure),
            // or the JSON writer's error: this file gets no report. A file that
            // cannot be read is told by the reason in words, as command-line
            // tools do; the reader's own error text would only puzzle.
            const std::string reason = velloc::reportFailureReason(velloc::reportFailureOf(e));
            std::cout.flush();
            std::cerr << "velloc-report: " << velloc::escapedForTerminal(file) << ": "
                      << velloc::escapedForTerminal(reason) << "\n";
            status = 2;
        }
    }
    std::cout.flush();
    if (!std::cout || std::ferror(stdout)) {
        std::cerr << "velloc-report: the reports could not be written to standard output\n";
        return 2;
    }
    return status;
}
