#include "Velloc/app/WebViewController.h"
#include "Velloc/report/InternetDateTime.h"

#include "Corvane/storage/base/UTF8.h"
#include "Velloc/app/ExportFiles.h"
#include "Velloc/app/IncomingURL.h"
#include "Velloc/app/PageNavigation.h"
#include "Velloc/media/MediaCheckRun.h"
#include "Velloc/report/JSONStringLiteral.h"
#include "Velloc/report/MediaCheckPayloadBuilder.h"
#include "Velloc/report/MediaReferences.h"
#include "Velloc/report/RecoverySummary.h"
#include "Velloc/report/ReportIdentity.h"
#include "Velloc/report/ReportProjection.h"
#include "Velloc/report/ReportVocabulary.h"
#include "Velloc/report/TurnoverSummary.h"
#include "Velloc/settings/LinkedMediaScope.h"
#include "platform/Logger.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessMemory.h"
#include "quicklook-close/CloseProtocol.h"
#include "quicklook-close/DarwinSignal.h"

#include "Corvane/parser/front/AAFNativeParserError.h"
#include "Corvane/storage/base/AsciiText.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace velloc::app {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
using platform::LogLevel;

constexpr const char *logCategory = "webview";
constexpr const char *pageResource = "WebUI/index.html";

const char *const displayFailureMessage =
    "This is a problem in Velloc, not evidence that the file is damaged. Open "
    "the file again; if it happens again, please report it with the file name.";
const char *const displayFailureTitle = "Velloc couldn’t display this report";
// Half an inch (12.7 mm) on every side of every printed page.
constexpr double printMarginPoints = 36;
// A report of more clips than this goes to the page in parts of this many
// clips: the page shows the rest of it at once and takes the clips after.
constexpr std::size_t clipsSentApartAbove = 2000;
constexpr std::size_t clipsPerPagePart = 2000;
// The longest the acceptance export waits for its print to end.
constexpr double acceptanceLimitSeconds = 60;
constexpr double findDebounceSeconds = 0.12;
constexpr double toastSeconds = 1.8;
constexpr double failureToastSeconds = 4.0;
const char *const clearSelectionStatement = "window.getSelection && window.getSelection().removeAllRanges();";
const char *const summaryFailureToast = "Couldn’t copy summary";

bool isBlank(const std::string &text) {
    for (unsigned char c : text)
        if (!std::isspace(c))
            return false;
    return true;
}

void logLine(LogLevel level, const std::string &message) {
    platform::log(logCategory, level, message);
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

BuildFailure failureOf(const std::exception &error) {
    if (auto *parser = dynamic_cast<const corvane::AAFNativeParserError *>(&error)) {
        using K = corvane::AAFNativeParserError::Kind;
        switch (parser->kind()) {
        case K::openFailed:
            return {BuildFailure::Kind::parserOpenFailed, error.what()};
        case K::walkerHardFailure:
            return {BuildFailure::Kind::parserWalkerHardFailure, error.what()};
        case K::walkResultUndecodable:
            return {BuildFailure::Kind::parserJSONBridgeFailed, error.what()};
        }
    }
    if (auto *projection = dynamic_cast<const ReportProjectionError *>(&error)) {
        using C = ReportProjectionError::Case;
        switch (projection->kind()) {
        case C::internalFailure:
            return {BuildFailure::Kind::projectionInternalFailure, error.what()};
        case C::accessFailure:
            return {BuildFailure::Kind::projectionAccessFailure, error.what()};
        case C::inspectionLimit:
            return {BuildFailure::Kind::projectionInspectionLimit, error.what()};
        case C::noComposition:
            return {BuildFailure::Kind::projectionNoComposition, error.what()};
        }
    }
    return {BuildFailure::Kind::other, error.what()};
}

std::string milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds * 1000);
    return text;
}

} // namespace

std::string userFacingMessage(const BuildFailure &failure) {
    switch (failure.kind) {
    case BuildFailure::Kind::parserOpenFailed:
        return "This file couldn't be opened as an AAF. It may be damaged, incomplete, or not an AAF file.";
    case BuildFailure::Kind::parserWalkerHardFailure:
        return "This AAF doesn't contain a readable sequence. The file may be incomplete or damaged.";
    case BuildFailure::Kind::parserJSONBridgeFailed:
        return "Velloc couldn't make sense of this file's contents. It may use AAF features this version "
               "doesn't "
               "support yet.";
    case BuildFailure::Kind::projectionInternalFailure:
        return "Velloc couldn’t process this file. This is a problem in Velloc, not evidence that the file "
               "is "
               "damaged. Open it again; if it happens again, please report it with the file name.";
    case BuildFailure::Kind::projectionAccessFailure:
        return "This file couldn’t be opened. Check that it still exists, that this computer can read it, "
               "and that the drive or share that holds it is connected, then open it again.";
    case BuildFailure::Kind::projectionInspectionLimit:
        return "Velloc reached its reading limits before it finished this file. Nothing here says the file "
               "is "
               "damaged, only that it could not be read all the way through.";
    case BuildFailure::Kind::projectionNoComposition:
        return "This AAF doesn't contain a sequence, so there's nothing to report.";
    case BuildFailure::Kind::other:
        break;
    }
    return failure.description;
}

std::string accessFailureMessage(const fs::path &file, FileAccessProblem problem) {
    const std::string name = "“" + file.filename().string() + "”";
    switch (problem) {
    case FileAccessProblem::missing:
        return name + " couldn’t be found. It may have been moved, renamed or deleted, or the drive or share "
                      "that held it is not connected.";
    case FileAccessProblem::permissionDenied:
        return "You don’t have permission to read " + name +
               ". Ask its owner to let you read it, or check the file’s permissions in the file manager.";
    case FileAccessProblem::folder:
        return name + " is a folder, not an AAF file.";
    case FileAccessProblem::notRegularFile:
        return name + " is a device, a pipe or a socket, not an AAF file.";
    case FileAccessProblem::none:
    case FileAccessProblem::unreadable:
        break;
    }
    return name + " couldn’t be opened. Check that it still exists, that this computer can read it, and that "
                  "the drive or share that holds it is connected, then open it again.";
}

ReportBuilder standardReportBuilder(std::optional<std::string> appVersion, fs::path webResourceFolder) {
    return [appVersion = std::move(appVersion),
            webResourceFolder = std::move(webResourceFolder)](const fs::path &file, std::uint64_t requestID) {
        // The run numbers its own request; the window's request is the one the
        // page must echo, so the report is made with the window's id in its
        // identity (and written once).
        ReportRequestTracker runTracker;
        ReportRequestCounter runCounter;
        ReportRunSettings settings{.runID = freshRunID(),
                                   .appVersion = appVersion,
                                   .webResourceFolder = webResourceFolder,
                                   .now = std::nullopt,
                                   .identityRequestID = requestID,
                                   .releaseFreedMemory = platform::releaseFreedMemory,
                                   // Written by the window itself: whole, or a long report in parts.
                                   .encodeJSON = false};
        ReportRunResult result =
            runReport(file, runTracker, settings, corvane::AAFNativeParser::shared(), runCounter);
        result.request.id = requestID;
        return result;
    };
}

std::uint64_t pageInteger(const json &value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        const auto signedValue = value.get<std::int64_t>();
        return signedValue >= 0 ? static_cast<std::uint64_t>(signedValue) : 0;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^64 is the first value out of range.
        if (std::isfinite(number) && number >= 0 && number < 18446744073709551616.0 &&
            std::floor(number) == number)
            return static_cast<std::uint64_t>(number);
    }
    return 0;
}

std::optional<std::string> setCloseTokenStatement(std::string_view token) {
    if (!QuickLookClose::isCloseTokenForm(token))
        return std::nullopt;
    return "window.vellocSetCloseToken && window.vellocSetCloseToken('" + std::string(token) + "')";
}

std::optional<std::string> withdrawCloseTokenStatement(std::string_view token) {
    if (!QuickLookClose::isCloseTokenForm(token))
        return std::nullopt;
    return "window.vellocWithdrawCloseToken && window.vellocWithdrawCloseToken('" + std::string(token) + "')";
}

std::string folderWalkText(const FolderWalkSummary &walk) {
    const double milliseconds = walk.seconds * 1000;
    const long long whole = std::isfinite(milliseconds) && milliseconds >= 0 && milliseconds < 9.0e18
                                ? static_cast<long long>(milliseconds)
                                : 0;
    std::string text = std::to_string(walk.entries) + "e/" + std::to_string(whole) + "ms/" +
                       std::to_string(walk.matched) + "m";
    if (walk.limitReached)
        text += "/limit";
    if (walk.incomplete)
        text += "/partial";
    return text;
}

std::string findStatusText(std::int64_t total, std::int64_t index) {
    if (total == 0)
        return "No matches";
    if (index < 1)
        return std::to_string(total) + " found";
    return std::to_string(index) + " of " + std::to_string(total);
}

std::string windowFindStatement(const std::string &query, bool backwards, bool newSearch) {
    const std::string literal = jsonStringLiteral(query);
    const char *direction = backwards ? "true" : "false";
    std::string script = "(function () {\n    ";
    // The page's own step reaches rows of a long table that it has not built yet; the
    // engine's search is for a page without it.
    script += "if (typeof window.aafFindStep === 'function') return window.aafFindStep(" + literal + ", " +
              direction + ", " + (newSearch ? "true" : "false") + ");\n    ";
    if (newSearch)
        script += "window.getSelection().removeAllRanges();";
    script += "\n    return window.find(" + literal + ", false, " + direction +
              ", true, false, false, false);\n})();";
    return script;
}

WebViewController::WebViewController(ControllerEnvironment environment)
    : env_(std::move(environment)), alive_(std::make_shared<WebViewController *>(this)) {
    // Prints start on the desktop's default paper, the locale's.
    const platform::PaperSize paper = env_.webView.defaultPaperSize();
    if (paper.width > 0 && paper.height > 0) {
        sharedPrintSettings_.paperWidth = paper.width;
        sharedPrintSettings_.paperHeight = paper.height;
    }
    std::weak_ptr<WebViewController *> weak = alive_;
    for (const char *name : {"aafFind", "aafReady", "aafAction"})
        env_.webView.addScriptMessageHandler(name, [weak](const std::string &message, const json &body) {
            if (auto self = weak.lock())
                (*self)->handleScriptMessage(message, body);
        });
    env_.webView.addDocumentStartScript("document.documentElement.classList.add('is-app');");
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
        logLine(LogLevel::error, "WKWebView didFailProvisionalNavigation: " + description);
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
    cancelMediaCheck();
    mediaCheckInProgress_ = false;
    mediaCheckApplying_ = false;
    settleWaiters_.clear();
    clipParts_.clear();
    nextClipPart_ = 0;
    clipsPending_ = false;
    currentMediaCheck_.reset();
    currentFindings_.reset();
    deliveryRoot_.reset();
    setFindBarVisible(false);
    showLoadingInPage(url.filename().string());

    std::weak_ptr<WebViewController *> weak = alive_;
    platform::MainQueue &queue = env_.queue;
    env_.background.run([weak, request, build = env_.build, &queue] {
        std::optional<ReportRunResult> result;
        std::optional<ReportProjection::PageText> pageText;
        std::optional<BuildFailure> failure;
        try {
            result = build(request.url, request.id);
            // A long report goes to the page in parts: what shows at once
            // without its clips, then the clips a part at a time. A build
            // that wrote no JSON leaves the page's text to be written here.
            const auto encoding = std::chrono::steady_clock::now();
            if (result->model.clips && result->model.clips->size() > clipsSentApartAbove)
                pageText = ReportProjection::encodeReportPageText(result->model, clipsPerPagePart);
            else if (result->json.empty())
                result->json = ReportProjection::encodeReportJSON(result->model);
            if (pageText || result->timings.json == 0)
                result->timings.json =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - encoding).count();
        } catch (const std::exception &error) {
            result.reset();
            pageText.reset();
            failure = failureOf(error);
        }
        queue.post([weak, request, result = std::move(result), pageText = std::move(pageText),
                    failure = std::move(failure)]() mutable {
            if (auto self = weak.lock())
                (*self)->finishBuild(request, std::move(result), std::move(pageText), std::move(failure));
        });
    });
}

void WebViewController::showLoadingInPage(const std::string &fileName) {
    reportRendered_ = false;
    env_.webView.evaluate("window.showLoading(" + jsonStringLiteral(fileName) + ");", nullptr);
    env_.webView.mirrorHeading("");
}

void WebViewController::finishBuild(const ReportRequest &request, std::optional<ReportRunResult> result,
                                    std::optional<ReportProjection::PageText> pageText,
                                    std::optional<BuildFailure> failure) {
    if (failure) {
        logLine(LogLevel::error, "parse failed for " + request.url.string() + ": " + failure->description);
        // A file that could not be read is told by its name and the reason,
        // asked of the file system now.
        if (isCurrent(request.id))
            showErrorInPage(failure->kind == BuildFailure::Kind::projectionAccessFailure
                                ? accessFailureMessage(request.url, fileAccessProblem(request.url))
                                : userFacingMessage(*failure),
                            std::nullopt);
        return;
    }
    if (!result || !isCurrent(request.id))
        return;
    currentModel_ = std::move(result->model);
    buildTimings_ = result->timings;
    if (!pageText) {
        renderReportInPage(result->json, request, 0);
        return;
    }
    result->json = std::string();
    clipParts_ = std::move(pageText->clipParts);
    nextClipPart_ = 0;
    clipsPending_ = !clipParts_.empty();
    renderReportInPage(pageText->head, request, pageText->clipCount);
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
    // A long report's text is handed over in the form the page's engine reads fastest.
    const std::string_view shownJSON =
        forceFailure ? std::string_view("{ not json") : std::string_view(reportJSON);
    const std::string reportLiteral =
        clipsToCome ? scriptStringLiteral(shownJSON) : jsonStringLiteral(shownJSON);

    std::string script;
    script += "window.Velloc = window.Velloc || {};\n";
    script += "window.Velloc.version = " + jsonStringLiteral(version) + ";\n";
    script += "window.Velloc.generatedAt = " + jsonStringLiteral(internetDateTimeUTC(now)) + ";\n";
    script += "window.Velloc.sectionOrder = " + jsonStringArray(settings.sectionOrder) + ";\n";
    script += "window.Velloc.hiddenSections = " + jsonStringArray(settings.hiddenSections) + ";\n";
    script += settings::Branding::preludeBrandLines(settings::Branding::snapshot(settings));
    script += "window.Velloc.surface = \"app\";\n";
    script += "window.Velloc.capabilities = { copySummary: false, folderCheck: true, viewDetailsLink: true, "
              "openInApp: false };\n";
    script += "window.renderReport(" + reportLiteral + ", " +
              jsonStringLiteral(request.url.filename().string()) +
              (clipsToCome ? ", " + std::to_string(clipsToCome) : std::string()) + ");";

    std::weak_ptr<WebViewController *> weak = alive_;
    const auto sent = std::chrono::steady_clock::now();
    clipsSent_ = sent;
    env_.webView.evaluate(script, [weak, request, sent,
                                   timings = buildTimings_](const platform::ScriptResult &result) {
        const double render = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        logLine(LogLevel::info,
                "perf stages " + request.url.filename().string() + " request=" + std::to_string(request.id) +
                    " inspect " + milliseconds(timings.inspect) + " ms | projection " +
                    milliseconds(timings.projection) + " ms | JSON " + milliseconds(timings.json) +
                    " ms | render " + milliseconds(render) + " ms");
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
        sendNextClipPart(request);
}

void WebViewController::sendNextClipPart(const ReportRequest &request) {
    if (!isCurrent(request.id) || !clipsPending_)
        return;
    if (nextClipPart_ >= clipParts_.size()) {
        clipsPending_ = false;
        clipParts_.clear();
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - clipsSent_).count();
        logLine(LogLevel::info, "perf clips-complete " + request.url.filename().string() + " request=" +
                                    std::to_string(request.id) + " after " + milliseconds(took) + " ms");
        pageSettled(request.id);
        return;
    }
    // One part at a time, each sent once the page has taken the one before:
    // the page shows and scrolls between parts, and a report replaced
    // meanwhile gets none of the old one's.
    const std::size_t index = nextClipPart_++;
    const bool last = nextClipPart_ == clipParts_.size();
    std::string part = std::move(clipParts_[index]);
    clipParts_[index] = std::string();
    const std::string script = "window.appendReportClips(" + std::to_string(request.id) + ", " +
                               scriptStringLiteral(part) + ", " + (last ? "true" : "false") + ");";
    part = std::string();
    std::weak_ptr<WebViewController *> weak = alive_;
    env_.webView.evaluate(script, [weak, request](const platform::ScriptResult &result) {
        auto self = weak.lock();
        if (!self || !(*self)->isCurrent(request.id) || !(*self)->clipsPending_)
            return;
        if (result.error || (result.value && result.value->is_boolean() && !result.value->get<bool>())) {
            logLine(LogLevel::error, "appendReportClips failed for request " + std::to_string(request.id) +
                                         (result.error ? ": " + *result.error : std::string()));
            (*self)->showDisplayFailure();
            return;
        }
        (*self)->sendNextClipPart(request);
    });
}

void WebViewController::showDisplayFailure() {
    showErrorInPage(displayFailureMessage, displayFailureTitle);
}

void WebViewController::showErrorInPage(const std::string &message, const std::optional<std::string> &title) {
    reportRendered_ = false;
    cancelMediaCheck();
    mediaCheckInProgress_ = false;
    mediaCheckApplying_ = false;
    settleWaiters_.clear();
    clipParts_.clear();
    nextClipPart_ = 0;
    clipsPending_ = false;
    env_.window.setTitle("Velloc");
    env_.window.setRepresentedFile(std::nullopt);
    env_.webView.evaluate("window.showError(" + jsonStringLiteral(message) + ", " +
                              (title ? jsonStringLiteral(*title) : std::string("null")) + ");",
                          nullptr);
    env_.webView.mirrorHeading("");
    if (onErrorShown)
        onErrorShown();
}

void WebViewController::handleScriptMessage(const std::string &name, const json &body) {
    if (name == "aafReady") {
        std::string file;
        std::uint64_t requestID = 0;
        if (body.is_object()) {
            if (auto it = body.find("file"); it != body.end() && it->is_string())
                file = it->get<std::string>();
            if (auto it = body.find("requestId"); it != body.end())
                requestID = pageInteger(*it);
        }
        logLine(LogLevel::info, "perf report-visible " + file + " request=" + std::to_string(requestID));
        if (!isCurrent(requestID))
            return;
        reportRendered_ = true;
        signalQuickLookReady(requestID);
        noteQuickLookHandoffWhileOff(requestID);
        startMediaCheck(requestID);
        runAcceptanceExport(requestID);
        if (onReportShown)
            onReportShown();
    } else if (name == "aafAction") {
        if (!body.is_object())
            return;
        auto id = body.find("requestId");
        if (id == body.end() || !isCurrent(pageInteger(*id)))
            return;
        auto action = body.find("action");
        if (action != body.end() && action->is_string() && *action == "checkDeliveryFolder")
            checkDeliveryFolder();
    } else if (name == "aafFind") {
        // The page's text changed under the bar (a section opened, a check
        // arrived): the count is taken again. The body is not read.
        if (findBarVisible_ && !findText_.empty())
            updateFindCount(findText_);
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

platform::PrintSettings
WebViewController::makePDFPrintInfo(const std::optional<fs::path> &destination) const {
    platform::PrintSettings settings = sharedPrintSettings_;
    // Every page gets these margins: the page's style sheet cannot give them,
    // as this engine ignores @page margins and a body's padding only reaches
    // the first and the last page.
    settings.topMargin = settings.bottomMargin = printMarginPoints;
    settings.leftMargin = settings.rightMargin = printMarginPoints;
    settings.verticallyCentred = false;
    settings.destination = destination;
    return settings;
}

void WebViewController::whenPageSettled(std::function<void()> action) {
    if (!requests_.current)
        return;
    if (!mediaCheckInProgress_ && !mediaCheckApplying_ && !clipsPending_) {
        action();
        return;
    }
    // The check's result makes the page longer (its findings, the media
    // tables), as do clips still on their way; a print started now would
    // miss them.
    settleWaiters_.emplace_back(requests_.current->id, std::move(action));
}

void WebViewController::pageSettled(std::uint64_t requestID) {
    if (!isCurrent(requestID) || mediaCheckInProgress_ || mediaCheckApplying_ || clipsPending_)
        return;
    auto waiters = std::move(settleWaiters_);
    settleWaiters_.clear();
    for (auto &[id, action] : waiters)
        if (id == requestID && isCurrent(requestID))
            action();
}

void WebViewController::reportPrintFailure(const std::string &what,
                                           const std::optional<std::string> &reason) {
    logLine(LogLevel::error, what + (reason ? ": " + *reason : std::string()));
    if (!env_.services.alerts)
        return;
    platform::Alert alert;
    alert.style = platform::Alert::Style::warning;
    alert.messageText = what;
    alert.informativeText =
        reason ? *reason
               : std::string("Printing the report did not finish. Try again, or choose another place.");
    env_.services.alerts->show(alert, nullptr);
}

void WebViewController::runPrintDialog() {
    logLine(LogLevel::info, "runPrintDialog invoked");
    if (!reportRendered_)
        return;
    std::weak_ptr<WebViewController *> weak = alive_;
    whenPageSettled([weak] {
        auto self = weak.lock();
        if (!self || !(*self)->reportRendered_)
            return;
        platform::PrintSettings settings = (*self)->makePDFPrintInfo(std::nullopt);
        logLine(LogLevel::info, "runPrintDialog: invoking runModal");
        (*self)->env_.webView.print(settings, [weak](bool printed) {
            if (printed)
                return;
            if (auto again = weak.lock())
                (*again)->reportPrintFailure("Velloc couldn’t print the report", std::nullopt);
        });
        logLine(LogLevel::info, "runPrintDialog: runModal returned (op runs async)");
    });
}

void WebViewController::printToPDF(const fs::path &destination) {
    printToPDF(destination, nullptr);
}

void WebViewController::printToPDF(const fs::path &destination, std::function<void(bool)> completion) {
    platform::PrintSettings settings = makePDFPrintInfo(destination);
    settings.showsPrintPanel = false;
    settings.showsProgressPanel = false;
    env_.webView.print(settings, std::move(completion));
}

namespace {

// The reason a PDF cannot be written to `destination` before trying: its
// folder is missing.
std::optional<std::string> folderProblem(const fs::path &destination) {
    if (auto folder = missingExportFolder(destination))
        return "The folder “" + folder->string() + "” doesn’t exist.";
    return std::nullopt;
}

// Whether the print left a PDF with content at `path`.
bool wroteFile(const fs::path &path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
}

} // namespace

void WebViewController::finishExportPanel(const std::optional<fs::path> &destination) {
    if (!destination)
        return;
    const fs::path path = *destination;
    std::weak_ptr<WebViewController *> weak = alive_;
    whenPageSettled([weak, path] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto problem = folderProblem(path)) {
            (*self)->reportPrintFailure("Velloc couldn’t export the PDF", problem);
            return;
        }
        (*self)->printToPDF(path, [weak, path](bool printed) {
            auto again = weak.lock();
            if (!again || (printed && wroteFile(path)))
                return;
            (*again)->reportPrintFailure("Velloc couldn’t export the PDF",
                                         "The PDF could not be written to “" + path.string() + "”.");
        });
    });
}

std::string WebViewController::exportFileName() const {
    return app::exportFileName(currentAAFURL_);
}

void WebViewController::runAcceptanceExport(std::uint64_t requestID) {
    // The test hook is read from the launch arguments only.
    const auto target = env_.arguments.stringValue("VellocExportPDFTo");
    if (!target || target->empty())
        return;
    // A page that reports the same report twice exports it once.
    if (exportedRequest_ == requestID)
        return;
    exportedRequest_ = requestID;
    // The export writes only inside the user's own home folder, never through
    // a link at its target: not into a shared folder such as /tmp, where
    // another account can put a link at the path. A refusal ends the run at
    // once, as a failure, as a missing folder does.
    if (!env_.home || !isInsideHomeDirectory(*target, *env_.home)) {
        logLine(LogLevel::error, "acceptance: refusing to export to " + *target +
                                     ": a PDF is written only inside the home folder" +
                                     (env_.home ? " " + env_.home->string() : std::string()) +
                                     ", not through a link; no PDF written");
        exportRunning_ = true;
        finishAcceptanceExport(false);
        return;
    }
    if (auto paper = env_.arguments.stringValue("VellocPaperSize")) {
        const std::string size = corvane::lowercasedASCII(*paper);
        if (size == "a4") {
            sharedPrintSettings_.paperWidth = platform::PaperSize::a4().width;
            sharedPrintSettings_.paperHeight = platform::PaperSize::a4().height;
        } else if (size == "letter") {
            sharedPrintSettings_.paperWidth = platform::PaperSize::letter().width;
            sharedPrintSettings_.paperHeight = platform::PaperSize::letter().height;
        } else {
            logLine(LogLevel::error, "unknown -VellocPaperSize " + size);
        }
    }
    const fs::path path = *target;
    if (auto folder = missingExportFolder(path)) {
        logLine(LogLevel::error,
                "acceptance: the folder " + folder->string() + " does not exist; no PDF written");
        exportRunning_ = true;
        finishAcceptanceExport(false);
        return;
    }
    exportRunning_ = true;
    std::weak_ptr<WebViewController *> weak = alive_;
    whenPageSettled([weak, requestID, path] {
        if (auto self = weak.lock())
            (*self)->startAcceptancePrint(requestID, path);
    });
}

void WebViewController::startAcceptancePrint(std::uint64_t requestID, const fs::path &path) {
    if (!isCurrent(requestID) || !exportRunning_)
        return;
    logLine(LogLevel::info, "acceptance: exporting PDF to " + path.string());
    std::weak_ptr<WebViewController *> weak = alive_;
    // The program ends when the print says it has ended, never on a guess
    // from the file's size; a print that never ends is given up after a limit.
    printToPDF(path, [weak, path](bool printed) {
        auto self = weak.lock();
        if (!self || !(*self)->exportRunning_)
            return;
        const bool written = printed && wroteFile(path);
        if (written)
            logLine(LogLevel::info, "acceptance: PDF written to " + path.string());
        else
            logLine(LogLevel::error, "acceptance: printing the PDF to " + path.string() + " failed");
        (*self)->finishAcceptanceExport(written);
    });
    if (exportTimer_)
        env_.queue.cancel(*exportTimer_);
    exportTimer_ = env_.queue.schedule(acceptanceLimitSeconds, [weak, path] {
        auto self = weak.lock();
        if (!self || !(*self)->exportRunning_)
            return;
        (*self)->exportTimer_.reset();
        logLine(LogLevel::error, "acceptance: PDF never appeared at " + path.string());
        (*self)->finishAcceptanceExport(false);
    });
}

void WebViewController::finishAcceptanceExport(bool written) {
    if (!exportRunning_)
        return;
    exportRunning_ = false;
    if (exportTimer_)
        env_.queue.cancel(*exportTimer_);
    exportTimer_.reset();
    if (onAcceptanceExportFinished)
        onAcceptanceExportFinished(written);
    if (env_.quit)
        env_.quit();
}

void WebViewController::presentExportPanel() {
    platform::Panels *panels = env_.services.panels;
    if (!panels) {
        logLine(LogLevel::error, "exportAsPDF: no window");
        return;
    }
    platform::SavePanelOptions options;
    options.title = "Export as PDF";
    options.prompt = "Export";
    options.suggestedName = exportFileName();
    options.allowedExtensions = {"pdf"};
    options.canCreateFolders = true;
    std::weak_ptr<WebViewController *> weak = alive_;
    panels->runSavePanel(options, [weak](const std::optional<fs::path> &chosen) {
        if (auto self = weak.lock())
            (*self)->finishExportPanel(chosen);
    });
}

void WebViewController::shareReport() {
    if (!env_.services.share || !requests_.current)
        return;
    std::weak_ptr<WebViewController *> weak = alive_;
    whenPageSettled([weak] {
        if (auto self = weak.lock())
            (*self)->shareSettledReport();
    });
}

void WebViewController::shareSettledReport() {
    if (!env_.services.share || !requests_.current)
        return;
    const std::uint64_t requestID = requests_.current->id;
    const std::optional<fs::path> file =
        env_.privateFolder ? makeShareDirectory(*env_.privateFolder, exportFileName()) : std::nullopt;
    if (!file) {
        logLine(LogLevel::error, "shareReport: could not make an export directory");
        reportPrintFailure("Velloc couldn’t share the report",
                           std::string("There is no private folder to write the PDF in."));
        return;
    }
    platform::PrintSettings settings = makePDFPrintInfo(*file);
    settings.showsPrintPanel = false;
    settings.showsProgressPanel = false;
    std::weak_ptr<WebViewController *> weak = alive_;
    platform::MainQueue &queue = env_.queue;
    const fs::path privateFolder = *env_.privateFolder;
    env_.webView.print(settings, [weak, &queue, file = *file, requestID, privateFolder](bool printed) {
        queue.post([weak, printed, file, requestID, privateFolder] {
            if (auto self = weak.lock()) {
                (*self)->presentSharePicker(printed, file, requestID);
                return;
            }
            logLine(LogLevel::error, "shareReport: PDF generation failed");
            removeExportDirectory(privateFolder, file);
        });
    });
}

std::optional<Handoff> WebViewController::pendingHandoff(std::uint64_t requestID) const {
    auto it = handoffNonces_.find(requestID);
    if (it == handoffNonces_.end())
        return std::nullopt;
    return it->second;
}

// ---- the preview's hand-off ----

void WebViewController::signalQuickLookReady(std::uint64_t requestID) {
    auto entry = handoffNonces_.find(requestID);
    if (entry == handoffNonces_.end())
        return;
    const Handoff handoff = entry->second;
    handoffNonces_.erase(entry);
    const double delay = readyDelaySeconds(env_.arguments).value_or(0);
    if (!(delay > 0)) {
        installCloseToken(requestID, handoff);
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%f", delay);
    logLine(LogLevel::info, "quicklook-close ready delayed " + std::string(text) + " s for request " +
                                std::to_string(requestID) + " (acceptance hook)");
    std::weak_ptr<WebViewController *> weak = alive_;
    handoffTimers_.push_back(env_.queue.schedule(delay, [weak, requestID, handoff] {
        if (auto self = weak.lock())
            (*self)->installCloseToken(requestID, handoff);
    }));
}

void WebViewController::installCloseToken(std::uint64_t requestID, const Handoff &handoff) {
    if (!isCurrent(requestID)) {
        logLine(LogLevel::info, "quicklook-close ready NOT posted: request " + std::to_string(requestID) +
                                    " no longer current");
        return;
    }
    // A token not of its own form never reaches the page, and no ready is
    // posted for it.
    auto statement = setCloseTokenStatement(handoff.token);
    if (!statement) {
        logLine(LogLevel::error, "quicklook-close ready NOT posted: the close token is malformed");
        return;
    }
    std::weak_ptr<WebViewController *> weak = alive_;
    env_.webView.evaluate(*statement, [weak, requestID, handoff](const platform::ScriptResult &result) {
        auto self = weak.lock();
        if (!self)
            return;
        // Only a page that took the token shows it; one without the token
        // functions shows none, and the helper then finds none.
        if (result.value && result.value->is_boolean() && result.value->get<bool>())
            (*self)->env_.webView.mirrorCloseToken(handoff.token);
        (*self)->postReadySignal(requestID, handoff.nonce, handoff.token);
    });
}

void WebViewController::postReadySignal(std::uint64_t requestID, std::uint32_t nonce,
                                        const std::string &token) {
    if (!isCurrent(requestID))
        return;
    const std::uint64_t state =
        (static_cast<std::uint64_t>(nonce) << 32) | static_cast<std::uint32_t>(::getpid());
    const bool posted = DarwinSignal::postSignal(DarwinSignal::Kind::ready, state);
    if (posted)
        signalledReadyNonce_ = nonce;
    logLine(LogLevel::info, std::string("quicklook-close ready posted=") + (posted ? "true" : "false") +
                                " request=" + std::to_string(requestID));
    std::weak_ptr<WebViewController *> weak = alive_;
    handoffTimers_.push_back(env_.queue.schedule(2.0, [weak, token] {
        if (auto self = weak.lock())
            (*self)->withdrawCloseToken(token);
    }));
}

void WebViewController::withdrawCloseToken(const std::string &token) {
    if (auto statement = withdrawCloseTokenStatement(token)) {
        env_.webView.evaluate(*statement, nullptr);
        env_.webView.mirrorWithdrawCloseToken(token);
    }
}

void WebViewController::noteQuickLookHandoffWhileOff(std::uint64_t requestID) {
    if (quickLookRequests_.erase(requestID) == 0)
        return;
    const bool enabled =
        services_.autoCloseEnabled ? services_.autoCloseEnabled() : QuickLookClose::autoCloseEnabled();
    if (enabled)
        return;
    if (onQuickLookHandoffWhileOff)
        onQuickLookHandoffWhileOff();
}

// ---- linked media check ----

void WebViewController::cancelMediaCheck() {
    if (mediaCheckTask_)
        mediaCheckTask_->cancelled = true;
    mediaCheckTask_.reset();
}

void WebViewController::startMediaCheck(std::uint64_t requestID) {
    if (!currentModel_ || !requests_.current || mediaReferences(*currentModel_).empty())
        return;
    runMediaCheckInBackground(requestID, std::make_shared<const ReportModel>(*currentModel_),
                              requests_.current->url, std::nullopt, MediaCheckBudget::automaticRun());
}

void WebViewController::recheckMediaInFolder(std::uint64_t requestID, const ReportModel &model,
                                             const fs::path &aafURL, const fs::path &folder,
                                             const MediaCheckBudget &budget) {
    runMediaCheckInBackground(requestID, std::make_shared<const ReportModel>(model), aafURL, folder, budget);
}

void WebViewController::runMediaCheckInBackground(std::uint64_t requestID,
                                                  std::shared_ptr<const ReportModel> model,
                                                  const fs::path &aafURL,
                                                  const std::optional<fs::path> &folder,
                                                  const MediaCheckBudget &budget) {
    cancelMediaCheck();
    std::vector<MediaReference> references = mediaReferences(*model);
    const bool folderOnly =
        services_.readFolderOnly ? services_.readFolderOnly() : readLinkedMediaFolderOnly();
    mediaCheckInProgress_ = true;
    env_.webView.evaluate("window.setMediaCheckState && window.setMediaCheckState(" +
                              std::to_string(requestID) + ", \"checking\");",
                          nullptr);
    auto run = std::make_shared<MediaCheckRun>();
    run->requestID = requestID;
    mediaCheckTask_ = run;

    MediaAvailabilityChecker checker{std::move(references),
                                     aafURL,
                                     folder,
                                     budget,
                                     folderOnly,
                                     services_.mountRoot.value_or(defaultMountRoot()),
                                     [run] { return run->cancelled.load(); }};
    auto buildPayload = services_.buildPayload;
    if (!buildPayload)
        buildPayload = [](const MediaCheckOutcome &outcome, std::shared_ptr<const ReportModel> snapshot,
                          std::uint64_t id) {
            return buildMediaCheckPayload(outcome, std::move(snapshot), id);
        };
    std::weak_ptr<WebViewController *> weak = alive_;
    platform::MainQueue &queue = env_.queue;
    env_.background.run([weak, run, checker = std::move(checker), model, folder, buildPayload,
                         &queue]() mutable {
        const MediaCheckOutcome outcome = checker.run();
        if (run->cancelled)
            return;
        MediaCheckPayloadResult payload;
        try {
            payload = buildPayload(outcome, model, run->requestID);
        } catch (const std::exception &error) {
            logLine(LogLevel::error, std::string("media check payload failed: ") + error.what());
            // The page and the summary must not go on saying the check is
            // running: the page gets an empty result for this request.
            const std::string empty = json{{"request_id", run->requestID}}.dump();
            queue.post([weak, run, outcome, folder, empty] {
                if (auto self = weak.lock())
                    (*self)->applyMediaCheckResult(run, outcome, folder, empty, std::nullopt, std::nullopt);
            });
            return;
        }
        queue.post([weak, run, outcome, folder, payload = std::move(payload)] {
            if (auto self = weak.lock())
                (*self)->applyMediaCheckResult(run, outcome, folder, payload.json, payload.mediaCheck,
                                               payload.findings);
        });
    });
}

void WebViewController::presentSharePicker(bool printed, const fs::path &file, std::uint64_t requestID) {
    const fs::path privateFolder = env_.privateFolder.value_or(fs::path());
    if (!printed || !wroteFile(file)) {
        logLine(LogLevel::error, "shareReport: PDF generation failed");
        removeExportDirectory(privateFolder, file);
        reportPrintFailure("Velloc couldn’t share the report", "The PDF to share could not be written.");
        return;
    }
    if (!isCurrent(requestID)) {
        logLine(LogLevel::info, "shareReport: discarding an export for a superseded report");
        removeExportDirectory(privateFolder, file);
        return;
    }
    if (!env_.services.share) {
        removeExportDirectory(privateFolder, file);
        return;
    }
    auto settled = std::make_shared<bool>(false);
    env_.services.share->share(file, [settled, privateFolder, file](bool shared) {
        if (*settled)
            return;
        *settled = true;
        // An application that took the file reads it after it starts, on its
        // own time: its folder stays for the session (the private folder is
        // the user's runtime folder). A declined or failed offer leaves
        // nobody to read it.
        if (!shared)
            removeExportDirectory(privateFolder, file);
    });
}

void WebViewController::applyMediaCheckResult(const std::shared_ptr<MediaCheckRun> &run,
                                              const MediaCheckOutcome &outcome,
                                              const std::optional<fs::path> &folder,
                                              const std::string &payload,
                                              std::optional<MediaCheck> mediaCheck,
                                              std::optional<std::vector<Finding>> findings) {
    if (run->cancelled || run != mediaCheckTask_ || !isCurrent(run->requestID))
        return;
    mediaCheckTask_.reset();
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(outcome.finishedAt - outcome.startedAt).count();
    logLine(LogLevel::info,
            std::string("media check ") + (folder ? "root" : "auto") + " request=" +
                std::to_string(run->requestID) + " results=" + std::to_string(outcome.results.size()) +
                " limit=" + (outcome.limitReached ? "true" : "false") +
                " incomplete=" + (outcome.incomplete ? "true" : "false") + " folder_walk=" +
                (outcome.folderWalk ? folderWalkText(*outcome.folderWalk) : std::string("none")) +
                " check_ms=" + std::to_string(milliseconds));
    if (mediaCheck)
        currentMediaCheck_ = std::move(mediaCheck);
    if (findings)
        currentFindings_ = std::move(findings);
    mediaCheckInProgress_ = false;
    // Prints wait until the page has taken the result in.
    mediaCheckApplying_ = true;
    std::weak_ptr<WebViewController *> weak = alive_;
    const std::uint64_t requestID = run->requestID;
    env_.webView.evaluate("window.applyMediaCheck && window.applyMediaCheck(" +
                              jsonStringLiteral(corvane::isValidUTF8(payload) ? payload : std::string("{}")) +
                              ");",
                          [weak, requestID](const platform::ScriptResult &) {
                              auto self = weak.lock();
                              if (!self || !(*self)->isCurrent(requestID))
                                  return;
                              (*self)->mediaCheckApplying_ = false;
                              (*self)->pageSettled(requestID);
                          });
    if (onMediaCheckFinished)
        onMediaCheckFinished();
}

void WebViewController::checkDeliveryFolder() {
    if (chooseDeliveryFolder)
        chooseDeliveryFolder();
    else
        chooseDeliveryFolderPanel();
}

void WebViewController::chooseDeliveryFolderPanel() {
    if (!reportRendered_ || !currentModel_ || !requests_.current || mediaReferences(*currentModel_).empty() ||
        !env_.services.panels)
        return;
    const ReportRequest request = *requests_.current;
    platform::OpenPanelOptions options;
    options.chooseFolders = true;
    options.prompt = "Check";
    options.message =
        "Choose the delivery folder that holds this AAF’s media. Velloc searches it by file name, "
        "read-only; nothing is relinked or changed.";
    options.initialFolder = deliveryRoot_ ? *deliveryRoot_ : request.url.parent_path();
    options.attachedToWindow = true;
    std::weak_ptr<WebViewController *> weak = alive_;
    env_.services.panels->runOpenPanel(
        options, [weak, request, model = *currentModel_](const std::optional<std::vector<fs::path>> &chosen) {
            auto self = weak.lock();
            if (!self || !chosen || chosen->empty() || !(*self)->isCurrent(request.id))
                return;
            const fs::path folder = chosen->front();
            (*self)->deliveryRoot_ = folder;
            (*self)->recheckMediaInFolder(request.id, model, request.url, folder,
                                          MediaCheckBudget::deliveryFolderRun());
        });
}

void WebViewController::linkedMediaScopeDidChange() {
    if (!reportRendered_ || !requests_.current)
        return;
    deliveryRoot_.reset();
    startMediaCheck(requests_.current->id);
}

// ---- commands ----

void WebViewController::collapseAllSections() {
    env_.webView.evaluate("window.collapseAllSections && window.collapseAllSections();", nullptr);
}

void WebViewController::expandAllSections() {
    env_.webView.evaluate("window.expandAllSections && window.expandAllSections();", nullptr);
}

void WebViewController::pushLayoutAndBrand() {
    if (!isPageReady_ || !reportRendered_)
        return;
    const settings::AppSettings &settings = env_.settings.settings();
    std::string script = "window.applyLayout(" + jsonStringArray(settings.sectionOrder) + ", " +
                         jsonStringArray(settings.hiddenSections) + ");";
    const BrandSnapshot brand = settings::Branding::snapshot(settings);
    if (!lastPushedBrand_ || !(*lastPushedBrand_ == brand)) {
        lastPushedBrand_ = brand;
        script += "\n" + settings::Branding::applyBrandStatement(brand);
    }
    env_.webView.evaluate(script, nullptr);
}

void WebViewController::copySummaryToPasteboard() {
    if (!reportRendered_ || !currentModel_ ||
        (currentModel_->reportKind != "standard" && currentModel_->reportKind != "recovery")) {
        showToast(summaryFailureToast, true);
        return;
    }
    ReportSnapshot snapshot{*currentModel_, currentMediaCheck_.value_or(currentModel_->mediaCheck),
                            currentFindings_.value_or(currentModel_->findings), mediaCheckInProgress_};
    const std::string preparer = summaryPreparerName(env_.settings.settings().brandName);
    const std::string version = env_.resources.version().value_or("");
    const auto now = env_.now ? env_.now() : std::chrono::system_clock::now();
    const std::string zone = services_.timeZone ? services_.timeZone() : currentTimeZoneID();
    const std::string text = currentModel_->reportKind == "recovery"
                                 ? recoverySummary(snapshot, preparer, now, zone, version)
                                 : turnoverSummary(snapshot, preparer, now, zone, version);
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

// ---- find bar ----

void WebViewController::setFindBarVisible(bool visible) {
    if (findBarVisible_ == visible)
        return;
    findBarVisible_ = visible;
    if (onFindBarChanged)
        onFindBarChanged();
}

void WebViewController::setFindStatus(const std::string &status) {
    findStatus_ = status;
    if (onFindBarChanged)
        onFindBarChanged();
}

void WebViewController::showFindBar() {
    setFindBarVisible(true);
    if (onFocusFindField)
        onFocusFindField(true);
    if (!findText_.empty())
        findInPage(findText_, false, true);
}

void WebViewController::findFromBar(bool backwards) {
    setFindBarVisible(true);
    if (!findText_.empty())
        findInPage(findText_, backwards, false);
    else if (onFocusFindField)
        onFocusFindField(false);
}

void WebViewController::findFieldEnter() {
    findInPage(findText_, false, false);
}

void WebViewController::findFieldTextChanged(const std::string &text) {
    findText_ = text;
    findTypedAt_ = std::chrono::steady_clock::now();
    findInPage(text, false, true);
}

void WebViewController::closeFindBar() {
    setFindBarVisible(false);
    setFindStatus("");
    env_.webView.evaluate(clearSelectionStatement, nullptr);
}

void WebViewController::findInPage(const std::string &query, bool backwards, bool incremental) {
    if (incrementalFindWork_) {
        env_.queue.cancel(*incrementalFindWork_);
        incrementalFindWork_.reset();
    }
    if (query.empty()) {
        env_.webView.evaluate(clearSelectionStatement, nullptr);
        setFindStatus("");
        return;
    }
    if (!incremental) {
        runWindowFind(query, backwards, false);
        return;
    }
    std::weak_ptr<WebViewController *> weak = alive_;
    incrementalFindWork_ = env_.queue.schedule(findDebounceSeconds, [weak, query] {
        if (auto self = weak.lock()) {
            (*self)->incrementalFindWork_.reset();
            (*self)->runWindowFind(query, false, true);
        }
    });
}

void WebViewController::runWindowFind(const std::string &query, bool backwards, bool newSearch) {
    std::weak_ptr<WebViewController *> weak = alive_;
    env_.webView.evaluate(windowFindStatement(query, backwards, newSearch),
                          [weak, query](const platform::ScriptResult &) {
                              // A step for a query the field no longer holds is not counted;
                              // the field's own query has its step coming.
                              if (auto self = weak.lock(); self && (*self)->findCountIsWanted(query))
                                  (*self)->updateFindCount(query);
                          });
}

bool WebViewController::findCountIsWanted(const std::string &query) const {
    return findBarVisible_ && query == findText_;
}

void WebViewController::updateFindCount(const std::string &query) {
    if (query.empty()) {
        setFindStatus("");
        return;
    }
    std::weak_ptr<WebViewController *> weak = alive_;
    const auto asked = std::chrono::steady_clock::now();
    env_.webView.evaluate(
        "window.aafFindCount(" + jsonStringLiteral(query) + ")",
        [weak, query, asked](const platform::ScriptResult &result) {
            auto self = weak.lock();
            // A count that arrives after the query changed or the bar
            // closed would show a number for text no longer searched.
            if (!self || !(*self)->findCountIsWanted(query))
                return;
            std::int64_t total = 0, index = 0;
            if (result.value && result.value->is_object()) {
                const auto whole = [](const json &object, const char *key) -> std::int64_t {
                    auto it = object.find(key);
                    if (it == object.end() || !it->is_number())
                        return 0;
                    if (it->is_number_integer())
                        return it->get<std::int64_t>();
                    const double number = it->get<double>();
                    if (!std::isfinite(number) || std::floor(number) != number || std::fabs(number) > 9.0e15)
                        return 0;
                    return static_cast<std::int64_t>(number);
                };
                total = whole(*result.value, "total");
                index = whole(*result.value, "index");
            }
            (*self)->setFindStatus(findStatusText(total, index));
            // How long a count took, and how long after the last keystroke
            // it showed, for the measurements of large reports.
            const auto now = std::chrono::steady_clock::now();
            std::string line = "perf find-count total=" + std::to_string(total) + " count " +
                               milliseconds(std::chrono::duration<double>(now - asked).count()) + " ms";
            if ((*self)->findTypedAt_) {
                line += " | since typing " +
                        milliseconds(std::chrono::duration<double>(now - *(*self)->findTypedAt_).count()) +
                        " ms";
                (*self)->findTypedAt_.reset();
            }
            logLine(LogLevel::info, line);
        });
}

} // namespace velloc::app
