#pragma once
// Open and save panels on GTK: the desktop's file chooser.
#include "platform/Desktop.h"
#include "platform/gtk/GtkReportWindow.h"

#include <gtk/gtk.h>

namespace velloc::platform::gtk {

class GtkPanels : public Panels {
  public:
    explicit GtkPanels(GtkReportWindow *&window) : window_(window) {}
    void
    runOpenPanel(const OpenPanelOptions &options,
                 std::function<void(std::optional<std::vector<std::filesystem::path>>)> completion) override;
    void runSavePanel(const SavePanelOptions &options,
                      std::function<void(std::optional<std::filesystem::path>)> completion) override;

  private:
    GtkReportWindow *&window_;
};

} // namespace velloc::platform::gtk
