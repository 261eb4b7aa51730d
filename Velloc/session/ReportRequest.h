#pragma once
// Report runs and which one is current. Every asynchronous result of a run
// carries its request and is applied only while that request is still the
// tracker's `current`; otherwise it is dropped.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

namespace velloc {

struct ReportRequest {
    std::uint64_t id;
    std::filesystem::path url;
    std::chrono::system_clock::time_point startedAt;

    bool operator==(const ReportRequest &) const = default;
};

// Held by the report window's controller, read by the window's parts, and
// read and written on the thread that owns that window only; the tasks a
// request starts carry a copy of their request, never the tracker.
struct ReportRequestTracker {
    std::optional<ReportRequest> current;
};

// Hands out request ids: 1 for the first, one more for each after; safe to
// call from any thread.
class ReportRequestCounter {
  public:
    std::uint64_t next();
    // The last id handed out (0 before the first), which a hand-off checks
    // to know no newer request has begun.
    std::uint64_t last();

  private:
    std::mutex lock_;
    std::uint64_t value_ = 0;
};

// The one counter of the process: made on first use, never destroyed.
ReportRequestCounter &processReportRequestCounter();

// Takes the next id, makes the request for `url` started at `startedAt`,
// and makes it the tracker's current one.
ReportRequest
startReportRequest(ReportRequestTracker &tracker, std::filesystem::path url,
                   ReportRequestCounter &counter = processReportRequestCounter(),
                   std::chrono::system_clock::time_point startedAt = std::chrono::system_clock::now());

} // namespace velloc
