/*
 * Wraps the web view in one reusable top-level window, which the controller brings forward through
 * makeKeyAndOrderFront.
 */
#if VELLOC_HAS_GTK
#include "tools/velloc/DesktopHelpWindow.h"
#include "platform/gtk/WindowKeys.h"

using velloc::app::HelpWindowController;

DesktopHelpWindow::DesktopHelpWindow(GtkApplication *application, velloc::platform::Workspace &workspace,
                                     const velloc::platform::Resources &resources)
    : window_(GTK_WINDOW(gtk_window_new())), controller_(webView_, *this, workspace, resources) {
    // GTK owns top-level windows itself, so this extra reference keeps window_ a valid pointer
    // even after GTK has destroyed the window.
    g_object_ref(window_);
    gtk_window_set_application(window_, application);
    gtk_window_set_title(window_, HelpWindowController::title);
    gtk_window_set_default_size(window_, HelpWindowController::width, HelpWindowController::height);
    // Closing only hides it: the next request brings back the same page.
    gtk_window_set_hide_on_close(window_, TRUE);
    velloc::platform::gtk::closeOnEscapeAndCtrlW(window_);
    gtk_window_set_child(window_, webView_.widget());
}

DesktopHelpWindow::~DesktopHelpWindow() {
    // Runs before the members are destroyed, so the window drops the web view's widget while
    // webView_ still exists.
    gtk_window_destroy(window_);
    g_object_unref(window_);
}

void DesktopHelpWindow::makeKeyAndOrderFront() {
    // Also shows the window again when closing has hidden it.
    gtk_window_present(window_);
}
#endif
