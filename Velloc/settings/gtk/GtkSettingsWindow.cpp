/*
 * Builds the Settings window once from the list of view items and afterwards only updates the
 * widgets it made. User input goes from a signal handler to the model; the model's onChange leads
 * to refresh(), which fetches a new item list and writes labels, values and enabled states back.
 * Those writes emit the same signals as a user's input, so `refreshing_` is set meanwhile and the
 * handlers that would change the model return early. The section rows are the exception to the
 * fixed layout: they are rebuilt when their order or visibility differs from the model. show()
 * reloads the model and starts a timer, and closing the window commits the name and stops that
 * timer.
 */
#include "Velloc/settings/gtk/GtkSettingsWindow.h"

#include "Velloc/settings/AccessibilitySettings.h"
#include "platform/Logger.h"
#include "platform/ProgramStart.h"
#include "platform/gtk/CallbackPayload.h"
#include "platform/gtk/GtkAlerts.h"
#include "platform/gtk/GtkPanels.h"
#include "platform/gtk/WindowKeys.h"

#include <cmath>
#include <map>
#include <optional>

namespace velloc::platform::gtk {
namespace {

using settings::QuickLookState;
using settings::SettingsViewItem;
using settings::Branding::LogoFraming;
using Item = SettingsViewItem;

// The size in pixels of the logo box, and also the divisor that turns a drag into an offset: 40
// pixels to the right are 40 / 160 = 0.25 of the width.
constexpr double wellWidth = 160;
constexpr double wellHeight = 120;

GtkWidget *label(const char *text, const char *cssClass = nullptr) {
    GtkWidget *widget = gtk_label_new(text);
    gtk_label_set_wrap(GTK_LABEL(widget), TRUE);
    // A wrapping label asks for its whole text on one line unless told a width: the window
    // then opened as wide as the longest explanation, and too short for the lines it wrapped
    // into once laid out. A column's width of text keeps every line on screen.
    gtk_label_set_max_width_chars(GTK_LABEL(widget), 48);
    // xalign places the text inside the label, halign the label inside its box; both are needed
    // for a short text to begin at the left edge.
    gtk_label_set_xalign(GTK_LABEL(widget), 0);
    gtk_widget_set_halign(widget, GTK_ALIGN_START);
    if (cssClass)
        gtk_widget_add_css_class(widget, cssClass);
    return widget;
}

GtkWidget *vbox(int spacing) {
    return gtk_box_new(GTK_ORIENTATION_VERTICAL, spacing);
}

GtkWidget *hbox(int spacing) {
    return gtk_box_new(GTK_ORIENTATION_HORIZONTAL, spacing);
}

void append(GtkWidget *box, GtkWidget *child) {
    gtk_box_append(GTK_BOX(box), child);
}

// The report sections' list stands in a column of its own.
bool hasSectionRows(const std::vector<Item> &items, std::size_t group) {
    // Starts behind the group's own item and stops at the next group, so rows of a later group do
    // not count.
    for (std::size_t i = group + 1; i < items.size() && items[i].kind != Item::group; ++i)
        if (items[i].kind == Item::sectionRow)
            return true;
    return false;
}

} // namespace

// What build() creates and refresh() fills. The widget pointers are borrowed: the window's widget
// tree owns them, and they must not be used once the window is destroyed.
struct GtkSettingsWindow::Widgets {
    GtkWidget *well = nullptr;
    GtkWidget *zoom = nullptr;
    GtkWidget *name = nullptr;
    GtkWidget *error = nullptr;
    GtkWidget *spinner = nullptr;
    GtkWidget *status = nullptr;
    // The note under the accessibility button, hidden until opening a settings program has failed.
    GtkWidget *noAccessibilitySettings = nullptr;
    // Null until build() meets the first section row. Its children are made by rebuildRows().
    GtkWidget *rows = nullptr;
    // The buttons and checkboxes, by what they do.
    std::map<Item::Control, GtkWidget *> controls;
    // What the logo box says while it holds no logo.
    std::string wellText;
    GObjectPtr<GdkTexture> logo;
    // The bytes `logo` was made from: a replaced logo lands in the model's
    // same storage, so only the bytes tell that it changed.
    std::optional<std::vector<std::uint8_t>> logoBytes;
    // The framing at the moment the drag began. Drag offsets are counted from the starting point,
    // so adding them to the current framing would count the same movement again on each update.
    std::optional<LogoFraming> dragBase;
    // Set once the pointer has moved far enough to count as a drag; it keeps a plain click from
    // committing a framing.
    bool dragging = false;
};

// Where the view's next item goes while the window is built.
struct GtkSettingsWindow::Placement {
    // The two fixed columns; `column` below points to whichever of them the current group uses.
    GtkWidget *left = nullptr;
    GtkWidget *right = nullptr;
    GtkWidget *column = nullptr;
    // The box the group's items go in: its column, or the controls beside the logo box.
    GtkWidget *content = nullptr;
    // Null except in a group with a logo box, after that box. The zoom slider goes here when it is
    // set.
    GtkWidget *wellColumn = nullptr;
    // The row that the next button joins, or null when the next button has to start afresh.
    GtkWidget *buttonRow = nullptr;
    // True from the first section row to the end of its group; it changes how a lone button is
    // placed.
    bool afterRows = false;
};

GtkSettingsWindow::GtkSettingsWindow(GtkApplication *application, MainQueue &queue, const Clock &clock,
                                     settings::SettingsStore &store,
                                     std::function<void(bool activate)> launchHelper)
    : queue_(queue), w_(std::make_unique<Widgets>()) {
    // The empty entries are callbacks. The two this window provides are filled in by name below,
    // before the model takes the environment over.
    settings::SettingsEditorEnvironment environment{queue, clock, store, {}, {}, {}, {}, {}};
    environment.launchHelper = std::move(launchHelper);
    // The lambda reads `window_` when it is called, not now, so it may be made before the window
    // exists. The answer arrives later through the dialog's signal, and this call returns at once.
    environment.confirmHelperSetup = [this](std::function<void(bool)> answer) {
        GtkWidget *dialog = gtk_message_dialog_new(
            window_.get(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
            GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", settings::AutoCloseSetup::confirmationMessage);
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 settings::AutoCloseSetup::confirmationInformativeText);
        gtk_dialog_add_button(GTK_DIALOG(dialog), "Cancel", GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), "Continue", GTK_RESPONSE_ACCEPT);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        // The answer function travels on the heap as the signal's data, and the handler takes it
        // over. Any response other than Continue, closing the dialog included, answers false.
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog *dialog, int response, gpointer data) {
                             const auto answer = adoptPayload<std::function<void(bool)>>(data);
                             gtk_window_destroy(GTK_WINDOW(dialog));
                             (*answer)(response == GTK_RESPONSE_ACCEPT);
                         }),
                         handOff(std::make_unique<std::function<void(bool)>>(std::move(answer))));
        gtk_window_present(GTK_WINDOW(dialog));
    };
    // Must exist before build(), which asks it for the items that decide the layout.
    model_ = std::make_unique<settings::SettingsEditor>(std::move(environment));

    window_ = GObjectPtr<GtkWindow>::sink(GTK_WINDOW(gtk_window_new()));
    if (application)
        gtk_window_set_application(window_.get(), application);
    gtk_window_set_title(window_.get(), settings::settingsWindowTitle);
    // Not resizable: the window takes its content's natural size, and grows
    // or shrinks with it (see the scroller in build()).
    gtk_window_set_resizable(window_.get(), FALSE);
    // Closing only hides the window, so show() can present the same widgets again.
    gtk_window_set_hide_on_close(window_.get(), TRUE);
    closeOnEscapeAndCtrlW(window_.get());
    build();
    // Attached after build() because refresh() uses the widgets made there. The direct call that
    // follows fills what build() leaves blank, such as the status text, the checkboxes and the
    // section rows.
    model_->onChange = [this] { refresh(); };
    refresh();
}

GtkSettingsWindow::~GtkSettingsWindow() {
    // The timer's callback captures this window, so it must not outlive it.
    if (trustRefresh_)
        queue_.cancel(*trustRefresh_);
    // Cut before the window is destroyed, so a model change during the teardown no longer leads to
    // refresh() on widgets that are going away.
    model_->onChange = nullptr;
    gtk_window_destroy(window_.get());
}

// The window draws the settings view's items in their order, each from its
// own kind, label and value: two columns, the report sections' list in the
// right one; the logo box with its zoom beside the branding controls.
void GtkSettingsWindow::build() {
    GtkWidget *page = hbox(24);
    gtk_widget_set_margin_start(page, 20);
    gtk_widget_set_margin_end(page, 20);
    gtk_widget_set_margin_top(page, 20);
    gtk_widget_set_margin_bottom(page, 20);
    Placement at;
    at.left = vbox(8);
    // A minimum width; -1 leaves the height to the content.
    gtk_widget_set_size_request(at.left, 460, -1);
    at.right = vbox(8);
    gtk_widget_set_size_request(at.right, 380, -1);
    append(page, at.left);
    append(page, at.right);

    // Used here for the layout and the first labels. Group headings and explanatory texts are set
    // from this list and not touched by refresh(), so text that varies needs another kind of item.
    const auto items = settings::settingsViewItems(*model_);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item &item = items[i];
        // Looks one item ahead: "Choose Logo…" is followed by "Remove Logo" and opens a shared
        // row, while "Restore Defaults" is the last item and stands alone.
        const bool buttonFollows = i + 1 < items.size() && items[i + 1].kind == Item::button;
        // Anything between two buttons ends the row, so a later button does not join one further
        // up.
        if (item.kind != Item::button)
            at.buttonRow = nullptr;
        switch (item.kind) {
        case Item::group:
            at.column = hasSectionRows(items, i) ? at.right : at.left;
            // A line separates a group from the one above it; the first group in a column has none
            // above and gets no line.
            if (gtk_widget_get_first_child(at.column))
                append(at.column, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
            append(at.column, label(item.label.c_str(), "heading"));
            // Also ends the placement beside a logo box, as the new group starts directly in its
            // column.
            at.content = at.column;
            at.wellColumn = nullptr;
            at.afterRows = false;
            break;
        case Item::text:
            append(at.content, label(item.label.c_str(), "caption"));
            break;
        case Item::logoWell:
            placeLogoWell(at);
            break;
        case Item::slider:
            placeZoom(at, item);
            break;
        case Item::field:
            placeNameField(at, item);
            break;
        case Item::button:
            placeButton(at, item, buttonFollows);
            break;
        case Item::checkbox:
            placeCheckbox(at, item);
            break;
        case Item::status: {
            GtkWidget *statusRow = hbox(6);
            // At least 32 pixels high, so the row does not collapse below that when refresh()
            // hides the spinner.
            gtk_widget_set_size_request(statusRow, -1, 32);
            w_->spinner = gtk_spinner_new();
            w_->status = label("", "caption");
            append(statusRow, w_->spinner);
            append(statusRow, w_->status);
            append(at.content, statusRow);
            break;
        }
        case Item::error:
            // Drawn in the line under the logo box, which is there whether or not the view has one now.
            break;
        case Item::sectionRow:
            // The first row creates the list and later ones find it. Only the empty list is made
            // here; refresh() sees that it differs from the model and has the rows built.
            if (!w_->rows) {
                w_->rows = gtk_list_box_new();
                gtk_list_box_set_selection_mode(GTK_LIST_BOX(w_->rows), GTK_SELECTION_NONE);
                gtk_accessible_update_property(GTK_ACCESSIBLE(w_->rows), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                               "Report sections", -1);
                append(at.content, w_->rows);
            }
            at.afterRows = true;
            break;
        }
    }

    GtkWidget *scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    // Named for a screen reader, which would otherwise announce them by their class.
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(scroller))),
        GTK_ACCESSIBLE_PROPERTY_LABEL, "Scroll the settings up and down", -1);
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(gtk_scrolled_window_get_hscrollbar(GTK_SCROLLED_WINDOW(scroller))),
        GTK_ACCESSIBLE_PROPERTY_LABEL, "Scroll the settings sideways", -1);
    // The window fits its content, up to the screen's size less 40 pixels
    // (760 high without a screen); larger content scrolls, so that no part
    // of it is off a narrow screen.
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    // Both limits are read once, while the window is being built.
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), contentHeightLimit());
    gtk_scrolled_window_set_max_content_width(GTK_SCROLLED_WINDOW(scroller), contentWidthLimit());
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), page);
    gtk_window_set_child(window_.get(), scroller);

    // Returning FALSE lets GTK go on with its own handling, which hides the window; TRUE would
    // keep it open.
    g_signal_connect(window_.get(), "close-request", G_CALLBACK(+[](GtkWindow *, gpointer data) -> gboolean {
                         static_cast<GtkSettingsWindow *>(data)->closed();
                         return FALSE;
                     }),
                     this);
    // The signal comes both when the window gains and when it loses the focus. Only gaining it
    // asks again, since the user may be coming back from the desktop's settings with the
    // accessibility bus switched on.
    g_signal_connect(
        window_.get(), "notify::is-active", G_CALLBACK(+[](GObject *object, GParamSpec *, gpointer data) {
            if (gtk_window_is_active(GTK_WINDOW(object)))
                static_cast<GtkSettingsWindow *>(data)->model_->autoClose().recheckHelperOnReturn();
        }),
        this);
}

// The logo box opens a row: the box and its zoom on the left, the group's
// next controls beside them, and the branding error line under the row.
void GtkSettingsWindow::placeLogoWell(Placement &at) {
    // The row goes into the column, and `at.content` then moves to the box on the row's right. The
    // items that follow in this group therefore land beside the logo box without knowing about it.
    GtkWidget *row = hbox(12);
    append(at.column, row);
    at.wellColumn = vbox(6);
    append(row, at.wellColumn);
    at.content = vbox(8);
    append(row, at.content);
    // Added to the column and not to the row, which puts it below both halves. It exists from the
    // start, and refresh() shows it when there is an error.
    w_->error = label("", "error");
    append(at.column, w_->error);

    w_->well = gtk_drawing_area_new();
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(w_->well), int(wellWidth));
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(w_->well), int(wellHeight));
    // GTK takes a plain function pointer, which the unary plus makes of the captureless lambda;
    // the window comes in through the data argument.
    gtk_drawing_area_set_draw_func(
        GTK_DRAWING_AREA(w_->well),
        +[](GtkDrawingArea *, cairo_t *cr, int width, int height, gpointer data) {
            static_cast<GtkSettingsWindow *>(data)->drawWell(cr, width, height);
        },
        this, nullptr);
    append(at.wellColumn, w_->well);

    GtkGesture *drag = gtk_gesture_drag_new();
    g_signal_connect(drag, "drag-begin", G_CALLBACK(+[](GtkGestureDrag *, double, double, gpointer data) {
                         auto *self = static_cast<GtkSettingsWindow *>(data);
                         // A copy, so the framing changes made during the drag do not alter it.
                         self->w_->dragBase = self->model_->framing();
                         self->w_->dragging = false;
                     }),
                     this);
    g_signal_connect(
        drag, "drag-update", G_CALLBACK(+[](GtkGestureDrag *, double dx, double dy, gpointer data) {
            auto *self = static_cast<GtkSettingsWindow *>(data);
            // Movement under 3 pixels is taken for an unsteady click: (2, 2) is about 2.8 and
            // ignored, (2, 3) is about 3.6 and starts the drag. Once started, the drag also
            // follows the pointer back to within 3 pixels of its origin.
            if (!self->w_->dragging && std::hypot(dx, dy) < 3)
                return;
            self->w_->dragging = true;
            if (!self->model_->brandLogo())
                return;
            // Start plus total movement: from offset 0, a drag of 40 pixels right and 30 down asks
            // for 0.25 and 0.25, as 40 / 160 and 30 / 120. The zoom stays that of the start. The
            // model is changed on every update but committed at the end of the drag.
            const LogoFraming base = self->w_->dragBase.value_or(self->model_->framing());
            self->model_->setFraming(settings::Branding::clampFraming(self->model_->logoAspect(), base.zoom,
                                                                      base.offsetX + dx / wellWidth,
                                                                      base.offsetY + dy / wellHeight));
        }),
        this);
    g_signal_connect(drag, "drag-end", G_CALLBACK(+[](GtkGestureDrag *, double, double, gpointer data) {
                         auto *self = static_cast<GtkSettingsWindow *>(data);
                         // Read before the state is cleared, as it decides whether there is
                         // anything to commit.
                         const bool moved = self->w_->dragging;
                         self->w_->dragBase.reset();
                         self->w_->dragging = false;
                         if (moved)
                             self->model_->commitFraming();
                     }),
                     this);
    // The widget takes ownership of the gesture, so it is not released here.
    gtk_widget_add_controller(w_->well, GTK_EVENT_CONTROLLER(drag));
    GtkGesture *click = gtk_gesture_click_new();
    g_signal_connect(click, "pressed",
                     G_CALLBACK(+[](GtkGestureClick *, int presses, double, double, gpointer data) {
                         // Exactly two: the third press of a triple click does not reset again.
                         if (presses == 2)
                             static_cast<GtkSettingsWindow *>(data)->model_->resetFraming();
                     }),
                     this);
    gtk_widget_add_controller(w_->well, GTK_EVENT_CONTROLLER(click));
}

// Paints in three layers: a white ground, then the logo or a text, then the frame on top.
void GtkSettingsWindow::drawWell(cairo_t *cr, int width, int height) const {
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // Keeps the rectangle as the current path for the clip on the next line, which cuts off
    // whatever a zoomed or shifted logo would paint beyond the box.
    cairo_fill_preserve(cr);
    cairo_clip(cr);
    if (GdkTexture *logo = w_->logo.get()) {
        const int lw = gdk_texture_get_width(logo);
        const int lh = gdk_texture_get_height(logo);
        // ARGB32 is the layout in which gdk_texture_download() delivers its pixels, so they can be
        // written straight into the surface's memory.
        cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, lw, lh);
        gdk_texture_download(logo, cairo_image_surface_get_data(surface),
                             cairo_image_surface_get_stride(surface));
        // The pixels were written without cairo's drawing calls, so cairo has to be told before it
        // reads them.
        cairo_surface_mark_dirty(surface);
        const LogoFraming &f = model_->framing();
        // The smaller ratio makes the whole logo fit at zoom 1. A logo of 320 by 120 in a box of
        // 160 by 120 gives min(0.5, 1) = 0.5, and zoom 2 raises that to 1.
        const double fit = std::min(double(width) / lw, double(height) / lh) * f.zoom;
        // The frame below is drawn in the box's own coordinates.
        cairo_save(cr);
        // Moves the origin to where the logo's centre belongs. Offsets are fractions of the box:
        // 0.25 in a box 160 wide puts the centre at 80 + 40 = 120. This comes before the scaling,
        // so the zoom does not multiply the offset.
        cairo_translate(cr, width / 2.0 + f.offsetX * width, height / 2.0 + f.offsetY * height);
        cairo_scale(cr, fit, fit);
        // Shifts the image by half its own size, so that its centre falls on the origin set above
        // and zooming grows it evenly to all sides.
        cairo_set_source_surface(cr, surface, -lw / 2.0, -lh / 2.0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(surface);
    } else {
        cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 10);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, w_->wellText.c_str(), &extents);
        // cairo places text by its baseline, so half the text's height is added to the middle and
        // not subtracted.
        cairo_move_to(cr, (width - extents.width) / 2, (height + extents.height) / 2);
        cairo_show_text(cr, w_->wellText.c_str());
    }
    cairo_reset_clip(cr);
    cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
    // The half-pixel inset puts a line one pixel wide onto whole pixels; on whole coordinates it
    // would blur across two.
    cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void GtkSettingsWindow::placeZoom(Placement &at, const Item &item) {
    // The scale holds the base-2 logarithm of the zoom: -2 to 2 stands for 0.25 to 4, and the
    // middle, 0, for the unzoomed logo.
    w_->zoom = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, -2, 2, 0.01);
    gtk_scale_set_draw_value(GTK_SCALE(w_->zoom), FALSE);
    gtk_widget_set_size_request(w_->zoom, int(wellWidth), -1);
    gtk_accessible_update_property(GTK_ACCESSIBLE(w_->zoom), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   item.label.c_str(), -1);
    g_signal_connect(
        w_->zoom, "value-changed", G_CALLBACK(+[](GtkRange *range, gpointer data) {
            auto *self = static_cast<GtkSettingsWindow *>(data);
            // refresh() moves the slider too; without this check the model would be changed by its
            // own update.
            if (self->refreshing_)
                return;
            // Taken by value, as the setFraming() call below replaces the model's framing. The
            // zoom changes and the offsets are passed on, to be clamped anew for the new zoom.
            const LogoFraming f = self->model_->framing();
            self->model_->setFraming(settings::Branding::clampFraming(
                self->model_->logoAspect(), std::exp2(gtk_range_get_value(range)), f.offsetX, f.offsetY));
        }),
        this);
    // Letting go of the slider stores the zoom once per gesture.
    GtkGesture *release = gtk_gesture_click_new();
    // In the capture phase the gesture sees the events before the scale's own handling of them,
    // which might otherwise claim them.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(release), GTK_PHASE_CAPTURE);
    g_signal_connect(release, "released",
                     G_CALLBACK(+[](GtkGestureClick *, int, double, double, gpointer data) {
                         static_cast<GtkSettingsWindow *>(data)->model_->commitFraming();
                     }),
                     this);
    g_signal_connect(release, "stopped", G_CALLBACK(+[](GtkGestureClick *, gpointer data) {
                         static_cast<GtkSettingsWindow *>(data)->model_->commitFraming();
                     }),
                     this);
    gtk_widget_add_controller(w_->zoom, GTK_EVENT_CONTROLLER(release));
    // Under the logo box when the group has one, otherwise in line with the other items.
    append(at.wellColumn ? at.wellColumn : at.content, w_->zoom);
}

void GtkSettingsWindow::placeNameField(Placement &at, const Item &item) {
    w_->name = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(w_->name), item.label.c_str());
    // A placeholder is not a name: a screen reader would announce the field by its class.
    gtk_accessible_update_property(GTK_ACCESSIBLE(w_->name), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   item.label.c_str(), -1);
    // Each edit reaches the model as raw text. Committing it is a separate step, taken on Enter,
    // when the field loses the focus and when the window closes.
    g_signal_connect(w_->name, "changed", G_CALLBACK(+[](GtkEditable *editable, gpointer data) {
                         auto *self = static_cast<GtkSettingsWindow *>(data);
                         // Text that refresh() sets also emits "changed" and must not be taken for
                         // typing.
                         if (!self->refreshing_)
                             self->model_->setBrandNameText(gtk_editable_get_text(editable));
                     }),
                     this);
    g_signal_connect(w_->name, "activate", G_CALLBACK(+[](GtkEntry *, gpointer data) {
                         static_cast<GtkSettingsWindow *>(data)->model_->commitBrandName();
                     }),
                     this);
    GtkEventController *focus = gtk_event_controller_focus_new();
    // Covers leaving the field by Tab or by a click elsewhere, where "activate" is not emitted.
    g_signal_connect(focus, "leave", G_CALLBACK(+[](GtkEventControllerFocus *, gpointer data) {
                         static_cast<GtkSettingsWindow *>(data)->model_->commitBrandName();
                     }),
                     this);
    gtk_widget_add_controller(w_->name, focus);
    append(at.content, w_->name);
}

// Buttons next to each other share a row; a button on its own stands in the
// middle of its column, or at its start under the section list.
void GtkSettingsWindow::placeButton(Placement &at, const Item &item, bool buttonFollows) {
    GtkWidget *button = gtk_button_new_with_label(item.label.c_str());
    // refresh() finds the button through this map, since its label may change from "Choose Logo…"
    // to "Replace Logo…".
    w_->controls[item.control] = button;
    // The shared click handler gets only the button and the window, so the button carries its own
    // control number. A button without one would read as 0, which is `none` and does nothing.
    g_object_set_data(G_OBJECT(button), "velloc-control", GINT_TO_POINTER(int(item.control)));
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton *button, gpointer data) {
                         static_cast<GtkSettingsWindow *>(data)->clicked(static_cast<Item::Control>(
                             GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "velloc-control"))));
                     }),
                     this);
    if (at.buttonRow) {
        append(at.buttonRow, button);
    } else if (buttonFollows) {
        // Left open in `at.buttonRow` for the button that follows; build() closes it at the next
        // item that is no button.
        at.buttonRow = hbox(8);
        append(at.content, at.buttonRow);
        append(at.buttonRow, button);
    } else {
        if (at.afterRows)
            append(at.content, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
        gtk_widget_set_halign(button, at.afterRows ? GTK_ALIGN_START : GTK_ALIGN_CENTER);
        append(at.content, button);
    }
    // Placed right after its button, so the note appears beneath it. openAccessibilitySettings()
    // shows or hides it on each attempt.
    if (item.control == Item::openAccessibilitySettings) {
        // Shown only when no settings program could be opened.
        w_->noAccessibilitySettings = label(settings::noAccessibilitySettingsText, "caption");
        gtk_widget_set_visible(w_->noAccessibilitySettings, FALSE);
        append(at.content, w_->noAccessibilitySettings);
    }
}

void GtkSettingsWindow::clicked(Item::Control control) {
    switch (control) {
    case Item::chooseLogo:
        chooseLogo();
        break;
    case Item::removeLogo:
        model_->removeLogo();
        break;
    case Item::openAccessibilitySettings:
        openAccessibilitySettings();
        break;
    case Item::restoreDefaults:
        confirmRestore();
        break;
    // Checkboxes report through "toggled" and `none` stands for no action. They are listed instead
    // of using a default, so a compiler can point out a control that is not handled.
    case Item::none:
    case Item::closePreview:
    case Item::linkedMediaFolderOnly:
        break;
    }
}

void GtkSettingsWindow::placeCheckbox(Placement &at, const Item &item) {
    GtkWidget *check = gtk_check_button_new_with_label(item.label.c_str());
    w_->controls[item.control] = check;
    g_object_set_data(G_OBJECT(check), "velloc-control", GINT_TO_POINTER(int(item.control)));
    g_signal_connect(check, "toggled", G_CALLBACK(+[](GtkCheckButton *button, gpointer data) {
                         auto *self = static_cast<GtkSettingsWindow *>(data);
                         // Setting the box in refresh() emits "toggled" as well; only a user's
                         // click may go on from here.
                         if (self->refreshing_)
                             return;
                         const bool on = gtk_check_button_get_active(button);
                         switch (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "velloc-control"))) {
                         case Item::closePreview:
                             // A request, not the final state: the item's value is "on" only once
                             // the model reaches that state, so a refresh during the setup
                             // unchecks the box again.
                             self->model_->autoClose().setQuickLookAutoClose(on);
                             break;
                         case Item::linkedMediaFolderOnly:
                             self->model_->setLinkedMediaFolderOnly(on);
                             break;
                         default:
                             break;
                         }
                     }),
                     this);
    append(at.content, check);
}

// Replaces the whole list by one card per item. The pointers lead into the caller's item list and
// are used only during this call; the handlers keep copies of the section or the index instead.
void GtkSettingsWindow::rebuildRows(const std::vector<const Item *> &rows) {
    // Takes the first child off until none is left, which also copes with a list that is still
    // empty.
    while (GtkWidget *child = gtk_widget_get_first_child(w_->rows))
        gtk_list_box_remove(GTK_LIST_BOX(w_->rows), child);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        GtkWidget *card = hbox(10);
        gtk_widget_set_margin_top(card, 4);
        gtk_widget_set_margin_bottom(card, 4);
        gtk_widget_add_css_class(card, "card");
        GtkWidget *handle = gtk_image_new_from_icon_name("list-drag-handle-symbolic");
        // The handle is a picture without a function of its own, so screen readers skip it.
        gtk_accessible_update_state(GTK_ACCESSIBLE(handle), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        // The handle has to come first and the checkbox second: refresh() finds the checkbox as
        // the handle's next sibling.
        append(card, handle);
        GtkWidget *check = gtk_check_button_new_with_label(rows[i]->label.c_str());
        // Set before the handler is connected, so the initial state does not come back as a user's
        // change.
        gtk_check_button_set_active(GTK_CHECK_BUTTON(check), rows[i]->value == "on");
        // Read by the handler below and by refresh(), which learns from it which section a row on
        // screen stands for.
        g_object_set_data(G_OBJECT(check), "section", GINT_TO_POINTER(int(rows[i]->section.value())));
        g_signal_connect(check, "toggled", G_CALLBACK(+[](GtkCheckButton *button, gpointer data) {
                             auto *self = static_cast<GtkSettingsWindow *>(data);
                             if (self->refreshing_)
                                 return;
                             const auto section = static_cast<settings::ReportSection>(
                                 GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "section")));
                             // The model's change rebuilds the list, this row included: run it
                             // after the signal has returned.
                             const bool visible = gtk_check_button_get_active(button);
                             // The state was read beforehand and is captured by value, because the
                             // button may be gone by the time this runs.
                             self->queue_.post([self, section, visible] {
                                 self->model_->setSectionVisible(section, visible);
                             });
                         }),
                         this);
        append(card, check);

        // Dragging a row drops it before the row it lands on.
        GtkDragSource *source = gtk_drag_source_new();
        gtk_drag_source_set_actions(source, GDK_ACTION_MOVE);
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_UINT);
        // The drag carries the row's index. The content provider takes a copy, so the local value
        // can be released right after.
        g_value_set_uint(&value, guint(i));
        gtk_drag_source_set_content(source, gdk_content_provider_new_for_value(&value));
        g_value_unset(&value);
        gtk_widget_add_controller(card, GTK_EVENT_CONTROLLER(source));
        // Accepts nothing but an unsigned integer that is being moved, so dragged text or files
        // are turned away.
        GtkDropTarget *target = gtk_drop_target_new(G_TYPE_UINT, GDK_ACTION_MOVE);
        g_object_set_data(G_OBJECT(target), "index", GUINT_TO_POINTER(guint(i)));
        g_signal_connect(target, "drop",
                         G_CALLBACK(+[](GtkDropTarget *target, const GValue *value, double, double,
                                        gpointer data) -> gboolean {
                             auto *self = static_cast<GtkSettingsWindow *>(data);
                             const std::size_t from = g_value_get_uint(value);
                             // The index counts the places before the move. With rows A B C D,
                             // dragging A onto C gives from 0 and to 2, raised to 3: B C A D.
                             // Dragging C onto A keeps to at 0: C A B D.
                             std::size_t to = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(target), "index"));
                             // Dropped on a later row: it lands after that row.
                             if (to > from)
                                 ++to;
                             // Posted for the same reason as the checkbox: the change may rebuild
                             // the list, and with it the drop target whose signal is still
                             // running.
                             self->queue_.post([self, from, to] { self->model_->moveRows({from}, to); });
                             return TRUE;
                         }),
                         this);
        gtk_widget_add_controller(card, GTK_EVENT_CONTROLLER(target));
        gtk_list_box_append(GTK_LIST_BOX(w_->rows), card);
        // The row the list wraps the card in is reached too: it is named by its section.
        if (GtkWidget *row = gtk_widget_get_parent(card))
            gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                           rows[i]->label.c_str(), -1);
    }
}

void GtkSettingsWindow::refresh() {
    // Holds for the whole function and is cleared on its last line. An early return in between
    // would leave the window deaf to the user's input.
    refreshing_ = true;
    const auto &m = *model_;
    // Decodes the image only when its bytes differ, as refresh() also runs for each step of a drag
    // and each typed letter that the model announces.
    if (w_->logoBytes != m.brandLogo()) {
        w_->logo.reset();
        if (m.brandLogo()) {
            // g_bytes_new() copies, so the texture does not depend on the model's storage. If the
            // image cannot be decoded the texture is null, and drawWell() shows the text instead.
            GBytes *bytes = g_bytes_new(m.brandLogo()->data(), m.brandLogo()->size());
            w_->logo = GObjectPtr<GdkTexture>::adopt(gdk_texture_new_from_bytes(bytes, nullptr));
            g_bytes_unref(bytes);
        }
        // Remembered even when the decoding gave nothing, so the same bytes are not tried again at
        // every refresh.
        w_->logoBytes = m.brandLogo();
    }
    // Must live to the end of the function, since `rows` collects pointers into it.
    const auto items = settings::settingsViewItems(m);
    bool hasError = false;
    std::vector<const Item *> rows;
    for (const Item &item : items)
        switch (item.kind) {
        case Item::logoWell:
            gtk_accessible_update_property(GTK_ACCESSIBLE(w_->well), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                           item.label.c_str(), -1);
            w_->wellText = item.value;
            // Asked for on every refresh, because the framing may have changed while the logo
            // stayed the same.
            gtk_widget_queue_draw(w_->well);
            break;
        case Item::slider:
            // The model's zoom itself: the item's value is that number rounded for reading.
            gtk_range_set_value(GTK_RANGE(w_->zoom), std::log2(m.framing().zoom));
            gtk_widget_set_sensitive(w_->zoom, item.enabled);
            break;
        case Item::field:
            // Setting the same text again would move the cursor while the user is typing.
            if (item.value != gtk_editable_get_text(GTK_EDITABLE(w_->name)))
                gtk_editable_set_text(GTK_EDITABLE(w_->name), item.value.c_str());
            break;
        case Item::button: {
            // at() throws for a control that build() has not placed, so a button in the view must
            // be in the list from the start; it may be disabled but not added later.
            GtkWidget *button = w_->controls.at(item.control);
            const char *shown = gtk_button_get_label(GTK_BUTTON(button));
            if (!shown || item.label != shown)
                gtk_button_set_label(GTK_BUTTON(button), item.label.c_str());
            gtk_widget_set_sensitive(button, item.enabled);
            break;
        }
        case Item::checkbox:
            gtk_check_button_set_active(GTK_CHECK_BUTTON(w_->controls.at(item.control)), item.value == "on");
            break;
        case Item::status: {
            // The value settingsViewItems() gives while the helper's state is being checked or
            // waited for; the spinner is hidden and stopped otherwise.
            const bool settingUp = item.value == "spinning";
            gtk_widget_set_visible(w_->spinner, settingUp);
            gtk_spinner_set_spinning(GTK_SPINNER(w_->spinner), settingUp);
            gtk_label_set_text(GTK_LABEL(w_->status), item.label.c_str());
            break;
        }
        case Item::error:
            hasError = true;
            gtk_label_set_text(GTK_LABEL(w_->error), item.label.c_str());
            break;
        case Item::sectionRow:
            rows.push_back(&item);
            break;
        case Item::group:
        case Item::text:
            break;
        }
    // The list holds an error item only while there is an error, so its absence has to clear the
    // old text.
    if (!hasError)
        gtk_label_set_text(GTK_LABEL(w_->error), "");
    gtk_widget_set_visible(w_->error, hasError);
    // Of the reasons for not being allowed, `withdrawn` alone is highlighted.
    if (m.autoClose().quickLookState() ==
        QuickLookState::notAllowedBecause(settings::NotAllowedReason::withdrawn))
        gtk_widget_add_css_class(w_->status, "warning");
    else
        gtk_widget_remove_css_class(w_->status, "warning");

    // The rows are rebuilt only when they changed, so a drag in progress is
    // not torn down by an unrelated refresh.
    std::vector<settings::SectionRow> shown, wanted;
    // Reads what is on screen from the widgets themselves instead of from a remembered list. A
    // check mark that the model has not adopted thus counts as a difference, and the rebuild sets
    // it back.
    for (GtkWidget *row = gtk_widget_get_first_child(w_->rows); row; row = gtk_widget_get_next_sibling(row)) {
        GtkWidget *card = gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(row));
        GtkWidget *check = gtk_widget_get_next_sibling(gtk_widget_get_first_child(card));
        shown.push_back({static_cast<settings::ReportSection>(
                             GPOINTER_TO_INT(g_object_get_data(G_OBJECT(check), "section"))),
                         bool(gtk_check_button_get_active(GTK_CHECK_BUTTON(check)))});
    }
    for (const Item *row : rows)
        wanted.push_back({row->section.value(), row->value == "on"});
    // Compares order as well as visibility. On the first refresh `shown` is empty, which is what
    // gets the rows built at all.
    if (shown != wanted)
        rebuildRows(rows);
    refreshing_ = false;
}

// Works for a hidden window and for one already open: the model is reloaded first, so what is
// presented is current, and presenting an open window brings it forward.
void GtkSettingsWindow::show() {
    model_->reload();
    model_->autoClose().requestHelperStatus();
    // Showing an open window again would otherwise leave the earlier timer running beside the new
    // one, with nothing left to cancel it by.
    if (trustRefresh_)
        queue_.cancel(*trustRefresh_);
    trustRefresh_ = queue_.schedule(
        1.0, [this] { model_->autoClose().applyHelperTrust(); }, true);
    gtk_window_present(window_.get());
}

void GtkSettingsWindow::closed() {
    // Closing need not take the focus from the field first, so a name still being typed is
    // committed here.
    model_->commitBrandName();
    model_->autoClose().abandonQuickLookSetup();
    if (trustRefresh_)
        queue_.cancel(*trustRefresh_);
    // Marks the timer as gone, so that neither the destructor nor the next show() cancels it a
    // second time.
    trustRefresh_.reset();
}

// Makes a launcher that owns its copy of the path and can outlive this call. The activate flag is
// ignored, and a failed start is logged without being reported to the caller.
std::function<void(bool activate)> GtkSettingsWindow::programLauncher(std::filesystem::path program) {
    return [program = std::move(program)](bool) {
        if (auto error = startProgram({program.string()}))
            log("settings", LogLevel::error, "could not start " + program.string() + ": " + *error);
    };
}

namespace {

// The first screen's size, when there is one.
std::optional<GdkRectangle> screenArea() {
    GdkDisplay *display = gdk_display_get_default();
    // Without a display there are no monitors to ask; a null list and an empty one both end in no
    // size.
    GListModel *monitors = display ? gdk_display_get_monitors(display) : nullptr;
    if (!monitors || g_list_model_get_n_items(monitors) == 0)
        return std::nullopt;
    // The list hands out a new reference, which is released below once the geometry has been
    // copied.
    auto *monitor = static_cast<GdkMonitor *>(g_list_model_get_item(monitors, 0));
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    g_object_unref(monitor);
    return area;
}

} // namespace

// A screen 1080 high gives 1040. One of 40 or less would leave nothing or a negative size, so it
// gets the same fallback as no screen.
int GtkSettingsWindow::contentHeightLimit() {
    const auto area = screenArea();
    return area && area->height > 40 ? area->height - 40 : 760;
}

// The same rule for the width: 1920 gives 1880, and 1600 is the fallback.
int GtkSettingsWindow::contentWidthLimit() {
    const auto area = screenArea();
    return area && area->width > 40 ? area->width - 40 : 1600;
}

void GtkSettingsWindow::openAccessibilitySettings() {
    // Null when the variable is not set; an empty text is passed on in that case.
    const char *desktops = g_getenv("XDG_CURRENT_DESKTOP");
    // The choice of the command is made elsewhere. The two functions given here answer its
    // questions about this computer: where a program is, and whether a desktop entry is installed.
    auto command = settings::accessibilitySettingsCommand(
        desktops ? desktops : "",
        [](const std::string &name) -> std::optional<std::string> {
            // The returned path is allocated by GLib, so it is copied into a string and then
            // freed.
            gchar *path = g_find_program_in_path(name.c_str());
            if (!path)
                return std::nullopt;
            std::string found = path;
            g_free(path);
            return found;
        },
        [](const std::string &entry) {
            // The user's own data folder comes first, then the system's, whose list ends with a
            // null pointer.
            std::vector<std::string> folders = {g_get_user_data_dir()};
            for (const gchar *const *dir = g_get_system_data_dirs(); dir && *dir; ++dir)
                folders.emplace_back(*dir);
            for (const auto &folder : folders)
                if (g_file_test((folder + "/applications/" + entry).c_str(), G_FILE_TEST_EXISTS))
                    return true;
            return false;
        });
    // Stays false both when no command was found and when starting it failed; either way the note
    // appears. A later successful attempt hides it again.
    bool opened = false;
    if (command) {
        const auto error = startProgram(*command);
        opened = !error;
        if (error)
            log("settings", LogLevel::error, "could not open the accessibility settings: " + *error);
    }
    gtk_widget_set_visible(w_->noAccessibilitySettings, !opened);
}

void GtkSettingsWindow::chooseLogo() {
    OpenPanelOptions options;
    options.title = "Choose a Logo";
    options.prompt = "Choose";
    options.message = "Pick an image to show at the top-left of your reports.";
    // Exactly what the import reads here.
    for (const auto &type : settings::Branding::readableLogoTypes()) {
        // Skips the two characters before the extension: a pattern such as "*.png" gives "png".
        // The patterns therefore have to begin with those two.
        options.allowedExtensions.emplace_back(type.pattern + 2);
        options.allowedTypes.emplace_back(type.mimeType);
    }
    options.allowedName = settings::Branding::readableLogoFormats();
    GtkPanels panels([this] { return window_.get(); });
    panels.runOpenPanel(options, [this](std::optional<std::vector<std::filesystem::path>> chosen) {
        // No answer and an empty one both mean that nothing was picked, and the present logo
        // stays.
        if (chosen && !chosen->empty())
            model_->chooseLogoFile(chosen->front());
    });
}

void GtkSettingsWindow::confirmRestore() {
    // Cancel is the default, and what closing the alert otherwise means.
    Alert alert;
    alert.style = Alert::Style::warning;
    alert.messageText = settings::restoreConfirmationTitle;
    alert.informativeText = settings::restoreConfirmationMessage;
    // The order matters: `destructiveButton` and the check in the answer below refer to "Restore
    // Defaults" by its index, 1. A button put in front of it would shift both.
    alert.buttons = {"Cancel", "Restore Defaults"};
    alert.destructiveButton = 1;
    GtkAlerts alerts([this] { return window_.get(); });
    alerts.show(alert, [this](int button) {
        if (button == 1)
            model_->restoreDefaults();
    });
}

} // namespace velloc::platform::gtk
