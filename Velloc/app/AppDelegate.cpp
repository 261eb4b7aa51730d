#include "Velloc/app/AppDelegate.h"

#include "Velloc/report/findings/FileAccessProblem.h"
#include "Velloc/report/findings/ReportFailure.h"
#include "platform/Logger.h"

namespace velloc::app {
namespace {

namespace fs = std::filesystem;
constexpr const char *logCategory = "main";

// The first path the file chooser gave, when it gave one.
std::optional<fs::path> firstChoice(const std::optional<std::vector<fs::path>> &chosen) {
    if (!chosen || chosen->empty())
        return std::nullopt;
    return chosen->front();
}

void refuse(const fs::path &file) {
    platform::log(logCategory, platform::LogLevel::error,
                  "ignored " + file.filename().string() + ": not a regular file given by an absolute path");
}

} // namespace

void AppDelegate::applicationDidFinishLaunching() {
    env_.window.setTitle("Velloc");
    // Closing the report window ends the application, whatever else is open.
    env_.window.onClose = [quit = env_.quit] {
        if (quit)
            quit();
    };
    webViewController_ = std::make_unique<WebViewController>(env_);
    if (env_.services.hintBanner) {
        quickLookHint_ = std::make_unique<QuickLookHintTitlebarController>(*env_.services.hintBanner, [this] {
            if (showPreferences)
                showPreferences();
        });
        // A report from the preview while its auto-close is off offers the
        // banner; the banner itself shows at most once per user.
        webViewController_->handoff().onWhileAutoCloseOff = [hint = quickLookHint_.get()] {
            hint->showOnce();
        };
    }
    webViewController_->viewDidAppear();
    env_.workspace.activate();
    std::vector<OpenRequest> pending = std::move(pendingOpenURLs_);
    pendingOpenURLs_.clear();
    for (const auto &request : pending)
        openReportFile(request);
}

void AppDelegate::handleIncomingURLs(const std::vector<std::string> &texts) {
    for (const auto &text : texts) {
        auto incoming = parseIncomingURL(text);
        if (!incoming || !incoming->isFile)
            continue;
        if (!webViewController_)
            pendingOpenURLs_.push_back(incoming->request);
        else
            openReportFile(incoming->request);
    }
}

void AppDelegate::handleIncomingURLs(const std::vector<fs::path> &files) {
    std::vector<std::string> texts;
    for (const auto &file : files)
        texts.push_back(file.string());
    handleIncomingURLs(texts);
}

RememberedAccess &AppDelegate::access() {
    if (opening_.access)
        return *opening_.access;
    if (!defaultAccess_)
        defaultAccess_ = std::make_unique<AccessGrants>();
    return *defaultAccess_;
}

void AppDelegate::presentOpenPanel() {
    if (!env_.services.panels)
        return;
    platform::OpenPanelOptions options;
    options.title = "Open";
    options.allowedExtensions = {"aaf"};
    env_.services.panels->runOpenPanel(options, [this](const std::optional<std::vector<fs::path>> &chosen) {
        finishOpenPanel(firstChoice(chosen));
    });
}

void AppDelegate::finishOpenPanel(const std::optional<fs::path> &choice) {
    if (!choice || !webViewController_)
        return;
    if (!isOpenableFile(*choice)) {
        refuse(*choice);
        return;
    }
    webViewController_->openReport(OpenRequest{*choice, std::nullopt, false});
}

void AppDelegate::openReportFile(const OpenRequest &request) {
    if (!webViewController_)
        return;
    // The file is looked at once, and what that look finds is what the
    // person is told. A file that is there to read opens (a regular file of
    // any kind: the report says what it is); one this account cannot read
    // opens through remembered access when a grant leads to a file it can.
    RememberedAccess &grants = access();
    const FileAccessProblem problem = grants.lookAt(request.url);
    if (problem == FileAccessProblem::none) {
        if (!request.url.is_absolute()) {
            refuse(request.url);
            return;
        }
        webViewController_->openReport(request);
        return;
    }
    // A folder or a device is what the path names, whoever reads it.
    const bool whatItIs =
        problem == FileAccessProblem::folder || problem == FileAccessProblem::notRegularFile;
    if (auto granted = whatItIs ? std::nullopt : grants.resolveRememberedAccess(request.url)) {
        if (!isOpenableFile(*granted)) {
            refuse(*granted);
            return;
        }
        if (grants.isSameFile(*granted, request.url)) {
            webViewController_->openReport(OpenRequest{*granted, request.handoff, request.viaQuickLook});
            return;
        }
        if (request.handoff)
            platform::log(logCategory, platform::LogLevel::info,
                          "quicklook-close authority dropped: the remembered file is not the previewed one");
        webViewController_->openReport(OpenRequest{*granted, std::nullopt, false});
        return;
    }
    // A file chooser cannot grant a permission the file's owner withheld on
    // this desktop, so the person is told why the file cannot be read and
    // what would help instead.
    tellWhyNotOpened(request.url, problem);
}

void AppDelegate::tellWhyNotOpened(const fs::path &file, FileAccessProblem problem) {
    // The words are the failure table's, the same the window's page uses.
    const ReportFailureAlert words =
        reportFailureAlert(ReportFailure{fileFailureKind(problem), {}, {}}, file);
    platform::Alert alert;
    alert.style = platform::Alert::Style::warning;
    alert.messageText = words.title;
    alert.informativeText = words.text;
    platform::log(logCategory, platform::LogLevel::error,
                  "could not open " + file.filename().string() + ": " + fileAccessProblemWords(problem));
    if (env_.services.alerts)
        env_.services.alerts->show(alert, nullptr);
}

} // namespace velloc::app
