#pragma once
// The application's shell: the launch sequence, the one report window and
// its controller, the files handed over before launching finished, and every
// route by which a file reaches the window (the file chooser, files and URLs
// from the desktop, remembered access), and what a person is told of a file
// that cannot be opened.
#include "Velloc/app/AccessGrants.h"
#include "Velloc/app/IncomingURL.h"
#include "Velloc/app/OpenRequest.h"
#include "Velloc/app/QuickLookHintTitlebarController.h"
#include "Velloc/app/WebViewController.h"
#include "Velloc/report/findings/FileAccessProblem.h"

#include <memory>
#include <string>
#include <vector>

namespace velloc::app {

// How the delegate reaches files it cannot read: remembered access. Without
// it the delegate keeps grants in the default file. The file chooser and the
// alerts are
// the window's (`ControllerEnvironment::services`); without them it tells
// nobody.
struct OpeningServices {
    RememberedAccess *access = nullptr;
};

class AppDelegate {
  public:
    explicit AppDelegate(ControllerEnvironment environment, OpeningServices opening = {})
        : env_(std::move(environment)), opening_(opening) {}

    // Builds the window and its controller, shows it (which starts loading
    // the report page), activates the application and opens the files that
    // arrived before, in order.
    void applicationDidFinishLaunching();
    // Files and URLs handed to the application: opened now, or kept until
    // launching has finished. Each text is a path, a file URL or a "velloc"
    // URL.
    void handleIncomingURLs(const std::vector<std::string> &texts);
    void handleIncomingURLs(const std::vector<std::filesystem::path> &files);

    // File > Open….
    void presentOpenPanel();
    void finishOpenPanel(const std::optional<std::filesystem::path> &choice);
    // One look at the file, remembered access, and for a file that cannot be
    // opened an alert that says what the look found.
    void openReportFile(const OpenRequest &request);

    WebViewController *webViewController() const { return webViewController_.get(); }
    QuickLookHintTitlebarController *quickLookHint() const { return quickLookHint_.get(); }

    // Opens the Settings window (the banner's "Open Settings…"); set before
    // launching finishes.
    std::function<void()> showPreferences;
    const std::vector<OpenRequest> &pendingOpenURLs() const { return pendingOpenURLs_; }

  private:
    RememberedAccess &access();
    void tellWhyNotOpened(const std::filesystem::path &file, FileAccessProblem problem);

    ControllerEnvironment env_;
    OpeningServices opening_;
    std::unique_ptr<AccessGrants> defaultAccess_;
    std::unique_ptr<WebViewController> webViewController_;
    std::unique_ptr<QuickLookHintTitlebarController> quickLookHint_;
    std::vector<OpenRequest> pendingOpenURLs_;
};

} // namespace velloc::app
