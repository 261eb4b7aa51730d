/*
 * Shows a short message over the page by revealing and hiding one label in a revealer. It has no
 * timer: the message stays until `hide` is called, and a second `show` replaces the text of the
 * first. The accessible hidden state is changed together with the reveal, so a screen reader finds
 * the toast only while it is meant to be seen.
 */
#include "platform/gtk/GtkToast.h"

namespace velloc::platform::gtk {

GtkToast::GtkToast() {
    revealer_ = GObjectPtr<GtkWidget>::sink(gtk_revealer_new());
    gtk_revealer_set_transition_type(GTK_REVEALER(revealer_.get()), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
    gtk_widget_set_halign(revealer_.get(), GTK_ALIGN_CENTER);
    gtk_widget_set_valign(revealer_.get(), GTK_ALIGN_START);
    // Clicks pass through to the page beneath, which the toast overlaps.
    gtk_widget_set_can_target(revealer_.get(), FALSE);
    GtkWidget *frame = gtk_frame_new(nullptr);
    gtk_widget_add_css_class(frame, "app-notification");
    label_ = gtk_label_new("");
    gtk_widget_set_margin_start(label_, 14);
    gtk_widget_set_margin_end(label_, 14);
    gtk_widget_set_margin_top(label_, 8);
    gtk_widget_set_margin_bottom(label_, 8);
    gtk_frame_set_child(GTK_FRAME(frame), label_);
    gtk_revealer_set_child(GTK_REVEALER(revealer_.get()), frame);
    // While it is not shown, a screen reader reaches no empty label of it.
    gtk_accessible_update_state(GTK_ACCESSIBLE(revealer_.get()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

void GtkToast::show(const std::string &text) {
    gtk_label_set_text(GTK_LABEL(label_), text.c_str());
    gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_.get()), TRUE);
    gtk_accessible_update_state(GTK_ACCESSIBLE(revealer_.get()), GTK_ACCESSIBLE_STATE_HIDDEN, FALSE, -1);
}

void GtkToast::hide() {
    gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_.get()), FALSE);
    gtk_accessible_update_state(GTK_ACCESSIBLE(revealer_.get()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

// The state asked for last, not the animation: false right after `hide`, even while the toast
// slides away.
bool GtkToast::isVisible() const {
    return gtk_revealer_get_reveal_child(GTK_REVEALER(revealer_.get()));
}

} // namespace velloc::platform::gtk
