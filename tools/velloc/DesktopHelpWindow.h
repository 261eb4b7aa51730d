#pragma once
// The Help window on the desktop backing: a window of its own with its own
// web view, made on first use and hidden, not destroyed, when closed, so the
// page keeps its place while the application runs.
#if VELLOC_HAS_GTK
#include "Velloc/app/HelpWindowController.h"
#include "platform/gtk/GtkBacking.h"

class DesktopHelpWindow : public velloc::app::HelpWindowController::WindowPresenter {
  public:
    DesktopHelpWindow(GtkApplication *application, velloc::platform::Workspace &workspace,
                      const velloc::platform::Resources &resources);
    ~DesktopHelpWindow() override;
    DesktopHelpWindow(const DesktopHelpWindow &) = delete;
    DesktopHelpWindow &operator=(const DesktopHelpWindow &) = delete;

    void showHelp() { controller_.showHelp(); }
    void makeKeyAndOrderFront() override;

  private:
    velloc::platform::gtk::GtkWebView webView_;
    GtkWindow *window_ = nullptr;
    velloc::app::HelpWindowController controller_;
};
#endif
