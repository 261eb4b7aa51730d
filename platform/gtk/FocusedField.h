#pragma once
// Editing commands for the text field that has the keyboard focus.
#include <gtk/gtk.h>

namespace velloc::platform::gtk {

// Runs an editing action ("clipboard.copy", "selection.select-all") on the
// text field that has the keyboard focus in `window`, when one has it; false
// when the focus is elsewhere (the page then takes the command).
bool performOnFocusedField(GtkWindow *window, const char *action);

} // namespace velloc::platform::gtk
