#pragma once
// The report window's linked media check: the automatic check once a report
// shows, a check in a delivery folder the user picks, a check again when the
// scope setting changes. It runs through one MediaCheckSession, whose state
// says whether a check is under way, and keeps the summary and findings of
// the last result for the copied summary.
#include "Velloc/media/MediaCheckModel.h"
#include "Velloc/report/model/ReportModel.h"
#include "Velloc/session/MediaCheckSession.h"
#include "Velloc/session/ReportRequest.h"
#include "platform/Desktop.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velloc::app {

// What a test or the backing may set in place of the check's defaults.
struct MediaCheckServices {
    // The linked media scope switch; the shared defaults when empty.
    std::function<bool()> readFolderOnly;
    // Where drives and shares are mounted; the user's mount folder when empty.
    std::optional<std::filesystem::path> mountRoot;
    // The check's payload builder; the report's own when empty.
    MediaCheckPayloadBuild buildPayload;
};

class WindowMediaCheck {
  public:
    // `requests` says which report is current; `panels` asks for the delivery
    // folder (none: no folder is asked for).
    WindowMediaCheck(platform::MainQueue &queue, platform::BackgroundWork &background,
                     platform::WebView &webView, platform::Panels *panels,
                     const ReportRequestTracker &requests);
    WindowMediaCheck(const WindowMediaCheck &) = delete;
    WindowMediaCheck &operator=(const WindowMediaCheck &) = delete;

    void setServices(MediaCheckServices services) { services_ = std::move(services); }

    // The automatic check of `model`, the current request's report, when it
    // links media.
    void start(std::uint64_t requestID, std::shared_ptr<const ReportModel> model);
    // A check of `model`'s media in `folder`.
    void recheckInFolder(std::uint64_t requestID, std::shared_ptr<const ReportModel> model,
                         const std::filesystem::path &aafURL, const std::filesystem::path &folder,
                         const MediaCheckBudget &budget);
    // Asks for a delivery folder and checks `model`, the current request's
    // report, in it.
    void chooseDeliveryFolder(std::shared_ptr<const ReportModel> model);
    // The scope setting changed: the current report is checked again as the
    // automatic check does.
    void scopeChanged(std::shared_ptr<const ReportModel> model);
    // Ends the check under way: its result never reaches the page.
    void cancel() { session_.cancel(); }
    // A new report: the check under way ends and its last result and folder go.
    void reset();

    bool running() const { return session_.running(); }
    // No check under way and no result on its way into the page.
    bool idle() const { return session_.state() == MediaCheckSession::State::idle; }
    // The last result's summary and findings for the current report, if any.
    const std::optional<MediaCheck> &result() const { return result_; }
    const std::optional<std::vector<Finding>> &findings() const { return findings_; }
    const std::optional<std::filesystem::path> &deliveryRoot() const { return deliveryRoot_; }

    // A check's result reached this side (or its failure ended the check).
    std::function<void()> onFinished;
    // The page took the result of request `requestID` in.
    std::function<void(std::uint64_t requestID)> onTaken;

  private:
    bool isCurrent(std::uint64_t requestID) const;
    void runInBackground(std::uint64_t requestID, std::shared_ptr<const ReportModel> model,
                         const std::filesystem::path &aafURL,
                         const std::optional<std::filesystem::path> &folder, const MediaCheckBudget &budget);
    void apply(MediaCheckFinished finished);

    platform::Panels *panels_;
    const ReportRequestTracker &requests_;
    MediaCheckServices services_;
    MediaCheckSession session_;
    std::optional<MediaCheck> result_;
    std::optional<std::vector<Finding>> findings_;
    std::optional<std::filesystem::path> deliveryRoot_;
    // Work that outlives a call holds this weakly and does nothing once the
    // check is gone.
    std::shared_ptr<WindowMediaCheck *> alive_;
};

} // namespace velloc::app
