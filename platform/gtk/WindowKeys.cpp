#include "platform/gtk/WindowKeys.h"

namespace velloc::platform::gtk {
namespace {

void addClosingKey(GtkWindow *window, const char *trigger, GtkPropagationPhase phase) {
    GtkEventController *keys = gtk_shortcut_controller_new();
    gtk_event_controller_set_propagation_phase(keys, phase);
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger), gtk_named_action_new("window.close")));
    gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

} // namespace

void closeOnEscapeAndCtrlW(GtkWindow *window) {
    // Ctrl+W before anything else in the window, the application's shortcuts
    // included; Escape only once the focused control has passed it on (an
    // open popover closes itself first).
    addClosingKey(window, "<Control>w", GTK_PHASE_CAPTURE);
    addClosingKey(window, "Escape", GTK_PHASE_BUBBLE);
}

} // namespace velloc::platform::gtk
