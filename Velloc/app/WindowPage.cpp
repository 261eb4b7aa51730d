#include "Velloc/app/WindowPage.h"
#include "Velloc/app/PageNavigation.h"
#include "Velloc/app/WebViewLog.h"
#include "Velloc/session/PageCall.h"
#include "Velloc/session/PageClipRows.h"

#include "Corvane/storage/base/UTF8.h"
#include "Velloc/report/findings/ReportFailure.h"
#include "Velloc/report/model/ReportIdentity.h"
#include "Velloc/report/projection/ReportProjection.h"
#include "Velloc/settings/Branding.h"

#include <chrono>

namespace velloc::app {
namespace {

using platform::LogLevel;
using webview::logLine;
using webview::milliseconds;

constexpr const char *pageResource = "WebUI/index.html";

const char *const displayFailureMessage =
    "This is a problem in Velloc, not evidence that the file is damaged. Open "
    "the file again; if it happens again, please report it with the file name.";
const char *const displayFailureTitle = "Velloc couldn’t display this report";
// How many parts of a long report's clips may be on their way to the page at
// once. Each waits in the page's queue while the one before is read, so the
// page reads them back to back instead of waiting for this side between
// them; a report replaced meanwhile still has at most these to pass over.
constexpr std::size_t clipPartsInFlight = 8;

PageFailure displayFailure() {
    return {displayFailureMessage, displayFailureTitle, false};
}

// Whether the page's answer to a call says it failed: an error, or `false`.
bool refused(const platform::ScriptResult &result) {
    return result.error || (result.value && result.value->is_boolean() && !result.value->get<bool>());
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

WindowPage::WindowPage(PageEnvironment environment)
    : env_(std::move(environment)), alive_(std::make_shared<WindowPage *>(this)) {
    env_.webView.addDocumentStartScript(page::script(page::MarkAppDocument{}));
    std::weak_ptr<WindowPage *> weak = alive_;
    env_.webView.decideNavigation = [weak](const platform::NavigationAction &action) {
        // The view stays on its own page: a followed link or a dropped file
        // must never put another page in front of the message handlers.
        if (auto self = weak.lock())
            return stayOnPage(action, (*self)->pageURL_, (*self)->env_.workspace, AnchorFrames::mainOnly);
        return platform::NavigationPolicy::cancel;
    };
    env_.webView.didFinishNavigation = [weak] {
        if (auto self = weak.lock())
            (*self)->didFinishLoading();
    };
    env_.webView.didFailNavigation = [](const std::string &description) {
        logLine(LogLevel::error, "The web view could not load the report page: " + description);
    };
}

WindowPage::~WindowPage() = default;

bool WindowPage::isCurrent(std::uint64_t requestID) const {
    return env_.requests.current && env_.requests.current->id == requestID;
}

void WindowPage::load() {
    if (loadStarted_)
        return;
    loadStarted_ = true;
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

void WindowPage::didFinishLoading() {
    // The built-in error page is no report page: opens keep waiting.
    if (!showsReportPage_)
        return;
    ready_ = true;
    if (onLoaded)
        onLoaded();
}

void WindowPage::showLoading(const std::string &fileName) {
    rendered_ = false;
    sendToPage(env_.webView, page::showLoading(fileName));
    env_.webView.mirrorHeading("");
}

void WindowPage::showError(const std::string &message, const std::optional<std::string> &title) {
    rendered_ = false;
    env_.window.setTitle("Velloc");
    env_.window.setRepresentedFile(std::nullopt);
    sendToPage(env_.webView, page::showError(message, title));
    env_.webView.mirrorHeading("");
}

void WindowPage::render(const ReportRequest &request, std::shared_ptr<const ReportModel> model,
                        std::string reportJSON, std::size_t clipCount, std::size_t clipsPerPart,
                        const ReportRunTimings &timings) {
    if (!corvane::isValidUTF8(reportJSON)) {
        if (onFailure)
            onFailure(displayFailure());
        return;
    }
    // A long report goes to the page in parts: what shows at once without
    // its clips, then the clips a part at a time, each written as it goes.
    const std::size_t parts = clipCount ? ReportProjection::clipPartCount(*model, clipsPerPart) : 0;
    const auto sent = std::chrono::steady_clock::now();
    clips_.reset();
    if (parts != 0)
        clips_ = ClipParts{std::move(model), parts, clipsPerPart, 0, 0, sent};

    const settings::AppSettings &settings = env_.settings.settings();
    // The launch argument's forced failure gives the page a report it cannot read.
    if (env_.arguments.boolValue("VellocForceDisplayFailure").value_or(false))
        reportJSON = "{ not json";
    const auto now = env_.now ? env_.now() : std::chrono::system_clock::now();
    page::Call call = page::windowRender({
        .version = env_.resources.version().value_or("unknown"),
        .generatedAt = internetDateTimeUTC(now),
        .layout = {settings.sectionOrder, settings.hiddenSections},
        .brand = settings::Branding::pageBrand(settings::Branding::snapshot(settings)),
        .reportJSON = std::move(reportJSON),
        .fileName = request.url.filename().string(),
        .clipsToCome = clipCount,
    });

    renderAnswered_ = false;
    failureBeforeAnswer_.reset();
    std::weak_ptr<WindowPage *> weak = alive_;
    sendToPage(env_.webView, std::move(call),
               [weak, request, sent, timings](const platform::ScriptResult &result) {
                   const double render =
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
                   logLine(LogLevel::info,
                           "perf stages " + request.url.filename().string() + " request=" +
                               std::to_string(request.id) + " inspect " + milliseconds(timings.inspect) +
                               " ms | projection " + milliseconds(timings.projection) + " ms | JSON " +
                               milliseconds(timings.json) + " ms | render " + milliseconds(render) + " ms");
                   if (auto self = weak.lock())
                       (*self)->renderCompleted(result, request);
               });
    // The first parts follow the report at once: the page takes them right
    // after it, instead of after a round trip to this side and back.
    if (clips_)
        sendClipParts(request);
}

void WindowPage::renderCompleted(const platform::ScriptResult &result, const ReportRequest &request) {
    if (!isCurrent(request.id))
        return;
    renderAnswered_ = true;
    if (refused(result)) {
        // The parts already on their way are for a report the page does not
        // show; it passes them over, and no more go.
        clips_.reset();
        failureBeforeAnswer_.reset();
        if (result.error)
            logLine(LogLevel::error, "renderReport JS error: " + *result.error);
        else
            logLine(LogLevel::error,
                    "renderReport reported a display failure for request " + std::to_string(request.id));
        if (onFailure)
            onFailure(displayFailure());
        return;
    }
    if (failureBeforeAnswer_) {
        const PageFailure failure = *failureBeforeAnswer_;
        failureBeforeAnswer_.reset();
        if (onFailure)
            onFailure(failure);
        return;
    }
    env_.window.setTitle(request.url.filename().string());
    env_.window.setRepresentedFile(request.url);
    env_.webView.mirrorHeading(request.url.filename().string());
    if (clips_)
        sendClipParts(request);
}

void WindowPage::sendClipParts(const ReportRequest &request) {
    // A few parts on their way at once: the page takes them in order, and
    // shows, scrolls and finds between them, while the next is written here;
    // it never waits for this side between parts. A report replaced meanwhile
    // gets none of the old one's after the few already sent, which it ignores.
    std::weak_ptr<WindowPage *> weak = alive_;
    while (isCurrent(request.id) && clips_ && clips_->next < clips_->parts &&
           clips_->next - clips_->taken < clipPartsInFlight) {
        const std::size_t index = clips_->next++;
        const bool last = clips_->next == clips_->parts;
        std::optional<page::Call> call;
        try {
            call = page::appendReportClips(
                request.id, page::encodeClipRows(*clips_->model, index, clips_->perPart), last);
        } catch (const std::exception &error) {
            // What a build that wrote the whole report at once would have shown.
            const ReportFailure failure = reportFailureOf(error);
            logLine(LogLevel::error,
                    "clips of " + request.url.string() + " not written: " + failure.description);
            clips_.reset();
            const PageFailure shown{reportFailureMessage(failure, request.url), std::nullopt, true};
            if (!renderAnswered_)
                failureBeforeAnswer_ = shown;
            else if (onFailure)
                onFailure(shown);
            return;
        }
        sendToPage(env_.webView, std::move(*call), [weak, request](const platform::ScriptResult &result) {
            auto self = weak.lock();
            if (!self || !(*self)->isCurrent(request.id) || !(*self)->clips_)
                return;
            if (refused(result)) {
                logLine(LogLevel::error, "appendReportClips failed for request " +
                                             std::to_string(request.id) +
                                             (result.error ? ": " + *result.error : std::string()));
                // What the page already shows stays: only the clips after
                // the refused part are missing.
                (*self)->clips_.reset();
                if ((*self)->onClipsRefused)
                    (*self)->onClipsRefused(request);
                return;
            }
            (*self)->clipPartTaken(request);
        });
    }
}

void WindowPage::clipPartTaken(const ReportRequest &request) {
    if (++clips_->taken < clips_->parts) {
        sendClipParts(request);
        return;
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - clips_->sent).count();
    clips_.reset();
    logLine(LogLevel::info, "perf clips-complete " + request.url.filename().string() + " request=" +
                                std::to_string(request.id) + " after " + milliseconds(took) + " ms");
    if (onClipsTaken)
        onClipsTaken(request.id);
}

} // namespace velloc::app
