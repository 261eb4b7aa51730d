#include "Velloc/settings/gtk/GtkSettingsWindow.h"

#include "Velloc/settings/AccessibilitySettings.h"
#include "Velloc/settings/SettingsView.h"
#include "platform/Logger.h"

#include <cmath>

namespace velloc::platform::gtk {
namespace {

using settings::QuickLookState;
using settings::Branding::LogoFraming;

constexpr double wellWidth = 160;
constexpr double wellHeight = 120;

GtkWidget *label(const char *text, const char *cssClass = nullptr) {
    GtkWidget *widget = gtk_label_new(text);
    gtk_label_set_wrap(GTK_LABEL(widget), TRUE);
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

} // namespace

struct GtkSettingsWindow::Widgets {
    GtkWidget *well = nullptr;
    GtkWidget *zoom = nullptr;
    GtkWidget *name = nullptr;
    GtkWidget *choose = nullptr;
    GtkWidget *remove = nullptr;
    GtkWidget *error = nullptr;
    GtkWidget *quickLook = nullptr;
    GtkWidget *spinner = nullptr;
    GtkWidget *status = nullptr;
    GtkWidget *noAccessibilitySettings = nullptr;
    GtkWidget *linkedMedia = nullptr;
    GtkWidget *rows = nullptr;
    GdkTexture *logo = nullptr;
    // The bytes `logo` was made from: a replaced logo lands in the model's
    // same storage, so only the bytes tell that it changed.
    std::optional<std::vector<std::uint8_t>> logoBytes;
    std::optional<LogoFraming> dragBase;
    bool dragging = false;
};

GtkSettingsWindow::GtkSettingsWindow(GtkApplication *application, MainQueue &queue, const Clock &clock,
                                     settings::SettingsStore &store, Workspace &workspace,
                                     std::function<void(bool activate)> launchHelper)
    : queue_(queue), workspace_(workspace), w_(std::make_unique<Widgets>()) {
    settings::PreferencesEnvironment environment{queue, clock, store, {}, {}, {}, {}, {}};
    environment.launchHelper = std::move(launchHelper);
    environment.confirmHelperSetup = [this](std::function<void(bool)> answer) {
        GtkWidget *dialog = gtk_message_dialog_new(
            window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
            GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", settings::PreferencesModel::confirmationMessage);
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 settings::PreferencesModel::confirmationInformativeText);
        gtk_dialog_add_button(GTK_DIALOG(dialog), "Cancel", GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), "Continue", GTK_RESPONSE_ACCEPT);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog *dialog, int response, gpointer data) {
                             std::unique_ptr<std::function<void(bool)>> answer(
                                 static_cast<std::function<void(bool)> *>(data));
                             gtk_window_destroy(GTK_WINDOW(dialog));
                             (*answer)(response == GTK_RESPONSE_ACCEPT);
                         }),
                         new std::function<void(bool)>(std::move(answer)));
        gtk_window_present(GTK_WINDOW(dialog));
    };
    model_ = std::make_unique<settings::PreferencesModel>(std::move(environment));

    window_ = GTK_WINDOW(gtk_window_new());
    if (application)
        gtk_window_set_application(window_, application);
    gtk_window_set_title(window_, settings::settingsWindowTitle);
    // Not resizable: the window takes its content's natural size, and grows
    // or shrinks with it (see the scroller in build()).
    gtk_window_set_resizable(window_, FALSE);
    gtk_window_set_hide_on_close(window_, TRUE);
    g_object_ref_sink(window_);
    build();
    model_->onChange = [this] { refresh(); };
    refresh();
}

GtkSettingsWindow::~GtkSettingsWindow() {
    if (trustRefresh_)
        queue_.cancel(*trustRefresh_);
    model_->onChange = nullptr;
    if (w_->logo)
        g_object_unref(w_->logo);
    gtk_window_destroy(window_);
    g_object_unref(window_);
}

void GtkSettingsWindow::build() {
    GtkWidget *page = hbox(24);
    gtk_widget_set_margin_start(page, 20);
    gtk_widget_set_margin_end(page, 20);
    gtk_widget_set_margin_top(page, 20);
    gtk_widget_set_margin_bottom(page, 20);
    GtkWidget *left = vbox(8);
    gtk_widget_set_size_request(left, 460, -1);
    GtkWidget *right = vbox(8);
    gtk_widget_set_size_request(right, 380, -1);
    append(page, left);
    append(page, right);

    // Report branding.
    append(left, label("Report branding", "heading"));
    append(left, label("Show your own logo and company name at the top of the report, on screen and in the "
                       "printed PDF.",
                       "caption"));
    GtkWidget *row = hbox(12);
    append(left, row);
    GtkWidget *wellColumn = vbox(6);
    append(row, wellColumn);
    w_->well = gtk_drawing_area_new();
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(w_->well), int(wellWidth));
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(w_->well), int(wellHeight));
    gtk_drawing_area_set_draw_func(
        GTK_DRAWING_AREA(w_->well),
        +[](GtkDrawingArea *, cairo_t *cr, int width, int height, gpointer data) {
            auto *self = static_cast<GtkSettingsWindow *>(data);
            cairo_rectangle(cr, 0, 0, width, height);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill_preserve(cr);
            cairo_clip(cr);
            if (self->w_->logo) {
                const int lw = gdk_texture_get_width(self->w_->logo);
                const int lh = gdk_texture_get_height(self->w_->logo);
                cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, lw, lh);
                gdk_texture_download(self->w_->logo, cairo_image_surface_get_data(surface),
                                     cairo_image_surface_get_stride(surface));
                cairo_surface_mark_dirty(surface);
                const LogoFraming &f = self->model_->framing();
                const double fit = std::min(double(width) / lw, double(height) / lh) * f.zoom;
                // The frame below is drawn in the box's own coordinates.
                cairo_save(cr);
                cairo_translate(cr, width / 2.0 + f.offsetX * width, height / 2.0 + f.offsetY * height);
                cairo_scale(cr, fit, fit);
                cairo_set_source_surface(cr, surface, -lw / 2.0, -lh / 2.0);
                cairo_paint(cr);
                cairo_restore(cr);
                cairo_surface_destroy(surface);
            } else {
                cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
                cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
                cairo_set_font_size(cr, 10);
                cairo_text_extents_t extents;
                cairo_text_extents(cr, "No logo", &extents);
                cairo_move_to(cr, (width - extents.width) / 2, (height + extents.height) / 2);
                cairo_show_text(cr, "No logo");
            }
            cairo_reset_clip(cr);
            cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
            cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        },
        this, nullptr);
    append(wellColumn, w_->well);

    GtkGesture *drag = gtk_gesture_drag_new();
    g_signal_connect(drag, "drag-begin", G_CALLBACK(+[](GtkGestureDrag *, double, double, gpointer data) {
                         auto *self = static_cast<GtkSettingsWindow *>(data);
                         self->w_->dragBase = self->model_->framing();
                         self->w_->dragging = false;
                     }),
                     this);
    g_signal_connect(
        drag, "drag-update", G_CALLBACK(+[](GtkGestureDrag *, double dx, double dy, gpointer data) {
            auto *self = static_cast<GtkSettingsWindow *>(data);
            if (!self->w_->dragging && std::hypot(dx, dy) < 3)
                return;
            self->w_->dragging = true;
            if (!self->model_->brandLogo())
                return;
            const LogoFraming base = self->w_->dragBase.value_or(self->model_->framing());
            self->model_->setFraming(settings::Branding::clampFraming(self->model_->logoAspect(), base.zoom,
                                                                      base.offsetX + dx / wellWidth,
                                                                      base.offsetY + dy / wellHeight));
        }),
        this);
    g_signal_connect(drag, "drag-end", G_CALLBACK(+[](GtkGestureDrag *, double, double, gpointer data) {
                         auto *self = static_cast<GtkSettingsWindow *>(data);
                         const bool moved = self->w_->dragging;
                         self->w_->dragBase.reset();
                         self->w_->dragging = false;
                         if (moved)
                             self->model_->commitFraming();
                     }),
                     this);
    gtk_widget_add_controller(w_->well, GTK_EVENT_CONTROLLER(drag));
    GtkGesture *click = gtk_gesture_click_new();
    g_signal_connect(click, "pressed",
                     G_CALLBACK(+[](GtkGestureClick *, int presses, double, double, gpointer data) {
                         if (presses == 2)
                             static_cast<GtkSettingsWindow *>(data)->model_->resetFraming();
                     }),
                     this);
    gtk_widget_add_controller(w_->well, GTK_EVENT_CONTROLLER(click));

    w_->zoom = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, -2, 2, 0.01);
    gtk_scale_set_draw_value(GTK_SCALE(w_->zoom), FALSE);
    gtk_widget_set_size_request(w_->zoom, int(wellWidth), -1);
    gtk_accessible_update_property(GTK_ACCESSIBLE(w_->zoom), GTK_ACCESSIBLE_PROPERTY_LABEL, "Logo zoom", -1);
    g_signal_connect(
        w_->zoom, "value-changed", G_CALLBACK(+[](GtkRange *range, gpointer data) {
            auto *self = static_cast<GtkSettingsWindow *>(data);
            if (self->refreshing_)
                return;
            const LogoFraming f = self->model_->framing();
            self->model_->setFraming(settings::Branding::clampFraming(
                self->model_->logoAspect(), std::exp2(gtk_range_get_value(range)), f.offsetX, f.offsetY));
        }),
        this);
    // Letting go of the slider stores the zoom once per gesture.
    GtkGesture *release = gtk_gesture_click_new();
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
    append(wellColumn, w_->zoom);

    GtkWidget *fields = vbox(8);
    append(row, fields);
    w_->name = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(w_->name), "Company name");
    g_signal_connect(w_->name, "changed", G_CALLBACK(+[](GtkEditable *editable, gpointer data) {
                         auto *self = static_cast<GtkSettingsWindow *>(data);
                         if (!self->refreshing_)
                             self->model_->setBrandNameText(gtk_editable_get_text(editable));
                     }),
                     this);
    g_signal_connect(w_->name, "activate", G_CALLBACK(+[](GtkEntry *, gpointer data) {
                         static_cast<GtkSettingsWindow *>(data)->model_->commitBrandName();
                     }),
                     this);
    GtkEventController *focus = gtk_event_controller_focus_new();
    g_signal_connect(focus, "leave", G_CALLBACK(+[](GtkEventControllerFocus *, gpointer data) {
                         static_cast<GtkSettingsWindow *>(data)->model_->commitBrandName();
                     }),
                     this);
    gtk_widget_add_controller(w_->name, focus);
    append(fields, w_->name);
    GtkWidget *buttons = hbox(8);
    w_->choose = gtk_button_new_with_label("Choose Logo…");
    g_signal_connect(w_->choose, "clicked", G_CALLBACK(+[](GtkButton *, gpointer data) {
                         static_cast<GtkSettingsWindow *>(data)->chooseLogo();
                     }),
                     this);
    w_->remove = gtk_button_new_with_label("Remove Logo");
    g_signal_connect(w_->remove, "clicked", G_CALLBACK(+[](GtkButton *, gpointer data) {
                         static_cast<GtkSettingsWindow *>(data)->model_->removeLogo();
                     }),
                     this);
    append(buttons, w_->choose);
    append(buttons, w_->remove);
    append(fields, buttons);
    append(fields,
           label("The box is the space the report reserves. Drag the logo to move it, and use the slider "
                 "to zoom. Double-click the box to reset.",
                 "caption"));
    w_->error = label("", "error");
    append(left, w_->error);
    append(left, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));

    // Closing the preview after a hand-off.
    append(left, label(settings::autoCloseGroupTitle, "heading"));
    w_->quickLook = gtk_check_button_new_with_label(settings::autoCloseCheckboxLabel);
    g_signal_connect(w_->quickLook, "toggled", G_CALLBACK(+[](GtkCheckButton *button, gpointer data) {
                         auto *self = static_cast<GtkSettingsWindow *>(data);
                         if (!self->refreshing_)
                             self->model_->setQuickLookAutoClose(gtk_check_button_get_active(button));
                     }),
                     this);
    append(left, w_->quickLook);
    append(left, label(settings::autoCloseExplanation, "caption"));
    GtkWidget *statusRow = hbox(6);
    gtk_widget_set_size_request(statusRow, -1, 32);
    w_->spinner = gtk_spinner_new();
    w_->status = label("", "caption");
    append(statusRow, w_->spinner);
    append(statusRow, w_->status);
    append(left, statusRow);
    append(left, label(settings::autoCloseHowToTurnOn, "caption"));
    append(left, label(settings::autoCloseTakeAway, "caption"));
    GtkWidget *accessibility = gtk_button_new_with_label(settings::openAccessibilitySettingsLabel);
    gtk_widget_set_halign(accessibility, GTK_ALIGN_CENTER);
    g_signal_connect(accessibility, "clicked", G_CALLBACK(+[](GtkButton *, gpointer data) {
                         static_cast<GtkSettingsWindow *>(data)->openAccessibilitySettings();
                     }),
                     this);
    append(left, accessibility);
    w_->noAccessibilitySettings = label(settings::noAccessibilitySettingsText, "caption");
    gtk_widget_set_visible(w_->noAccessibilitySettings, FALSE);
    append(left, w_->noAccessibilitySettings);
    append(left, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));

    // Linked media.
    append(left, label("Linked media", "heading"));
    w_->linkedMedia = gtk_check_button_new_with_label(
        "Look for linked media only in the AAF’s folder and the folders inside it");
    g_signal_connect(w_->linkedMedia, "toggled", G_CALLBACK(+[](GtkCheckButton *button, gpointer data) {
                         auto *self = static_cast<GtkSettingsWindow *>(data);
                         if (!self->refreshing_)
                             self->model_->setLinkedMediaFolderOnly(gtk_check_button_get_active(button));
                     }),
                     this);
    append(left, w_->linkedMedia);
    append(
        left,
        label("The media that came with the AAF is what a turnover delivers. Turn this off to also look at "
              "the locations the AAF lists — other drives and network servers that may only exist on the "
              "system that made it. Applies to the app and to the preview.",
              "caption"));

    // Report sections.
    append(right, label("Report sections", "heading"));
    append(right,
           label("Drag to reorder. Check to show a section in the report and its PDF, uncheck to hide it. "
                 "(Clip Events — the full per-event list — is off by default; check it to include it.)",
                 "caption"));
    w_->rows = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(w_->rows), GTK_SELECTION_NONE);
    append(right, w_->rows);
    append(right, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
    GtkWidget *restore = gtk_button_new_with_label("Restore Defaults");
    gtk_widget_set_halign(restore, GTK_ALIGN_START);
    g_signal_connect(restore, "clicked", G_CALLBACK(+[](GtkButton *, gpointer data) {
                         static_cast<GtkSettingsWindow *>(data)->confirmRestore();
                     }),
                     this);
    append(right, restore);

    GtkWidget *scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    // The window fits its content, up to the screen's height less 40 pixels
    // (760 without a screen); taller content scrolls.
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), contentHeightLimit());
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), page);
    gtk_window_set_child(window_, scroller);

    g_signal_connect(window_, "close-request", G_CALLBACK(+[](GtkWindow *, gpointer data) -> gboolean {
                         static_cast<GtkSettingsWindow *>(data)->closed();
                         return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "notify::is-active",
                     G_CALLBACK(+[](GObject *object, GParamSpec *, gpointer data) {
                         if (gtk_window_is_active(GTK_WINDOW(object)))
                             static_cast<GtkSettingsWindow *>(data)->model_->recheckHelperOnReturn();
                     }),
                     this);
}

void GtkSettingsWindow::rebuildRows() {
    while (GtkWidget *child = gtk_widget_get_first_child(w_->rows))
        gtk_list_box_remove(GTK_LIST_BOX(w_->rows), child);
    const auto &rows = model_->rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        GtkWidget *card = hbox(10);
        gtk_widget_set_margin_top(card, 4);
        gtk_widget_set_margin_bottom(card, 4);
        gtk_widget_add_css_class(card, "card");
        GtkWidget *handle = gtk_image_new_from_icon_name("list-drag-handle-symbolic");
        gtk_accessible_update_state(GTK_ACCESSIBLE(handle), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        append(card, handle);
        GtkWidget *check = gtk_check_button_new_with_label(settings::sectionTitle(rows[i].section));
        gtk_check_button_set_active(GTK_CHECK_BUTTON(check), rows[i].isVisible);
        g_object_set_data(G_OBJECT(check), "section", GINT_TO_POINTER(int(rows[i].section)));
        g_signal_connect(check, "toggled", G_CALLBACK(+[](GtkCheckButton *button, gpointer data) {
                             auto *self = static_cast<GtkSettingsWindow *>(data);
                             if (self->refreshing_)
                                 return;
                             const auto section = static_cast<settings::ReportSection>(
                                 GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "section")));
                             // The model's change rebuilds the list, this row included: run it
                             // after the signal has returned.
                             const bool visible = gtk_check_button_get_active(button);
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
        g_value_set_uint(&value, guint(i));
        gtk_drag_source_set_content(source, gdk_content_provider_new_for_value(&value));
        g_value_unset(&value);
        gtk_widget_add_controller(card, GTK_EVENT_CONTROLLER(source));
        GtkDropTarget *target = gtk_drop_target_new(G_TYPE_UINT, GDK_ACTION_MOVE);
        g_object_set_data(G_OBJECT(target), "index", GUINT_TO_POINTER(guint(i)));
        g_signal_connect(target, "drop",
                         G_CALLBACK(+[](GtkDropTarget *target, const GValue *value, double, double,
                                        gpointer data) -> gboolean {
                             auto *self = static_cast<GtkSettingsWindow *>(data);
                             const std::size_t from = g_value_get_uint(value);
                             std::size_t to = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(target), "index"));
                             // Dropped on a later row: it lands after that row.
                             if (to > from)
                                 ++to;
                             self->queue_.post([self, from, to] { self->model_->moveRows({from}, to); });
                             return TRUE;
                         }),
                         this);
        gtk_widget_add_controller(card, GTK_EVENT_CONTROLLER(target));
        gtk_list_box_append(GTK_LIST_BOX(w_->rows), card);
    }
}

void GtkSettingsWindow::refresh() {
    refreshing_ = true;
    const auto &m = *model_;
    if (w_->logoBytes != m.brandLogo()) {
        if (w_->logo)
            g_object_unref(w_->logo);
        w_->logo = nullptr;
        if (m.brandLogo()) {
            GBytes *bytes = g_bytes_new(m.brandLogo()->data(), m.brandLogo()->size());
            w_->logo = gdk_texture_new_from_bytes(bytes, nullptr);
            g_bytes_unref(bytes);
        }
        w_->logoBytes = m.brandLogo();
    }
    const bool hasLogo = m.brandLogo().has_value();
    gtk_accessible_update_property(GTK_ACCESSIBLE(w_->well), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   hasLogo ? "Report logo placement" : "No logo chosen", -1);
    gtk_widget_queue_draw(w_->well);
    gtk_range_set_value(GTK_RANGE(w_->zoom), std::log2(m.framing().zoom));
    gtk_widget_set_sensitive(w_->zoom, hasLogo);
    if (m.brandName() != gtk_editable_get_text(GTK_EDITABLE(w_->name)))
        gtk_editable_set_text(GTK_EDITABLE(w_->name), m.brandName().c_str());
    gtk_button_set_label(GTK_BUTTON(w_->choose), hasLogo ? "Replace Logo…" : "Choose Logo…");
    gtk_widget_set_sensitive(w_->remove, hasLogo);
    gtk_label_set_text(GTK_LABEL(w_->error), m.brandingError().value_or("").c_str());
    gtk_widget_set_visible(w_->error, m.brandingError().has_value());

    const QuickLookState state = m.quickLookState();
    const bool settingUp = state.kind == QuickLookState::checking || state.kind == QuickLookState::waiting;
    gtk_check_button_set_active(GTK_CHECK_BUTTON(w_->quickLook), state.kind == QuickLookState::on);
    gtk_widget_set_visible(w_->spinner, settingUp);
    gtk_spinner_set_spinning(GTK_SPINNER(w_->spinner), settingUp);
    gtk_label_set_text(GTK_LABEL(w_->status), settings::quickLookStatusText(state));
    if (state == QuickLookState::notAllowedBecause(settings::NotAllowedReason::withdrawn))
        gtk_widget_add_css_class(w_->status, "warning");
    else
        gtk_widget_remove_css_class(w_->status, "warning");
    gtk_check_button_set_active(GTK_CHECK_BUTTON(w_->linkedMedia), m.linkedMediaFolderOnly());

    // The rows are rebuilt only when they changed, so a drag in progress is
    // not torn down by an unrelated refresh.
    std::vector<settings::SectionRow> shown;
    for (GtkWidget *row = gtk_widget_get_first_child(w_->rows); row; row = gtk_widget_get_next_sibling(row)) {
        GtkWidget *card = gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(row));
        GtkWidget *check = gtk_widget_get_next_sibling(gtk_widget_get_first_child(card));
        shown.push_back({static_cast<settings::ReportSection>(
                             GPOINTER_TO_INT(g_object_get_data(G_OBJECT(check), "section"))),
                         bool(gtk_check_button_get_active(GTK_CHECK_BUTTON(check)))});
    }
    if (shown != m.rows())
        rebuildRows();
    refreshing_ = false;
}

void GtkSettingsWindow::show() {
    model_->reload();
    model_->requestHelperStatus();
    if (trustRefresh_)
        queue_.cancel(*trustRefresh_);
    trustRefresh_ = queue_.schedule(
        1.0, [this] { model_->applyHelperTrust(); }, true);
    gtk_window_present(window_);
}

void GtkSettingsWindow::closed() {
    model_->commitBrandName();
    model_->abandonQuickLookSetup();
    if (trustRefresh_)
        queue_.cancel(*trustRefresh_);
    trustRefresh_.reset();
}

std::function<void(bool activate)> GtkSettingsWindow::programLauncher(std::filesystem::path program) {
    return [program = std::move(program)](bool) {
        std::string path = program.string();
        char *argv[] = {path.data(), nullptr};
        GError *error = nullptr;
        // Without G_SPAWN_DO_NOT_REAP_CHILD the child is reaped for us.
        if (!g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(0), nullptr, nullptr, nullptr, &error)) {
            log("settings", LogLevel::error,
                "could not start " + path + ": " + (error ? error->message : "unknown error"));
            g_clear_error(&error);
        }
    };
}

int GtkSettingsWindow::contentHeightLimit() {
    int limit = 760;
    GdkDisplay *display = gdk_display_get_default();
    GListModel *monitors = display ? gdk_display_get_monitors(display) : nullptr;
    if (monitors && g_list_model_get_n_items(monitors) > 0) {
        auto *monitor = static_cast<GdkMonitor *>(g_list_model_get_item(monitors, 0));
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        g_object_unref(monitor);
        if (area.height > 40)
            limit = area.height - 40;
    }
    return limit;
}

void GtkSettingsWindow::openAccessibilitySettings() {
    const char *desktops = g_getenv("XDG_CURRENT_DESKTOP");
    auto command = settings::accessibilitySettingsCommand(
        desktops ? desktops : "",
        [](const std::string &name) -> std::optional<std::string> {
            gchar *path = g_find_program_in_path(name.c_str());
            if (!path)
                return std::nullopt;
            std::string found = path;
            g_free(path);
            return found;
        },
        [](const std::string &entry) {
            std::vector<std::string> folders = {g_get_user_data_dir()};
            for (const gchar *const *dir = g_get_system_data_dirs(); dir && *dir; ++dir)
                folders.emplace_back(*dir);
            for (const auto &folder : folders)
                if (g_file_test((folder + "/applications/" + entry).c_str(), G_FILE_TEST_EXISTS))
                    return true;
            return false;
        });
    bool opened = false;
    if (command) {
        std::vector<char *> argv;
        for (auto &argument : *command)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        GError *error = nullptr;
        opened =
            g_spawn_async(nullptr, argv.data(), nullptr, GSpawnFlags(0), nullptr, nullptr, nullptr, &error);
        if (!opened) {
            log("settings", LogLevel::error,
                "could not open the accessibility settings: " +
                    std::string(error ? error->message : "unknown error"));
            g_clear_error(&error);
        }
    }
    gtk_widget_set_visible(w_->noAccessibilitySettings, !opened);
}

void GtkSettingsWindow::chooseLogo() {
    GtkFileChooserNative *native = gtk_file_chooser_native_new(
        "Choose a Logo", window_, GTK_FILE_CHOOSER_ACTION_OPEN, "Choose", nullptr);
    // Exactly what the import reads here.
    GtkFileFilter *filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, settings::Branding::readableLogoFormats());
    for (const auto &type : settings::Branding::readableLogoTypes()) {
        gtk_file_filter_add_mime_type(filter, type.mimeType);
        gtk_file_filter_add_suffix(filter, type.pattern + 2);
    }
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(native), filter);
    g_object_unref(filter);
    g_signal_connect(native, "response",
                     G_CALLBACK(+[](GtkNativeDialog *dialog, int response, gpointer data) {
                         auto *self = static_cast<GtkSettingsWindow *>(data);
                         if (response == GTK_RESPONSE_ACCEPT) {
                             GFile *file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
                             if (file) {
                                 if (char *path = g_file_get_path(file)) {
                                     self->model_->chooseLogoFile(path);
                                     g_free(path);
                                 }
                                 g_object_unref(file);
                             }
                         }
                         g_object_unref(dialog);
                     }),
                     this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void GtkSettingsWindow::confirmRestore() {
    GtkWidget *dialog = gtk_message_dialog_new(
        window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", settings::restoreConfirmationTitle);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             settings::restoreConfirmationMessage);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Cancel", GTK_RESPONSE_CANCEL);
    GtkWidget *restore = gtk_dialog_add_button(GTK_DIALOG(dialog), "Restore Defaults", GTK_RESPONSE_ACCEPT);
    gtk_widget_add_css_class(restore, "destructive-action");
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog *dialog, int response, gpointer data) {
                         gtk_window_destroy(GTK_WINDOW(dialog));
                         if (response == GTK_RESPONSE_ACCEPT)
                             static_cast<GtkSettingsWindow *>(data)->model_->restoreDefaults();
                     }),
                     this);
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace velloc::platform::gtk
