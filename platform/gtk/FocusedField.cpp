#include "platform/gtk/FocusedField.h"

namespace velloc::platform::gtk {

bool performOnFocusedField(GtkWindow *window, const char *action) {
    GtkWidget *focus = window ? gtk_window_get_focus(window) : nullptr;
    // The field's text itself has the focus inside an entry.
    if (!focus || !GTK_IS_TEXT(focus))
        return false;
    return gtk_widget_activate_action(focus, action, nullptr);
}

} // namespace velloc::platform::gtk
