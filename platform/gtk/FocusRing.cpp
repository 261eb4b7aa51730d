#include "platform/gtk/FocusRing.h"

#include <string>

namespace velloc::platform::gtk {

namespace {

// The report page's --accent, light and dark.
constexpr const char *lightAccent = "#2f5fb3";
constexpr const char *darkAccent = "#8fb1ff";

bool prefersDark() {
    gboolean dark = FALSE;
    if (GtkSettings *settings = gtk_settings_get_default())
        g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark;
}

} // namespace

void installFocusRing() {
    static bool installed = false;
    GdkDisplay *display = gdk_display_get_default();
    if (installed || !display)
        return;
    installed = true;
    const std::string accent = prefersDark() ? darkAccent : lightAccent;
    // The theme draws the ring as an outline already, its width and offset
    // suited to each kind of control; only its colour changes, from a faint
    // tint to the accent itself. (The window as a whole is in the
    // focus-visible state once a key moved the focus: the focused control is
    // the one that also has the focus.)
    const std::string css = "*:focus:focus-visible, entry:focus-within { outline-color: " + accent + "; }\n";
    GtkCssProvider *provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

} // namespace velloc::platform::gtk
