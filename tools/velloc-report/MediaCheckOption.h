#pragma once
// The --media-check option of velloc-report: after each report, the linked
// media check the application runs once a report is shown (or its rerun over
// a delivery folder), written as the media-check payload line.
#include "Velloc/report/projection/MediaCheckPayloadBuilder.h"
#include "Velloc/report/projection/ReportRun.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace velloc {

struct MediaCheckOption {
    bool enabled = false;
    std::optional<std::filesystem::path> delivery;
    std::optional<std::filesystem::path> mountRoot;
    // The run's --now: when set, the check is dated then too, so that the
    // payload of a run is the same every time.
    std::optional<std::chrono::system_clock::time_point> now;

    // Takes `--media-check`, `--delivery DIR` or `--mount-root DIR` at
    // argv[i] (moving `i` past a value). Nothing when argv[i] is none of them;
    // else whether it was well formed (the reason is on standard error).
    std::optional<bool> take(int argc, char **argv, int &i);
    // Whether the options agree with each other (the reason is on standard error).
    bool valid() const;

    // The payload of a check of the media of `report`: its JSON for the line
    // after the report, its media check and findings for the summary. Only
    // this touches anything on disk besides the AAF.
    // `aafURL` is the AAF's absolute path, `requestID` the report's request.
    MediaCheckPayloadResult payload(const ReportRunResult &report, const std::filesystem::path &aafURL,
                                    std::uint64_t requestID) const;
};

} // namespace velloc
