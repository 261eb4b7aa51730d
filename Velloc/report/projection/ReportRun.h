#pragma once
// One report run, as the report window, the preview and the velloc-report tool
// make it: start a request, inspect the file, ask the size of every embedded
// essence, close the document, make the identity, project and write the JSON.
#include "Corvane/parser/front/AAFNativeParser.h"
#include "Velloc/report/model/ReportModel.h"
#include "Velloc/report/model/ReportRequest.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velloc {

struct ReportRunSettings {
    // The run's id; a fresh UUID for every run of the application.
    std::string runID;
    // The program's version text, for the identity ("unknown" when absent).
    std::optional<std::string> appVersion;
    // The folder of the report page's resources (the engine revision file); may be empty.
    std::filesystem::path webResourceFolder;
    // The moment the identity states; now when absent.
    std::optional<std::chrono::system_clock::time_point> now;
    // The request id the report's identity carries, when a caller numbers
    // its requests itself (the report window); the run's own when absent.
    std::optional<std::uint64_t> identityRequestID{};
    // Hands memory the allocator keeps cached back to the system, called once the
    // inspection is done and once the report is projected; the program knows its
    // allocator, the library does not. Nothing is released when absent.
    std::function<void()> releaseFreedMemory{};
    // Whether the run writes the model's JSON; a caller that writes the
    // page's text in its own form (a long report's parts) says no, and gets
    // an empty `json`.
    bool encodeJSON = true;
};

// How long each stage of a run took, in seconds: the inspection (with the
// essence sizes and closing the document), the projection, the JSON.
struct ReportRunTimings {
    double inspect = 0;
    double projection = 0;
    double json = 0;
};

struct ReportRunResult {
    ReportRequest request;
    ReportModel model;
    std::string json; // the model as encodeReportJSON writes it, unless the settings said not to
    ReportRunTimings timings{};
};

// Runs one report of the file at `file` (made absolute against the current
// folder) and makes its request the tracker's
// current one. Runs in one process are serialised from the inspection to
// the closing of the document, so that no other run's inspection can replace
// the document while its essence sizes are asked for; the document is closed
// before the projection, and an essence whose size cannot be asked is shown
// without one. Throws ReportProjectionError when the file gets no report, and
// the JSON writer's error when the model cannot be written.
ReportRunResult runReport(const std::filesystem::path &file, ReportRequestTracker &tracker,
                          const ReportRunSettings &settings,
                          corvane::AAFNativeParser &parser = corvane::AAFNativeParser::shared(),
                          ReportRequestCounter &counter = processReportRequestCounter());

// A fresh random (version 4) UUID in its lowercase text form (`randomUUID`);
// throws when the kernel's generator cannot give one.
std::string freshRunID();

} // namespace velloc
