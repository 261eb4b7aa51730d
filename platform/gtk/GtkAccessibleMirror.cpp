/*
 * Builds a small subtree of undrawn widgets under the web view and keeps its accessible properties
 * in step with what it is told about the page. The constructor makes the widgets once; later calls
 * change a label or a description and show or hide the widget that carries it. The heading and the
 * token are kept as strings as well, which lets a withdrawal be compared with the token now in
 * place.
 */
#include "platform/gtk/GtkAccessibleMirror.h"

namespace velloc::platform {
namespace {

// A widget that only the accessibility tree sees: it takes no space, draws
// nothing and never takes a pointer or the focus.
GtkWidget *mirrorWidget(GtkAccessibleRole role) {
    // The role goes in at construction because GTK does not let an accessible's role change once
    // it is set.
    GtkWidget *widget = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "accessible-role", role, "orientation",
                                                GTK_ORIENTATION_VERTICAL, "can-target", FALSE, "can-focus",
                                                FALSE, "focusable", FALSE, nullptr));
    gtk_widget_set_size_request(widget, 0, 0);
    return widget;
}

} // namespace

bool setMirroredAttributes(GtkWidget *widget,
                           const std::vector<std::pair<std::string, std::string>> &attributes) {
    // An empty encoding counts as a refusal: nothing is written, and whatever the widget carried
    // before stays.
    const std::string text = encodeAccessibleAttributes(attributes);
    if (!widget || text.empty())
        return false;
    // The attributes travel in the placeholder property, so a widget that carries them cannot
    // announce a placeholder of its own.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_PLACEHOLDER, text.c_str(),
                                   -1);
    return true;
}

GtkAccessibleMirror::GtkAccessibleMirror(GtkWidget *webView) : webView_(GTK_WIDGET(g_object_ref(webView))) {
    document_ = mirrorWidget(GTK_ACCESSIBLE_ROLE_DOCUMENT);
    gtk_accessible_update_property(GTK_ACCESSIBLE(document_), GTK_ACCESSIBLE_PROPERTY_LABEL, "Velloc",
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, "Velloc", -1);
    headingWidget_ = mirrorWidget(GTK_ACCESSIBLE_ROLE_HEADING);
    gtk_accessible_update_property(GTK_ACCESSIBLE(headingWidget_), GTK_ACCESSIBLE_PROPERTY_LEVEL, 1, -1);
    gtk_widget_set_visible(headingWidget_, FALSE);
    marker_ = mirrorWidget(GTK_ACCESSIBLE_ROLE_GROUP);
    setMirroredAttributes(marker_, {{"id", "velloc-close-token"}});
    gtk_widget_set_visible(marker_, FALSE);
    gtk_box_append(GTK_BOX(document_), headingWidget_);
    gtk_box_append(GTK_BOX(document_), marker_);
    // The web view lays out only its own children, so the mirror is never
    // allocated and never drawn; the accessibility tree follows the widget
    // tree and finds it all the same.
    gtk_widget_set_parent(document_, webView_);
}

GtkAccessibleMirror::~GtkAccessibleMirror() {
    // Setting the parent took over the floating reference of document_, so unparenting is what
    // releases it, with the heading and the marker inside. It comes before the web view's
    // reference goes, while the parent is sure to exist.
    gtk_widget_unparent(document_);
    g_object_unref(webView_);
}

void GtkAccessibleMirror::showHeading(const std::string &fileName) {
    heading_ = fileName;
    gtk_accessible_update_property(GTK_ACCESSIBLE(headingWidget_), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   heading_.c_str(), -1);
    gtk_widget_set_visible(headingWidget_, !heading_.empty());
}

void GtkAccessibleMirror::setCloseToken(const std::string &token) {
    token_ = token;
    if (token_.empty())
        gtk_accessible_reset_property(GTK_ACCESSIBLE(marker_), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
    else
        gtk_accessible_update_property(GTK_ACCESSIBLE(marker_), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                       token_.c_str(), -1);
    gtk_widget_set_visible(marker_, !token_.empty());
}

void GtkAccessibleMirror::withdrawCloseToken(const std::string &token) {
    // With "b" in place, withdrawing "a" changes nothing; withdrawing "b" clears it.
    if (!token.empty() && token == token_)
        setCloseToken("");
}

} // namespace velloc::platform
