#include "Velloc/app/AppDelegate.h"

#include "Velloc/report/findings/FileAccessProblem.h"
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
    // A file that is there to read must be a regular file (of any kind: the
    // report says what it is); an unreadable one is checked again once
    // access to it is had.
    RememberedAccess &grants = access();
    if (grants.isReadable(request.url)) {
        if (!isOpenableFile(request.url)) {
            tellWhyNotOpened(request.url, fileAccessProblem(request.url));
            return;
        }
        webViewController_->openReport(request);
        return;
    }
    if (auto granted = grants.resolveRememberedAccess(request.url)) {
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
    // what would help instead. The access check has said this account may not
    // read it; where a second look finds nothing in the way, that answer holds.
    FileAccessProblem problem =
        isMissingFile(request.url) ? FileAccessProblem::missing : fileAccessProblem(request.url);
    if (problem == FileAccessProblem::none)
        problem = FileAccessProblem::permissionDenied;
    tellWhyNotOpened(request.url, problem);
}

void AppDelegate::tellWhyNotOpened(const fs::path &file, FileAccessProblem problem) {
    const std::string name = file.filename().string();
    platform::Alert alert;
    alert.style = platform::Alert::Style::warning;
    switch (problem) {
    case FileAccessProblem::none:
        // Nothing on disk stands in the way: the path itself was refused.
        refuse(file);
        return;
    case FileAccessProblem::missing:
        // Asking for permission to read a file that is not there would only
        // mislead: the user is told it was not found.
        alert.messageText = "Velloc can’t find “" + name + "”";
        alert.informativeText = "There is no file at " + file.string() +
                                ". It may have been moved, renamed or deleted, or the drive or share that "
                                "held it is not connected.";
        break;
    case FileAccessProblem::permissionDenied:
        alert.messageText = "Velloc can’t read “" + name + "”";
        alert.informativeText = "You don’t have permission to read it. Ask its owner to let you read it, or "
                                "check the file’s permissions in the file manager.";
        break;
    case FileAccessProblem::folder:
        alert.messageText = "“" + name + "” is a folder, not an AAF file";
        alert.informativeText = "Velloc opens one AAF file at a time. Open the AAF file inside the folder.";
        break;
    case FileAccessProblem::notRegularFile:
        alert.messageText = "“" + name + "” is not a file Velloc can open";
        alert.informativeText = "It is a device, a pipe or a socket, not an AAF file.";
        break;
    case FileAccessProblem::unreadable:
        alert.messageText = "Velloc can’t read “" + name + "”";
        alert.informativeText =
            "This computer could not read it. Check that the drive or share that holds it "
            "is connected, then open it again.";
        break;
    }
    platform::log(logCategory, platform::LogLevel::error,
                  "could not open " + name + ": " + fileAccessProblemWords(problem));
    if (env_.services.alerts)
        env_.services.alerts->show(alert, nullptr);
}

} // namespace velloc::app
