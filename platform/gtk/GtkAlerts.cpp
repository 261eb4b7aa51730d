/*
 * Shows an alert as a modal dialog without blocking: show returns once the dialog is presented,
 * and the chosen button's index arrives later through the response signal. The completion travels
 * with that signal as a heap payload, which the response handler adopts.
 */
#include "platform/gtk/GtkAlerts.h"

#include "platform/gtk/CallbackPayload.h"

#include <memory>
#include <vector>

namespace velloc::platform::gtk {
namespace {

struct Answer {
    std::function<void(int)> completion;
};

} // namespace

void GtkAlerts::show(const Alert &alert, std::function<void(int button)> completion) {
    GtkMessageType type = alert.style == Alert::Style::critical  ? GTK_MESSAGE_ERROR
                          : alert.style == Alert::Style::warning ? GTK_MESSAGE_WARNING
                                                                 : GTK_MESSAGE_INFO;
    GtkWidget *dialog = gtk_message_dialog_new(
        parent_(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
        GTK_BUTTONS_NONE, "%s", alert.messageText.c_str());
    if (!alert.informativeText.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 alert.informativeText.c_str());
    const std::vector<std::string> buttons =
        alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    // GTK puts the last button added at the default place.
    for (std::size_t i = buttons.size(); i-- > 0;) {
        // The response id is the button's index in the alert, so adding them in reverse does not
        // change the answer: of "Save" and "Cancel", "Cancel" goes in first with 1 and "Save"
        // second with 0.
        GtkWidget *button =
            gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), static_cast<int>(i));
        if (alert.destructiveButton == i)
            gtk_widget_add_css_class(button, "destructive-action");
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog *dialog, int response, gpointer data) {
                         const auto answer = adoptPayload<Answer>(data);
                         gtk_window_destroy(GTK_WINDOW(dialog));
                         // Closing the dialog without a button gives a negative GTK response,
                         // reported as button 0. The dialog is already destroyed here, so the
                         // completion may open another.
                         if (answer->completion)
                             answer->completion(response >= 0 ? response : 0);
                     }),
                     handOff(std::make_unique<Answer>(Answer{std::move(completion)})));
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace velloc::platform::gtk
