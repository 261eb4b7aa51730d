#pragma once
// The preview's own window on GTK 4 and WebKitGTK: the placeholder (title,
// file name, spinner, status line) under the report page, which fades in over
// it, and a Close button in the header bar. The window's title and its header
// name the file.
#include "platform/gtk/GtkBacking.h"
#include "quicklook-preview/PreviewController.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velloc::preview::gtk {

inline constexpr const char *closeLabel = "Close";

class GtkPreviewWindow : public PreviewSurface {
  public:
    GtkPreviewWindow(platform::MainQueue &queue, platform::gtk::GtkWebView &webView);
    ~GtkPreviewWindow() override;
    GtkPreviewWindow(const GtkPreviewWindow &) = delete;
    GtkPreviewWindow &operator=(const GtkPreviewWindow &) = delete;

    void setFileLabel(const std::string &name) override;
    void showPlaceholder(const std::string &status, bool spinning) override;
    void reveal(double seconds, std::function<void()> completion) override;
    void hidePlaceholder() override;

    GtkWindow *window() const { return window_; }
    GtkWidget *closeButton() const { return close_; }

  private:
    void stopReveal();
    void nameAccessibly();

    platform::MainQueue &queue_;
    GtkWidget *webView_ = nullptr;
    GtkWindow *window_ = nullptr;
    GtkWidget *headerTitle_ = nullptr;
    GtkWidget *placeholder_ = nullptr;
    GtkWidget *fileLabel_ = nullptr;
    GtkWidget *spinner_ = nullptr;
    GtkWidget *status_ = nullptr;
    GtkWidget *close_ = nullptr;
    GtkWidget *content_ = nullptr;
    std::optional<platform::MainQueue::TimerID> revealTimer_;
};

struct PreviewWindowRun {
    std::filesystem::path file;
    const platform::Resources &resources;
    // The folder of the application and the close helper.
    std::filesystem::path programFolder;
    // Print the page's visible text as the web engine shows it and the
    // statements sent to the page once the preview has settled, and end.
    bool dump = false;
    // Called once when the preview has settled, with the page's web view; the
    // window stays open. Only tests set it.
    std::function<void(platform::WebView &)> onSettled{};
};

// Prepares the preview of one file in the window and runs until the window is
// closed (with `dump`, until the dump is printed). The exit status: 0 when the
// report was shown, 2 when the preview became unavailable or did not settle,
// 1 without a display.
int runPreviewWindow(const PreviewWindowRun &run);

} // namespace velloc::preview::gtk
