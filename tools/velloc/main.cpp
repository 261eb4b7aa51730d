// The application. Built with GTK 4 and WebKitGTK it runs on the desktop:
//
//   velloc [FILE.aaf ...] [-Name value ...]
//
// (a second velloc hands its files to the one already running). The headless
// backing runs the whole report window without a display, for tests, CI and
// terminals:
//
//   velloc --headless [--script-log PATH|-] FILE.aaf|velloc://open?path=…
//     [-VellocExportPDFTo PATH] [-VellocPaperSize a4|letter] [-Name value ...]
//   velloc --headless --dump-settings   (the Settings window as text)
//   velloc --help | -h | --version
//
// "-Name value" pairs are launch arguments; they are taken out of the command
// line before anything else reads it. The script log gets every statement
// sent to the page, in order, each followed by one empty line. The run ends
// once the report is shown and its linked media check has reached the page
// (exit status 0), or an error is shown in its place (exit status 2); with
// -VellocExportPDFTo it ends when the export's print has, with status 0 only
// when the PDF was written.
#include "Velloc/VellocVersion.h"
#include "Velloc/app/AppDelegate.h"
#include "Velloc/session/HeadlessReportPage.h"
#include "Velloc/settings/SettingsView.h"
#include "platform/Headless.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "quicklook-close/RuntimeSignals.h"
#include "tools/terminal/ErrorText.h"
#include "tools/terminal/StandardOptions.h"
#include "tools/velloc/DesktopApplication.h"

#include <fstream>
#include <iostream>

namespace {

const char *const usageText =
    "usage: velloc [FILE.aaf ...] [-Name value ...]\n"
    "       velloc -VellocExportPDFTo PATH [-VellocPaperSize a4|letter] FILE.aaf\n"
    "       velloc --headless [--script-log PATH|-] FILE.aaf|velloc://open?path=... [-Name value ...]\n"
    "       velloc --headless --dump-settings\n"
    "launch arguments:\n"
    "  -VellocExportPDFTo PATH     write the report as a PDF at PATH (inside the home folder) and\n"
    "    quit, with status 0 only when the PDF was written\n"
    "  -VellocPaperSize a4|letter  the PDF's paper (else the locale's default)\n";

// The installed resources, with the headless page standing in for a report
// page that is not installed (the headless run needs no page of its own).
class HeadlessResources : public velloc::platform::Resources {
  public:
    explicit HeadlessResources(velloc::platform::FolderResources installed)
        : installed_(std::move(installed)) {}
    std::optional<std::filesystem::path> resource(const std::string &relativePath) const override {
        auto found = installed_.resource(relativePath);
        if (!found && relativePath == "WebUI/index.html")
            return velloc::platform::HeadlessWebView::standInPage();
        return found;
    }
    std::filesystem::path webUIFolder() const override { return installed_.webUIFolder(); }
    std::optional<std::string> version() const override { return installed_.version(); }

  private:
    velloc::platform::FolderResources installed_;
};

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    velloc::app::LaunchArguments launch = velloc::app::LaunchArguments::take(arguments);
    // A relative export path names a file in the folder velloc was started
    // in, as for every command-line program, whatever runs the export.
    std::error_code folderError;
    launch.makePathAbsolute("VellocExportPDFTo", std::filesystem::current_path(folderError));

    bool headless = false;
    bool dumpSettings = false;
    std::optional<std::string> scriptLog;
    std::vector<std::string> files;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (argument == "--headless")
            headless = true;
        else if (argument == "--dump-settings")
            dumpSettings = true;
        else if (argument == "--script-log" && i + 1 < arguments.size())
            scriptLog = arguments[++i];
        else if (const auto option = velloc::standardOption(argument))
            return velloc::answerStandardOption(*option, velloc::helpText(usageText, "velloc"), "velloc",
                                                velloc::vellocVersion);
        else if (argument.size() > 1 && argument.front() == '-') {
            // "--name", or a "-Name" without its value.
            std::cerr << "velloc: unknown option " << velloc::escapedForTerminal(argument) << "\n"
                      << usageText;
            return 1;
        } else if (argument.find("://") == std::string::npos && !argument.empty() &&
                   argument.front() != '/') {
            // A path given relative to the current folder.
            std::error_code error;
            files.push_back((std::filesystem::current_path(error) / argument).lexically_normal().string());
        } else
            files.push_back(argument);
    }
    if (!headless) {
#if VELLOC_HAS_GTK
        // The window's ready and cancel signals go through the same folder as
        // the headless program's.
        if (auto signals = velloc::DarwinSignal::RuntimeSignalTransport::create())
            velloc::DarwinSignal::installTransport(signals);
        return runDesktopApplication(arguments[0], files, launch);
#else
        std::cerr << "velloc: this build has no desktop backing; run it with --headless\n" << usageText;
        return 1;
#endif
    }
    if (dumpSettings) {
        std::cout << velloc::settings::headlessSettingsText();
        return 0;
    }
    if (files.empty()) {
        std::cerr << usageText;
        return 1;
    }

    std::ofstream logFile;
    std::ostream *log = nullptr;
    if (scriptLog && *scriptLog == "-")
        log = &std::cout;
    else if (scriptLog) {
        logFile.open(*scriptLog, std::ios::binary | std::ios::trunc);
        if (!logFile) {
            std::cerr << "velloc: cannot write the script log " << *scriptLog << "\n";
            return 1;
        }
        log = &logFile;
    }

    // The preview's helper hears this process's ready and cancel signals
    // through the user's runtime folder; without it, posts fail and are logged.
    if (auto signals = velloc::DarwinSignal::RuntimeSignalTransport::create())
        velloc::DarwinSignal::installTransport(signals);

    velloc::platform::SteadyClock clock;
    velloc::platform::MainQueue queue(clock);
    velloc::platform::ThreadBackgroundWork background;
    velloc::app::HeadlessReportWebView webView(queue);
    velloc::platform::HeadlessWindow window;
    velloc::platform::HeadlessWorkspace workspace;
    velloc::platform::FolderResources installed(velloc::platform::FolderResources::ofRunningProgram(),
                                                std::string(velloc::vellocVersion));
    if (!installed.resource("WebUI/index.html"))
        std::cerr << "velloc: no WebUI/index.html beside the program; the headless page stands in\n";
    HeadlessResources resources(installed);
    if (log)
        webView.onStatement = [log](const std::string &statement) {
            *log << statement << "\n\n" << std::flush;
        };

    int status = 0;
    velloc::app::ControllerEnvironment environment{
        queue,
        background,
        webView,
        window,
        workspace,
        resources,
        launch,
        velloc::settings::SettingsStore::shared(),
        velloc::app::standardReportBuilder(std::string(velloc::vellocVersion), installed.webUIFolder()),
        [&queue] { queue.quit(); },
        velloc::platform::homeFolder(),
        nullptr,
    };
    velloc::app::AppDelegate delegate(environment);
    delegate.handleIncomingURLs(files);
    delegate.applicationDidFinishLaunching();
    velloc::app::WebViewController &controller = *delegate.webViewController();
    if (!controller.pendingURL() && !controller.requests().current) {
        std::cerr << "velloc: nothing to open (the file must be a readable regular file)\n";
        return 2;
    }
    const bool exporting = launch.stringValue("VellocExportPDFTo").value_or("") != "";
    controller.onReportShown = [&] {
        // A refused export leaves nothing to wait for: the run ends, failed.
        if (controller.printing().acceptanceExportRunning())
            return;
        if (exporting)
            status = 2;
        // The linked media check's result is part of the run.
        if (controller.mediaCheck().running())
            return;
        queue.quit();
    };
    controller.printing().onAcceptanceExportFinished = [&](bool written) { status = written ? 0 : 2; };
    controller.onMediaCheckFinished = [&] {
        if (!controller.printing().acceptanceExportRunning())
            queue.quit();
    };
    controller.onErrorShown = [&] {
        status = 2;
        queue.quit();
    };
    queue.run();
    return status;
}
