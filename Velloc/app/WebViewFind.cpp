/*
 * Runs the find bar against the page. A query is sent as a find step, the step's reply asks for a
 * count, and the count's reply becomes the status text. Typing waits on one timer in the main
 * queue, while Enter and the bar's own steps go out at once. Timers and replies hold the
 * controller weakly, and a count is shown only while the bar is visible and the field still holds
 * the counted query.
 */
#include "Velloc/app/PageCall.h"
#include "Velloc/app/WebViewController.h"
#include "Velloc/app/WebViewLog.h"

#include <chrono>
#include <cmath>

namespace velloc::app {
namespace {

using json = nlohmann::json;
using platform::LogLevel;
using webview::logLine;
using webview::milliseconds;

// Seconds of quiet before typed text is searched. Keystrokes 50 ms apart restart the wait each
// time, so they lead to one search, 120 ms after the last.
constexpr double findDebounceSeconds = 0.12;

} // namespace

// An index below 1 means no match is selected: total 7 with index 0 gives "7 found", with index 3
// "3 of 7". The total is tested first, so 0 reads "No matches" whatever the index.
std::string findStatusText(std::int64_t total, std::int64_t index) {
    if (total == 0)
        return "No matches";
    if (index < 1)
        return std::to_string(total) + " found";
    return std::to_string(index) + " of " + std::to_string(total);
}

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

// Text left from an earlier search is searched again as a new search, because closing the bar
// cleared the page's selection but kept the text.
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

// The text is stored before the search starts, since replies are matched against it. The time is
// kept for the log line of the count that follows.
void WebViewController::findFieldTextChanged(const std::string &text) {
    findText_ = text;
    findTypedAt_ = std::chrono::steady_clock::now();
    findInPage(text, false, true);
}

// With the bar hidden, a count still on its way is refused, so it cannot overwrite the emptied
// status.
void WebViewController::closeFindBar() {
    setFindBarVisible(false);
    setFindStatus("");
    sendToPage(env_.webView, page::ClearSelection{});
}

void WebViewController::findInPage(const std::string &query, bool backwards, bool incremental) {
    // A newer request replaces the waiting one. Without this, Enter pressed within the wait would
    // step, and the timer would then start the same search over.
    if (incrementalFindWork_) {
        env_.queue.cancel(*incrementalFindWork_);
        incrementalFindWork_.reset();
    }
    if (query.empty()) {
        sendToPage(env_.webView, page::ClearSelection{});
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

// The count is asked for from the step's reply, not alongside it, so that it follows the step it
// belongs to.
void WebViewController::runWindowFind(const std::string &query, bool backwards, bool newSearch) {
    std::weak_ptr<WebViewController *> weak = alive_;
    sendToPage(env_.webView, page::findStep(query, backwards, newSearch),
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
    sendToPage(
        env_.webView, page::findCount(query), [weak, query, asked](const platform::ScriptResult &result) {
            auto self = weak.lock();
            // A count that arrives after the query changed or the bar
            // closed would show a number for text no longer searched.
            if (!self || !(*self)->findCountIsWanted(query))
                return;
            // Both stay 0 when the reply is missing or is not an object, which the status shows as
            // "No matches".
            std::int64_t total = 0, index = 0;
            if (result.value && result.value->is_object()) {
                const auto whole = [](const json &object, const char *key) -> std::int64_t {
                    auto it = object.find(key);
                    if (it == object.end() || !it->is_number())
                        return 0;
                    if (it->is_number_integer())
                        return it->get<std::int64_t>();
                    const double number = it->get<double>();
                    // Page numbers may arrive as doubles: 3.0 gives 3, while 2.5 gives 0. The
                    // bound lies just under 2^53, where doubles still hold every whole number
                    // exactly, and keeps the cast below in range.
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
            // The time is used once and cleared, so a later Enter does not report a duration since
            // an old keystroke.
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
