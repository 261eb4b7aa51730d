#pragma once
// The preview's controller. A host (the preview window, or the headless run)
// asks it to prepare a preview of a file: it answers at once with a
// placeholder, builds the report page off the main thread, loads it into the
// web view and fades it in once loaded. Every asynchronous result carries the
// report request that started it and is dropped once a newer one has begun.
// It answers the page's messages, runs the preview's linked media check, and
// hands the file to the application.
#include "Velloc/report/findings/ReportFailure.h"
#include "Velloc/report/model/ReportModel.h"
#include "Velloc/session/MediaCheckSession.h"
#include "Velloc/session/PageCalls.h"
#include "Velloc/session/ReportRequest.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"
#include "quicklook-preview/PreviewAppLaunch.h"
#include "quicklook-preview/PreviewMediaCheck.h"
#include "quicklook-preview/PreviewPageBuild.h"
#include "quicklook-preview/PreviewSurface.h"
#include "quicklook-preview/PreviewTexts.h"
#include "quicklook-preview/PreviewWorkspace.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velloc::preview {

inline constexpr double revealSeconds = 0.12;

// Where the preview of the current request stands: its placeholder reads the
// file, its page shows the report, or it can show none (its last word).
enum class PreviewState { reading, shown, unavailable };

// The operations a hand-off is given, bound to one report request.
struct HandoffOperations {
    std::function<bool()> isCurrentInController;
    std::function<void(const std::string &token, std::function<void()> completion)> setToken;
    std::function<void(const std::string &token)> withdrawToken;
    std::function<void(std::optional<std::uint32_t> nonce)> open;
};
using HandoffStarter = std::function<void(const ReportRequest &, HandoffOperations)>;

// The preview's own defaults, which its launch arguments ("-Name value")
// also fill, and the test hook there.
inline constexpr std::string_view previewDefaultsDomain = "com.kestrine.velloc.quicklook";
inline constexpr std::string_view handoffProbeKey = "VellocQLHandoffProbe";

struct PreviewEnvironment {
    platform::MainQueue &queue;
    platform::BackgroundWork &background;
    platform::WebView &webView;
    PreviewSurface &surface;
    PreviewWorkspace &workspace;
    // The host's own way to open, where it has one.
    PreviewHostContext *hostContext = nullptr;
    // The page build of one request; runs on `background`.
    std::function<PreviewPage(const ReportRequest &)> build{};
    app::MediaCheckRunner runMediaCheck{};
    // Builds the check's payload for the page; the report's own when empty.
    app::MediaCheckPayloadBuild buildMediaCheckPayload{};
    // The linked-media scope switch; true searches the AAF's folder only.
    std::function<bool()> readFolderOnly{};
    std::filesystem::path mountRoot{};
    // The application the file is handed to.
    std::filesystem::path containingApplication{};
    // Starts a hand-off for a click on the page's open link; when empty the
    // file is opened at once without close authority.
    HandoffStarter beginHandoff{};
    // Numbers the preview's requests; the process's one.
    ReportRequestCounter &requestCounter = processReportRequestCounter();
    std::function<std::chrono::system_clock::time_point()> now{};
};

class PreviewController {
  public:
    explicit PreviewController(PreviewEnvironment environment);
    ~PreviewController();
    PreviewController(const PreviewController &) = delete;
    PreviewController &operator=(const PreviewController &) = delete;

    // Shows the placeholder for `file`, calls `completion` at once, and
    // builds the page. Main queue.
    void preparePreview(const std::filesystem::path &file, const std::function<void()> &completion);
    void viewWillAppear();
    // Runs the hand-off test hook (the launch argument -VellocQLHandoffProbe YES).
    void viewDidAppear();
    void viewDidDisappear();

    // From the web view.
    void pageDidFinishLoading();
    void pageDidFailLoading(const std::string &description, bool provisional);
    void webContentProcessDidTerminate();
    void handleScriptMessage(const std::string &name, const nlohmann::json &body);

    // Opens `file` in the application: the open address through the desktop,
    // then the host, then the file itself, ending in an explanation in the
    // page when nothing worked.
    void openInApp(const std::filesystem::path &file, std::optional<std::uint32_t> nonce);

    // State, for the host and tests.
    const ReportRequestTracker &requests() const { return requests_; }
    bool reportRendered() const { return reportRendered_; }
    PreviewState state() const { return state_; }
    // The report shown or on its way; null before one is built.
    const ReportModel *currentModel() const { return currentModel_.get(); }
    std::optional<std::uint64_t> displayRequestID() const { return displayRequestID_; }
    bool mediaCheckRunning() const { return mediaCheck_.running(); }

  private:
    void showPlaceholder(const std::string &status, bool spinning);
    void displayPreviewPage(const ReportRequest &request, PreviewPage page);
    void buildFailed(const ReportRequest &request, const ReportFailure &failure);
    void resetToUnavailable(ReportFailureKind why = ReportFailureKind::other);
    bool isCurrent(std::uint64_t requestID) const;
    bool isCurrentDisplay() const;
    void send(page::Call call);
    HandoffOperations handoffOperations(const ReportRequest &request);
    void showOpenInAppUnavailable();

    PreviewEnvironment env_;
    // Work that outlives a call holds this weakly and does nothing once the
    // controller is gone.
    std::shared_ptr<PreviewController *> alive_;
    ReportRequestTracker requests_;
    std::optional<std::uint64_t> displayRequestID_;
    bool reportRendered_ = false;
    PreviewState state_ = PreviewState::reading;
    // Shared, read-only, with the media check of it.
    std::shared_ptr<const ReportModel> currentModel_;
    PreviewMediaCheck mediaCheck_;
    PreviewAppLaunch appLaunch_;
};

} // namespace velloc::preview
