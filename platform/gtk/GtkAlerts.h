#pragma once
// Alerts on GTK: message dialogs attached to the report window.
#include "platform/Desktop.h"
#include "platform/gtk/GtkReportWindow.h"

#include <gtk/gtk.h>

namespace velloc::platform::gtk {

// Dialogs attached to the report window once it exists, or to the window
// `parent` answers.
class GtkAlerts : public Alerts {
  public:
    explicit GtkAlerts(GtkReportWindow *&window)
        : parent_([&window] { return window ? window->window() : nullptr; }) {}
    explicit GtkAlerts(std::function<GtkWindow *()> parent) : parent_(std::move(parent)) {}
    void show(const Alert &alert, std::function<void(int button)> completion) override;

  private:
    std::function<GtkWindow *()> parent_;
};

} // namespace velloc::platform::gtk
