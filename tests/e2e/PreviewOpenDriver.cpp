// The preview window of velloc-preview on one file for tests/e2e/preview.sh.
// Once the report is shown, it follows the page's own "Open in Velloc" link as
// a click would, so the hand-off runs from the page's message through the
// preview's routes, and it keeps the window open until it is ended.
//
//   preview-open-driver PROGRAM_FOLDER RESOURCE_ROOT FILE.aaf [GO_FILE]
//
// PROGRAM_FOLDER holds the velloc program the file is handed to. With GO_FILE
// the link is followed only once that file exists, so that a test can first
// see the window in front, as it is when a user clicks.
#include "Velloc/VellocVersion.h"
#include "quicklook-preview/gtk/GtkPreviewWindow.h"

#include <filesystem>
#include <functional>
#include <iostream>

int main(int argc, char **argv) {
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: preview-open-driver PROGRAM_FOLDER RESOURCE_ROOT FILE.aaf [GO_FILE]\n";
        return 1;
    }
    using namespace velloc;
    const platform::FolderResources resources(argv[2], std::string(vellocVersion));
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(argv[3], error);
    if (error)
        return 1;
    const std::filesystem::path go = argc == 5 ? std::filesystem::path(argv[4]) : std::filesystem::path();
    const char *const followLink = "(function () {\n"
                                   "  var link = document.querySelector('#open-in-app a');\n"
                                   "  if (!link) return false;\n"
                                   "  link.click();\n"
                                   "  return true;\n"
                                   "})()";
    return preview::gtk::runPreviewWindow({
        .file = file,
        .resources = resources,
        .programFolder = argv[1],
        .onSettled =
            [followLink, go](platform::WebView &view) {
                auto follow = [followLink, &view] {
                    view.evaluate(followLink, [](const platform::ScriptResult &result) {
                        const bool followed =
                            result.value && result.value->is_boolean() && result.value->get<bool>();
                        std::cerr << (followed ? "driver: followed Open in Velloc\n"
                                               : "driver: the page has no Open in Velloc link\n");
                    });
                };
                if (go.empty()) {
                    follow();
                    return;
                }
                std::cerr << "driver: settled; waiting for " << go << "\n";
                // Polled on the window's own loop; the view outlives the window's run.
                auto *waiting = new std::function<bool()>([follow, go] {
                    std::error_code missing;
                    if (!std::filesystem::exists(go, missing))
                        return true;
                    follow();
                    return false;
                });
                g_timeout_add_full(
                    G_PRIORITY_DEFAULT, 100,
                    +[](gpointer data) -> gboolean {
                        return (*static_cast<std::function<bool()> *>(data))() ? G_SOURCE_CONTINUE
                                                                               : G_SOURCE_REMOVE;
                    },
                    waiting, +[](gpointer data) { delete static_cast<std::function<bool()> *>(data); });
            },
    });
}
