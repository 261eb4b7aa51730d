/*
 * Shows the desktop's file chooser without blocking and hands the answer to a completion. Each
 * panel builds a native chooser, applies the options, gives the completion to the "response"
 * signal as a heap payload and shows the chooser modally. The response handler takes the payload
 * back, copies the chosen files out as paths, releases the chooser and only then calls the
 * completion. A cancelled panel answers with none, as does a choice without any local path.
 */
#include "platform/gtk/GtkPanels.h"

#include "platform/gtk/CallbackPayload.h"
#include "platform/gtk/GObjectPtr.h"

#include <memory>

namespace velloc::platform::gtk {

namespace {

namespace fs = std::filesystem;

// Adds one filter that accepts a file matching any of the extensions or types. Its label is
// `allowedName`, or else the list of extensions: "aaf" and "xml" give "*.aaf, *.xml". Types do not
// appear in that built label, so a caller that passes only types needs to name the filter. With
// neither, no filter is added.
void addFilter(GtkFileChooser *chooser, const std::vector<std::string> &extensions,
               const std::vector<std::string> &types, const std::string &allowedName) {
    if (extensions.empty() && types.empty())
        return;
    const auto filter = GObjectPtr<GtkFileFilter>::adopt(gtk_file_filter_new());
    std::string name;
    for (const auto &extension : extensions) {
        // Suffixes match without regard to case.
        gtk_file_filter_add_suffix(filter.get(), extension.c_str());
        name += (name.empty() ? "" : ", ") + std::string("*.") + extension;
    }
    for (const auto &type : types)
        gtk_file_filter_add_mime_type(filter.get(), type.c_str());
    gtk_file_filter_set_name(filter.get(), allowedName.empty() ? name.c_str() : allowedName.c_str());
    gtk_file_chooser_add_filter(chooser, filter.get());
}

// None for a null file and for one without a local path, such as a remote location.
std::optional<fs::path> pathOf(GFile *file) {
    if (!file)
        return std::nullopt;
    GText path{g_file_get_path(file)};
    if (!path)
        return std::nullopt;
    return fs::path(path.get());
}

struct OpenAnswer {
    std::function<void(std::optional<std::vector<fs::path>>)> completion;
};
struct SaveAnswer {
    std::function<void(std::optional<fs::path>)> completion;
};

} // namespace

void GtkPanels::runOpenPanel(const OpenPanelOptions &options,
                             std::function<void(std::optional<std::vector<fs::path>>)> completion) {
    // The chooser has no place for a message but its title.
    const std::string &title = options.title.empty() ? options.message : options.title;
    // An empty prompt is passed as null, which leaves GTK its own label for the accept button.
    // `parent_` is asked at each call, since the window may not exist yet when the panels are
    // made.
    GtkFileChooserNative *native = gtk_file_chooser_native_new(
        title.c_str(), parent_(),
        options.chooseFolders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        options.prompt.empty() ? nullptr : options.prompt.c_str(), nullptr);
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_select_multiple(chooser, options.allowsMultipleSelection);
    gtk_file_chooser_set_create_folders(chooser, options.canCreateFolders);
    addFilter(chooser, options.allowedExtensions, options.allowedTypes, options.allowedName);
    if (options.initialFolder) {
        const auto folder = GObjectPtr<GFile>::adopt(g_file_new_for_path(options.initialFolder->c_str()));
        gtk_file_chooser_set_current_folder(chooser, folder.get(), nullptr);
    }
    g_signal_connect(
        native, "response", G_CALLBACK(+[](GtkNativeDialog *dialog, int response, gpointer data) {
            const auto answer = adoptPayload<OpenAnswer>(data);
            std::optional<std::vector<fs::path>> chosen;
            if (response == GTK_RESPONSE_ACCEPT) {
                chosen.emplace();
                GListModel *files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
                for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
                    // The model returns a new reference for each file, hence the adopting pointer;
                    // the list itself is released after the loop.
                    const auto file =
                        GObjectPtr<GFile>::adopt(static_cast<GFile *>(g_list_model_get_item(files, i)));
                    if (auto path = pathOf(file.get()))
                        chosen->push_back(*path);
                }
                g_object_unref(files);
                // An accepted choice without one local path becomes none, so the completion does
                // not get an empty list.
                if (chosen->empty())
                    chosen.reset();
            }
            // GTK does not own a native chooser, so this drops the reference made in
            // `runOpenPanel`. The paths are already copied out of it.
            g_object_unref(dialog);
            if (answer->completion)
                answer->completion(chosen);
        }),
        handOff(std::make_unique<OpenAnswer>(OpenAnswer{std::move(completion)})));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void GtkPanels::runSavePanel(const SavePanelOptions &options,
                             std::function<void(std::optional<fs::path>)> completion) {
    GtkFileChooserNative *native =
        gtk_file_chooser_native_new(options.title.c_str(), parent_(), GTK_FILE_CHOOSER_ACTION_SAVE,
                                    options.prompt.empty() ? nullptr : options.prompt.c_str(), nullptr);
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_create_folders(chooser, options.canCreateFolders);
    // No types and no name here, so the filter is labelled with the extensions themselves.
    addFilter(chooser, options.allowedExtensions, {}, {});
    if (!options.suggestedName.empty())
        gtk_file_chooser_set_current_name(chooser, options.suggestedName.c_str());
    // The same hand-over as in `runOpenPanel`: the response takes the payload back and frees it
    // after the completion.
    g_signal_connect(
        native, "response", G_CALLBACK(+[](GtkNativeDialog *dialog, int response, gpointer data) {
            const auto answer = adoptPayload<SaveAnswer>(data);
            std::optional<fs::path> chosen;
            if (response == GTK_RESPONSE_ACCEPT) {
                const auto file =
                    GObjectPtr<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
                chosen = pathOf(file.get());
            }
            g_object_unref(dialog);
            if (answer->completion)
                answer->completion(chosen);
        }),
        handOff(std::make_unique<SaveAnswer>(SaveAnswer{std::move(completion)})));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

} // namespace velloc::platform::gtk
