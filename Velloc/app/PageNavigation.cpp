/*
 * Decides where a web view may go, by comparing the requested address with the page's own and
 * handing followed web links to the browser.
 */
#include "Velloc/app/PageNavigation.h"
#include "Corvane/storage/base/AsciiText.h"

namespace velloc::app {
namespace {

// Takes "p.html#a" for "p.html", but neither "p.html" itself nor "p.html2": the character right
// after the shared prefix has to be '#'.
bool isAnchorOf(const std::string &url, const std::string &page) {
    return url.size() > page.size() && url.compare(0, page.size(), page) == 0 && url[page.size()] == '#';
}

} // namespace

platform::NavigationPolicy stayOnPage(const platform::NavigationAction &action,
                                      const std::optional<std::string> &pageURL,
                                      platform::Workspace &workspace, AnchorFrames anchorFrames) {
    // The page stays in its one window: it opens no other.
    if (pageURL && !action.opensWindow) {
        if (action.mainFrame && !action.linkActivated && action.url == *pageURL)
            return platform::NavigationPolicy::allow;
        if ((action.mainFrame || anchorFrames == AnchorFrames::any) && isAnchorOf(action.url, *pageURL))
            return platform::NavigationPolicy::allow;
    }
    // An address without a colon is taken whole as its scheme.
    const std::string scheme = corvane::lowercasedASCII(action.url.substr(0, action.url.find(':')));
    if (action.linkActivated && (scheme == "http" || scheme == "https"))
        workspace.openURL(action.url);
    return platform::NavigationPolicy::cancel;
}

} // namespace velloc::app
