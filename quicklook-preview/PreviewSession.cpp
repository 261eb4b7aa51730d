/*
 * Wires the parts of one preview together and tells when it has come to rest. The constructor puts
 * a recording view and a tracking surface between the host's objects and the controller, then
 * makes the hand-off coordinator, the build steps and, last, the controller that is given them.
 * Scripts pass through the recording view to the host's view, and navigation events come back
 * through the hooks it sets there. Settling is found by polling the controller's state on the
 * queue.
 */
#include "quicklook-preview/PreviewSession.h"

#include "Velloc/media/MediaCheckRun.h"
#include "Velloc/settings/LinkedMediaScope.h"
#include "platform/Logger.h"
#include "platform/ProgramStart.h"
#include "quicklook-close/CloseProtocol.h"
#include "quicklook-close/RuntimeSignals.h"

namespace velloc::preview {
namespace {

// Seconds between two settling checks, and also the amount each check takes off the limit. The
// limit therefore counts scheduled delays, not clock time, and a busy queue stretches the real
// wait.
constexpr double settleInterval = 0.05;

} // namespace

platform::NavigationPolicy previewNavigationPolicy(const platform::NavigationAction &action) {
    if (action.linkActivated || action.opensWindow)
        return platform::NavigationPolicy::cancel;
    // The match is on the whole address or on the prefix with its "#", so "about:blank#clips" is
    // allowed while "about:blankx" and any file or web address are cancelled.
    const std::string &url = action.url;
    return url == "about:blank" || url.rfind("about:blank#", 0) == 0 ? platform::NavigationPolicy::allow
                                                                     : platform::NavigationPolicy::cancel;
}

// The lambdas look up this view's hooks when an event arrives, so an owner may set or replace them
// after construction. With no decision hook set, navigation is allowed.
RecordingWebView::RecordingWebView(platform::WebView &inner) : inner_(inner) {
    // The owner sets its hooks on this view; the inner view's lead here.
    inner_.decideNavigation = [this](const platform::NavigationAction &action) {
        return decideNavigation ? decideNavigation(action) : platform::NavigationPolicy::allow;
    };
    inner_.didFinishNavigation = [this] {
        if (didFinishNavigation)
            didFinishNavigation();
    };
    inner_.didFailNavigation = [this](const std::string &description) {
        if (didFailNavigation)
            didFailNavigation(description);
    };
}

// The hooks capture this object, and the inner view belongs to someone else and can outlive it;
// clearing them keeps a late event from reaching a destroyed view.
RecordingWebView::~RecordingWebView() {
    inner_.decideNavigation = nullptr;
    inner_.didFinishNavigation = nullptr;
    inner_.didFailNavigation = nullptr;
}

void RecordingWebView::loadFile(const std::filesystem::path &file,
                                const std::filesystem::path &readAccessFolder) {
    inner_.loadFile(file, readAccessFolder);
}

void RecordingWebView::loadHTML(const std::string &html) {
    inner_.loadHTML(html);
}

// Calls handed over with the page are not added to `statements`; only evaluate() and call()
// record.
void RecordingWebView::loadPage(const std::string &html, const std::vector<platform::PageCall> &calls) {
    inner_.loadPage(html, calls);
}

void RecordingWebView::call(const platform::PageCall &call,
                            std::function<void(const platform::ScriptResult &)> completion) {
    // Recorded before it is forwarded, so a completion that runs at once already finds its own
    // statement in the list.
    statements.push_back(call.script());
    inner_.call(call, std::move(completion));
}

void RecordingWebView::evaluate(const std::string &statement,
                                std::function<void(const platform::ScriptResult &)> completion) {
    statements.push_back(statement);
    inner_.evaluate(statement, std::move(completion));
}

void RecordingWebView::addScriptMessageHandler(const std::string &name, MessageHandler handler) {
    inner_.addScriptMessageHandler(name, std::move(handler));
}

void RecordingWebView::addDocumentStartScript(const std::string &script) {
    inner_.addDocumentStartScript(script);
}

void RecordingWebView::print(const platform::PrintSettings &settings, std::function<void(bool)> completion) {
    inner_.print(settings, std::move(completion));
}

void TrackingSurface::showPlaceholder(const std::string &text, bool spinning) {
    status = text;
    placeholderHidden = false;
    inner_.showPlaceholder(text, spinning);
}

// This is the only place that sets the flag, so a reveal alone does not count as a shown report.
// `status` keeps the last placeholder text.
void TrackingSurface::hidePlaceholder() {
    placeholderHidden = true;
    inner_.hidePlaceholder();
}

PreviewSession::PreviewSession(const PreviewSessionHost &host)
    : queue_(host.queue), webView_(host.webView), surface_(host.surface) {
    // Set on the recording view, whose hook on the host's view leads here.
    webView_.decideNavigation = previewNavigationPolicy;
    if (auto transport = DarwinSignal::RuntimeSignalTransport::create())
        DarwinSignal::installTransport(transport);
    const std::filesystem::path application = host.programFolder / "velloc";
    const std::filesystem::path helper = helperProgramBeside(host.programFolder);
    // The one coordinator of this process.
    handoff_ = std::make_unique<QuickLookCloseHandoff>(HandoffEnvironment{
        .queue = host.queue,
        .clock = host.clock,
        .readAutoCloseEnabled = [] { return std::optional<bool>(QuickLookClose::autoCloseEnabled()); },
        .drawNonce = &QuickLookClose::drawNonce,
        .helperIsRunning = [helper] { return isProgramRunning(helper); },
        .launchHelper =
            [helper](std::function<void(std::optional<std::string>)> completion) {
                completion(platform::startProgram({helper.string()}));
            },
        .lastIssuedRequestID = [] { return processReportRequestCounter().last(); },
    });

    // Asked once, so every page this session builds with the standard steps is told the same
    // answer.
    const bool openInApp = handoffIsPossible(workspace_, application);
    // The steps keep a reference to the host's resources, which must therefore outlive the
    // session's builds.
    steps_ = standardBuildSteps(host.resources, openInApp);
    QuickLookCloseHandoff &handoff = *handoff_;
    // A build supplied by the host takes precedence. The standard one reads `steps_` through this
    // session, so it may run only while the session exists.
    PreviewEnvironment environment{
        .queue = host.queue,
        .background = host.background,
        .webView = webView_,
        .surface = surface_,
        .workspace = workspace_,
        .build = host.build
                     ? host.build
                     : [this](const ReportRequest &request) { return buildPreviewPage(request, steps_); },
        .readFolderOnly = [] { return readLinkedMediaFolderOnly(); },
        .mountRoot = defaultMountRoot(),
        .containingApplication = application,
        .beginHandoff =
            [&handoff](const ReportRequest &request, HandoffOperations operations) {
                handoff.beginHandoff(request, std::move(operations));
            },
    };
    controller_ = std::make_unique<PreviewController>(std::move(environment));
}

// Members go in reverse order of declaration: `alive_` first, which turns queued settling checks
// into no-ops, then the controller, before the coordinator, workspace, surface and view it was
// given.
PreviewSession::~PreviewSession() = default;

bool PreviewSession::settled() const {
    switch (controller_->state()) {
    case PreviewState::unavailable:
        return true;
    case PreviewState::reading:
        return false;
    case PreviewState::shown:
        break;
    }
    // A check's result is handed to the page as the check ends.
    return controller_->reportRendered() && !controller_->mediaCheckRunning();
}

void PreviewSession::whenSettled(std::function<void()> then, double limitSeconds) {
    std::weak_ptr<bool> alive = alive_;
    // The first check comes one interval later, so `then` is not called from inside this call even
    // when the preview has already settled.
    queue_.schedule(settleInterval, [this, alive, limitSeconds, then = std::move(then)]() mutable {
        // Tested before any member is touched; if the session has gone, `then` is dropped without
        // being called.
        if (alive.expired())
            return;
        if (settled()) {
            then();
            return;
        }
        // Settling is tested before the limit, so a preview that settles on the last check does
        // not count as given up. With a limit of 0.1, the first check leaves 0.05 and schedules
        // another; the second leaves 0 and gives up.
        const double left = limitSeconds - settleInterval;
        if (left <= 0) {
            // Set before `then` runs so that it can ask gaveUp().
            gaveUp_ = true;
            platform::log(logCategory, platform::LogLevel::error,
                          "the preview did not settle; ending with what it shows");
            then();
            return;
        }
        whenSettled(std::move(then), left);
    });
}

} // namespace velloc::preview
