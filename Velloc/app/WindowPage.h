#pragma once
// The report page in the window's web view: it loads the page (or, when the
// installation lacks it, a page that says so), keeps the view on it, shows
// the loading and the error states, and hands the page a report in one
// render call; a long report's clips follow in parts, a few on their way at
// once, each written from the model as it goes.
#include "Velloc/app/LaunchArguments.h"
#include "Velloc/report/model/ReportModel.h"
#include "Velloc/report/projection/ReportRun.h"
#include "Velloc/session/ReportRequest.h"
#include "Velloc/settings/SettingsStore.h"
#include "platform/Platform.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velloc::app {

struct PageEnvironment {
    platform::WebView &webView;
    platform::Window &window;
    platform::Workspace &workspace;
    const platform::Resources &resources;
    const LaunchArguments &arguments;
    settings::SettingsStore &settings;
    // The moment a render states; now when empty.
    std::function<std::chrono::system_clock::time_point()> now;
    // Which report is current.
    const ReportRequestTracker &requests;
};

// What went wrong with a report on its way to the page: the words the page
// shows, and whether the report itself is lost (its clips could not be
// written) rather than only its display.
struct PageFailure {
    std::string message;
    std::optional<std::string> title;
    bool reportLost = false;
};

class WindowPage {
  public:
    explicit WindowPage(PageEnvironment environment);
    ~WindowPage();
    WindowPage(const WindowPage &) = delete;
    WindowPage &operator=(const WindowPage &) = delete;

    // Loads the report page, the first time only.
    void load();
    void showLoading(const std::string &fileName);
    // Shows `message` in place of the report; the owner ends first what is
    // still on its way to the page (its clips: dropClips).
    void showError(const std::string &message, const std::optional<std::string> &title);
    // Hands the page the report of `request`: `reportJSON`, the page's text
    // (taken, not copied: it can be tens of megabytes), then `clipCount`
    // clips of `model` in parts of `clipsPerPart`, if any. `timings` are
    // the run's, for the log.
    void render(const ReportRequest &request, std::shared_ptr<const ReportModel> model,
                std::string reportJSON, std::size_t clipCount, std::size_t clipsPerPart,
                const ReportRunTimings &timings);
    // The page said it shows the current report.
    void markRendered() { rendered_ = true; }
    // No more of the current report's clips go to the page.
    void dropClips() { clips_.reset(); }

    bool ready() const { return ready_; }
    bool rendered() const { return rendered_; }
    // Clips of the current report are still on their way to the page.
    bool clipsPending() const { return clips_.has_value(); }

    // The report page finished loading.
    std::function<void()> onLoaded;
    // The report could not be shown; the owner shows `failure` with
    // showError, once it has ended what was on its way.
    std::function<void(const PageFailure &failure)> onFailure;
    // The page refused a part of the clips of `request`: the report stays,
    // without the clips after it.
    std::function<void(const ReportRequest &request)> onClipsRefused;
    // The page took the last clip part of request `requestID`.
    std::function<void(std::uint64_t requestID)> onClipsTaken;

  private:
    bool isCurrent(std::uint64_t requestID) const;
    void didFinishLoading();
    void renderCompleted(const platform::ScriptResult &result, const ReportRequest &request);
    // Hands the page the next parts of the current report's clips, as many
    // as may be on their way at once.
    void sendClipParts(const ReportRequest &request);
    void clipPartTaken(const ReportRequest &request);

    PageEnvironment env_;
    bool loadStarted_ = false;
    bool showsReportPage_ = false;
    bool ready_ = false;
    bool rendered_ = false;
    std::optional<std::string> pageURL_;
    // A long report's clips on their way: `parts` parts of `perPart` clips
    // of `model`, the next to send, how many the page has taken, and when
    // the report began to go.
    struct ClipParts {
        std::shared_ptr<const ReportModel> model;
        std::size_t parts = 0;
        std::size_t perPart = 0;
        std::size_t next = 0;
        std::size_t taken = 0;
        std::chrono::steady_clock::time_point sent{};
    };
    std::optional<ClipParts> clips_;
    // The current report's first parts go right behind it, before the page
    // has answered for the report itself; a part that cannot be written
    // before then waits here, so that the report's failure follows the
    // page's answer as it would have without them.
    bool renderAnswered_ = false;
    std::optional<PageFailure> failureBeforeAnswer_;
    // Work that outlives a call holds this weakly and does nothing once the
    // page is gone.
    std::shared_ptr<WindowPage *> alive_;
};

} // namespace velloc::app
