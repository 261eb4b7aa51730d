#include "Velloc/app/AppDelegate.h"

#include "platform/Logger.h"

namespace velloc::app {
namespace {

namespace fs = std::filesystem;
constexpr const char *logCategory = "main";

// The first path a panel gave, when it gave one.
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
        webViewController_->onQuickLookHandoffWhileOff = [hint = quickLookHint_.get()] { hint->showOnce(); };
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
            refuse(request.url);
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
    // Asking for permission to read a file that is not there would only
    // mislead: the user is told it was not found.
    if (isMissingFile(request.url)) {
        const std::string name = request.url.filename().string();
        platform::log(logCategory, platform::LogLevel::error, "could not open " + name + ": no such file");
        if (env_.services.alerts) {
            platform::Alert alert;
            alert.style = platform::Alert::Style::warning;
            alert.messageText = "Velloc can’t find “" + name + "”";
            alert.informativeText = "There is no file at " + request.url.string() +
                                    ". It may have been moved, renamed or deleted, or the drive that held it "
                                    "is not connected.";
            env_.services.alerts->show(alert, nullptr);
        }
        return;
    }
    if (!env_.services.panels)
        return;
    platform::OpenPanelOptions options;
    options.initialFolder = request.url.parent_path();
    options.message = "Velloc needs your permission to read “" + request.url.filename().string() +
                      "”. Choose it to open the report.";
    options.prompt = "Open";
    env_.services.panels->runOpenPanel(options,
                                       [this, request](const std::optional<std::vector<fs::path>> &chosen) {
                                           finishPermissionPanel(firstChoice(chosen), request);
                                       });
}

void AppDelegate::finishPermissionPanel(const std::optional<fs::path> &choice, const OpenRequest &requested) {
    if (!choice || !webViewController_)
        return;
    // The chosen file is opened whatever its kind.
    if (!isOpenableFile(*choice)) {
        refuse(*choice);
        return;
    }
    RememberedAccess &grants = access();
    grants.rememberAccess(*choice);
    if (grants.isSameFile(*choice, requested.url)) {
        webViewController_->openReport(OpenRequest{*choice, requested.handoff, requested.viaQuickLook});
        return;
    }
    if (requested.handoff)
        platform::log(logCategory, platform::LogLevel::info,
                      "quicklook-close authority dropped: the chosen file is not the previewed one");
    webViewController_->openReport(OpenRequest{*choice, std::nullopt, false});
}

} // namespace velloc::app
