#pragma once
// The Help window: the help page shipped beside the report page, in a window
// of its own that is made once and brought back on every request. Its web
// view stays on the help page the way the report's stays on the report:
// links to web pages open in the browser, nothing else replaces the page.
#include "platform/Platform.h"

#include <optional>
#include <string>

namespace velloc::app {

class HelpWindowController {
  public:
    // Shows the window: brings it to the front and activates the application.
    struct WindowPresenter {
        virtual ~WindowPresenter() = default;
        virtual void makeKeyAndOrderFront() = 0;
    };

    HelpWindowController(platform::WebView &webView, WindowPresenter &window, platform::Workspace &workspace,
                         const platform::Resources &resources);

    // Loads the help page the first time it is found, then shows the window.
    void showHelp();
    bool didLoad() const { return didLoad_; }

    static constexpr const char *title = "Velloc Help";
    static constexpr const char *frameAutosaveName = "VellocHelpWindow";
    static constexpr int width = 720;
    static constexpr int height = 760;

  private:
    platform::NavigationPolicy decideNavigation(const platform::NavigationAction &action);

    platform::WebView &webView_;
    WindowPresenter &window_;
    platform::Workspace &workspace_;
    const platform::Resources &resources_;
    bool didLoad_ = false;
    std::optional<std::string> pageURL_;
};

} // namespace velloc::app
