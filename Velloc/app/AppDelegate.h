#pragma once
// The application's shell: the launch sequence, the one report window and
// its controller, and the files handed over before launching finished.
#include "Velloc/app/WebViewController.h"

#include <memory>
#include <vector>

namespace velloc::app {

struct OpenRequest {
    std::filesystem::path url;
    bool viaQuickLook = false;
};

class AppDelegate {
  public:
    explicit AppDelegate(ControllerEnvironment environment) : env_(std::move(environment)) {}

    // Builds the window and its controller, shows it (which starts loading
    // the report page), activates the application and opens the files that
    // arrived before, in order.
    void applicationDidFinishLaunching();
    // Files handed to the application: opened now, or kept until launching
    // has finished.
    void handleIncomingURLs(const std::vector<std::filesystem::path> &files);

    WebViewController *webViewController() const { return webViewController_.get(); }
    const std::vector<OpenRequest> &pendingOpenURLs() const { return pendingOpenURLs_; }

  private:
    ControllerEnvironment env_;
    std::unique_ptr<WebViewController> webViewController_;
    std::vector<OpenRequest> pendingOpenURLs_;
};

} // namespace velloc::app
