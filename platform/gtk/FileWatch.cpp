/*
 * Watches a set of files through GIO monitors and calls one callback when their changes settle.
 * The monitors share one handler and one timer, so changes to several files close together give a
 * single call, which does not say which file changed. Both need a running GLib main loop.
 */
#include "platform/gtk/FileWatch.h"

#include "platform/Logger.h"

namespace velloc::platform::gtk {
namespace {

// A writer's steps (a new file written, then renamed over the old one) come
// as several events: they are taken together once this long has passed.
constexpr guint settleMilliseconds = 150;

} // namespace

FileWatch::FileWatch(const std::vector<std::filesystem::path> &files, std::function<void()> changed)
    : changed_(std::move(changed)) {
    for (const auto &path : files) {
        if (path.empty())
            continue;
        GFile *file = g_file_new_for_path(path.c_str());
        GError *error = nullptr;
        GFileMonitor *monitor = g_file_monitor_file(file, G_FILE_MONITOR_NONE, nullptr, &error);
        g_object_unref(file);
        // A file that cannot be watched is logged and skipped; the rest are still watched.
        if (!monitor) {
            log("settings", LogLevel::error,
                "cannot watch " + path.string() + ": " + (error ? error->message : "unknown error"));
            if (error)
                g_error_free(error);
            continue;
        }
        g_signal_connect(monitor, "changed", G_CALLBACK(onEvent), this);
        monitors_.push_back(monitor);
    }
}

FileWatch::~FileWatch() {
    // The timer holds a bare pointer to this object, so it must not outlast it.
    if (pending_)
        g_source_remove(pending_);
    for (GFileMonitor *monitor : monitors_) {
        g_signal_handlers_disconnect_by_data(monitor, this);
        g_file_monitor_cancel(monitor);
        g_object_unref(monitor);
    }
}

void FileWatch::onEvent(GFileMonitor *, GFile *, GFile *, GFileMonitorEvent event, gpointer data) {
    auto *self = static_cast<FileWatch *>(data);
    if (event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED || event == G_FILE_MONITOR_EVENT_PRE_UNMOUNT ||
        event == G_FILE_MONITOR_EVENT_UNMOUNTED)
        return;
    // Each event restarts the wait: events at 0 and 100 ms give one call at about 250 ms.
    if (self->pending_)
        g_source_remove(self->pending_);
    self->pending_ = g_timeout_add_once(
        settleMilliseconds,
        +[](gpointer data) {
            auto *watch = static_cast<FileWatch *>(data);
            // Cleared first, as this one-shot source's id is spent and must not be removed later.
            watch->pending_ = 0;
            if (watch->changed_)
                watch->changed_();
        },
        self);
}

} // namespace velloc::platform::gtk
