#pragma once
// The report window on GTK.
#include "platform/Platform.h"
#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/GtkFindBar.h"
#include "platform/gtk/GtkHintBanner.h"
#include "platform/gtk/GtkToast.h"
#include "platform/gtk/GtkWebView.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <string>

namespace velloc::platform::gtk {

// The one report window: the hint banner and the find bar over the page, the toast over the
// page's top edge, the drop target around it.
class GtkReportWindow : public Window {
  public:
    GtkReportWindow(GtkApplication *application, GtkWebView &webView, GtkFindBar &findBar, GtkToast &toast);
    ~GtkReportWindow() override;
    GtkReportWindow(const GtkReportWindow &) = delete;
    GtkReportWindow &operator=(const GtkReportWindow &) = delete;

    void setTitle(const std::string &title) override;
    void setRepresentedFile(const std::optional<std::filesystem::path> &file) override;
    std::string title() const override { return title_; }
    std::optional<std::filesystem::path> representedFile() const override { return file_; }

    GtkWindow *window() const { return window_.get(); }
    GtkHintBanner &hintBanner() { return hintBanner_; }
    void present();
    void close();

  private:
    GtkHintBanner hintBanner_;
    GObjectPtr<GtkWindow> window_;
    std::string title_;
    std::optional<std::filesystem::path> file_;
};

} // namespace velloc::platform::gtk
