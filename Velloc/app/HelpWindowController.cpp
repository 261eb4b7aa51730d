#include "Velloc/app/HelpWindowController.h"

#include "Velloc/app/PageNavigation.h"
#include "platform/Logger.h"

namespace velloc::app {

HelpWindowController::HelpWindowController(platform::WebView &webView, WindowPresenter &window,
                                           platform::Workspace &workspace,
                                           const platform::Resources &resources)
    : webView_(webView), window_(window), workspace_(workspace), resources_(resources) {
    webView_.decideNavigation = [this](const platform::NavigationAction &action) {
        return decideNavigation(action);
    };
}

void HelpWindowController::showHelp() {
    if (!didLoad_) {
        if (auto page = resources_.resource("WebUI/help.html")) {
            pageURL_ = "file://" + page->string();
            webView_.loadFile(*page, page->parent_path());
            didLoad_ = true;
        } else {
            platform::log("help", platform::LogLevel::error, "WebUI/help.html missing from bundle");
        }
    }
    window_.makeKeyAndOrderFront();
    workspace_.activate();
}

platform::NavigationPolicy HelpWindowController::decideNavigation(const platform::NavigationAction &action) {
    // The help page itself and its anchors may load, the anchors in any frame
    // (the page shows parts of itself in frames); a followed web link goes to
    // the browser; anything else is refused.
    return stayOnPage(action, pageURL_, workspace_, AnchorFrames::any);
}

} // namespace velloc::app
