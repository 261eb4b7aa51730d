/*
 * Keeps the find bar's text, visibility and status, and searches the page for it. Typed text waits
 * on a single timer, then goes to the page as a new search; Enter and the bar's steps skip the
 * wait. Each step's reply leads to a count, whose reply sets the status if the bar is still open
 * on the same query. Changes of visibility or status are announced through onChanged, and replies
 * that outlive the object do nothing.
 */
#include "Velloc/app/WindowFind.h"
#include "Velloc/app/WebViewLog.h"
#include "Velloc/session/PageCall.h"

#include <chrono>
#include <cmath>

namespace velloc::app {
namespace {

using json = nlohmann::json;
using platform::LogLevel;
using webview::logLine;
using webview::milliseconds;

// The timer starts anew with each keystroke: letters typed at 0, 50 and 100 ms cause one search,
// at about 220 ms.
constexpr double findDebounceSeconds = 0.12;

} // namespace

// Positions count from 1, so index 0 with total 12 gives "12 found" and index 12 gives "12 of 12".
std::string findStatusText(std::int64_t total, std::int64_t index) {
    if (total == 0)
        return "No matches";
    if (index < 1)
        return std::to_string(total) + " found";
    return std::to_string(index) + " of " + std::to_string(total);
}

// Callbacks keep weak copies of alive_, which can no longer be locked once this object is
// destroyed. That is how a late reply learns that its target is gone.
WindowFind::WindowFind(platform::MainQueue &queue, platform::WebView &webView)
    : queue_(queue), webView_(webView), alive_(std::make_shared<WindowFind *>(this)) {}

WindowFind::~WindowFind() {
    if (incrementalWork_)
        queue_.cancel(*incrementalWork_);
}

// Only the count is renewed; no find step is sent, so changed page text does not advance the
// search. A hidden bar or an empty field needs no count.
void WindowFind::pageTextChanged() {
    if (barVisible_ && !text_.empty())
        updateCount(text_);
}

// Announces real changes only, so showing a bar that is already open does not notify again.
// setStatus, by contrast, announces each call.
void WindowFind::setVisible(bool visible) {
    if (barVisible_ == visible)
        return;
    barVisible_ = visible;
    if (onChanged)
        onChanged();
}

void WindowFind::setStatus(const std::string &status) {
    status_ = status;
    if (onChanged)
        onChanged();
}

// The remembered text goes through the typing path, so it runs as a new search after the short
// wait.
void WindowFind::show() {
    setVisible(true);
    if (onFocusField)
        onFocusField(true);
    if (!text_.empty())
        findInPage(text_, false, true);
}

void WindowFind::findFromBar(bool backwards) {
    setVisible(true);
    if (!text_.empty())
        findInPage(text_, backwards, false);
    else if (onFocusField)
        onFocusField(false);
}

void WindowFind::fieldEnter() {
    findInPage(text_, false, false);
}

// The field's text must be updated before the search, because countIsWanted compares each reply
// with it.
void WindowFind::fieldTextChanged(const std::string &text) {
    text_ = text;
    typedAt_ = std::chrono::steady_clock::now();
    findInPage(text, false, true);
}

// The text survives closing, which lets show search for it again.
void WindowFind::close() {
    setVisible(false);
    setStatus("");
    sendToPage(webView_, page::ClearSelection{});
}

void WindowFind::findInPage(const std::string &query, bool backwards, bool incremental) {
    // At most one search waits at a time. An emptied field must cancel it too, or the old query
    // would be searched after the selection was cleared.
    if (incrementalWork_) {
        queue_.cancel(*incrementalWork_);
        incrementalWork_.reset();
    }
    if (query.empty()) {
        sendToPage(webView_, page::ClearSelection{});
        setStatus("");
        return;
    }
    if (!incremental) {
        runStep(query, backwards, false);
        return;
    }
    // The query is captured by value, since the field may change before the timer fires. The
    // callback clears the stored timer ID before it steps, so a finished timer is not cancelled
    // later.
    std::weak_ptr<WindowFind *> weak = alive_;
    incrementalWork_ = queue_.schedule(findDebounceSeconds, [weak, query] {
        if (auto self = weak.lock()) {
            (*self)->incrementalWork_.reset();
            (*self)->runStep(query, false, true);
        }
    });
}

void WindowFind::runStep(const std::string &query, bool backwards, bool newSearch) {
    std::weak_ptr<WindowFind *> weak = alive_;
    sendToPage(webView_, page::findStep(query, backwards, newSearch),
               [weak, query](const platform::ScriptResult &) {
                   // A step for a query the field no longer holds is not counted;
                   // the field's own query has its step coming.
                   if (auto self = weak.lock(); self && (*self)->countIsWanted(query))
                       (*self)->updateCount(query);
               });
}

// Tested both before a count is asked for and when it arrives, as the field can change between the
// two.
bool WindowFind::countIsWanted(const std::string &query) const {
    return barVisible_ && query == text_;
}

void WindowFind::updateCount(const std::string &query) {
    if (query.empty()) {
        setStatus("");
        return;
    }
    std::weak_ptr<WindowFind *> weak = alive_;
    const auto asked = std::chrono::steady_clock::now();
    sendToPage(webView_, page::findCount(query), [weak, query, asked](const platform::ScriptResult &result) {
        auto self = weak.lock();
        // A count that arrives after the query changed or the bar
        // closed would show a number for text no longer searched.
        if (!self || !(*self)->countIsWanted(query))
            return;
        // A failed script or a reply of another shape leaves zeros, and the status then reads "No
        // matches".
        std::int64_t total = 0, index = 0;
        if (result.value && result.value->is_object()) {
            // Missing, non-numeric, fractional or very large values count as 0, so a malformed
            // field cannot put an odd number in the status.
            const auto whole = [](const json &object, const char *key) -> std::int64_t {
                auto it = object.find(key);
                if (it == object.end() || !it->is_number())
                    return 0;
                if (it->is_number_integer())
                    return it->get<std::int64_t>();
                const double number = it->get<double>();
                // The finite test comes first, and the size limit keeps the conversion to a 64-bit
                // integer defined: 4.0 passes as 4, while 1e300 gives 0.
                if (!std::isfinite(number) || std::floor(number) != number || std::fabs(number) > 9.0e15)
                    return 0;
                return static_cast<std::int64_t>(number);
            };
            total = whole(*result.value, "total");
            index = whole(*result.value, "index");
        }
        (*self)->setStatus(findStatusText(total, index));
        // How long a count took, and how long after the last keystroke
        // it showed, for the measurements of large reports.
        const auto now = std::chrono::steady_clock::now();
        std::string line = "perf find-count total=" + std::to_string(total) + " count " +
                           milliseconds(std::chrono::duration<double>(now - asked).count()) + " ms";
        // Present only for the first count after typing; clearing it keeps later steps and
        // recounts from logging an ever longer delay.
        if ((*self)->typedAt_) {
            line += " | since typing " +
                    milliseconds(std::chrono::duration<double>(now - *(*self)->typedAt_).count()) + " ms";
            (*self)->typedAt_.reset();
        }
        logLine(LogLevel::info, line);
    });
}

} // namespace velloc::app
