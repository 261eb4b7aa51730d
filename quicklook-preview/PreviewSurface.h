#pragma once
// The native part of the preview window that the controller drives: the
// placeholder (title, file name, spinner, status line) and the web view's
// fading in over it.
#include <functional>
#include <string>

namespace velloc::preview {

class PreviewSurface {
  public:
    virtual ~PreviewSurface() = default;
    virtual void setFileLabel(const std::string &name) = 0;
    // Shows the placeholder fully with `status`, makes the web view
    // transparent, and runs or hides the spinner.
    virtual void showPlaceholder(const std::string &status, bool spinning) = 0;
    // One animation: the web view to opaque and the placeholder to
    // transparent; `completion` runs on the main queue when it ends.
    virtual void reveal(double seconds, std::function<void()> completion) = 0;
    // Hides the placeholder and stops the spinner.
    virtual void hidePlaceholder() = 0;
};

} // namespace velloc::preview
