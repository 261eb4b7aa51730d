// The preview window of velloc-preview on one file for tests/e2e/preview.sh.
// Once the report is shown, it follows the page's own "Open in Velloc" link as
// a click would, so the hand-off runs from the page's message through the
// preview's routes, and it keeps the window open until it is ended.
//
//   preview-open-driver PROGRAM_FOLDER RESOURCE_ROOT FILE.aaf
//
// PROGRAM_FOLDER holds the velloc program the file is handed to.
#include "Velloc/VellocVersion.h"
#include "quicklook-preview/gtk/GtkPreviewWindow.h"

#include <iostream>

int main(int argc, char **argv) {
    if (argc != 4) {
        std::cerr << "usage: preview-open-driver PROGRAM_FOLDER RESOURCE_ROOT FILE.aaf\n";
        return 1;
    }
    using namespace velloc;
    const platform::FolderResources resources(argv[2], std::string(vellocVersion));
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(argv[3], error);
    if (error)
        return 1;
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
            [followLink](platform::WebView &view) {
                view.evaluate(followLink, [](const platform::ScriptResult &result) {
                    const bool followed =
                        result.value && result.value->is_boolean() && result.value->get<bool>();
                    std::cerr << (followed ? "driver: followed Open in Velloc\n"
                                           : "driver: the page has no Open in Velloc link\n");
                });
            },
    });
}
