#include "Velloc/app/WebViewController.h"
#include "Velloc/app/WebViewLog.h"
#include "Velloc/report/text/InternetDateTime.h"

#include "Corvane/storage/base/UTF8.h"
#include "Velloc/app/IncomingURL.h"
#include "Velloc/app/PageCall.h"
#include "Velloc/app/PageNavigation.h"
#include "Velloc/report/model/ReportIdentity.h"
#include "Velloc/report/model/ReportVocabulary.h"
#include "Velloc/report/projection/MediaCheckPayloadBuilder.h"
#include "Velloc/report/projection/MediaReferences.h"
#include "Velloc/report/projection/ReportProjection.h"
#include "Velloc/report/summaries/SummaryChoice.h"
#include "platform/Logger.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessMemory.h"
#include "quicklook-close/CloseProtocol.h"
#include "quicklook-close/DarwinSignal.h"

#include <chrono>
#include <cmath>

namespace velloc::app {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
using platform::LogLevel;
using webview::logLine;
using webview::milliseconds;

constexpr const char *pageResource = "WebUI/index.html";

const char *const displayFailureMessage =
    "This is a problem in Velloc, not evidence that the file is damaged. Open "
    "the file again; if it happens again, please report it with the file name.";
const char *const displayFailureTitle = "Velloc couldn’t display this report";
// A report of more clips than this goes to the page in parts of this many
// clips: the page shows the rest of it at once and takes the clips after.
constexpr std::size_t clipsPerPagePart = 2000;
// How many parts may be on their way to the page at once.
constexpr std::size_t clipPartsInFlight = 3;
const char *const clipsRefusedReason =
    "The page could not show the report’s remaining clips, so the report is not complete.";
const char *const clipsRefusedTitle = "Velloc couldn’t show all of this report’s clips";
const char *const clipsRefusedMessage =
    "The rest of the report is shown, but its remaining clips could not be. Open the file again to try "
    "once more.";
constexpr double toastSeconds = 1.8;
constexpr double failureToastSeconds = 4.0;
const char *const summaryFailureToast = "Couldn’t copy summary";

bool isBlank(const std::string &text) {
    for (unsigned char c : text)
        if (!std::isspace(c))
            return false;
    return true;
}

std::string escapedHTML(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

// Shown in place of the report page when the installation lacks it, so the
// window says what is wrong instead of staying blank.
std::string missingPageHTML(const std::string &resource) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Velloc</title></head>\n<body>\n"
           "<h1>Velloc can’t show reports</h1>\n<p>The report page " +
           escapedHTML(resource) +
           " is missing from this installation of Velloc. Install Velloc again.</p>\n</body></html>\n";
}

} // namespace

ReportBuilder standardReportBuilder(std::optional<std::string> appVersion, fs::path webResourceFolder) {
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

std::optional<page::Call> setCloseTokenCall(std::string_view token) {
    if (!QuickLookClose::isCloseTokenForm(token))
        return std::nullopt;
    return page::SetCloseToken{std::string(token)};
}

std::optional<page::Call> withdrawCloseTokenCall(std::string_view token) {
    if (!QuickLookClose::isCloseTokenForm(token))
        return std::nullopt;
    return page::WithdrawCloseToken{std::string(token)};
}

WebViewController::WebViewController(ControllerEnvironment environment)
    : env_(std::move(environment)), alive_(std::make_shared<WebViewController *>(this)),
      mediaCheck_(env_.queue, env_.background, env_.webView, webview::logCategory) {
    // Prints start on the desktop's default paper, the locale's.
    const platform::PaperSize paper = env_.webView.defaultPaperSize();
    if (paper.width > 0 && paper.height > 0) {
        sharedPrintSettings_.paperWidth = paper.width;
        sharedPrintSettings_.paperHeight = paper.height;
    }
    std::weak_ptr<WebViewController *> weak = alive_;
    for (const char *name : {page::findMessage, page::readyMessage, page::actionMessage})
        env_.webView.addScriptMessageHandler(name, [weak](const std::string &message, const json &body) {
            if (auto self = weak.lock())
                (*self)->handleScriptMessage(message, body);
        });
    env_.webView.addDocumentStartScript(page::script(page::MarkAppDocument{}));
    env_.webView.decideNavigation = [weak](const platform::NavigationAction &action) {
        if (auto self = weak.lock())
            return (*self)->decideNavigation(action);
        return platform::NavigationPolicy::cancel;
    };
    env_.webView.didFinishNavigation = [weak] {
        if (auto self = weak.lock())
            (*self)->pageDidFinishLoading();
    };
    env_.webView.didFailNavigation = [](const std::string &description) {
        logLine(LogLevel::error, "The web view could not load the report page: " + description);
    };
    // A drop is taken when it holds an .aaf file, and opens the first one.
    env_.webView.droppedReportURL = droppedReportURL;
    env_.webView.onAAFDropped = [weak](const fs::path &file) {
        if (!isOpenableAAF(file)) {
            logLine(LogLevel::error, "ignored a dropped file that is not a regular .aaf file");
            return;
        }
        if (auto self = weak.lock())
            (*self)->openReport(file, false);
    };
    env_.webView.canPrint = [weak] {
        auto self = weak.lock();
        return self && (*self)->reportRendered_;
    };
    env_.webView.onPrintRequested = [weak] {
        if (auto self = weak.lock())
            (*self)->runPrintDialog();
    };
    auto &center = platform::NotificationCenter::defaultCenter();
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
    cancelMediaCheck();
    for (auto timer : {exportTimer_, incrementalFindWork_, toastDismissWork_})
        if (timer)
            env_.queue.cancel(*timer);
    for (auto timer : handoffTimers_)
        env_.queue.cancel(timer);
    dropSettleWaiters();
}

void WebViewController::viewDidAppear() {
    if (didStartInitialLoad_)
        return;
    didStartInitialLoad_ = true;
    loadReportPage();
}

void WebViewController::loadReportPage() {
    auto page = env_.resources.resource(pageResource);
    if (!page) {
        logLine(LogLevel::error, "WebUI/index.html missing from bundle");
        showsReportPage_ = false;
        pageURL_ = "about:blank";
        env_.webView.loadHTML(missingPageHTML(pageResource));
        return;
    }
    showsReportPage_ = true;
    pageURL_ = "file://" + page->string();
    env_.webView.loadFile(*page, page->parent_path());
}

platform::NavigationPolicy WebViewController::decideNavigation(const platform::NavigationAction &action) {
    // The view stays on its own page: a followed link or a dropped file must
    // never put another page in front of the message handlers.
    return stayOnPage(action, pageURL_, env_.workspace, AnchorFrames::mainOnly);
}

void WebViewController::pageDidFinishLoading() {
    // The built-in error page is no report page: opens keep waiting.
    if (!showsReportPage_)
        return;
    isPageReady_ = true;
    if (pendingURL_) {
        const fs::path url = *pendingURL_;
        const bool viaQuickLook = pendingViaQuickLook_.value_or(false);
        const std::optional<Handoff> handoff = pendingHandoff_;
        pendingURL_.reset();
        pendingViaQuickLook_.reset();
        pendingHandoff_.reset();
        openReport(OpenRequest{url, handoff, viaQuickLook});
    }
}

bool WebViewController::isCurrent(std::uint64_t requestID) const {
    return requests_.current && requests_.current->id == requestID;
}

void WebViewController::openReport(const fs::path &url, bool viaQuickLook) {
    openReport(OpenRequest{url, std::nullopt, viaQuickLook});
}

void WebViewController::openReport(const OpenRequest &open) {
    const fs::path &url = open.url;
    if (!isPageReady_) {
        pendingURL_ = url;
        pendingViaQuickLook_ = open.viaQuickLook;
        pendingHandoff_ = open.handoff;
        return;
    }
    currentAAFURL_ = url;
    const ReportRequest request = startReportRequest(requests_, url);
    handoffNonces_.clear();
    if (open.handoff)
        handoffNonces_[request.id] = *open.handoff;
    if (signalledReadyNonce_) {
        const std::uint32_t nonce = *signalledReadyNonce_;
        signalledReadyNonce_.reset();
        DarwinSignal::postSignal(DarwinSignal::Kind::cancel, nonce);
        logLine(LogLevel::info, "quicklook-close authority withdrawn: a new report started after readiness");
    }
    quickLookRequests_.clear();
    if (open.viaQuickLook)
        quickLookRequests_.insert(request.id);
    currentModel_.reset();
    // Nothing of the previous report's check may reach this one, and no print
    // waiting for it prints this one.
    dropReportInFlight();
    currentMediaCheck_.reset();
    currentFindings_.reset();
    deliveryRoot_.reset();
    setFindBarVisible(false);
    showLoadingInPage(url.filename().string());

    std::weak_ptr<WebViewController *> weak = alive_;
    platform::MainQueue &queue = env_.queue;
    env_.background.run([weak, request, build = env_.build, &queue] {
        std::optional<ReportRunResult> result;
        std::optional<ReportFailure> failure;
        try {
            result = build(request.url, request.id);
        } catch (const std::exception &error) {
            result.reset();
            failure = reportFailureOf(error);
        }
        queue.post([weak, request, result = std::move(result), failure = std::move(failure)]() mutable {
            if (auto self = weak.lock())
                (*self)->finishBuild(request, std::move(result), std::move(failure));
        });
    });
}

void WebViewController::showLoadingInPage(const std::string &fileName) {
    reportRendered_ = false;
    sendToPage(env_.webView, page::showLoading(fileName));
    env_.webView.mirrorHeading("");
}

void WebViewController::finishBuild(const ReportRequest &request, std::optional<ReportRunResult> result,
                                    std::optional<ReportFailure> failure) {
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
    currentModel_ = std::make_shared<const ReportModel>(std::move(result->model));
    buildTimings_ = result->timings;
    // A long report goes to the page in parts: what shows at once without
    // its clips, then the clips a part at a time, each written as it goes.
    clipParts_ =
        result->clipCount ? ReportProjection::clipPartCount(*currentModel_, result->clipsPerPart) : 0;
    clipsPerPart_ = result->clipsPerPart;
    nextClipPart_ = 0;
    clipPartsTaken_ = 0;
    clipsPending_ = clipParts_ != 0;
    renderReportInPage(result->json, request, result->clipCount);
}

void WebViewController::renderReportInPage(const std::string &reportJSON, const ReportRequest &request,
                                           std::size_t clipsToCome) {
    if (!corvane::isValidUTF8(reportJSON)) {
        showDisplayFailure();
        return;
    }
    const std::string version = env_.resources.version().value_or("unknown");
    const auto now = env_.now ? env_.now() : std::chrono::system_clock::now();
    const settings::AppSettings &settings = env_.settings.settings();
    const bool forceFailure = env_.arguments.boolValue("VellocForceDisplayFailure").value_or(false);
    // The launch argument's forced failure gives the page a report it cannot read.
    const std::string_view shownJSON =
        forceFailure ? std::string_view("{ not json") : std::string_view(reportJSON);
    page::Call render = page::windowRender({
        .version = version,
        .generatedAt = internetDateTimeUTC(now),
        .layout = {settings.sectionOrder, settings.hiddenSections},
        .brand = settings::Branding::pageBrand(settings::Branding::snapshot(settings)),
        .reportJSON = std::string(shownJSON),
        .fileName = request.url.filename().string(),
        .clipsToCome = clipsToCome,
    });

    std::weak_ptr<WebViewController *> weak = alive_;
    const auto sent = std::chrono::steady_clock::now();
    clipsSent_ = sent;
    sendToPage(env_.webView, std::move(render),
               [weak, request, sent, timings = buildTimings_](const platform::ScriptResult &result) {
                   const double render =
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
                   logLine(LogLevel::info,
                           "perf stages " + request.url.filename().string() + " request=" +
                               std::to_string(request.id) + " inspect " + milliseconds(timings.inspect) +
                               " ms | projection " + milliseconds(timings.projection) + " ms | JSON " +
                               milliseconds(timings.json) + " ms | render " + milliseconds(render) + " ms");
                   if (auto self = weak.lock())
                       (*self)->handleRenderCompletion(result, request);
               });
}

void WebViewController::handleRenderCompletion(const platform::ScriptResult &result,
                                               const ReportRequest &request) {
    if (!isCurrent(request.id))
        return;
    if (result.error) {
        logLine(LogLevel::error, "renderReport JS error: " + *result.error);
        showDisplayFailure();
        return;
    }
    if (result.value && result.value->is_boolean() && !result.value->get<bool>()) {
        logLine(LogLevel::error,
                "renderReport reported a display failure for request " + std::to_string(request.id));
        showDisplayFailure();
        return;
    }
    env_.window.setTitle(request.url.filename().string());
    env_.window.setRepresentedFile(request.url);
    env_.webView.mirrorHeading(request.url.filename().string());
    if (clipsPending_)
        sendClipParts(request);
}

void WebViewController::sendClipParts(const ReportRequest &request) {
    // A few parts on their way at once: the page takes them in order, and
    // shows, scrolls and finds between them, while the next is written here;
    // it never waits for this side between parts. A report replaced meanwhile
    // gets none of the old one's after the few already sent, which it ignores.
    std::weak_ptr<WebViewController *> weak = alive_;
    while (isCurrent(request.id) && clipsPending_ && nextClipPart_ < clipParts_ &&
           nextClipPart_ - clipPartsTaken_ < clipPartsInFlight) {
        const std::size_t index = nextClipPart_++;
        const bool last = nextClipPart_ == clipParts_;
        std::optional<page::Call> call;
        try {
            call = page::appendReportClips(
                request.id, ReportProjection::encodeClipPart(*currentModel_, index, clipsPerPart_), last);
        } catch (const std::exception &error) {
            // What a build that wrote the whole report at once would have shown.
            const ReportFailure failure = reportFailureOf(error);
            logLine(LogLevel::error,
                    "clips of " + request.url.string() + " not written: " + failure.description);
            showErrorInPage(reportFailureMessage(failure, request.url), std::nullopt);
            currentModel_.reset();
            return;
        }
        sendToPage(env_.webView, std::move(*call), [weak, request](const platform::ScriptResult &result) {
            auto self = weak.lock();
            if (!self || !(*self)->isCurrent(request.id) || !(*self)->clipsPending_)
                return;
            if (result.error || (result.value && result.value->is_boolean() && !result.value->get<bool>())) {
                logLine(LogLevel::error, "appendReportClips failed for request " +
                                             std::to_string(request.id) +
                                             (result.error ? ": " + *result.error : std::string()));
                (*self)->clipsRefused(request);
                return;
            }
            (*self)->clipPartTaken(request);
        });
    }
}

void WebViewController::clipPartTaken(const ReportRequest &request) {
    if (++clipPartsTaken_ < clipParts_) {
        sendClipParts(request);
        return;
    }
    clipsPending_ = false;
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - clipsSent_).count();
    logLine(LogLevel::info, "perf clips-complete " + request.url.filename().string() + " request=" +
                                std::to_string(request.id) + " after " + milliseconds(took) + " ms");
    pageSettled(request.id);
}

void WebViewController::showDisplayFailure() {
    showErrorInPage(displayFailureMessage, displayFailureTitle);
}

void WebViewController::showErrorInPage(const std::string &message, const std::optional<std::string> &title) {
    reportRendered_ = false;
    dropReportInFlight();
    env_.window.setTitle("Velloc");
    env_.window.setRepresentedFile(std::nullopt);
    sendToPage(env_.webView, page::showError(message, title));
    env_.webView.mirrorHeading("");
    if (onErrorShown)
        onErrorShown();
}

void WebViewController::handleScriptMessage(const std::string &name, const json &body) {
    const page::PageMessage message = page::readPageMessage(name, body);
    switch (message.kind) {
    case page::PageMessage::Kind::ready:
        logLine(LogLevel::info,
                "perf report-visible " + message.file + " request=" + std::to_string(message.requestID));
        if (!isCurrent(message.requestID))
            return;
        reportRendered_ = true;
        signalQuickLookReady(message.requestID);
        noteQuickLookHandoffWhileOff(message.requestID);
        startMediaCheck(message.requestID);
        runAcceptanceExport(message.requestID);
        if (onReportShown)
            onReportShown();
        return;
    case page::PageMessage::Kind::action:
        if (!isCurrent(message.requestID))
            return;
        if (message.action == "checkDeliveryFolder")
            checkDeliveryFolder();
        return;
    case page::PageMessage::Kind::find:
        // The page's text changed under the bar (a section opened, a check
        // arrived): the count is taken again. The body is not read.
        if (findBarVisible_ && !findText_.empty())
            updateFindCount(findText_);
        return;
    case page::PageMessage::Kind::other:
        return;
    }
}

MenuState WebViewController::menuState() const {
    MenuState state;
    state.reportRendered = reportRendered_;
    if (currentModel_) {
        state.reportKind = currentModel_->reportKind;
        state.hasMediaReferences = !mediaReferences(*currentModel_).empty();
    }
    return state;
}

void WebViewController::dropReportInFlight() {
    cancelMediaCheck();
    dropSettleWaiters();
    clipParts_ = 0;
    nextClipPart_ = 0;
    clipPartsTaken_ = 0;
    clipsPending_ = false;
}

void WebViewController::clipsRefused(const ReportRequest &request) {
    // What the page already shows stays: only the clips after the refused
    // part are missing.
    clipsPending_ = false;
    clipParts_ = 0;
    nextClipPart_ = 0;
    clipPartsTaken_ = 0;
    if (env_.services.alerts) {
        platform::Alert alert;
        alert.style = platform::Alert::Style::warning;
        alert.messageText = clipsRefusedTitle;
        alert.informativeText = clipsRefusedMessage;
        env_.services.alerts->show(alert, nullptr);
    }
    if (isCurrent(request.id))
        giveUpWaiting(clipsRefusedReason);
}

// ---- commands ----

void WebViewController::collapseAllSections() {
    sendToPage(env_.webView, page::CollapseAllSections{});
}

void WebViewController::expandAllSections() {
    sendToPage(env_.webView, page::ExpandAllSections{});
}

void WebViewController::pushLayoutAndBrand() {
    if (!isPageReady_ || !reportRendered_)
        return;
    const settings::AppSettings &settings = env_.settings.settings();
    sendToPage(env_.webView, page::applyLayout(settings.sectionOrder, settings.hiddenSections));
    const BrandSnapshot brand = settings::Branding::snapshot(settings);
    if (!lastPushedBrand_ || !(*lastPushedBrand_ == brand)) {
        lastPushedBrand_ = brand;
        sendToPage(env_.webView, page::applyBrand(settings::Branding::pageBrand(brand)));
    }
}

void WebViewController::copySummaryToPasteboard() {
    if (!reportRendered_ || !currentModel_) {
        showToast(summaryFailureToast, true);
        return;
    }
    ReportSnapshot snapshot{*currentModel_, currentMediaCheck_.value_or(currentModel_->mediaCheck),
                            currentFindings_.value_or(currentModel_->findings), mediaCheck_.running()};
    const std::string preparer = summaryPreparerName(env_.settings.settings().brandName);
    const std::string version = env_.resources.version().value_or("");
    const auto now = env_.now ? env_.now() : std::chrono::system_clock::now();
    const std::string zone = services_.timeZone ? services_.timeZone() : currentTimeZoneID();
    const std::string text = summaryFor(snapshot, preparer, now, zone, version);
    if (isBlank(text)) {
        logLine(LogLevel::error, "turnover summary was empty; pasteboard untouched");
        showToast(summaryFailureToast, true);
        return;
    }
    if (!env_.services.pasteboard || !env_.services.pasteboard->setString(text)) {
        logLine(LogLevel::error, "pasteboard write failed for the turnover summary");
        showToast(summaryFailureToast, true);
        return;
    }
    showToast("Summary copied to clipboard", false);
}

void WebViewController::showToast(const std::string &text, bool failure) {
    toastText_ = text;
    toastFailure_ = failure;
    toastVisible_ = true;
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
