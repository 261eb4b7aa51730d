#pragma once
// Sharing a file on GTK.
#include "platform/Desktop.h"
#include "platform/gtk/GtkReportWindow.h"

#include <gtk/gtk.h>

namespace velloc::platform::gtk {

// This desktop has no sharing picker: the user picks an application for the
// file in the desktop's application chooser, which is then handed the file.
class GtkShare : public Share {
  public:
    explicit GtkShare(GtkReportWindow *&window) : window_(window) {}
    void share(const std::filesystem::path &file, std::function<void(bool shared)> settled) override;

  private:
    GtkReportWindow *&window_;
};

} // namespace velloc::platform::gtk
