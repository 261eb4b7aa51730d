/*
 * Drives one preview from request to visible report. preparePreview makes a request current and
 * builds its page in the background; the result returns through the main queue to
 * displayPreviewPage, which loads it, and pageDidFinishLoading starts the fade. The page's ready
 * message, separate from the load event, marks the report rendered and starts the media check,
 * while its action message begins a hand-off or opens the file. Two ids tie this together:
 * requests_.current names the newest request and displayRequestID_ the one last loaded, and late
 * answers are compared with them.
 */
#include "quicklook-preview/PreviewController.h"

#include "Velloc/report/model/ReportVocabulary.h"
#include "Velloc/session/PageCall.h"
#include "platform/DefaultsStore.h"
#include "platform/Logger.h"
#include "quicklook-close/CloseProtocol.h"

namespace velloc::preview {
namespace {

using json = nlohmann::json;
using platform::LogLevel;

void logLine(LogLevel level, const std::string &message) {
    platform::log(logCategory, level, message);
}

} // namespace

// The parameter is moved into env_ first, so the members after it must take their references and
// callbacks from env_. That works because env_ is declared before them.
PreviewController::PreviewController(PreviewEnvironment environment)
    : env_(std::move(environment)), alive_(std::make_shared<PreviewController *>(this)),
      mediaCheck_(env_.queue, env_.background, env_.webView,
                  PreviewMediaCheckInputs{
                      .run = env_.runMediaCheck,
                      .buildPayload = env_.buildMediaCheckPayload,
                      .readFolderOnly = env_.readFolderOnly,
                      .mountRoot = env_.mountRoot,
                      .isCurrent = [this](std::uint64_t id) { return isCurrent(id); },
                  }),
      appLaunch_(env_.queue, env_.workspace, env_.hostContext, env_.containingApplication,
                 [this] { showOpenInAppUnavailable(); }) {
    // The web view is not owned here and may keep these handlers after the controller is gone; the
    // weak pointer then turns each into a no-op.
    std::weak_ptr<PreviewController *> weak = alive_;
    auto handler = [weak](const std::string &name, const json &body) {
        if (auto self = weak.lock())
            (*self)->handleScriptMessage(name, body);
    };
    env_.webView.addScriptMessageHandler(page::readyMessage, handler);
    env_.webView.addScriptMessageHandler(page::actionMessage, handler);
    env_.webView.didFinishNavigation = [weak] {
        if (auto self = weak.lock())
            (*self)->pageDidFinishLoading();
    };
    env_.webView.didFailNavigation = [weak](const std::string &description) {
        if (auto self = weak.lock())
            (*self)->pageDidFailLoading(description, false);
    };
}

PreviewController::~PreviewController() {
    mediaCheck_.cancel();
}

void PreviewController::send(page::Call call) {
    app::sendToPage(env_.webView, std::move(call));
}

// The mirrored heading is blanked with each placeholder and filled again when the current report's
// ready message arrives.
void PreviewController::showPlaceholder(const std::string &status, bool spinning) {
    env_.surface.showPlaceholder(status, spinning);
    env_.webView.mirrorHeading("");
}

void PreviewController::preparePreview(const std::filesystem::path &file,
                                       const std::function<void()> &completion) {
    const auto now = env_.now ? env_.now() : std::chrono::system_clock::now();
    // Begun before the state is cleared, so that answers for the earlier request fail the id
    // comparison from here on.
    const ReportRequest request = startReportRequest(requests_, file, env_.requestCounter, now);
    reportRendered_ = false;
    state_ = PreviewState::reading;
    mediaCheck_.cancel();
    currentModel_.reset();
    // With no display id, isCurrentDisplay is false, so a late load event of the previous page
    // changes nothing while the new one is being built.
    displayRequestID_.reset();

    const std::string fileName = file.filename().string();
    env_.surface.setFileLabel(fileName);
    showPlaceholder(readingText, true);
    if (completion)
        completion();
    send(page::ClearCloseToken{});
    env_.webView.mirrorCloseToken("");
    logLine(LogLevel::info, "perf placeholder-shown " + fileName);

    std::weak_ptr<PreviewController *> weak = alive_;
    platform::MainQueue &queue = env_.queue;
    // The build function is copied out, so the background work reads nothing from the controller,
    // which may be destroyed meanwhile.
    auto build = env_.build;
    env_.background.run([weak, &queue, build, request] {
        std::optional<PreviewPage> page;
        ReportFailure failure;
        // An exception must not leave the background work. It becomes a failure value instead, and
        // an empty page tells the posted step to take the failure path.
        try {
            page = build(request);
        } catch (const std::exception &error) {
            failure = reportFailureOf(error);
        } catch (...) {
            failure.description = "an unknown error";
        }
        queue.post([weak, request, page = std::move(page), failure = std::move(failure)]() mutable {
            auto self = weak.lock();
            if (!self)
                return;
            if (page)
                (*self)->displayPreviewPage(request, std::move(*page));
            else
                (*self)->buildFailed(request, failure);
        });
    });
}

void PreviewController::displayPreviewPage(const ReportRequest &request, PreviewPage page) {
    if (!requests_.current || requests_.current->id != request.id)
        return;
    // Set before loadPage, so that the load's events already find the id they are checked against.
    displayRequestID_ = request.id;
    std::string html = std::move(page.html);
    // Shared ownership lets a media check keep this model alive after a newer request has reset
    // currentModel_.
    currentModel_ = std::make_shared<const ReportModel>(std::move(page.model));
    env_.webView.loadPage(html, {app::pageCall(std::move(page.render))});
}

// The request stays current, but clearing the display id makes later load events and a fade still
// running do nothing, so they cannot bring back the page over this status.
void PreviewController::resetToUnavailable(ReportFailureKind why) {
    reportRendered_ = false;
    displayRequestID_.reset();
    state_ = PreviewState::unavailable;
    // Opening the file in Velloc would meet the same wall, so the status says
    // what stands in the way where it can.
    showPlaceholder(reportFailureStatus(why), false);
}

void PreviewController::buildFailed(const ReportRequest &request, const ReportFailure &failure) {
    logLine(LogLevel::error,
            "AAF preview failed for " + request.url.filename().string() + ": " + failure.description);
    // A failure of a superseded request is logged above but leaves the newer preview as it is.
    if (requests_.current && requests_.current->id == request.id)
        resetToUnavailable(failure.kind);
}

bool PreviewController::isCurrent(std::uint64_t requestID) const {
    return requests_.current && requests_.current->id == requestID;
}

// The web view names no navigation, so the page that finished or failed is the
// one for the request last handed to it.
bool PreviewController::isCurrentDisplay() const {
    return displayRequestID_ && requests_.current && requests_.current->id == *displayRequestID_;
}

void PreviewController::pageDidFinishLoading() {
    if (!isCurrentDisplay()) {
        logLine(LogLevel::info, "QL: ignoring didFinish for a superseded preview");
        return;
    }
    // Copied by value, since displayRequestID_ may be reset or changed before the fade ends.
    const std::uint64_t shown = *displayRequestID_;
    std::weak_ptr<PreviewController *> weak = alive_;
    env_.surface.reveal(revealSeconds, [weak, shown] {
        auto self = weak.lock();
        if (!self)
            return;
        PreviewController &controller = **self;
        // Checked again because the preview can change during the fade. If request 8 begins while
        // 7 fades in, the display id is empty, which compares unequal to 7, and the placeholder of
        // 8 stays up.
        if (controller.displayRequestID_ == shown && controller.requests_.current &&
            controller.requests_.current->id == shown) {
            controller.state_ = PreviewState::shown;
            controller.env_.surface.hidePlaceholder();
        }
    });
}

// The provisional flag changes the log text alone; either kind of failure resets the preview if
// its page is the current one.
void PreviewController::pageDidFailLoading(const std::string &description, bool provisional) {
    logLine(LogLevel::error, std::string(provisional ? "QuickLook web provisional navigation failed: "
                                                     : "QuickLook web navigation failed: ") +
                                 description);
    if (isCurrentDisplay())
        resetToUnavailable();
}

void PreviewController::webContentProcessDidTerminate() {
    logLine(LogLevel::error, "QuickLook WebContent process terminated");
    resetToUnavailable();
}

// The page's close token and its mirror are cleared as a pair here, so the mirror does not keep
// showing a token the page was told to drop.
void PreviewController::viewWillAppear() {
    send(page::ExpandAllSections{});
    send(page::ClearCloseToken{});
    env_.webView.mirrorCloseToken("");
}

void PreviewController::viewDidAppear() {
    // The test hook: every appearance with a file opens the application
    // once, as a click would without close authority.
    auto defaults = DefaultsStore::open(std::string(previewDefaultsDomain));
    // An absent setting counts as false, and without a current request there is no file to open.
    if (defaults && defaults->boolValue(std::string(handoffProbeKey)).value_or(false) && requests_.current) {
        logLine(LogLevel::info, "QL: handoff probe firing");
        openInApp(requests_.current->url, std::nullopt);
    }
}

void PreviewController::viewDidDisappear() {
    mediaCheck_.cancel();
    send(page::ClearCloseToken{});
    env_.webView.mirrorCloseToken("");
}

void PreviewController::handleScriptMessage(const std::string &name, const json &body) {
    const page::PageMessage message = page::readPageMessage(name, body);
    if (message.kind == page::PageMessage::Kind::action) {
        // A click counts only with the current request's id; one from a page already superseded
        // would otherwise open the newer file.
        if (!requests_.current || requests_.current->id != message.requestID || message.action != "openInApp")
            return;
        const ReportRequest request = *requests_.current;
        HandoffOperations operations = handoffOperations(request);
        if (env_.beginHandoff)
            env_.beginHandoff(request, std::move(operations));
        else
            operations.open(std::nullopt);
    } else if (message.kind == page::PageMessage::Kind::ready) {
        logLine(LogLevel::info,
                "perf report-visible " + message.file + " request=" + std::to_string(message.requestID));
        if (requests_.current && requests_.current->id == message.requestID) {
            // This flag follows the page's message, while state_ follows the load and the fade, so
            // either may change first. Starting the check here means the page has reported its
            // content before a result is sent to it.
            reportRendered_ = true;
            env_.webView.mirrorHeading(requests_.current->url.filename().string());
            mediaCheck_.start(message.requestID, currentModel_, requests_.current->url);
        }
    }
}

// Each operation holds the controller weakly and carries its own copy of the id or file, so a
// hand-off may keep them for longer than the controller lives. Afterwards isCurrentInController
// answers false, setToken still completes, and the other two do nothing.
HandoffOperations PreviewController::handoffOperations(const ReportRequest &request) {
    std::weak_ptr<PreviewController *> weak = alive_;
    HandoffOperations operations;
    operations.isCurrentInController = [weak, id = request.id] {
        auto self = weak.lock();
        return self && (*self)->requests_.current && (*self)->requests_.current->id == id;
    };
    operations.setToken = [weak](const std::string &token, std::function<void()> completion) {
        auto self = weak.lock();
        // The completion runs for a refused token too, so a caller waiting on it can go on.
        if (!self || !QuickLookClose::isCloseTokenForm(token)) {
            if (completion)
                completion();
            return;
        }
        app::sendToPage(
            (*self)->env_.webView, page::SetCloseToken{token},
            [weak, token, completion = std::move(completion)](const platform::ScriptResult &result) {
                // Only a page that took the token shows it.
                if (auto self = weak.lock();
                    self && result.value && result.value->is_boolean() && result.value->get<bool>())
                    (*self)->env_.webView.mirrorCloseToken(token);
                if (completion)
                    completion();
            });
    };
    operations.withdrawToken = [weak](const std::string &token) {
        auto self = weak.lock();
        if (!self || !QuickLookClose::isCloseTokenForm(token))
            return;
        (*self)->send(page::WithdrawCloseToken{token});
        (*self)->env_.webView.mirrorWithdrawCloseToken(token);
    };
    // Uses the file of the request that was clicked, even if another has become current by the
    // time the hand-off opens it.
    operations.open = [weak, file = request.url](std::optional<std::uint32_t> nonce) {
        if (auto self = weak.lock())
            (*self)->openInApp(file, nonce);
    };
    return operations;
}

void PreviewController::openInApp(const std::filesystem::path &file, std::optional<std::uint32_t> nonce) {
    appLaunch_.open(file, nonce);
}

void PreviewController::showOpenInAppUnavailable() {
    // With no model yet, the ordinary explanation is used; a recovery report has its own.
    const bool recovery = currentModel_ && currentModel_->reportKind == ReportKind::recovery;
    send(page::SetOpenInAppUnavailable{recovery ? recoveryExplanation : openExplanation});
}

} // namespace velloc::preview
