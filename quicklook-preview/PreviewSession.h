#pragma once
// One preview process's parts around its controller, whatever window hosts
// it: the desktop workspace, the hand-off coordinator with the close helper
// beside the program, and the page build from the installed page resources.
// The host gives the main queue, the web view and the native surface; the
// session watches both so a run can tell when the preview has settled and
// what was said to the page.
#include "platform/MainQueue.h"
#include "platform/Platform.h"
#include "quicklook-preview/CloseHandoff.h"
#include "quicklook-preview/PreviewController.h"
#include "quicklook-preview/PreviewWorkspace.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velloc::preview {

// The preview shows its own page only: the page given as text (which has no
// address of its own) and moves within it. Links the page does not handle
// itself go nowhere.
platform::NavigationPolicy previewNavigationPolicy(const platform::NavigationAction &action);

// A web view that hands everything to another one and keeps the statements
// evaluated in it (a call's as it is written), in order.
class RecordingWebView : public platform::WebView {
  public:
    explicit RecordingWebView(platform::WebView &inner);
    ~RecordingWebView() override;
    RecordingWebView(const RecordingWebView &) = delete;
    RecordingWebView &operator=(const RecordingWebView &) = delete;
    void loadFile(const std::filesystem::path &file, const std::filesystem::path &readAccessFolder) override;
    void loadHTML(const std::string &html) override;
    void loadPage(const std::string &html, const std::vector<platform::PageCall> &calls) override;
    void evaluate(const std::string &statement,
                  std::function<void(const platform::ScriptResult &)> completion) override;
    void call(const platform::PageCall &call,
              std::function<void(const platform::ScriptResult &)> completion) override;
    void addScriptMessageHandler(const std::string &name, MessageHandler handler) override;
    void addDocumentStartScript(const std::string &script) override;
    void print(const platform::PrintSettings &settings, std::function<void(bool)> completion) override;
    void mirrorHeading(const std::string &fileName) override { inner_.mirrorHeading(fileName); }
    void mirrorCloseToken(const std::string &token) override { inner_.mirrorCloseToken(token); }
    void mirrorWithdrawCloseToken(const std::string &token) override {
        inner_.mirrorWithdrawCloseToken(token);
    }

    std::vector<std::string> statements;

  private:
    platform::WebView &inner_;
};

// A surface that hands every call to another one and remembers what shows.
class TrackingSurface : public PreviewSurface {
  public:
    explicit TrackingSurface(PreviewSurface &inner) : inner_(inner) {}
    void setFileLabel(const std::string &name) override { inner_.setFileLabel(name); }
    void showPlaceholder(const std::string &text, bool spinning) override;
    void reveal(double seconds, std::function<void()> completion) override {
        inner_.reveal(seconds, std::move(completion));
    }
    void hidePlaceholder() override;

    std::string status;
    bool placeholderHidden = false;

  private:
    PreviewSurface &inner_;
};

struct PreviewSessionHost {
    platform::MainQueue &queue;
    const platform::Clock &clock;
    platform::BackgroundWork &background;
    platform::WebView &webView;
    PreviewSurface &surface;
    const platform::Resources &resources;
    // The folder of the application and the close helper.
    std::filesystem::path programFolder;
    // The page build of one request; the standard one from `resources` when empty.
    std::function<PreviewPage(const ReportRequest &)> build{};
};

class PreviewSession {
  public:
    explicit PreviewSession(const PreviewSessionHost &host);
    ~PreviewSession();
    PreviewSession(const PreviewSession &) = delete;
    PreviewSession &operator=(const PreviewSession &) = delete;

    PreviewController &controller() { return *controller_; }
    // The page's web view as the controller sees it; its hooks are the host's
    // to set where the controller leaves them.
    platform::WebView &webView() { return webView_; }
    const std::vector<std::string> &statements() const { return webView_.statements; }
    const TrackingSurface &surface() const { return surface_; }

    // Whether the preview has settled: it is unavailable, or the report is
    // shown and its media check, if one runs, has been applied.
    bool settled() const;
    bool shownReport() const { return surface_.placeholderHidden; }
    // Calls `then` once, on the main queue, when the preview has settled, or
    // after `limitSeconds` when it has not (a page whose script never answers
    // must not keep a run waiting); gaveUp() tells which.
    void whenSettled(std::function<void()> then, double limitSeconds = settleLimit);
    bool gaveUp() const { return gaveUp_; }

    static constexpr double settleLimit = 180;

  private:
    platform::MainQueue &queue_;
    RecordingWebView webView_;
    TrackingSurface surface_;
    LinuxPreviewWorkspace workspace_;
    std::unique_ptr<QuickLookCloseHandoff> handoff_;
    PreviewBuildSteps steps_;
    std::unique_ptr<PreviewController> controller_;
    bool gaveUp_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velloc::preview
