#pragma once
// The preview's page on the headless backing. It takes and answers every
// call like the report page on the headless backing, and when a preview page
// has loaded it does what the page's script would: for the report of the
// render call the page makes as it loads, when it can read it, it posts
// "aafReady" with the file name and the report's request id.
#include "Velloc/session/HeadlessReportPage.h"

#include <string>

namespace velloc::preview {

class HeadlessPreviewWebView : public app::HeadlessReportWebView {
  public:
    explicit HeadlessPreviewWebView(platform::MainQueue &queue)
        : HeadlessReportWebView(queue), queue_(queue) {}
    void loadPage(const std::string &html, const std::vector<platform::PageCall> &calls) override;

    // The page stays silent after loading, as a page whose script failed.
    bool postsReady = true;

  private:
    platform::MainQueue &queue_;
};

// The text a reader sees in `html` before any script runs: the text of the
// body outside scripts, styles and elements marked hidden, with entity-free
// whitespace collapsed to single spaces, one line per block of text.
std::string visiblePageText(const std::string &html);

} // namespace velloc::preview
