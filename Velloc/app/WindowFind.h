#pragma once
// The report window's find bar: what the field holds, whether the bar shows,
// and the count of matches the page gave. A search step goes to the page as
// the field changes (after a short pause while typing) or on a command; the
// count follows each step, and is dropped when it arrives for a query the
// field no longer holds.
#include "platform/MainQueue.h"
#include "platform/Platform.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velloc::app {

// The find bar's status for a count the page gave.
std::string findStatusText(std::int64_t total, std::int64_t index);

class WindowFind {
  public:
    WindowFind(platform::MainQueue &queue, platform::WebView &webView);
    ~WindowFind();
    WindowFind(const WindowFind &) = delete;
    WindowFind &operator=(const WindowFind &) = delete;

    // The menu's and the bar's commands, and what the field reports.
    void show();
    void next() { findFromBar(false); }
    void previous() { findFromBar(true); }
    void fieldEnter();
    void fieldTextChanged(const std::string &text);
    void close();
    void setVisible(bool visible);
    // The page's text changed under the bar (a section opened, a check
    // arrived): the count is taken again.
    void pageTextChanged();
    // A new report: the bar hides.
    void reset() { setVisible(false); }

    bool barVisible() const { return barVisible_; }
    const std::string &text() const { return text_; }
    const std::string &status() const { return status_; }

    // The bar or its status changed; the backing redraws it.
    std::function<void()> onChanged;
    // The backing focuses the field, selecting its text when asked.
    std::function<void(bool selectAll)> onFocusField;

  private:
    void findFromBar(bool backwards);
    void findInPage(const std::string &query, bool backwards, bool incremental);
    void runStep(const std::string &query, bool backwards, bool newSearch);
    void updateCount(const std::string &query);
    bool countIsWanted(const std::string &query) const;
    void setStatus(const std::string &status);

    platform::MainQueue &queue_;
    platform::WebView &webView_;
    bool barVisible_ = false;
    std::string text_;
    std::string status_;
    std::optional<platform::MainQueue::TimerID> incrementalWork_;
    // When the field's text last changed, until its count shows.
    std::optional<std::chrono::steady_clock::time_point> typedAt_;
    // Work that outlives a call holds this weakly and does nothing once the
    // find is gone.
    std::shared_ptr<WindowFind *> alive_;
};

} // namespace velloc::app
