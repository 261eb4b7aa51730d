/*
 * Assembles the report window and ties its lifetime to GTK's. The constructor stacks the hint
 * banner, the find bar and an overlay that has the page below and the toast above, then gives the
 * page view its drop area and its parent window. A close asked for by the user or by `close` first
 * runs `onClose`, then lets GTK destroy the window.
 */
#include "platform/gtk/GtkReportWindow.h"

namespace velloc::platform::gtk {

namespace fs = std::filesystem;

namespace {

// 832 points wide and 0.9 of the monitor's height, as far as GTK lets a
// window choose: the window manager places it.
void defaultSize(GtkWindow *window) {
    // Kept when no monitor is listed or the first one reports no height.
    int height = 900;
    GListModel *monitors = gdk_display_get_monitors(gdk_display_get_default());
    if (monitors && g_list_model_get_n_items(monitors) > 0) {
        auto *monitor = static_cast<GdkMonitor *>(g_list_model_get_item(monitors, 0));
        GdkRectangle geometry{};
        gdk_monitor_get_geometry(monitor, &geometry);
        // A monitor 768 high gives 691.2, cut to 691.
        if (geometry.height > 0)
            height = static_cast<int>(0.9 * geometry.height);
        g_object_unref(monitor);
    }
    gtk_window_set_default_size(window, 832, height);
}

} // namespace

GtkReportWindow::GtkReportWindow(GtkApplication *application, GtkWebView &webView, GtkFindBar &findBar,
                                 GtkToast &toast) {
    window_ = GObjectPtr<GtkWindow>::retain(GTK_WINDOW(gtk_application_window_new(application)));
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_.get()), TRUE);
    defaultSize(window_.get());
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(box), hintBanner_.widget());
    gtk_box_append(GTK_BOX(box), findBar.widget());
    GtkWidget *overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), webView.widget());
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), toast.widget());
    gtk_widget_set_vexpand(overlay, TRUE);
    gtk_box_append(GTK_BOX(box), overlay);
    gtk_window_set_child(window_.get(), box);
    // With no capture widget, keys typed elsewhere in the window do not open the find bar by
    // themselves.
    gtk_search_bar_set_key_capture_widget(GTK_SEARCH_BAR(findBar.widget()), nullptr);
    webView.installDropTarget(overlay);
    webView.setParentWindow(window_.get());
    g_signal_connect(window_.get(), "close-request", G_CALLBACK(+[](GtkWindow *, gpointer self) {
                         auto *window = static_cast<GtkReportWindow *>(self);
                         if (window->onClose)
                             window->onClose();
                         // FALSE lets GTK go on and destroy the window; TRUE would keep it open.
                         return FALSE;
                     }),
                     this);
}

// The handler is cut first, because its data is this object. The reference in `window_` keeps the
// pointer valid here even if the user has closed the window before.
GtkReportWindow::~GtkReportWindow() {
    g_signal_handlers_disconnect_by_data(window_.get(), this);
    gtk_window_destroy(window_.get());
}

void GtkReportWindow::setTitle(const std::string &title) {
    title_ = title;
    gtk_window_set_title(window_.get(), title.c_str());
}

void GtkReportWindow::setRepresentedFile(const std::optional<fs::path> &file) {
    // GTK's title bar has no file icon; the file is kept for those who ask.
    file_ = file;
}

void GtkReportWindow::present() {
    // The menu bar is looked for among the window's direct children on each call; giving it the
    // same name again changes nothing.
    gtk_window_present(window_.get());
    // The menu bar the application window makes is announced by its class unless named.
    for (GtkWidget *child = gtk_widget_get_first_child(GTK_WIDGET(window_.get())); child;
         child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_POPOVER_MENU_BAR(child))
            gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL, "Main menu",
                                           -1);
}

void GtkReportWindow::close() {
    gtk_window_close(window_.get());
}

} // namespace velloc::platform::gtk
