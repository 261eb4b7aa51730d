#pragma once
// The keys that close a secondary window (Settings, Help) on this desktop.
#include <gtk/gtk.h>

namespace velloc::platform::gtk {

// Escape and Ctrl+W close `window` and nothing else. They are the window's
// own, so they reach it before the application's shortcuts: the
// application's Ctrl+W closes the report window, which ends the program.
// A control that uses Escape itself (an open menu, a dialog) keeps it.
void closeOnEscapeAndCtrlW(GtkWindow *window);

} // namespace velloc::platform::gtk
