/*
 * Ties each report run to an id from a lock-guarded counter and to the tracker that says which run
 * counts. Starting a request draws a new id and replaces the tracker's request, so results that
 * carry an earlier one no longer match.
 */
#include "Velloc/session/ReportRequest.h"

namespace velloc {

std::uint64_t ReportRequestCounter::next() {
    std::lock_guard guard(lock_);
    return ++value_;
}

std::uint64_t ReportRequestCounter::last() {
    std::lock_guard guard(lock_);
    return value_;
}

ReportRequestCounter &processReportRequestCounter() {
    // Never destroyed, so a request started while the process exits still finds it.
    static ReportRequestCounter *const counter = new ReportRequestCounter;
    return *counter;
}

ReportRequest startReportRequest(ReportRequestTracker &tracker, std::filesystem::path url,
                                 ReportRequestCounter &counter,
                                 std::chrono::system_clock::time_point startedAt) {
    ReportRequest request{
        .id = counter.next(),
        .url = std::move(url),
        .startedAt = startedAt,
    };
    // The tracker keeps a copy, so the returned request stays unchanged when a later start
    // replaces it.
    tracker.current = request;
    return request;
}

} // namespace velloc
