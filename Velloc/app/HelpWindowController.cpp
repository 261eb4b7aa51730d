#include "Velloc/app/HelpWindowController.h"

#include "platform/Logger.h"

namespace velloc::app {
namespace {

std::string lowercasedASCII(std::string text) {
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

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
    // The help page itself, its anchors, and what it loads beside it in its
    // own folder (style sheets, images in frames) may load; a followed web
    // link goes to the browser; anything else is refused.
    if (pageURL_) {
        if (action.mainFrame && !action.linkActivated && action.url == *pageURL_)
            return platform::NavigationPolicy::allow;
        if (action.url.size() > pageURL_->size() && action.url.compare(0, pageURL_->size(), *pageURL_) == 0 &&
            action.url[pageURL_->size()] == '#')
            return platform::NavigationPolicy::allow;
    }
    const std::string scheme = lowercasedASCII(action.url.substr(0, action.url.find(':')));
    if (action.linkActivated && (scheme == "http" || scheme == "https"))
        workspace_.openURL(action.url);
    return platform::NavigationPolicy::cancel;
}

} // namespace velloc::app
