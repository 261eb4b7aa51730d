// Prints the text on the desktop's clipboard, read through the desktop
// backing's own clipboard reader, for the end-to-end scripts:
//
//   velloc-clipboard-text   (exit status 0 with the text, 1 without text, 2 without a display)
#include "platform/gtk/GtkBacking.h"

#include <iostream>

int main() {
    if (!gtk_init_check()) {
        std::cerr << "velloc-clipboard-text: no display\n";
        return 2;
    }
    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
    int status = 1;
    velloc::platform::gtk::GtkPasteboard pasteboard;
    pasteboard.readString([&](std::optional<std::string> text) {
        if (text) {
            std::cout << *text;
            status = 0;
        }
        g_main_loop_quit(loop);
    });
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return status;
}
