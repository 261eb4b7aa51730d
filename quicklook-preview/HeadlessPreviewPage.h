#pragma once
// The preview's page on the headless backing. It records and answers every
// statement like the report page on the headless backing, and when a preview page has loaded it does what the
// page's script would: reads the render call inlined in the page and, for a
// report it can read, posts "aafReady" with the file name and the report's
// request id.
#include "Velloc/app/HeadlessReportPage.h"

#include <string>

namespace velloc::preview {

class HeadlessPreviewWebView : public app::HeadlessReportWebView {
  public:
    explicit HeadlessPreviewWebView(platform::MainQueue &queue)
        : HeadlessReportWebView(queue), queue_(queue) {}
    void loadHTML(const std::string &html) override;

    // The file name and report JSON of the render call in the loaded page,
    // when there is exactly one readable call.
    struct RenderCall {
        std::string reportJSON;
        std::string fileName;
    };
    static std::optional<RenderCall> readRenderCall(const std::string &html);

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
