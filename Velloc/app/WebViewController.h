#pragma once
// The report window's controller: it loads the report page, runs report
// requests (the same report run as the velloc-report tool) off the main
// thread, drops every result that is no longer current, hands the report to
// the page in one script, turns failures into the page's error state, answers
// the page's messages, and prints and exports the report.
#include "Velloc/app/LaunchArguments.h"
#include "Velloc/app/MainMenu.h"
#include "Velloc/report/ReportModel.h"
#include "Velloc/report/ReportRequest.h"
#include "Velloc/report/ReportRun.h"
#include "Velloc/settings/SettingsStore.h"
#include "platform/Desktop.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace velloc::app {

// Why a report could not be built, as the message table reads it.
struct BuildFailure {
    enum class Kind {
        parserOpenFailed,
        parserWalkerHardFailure,
        parserJSONBridgeFailed,
        projectionInternalFailure,
        projectionAccessFailure,
        projectionInspectionLimit,
        projectionNoComposition,
        other,
    };
    Kind kind = Kind::other;
    std::string description;
};

// The message the user sees for a failure.
std::string userFacingMessage(const BuildFailure &failure);

// The report build: the report of `file` whose identity carries `requestID`.
// Throws what the report run throws.
using ReportBuilder =
    std::function<ReportRunResult(const std::filesystem::path &file, std::uint64_t requestID)>;

// The report run of velloc-report, for the application: a run of its own
// whose report then carries the window's request id.
ReportBuilder standardReportBuilder(std::optional<std::string> appVersion,
                                    std::filesystem::path webResourceFolder);

// A number the page sent as a whole, finite, in-range unsigned 64-bit value;
// 0 for anything else.
std::uint64_t pageInteger(const nlohmann::json &value);

// The page calls that hand over and withdraw a close token; none when the
// token is not of its form (lower-case letters, digits and hyphens), so that
// nothing else can ever stand between the quotes.
std::optional<std::string> setCloseTokenStatement(std::string_view token);
std::optional<std::string> withdrawCloseTokenStatement(std::string_view token);

// The JSON array text of a list of texts.
std::string jsonStringArray(const std::vector<std::string> &texts);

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

    // State, for the window and its tests.
    bool isPageReady() const { return isPageReady_; }
    bool reportRendered() const { return reportRendered_; }
    const std::optional<std::filesystem::path> &pendingURL() const { return pendingURL_; }
    const std::optional<ReportModel> &currentModel() const { return currentModel_; }
    const ReportRequestTracker &requests() const { return requests_; }
    const platform::PrintSettings &sharedPrintSettings() const { return sharedPrintSettings_; }
    // An acceptance export is waiting for its file.
    bool acceptanceExportRunning() const { return exportTimer_.has_value(); }

  private:
    void loadReportPage();
    void pageDidFinishLoading();
    platform::NavigationPolicy decideNavigation(const platform::NavigationAction &action);
    void showLoadingInPage(const std::string &fileName);
    void finishBuild(const ReportRequest &request, std::optional<ReportRunResult> result,
                     std::optional<BuildFailure> failure);
    void renderReportInPage(const std::string &json, const ReportRequest &request);
    void handleRenderCompletion(const platform::ScriptResult &result, const ReportRequest &request);
    void showDisplayFailure();
    void showErrorInPage(const std::string &message, const std::optional<std::string> &title);
    bool isCurrent(std::uint64_t requestID) const;
    void pollAcceptanceExport(const std::filesystem::path &path);
    void presentSharePicker(bool printed, const std::filesystem::path &file, std::uint64_t requestID);

    ControllerEnvironment env_;
    // Work that outlives a call holds this weakly and does nothing once the
    // controller is gone.
    std::shared_ptr<WebViewController *> alive_;

    bool isPageReady_ = false;
    bool showsReportPage_ = false;
    std::optional<std::filesystem::path> pendingURL_;
    std::optional<bool> pendingViaQuickLook_;
    bool didStartInitialLoad_ = false;
    std::optional<std::filesystem::path> currentAAFURL_;
    ReportRequestTracker requests_;
    std::set<std::uint64_t> quickLookRequests_;
    std::optional<ReportModel> currentModel_;
    bool reportRendered_ = false;
    std::optional<std::string> pageURL_;
    platform::PrintSettings sharedPrintSettings_;
    // How long the stages of the current report's build took.
    ReportRunTimings buildTimings_;
    std::optional<std::uint64_t> exportedRequest_;
    std::optional<platform::MainQueue::TimerID> exportTimer_;
    double exportElapsed_ = 0;
    std::int64_t exportLastSize_ = -1;
};

} // namespace velloc::app
