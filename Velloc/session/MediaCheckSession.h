#pragma once
// One linked media check of a shown report at a time, as the window and the
// preview both run it: the page is told the check is running, the checker is
// made and run off the main thread from the shown report (shared, never
// copied), its payload is built there, and the result comes back to the main
// queue, logged once, unless a newer check or a cancel came first. A payload that cannot be built still ends
// the check: the page gets an empty result for the request, so it never stays "checking".
#include "Velloc/media/MediaCheckModel.h"
#include "Velloc/report/model/MediaCheck.h"
#include "Velloc/report/model/ReportModel.h"
#include "Velloc/report/projection/MediaCheckPayloadBuilder.h"
#include "Velloc/report/projection/MediaReferences.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velloc::app {

// Runs one check; the standard one runs the checker.
using MediaCheckRunner = std::function<MediaCheckOutcome(MediaAvailabilityChecker &)>;
// Builds the page's payload of a check; may throw.
using MediaCheckPayloadBuild = std::function<MediaCheckPayloadResult(
    const MediaCheckOutcome &, std::shared_ptr<const ReportModel>, std::uint64_t)>;

// What one check came to, on the main queue.
struct MediaCheckFinished {
    std::uint64_t requestID = 0;
    MediaCheckOutcome outcome;
    // The delivery folder searched, for a rerun there.
    std::optional<std::filesystem::path> folder;
    // The payload's JSON text; only the request id when it could not be built.
    std::string payload;
    // The summary and findings the payload holds; none when it could not be built.
    std::optional<MediaCheck> mediaCheck;
    std::optional<std::vector<Finding>> findings;
};

// One check: the report of request `requestID`, the AAF it was made of, the
// delivery folder searched (none: the automatic check), its budget and scope.
struct MediaCheckStart {
    std::uint64_t requestID = 0;
    std::shared_ptr<const ReportModel> model;
    std::filesystem::path aafURL;
    std::optional<std::filesystem::path> deliveryRoot;
    MediaCheckBudget budget;
    MediaCheckScope scope;
};

class MediaCheckSession {
  public:
    // Where the check stands: none under way, running, or its result on its
    // way into the page.
    enum class State { idle, running, applying };

    // `logCategory` names the program's log for the payload's failure.
    MediaCheckSession(platform::MainQueue &queue, platform::BackgroundWork &background,
                      platform::WebView &webView, std::string logCategory);
    ~MediaCheckSession();
    MediaCheckSession(const MediaCheckSession &) = delete;
    MediaCheckSession &operator=(const MediaCheckSession &) = delete;

    // Empty ones are the standard runner and payload builder.
    void setRunner(MediaCheckRunner runner) { runner_ = std::move(runner); }
    void setPayloadBuild(MediaCheckPayloadBuild build) { payloadBuild_ = std::move(build); }

    // Cancels the check under way, tells the page that the request is being
    // checked, and runs the check in the background. `finished` runs on the
    // main queue, unless the check is cancelled or replaced first.
    void start(MediaCheckStart check, std::function<void(MediaCheckFinished)> finished);
    // The check under way, if any, never reaches `finished`.
    void cancel();
    State state() const { return state_; }
    bool running() const { return state_ == State::running; }

    // Hands a finished check's payload to the page; `taken` runs once the
    // page has evaluated it, unless another check began meanwhile.
    void applyToPage(const MediaCheckFinished &finished, std::function<void()> taken = nullptr);

  private:
    struct Run {
        std::uint64_t requestID = 0;
        std::atomic<bool> cancelled{false};
    };

    platform::MainQueue &queue_;
    platform::BackgroundWork &background_;
    platform::WebView &webView_;
    std::string logCategory_;
    MediaCheckRunner runner_;
    MediaCheckPayloadBuild payloadBuild_;
    std::shared_ptr<Run> run_;
    State state_ = State::idle;
    // Counts the checks begun, so a page's answer to an older one changes nothing.
    std::uint64_t generation_ = 0;
    // Work that outlives a call holds this weakly and does nothing once the
    // session is gone.
    std::shared_ptr<MediaCheckSession *> alive_;
};

// The folder walk as a check's log line gives it: "none", or entries "e/"
// milliseconds "ms/" matched "m", then "/limit" and "/partial" as they apply
// ("1200e/456ms/3m/limit"). A time that is not a count of milliseconds
// (negative, not finite) reads 0.
std::string folderWalkText(const std::optional<FolderWalkSummary> &summary);

} // namespace velloc::app
