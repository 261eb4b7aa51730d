// The preview: a quick look at one AAF file, with a link that hands the file
// to the application. This build has the headless backing only.
//
//   velloc-preview --headless --dump [--resources DIR] FILE.aaf
//
// The dump prints what the preview shows once it has settled (the placeholder's
// status, or the page's visible text) and every statement sent to the page,
// in order, each followed by one empty line. Exit status 0 when the report was
// shown, 2 when the preview became unavailable.
#include "Velloc/VellocVersion.h"
#include "Velloc/media/LinkedMediaScope.h"
#include "Velloc/media/MediaCheckRun.h"
#include "platform/Logger.h"
#include "quicklook-close/CloseProtocol.h"
#include "quicklook-close/RuntimeSignals.h"
#include "quicklook-preview/CloseHandoff.h"
#include "quicklook-preview/HeadlessPreviewPage.h"
#include "quicklook-preview/PreviewController.h"

#include <iostream>

namespace {

const char *const usageText = "usage: velloc-preview --headless --dump [--resources DIR] FILE.aaf\n";

bool hasPage(const std::filesystem::path &root) {
    std::error_code error;
    return std::filesystem::is_regular_file(root / "WebUI" / "index.html", error);
}

// The page resources: the folder given, else beside the program, else the
// source tree this program was built from.
std::filesystem::path resourceRoot(const std::optional<std::filesystem::path> &given) {
    if (given)
        return *given;
    const std::filesystem::path beside = velloc::platform::FolderResources::besideExecutable();
    if (hasPage(beside))
        return beside;
#ifdef VELLOC_PREVIEW_SOURCE_RESOURCES
    if (hasPage(VELLOC_PREVIEW_SOURCE_RESOURCES))
        return VELLOC_PREVIEW_SOURCE_RESOURCES;
#endif
    return beside;
}

std::filesystem::path executableFolder() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path(error) : executable.parent_path();
}

} // namespace

int main(int argc, char **argv) {
    bool headless = false;
    bool dump = false;
    std::optional<std::filesystem::path> resourcesFolder;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--headless")
            headless = true;
        else if (argument == "--dump")
            dump = true;
        else if (argument == "--resources" && i + 1 < argc)
            resourcesFolder = argv[++i];
        else if (argument == "--") {
            for (++i; i < argc; ++i)
                files.emplace_back(argv[i]);
        } else if (argument.rfind("-", 0) == 0) {
            std::cerr << "velloc-preview: unknown option " << argument << "\n" << usageText;
            return 1;
        } else
            files.emplace_back(argument);
    }
    if (!headless || !dump) {
        std::cerr << "velloc-preview: this build has no desktop backing; run it with --headless --dump\n"
                  << usageText;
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

    using namespace velloc;
    platform::SteadyClock clock;
    platform::MainQueue queue(clock);
    platform::ThreadBackgroundWork background;
    preview::HeadlessPreviewWebView webView(queue);
    preview::HeadlessPreviewSurface surface(queue);
    preview::LinuxPreviewWorkspace workspace;
    const platform::FolderResources resources(resourceRoot(resourcesFolder), std::string(vellocVersion));
    const std::filesystem::path application = executableFolder() / "velloc";

    std::vector<std::string> statements;
    bool applied = false;
    webView.onStatement = [&](const std::string &statement) {
        statements.push_back(statement);
        if (statement.rfind("window.applyMediaCheck && window.applyMediaCheck(", 0) == 0)
            applied = true;
    };

    if (auto transport = DarwinSignal::RuntimeSignalTransport::create())
        DarwinSignal::installTransport(transport);
    const std::filesystem::path helper = preview::helperProgramBeside(executableFolder());
    // The one coordinator of this process.
    preview::QuickLookCloseHandoff handoff(preview::HandoffEnvironment{
        .queue = queue,
        .clock = clock,
        .readAutoCloseEnabled = [] { return std::optional<bool>(QuickLookClose::autoCloseEnabled()); },
        .drawNonce = &QuickLookClose::drawNonce,
        .helperIsRunning = [helper] { return preview::isProgramRunning(helper); },
        .launchHelper =
            [helper](std::function<void(std::optional<std::string>)> completion) {
                preview::launchProgram(helper, completion);
            },
        .lastIssuedRequestID = [] { return preview::processPreviewRequestIDs().last(); },
    });

    const bool openInApp = preview::handoffIsPossible(workspace, application);
    const preview::PreviewBuildSteps steps = preview::standardBuildSteps(resources, openInApp);
    preview::PreviewEnvironment environment{
        .queue = queue,
        .background = background,
        .webView = webView,
        .surface = surface,
        .workspace = workspace,
        .build = [&steps](const ReportRequest &request) { return preview::buildPreviewPage(request, steps); },
        .readFolderOnly = [] { return readLinkedMediaFolderOnly(); },
        .mountRoot = defaultMountRoot(),
        .containingApplication = application,
        .beginHandoff =
            [&handoff](const ReportRequest &request, preview::HandoffOperations operations) {
                handoff.beginHandoff(request, std::move(operations));
            },
    };
    preview::PreviewController controller(std::move(environment));

    // The run settles when the check's result is applied, when the report is
    // shown without media to check, or when the preview is unavailable.
    auto settledCheck = std::make_shared<std::function<void()>>();
    *settledCheck = [&] {
        if (surface.status == preview::unavailableText) {
            queue.quit();
            return;
        }
        if (surface.placeholderHidden && controller.reportRendered() &&
            (applied || !controller.mediaCheckRunning())) {
            queue.quit();
            return;
        }
        queue.schedule(0.05, *settledCheck);
    };
    controller.preparePreview(file, nullptr);
    controller.viewWillAppear();
    queue.schedule(0.05, *settledCheck);
    queue.run();

    if (surface.status == preview::unavailableText && !surface.placeholderHidden)
        std::cout << "placeholder: " << surface.status << "\n";
    else
        std::cout << "page:\n" << preview::visiblePageText(webView.pageHTML());
    std::cout << "statements:\n";
    for (const auto &statement : statements)
        std::cout << statement << "\n\n";
    return surface.placeholderHidden ? 0 : 2;
}
