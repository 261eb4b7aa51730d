/*
 * Builds a revealer holding a message and two buttons once, then changes only its texts and
 * whether it is revealed. `show` fills in the texts and slides the row down; `hide` slides it back
 * with the texts left in place. Both also set the accessible hidden state, which must follow the
 * revealer so that a screen reader meets the row only while it is shown. A click goes to
 * `onPrimary` or `onSecondary`; the banner does not hide itself.
 */
#include "platform/gtk/GtkHintBanner.h"

namespace velloc::platform::gtk {

GtkHintBanner::GtkHintBanner() {
    revealer_ = GObjectPtr<GtkWidget>::sink(gtk_revealer_new());
    gtk_revealer_set_transition_type(GTK_REVEALER(revealer_.get()), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_margin_top(box, 6);
    gtk_widget_set_margin_bottom(box, 6);
    gtk_widget_set_margin_start(box, 14);
    gtk_widget_set_margin_end(box, 14);
    label_ = gtk_label_new("");
    gtk_widget_add_css_class(label_, "dim-label");
    // A message too long for the row is cut with an ellipsis at its end.
    gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_END);
    gtk_label_set_xalign(GTK_LABEL(label_), 0);
    gtk_widget_set_hexpand(label_, TRUE);
    primary_ = gtk_button_new();
    secondary_ = gtk_button_new();
    gtk_box_append(GTK_BOX(box), label_);
    gtk_box_append(GTK_BOX(box), primary_);
    gtk_box_append(GTK_BOX(box), secondary_);
    // The callback is looked up at the click, so it may be set or replaced after construction;
    // while it is empty the click does nothing.
    g_signal_connect(primary_, "clicked", G_CALLBACK(+[](GtkButton *, gpointer self) {
                         auto *banner = static_cast<GtkHintBanner *>(self);
                         if (banner->onPrimary)
                             banner->onPrimary();
                     }),
                     this);
    g_signal_connect(secondary_, "clicked", G_CALLBACK(+[](GtkButton *, gpointer self) {
                         auto *banner = static_cast<GtkHintBanner *>(self);
                         if (banner->onSecondary)
                             banner->onSecondary();
                     }),
                     this);
    gtk_revealer_set_child(GTK_REVEALER(revealer_.get()), box);
    // While it is not shown, a screen reader reaches none of its unnamed parts.
    gtk_accessible_update_state(GTK_ACCESSIBLE(revealer_.get()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

void GtkHintBanner::show(const std::string &message, const std::string &primaryButton,
                         const std::string &secondaryButton) {
    gtk_label_set_text(GTK_LABEL(label_), message.c_str());
    gtk_button_set_label(GTK_BUTTON(primary_), primaryButton.c_str());
    gtk_button_set_label(GTK_BUTTON(secondary_), secondaryButton.c_str());
    gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_.get()), TRUE);
    gtk_accessible_update_state(GTK_ACCESSIBLE(revealer_.get()), GTK_ACCESSIBLE_STATE_HIDDEN, FALSE, -1);
}

void GtkHintBanner::hide() {
    gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_.get()), FALSE);
    gtk_accessible_update_state(GTK_ACCESSIBLE(revealer_.get()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

// Reads the target, not the animation: true as soon as `show` returns, though the row may still be
// sliding.
bool GtkHintBanner::isShown() const {
    return gtk_revealer_get_reveal_child(GTK_REVEALER(revealer_.get()));
}

} // namespace velloc::platform::gtk
