// The preview: a quick look at one AAF file, with a link that hands the file
// to the application.
//
//   velloc-preview FILE.aaf
//   velloc-preview --dump [--resources DIR] FILE.aaf
//   velloc-preview --headless --dump [--resources DIR] FILE.aaf
//   velloc-preview --help | --version
//
// Without --headless the preview is a window on the desktop (where this build
// has one), open until it is closed. The dump prints what the preview shows
// once it has settled (the placeholder's status, or the page's visible text)
// and every statement sent to the page, in order, each followed by one empty
// line, and ends. In the window the visible text is the page's as the web
// engine renders it; the headless run has no engine and prints the text the
// page holds before its script runs. Exit status 0 when the report was shown,
// 2 when the preview became unavailable or did not settle.
#include "Velloc/VellocVersion.h"
#include "platform/DefaultsStore.h"
#include "quicklook-preview/HeadlessPreviewPage.h"
#include "quicklook-preview/HeadlessPreviewSurface.h"
#include "quicklook-preview/PreviewSession.h"
#include "tools/terminal/StandardOptions.h"
#ifdef VELLOC_PREVIEW_HAS_GTK
#include "quicklook-preview/gtk/GtkPreviewWindow.h"
#endif

#include <cctype>
#include <iostream>

namespace {

const char *const usageText =
    "usage: velloc-preview [--dump] [--resources DIR] FILE.aaf\n"
    "       velloc-preview --headless --dump [--resources DIR] FILE.aaf\n"
    "launch arguments: -VellocQLHandoffProbe YES opens the file in Velloc once shown\n";

bool hasPage(const std::filesystem::path &root) {
    std::error_code error;
    return std::filesystem::is_regular_file(root / "WebUI" / "index.html", error);
}

// The page resources: the folder given, else the running program's (beside it
// in a build tree, the data folder once installed), else the page made from the
// sources in the tree this program was built in.
std::filesystem::path resourceRoot(const std::optional<std::filesystem::path> &given) {
    if (given)
        return *given;
    const std::filesystem::path own = velloc::platform::FolderResources::ofRunningProgram();
    if (hasPage(own))
        return own;
#ifdef VELLOC_PREVIEW_SOURCE_RESOURCES
    if (hasPage(VELLOC_PREVIEW_SOURCE_RESOURCES))
        return VELLOC_PREVIEW_SOURCE_RESOURCES;
#endif
    return own;
}

std::filesystem::path executableFolder() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path(error) : executable.parent_path();
}

int runHeadless(const std::filesystem::path &file, const velloc::platform::Resources &resources) {
    using namespace velloc;
    platform::SteadyClock clock;
    platform::MainQueue queue(clock);
    platform::ThreadBackgroundWork background;
    preview::HeadlessPreviewWebView webView(queue);
    preview::HeadlessPreviewSurface surface(queue);
    preview::PreviewSession session(preview::PreviewSessionHost{
        .queue = queue,
        .clock = clock,
        .background = background,
        .webView = webView,
        .surface = surface,
        .resources = resources,
        .programFolder = executableFolder(),
    });
    session.whenSettled([&queue] { queue.quit(); });
    session.controller().preparePreview(file, nullptr);
    session.controller().viewWillAppear();
    session.controller().viewDidAppear();
    queue.run();

    if (session.controller().state() == preview::PreviewState::unavailable)
        std::cout << "placeholder: " << surface.status << "\n";
    else
        std::cout << "page:\n" << preview::visiblePageText(webView.pageHTML());
    std::cout << "statements:\n";
    for (const auto &statement : session.statements())
        std::cout << statement << "\n\n";
    return surface.placeholderHidden && !session.gaveUp() ? 0 : 2;
}

} // namespace

int main(int argc, char **argv) {
    bool headless = false;
    bool dump = false;
    std::optional<std::filesystem::path> resourcesFolder;
    std::vector<std::filesystem::path> files;
    std::vector<std::string> launchArguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // "-Name value": a launch-argument default (a test hook such as
        // -VellocQLHandoffProbe YES), read through the preview's defaults.
        const bool isName = argument.size() >= 2 && argument[0] == '-' &&
                            std::isalpha(static_cast<unsigned char>(argument[1])) && argument != "-h";
        if (isName && i + 1 < argc) {
            launchArguments.push_back(argument);
            launchArguments.push_back(argv[++i]);
        } else if (argument == "--headless")
            headless = true;
        else if (argument == "--dump")
            dump = true;
        else if (argument == "--resources" && i + 1 < argc)
            resourcesFolder = argv[++i];
        else if (argument == "--") {
            for (++i; i < argc; ++i)
                files.emplace_back(argv[i]);
        } else if (const auto option = velloc::standardOption(argument)) {
            return velloc::answerStandardOption(*option, velloc::helpText(usageText, "velloc-preview"),
                                                "velloc-preview", velloc::vellocVersion);
        } else if (argument.rfind("-", 0) == 0) {
            std::cerr << "velloc-preview: unknown option " << argument << "\n" << usageText;
            return 1;
        } else
            files.emplace_back(argument);
    }
    velloc::setLaunchArguments(launchArguments);
    if (headless && !dump) {
        std::cerr << "velloc-preview: --headless needs --dump\n" << usageText;
        return 1;
    }
    if (files.size() != 1) {
        std::cerr << usageText;
        return 1;
    }
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(files.front(), error);
    if (error) {
        std::cerr << "velloc-preview: cannot resolve " << files.front() << "\n";
        return 1;
    }

    const velloc::platform::FolderResources resources(resourceRoot(resourcesFolder),
                                                      std::string(velloc::vellocVersion));
    if (headless)
        return runHeadless(file, resources);
#ifdef VELLOC_PREVIEW_HAS_GTK
    return velloc::preview::gtk::runPreviewWindow({
        .file = file,
        .resources = resources,
        .programFolder = executableFolder(),
        .dump = dump,
    });
#else
    std::cerr << "velloc-preview: this build has no desktop backing; run it with --headless --dump\n"
              << usageText;
    return 1;
#endif
}
