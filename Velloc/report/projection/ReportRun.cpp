#include "Velloc/report/projection/ReportRun.h"

#include "Velloc/base/RandomIDs.h"
#include "Velloc/report/model/ReportIdentity.h"
#include "Velloc/report/projection/ReportProjection.h"

#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>

namespace velloc {

namespace {

// Held by a run from its inspection until its document is closed.
std::mutex &reportRunLock() {
    static std::mutex *const lock = new std::mutex;
    return *lock;
}

using EssenceSizes = std::map<std::int64_t, std::int64_t>;

// The stored sizes of the embedded essences of a readable outcome, asked
// while its document is still registered; the document is closed after,
// whatever a size query threw.
EssenceSizes essenceSizesThenClose(const corvane::AAFInspectionOutcome &outcome,
                                   corvane::AAFNativeParser &parser) {
    EssenceSizes sizes;
    const corvane::AAFNativeParseResult *readable = outcome.readable();
    if (!readable)
        return sizes;
    for (const corvane::AAFParsedEssence &essence : readable->document.essences) {
        if (!essence.isEmbedded || sizes.count(essence.index))
            continue;
        try {
            if (auto size = parser.essenceByteSize(readable->documentToken, essence.index))
                sizes[essence.index] = *size;
        } catch (const std::exception &) {
            // A size is one detail of the report: an essence whose size cannot
            // be asked (its document replaced by a caller outside the report
            // runs, or memory running short) is shown without one, and the
            // report is still made.
        }
    }
    parser.closeDocument(readable->documentToken);
    return sizes;
}

std::string fallbackRevision(const corvane::AAFInspectionOutcome &outcome) {
    if (const corvane::AAFNativeParseResult *readable = outcome.readable())
        return readable->document.parser + " " + readable->document.parserVersion;
    return "corvane";
}

} // namespace

void writeReportPageText(ReportRunResult &result, std::size_t clipsPerPagePart, bool clipsInPage) {
    if (!clipsInPage) {
        result.json = ReportProjection::encodeReportHead(result.model);
        result.clipCount = 0;
        result.clipsPerPart = 0;
        return;
    }
    if (clipsPerPagePart == 0 || !result.model.clips || result.model.clips->size() <= clipsPerPagePart) {
        result.json = ReportProjection::encodeReportJSON(result.model);
        result.clipCount = 0;
        result.clipsPerPart = 0;
        return;
    }
    result.json = ReportProjection::encodeReportHead(result.model);
    result.clipCount = result.model.clips->size();
    result.clipsPerPart = clipsPerPagePart;
}

ReportRunResult runReport(const std::filesystem::path &path, std::uint64_t requestID,
                          const ReportRunSettings &settings, corvane::AAFNativeParser &parser) {
    // The report names the file by its absolute path, as the report window does.
    std::error_code error;
    std::filesystem::path file = std::filesystem::absolute(path, error);
    if (error)
        file = path;

    // The inspection's outcome is gone before the JSON is written: a long
    // turnover's parsed document, its report and its JSON are never all in
    // memory together. The allocator keeps what is freed cached (the C
    // library in the parse thread's own heap, jemalloc until its pages
    // decay); releasing it hands it back (the walk's scratch memory once the
    // parse is done, the parsed document once projected), so that the report
    // and its JSON do not come on top.
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    ReportRunTimings timings;
    ReportModel model = [&] {
        const auto started = Clock::now();
        std::unique_lock<std::mutex> serialised(reportRunLock());
        corvane::AAFInspectionOutcome outcome = parser.inspect(file.string()).get();
        const EssenceSizes sizes = essenceSizesThenClose(outcome, parser);
        serialised.unlock();
        if (settings.releaseFreedMemory && settings.releaseAfterInspection)
            settings.releaseFreedMemory();
        const auto inspected = Clock::now();
        timings.inspect = seconds(started, inspected);

        ReportIdentity identity = makeReportIdentity(requestID, fallbackRevision(outcome),
                                                     settings.appVersion, settings.webResourceFolder);
        if (settings.now)
            identity.generatedAt = internetDateTimeUTC(*settings.now);
        ReportModel projected =
            ReportProjection::projectReport(outcome, file, sizes, identity, settings.runID);
        timings.projection = seconds(inspected, Clock::now());
        return projected;
    }();
    if (settings.releaseFreedMemory)
        settings.releaseFreedMemory();
    ReportRunResult result{std::move(model), {}, 0, 0, timings};
    if (!settings.pageText)
        return result;
    const auto encoding = Clock::now();
    writeReportPageText(result, settings.clipsPerPagePart, settings.clipsInPage);
    result.timings.json = seconds(encoding, Clock::now());
    return result;
}

std::string freshRunID() {
    if (auto id = randomUUID())
        return std::move(*id);
    throw std::runtime_error("no run id: the kernel's random generator failed");
}

} // namespace velloc
