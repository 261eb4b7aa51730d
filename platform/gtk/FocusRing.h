#pragma once
// Where the keyboard focus is, drawn in the report page's own accent colour
// in every window of the program.
#include <gtk/gtk.h>

namespace velloc::platform::gtk {

// Gives the control that has the keyboard focus a solid ring in the page's
// accent (the dark appearance's accent when the desktop prefers dark), in
// place of the theme's faint one, and gives a text field the same ring while
// it has the focus. Installed once for the display; without a display it
// does nothing.
void installFocusRing();

} // namespace velloc::platform::gtk
