#pragma once
// The report page on the headless backing: it understands exactly the
// statements the application sends to the report page and answers them as
// the real page would, posts "aafReady" once it shows a report, and gives a
// print to a file what it needs to show the same report (with its media
// check) on its own.
#include "platform/Headless.h"

#include <cstdint>
#include <string>

namespace velloc::app {

class HeadlessReportPage : public platform::HeadlessPageModel {
  public:
    std::optional<platform::ScriptResult> answer(const std::string &statement,
                                                 platform::HeadlessWebView &view) override;
    void pageLoaded() override { shows_.clear(); }
    void pageLeft() override { shows_ = "foreign"; }
    std::string snapshotScript() const override;

    // What the page shows: "loading", "report", "error", "foreign" (a page
    // that is not its own) or "" before any.
    const std::string &shows() const { return shows_; }
    // Of a report whose clips come apart from it: how many it has taken, and
    // how many it was told would come.
    std::size_t clipsTaken() const { return clipsTaken_; }
    std::size_t clipsToCome() const { return clipsToCome_; }

    // The page answers `renderReport` with false for every report, as a page
    // that cannot show it would.
    bool failsEveryRender = false;

  private:
    std::optional<platform::ScriptResult> answerRender(const std::string &script,
                                                       platform::HeadlessWebView &view);

    std::string lastRenderScript_;
    // The media check the page applied to the report it shows, if any.
    std::string lastMediaCheckStatement_;
    std::string shows_;
    std::uint64_t shownRequest_ = 0;
    std::size_t clipsTaken_ = 0;
    std::size_t clipsToCome_ = 0;
};

// A headless web view holding the report page.
class HeadlessReportWebView : public platform::HeadlessWebView {
  public:
    explicit HeadlessReportWebView(platform::MainQueue &queue) : HeadlessWebView(queue, &page_) {}

    HeadlessReportPage &page() { return page_; }
    const std::string &shows() const { return page_.shows(); }
    std::size_t clipsTaken() const { return page_.clipsTaken(); }
    std::size_t clipsToCome() const { return page_.clipsToCome(); }

  private:
    HeadlessReportPage page_;
};

} // namespace velloc::app
