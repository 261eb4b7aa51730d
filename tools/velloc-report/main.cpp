// velloc-report [--run-id ID] [--now ISO8601] FILE...
//
// Writes one report JSON document a line for every file, exactly as the
// report page gets it. Exit status: 0 when every file got a report (standard
// or recovery), 2 when some file got none (its one-line error on standard
// error; the other files are still reported), 1 for bad usage.
#include "Velloc/VellocVersion.h"
#include "Velloc/report/ReportRun.h"
#include "tools/velloc-report/InternetDateTime.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char *usageText = "usage: velloc-report [--run-id ID] [--now ISO8601] FILE...\n";

struct Arguments {
    std::optional<std::string> runID;
    std::optional<std::chrono::system_clock::time_point> now;
    std::vector<std::string> files;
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
        if (argument != "--run-id" && argument != "--now") {
            std::cerr << "velloc-report: unknown option " << argument << "\n";
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            std::cerr << "velloc-report: " << argument << " needs a value\n";
            return std::nullopt;
        }
        const std::string value = argv[++i];
        if (argument == "--run-id") {
            if (value.empty()) {
                std::cerr << "velloc-report: --run-id needs a value\n";
                return std::nullopt;
            }
            arguments.runID = value;
        } else {
            arguments.now = velloc::parseInternetDateTime(value);
            if (!arguments.now) {
                std::cerr << "velloc-report: --now takes an ISO 8601 date and time such as "
                             "2026-12-13T18:06:32Z, not "
                          << value << "\n";
                return std::nullopt;
            }
        }
    }
    if (arguments.files.empty())
        return std::nullopt;
    return arguments;
}

} // namespace

int main(int argc, char **argv) {
    std::optional<Arguments> arguments = parseArguments(argc, argv);
    if (!arguments) {
        std::cerr << usageText;
        return 1;
    }
    velloc::ReportRequestTracker tracker;
    int status = 0;
    for (const std::string &file : arguments->files) {
        velloc::ReportRunSettings settings{
            .runID = arguments->runID.value_or(velloc::freshRunID()),
            .appVersion = std::string(velloc::vellocVersion),
            .webResourceFolder = {},
            .now = arguments->now,
        };
        try {
            velloc::ReportRunResult result = velloc::runReport(file, tracker, settings);
            std::cout << result.json << '\n';
        } catch (const std::exception &e) {
            // A ReportProjectionError (an access failure, an internal failure),
            // or the JSON writer's error: this file gets no report.
            std::cout.flush();
            std::cerr << file << ": " << e.what() << "\n";
            status = 2;
        }
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "velloc-report: the reports could not be written to standard output\n";
        return 2;
    }
    return status;
}
