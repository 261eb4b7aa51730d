/*
 * Writes text to the default display's clipboard and reads it back asynchronously, passing the
 * reader's completion through GTK as a heap payload. Without a display, writing returns false and
 * reading answers none.
 */
#include "platform/gtk/GtkPasteboard.h"

#include "platform/gtk/CallbackPayload.h"

#include <memory>

namespace velloc::platform::gtk {

bool GtkPasteboard::setString(const std::string &text) {
    GdkDisplay *display = gdk_display_get_default();
    if (!display)
        return false;
    gdk_clipboard_set_text(gdk_display_get_clipboard(display), text.c_str());
    return true;
}

namespace {

struct ClipboardRead {
    std::function<void(std::optional<std::string>)> completion;
};

} // namespace

void GtkPasteboard::readString(std::function<void(std::optional<std::string>)> completion) {
    GdkDisplay *display = gdk_display_get_default();
    if (!display) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    gdk_clipboard_read_text_async(
        gdk_display_get_clipboard(display), nullptr,
        +[](GObject *clipboard, GAsyncResult *result, gpointer data) {
            const auto read = adoptPayload<ClipboardRead>(data);
            GError *error = nullptr;
            // Null when the clipboard has no text or the read fails, and both end as none. The
            // string belongs to the caller, hence the g_free, which accepts null.
            char *text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(clipboard), result, &error);
            std::optional<std::string> found;
            if (text)
                found = std::string(text);
            g_free(text);
            g_clear_error(&error);
            if (read->completion)
                read->completion(found);
        },
        handOff(std::make_unique<ClipboardRead>(ClipboardRead{std::move(completion)})));
}

} // namespace velloc::platform::gtk
