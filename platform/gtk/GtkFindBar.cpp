/*
 * Builds a search bar holding a text field, a status label and previous/next buttons, and turns
 * its signals into the onTextChanged, onSubmit and onCancel hooks, each tested for being set
 * before it is called. The constructor wires everything with a raw pointer to the object, so the
 * object must stay at one address while its widgets can still emit. Calls from the program set
 * settingText_ or settingVisibility_ while they change the widgets, and the handlers read those
 * flags to tell such changes from the user's own.
 */
#include "platform/gtk/GtkFindBar.h"

namespace velloc::platform::gtk {

GtkFindBar::GtkFindBar() {
    // A new widget starts with a floating reference, which sink turns into an owned one. The
    // field, label and buttons are owned by their parent containers, so entry_ and status_ are
    // plain pointers that rely on bar_ keeping the tree alive.
    bar_ = GObjectPtr<GtkWidget>::sink(gtk_search_bar_new());
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    entry_ = gtk_search_entry_new();
    gtk_widget_set_size_request(entry_, 280, -1);
    // What a screen reader says for the field and the count beside it; an empty count is not
    // shown, so that nothing is read for it.
    gtk_accessible_update_property(GTK_ACCESSIBLE(entry_), GTK_ACCESSIBLE_PROPERTY_LABEL, "Find in report",
                                   -1);
    status_ = gtk_label_new("");
    gtk_widget_add_css_class(status_, "dim-label");
    gtk_widget_set_visible(status_, FALSE);
    gtk_box_append(GTK_BOX(box), entry_);
    gtk_box_append(GTK_BOX(box), status_);
    // Previous and next, as Shift-Return and Return in the field do.
    struct Step {
        const char *icon;
        const char *tip;
        bool backwards;
    };
    const Step steps[] = {{"go-up-symbolic", "Find Previous", true},
                          {"go-down-symbolic", "Find Next", false}};
    for (const Step &step : steps) {
        GtkWidget *button = gtk_button_new_from_icon_name(step.icon);
        gtk_widget_set_tooltip_text(button, step.tip);
        gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, step.tip, -1);
        // The direction is stored in the pointer itself: 1 for previous reads back as non-null,
        // while 0 for next is a null pointer, so the click handler needs only a null test.
        g_object_set_data(G_OBJECT(button), "velloc-backwards", GINT_TO_POINTER(step.backwards ? 1 : 0));
        g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton *button, gpointer self) {
                             auto *bar = static_cast<GtkFindBar *>(self);
                             if (bar->onSubmit)
                                 bar->onSubmit(g_object_get_data(G_OBJECT(button), "velloc-backwards") !=
                                               nullptr);
                         }),
                         this);
        gtk_box_append(GTK_BOX(box), button);
    }
    gtk_search_bar_set_child(GTK_SEARCH_BAR(bar_.get()), box);
    // The field sits inside a box rather than being the bar's direct child, so the bar has to be
    // told which entry is its own.
    gtk_search_bar_connect_entry(GTK_SEARCH_BAR(bar_.get()), GTK_EDITABLE(entry_));
    gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(bar_.get()), TRUE);
    nameCloseButton(bar_.get(), box);

    // "changed" comes with each edit at once, whereas the search entry's "search-changed" waits
    // for a pause in typing.
    g_signal_connect(entry_, "changed", G_CALLBACK(textChanged), this);
    g_signal_connect(entry_, "activate", G_CALLBACK(+[](GtkSearchEntry *, gpointer self) {
                         auto *bar = static_cast<GtkFindBar *>(self);
                         if (bar->onSubmit)
                             bar->onSubmit(false);
                     }),
                     this);
    g_signal_connect(entry_, "next-match", G_CALLBACK(+[](GtkSearchEntry *, gpointer self) {
                         auto *bar = static_cast<GtkFindBar *>(self);
                         if (bar->onSubmit)
                             bar->onSubmit(false);
                     }),
                     this);
    g_signal_connect(entry_, "previous-match", G_CALLBACK(+[](GtkSearchEntry *, gpointer self) {
                         auto *bar = static_cast<GtkFindBar *>(self);
                         if (bar->onSubmit)
                             bar->onSubmit(true);
                     }),
                     this);
    g_signal_connect(entry_, "stop-search", G_CALLBACK(+[](GtkSearchEntry *, gpointer self) {
                         auto *bar = static_cast<GtkFindBar *>(self);
                         if (bar->onCancel)
                             bar->onCancel();
                     }),
                     this);
    // Shift-Return searches backwards.
    GtkEventController *keys = gtk_event_controller_key_new();
    g_signal_connect(
        keys, "key-pressed",
        G_CALLBACK(+[](GtkEventControllerKey *, guint key, guint, GdkModifierType state, gpointer self) {
            auto *bar = static_cast<GtkFindBar *>(self);
            // Keypad Enter counts as Return here. TRUE ends the handling of the key; without Shift
            // the key is left alone and arrives through "activate" as a forward search.
            if ((key == GDK_KEY_Return || key == GDK_KEY_KP_Enter) && (state & GDK_SHIFT_MASK)) {
                if (bar->onSubmit)
                    bar->onSubmit(true);
                return gboolean(TRUE);
            }
            return gboolean(FALSE);
        }),
        this);
    // The widget takes ownership of the controller, so it is not released here.
    gtk_widget_add_controller(entry_, keys);
    // The bar's close button.
    g_signal_connect(bar_.get(), "notify::search-mode-enabled",
                     G_CALLBACK(+[](GObject *, GParamSpec *, gpointer self) {
                         auto *bar = static_cast<GtkFindBar *>(self);
                         // The property changes on opening and on closing, and also when
                         // setVisible switches it. Only a closing that did not come from
                         // setVisible is passed on as a cancel.
                         if (!bar->settingVisibility_ && !bar->isVisible() && bar->onCancel)
                             bar->onCancel();
                     }),
                     this);
}

void GtkFindBar::nameCloseButton(GtkWidget *widget, GtkWidget *own) {
    // The bar's own close button shows only an icon, which a screen reader would announce by
    // its class; it is the one button in the bar outside the find controls.
    for (GtkWidget *child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child)) {
        // Skipping the find controls' whole subtree keeps the names already given to the previous
        // and next buttons. Other containers are searched recursively, since the close button may
        // be nested at some depth.
        if (child == own)
            continue;
        if (GTK_IS_BUTTON(child)) {
            gtk_widget_set_tooltip_text(child, "Close find bar");
            gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                           "Close find bar", -1);
        } else {
            nameCloseButton(child, own);
        }
    }
}

void GtkFindBar::textChanged(GtkEditable *editable, gpointer self) {
    auto *bar = static_cast<GtkFindBar *>(self);
    if (!bar->settingText_ && bar->onTextChanged)
        bar->onTextChanged(gtk_editable_get_text(editable));
}

void GtkFindBar::setVisible(bool visible, bool animated) {
    settingVisibility_ = true;
    // The revealer is the search bar's internal child, hence the type checks: if it is something
    // else, the bar still switches, just without control over the animation.
    GtkWidget *revealer = gtk_widget_get_first_child(bar_.get());
    const guint duration =
        GTK_IS_REVEALER(revealer) ? gtk_revealer_get_transition_duration(GTK_REVEALER(revealer)) : 0;
    if (!animated && GTK_IS_REVEALER(revealer))
        gtk_revealer_set_transition_duration(GTK_REVEALER(revealer), 0);
    // The duration must be zero before this call and restored after it: 250 ms, say, becomes 0 for
    // the switch and then 250 again for later animated ones. The change is notified from within
    // the call, so settingVisibility_ has to span it.
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_.get()), visible);
    if (!animated && GTK_IS_REVEALER(revealer))
        gtk_revealer_set_transition_duration(GTK_REVEALER(revealer), duration);
    settingVisibility_ = false;
}

bool GtkFindBar::isVisible() const {
    return gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar_.get()));
}

std::string GtkFindBar::text() const {
    return gtk_editable_get_text(GTK_EDITABLE(entry_));
}

void GtkFindBar::setText(const std::string &text) {
    settingText_ = true;
    // "changed" is emitted during this call, so the flag around it keeps textChanged from
    // reporting the program's own text as typing.
    gtk_editable_set_text(GTK_EDITABLE(entry_), text.c_str());
    settingText_ = false;
}

void GtkFindBar::setStatus(const std::string &status) {
    gtk_label_set_text(GTK_LABEL(status_), status.c_str());
    gtk_widget_set_visible(status_, !status.empty());
}

void GtkFindBar::focusField() {
    gtk_widget_grab_focus(entry_);
    // An end of -1 means the end of the text, so the whole old term is selected and typing
    // replaces it.
    gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
}

} // namespace velloc::platform::gtk
