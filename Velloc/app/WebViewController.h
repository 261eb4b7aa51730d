#pragma once
// The report window's controller: it loads the report page, runs report
// requests (the same report run as the velloc-report tool) off the main
// thread, drops every result that is no longer current, hands the report to
// the page in one script, turns failures into the page's error state, answers
// the page's messages, and prints and exports the report.
#include "Velloc/app/LaunchArguments.h"
#include "Velloc/app/MainMenu.h"
#include "Velloc/app/MediaCheckSession.h"
#include "Velloc/app/OpenRequest.h"
#include "Velloc/media/MediaCheckModel.h"
#include "Velloc/report/findings/ReportFailure.h"
#include "Velloc/report/model/PageCalls.h"
#include "Velloc/report/model/ReportModel.h"
#include "Velloc/report/model/ReportRequest.h"
#include "Velloc/report/projection/MediaCheckPayloadBuilder.h"
#include "Velloc/report/projection/ReportProjection.h"
#include "Velloc/report/projection/ReportRun.h"
#include "Velloc/settings/Branding.h"
#include "Velloc/settings/SettingsStore.h"
#include "platform/Desktop.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace velloc::app {

// The report build: the report of `file` whose identity carries `requestID`.
// Throws what the report run throws.
using ReportBuilder =
    std::function<ReportRunResult(const std::filesystem::path &file, std::uint64_t requestID)>;

// The report run of velloc-report, for the application, with a long report's
// clips in parts.
ReportBuilder standardReportBuilder(std::optional<std::string> appVersion,
                                    std::filesystem::path webResourceFolder);

// The page calls that hand over and withdraw a close token; none when the
// token is not of its form (lower-case letters, digits and hyphens).
std::optional<page::Call> setCloseTokenCall(std::string_view token);
std::optional<page::Call> withdrawCloseTokenCall(std::string_view token);

// What the page's brand is made of; equal snapshots need no new push.
// Every brand value the page draws: the name, the logo and its framing.
using BrandSnapshot = settings::Branding::Snapshot;

// The find bar's status for a count the page gave.
std::string findStatusText(std::int64_t total, std::int64_t index);

// What a test or the backing sets after the controller is made, beside the
// desktop services of its environment; each has a default that works
// without it.
struct WindowServices {
    // The linked media scope switch; the shared defaults when empty.
    std::function<bool()> readFolderOnly;
    // Where drives and shares are mounted; the user's mount folder when empty.
    std::optional<std::filesystem::path> mountRoot;
    // The media check's payload builder; the report's own when empty.
    std::function<MediaCheckPayloadResult(const MediaCheckOutcome &, std::shared_ptr<const ReportModel>,
                                          std::uint64_t)>
        buildPayload;
    // The shared auto-close switch; the shared defaults when empty.
    std::function<bool()> autoCloseEnabled;
    // The time zone the summary states; the system's when empty.
    std::function<std::string()> timeZone;
};

struct ControllerEnvironment {
    platform::MainQueue &queue;
    platform::BackgroundWork &background;
    platform::WebView &webView;
    platform::Window &window;
    platform::Workspace &workspace;
    const platform::Resources &resources;
    const LaunchArguments &arguments;
    settings::SettingsStore &settings;
    ReportBuilder build;
    std::function<void()> quit;
    // The home folder the acceptance export must stay in.
    std::optional<std::filesystem::path> home;
    // The moment a render states; now when empty.
    std::function<std::chrono::system_clock::time_point()> now;
    // The window's panels, share and the rest; absent ones do nothing.
    platform::DesktopServices services{};
    // The private per-user folder the share folders go under; none: no share.
    std::optional<std::filesystem::path> privateFolder{};
};

class WebViewController {
  public:
    explicit WebViewController(ControllerEnvironment environment);
    ~WebViewController();
    WebViewController(const WebViewController &) = delete;
    WebViewController &operator=(const WebViewController &) = delete;

    // The window's first appearance: loads the report page.
    void viewDidAppear();
    void openReport(const std::filesystem::path &url, bool viaQuickLook = false);
    void openReport(const OpenRequest &request);

    void setServices(WindowServices services) { services_ = std::move(services); }

    // The linked media check of the current report.
    void startMediaCheck(std::uint64_t requestID);
    void chooseDeliveryFolderPanel();
    void recheckMediaInFolder(std::uint64_t requestID, std::shared_ptr<const ReportModel> model,
                              const std::filesystem::path &aafURL, const std::filesystem::path &folder,
                              const MediaCheckBudget &budget);
    void linkedMediaScopeDidChange();

    // Commands of the report window.
    void collapseAllSections();
    void expandAllSections();
    void copySummaryToPasteboard();
    void pushLayoutAndBrand();
    void showToast(const std::string &text, bool failure);

    // The find bar: the menu's and the bar's commands, and what the field
    // reports.
    void showFindBar();
    void findNext() { findFromBar(false); }
    void findPrevious() { findFromBar(true); }
    void findFieldEnter();
    void findFieldTextChanged(const std::string &text);
    void closeFindBar();
    void setFindBarVisible(bool visible);

    void handleScriptMessage(const std::string &name, const nlohmann::json &body);

    // Printing and export.
    void runPrintDialog();
    void printToPDF(const std::filesystem::path &destination);
    platform::PrintSettings makePDFPrintInfo(const std::optional<std::filesystem::path> &destination) const;
    // Called with the path chosen in the export panel, or none when cancelled.
    void finishExportPanel(const std::optional<std::filesystem::path> &destination);
    std::string exportFileName() const;
    void runAcceptanceExport(std::uint64_t requestID);
    // "Export as PDF…": the save panel, then the PDF where the user chose.
    void presentExportPanel();
    // "Share…": the PDF in a share folder of its own, offered to another
    // application; the folder goes once the offer is declined or fails.
    void shareReport();

    MenuState menuState() const;

    // Observers of the report's end state (the report shown, or an error
    // shown instead); the command-line run quits on them.
    std::function<void()> onReportShown;
    std::function<void()> onErrorShown;
    // The page asked to pick a delivery folder.
    std::function<void()> chooseDeliveryFolder;
    // A media check's result reached the page (or its failure ended the
    // check); the command-line run waits for it.
    std::function<void()> onMediaCheckFinished;
    // The acceptance export ended: whether its PDF was written. The program
    // quits right after, with a failing status when it was not.
    std::function<void(bool written)> onAcceptanceExportFinished;
    // The find bar or the toast changed; the backing redraws them.
    std::function<void()> onFindBarChanged;
    // The backing focuses the find field, selecting its text when asked.
    std::function<void(bool selectAll)> onFocusFindField;
    std::function<void()> onToastChanged;
    // A report came from the preview while auto-close is off: the hint.
    std::function<void()> onQuickLookHandoffWhileOff;

    // State, for the window and its tests.
    bool isPageReady() const { return isPageReady_; }
    bool reportRendered() const { return reportRendered_; }
    const std::optional<std::filesystem::path> &pendingURL() const { return pendingURL_; }
    // The report shown or on its way; null before one is built.
    const ReportModel *currentModel() const { return currentModel_.get(); }
    const ReportRequestTracker &requests() const { return requests_; }
    // An acceptance export is waiting for the page or for its print.
    bool acceptanceExportRunning() const { return exportRunning_; }
    // Prints waiting for the page to hold the whole report.
    std::size_t waitingPrints() const { return settleWaiters_.size(); }
    bool mediaCheckInProgress() const { return mediaCheck_.running(); }
    // The close authority that came with a request and is not used yet.
    std::optional<Handoff> pendingHandoff(std::uint64_t requestID) const;
    bool isQuickLookRequest(std::uint64_t requestID) const { return quickLookRequests_.count(requestID) > 0; }
    const std::optional<std::uint32_t> &signalledReadyNonce() const { return signalledReadyNonce_; }
    bool mediaCheckRunning() const { return mediaCheck_.running(); }
    const std::optional<MediaCheck> &currentMediaCheck() const { return currentMediaCheck_; }
    const std::optional<std::filesystem::path> &deliveryRoot() const { return deliveryRoot_; }
    bool findBarVisible() const { return findBarVisible_; }
    const std::string &findText() const { return findText_; }
    const std::string &findStatus() const { return findStatus_; }
    bool toastVisible() const { return toastVisible_; }
    const std::string &toastText() const { return toastText_; }

  private:
    void loadReportPage();
    void pageDidFinishLoading();
    platform::NavigationPolicy decideNavigation(const platform::NavigationAction &action);
    void showLoadingInPage(const std::string &fileName);
    void finishBuild(const ReportRequest &request, std::optional<ReportRunResult> result,
                     std::optional<ReportFailure> failure);
    void renderReportInPage(const std::string &json, const ReportRequest &request, std::size_t clipsToCome);
    void handleRenderCompletion(const platform::ScriptResult &result, const ReportRequest &request);
    // Hands the page the next parts of the current report's clips, as many
    // as may be on their way at once; the page is settled once it has taken
    // the last.
    void sendClipParts(const ReportRequest &request);
    void clipPartTaken(const ReportRequest &request);
    void showDisplayFailure();
    void showErrorInPage(const std::string &message, const std::optional<std::string> &title);
    bool isCurrent(std::uint64_t requestID) const;
    void startAcceptancePrint(std::uint64_t requestID, const std::filesystem::path &path);
    void finishAcceptanceExport(bool written);
    // Runs `action` once the page holds the whole current report: at once,
    // or once the clips on their way and the media check under way have
    // reached the page. Dropped when the report is replaced first; ended
    // with `giveUp` and the reason when the page refuses the report's clips
    // or the report is still not whole after a limit.
    void whenPageSettled(std::function<void()> action, std::function<void(const std::string &why)> giveUp);
    // Whether the page holds the whole current report: no clips and no
    // media check result on their way to it.
    bool pageHoldsWholeReport() const;
    // Ends what is on its way to the page for the report shown: its check,
    // its clips and the prints waiting for them.
    void dropReportInFlight();
    void pageSettled(std::uint64_t requestID);
    void giveUpWaiting(const std::string &why);
    void settleLimitReached(std::uint64_t waiter);
    void dropSettleWaiters();
    // The page refused a part of the report's clips: the report stays, the
    // user is told, and waiting prints end.
    void clipsRefused(const ReportRequest &request);
    void printToPDF(const std::filesystem::path &destination, std::function<void(bool)> completion);
    // Tells the user that a print or an export did not write its output.
    void reportPrintFailure(const std::string &what, const std::optional<std::string> &reason);
    void shareSettledReport();
    void presentSharePicker(bool printed, const std::filesystem::path &file, std::uint64_t requestID);
    void cancelMediaCheck();
    void runMediaCheckInBackground(std::uint64_t requestID, std::shared_ptr<const ReportModel> model,
                                   const std::filesystem::path &aafURL,
                                   const std::optional<std::filesystem::path> &folder,
                                   const MediaCheckBudget &budget);
    void applyMediaCheckResult(MediaCheckFinished finished);
    void checkDeliveryFolder();
    void signalQuickLookReady(std::uint64_t requestID);
    void installCloseToken(std::uint64_t requestID, const Handoff &handoff);
    void postReadySignal(std::uint64_t requestID, std::uint32_t nonce, const std::string &token);
    void withdrawCloseToken(const std::string &token);
    void noteQuickLookHandoffWhileOff(std::uint64_t requestID);
    void findFromBar(bool backwards);
    void findInPage(const std::string &query, bool backwards, bool incremental);
    void runWindowFind(const std::string &query, bool backwards, bool newSearch);
    void updateFindCount(const std::string &query);
    bool findCountIsWanted(const std::string &query) const;
    void setFindStatus(const std::string &status);
    void dismissToast();

    ControllerEnvironment env_;
    // Work that outlives a call holds this weakly and does nothing once the
    // controller is gone.
    std::shared_ptr<WebViewController *> alive_;

    bool isPageReady_ = false;
    bool showsReportPage_ = false;
    std::optional<std::filesystem::path> pendingURL_;
    std::optional<bool> pendingViaQuickLook_;
    std::optional<Handoff> pendingHandoff_;
    std::map<std::uint64_t, Handoff> handoffNonces_;
    std::optional<std::uint32_t> signalledReadyNonce_;
    std::vector<platform::MainQueue::TimerID> handoffTimers_;
    WindowServices services_;
    std::vector<std::uint64_t> observerTokens_;
    MediaCheckSession mediaCheck_;
    std::optional<MediaCheck> currentMediaCheck_;
    std::optional<std::vector<Finding>> currentFindings_;
    std::optional<std::filesystem::path> deliveryRoot_;
    std::optional<BrandSnapshot> lastPushedBrand_;
    bool findBarVisible_ = false;
    std::string findText_;
    std::string findStatus_;
    std::optional<platform::MainQueue::TimerID> incrementalFindWork_;
    // When the field's text last changed, until its count shows.
    std::optional<std::chrono::steady_clock::time_point> findTypedAt_;
    bool toastVisible_ = false;
    bool toastFailure_ = false;
    std::string toastText_;
    std::optional<platform::MainQueue::TimerID> toastDismissWork_;
    bool didStartInitialLoad_ = false;
    std::optional<std::filesystem::path> currentAAFURL_;
    ReportRequestTracker requests_;
    std::set<std::uint64_t> quickLookRequests_;
    // Shared, read-only, with the media checks of it.
    std::shared_ptr<const ReportModel> currentModel_;
    bool reportRendered_ = false;
    std::optional<std::string> pageURL_;
    platform::PrintSettings sharedPrintSettings_;
    // How long the stages of the current report's build took.
    ReportRunTimings buildTimings_;
    std::optional<std::uint64_t> exportedRequest_;
    bool exportRunning_ = false;
    std::optional<platform::MainQueue::TimerID> exportTimer_;
    // A long report's clips: `clipParts_` parts of `clipsPerPart_` clips of
    // the current model, the next to send, how many the page has taken, and
    // when the report began to go.
    std::size_t clipParts_ = 0;
    std::size_t clipsPerPart_ = 0;
    std::size_t nextClipPart_ = 0;
    std::size_t clipPartsTaken_ = 0;
    bool clipsPending_ = false;
    std::chrono::steady_clock::time_point clipsSent_{};
    struct SettleWaiter {
        std::uint64_t requestID = 0;
        std::uint64_t number = 0;
        std::function<void()> action;
        std::function<void(const std::string &)> giveUp;
        platform::MainQueue::TimerID limit = 0;
    };
    std::vector<SettleWaiter> settleWaiters_;
    std::uint64_t settleWaitersMade_ = 0;
};

} // namespace velloc::app
