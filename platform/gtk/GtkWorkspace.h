#pragma once
// Opening addresses and bringing the application forward on GTK.
#include "platform/Platform.h"
#include "platform/gtk/GtkReportWindow.h"

#include <gtk/gtk.h>

namespace velloc::platform::gtk {

class GtkWorkspace : public Workspace {
  public:
    explicit GtkWorkspace(GtkReportWindow *&window) : window_(window) {}
    void openURL(const std::string &url) override;
    void activate() override;

  private:
    GtkReportWindow *&window_;
};

} // namespace velloc::platform::gtk
