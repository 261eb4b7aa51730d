/*
 * Plays the report page for a headless view: it takes the text of each statement, matches it
 * against the accepted forms and answers with a value, an error, or nullopt for a form it does not
 * accept. Text with a newline goes to answerRender, which checks all its lines before it changes
 * any state; single-line text is matched in answer. A successful render sets the request number
 * and the clip counts that later appendReportClips calls are checked against. The texts of the
 * last render and media check are kept so that snapshotScript can replay them.
 */
#include "Velloc/app/HeadlessReportPage.h"

#include "Velloc/report/model/PageCalls.h"
#include "platform/CloseTokenForm.h"
#include "platform/JsonNesting.h"

#include <algorithm>

namespace velloc::app {
namespace {

using json = nlohmann::json;
using platform::ScriptResult;

// Reports far deeper than any the application makes are not read.
constexpr int maximumNesting = 256;

std::optional<json> parseJSON(std::string_view text) {
    return platform::parseJSONWithin(text, maximumNesting);
}

// The arguments of a call written as `opening` arguments `closing`.
std::optional<json> callArguments(std::string_view statement, std::string_view opening,
                                  std::string_view closing) {
    const auto list = page::callArgumentsJSON(statement, opening, closing);
    if (!list)
        return std::nullopt;
    auto value = parseJSON(*list);
    // JSON that is not an array is refused here, so callers can use size() and indexes without a
    // type test.
    if (!value || !value->is_array())
        return std::nullopt;
    return value;
}

bool stringOrNull(const json &value) {
    return value.is_string() || value.is_null();
}
bool numberOrNull(const json &value) {
    return value.is_number() || value.is_null();
}
bool stringArray(const json &value) {
    if (!value.is_array())
        return false;
    for (const auto &element : value)
        if (!element.is_string())
            return false;
    // An empty array passes, so an empty list of sections is accepted.
    return true;
}

// The statement was understood but has nothing to give back. That differs from nullopt, a
// statement not accepted, and from json(nullptr), an explicit null.
ScriptResult noValue() {
    return ScriptResult{};
}

std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    // The text after the last newline is added even when it is empty: "a\nb" gives two lines, and
    // "a\n" gives "a" and "". A render that ends in a newline therefore has one line too many and
    // is refused.
    lines.push_back(text.substr(from));
    return lines;
}

} // namespace

std::optional<ScriptResult> HeadlessReportPage::answerRender(const std::string &script,
                                                             platform::HeadlessWebView &view) {
    const std::vector<std::string> lines = splitLines(script);
    // 14 lines: this one, the 11 assignments in the table below, the capabilities at index 12 and
    // the render call at index 13.
    if (lines.size() != 14 || lines[0] != "window.Velloc = window.Velloc || {};")
        return std::nullopt;
    struct Member {
        const char *prefix;
        bool (*accepts)(const json &);
    };
    // The order of the table is the order of the lines, because entry i is read from lines[i + 1].
    // A new entry also moves the fixed indexes 12 and 13 and the count of 14.
    const Member members[] = {
        {"window.Velloc.version = ", [](const json &v) { return v.is_string(); }},
        {"window.Velloc.generatedAt = ", [](const json &v) { return v.is_string(); }},
        {"window.Velloc.sectionOrder = ", stringArray},
        {"window.Velloc.hiddenSections = ", stringArray},
        {"window.Velloc.brandName = ", stringOrNull},
        {"window.Velloc.brandLogo = ", stringOrNull},
        {"window.Velloc.brandLogoAspect = ", numberOrNull},
        {"window.Velloc.brandLogoZoom = ", numberOrNull},
        {"window.Velloc.brandLogoOffsetX = ", numberOrNull},
        {"window.Velloc.brandLogoOffsetY = ", numberOrNull},
        {"window.Velloc.surface = ", [](const json &v) { return v == "app"; }},
    };
    for (std::size_t i = 0; i < std::size(members); ++i) {
        // An assignment is read like a call with one argument: the prefix opens it, ";" closes it,
        // and the value arrives as element 0 of an array.
        auto value = callArguments(lines[i + 1], members[i].prefix, ";");
        if (!value || value->size() != 1 || !members[i].accepts((*value)[0]))
            return std::nullopt;
    }
    // Compared as exact text, so a changed flag or even a changed space in the sender has to be
    // repeated here.
    if (lines[12] !=
        "window.Velloc.capabilities = { copySummary: false, folderCheck: true, viewDetailsLink: true, "
        "openInApp: false };")
        return std::nullopt;
    const auto render = page::readCall(lines[13]);
    if (!render || render->call != page::Call::renderReport)
        return std::nullopt;
    auto arguments = parseJSON(render->argumentsJSON);
    // The arguments are the report as JSON text, its file name and, optionally, the number of
    // clips that follow. The size is tested first so that the indexes exist; a negative or
    // fractional count is not an unsigned number and is refused.
    if (!arguments || !arguments->is_array() || arguments->size() < 2 || arguments->size() > 3 ||
        !(*arguments)[0].is_string() || !(*arguments)[1].is_string() ||
        (arguments->size() == 3 && !(*arguments)[2].is_number_unsigned()))
        return std::nullopt;

    // As a real page: a report it cannot parse is not shown, and it says so.
    const std::string fileName = (*arguments)[1].get<std::string>();
    // The report is JSON inside a JSON string, hence a second parse.
    auto report = parseJSON((*arguments)[0].get<std::string>());
    // Returns before any member is changed, so after a false answer the earlier report, its clip
    // counts and its replay script still stand.
    if (failsEveryRender || !report || !report->is_object())
        return ScriptResult{json(false), std::nullopt};
    const json requestID = page::reportRequestID(*report);
    lastRenderScript_ = script;
    // A media check belongs to the report it was applied to and must not be replayed over the new
    // one.
    lastMediaCheckStatement_.clear();
    shows_ = "report";
    // An ID that is not an unsigned integer counts as 0 when clips are matched, while the ready
    // message still carries it as it came.
    shownRequest_ = requestID.is_number_unsigned() ? requestID.get<std::uint64_t>() : 0;
    clipsTaken_ = 0;
    // Without a third argument no clips are expected, and appendReportClips then ignores every
    // part.
    clipsToCome_ = arguments->size() == 3 ? (*arguments)[2].get<std::size_t>() : 0;
    // Queued rather than sent from here, as the caller has not yet received the answer. The file
    // name and ID are copied because these locals end with the call; the view is held by reference
    // and must still exist when the task runs.
    view.queue().post([&view, fileName, requestID] {
        view.postMessage(page::readyMessage, {{"file", fileName}, {"requestId", requestID}});
    });
    return ScriptResult{json(true), std::nullopt};
}

std::optional<ScriptResult> HeadlessReportPage::answer(const std::string &statement,
                                                       platform::HeadlessWebView &view) {
    if (statement.find('\n') != std::string::npos) {
        if (auto rendered = answerRender(statement, view))
            return rendered;
        // Multi-line text that is not a valid render is answered with a script error, not with
        // nullopt.
        return ScriptResult{std::nullopt, "SyntaxError: the page does not understand this script"};
    }
    if (statement == page::collapseAllSections() || statement == page::expandAllSections() ||
        statement == page::clearSelection())
        return noValue();
    if (auto token = page::readCloseTokenCall(statement)) {
        if (platform::isCloseTokenForm(*token))
            return ScriptResult{json(nullptr), std::nullopt};
        return std::nullopt;
    }
    if (auto a = callArguments(statement, "window.applyBrand(", ");")) {
        // The same types in the same order as the six brand members of a render: two strings, then
        // four numbers, each of which may be null.
        if (a->size() == 6 && stringOrNull((*a)[0]) && stringOrNull((*a)[1]) && numberOrNull((*a)[2]) &&
            numberOrNull((*a)[3]) && numberOrNull((*a)[4]) && numberOrNull((*a)[5]))
            return noValue();
        return std::nullopt;
    }
    const auto call = page::readCall(statement);
    if (!call)
        return std::nullopt;
    const auto parsed = parseJSON(call->argumentsJSON);
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    const json &a = *parsed;
    switch (call->call) {
    case page::Call::appendReportClips: {
        if (a.size() != 3 || !a[0].is_number_unsigned() || !a[1].is_string() || !a[2].is_boolean())
            return std::nullopt;
        // As a real page: clips for another report are ignored, a part that
        // is not a list of clips is refused.
        if (shows_ != "report" || a[0].get<std::uint64_t>() != shownRequest_ || clipsTaken_ >= clipsToCome_)
            return ScriptResult{json(true), std::nullopt};
        const auto part = parseJSON(a[1].get<std::string>());
        if (!part || !part->is_array())
            return ScriptResult{json(false), std::nullopt};
        // Capped at the announced number: with 5 to come and 4 taken, a part of 3 gives min(5, 7)
        // = 5. Later parts are then ignored but still answered with true.
        clipsTaken_ = std::min(clipsToCome_, clipsTaken_ + part->size());
        return ScriptResult{json(true), std::nullopt};
    }
    case page::Call::showLoading:
        if (a.size() != 1 || !a[0].is_string())
            return std::nullopt;
        shows_ = "loading";
        lastRenderScript_.clear();
        lastMediaCheckStatement_.clear();
        return noValue();
    case page::Call::showError:
        if (a.size() != 2 || !a[0].is_string() || !stringOrNull(a[1]))
            return std::nullopt;
        // Unlike showLoading, this keeps the stored scripts, so a snapshot still replays the last
        // report.
        shows_ = "error";
        return noValue();
    case page::Call::setMediaCheckState:
        if (a.size() != 2 || !a[0].is_number_unsigned() || a[1] != "checking")
            return std::nullopt;
        return noValue();
    case page::Call::applyMediaCheck:
        if (a.size() != 1 || !a[0].is_string())
            return std::nullopt;
        // Kept only while a report is shown; a later check replaces the earlier one.
        if (shows_ == "report")
            lastMediaCheckStatement_ = statement;
        return noValue();
    case page::Call::applyLayout:
        if (a.size() != 2 || !stringArray(a[0]) || !stringArray(a[1]))
            return std::nullopt;
        return noValue();
    case page::Call::findCount:
        if (a.size() != 1 || !a[0].is_string())
            return std::nullopt;
        // No text is searched, so every query has zero matches.
        return ScriptResult{json{{"total", 0}, {"index", 0}}, std::nullopt};
    case page::Call::renderReport:
        // Only as the last line of the window's render.
        return std::nullopt;
    }
    return std::nullopt;
}

std::string HeadlessReportPage::snapshotScript() const {
    // The render goes first because the media check needs its report in place. After showLoading
    // the script is a lone newline.
    std::string script = lastRenderScript_ + "\n";
    if (!lastMediaCheckStatement_.empty())
        script += lastMediaCheckStatement_ + "\n";
    return script;
}

} // namespace velloc::app
