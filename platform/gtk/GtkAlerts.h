#pragma once
// Alerts on GTK: message dialogs attached to the report window.
#include "platform/Desktop.h"
#include "platform/gtk/GtkReportWindow.h"

#include <gtk/gtk.h>

namespace velloc::platform::gtk {

// Dialogs attached to the report window once it exists.
class GtkAlerts : public Alerts {
  public:
    explicit GtkAlerts(GtkReportWindow *&window) : window_(window) {}
    void show(const Alert &alert, std::function<void(int button)> completion) override;

  private:
    GtkReportWindow *&window_;
};

} // namespace velloc::platform::gtk
