/*
 * Offers a file to another application: a modal chooser lists applications for it, and the one
 * picked is launched with the file. `share` returns without waiting; `shareResponse` does the
 * launch, closes the dialog and reports the result last.
 */
#include "platform/gtk/GtkShare.h"

#include "platform/Logger.h"
#include "platform/gtk/CallbackPayload.h"
#include "platform/gtk/GObjectPtr.h"

#include <memory>

namespace velloc::platform::gtk {

namespace {

namespace fs = std::filesystem;

// Travels with the dialog until its response, and holds the file so that the GFile outlives
// `share`.
struct ShareAnswer {
    std::function<void(bool)> settled;
    GObjectPtr<GFile> file;
};

void shareResponse(GtkDialog *dialog, int response, gpointer data) {
    const auto answer = adoptPayload<ShareAnswer>(data);
    bool handed = false;
    if (response == GTK_RESPONSE_OK) {
        const auto app = GObjectPtr<GAppInfo>::adopt(gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(dialog)));
        if (app) {
            // A one-item list on the stack is enough, since the launch reads it only during the
            // call; the file stays owned by `answer`.
            GList files{answer->file.get(), nullptr, nullptr};
            const auto context = GObjectPtr<GdkAppLaunchContext>::adopt(
                gdk_display_get_app_launch_context(gdk_display_get_default()));
            GError *error = nullptr;
            handed = g_app_info_launch(app.get(), &files, G_APP_LAUNCH_CONTEXT(context.get()), &error);
            if (!handed)
                log("webview", LogLevel::error,
                    std::string("share: ") + (error ? error->message : "launch failed"));
            g_clear_error(&error);
        }
    }
    gtk_window_destroy(GTK_WINDOW(dialog));
    answer->file.reset();
    // True only after a successful launch: cancelling, no chosen application and a failed launch
    // give false.
    if (answer->settled)
        answer->settled(handed);
}

} // namespace

void GtkShare::share(const fs::path &file, std::function<void(bool shared)> settled) {
    auto shared = GObjectPtr<GFile>::adopt(g_file_new_for_path(file.c_str()));
    GtkWidget *dialog =
        gtk_app_chooser_dialog_new(window_ ? window_->window() : nullptr, GTK_DIALOG_MODAL, shared.get());
    g_signal_connect(
        dialog, "response", G_CALLBACK(shareResponse),
        handOff(std::make_unique<ShareAnswer>(ShareAnswer{std::move(settled), std::move(shared)})));
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace velloc::platform::gtk
