/*
 * Plays the web view and the desktop services without a window: requests are recorded in lists,
 * and replies come from preset fields or from the page model. A load replaces the held markup and
 * tells the model at once, while completions and navigation outcomes are posted to the queue
 * rather than called directly. A PageCall reaches the model when there is one; a plain statement
 * is recorded and answered with an error.
 */
#include "platform/Headless.h"

#include <fstream>
#include <sstream>

namespace velloc::platform {
namespace {

using json = nlohmann::json;

// Pages far larger than any the application makes are not read.
constexpr std::uintmax_t maximumPageBytes = 16u << 20;

const char *const standInHTML = "<!DOCTYPE html>\n<html class=\"headless\"><head><meta charset=\"utf-8\">"
                                "<title>Velloc</title></head>\n<body>\n</body></html>\n";

} // namespace

// The work is taken out before it runs, so it may add or run pending work itself without
// disturbing the entry in use. With three waiting, runAt(1) runs the second and the third moves to
// index 1; an index past the end does nothing.
void ManualBackgroundWork::runAt(std::size_t index) {
    if (index >= pending_.size())
        return;
    auto work = std::move(pending_[index]);
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
    work();
}

const std::filesystem::path &HeadlessWebView::standInPage() {
    static const std::filesystem::path path = "/velloc-headless-stand-in/index.html";
    return path;
}

// Markup and model change before the post, so didFinishNavigation finds the new page in place. The
// callback is looked up when the posted task runs, not when it is queued.
void HeadlessWebView::finishLoad(std::string html) {
    pageHTML_ = std::move(html);
    if (model_)
        model_->pageLoaded();
    queue_.post([this] {
        if (didFinishNavigation)
            didFinishNavigation();
    });
}

// A cancelled load returns before it is recorded and reports nothing. A file that cannot be read
// is recorded, and the previous markup and model state stay as they were.
void HeadlessWebView::loadFile(const std::filesystem::path &file, const std::filesystem::path &) {
    if (decideNavigation &&
        decideNavigation({"file://" + file.string(), true, false}) == NavigationPolicy::cancel)
        return;
    loadedPages_.push_back(file.string());
    if (file == standInPage()) {
        finishLoad(standInHTML);
        return;
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    if (error || size > maximumPageBytes || !in) {
        queue_.post([this, file] {
            if (didFailNavigation)
                didFailNavigation("The file " + file.string() + " could not be read.");
        });
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    finishLoad(text.str());
}

void HeadlessWebView::loadHTML(const std::string &html) {
    if (decideNavigation && decideNavigation({"about:blank", true, false}) == NavigationPolicy::cancel)
        return;
    loadedPages_.push_back("about:blank");
    finishLoad(html);
}

// Apart from the record, only the model hears of the departure: the held markup stays and no
// finish is posted.
void HeadlessWebView::followLink(const std::string &url) {
    if (decideNavigation && decideNavigation({url, true, true}) == NavigationPolicy::cancel)
        return;
    loadedPages_.push_back(url);
    // A page the headless backing does not have: it leaves its own.
    if (model_)
        model_->pageLeft();
}

void HeadlessWebView::drop(const std::vector<std::filesystem::path> &files) {
    const auto file = droppedReportURL ? droppedReportURL(files) : std::nullopt;
    if (file && onAAFDropped)
        onAAFDropped(*file);
}

void HeadlessWebView::postMessage(const std::string &name, const json &body) {
    auto it = handlers_.find(name);
    if (it != handlers_.end())
        it->second(name, body);
}

void HeadlessWebView::addScriptMessageHandler(const std::string &name, MessageHandler handler) {
    handlers_[name] = std::move(handler);
}

std::vector<std::string> HeadlessWebView::messageHandlerNames() const {
    std::vector<std::string> names;
    for (const auto &[name, handler] : handlers_)
        names.push_back(name);
    return names;
}

void HeadlessWebView::evaluate(const std::string &statement,
                               std::function<void(const ScriptResult &)> completion) {
    record(statement);
    answer(std::nullopt, std::move(completion));
}

// The statement is recorded, and onStatement called, before the model is asked. With no model, or
// one that returns nothing, the completion gets the error result made in answer.
void HeadlessWebView::call(const PageCall &call, std::function<void(const ScriptResult &)> completion) {
    record(call.script());
    answer(model_ ? model_->answer(call, *this) : std::nullopt, std::move(completion));
}

void HeadlessWebView::record(const std::string &statement) {
    statements_.push_back(statement);
    if (onStatement)
        onStatement(statement);
}

void HeadlessWebView::answer(std::optional<ScriptResult> answered,
                             std::function<void(const ScriptResult &)> completion) {
    ScriptResult result = answered
                              ? std::move(*answered)
                              : ScriptResult{std::nullopt, "ReferenceError: the page does not understand "
                                                           "this statement"};
    queue_.post([completion = std::move(completion), result = std::move(result)] {
        if (completion)
            completion(result);
    });
}

void HeadlessWebView::print(const PrintSettings &settings, std::function<void(bool)> completion) {
    prints_.push_back(settings);
    bool ok = true;
    if (settings.destination) {
        // The page as it stands: its markup with the script that brings it to
        // what it shows inlined, so the snapshot shows the same on its own.
        std::string snapshot = pageHTML_;
        if (model_) {
            const std::string script = "<script>\n" + model_->snapshotScript() + "</script>\n";
            // The last closing body tag is taken, so the script lands after the page's content;
            // markup without one gets it at the end.
            const auto body = snapshot.rfind("</body>");
            snapshot.insert(body == std::string::npos ? snapshot.size() : body, script);
        }
        std::ofstream out(*settings.destination, std::ios::binary | std::ios::trunc);
        out << snapshot;
        // Closing flushes the buffer, so a failure to write it shows in the stream state tested
        // next.
        out.close();
        ok = static_cast<bool>(out);
    }
    queue_.post([completion = std::move(completion), ok] {
        if (completion)
            completion(ok);
    });
}

void HeadlessAlerts::show(const Alert &alert, std::function<void(int button)> completion) {
    shown.push_back(alert);
    // The answer is copied now; changing it later does not affect an alert already queued.
    queue_.post([completion = std::move(completion), button = answer] {
        if (completion)
            completion(button);
    });
}

void HeadlessPanels::runOpenPanel(
    const OpenPanelOptions &options,
    std::function<void(std::optional<std::vector<std::filesystem::path>>)> completion) {
    openPanels.push_back(options);
    queue_.post([completion = std::move(completion), chosen = openAnswer] {
        if (completion)
            completion(chosen);
    });
}

void HeadlessPanels::runSavePanel(const SavePanelOptions &options,
                                  std::function<void(std::optional<std::filesystem::path>)> completion) {
    savePanels.push_back(options);
    queue_.post([completion = std::move(completion), chosen = saveAnswer] {
        if (completion)
            completion(chosen);
    });
}

void HeadlessShare::share(const std::filesystem::path &file, std::function<void(bool shared)> settled) {
    offered.push_back(file);
    std::error_code error;
    // On error file_size returns the largest value, which is above zero, so the error must be
    // tested too; an empty file also counts as without content.
    offeredWithContent.push_back(std::filesystem::file_size(file, error) > 0 && !error);
    queue_.post([settled = std::move(settled), shared = answer] {
        if (settled)
            settled(shared);
    });
}

} // namespace velloc::platform
