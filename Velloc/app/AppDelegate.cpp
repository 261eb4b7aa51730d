#include "Velloc/app/AppDelegate.h"

namespace velloc::app {

void AppDelegate::applicationDidFinishLaunching() {
    env_.window.setTitle("Velloc");
    // Closing the report window ends the application, whatever else is open.
    env_.window.onClose = [quit = env_.quit] {
        if (quit)
            quit();
    };
    webViewController_ = std::make_unique<WebViewController>(env_);
    webViewController_->viewDidAppear();
    env_.workspace.activate();
    std::vector<OpenRequest> pending = std::move(pendingOpenURLs_);
    pendingOpenURLs_.clear();
    for (const auto &request : pending)
        webViewController_->openReport(request.url, request.viaQuickLook);
}

void AppDelegate::handleIncomingURLs(const std::vector<std::filesystem::path> &files) {
    for (const auto &file : files) {
        if (!webViewController_)
            pendingOpenURLs_.push_back({file, false});
        else
            webViewController_->openReport(file, false);
    }
}

} // namespace velloc::app
