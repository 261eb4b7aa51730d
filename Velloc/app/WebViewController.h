#pragma once
// The report window's controller: it runs report requests (the same report
// run as the velloc-report tool) off the main thread, drops every result that
// is no longer current, and wires the window's parts, each of which keeps its
// own state: the page (loading, the render, a long report's clips), printing
// and export, the linked media check, find, and the hand-off from the
// preview. It answers the page's messages and the window's commands that
// need more than one part, and shows the toast.
#include "Velloc/app/LaunchArguments.h"
#include "Velloc/app/MainMenu.h"
#include "Velloc/app/OpenRequest.h"
#include "Velloc/app/WindowFind.h"
#include "Velloc/app/WindowHandoff.h"
#include "Velloc/app/WindowMediaCheck.h"
#include "Velloc/app/WindowPage.h"
#include "Velloc/app/WindowPrinting.h"
#include "Velloc/report/findings/ReportFailure.h"
#include "Velloc/report/model/ReportModel.h"
#include "Velloc/report/projection/MediaCheckPayloadBuilder.h"
#include "Velloc/report/projection/ReportRun.h"
#include "Velloc/session/ReportRequest.h"
#include "Velloc/settings/Branding.h"
#include "Velloc/settings/SettingsStore.h"
#include "platform/Desktop.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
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

// What the page's brand is made of; equal snapshots need no new push.
// Every brand value the page draws: the name, the logo and its framing.
using BrandSnapshot = settings::Branding::Snapshot;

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
    // The window's alerts, file chooser, clipboard, share and the rest;
    // absent ones do nothing.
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

    void setServices(WindowServices services);

    // The page asked to check the current report's media in a folder the
    // user picks.
    void chooseDeliveryFolderPanel();
    void linkedMediaScopeDidChange();

    // Commands of the report window.
    void collapseAllSections();
    void expandAllSections();
    void copySummaryToPasteboard();
    void pushLayoutAndBrand();
    void showToast(const std::string &text, bool failure);

    void handleScriptMessage(const std::string &name, const nlohmann::json &body);

    MenuState menuState() const;

    // The window's parts.
    WindowPage &page() { return page_; }
    const WindowPage &page() const { return page_; }
    WindowPrinting &printing() { return printing_; }
    const WindowPrinting &printing() const { return printing_; }
    WindowMediaCheck &mediaCheck() { return mediaCheck_; }
    const WindowMediaCheck &mediaCheck() const { return mediaCheck_; }
    WindowFind &find() { return find_; }
    const WindowFind &find() const { return find_; }
    WindowHandoff &handoff() { return handoff_; }
    const WindowHandoff &handoff() const { return handoff_; }

    // Observers of the report's end state (the report shown, or an error
    // shown instead); the command-line run quits on them.
    std::function<void()> onReportShown;
    std::function<void()> onErrorShown;
    // The page asked to pick a delivery folder.
    std::function<void()> chooseDeliveryFolder;
    // A media check's result reached the page (or its failure ended the
    // check); the command-line run waits for it.
    std::function<void()> onMediaCheckFinished;
    std::function<void()> onToastChanged;

    // State, for the window and its tests.
    bool reportRendered() const { return page_.rendered(); }
    // The file to open once the page has loaded.
    std::optional<std::filesystem::path> pendingURL() const;
    // The report shown or on its way; null before one is built.
    const ReportModel *currentModel() const { return currentModel_.get(); }
    const ReportRequestTracker &requests() const { return requests_; }
    bool toastVisible() const { return toastVisible_; }
    const std::string &toastText() const { return toastText_; }

  private:
    void pageDidLoad();
    void finishBuild(const ReportRequest &request, std::optional<ReportRunResult> result,
                     std::optional<ReportFailure> failure);
    void showErrorInPage(const std::string &message, const std::optional<std::string> &title);
    void pageFailed(const PageFailure &failure);
    void clipsRefused(const ReportRequest &request);
    bool isCurrent(std::uint64_t requestID) const;
    // Ends what is on its way to the page for the report shown: its check,
    // its clips and the prints waiting for them.
    void dropReportInFlight();
    // What the page still waits for of the report shown.
    PageBacklog backlog() const;
    void dismissToast();

    ControllerEnvironment env_;
    // Work that outlives a call holds this weakly and does nothing once the
    // controller is gone.
    std::shared_ptr<WebViewController *> alive_;

    ReportRequestTracker requests_;
    // Shared, read-only, with the media checks of it.
    std::shared_ptr<const ReportModel> currentModel_;
    // An open that came before the page was ready.
    std::optional<OpenRequest> pendingOpen_;
    // The time zone the summary states; the system's when empty.
    std::function<std::string()> timeZone_;
    std::vector<std::uint64_t> observerTokens_;
    std::optional<BrandSnapshot> lastPushedBrand_;
    bool toastVisible_ = false;
    bool toastFailure_ = false;
    std::string toastText_;
    std::optional<platform::MainQueue::TimerID> toastDismissWork_;

    WindowPage page_;
    WindowPrinting printing_;
    WindowMediaCheck mediaCheck_;
    WindowFind find_;
    WindowHandoff handoff_;
};

} // namespace velloc::app
