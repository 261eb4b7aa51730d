#pragma once
// The desktop's file chooser on GTK, for opening and for saving.
#include "platform/Desktop.h"
#include "platform/gtk/GtkReportWindow.h"

#include <gtk/gtk.h>

namespace velloc::platform::gtk {

// The desktop's file chooser over the report window once it exists, or over
// the window `parent` answers.
class GtkPanels : public Panels {
  public:
    explicit GtkPanels(GtkReportWindow *&window)
        : parent_([&window] { return window ? window->window() : nullptr; }) {}
    explicit GtkPanels(std::function<GtkWindow *()> parent) : parent_(std::move(parent)) {}
    void
    runOpenPanel(const OpenPanelOptions &options,
                 std::function<void(std::optional<std::vector<std::filesystem::path>>)> completion) override;
    void runSavePanel(const SavePanelOptions &options,
                      std::function<void(std::optional<std::filesystem::path>)> completion) override;

  private:
    std::function<GtkWindow *()> parent_;
};

} // namespace velloc::platform::gtk
