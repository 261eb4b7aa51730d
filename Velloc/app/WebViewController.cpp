/*
 * Runs the report window: it has a file built in the background and drives the parts that show,
 * check, search and print the result. `openReport` waits for the page, starts a request and hands
 * over the build; `finishBuild` returns on the queue and gives the page the model; the page's
 * ready message then sets off the hand-off, the media check and the export. The request's id ties
 * these steps together, and `isCurrent` keeps a late answer for an earlier file off the screen.
 * Callbacks from the queue, the web view and the notification center reach the controller through
 * `alive_`.
 */
#include "Velloc/app/WebViewController.h"
#include "Velloc/app/WebViewLog.h"

#include "Velloc/app/IncomingURL.h"
#include "Velloc/report/model/ReportIdentity.h"
#include "Velloc/report/projection/MediaReferences.h"
#include "Velloc/report/summaries/SummaryChoice.h"
#include "Velloc/report/text/InternetDateTime.h"
#include "Velloc/session/PageCall.h"
#include "platform/Logger.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessMemory.h"

#include <chrono>

namespace velloc::app {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
using platform::LogLevel;
using webview::logLine;

// A report of more clips than this goes to the page in parts of this many
// clips: the page shows the rest of it at once and takes the clips after.
// Each part costs the page's engine a few milliseconds however small, and a
// part of this size is read in a few tens, short enough not to hold up
// scrolling or find.
constexpr std::size_t clipsPerPagePart = 8000;
const char *const clipsRefusedReason =
    "The page could not show the report’s remaining clips, so the report is not complete.";
const char *const clipsRefusedTitle = "Velloc couldn’t show all of this report’s clips";
const char *const clipsRefusedMessage =
    "The rest of the report is shown, but its remaining clips could not be. Open the file again to try "
    "once more.";
constexpr double toastSeconds = 1.8;
constexpr double failureToastSeconds = 4.0;
const char *const summaryFailureToast = "Couldn’t copy summary";

// Empty text counts as blank. The bytes are read as unsigned char because `std::isspace` is
// undefined for negative values, which the bytes of non-ASCII text can be.
bool isBlank(const std::string &text) {
    for (unsigned char c : text)
        if (!std::isspace(c))
            return false;
    return true;
}

} // namespace

ReportBuilder standardReportBuilder(std::optional<std::string> appVersion, fs::path webResourceFolder) {
    // The version and the folder are captured by value, so the builder can run on another thread
    // long after this function has returned. The settings are made anew in each call, which gives
    // each run its own id.
    return [appVersion = std::move(appVersion),
            webResourceFolder = std::move(webResourceFolder)](const fs::path &file, std::uint64_t requestID) {
        ReportRunSettings settings{.runID = freshRunID(),
                                   .appVersion = appVersion,
                                   .webResourceFolder = webResourceFolder,
                                   .now = std::nullopt,
                                   .releaseFreedMemory = platform::releaseFreedMemory,
                                   .clipsPerPagePart = clipsPerPagePart};
        return runReport(file, requestID, settings);
    };
}

WebViewController::WebViewController(ControllerEnvironment environment)
    : env_(std::move(environment)), alive_(std::make_shared<WebViewController *>(this)),
      page_(PageEnvironment{env_.webView, env_.window, env_.workspace, env_.resources, env_.arguments,
                            env_.settings, env_.now, requests_}),
      printing_(PrintingEnvironment{env_.queue, env_.webView, env_.arguments, requests_, env_.services,
                                    env_.home, env_.privateFolder, env_.quit,
                                    [this] { return page_.rendered(); }, [this] { return backlog(); }}),
      mediaCheck_(env_.queue, env_.background, env_.webView, env_.services.panels, requests_),
      find_(env_.queue, env_.webView), handoff_(env_.queue, env_.webView, env_.arguments, requests_) {
    // The parts tell each other through the controller: a page that loaded
    // opens what waited for it, and the prints waiting for the whole report
    // go once the last clips or the check's result are in.
    page_.onLoaded = [this] { pageDidLoad(); };
    page_.onFailure = [this](const PageFailure &failure) { pageFailed(failure); };
    page_.onClipsRefused = [this](const ReportRequest &request) { clipsRefused(request); };
    // Clips and media check both report to `pageSettled`, since either may be the last thing a
    // waiting print needs; `backlog` says what is still missing.
    page_.onClipsTaken = [this](std::uint64_t requestID) { printing_.pageSettled(requestID); };
    mediaCheck_.onTaken = [this](std::uint64_t requestID) { printing_.pageSettled(requestID); };
    mediaCheck_.onFinished = [this] {
        // Looked up when the check finishes, so the hook may be set after construction.
        if (onMediaCheckFinished)
            onMediaCheckFinished();
    };

    // The pointer cell dies with the controller, after which `lock` gives null and the handlers do
    // nothing. Holding the lock keeps the cell alive, not the controller, so these handlers must
    // not run while another thread destroys it. The parts above are members and can use a bare
    // `this`.
    std::weak_ptr<WebViewController *> weak = alive_;
    for (const char *name : {page::findMessage, page::readyMessage, page::actionMessage})
        env_.webView.addScriptMessageHandler(name, [weak](const std::string &message, const json &body) {
            if (auto self = weak.lock())
                (*self)->handleScriptMessage(message, body);
        });
    // A drop is taken when it holds an .aaf file, and opens the first one.
    env_.webView.droppedReportURL = droppedReportURL;
    env_.webView.onAAFDropped = [weak](const fs::path &file) {
        // Tested again at the drop itself: a name ending in .aaf may still belong to a folder or
        // to something else that cannot be opened.
        if (!isOpenableAAF(file)) {
            logLine(LogLevel::error, "ignored a dropped file that is not a regular .aaf file");
            return;
        }
        if (auto self = weak.lock())
            (*self)->openReport(file, false);
    };
    env_.webView.canPrint = [weak] {
        auto self = weak.lock();
        return self && (*self)->page_.rendered();
    };
    env_.webView.onPrintRequested = [weak] {
        if (auto self = weak.lock())
            (*self)->printing_.runPrintDialog();
    };
    auto &center = platform::NotificationCenter::defaultCenter();
    // The tokens are kept because the center lives longer than the controller and the destructor
    // must take these observers out again.
    observerTokens_.push_back(center.addObserver(settings::settingsChangedNotification, [weak] {
        if (auto self = weak.lock())
            (*self)->pushLayoutAndBrand();
    }));
    observerTokens_.push_back(center.addObserver(settings::linkedMediaScopeChangedNotification, [weak] {
        if (auto self = weak.lock())
            (*self)->linkedMediaScopeDidChange();
    }));
}

WebViewController::~WebViewController() {
    for (auto token : observerTokens_)
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    // A toast may still be up; its pending dismissal is of no use once the controller is gone.
    if (toastDismissWork_)
        env_.queue.cancel(*toastDismissWork_);
}

// Replaces the earlier services as a whole: a function left empty here does not keep the one set
// before.
void WebViewController::setServices(WindowServices services) {
    mediaCheck_.setServices({std::move(services.readFolderOnly), std::move(services.mountRoot),
                             std::move(services.buildPayload)});
    handoff_.setAutoCloseEnabled(std::move(services.autoCloseEnabled));
    timeZone_ = std::move(services.timeZone);
}

void WebViewController::viewDidAppear() {
    page_.load();
}

void WebViewController::pageDidLoad() {
    if (!pendingOpen_)
        return;
    // Copied and cleared before the open, not after: should `openReport` find the page not ready,
    // it stores the request in `pendingOpen_` again, and a later reset would lose it.
    const OpenRequest open = *pendingOpen_;
    pendingOpen_.reset();
    openReport(open);
}

std::optional<fs::path> WebViewController::pendingURL() const {
    if (!pendingOpen_)
        return std::nullopt;
    return pendingOpen_->url;
}

// With no request started yet, no id is current.
bool WebViewController::isCurrent(std::uint64_t requestID) const {
    return requests_.current && requests_.current->id == requestID;
}

void WebViewController::openReport(const fs::path &url, bool viaQuickLook) {
    openReport(OpenRequest{url, std::nullopt, viaQuickLook});
}

void WebViewController::openReport(const OpenRequest &open) {
    if (!page_.ready()) {
        // There is one place to wait, so of several files opened before the page is ready the last
        // one wins.
        pendingOpen_ = open;
        return;
    }
    // Comes before the rest so that the new request's id is at hand for the parts. If A was opened
    // as request 7 and B as request 8 while A was still building, A's result arrives with 7 and
    // `finishBuild` drops it.
    const ReportRequest request = startReportRequest(requests_, open.url);
    // Nothing of the previous report reaches this one: each part drops what
    // it holds of it, no check's result reaches the page, and no print
    // waiting for it prints this one.
    handoff_.begin(request.id, open.handoff, open.viaQuickLook);
    currentModel_.reset();
    dropReportInFlight();
    mediaCheck_.reset();
    find_.reset();
    page_.showLoading(open.url.filename().string());

    std::weak_ptr<WebViewController *> weak = alive_;
    platform::MainQueue &queue = env_.queue;
    // The job gets copies of the request and the builder and does not touch the controller off its
    // thread; the queue is held by reference and must outlive the job.
    env_.background.run([weak, request, build = env_.build, &queue] {
        std::optional<ReportRunResult> result;
        std::optional<ReportFailure> failure;
        try {
            result = build(request.url, request.id);
        } catch (const std::exception &error) {
            result.reset();
            failure = reportFailureOf(error);
        }
        // Mutable, so that the model and the JSON, which can be large, are moved on and not
        // copied.
        queue.post([weak, request, result = std::move(result), failure = std::move(failure)]() mutable {
            if (auto self = weak.lock())
                (*self)->finishBuild(request, std::move(result), std::move(failure));
        });
    });
}

void WebViewController::finishBuild(const ReportRequest &request, std::optional<ReportRunResult> result,
                                    std::optional<ReportFailure> failure) {
    // The failure of an outdated request is still logged, but does not replace what the page now
    // shows.
    if (failure) {
        logLine(LogLevel::error, "parse failed for " + request.url.string() + ": " + failure->description);
        // A file that could not be read is told by its name and the reason
        // the read met.
        if (isCurrent(request.id))
            showErrorInPage(reportFailureMessage(*failure, request.url), std::nullopt);
        return;
    }
    if (!result || !isCurrent(request.id))
        return;
    // Shared and const: the page, the media check and the summary read the same model without
    // copying it, and none of them can change it for the others.
    currentModel_ = std::make_shared<const ReportModel>(std::move(result->model));
    page_.render(request, currentModel_, std::move(result->json), result->clipCount, result->clipsPerPart,
                 result->timings);
}

// Clears away pending work first, so that no late clips, check result or waiting print follows the
// error onto the page.
void WebViewController::showErrorInPage(const std::string &message, const std::optional<std::string> &title) {
    dropReportInFlight();
    page_.showError(message, title);
    if (onErrorShown)
        onErrorShown();
}

void WebViewController::pageFailed(const PageFailure &failure) {
    showErrorInPage(failure.message, failure.title);
    // A failure that did not cost the report leaves the model in place.
    if (failure.reportLost)
        currentModel_.reset();
}

void WebViewController::handleScriptMessage(const std::string &name, const json &body) {
    const page::PageMessage message = page::readPageMessage(name, body);
    switch (message.kind) {
    case page::PageMessage::Kind::ready:
        // Logged before the test below, so the timing of an outdated report is recorded too.
        logLine(LogLevel::info,
                "perf report-visible " + message.file + " request=" + std::to_string(message.requestID));
        if (!isCurrent(message.requestID))
            return;
        // Comes first because printing, the folder panel and the settings push all ask
        // `page_.rendered()`. The check is started before the export is asked for, so a `backlog`
        // call from printing reads the check's state after its start.
        page_.markRendered();
        handoff_.reportShown(message.requestID);
        mediaCheck_.start(message.requestID, currentModel_);
        printing_.runAcceptanceExport(message.requestID);
        if (onReportShown)
            onReportShown();
        return;
    case page::PageMessage::Kind::action:
        if (!isCurrent(message.requestID))
            return;
        // A hook set from outside takes the place of the built-in panel. Other actions are
        // ignored.
        if (message.action == "checkDeliveryFolder") {
            if (chooseDeliveryFolder)
                chooseDeliveryFolder();
            else
                chooseDeliveryFolderPanel();
        }
        return;
    case page::PageMessage::Kind::find:
        // The body is not read.
        find_.pageTextChanged();
        return;
    case page::PageMessage::Kind::other:
        return;
    }
}

void WebViewController::chooseDeliveryFolderPanel() {
    if (!page_.rendered())
        return;
    mediaCheck_.chooseDeliveryFolder(currentModel_);
}

// With no report on the page there is nothing to check again.
void WebViewController::linkedMediaScopeDidChange() {
    if (!page_.rendered() || !requests_.current)
        return;
    mediaCheck_.scopeChanged(currentModel_);
}

MenuState WebViewController::menuState() const {
    MenuState state;
    state.reportRendered = page_.rendered();
    // The model is set before the page reports ready, so the kind can be known while
    // `reportRendered` is still false.
    if (currentModel_) {
        state.reportKind = currentModel_->reportKind;
        state.hasMediaReferences = !mediaReferences(*currentModel_).empty();
    }
    return state;
}

// Shared by a new open and by an error. It leaves `currentModel_` alone; the callers decide about
// that.
void WebViewController::dropReportInFlight() {
    mediaCheck_.cancel();
    page_.dropClips();
    printing_.dropWaiting();
}

// Names one obstacle at a time, clips first: with both outstanding the answer is `clips`, and once
// they are in, a check still at work gives `mediaCheck`.
PageBacklog WebViewController::backlog() const {
    if (page_.clipsPending())
        return PageBacklog::clips;
    if (!mediaCheck_.idle())
        return PageBacklog::mediaCheck;
    return PageBacklog::none;
}

void WebViewController::clipsRefused(const ReportRequest &request) {
    if (env_.services.alerts) {
        platform::Alert alert;
        alert.style = platform::Alert::Style::warning;
        alert.messageText = clipsRefusedTitle;
        alert.informativeText = clipsRefusedMessage;
        env_.services.alerts->show(alert, nullptr);
    }
    // The waiting prints belong to the current report, so a refusal for an earlier one must not
    // end them.
    if (isCurrent(request.id))
        printing_.giveUpWaiting(clipsRefusedReason);
}

// ---- commands ----

void WebViewController::collapseAllSections() {
    sendToPage(env_.webView, page::CollapseAllSections{});
}

void WebViewController::expandAllSections() {
    sendToPage(env_.webView, page::ExpandAllSections{});
}

void WebViewController::pushLayoutAndBrand() {
    // Needs both: a page that can take calls, and a report on it to lay out.
    if (!page_.ready() || !page_.rendered())
        return;
    const settings::AppSettings &settings = env_.settings.settings();
    sendToPage(env_.webView, page::applyLayout(settings.sectionOrder, settings.hiddenSections));
    const BrandSnapshot brand = settings::Branding::snapshot(settings);
    // The layout is sent at each change of settings, the brand only when it differs from the last
    // one sent from here. `lastPushedBrand_` starts empty, so the first push includes it.
    if (!lastPushedBrand_ || !(*lastPushedBrand_ == brand)) {
        lastPushedBrand_ = brand;
        sendToPage(env_.webView, page::applyBrand(settings::Branding::pageBrand(brand)));
    }
}

void WebViewController::copySummaryToPasteboard() {
    if (!page_.rendered() || !currentModel_) {
        showToast(summaryFailureToast, true);
        return;
    }
    // The media check's own result and findings win over those the build put in the model, which
    // serve until the check has any. The running flag goes along, so the summary can tell that a
    // check is still under way.
    ReportSnapshot snapshot{*currentModel_, mediaCheck_.result().value_or(currentModel_->mediaCheck),
                            mediaCheck_.findings().value_or(currentModel_->findings), mediaCheck_.running()};
    const std::string preparer = summaryPreparerName(env_.settings.settings().brandName);
    const std::string version = env_.resources.version().value_or("");
    const auto now = env_.now ? env_.now() : std::chrono::system_clock::now();
    const std::string zone = timeZone_ ? timeZone_() : currentTimeZoneID();
    const std::string text = summaryFor(snapshot, preparer, now, zone, version);
    // Tested before the pasteboard is touched, so an empty summary does not wipe out what the user
    // copied earlier.
    if (isBlank(text)) {
        logLine(LogLevel::error, "turnover summary was empty; clipboard untouched");
        showToast(summaryFailureToast, true);
        return;
    }
    // A missing pasteboard and a failed write end the same way, with a log line and the failure
    // toast.
    if (!env_.services.pasteboard || !env_.services.pasteboard->setString(text)) {
        logLine(LogLevel::error, "clipboard write failed for the turnover summary");
        showToast(summaryFailureToast, true);
        return;
    }
    showToast("Summary copied to clipboard", false);
}

void WebViewController::showToast(const std::string &text, bool failure) {
    toastText_ = text;
    toastFailure_ = failure;
    toastVisible_ = true;
    // Without this, the timer of the previous toast would hide the new one early. A success toast
    // at 0 s would end at 1.8 s; if a failure follows at 1 s, that timer is dropped and the
    // failure stays until 5 s.
    if (toastDismissWork_)
        env_.queue.cancel(*toastDismissWork_);
    std::weak_ptr<WebViewController *> weak = alive_;
    toastDismissWork_ = env_.queue.schedule(failure ? failureToastSeconds : toastSeconds, [weak] {
        if (auto self = weak.lock())
            (*self)->dismissToast();
    });
    if (env_.services.toast)
        env_.services.toast->show(text);
    if (onToastChanged)
        onToastChanged();
}

void WebViewController::dismissToast() {
    // The job has run, so its handle is cleared first; otherwise the next toast or the destructor
    // would cancel a job that is already over.
    toastDismissWork_.reset();
    if (!toastVisible_)
        return;
    toastVisible_ = false;
    if (env_.services.toast)
        env_.services.toast->hide();
    if (onToastChanged)
        onToastChanged();
}

} // namespace velloc::app
