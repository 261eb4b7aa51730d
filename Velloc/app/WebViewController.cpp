#include "Velloc/app/WebViewController.h"

#include "Velloc/app/ExportFiles.h"
#include "Velloc/report/JSONStringLiteral.h"
#include "Velloc/report/ReportIdentity.h"
#include "Velloc/report/ReportProjection.h"
#include "Velloc/report/ReportVocabulary.h"
#include "Velloc/report/UTF8.h"
#include "platform/Logger.h"

#include "Corvane/parser/front/AAFNativeParserError.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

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
constexpr double acceptancePollInterval = 0.25;
constexpr double acceptanceLimitSeconds = 60;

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

std::string lowercasedASCII(std::string text) {
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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
        return "This file couldn’t be opened. Check that it still exists, that this Mac can read it, and "
               "that its "
               "volume is connected, then open it again.";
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

ReportBuilder standardReportBuilder(std::optional<std::string> appVersion, fs::path webResourceFolder) {
    return [appVersion = std::move(appVersion),
            webResourceFolder = std::move(webResourceFolder)](const fs::path &file, std::uint64_t requestID) {
        // The run numbers its own request; the window's request is the one the
        // page must echo, so the report is made with the window's id in its
        // identity (and written once).
        ReportRequestTracker runTracker;
        ReportRequestCounter runCounter;
        ReportRunSettings settings{freshRunID(), appVersion, webResourceFolder, std::nullopt, requestID};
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

namespace {

bool isCloseTokenForm(std::string_view token) {
    if (token.empty() || token.size() > 128)
        return false;
    for (char c : token)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

} // namespace

std::optional<std::string> setCloseTokenStatement(std::string_view token) {
    if (!isCloseTokenForm(token))
        return std::nullopt;
    return "window.vellocSetCloseToken && window.vellocSetCloseToken('" + std::string(token) + "')";
}

std::optional<std::string> withdrawCloseTokenStatement(std::string_view token) {
    if (!isCloseTokenForm(token))
        return std::nullopt;
    return "window.vellocWithdrawCloseToken && window.vellocWithdrawCloseToken('" + std::string(token) + "')";
}

std::string jsonStringArray(const std::vector<std::string> &texts) {
    try {
        return json(texts).dump();
    } catch (const json::exception &) {
        // A text that is not UTF-8 cannot be written.
        return "[]";
    }
}

WebViewController::WebViewController(ControllerEnvironment environment)
    : env_(std::move(environment)), alive_(std::make_shared<WebViewController *>(this)) {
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
    env_.webView.onAAFDropped = [weak](const fs::path &file) {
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
}

WebViewController::~WebViewController() {
    if (exportTimer_)
        env_.queue.cancel(*exportTimer_);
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
    if (pageURL_ && action.mainFrame) {
        if (!action.linkActivated && action.url == *pageURL_)
            return platform::NavigationPolicy::allow;
        if (action.url.size() > pageURL_->size() && action.url.compare(0, pageURL_->size(), *pageURL_) == 0 &&
            action.url[pageURL_->size()] == '#')
            return platform::NavigationPolicy::allow;
    }
    const std::string scheme = lowercasedASCII(action.url.substr(0, action.url.find(':')));
    if (action.linkActivated && (scheme == "http" || scheme == "https"))
        env_.workspace.openURL(action.url);
    return platform::NavigationPolicy::cancel;
}

void WebViewController::pageDidFinishLoading() {
    // The built-in error page is no report page: opens keep waiting.
    if (!showsReportPage_)
        return;
    isPageReady_ = true;
    if (pendingURL_) {
        const fs::path url = *pendingURL_;
        const bool viaQuickLook = pendingViaQuickLook_.value_or(false);
        pendingURL_.reset();
        pendingViaQuickLook_.reset();
        openReport(url, viaQuickLook);
    }
}

bool WebViewController::isCurrent(std::uint64_t requestID) const {
    return requests_.current && requests_.current->id == requestID;
}

void WebViewController::openReport(const fs::path &url, bool viaQuickLook) {
    if (!isPageReady_) {
        pendingURL_ = url;
        pendingViaQuickLook_ = viaQuickLook;
        return;
    }
    currentAAFURL_ = url;
    const ReportRequest request = startReportRequest(requests_, url);
    quickLookRequests_.clear();
    if (viaQuickLook)
        quickLookRequests_.insert(request.id);
    currentModel_.reset();
    showLoadingInPage(url.filename().string());

    std::weak_ptr<WebViewController *> weak = alive_;
    platform::MainQueue &queue = env_.queue;
    env_.background.run([weak, request, build = env_.build, &queue] {
        std::optional<ReportRunResult> result;
        std::optional<BuildFailure> failure;
        try {
            result = build(request.url, request.id);
        } catch (const std::exception &error) {
            failure = failureOf(error);
        }
        queue.post([weak, request, result = std::move(result), failure = std::move(failure)]() mutable {
            if (auto self = weak.lock())
                (*self)->finishBuild(request, std::move(result), std::move(failure));
        });
    });
}

void WebViewController::showLoadingInPage(const std::string &fileName) {
    reportRendered_ = false;
    env_.webView.evaluate("window.showLoading(" + jsonStringLiteral(fileName) + ");", nullptr);
}

void WebViewController::finishBuild(const ReportRequest &request, std::optional<ReportRunResult> result,
                                    std::optional<BuildFailure> failure) {
    if (failure) {
        logLine(LogLevel::error, "parse failed for " + request.url.string() + ": " + failure->description);
        if (isCurrent(request.id))
            showErrorInPage(userFacingMessage(*failure), std::nullopt);
        return;
    }
    if (!result || !isCurrent(request.id))
        return;
    currentModel_ = std::move(result->model);
    buildTimings_ = result->timings;
    renderReportInPage(result->json, request);
}

void WebViewController::renderReportInPage(const std::string &reportJSON, const ReportRequest &request) {
    if (!isValidUTF8(reportJSON)) {
        showDisplayFailure();
        return;
    }
    const std::string version = env_.resources.version().value_or("unknown");
    const auto now = env_.now ? env_.now() : std::chrono::system_clock::now();
    const settings::AppSettings &settings = env_.settings.settings();
    const bool forceFailure = env_.arguments.boolValue("VellocForceDisplayFailure").value_or(false);
    const std::string reportLiteral = jsonStringLiteral(forceFailure ? "{ not json" : reportJSON);

    // Branding is not part of this build: every brand value is absent.
    std::string script;
    script += "window.Velloc = window.Velloc || {};\n";
    script += "window.Velloc.version = " + jsonStringLiteral(version) + ";\n";
    script += "window.Velloc.generatedAt = " + jsonStringLiteral(internetDateTimeUTC(now)) + ";\n";
    script += "window.Velloc.sectionOrder = " + jsonStringArray(settings.sectionOrder) + ";\n";
    script += "window.Velloc.hiddenSections = " + jsonStringArray(settings.hiddenSections) + ";\n";
    script += "window.Velloc.brandName = null;\n";
    script += "window.Velloc.brandLogo = null;\n";
    script += "window.Velloc.brandLogoAspect = null;\n";
    script += "window.Velloc.brandLogoZoom = null;\n";
    script += "window.Velloc.brandLogoOffsetX = null;\n";
    script += "window.Velloc.brandLogoOffsetY = null;\n";
    script += "window.Velloc.surface = \"app\";\n";
    script += "window.Velloc.capabilities = { copySummary: false, folderCheck: true, viewDetailsLink: true, "
              "openInApp: false };\n";
    script += "window.renderReport(" + reportLiteral + ", " +
              jsonStringLiteral(request.url.filename().string()) + ");";

    std::weak_ptr<WebViewController *> weak = alive_;
    const auto sent = std::chrono::steady_clock::now();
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
}

void WebViewController::showDisplayFailure() {
    showErrorInPage(displayFailureMessage, displayFailureTitle);
}

void WebViewController::showErrorInPage(const std::string &message, const std::optional<std::string> &title) {
    reportRendered_ = false;
    env_.window.setTitle("Velloc");
    env_.window.setRepresentedFile(std::nullopt);
    env_.webView.evaluate("window.showError(" + jsonStringLiteral(message) + ", " +
                              (title ? jsonStringLiteral(*title) : std::string("null")) + ");",
                          nullptr);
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
        if (action != body.end() && action->is_string() && *action == "checkDeliveryFolder" &&
            chooseDeliveryFolder)
            chooseDeliveryFolder();
    }
    // "aafFind" refreshes the find bar's count, which this window does not
    // have; any other name is ignored.
}

MenuState WebViewController::menuState() const {
    MenuState state;
    state.reportRendered = reportRendered_;
    if (currentModel_)
        state.reportKind = currentModel_->reportKind;
    return state;
}

platform::PrintSettings
WebViewController::makePDFPrintInfo(const std::optional<fs::path> &destination) const {
    platform::PrintSettings settings = sharedPrintSettings_;
    settings.topMargin = settings.bottomMargin = settings.leftMargin = settings.rightMargin = 0;
    settings.verticallyCentred = false;
    settings.destination = destination;
    return settings;
}

void WebViewController::runPrintDialog() {
    logLine(LogLevel::info, "runPrintDialog invoked");
    if (!reportRendered_)
        return;
    platform::PrintSettings settings = makePDFPrintInfo(std::nullopt);
    logLine(LogLevel::info, "runPrintDialog: invoking runModal");
    env_.webView.print(settings, nullptr);
    logLine(LogLevel::info, "runPrintDialog: runModal returned (op runs async)");
}

void WebViewController::printToPDF(const fs::path &destination) {
    platform::PrintSettings settings = makePDFPrintInfo(destination);
    settings.showsPrintPanel = false;
    settings.showsProgressPanel = false;
    env_.webView.print(settings, nullptr);
}

void WebViewController::finishExportPanel(const std::optional<fs::path> &destination) {
    if (destination)
        printToPDF(*destination);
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
    if (!env_.home || !isInsideHomeDirectory(*target, *env_.home)) {
        logLine(LogLevel::error, "acceptance: refusing to export outside the app container");
        return;
    }
    exportedRequest_ = requestID;
    if (auto paper = env_.arguments.stringValue("VellocPaperSize")) {
        const std::string size = lowercasedASCII(*paper);
        if (size == "a4") {
            sharedPrintSettings_.paperWidth = 595.28;
            sharedPrintSettings_.paperHeight = 841.89;
        } else if (size == "letter") {
            sharedPrintSettings_.paperWidth = 612;
            sharedPrintSettings_.paperHeight = 792;
        } else {
            logLine(LogLevel::error, "unknown -VellocPaperSize " + size);
        }
    }
    logLine(LogLevel::info, "acceptance: exporting PDF to " + *target);
    const fs::path path = *target;
    printToPDF(path);
    if (exportTimer_)
        env_.queue.cancel(*exportTimer_);
    exportElapsed_ = 0;
    exportLastSize_ = -1;
    std::weak_ptr<WebViewController *> weak = alive_;
    exportTimer_ = env_.queue.schedule(
        acceptancePollInterval,
        [weak, path] {
            if (auto self = weak.lock())
                (*self)->pollAcceptanceExport(path);
        },
        true);
}

void WebViewController::pollAcceptanceExport(const fs::path &path) {
    exportElapsed_ += acceptancePollInterval;
    struct stat status {};
    const std::int64_t size =
        ::stat(path.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
    const auto finish = [this] {
        if (exportTimer_)
            env_.queue.cancel(*exportTimer_);
        exportTimer_.reset();
        if (env_.quit)
            env_.quit();
    };
    if (size > 0 && size == exportLastSize_) {
        finish();
        return;
    }
    if (exportElapsed_ > acceptanceLimitSeconds) {
        if (size < 1)
            logLine(LogLevel::error, "acceptance: PDF never appeared at " + path.string());
        finish();
        return;
    }
    exportLastSize_ = size;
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
    const std::uint64_t requestID = requests_.current->id;
    const std::optional<fs::path> file =
        env_.privateFolder ? makeShareDirectory(*env_.privateFolder, exportFileName()) : std::nullopt;
    if (!file) {
        logLine(LogLevel::error, "shareReport: could not make an export directory");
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

void WebViewController::presentSharePicker(bool printed, const fs::path &file, std::uint64_t requestID) {
    const fs::path privateFolder = env_.privateFolder.value_or(fs::path());
    if (!printed) {
        logLine(LogLevel::error, "shareReport: PDF generation failed");
        removeExportDirectory(privateFolder, file);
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

} // namespace velloc::app
