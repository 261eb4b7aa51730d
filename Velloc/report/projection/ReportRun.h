#pragma once
// One report run, as the report window, the preview and the velloc-report tool
// make it for a request of theirs: inspect the file, ask the size of every
// embedded essence, close the document, make the identity, project and write
// the page's text.
#include "Corvane/parser/front/AAFNativeParser.h"
#include "Velloc/report/model/ReportModel.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velloc {

struct ReportRunSettings {
    // The run's id; a fresh UUID for every run of the application.
    std::string runID{};
    // The program's version text, for the identity ("unknown" when absent).
    std::optional<std::string> appVersion{};
    // The folder of the report page's resources (the engine revision file); may be empty.
    std::filesystem::path webResourceFolder{};
    // The moment the identity states; now when absent.
    std::optional<std::chrono::system_clock::time_point> now{};
    // Hands memory the allocator keeps cached back to the system, called once the
    // inspection is done and once the report is projected; the program knows its
    // allocator, the library does not. Nothing is released when absent.
    std::function<void()> releaseFreedMemory{};
    // Whether memory goes back once the inspection is done as well. A
    // program that makes one report at a time in one heap can leave that
    // out: the projection then reuses the inspection's freed pages instead
    // of faulting fresh ones in, and its peak, which the page's text sets,
    // stays where it was.
    bool releaseAfterInspection = true;
    // A report of more clips than this goes to the page in parts of this
    // many clips (the window's long reports); 0: always whole.
    std::size_t clipsPerPagePart = 0;
    // Whether the page's text holds the clips at all. A page that shows no
    // clip (the preview with Clip Events hidden) gets the report without
    // them and no parts; the model keeps them either way.
    bool clipsInPage = true;
    // Whether the run writes the page's text at all. A caller that writes
    // the model's text itself, as it goes (velloc-report, to its output),
    // leaves it out and gets `json` empty.
    bool pageText = true;
};

// How long each stage of a run took, in seconds: the inspection (with the
// essence sizes and closing the document), the projection, the page's text.
struct ReportRunTimings {
    double inspect = 0;
    double projection = 0;
    double json = 0;
};

struct ReportRunResult {
    ReportModel model;
    // The page's text: the model as encodeReportJSON writes it or, for a
    // report sent in parts, the report without its clips (`clipCount` of
    // them), which then follow in parts of `clipsPerPart`, each written from
    // the model when it is sent (the window's rows: page::encodeClipRows;
    // every field of each clip: ReportProjection::encodeClipPart). Empty for
    // a run asked for no page text (`pageText`).
    std::string json;
    std::size_t clipCount = 0;
    std::size_t clipsPerPart = 0;
    ReportRunTimings timings{};
};

// Writes the page's text of `result.model` into `result` as the run does,
// by the rules of `clipsPerPagePart` and `clipsInPage` above; throws the JSON
// writer's error.
void writeReportPageText(ReportRunResult &result, std::size_t clipsPerPagePart, bool clipsInPage = true);

// Runs one report of the file at `file` (made absolute against the current
// folder) for request `requestID`, which the report's identity carries. Runs in one process are serialised
// from the inspection to the closing of the document, so that no other run's inspection can replace the
// document while its essence sizes are asked for; the document is closed before the projection, and an
// essence whose size cannot be asked is shown without one. Throws ReportProjectionError when the file gets no
// report, and the JSON writer's error when the model cannot be written.
ReportRunResult runReport(const std::filesystem::path &file, std::uint64_t requestID,
                          const ReportRunSettings &settings,
                          corvane::AAFNativeParser &parser = corvane::AAFNativeParser::shared());

// A fresh random (version 4) UUID in its lowercase text form (`randomUUID`);
// throws when the kernel's generator cannot give one.
std::string freshRunID();

} // namespace velloc
