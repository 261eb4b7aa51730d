#pragma once
// The preview's surface without a window: what it would show, on the main
// queue's clock, for the headless run and the tests.
#include "platform/MainQueue.h"
#include "quicklook-preview/PreviewSurface.h"

#include <functional>
#include <string>

namespace velloc::preview {

class HeadlessPreviewSurface : public PreviewSurface {
  public:
    explicit HeadlessPreviewSurface(platform::MainQueue &queue) : queue_(queue) {}
    void setFileLabel(const std::string &name) override { fileLabel = name; }
    void showPlaceholder(const std::string &status, bool spinning) override;
    // The web view shows at once; `completion` runs when the fade would end.
    void reveal(double seconds, std::function<void()> completion) override;
    void hidePlaceholder() override {
        placeholderHidden = true;
        spinning = false;
    }

    std::string fileLabel;
    std::string status;
    bool spinning = false;
    bool placeholderHidden = false;
    double placeholderAlpha = 1;
    double webViewAlpha = 0;

  private:
    platform::MainQueue &queue_;
};

} // namespace velloc::preview
