/*
 * Hands addresses to the desktop's default handler, logging a launch that fails, and presents the
 * report window when the shared pointer holds one at that moment.
 */
#include "platform/gtk/GtkWorkspace.h"

#include "platform/Logger.h"

namespace velloc::platform::gtk {

void GtkWorkspace::openURL(const std::string &url) {
    GError *error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        log("main", LogLevel::error, "could not open " + url + ": " + (error ? error->message : ""));
        g_clear_error(&error);
    }
}

void GtkWorkspace::activate() {
    if (window_)
        window_->present();
}

} // namespace velloc::platform::gtk
