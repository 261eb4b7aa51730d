#include "quicklook-preview/gtk/GtkPreviewWindow.h"

#include "platform/gtk/FocusRing.h"
#include "platform/gtk/GtkAccessibleMirror.h"
#include "platform/gtk/WindowKeys.h"

#include "Velloc/session/PageCall.h"
#include "quicklook-preview/PreviewSession.h"

#include <algorithm>
#include <iostream>

namespace velloc::preview::gtk {
namespace {

constexpr double revealStep = 1.0 / 60;

// The surface behind the transparent page follows the desktop's light or dark
// preference; the placeholder's texts are sized like the page's.
const char *const styleSheet = R"(
window.velloc-preview .preview-surface { background-color: rgb(247, 248, 250); }
window.velloc-preview.dark .preview-surface { background-color: rgb(29, 33, 38); }
.preview-title { font-size: 15pt; font-weight: 600; }
.preview-file { font-size: 12pt; }
.preview-status { font-size: 11pt; }
)";

bool prefersDark() {
    gboolean dark = FALSE;
    if (GtkSettings *settings = gtk_settings_get_default())
        g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark;
}

void installStyle() {
    static bool installed = false;
    if (installed || !gdk_display_get_default())
        return;
    installed = true;
    GtkCssProvider *provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, styleSheet, -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

constexpr const char *closeTip = "Close the preview";

// The toolkit shows a tip centred under its control, moved toward the pointer
// until it is no more than this far from it, and keeps it on the screen but
// not inside the window.
constexpr int tipPointerReach = 32;
// A tip's padding and border on each side, with a pixel to spare.
constexpr int tipPadding = 12;

// The Close button stands at the window's right edge, where half of its tip
// reached past the edge and was cut there: the button stands in far enough
// for the whole tip to stay inside the window wherever the pointer is on it.
void keepTipInside(GtkWidget *button, const char *tip) {
    PangoLayout *layout = gtk_widget_create_pango_layout(button, tip);
    int textWidth = 0;
    pango_layout_get_pixel_size(layout, &textWidth, nullptr);
    g_object_unref(layout);
    const int halfTip = (textWidth + 2 * tipPadding + 1) / 2;
    gtk_widget_set_margin_end(button, std::max(0, halfTip - tipPointerReach));
}

GtkWidget *label(const char *text, const char *style) {
    GtkWidget *widget = gtk_label_new(text);
    gtk_widget_add_css_class(widget, style);
    gtk_label_set_justify(GTK_LABEL(widget), GTK_JUSTIFY_CENTER);
    return widget;
}

} // namespace

GtkPreviewWindow::GtkPreviewWindow(platform::MainQueue &queue, platform::gtk::GtkWebView &webView)
    : queue_(queue), webView_(webView.widget()) {
    installStyle();
    platform::gtk::installFocusRing();
    window_ = GTK_WINDOW(gtk_window_new());
    g_object_ref_sink(window_);
    gtk_widget_add_css_class(GTK_WIDGET(window_), "velloc-preview");
    if (prefersDark())
        gtk_widget_add_css_class(GTK_WIDGET(window_), "dark");
    gtk_window_set_default_size(window_, 1024, 760);
    gtk_window_set_title(window_, "Velloc Preview");

    GtkWidget *header = gtk_header_bar_new();
    gtk_header_bar_set_show_title_buttons(GTK_HEADER_BAR(header), FALSE);
    // The header names the file alone, as long as the window is open.
    headerTitle_ = gtk_label_new("");
    gtk_widget_add_css_class(headerTitle_, "title");
    gtk_label_set_ellipsize(GTK_LABEL(headerTitle_), PANGO_ELLIPSIZE_MIDDLE);
    gtk_header_bar_set_title_widget(GTK_HEADER_BAR(header), headerTitle_);
    close_ = gtk_button_new_with_label(closeLabel);
    gtk_widget_set_name(close_, "close panel button");
    gtk_widget_set_tooltip_text(close_, closeTip);
    keepTipInside(close_, closeTip);
    g_signal_connect_swapped(close_, "clicked", G_CALLBACK(gtk_window_close), window_);
    gtk_header_bar_pack_end(GTK_HEADER_BAR(header), close_);
    gtk_window_set_titlebar(window_, header);
    // What the close helper reads to know this window: the preview's kind on
    // the window and the Close button's identity, as attributes a screen reader
    // does not speak; the file name is the window content's accessible name
    // (below). What a person hears for the window is its title.
    platform::setMirroredAttributes(GTK_WIDGET(window_), {{"subrole", "Quick Look"}});
    platform::setMirroredAttributes(close_, {{"id", "close panel button"}, {"subrole", "AXCloseButton"}});
    nameAccessibly();
    // Escape and Ctrl+W close the preview, as they close the Settings and Help
    // windows, wherever the focus is inside it.
    platform::gtk::closeOnEscapeAndCtrlW(window_);

    GtkWidget *title = label("Velloc", "preview-title");
    fileLabel_ = label("", "preview-file");
    gtk_widget_add_css_class(fileLabel_, "dim-label");
    gtk_label_set_ellipsize(GTK_LABEL(fileLabel_), PANGO_ELLIPSIZE_MIDDLE);
    spinner_ = gtk_spinner_new();
    status_ = label("", "preview-status");
    gtk_widget_add_css_class(status_, "dim-label");
    gtk_label_set_wrap(GTK_LABEL(status_), TRUE);
    gtk_label_set_lines(GTK_LABEL(status_), 2);
    gtk_label_set_ellipsize(GTK_LABEL(status_), PANGO_ELLIPSIZE_END);

    placeholder_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
    gtk_widget_set_halign(placeholder_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(placeholder_, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_start(placeholder_, 24);
    gtk_widget_set_margin_end(placeholder_, 24);
    for (GtkWidget *child : {title, fileLabel_, spinner_, status_})
        gtk_box_append(GTK_BOX(placeholder_), child);

    // The page lies over the placeholder and stays transparent until shown.
    // The content names the file as the one static text among the window's
    // direct children, where the helper looks for the name the preview shows.
    content_ =
        GTK_WIDGET(g_object_new(GTK_TYPE_OVERLAY, "accessible-role", GTK_ACCESSIBLE_ROLE_LABEL, nullptr));
    GtkWidget *overlay = content_;
    gtk_widget_add_css_class(overlay, "preview-surface");
    gtk_overlay_set_child(GTK_OVERLAY(overlay), placeholder_);
    gtk_widget_set_opacity(webView_, 0);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), webView_);
    gtk_window_set_child(window_, overlay);
}

GtkPreviewWindow::~GtkPreviewWindow() {
    stopReveal();
    // The web view belongs to its owner, which outlives this window's widgets.
    if (GtkWidget *parent = gtk_widget_get_parent(webView_))
        gtk_overlay_remove_overlay(GTK_OVERLAY(parent), webView_);
    gtk_window_destroy(window_);
    g_object_unref(window_);
}

// The window's accessible name is its title, as a screen reader announces it.
void GtkPreviewWindow::nameAccessibly() {
    gtk_accessible_update_property(GTK_ACCESSIBLE(window_), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   gtk_window_get_title(window_), -1);
}

void GtkPreviewWindow::setFileLabel(const std::string &fileName) {
    // A file's name need not be UTF-8; the labels get it with its invalid bytes replaced.
    gchar *valid = g_utf8_make_valid(fileName.data(), static_cast<gssize>(fileName.size()));
    const std::string name = valid ? valid : "";
    g_free(valid);
    gtk_label_set_text(GTK_LABEL(fileLabel_), name.c_str());
    gtk_label_set_text(GTK_LABEL(headerTitle_), name.c_str());
    const std::string title = name.empty() ? std::string("Velloc Preview") : name + " \u2014 Velloc Preview";
    gtk_window_set_title(window_, title.c_str());
    nameAccessibly();
    gtk_accessible_update_property(GTK_ACCESSIBLE(content_), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
}

void GtkPreviewWindow::showPlaceholder(const std::string &status, bool spinning) {
    stopReveal();
    gtk_label_set_text(GTK_LABEL(status_), status.c_str());
    gtk_widget_set_visible(placeholder_, TRUE);
    gtk_widget_set_opacity(placeholder_, 1);
    gtk_widget_set_opacity(webView_, 0);
    gtk_widget_set_visible(spinner_, spinning);
    if (spinning)
        gtk_spinner_start(GTK_SPINNER(spinner_));
    else
        gtk_spinner_stop(GTK_SPINNER(spinner_));
}

// Stepped on the main queue rather than the widgets' frame clock, so the
// reveal ends even while the window is not drawn.
void GtkPreviewWindow::reveal(double seconds, std::function<void()> completion) {
    stopReveal();
    const std::size_t steps = std::max<std::size_t>(1, static_cast<std::size_t>(seconds / revealStep));
    auto done = std::make_shared<std::size_t>(0);
    auto finish = std::make_shared<std::function<void()>>(std::move(completion));
    revealTimer_ = queue_.schedule(
        seconds / static_cast<double>(steps),
        [this, done, steps, finish] {
            const double progress = static_cast<double>(++*done) / static_cast<double>(steps);
            gtk_widget_set_opacity(webView_, std::min(1.0, progress));
            gtk_widget_set_opacity(placeholder_, std::max(0.0, 1 - progress));
            if (*done < steps)
                return;
            stopReveal();
            if (*finish)
                queue_.post(std::move(*finish));
        },
        true);
}

void GtkPreviewWindow::hidePlaceholder() {
    gtk_widget_set_visible(placeholder_, FALSE);
    gtk_spinner_stop(GTK_SPINNER(spinner_));
}

void GtkPreviewWindow::stopReveal() {
    if (revealTimer_)
        queue_.cancel(*revealTimer_);
    revealTimer_.reset();
}

namespace {

struct WindowSignals {
    PreviewController *controller;
    platform::MainQueue *queue;
};

void quitQueue(platform::MainQueue &queue) {
    queue.quit();
    g_main_context_wakeup(nullptr);
}

} // namespace

int runPreviewWindow(const PreviewWindowRun &run) {
    g_set_prgname("velloc-preview");
    // A quick read-only look at a report needs no GPU, and the toolkit's GL
    // renderer alone (its driver, a software one on a virtual display) takes
    // over 100 MB; its cairo renderer draws this window in a fraction of
    // that. The toolkit has no call to choose a window's renderer, only its
    // environment variable, read once, when the first window is realized: it
    // is set for this process unless the user has set it, and taken out again
    // once the window has its renderer, so that nothing the preview starts
    // (the application) inherits it.
    const bool rendererChosen = !g_getenv("GSK_RENDERER") && g_setenv("GSK_RENDERER", "cairo", FALSE);
    if (!gtk_init_check()) {
        std::cerr << "velloc-preview: cannot open a display; run it with --headless --dump\n";
        return 1;
    }
    platform::SteadyClock clock;
    platform::MainQueue queue(clock);
    platform::gtk::QueueSource source(queue);
    platform::ThreadBackgroundWork background;
    platform::gtk::GtkWebView webView(true);
    // The page is a text report: drawn in memory it looks the same and scrolls
    // as well, without the web engine's GPU compositing and its memory.
    webView.drawWithoutGPU();
    GtkPreviewWindow window(queue, webView);
    PreviewSession session(PreviewSessionHost{
        .queue = queue,
        .clock = clock,
        .background = background,
        .webView = webView,
        .surface = window,
        .resources = run.resources,
        .programFolder = run.programFolder,
    });

    WindowSignals signals{&session.controller(), &queue};
    g_signal_connect(webView.widget(), "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView *, WebKitWebProcessTerminationReason, gpointer data) {
                         static_cast<WindowSignals *>(data)->controller->webContentProcessDidTerminate();
                     }),
                     &signals);
    g_signal_connect(window.window(), "map", G_CALLBACK(+[](GtkWidget *, gpointer data) {
                         auto *controller = static_cast<WindowSignals *>(data)->controller;
                         controller->viewWillAppear();
                         controller->viewDidAppear();
                     }),
                     &signals);
    g_signal_connect(window.window(), "close-request", G_CALLBACK(+[](GtkWindow *, gpointer data) {
                         auto *signal = static_cast<WindowSignals *>(data);
                         signal->controller->viewDidDisappear();
                         quitQueue(*signal->queue);
                         return gboolean(FALSE);
                     }),
                     &signals);

    std::optional<std::string> visibleText;
    if (run.dump)
        session.whenSettled([&] {
            if (!session.shownReport()) {
                quitQueue(queue);
                return;
            }
            // Read straight from the view: the read is no call of the preview's own, so the
            // statements it prints leave it out.
            app::sendToPage(webView, page::ReadShownText{}, [&](const platform::ScriptResult &result) {
                if (result.value && result.value->is_string())
                    visibleText = result.value->get<std::string>();
                quitQueue(queue);
            });
        });
    if (run.onSettled)
        session.whenSettled([&] { run.onSettled(session.webView()); });

    // The window takes its renderer when it is realized: realized here, before
    // the report's work starts on another thread, the variable goes while the
    // preview's own threads are not yet reading the environment.
    gtk_widget_realize(GTK_WIDGET(window.window()));
    if (rendererChosen)
        g_unsetenv("GSK_RENDERER");
    session.controller().preparePreview(run.file, nullptr);
    gtk_window_present(window.window());
    while (!queue.quitRequested())
        g_main_context_iteration(nullptr, TRUE);
    g_signal_handlers_disconnect_by_data(webView.widget(), &signals);
    g_signal_handlers_disconnect_by_data(window.window(), &signals);

    if (run.dump) {
        if (!session.shownReport())
            std::cout << "placeholder: " << session.surface().status << "\n";
        else {
            std::string text = visibleText.value_or("");
            if (!text.empty() && text.back() != '\n')
                text += '\n';
            std::cout << "page:\n" << text;
        }
        std::cout << "statements:\n";
        for (const auto &statement : session.statements())
            std::cout << statement << "\n\n";
    }
    return session.shownReport() && !session.gaveUp() ? 0 : 2;
}

} // namespace velloc::preview::gtk
