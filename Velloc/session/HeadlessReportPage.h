#pragma once
// The report page on the headless backing: it takes the calls the
// application makes to the report page as values and answers them as the
// real page would, posts "aafReady" once it shows a report, and gives a
// print to a file what it needs to show the same report (with its media
// check) on its own.
#include "Velloc/session/PageCalls.h"
#include "platform/Headless.h"

#include <cstdint>
#include <string>

namespace velloc::app {

class HeadlessReportPage : public platform::HeadlessPageModel {
  public:
    std::optional<platform::ScriptResult> answer(const platform::PageCall &call,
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
    platform::ScriptResult render(const page::RenderWindowReport &render, platform::HeadlessWebView &view);
    platform::ScriptResult appendClips(const page::AppendReportClips &part);

    // The render of the report the page shows, and the media check it
    // applied to it, if any.
    std::optional<page::Call> lastRender_;
    std::optional<page::Call> lastMediaCheck_;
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
