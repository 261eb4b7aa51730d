#pragma once
// Where the keyboard focus is, drawn in the report page's own accent colour
// in every window of the program.
#include <gtk/gtk.h>

namespace velloc::platform::gtk {

// Draws the ring of the control that has the keyboard focus, and of a text
// field while it has it, in the page's accent (the dark appearance's accent
// when the desktop prefers dark) instead of the theme's faint tint. Installed
// once for the display; without a display it does nothing.
void installFocusRing();

} // namespace velloc::platform::gtk
