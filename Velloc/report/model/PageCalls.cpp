/*
 * Builds the JavaScript statements a report page evaluates, and reads such statements and the
 * page's messages back into values. One table of opening and closing texts links both directions:
 * builders take their opening from it, and `readCall` matches a statement against both ends before
 * turning its arguments into a JSON array. Texts pass through the literal helpers on the way in,
 * while close tokens and brand lines are inserted as they stand. Nothing mutable is shared, so the
 * functions can be called in any order. Input that does not fit yields an empty optional, the id 0
 * or the kind `other`.
 */
#include "Velloc/report/model/PageCalls.h"

#include "Corvane/storage/base/AsciiText.h"
#include "Corvane/storage/base/UTF8.h"
#include "Velloc/report/model/JSONStringLiteral.h"

#include <cmath>

namespace velloc::page {
namespace {

using json = nlohmann::json;

// How each one-line call is written around its arguments; the builders and
// the reader share these.
struct CallForm {
    Call call;
    std::string_view opening;
    std::string_view closing;
};
// Builders take only the opening from here and write the closing themselves, so a closing changed
// in one place must be changed in the other or `readCall` stops recognising the call. The
// `findCount` row has no semicolon, matching its builder.
constexpr CallForm callForms[] = {
    {Call::showLoading, "window.showLoading(", ");"},
    {Call::showError, "window.showError(", ");"},
    {Call::setMediaCheckState, "window.setMediaCheckState && window.setMediaCheckState(", ");"},
    {Call::applyMediaCheck, "window.applyMediaCheck && window.applyMediaCheck(", ");"},
    {Call::applyLayout, "window.applyLayout(", ");"},
    {Call::findCount, "window.aafFindCount(", ")"},
    {Call::appendReportClips, "window.appendReportClips(", ");"},
    {Call::renderReport, "window.renderReport(", ");"},
};

const CallForm &formOf(Call call) {
    for (const auto &form : callForms)
        if (form.call == call)
            return form;
    // Each `Call` has a row at present, so this is not reached. A new enumerator without a row
    // would be written as `showLoading`, so add both together.
    return callForms[0];
}

std::string opening(Call call) {
    return std::string(formOf(call).opening);
}

// The single quotation marks belong to these affixes, which is how `readCloseTokenCall` gets the
// bare token by cutting both ends off.
constexpr std::string_view setCloseTokenOpening =
    "window.vellocSetCloseToken && window.vellocSetCloseToken('";
constexpr std::string_view withdrawCloseTokenOpening =
    "window.vellocWithdrawCloseToken && window.vellocWithdrawCloseToken('";
constexpr std::string_view closeTokenClosing = "')";

const char *flag(bool value) {
    return value ? "true" : "false";
}

// A JSON string literal starting at `at`; its end is the closing quotation
// mark not preceded by an escape.
std::optional<std::string> readStringLiteral(const std::string &text, std::size_t &at) {
    // `at` moves only on success, to just past the closing quotation mark; on failure the caller's
    // position is unchanged.
    if (at >= text.size() || text[at] != '"')
        return std::nullopt;
    std::size_t end = at + 1;
    // An escape is skipped as two characters, so an escaped quotation mark does not end the
    // literal. For `"a\"b"` starting at 0, `end` goes 1, 2, 4, 5 and stops on the real end. A
    // trailing backslash can carry `end` one past the size, hence the `>=` test below.
    while (end < text.size() && text[end] != '"')
        end += text[end] == '\\' ? 2 : 1;
    if (end >= text.size())
        return std::nullopt;
    const std::string_view literal(text.data() + at, end - at + 1);
    // The last argument turns exceptions off: malformed text, such as an unknown escape or a raw
    // line break, gives a discarded value instead of a throw.
    json value = json::parse(literal.begin(), literal.end(), nullptr, false);
    if (value.is_discarded() || !value.is_string())
        return std::nullopt;
    at = end + 1;
    return value.get<std::string>();
}

// `at` may equal the text's size, which compares an empty rest, but `compare` throws beyond that.
// `readStringLiteral` leaves it at the size at most.
bool startsAt(const std::string &text, std::size_t at, std::string_view what) {
    return text.compare(at, what.size(), what) == 0;
}

bool hasAffixes(std::string_view text, std::string_view prefix, std::string_view suffix) {
    // The length test keeps the two affixes from overlapping, and callers rely on it when they
    // subtract both lengths from the statement's. A call with nothing between its affixes still
    // matches.
    return text.size() >= prefix.size() + suffix.size() && text.substr(0, prefix.size()) == prefix &&
           text.substr(text.size() - suffix.size()) == suffix;
}

// The arguments as JSON: a single-quoted script string becomes the JSON
// string of the same text; everything else is left as it is.
std::optional<std::string> jsonOfArguments(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // A JSON string, copied with its escapes.
            const std::size_t start = i++;
            // Quoted text is stepped over as a unit so that an apostrophe inside it is not taken
            // for the start of a script string. `i` ends on the closing mark, and the outer loop
            // moves past it.
            while (i < text.size() && text[i] != '"')
                i += text[i] == '\\' ? 2 : 1;
            if (i >= text.size())
                return std::nullopt;
            out += text.substr(start, i - start + 1);
        } else if (c == '\'') {
            std::string value;
            for (++i;; ++i) {
                if (i >= text.size())
                    return std::nullopt;
                if (text[i] == '\'')
                    break;
                if (text[i] != '\\') {
                    value += text[i];
                    continue;
                }
                // Moves from the backslash to the character it escapes; text that ends right after
                // a backslash is an unclosed string.
                if (++i >= text.size())
                    return std::nullopt;
                const char e = text[i];
                if (e == '\\' || e == '\'' || e == '"') {
                    value += e;
                } else if (e == 'x' && i + 2 < text.size() && corvane::hexDigitValue(text[i + 1]) >= 0 &&
                           corvane::hexDigitValue(text[i + 2]) >= 0) {
                    // Two hex digits make one byte: `\x3C` gives 3 * 16 + 12 = 60, which is "<".
                    // `i` is then left on the last digit for the loop to step over.
                    value += static_cast<char>(corvane::hexDigitValue(text[i + 1]) * 16 +
                                               corvane::hexDigitValue(text[i + 2]));
                    i += 2;
                } else if (e == 'u' && text.substr(i + 1, 4) == "2028") {
                    // U+2028 and, below, U+2029 are written as their three UTF-8 bytes. If fewer
                    // than four characters remain, `substr` returns a shorter text and the
                    // comparison fails.
                    value += "\xE2\x80\xA8";
                    i += 4;
                } else if (e == 'u' && text.substr(i + 1, 4) == "2029") {
                    value += "\xE2\x80\xA9";
                    i += 4;
                } else {
                    // An escape not listed above fails the whole read, so a new escape in the
                    // script literals needs its own case here.
                    return std::nullopt;
                }
            }
            // With the `replace` handler, invalid UTF-8 becomes U+FFFD; the default handler would
            // throw.
            out += json(value).dump(-1, ' ', false, json::error_handler_t::replace);
        } else {
            // Numbers, commas, brackets and `null` pass through unparsed, so the result is valid
            // JSON only if these parts already were.
            out += c;
        }
    }
    return out;
}

} // namespace

std::string showLoading(std::string_view fileName) {
    return opening(Call::showLoading) + jsonStringLiteral(fileName) + ");";
}

// A missing title is written as `null`, so the call has two arguments in both cases.
std::string showError(std::string_view message, const std::optional<std::string> &title) {
    return opening(Call::showError) + jsonStringLiteral(message) + ", " +
           (title ? jsonStringLiteral(*title) : std::string("null")) + ");";
}

std::string setMediaCheckState(std::uint64_t requestID) {
    return opening(Call::setMediaCheckState) + std::to_string(requestID) + ", \"checking\");";
}

// The payload travels as one string literal, not as an object, so the page receives JSON text.
std::string applyMediaCheck(std::string_view payload) {
    return opening(Call::applyMediaCheck) +
           jsonStringLiteral(corvane::isValidUTF8(payload) ? payload : std::string_view("{}")) + ");";
}

std::string applyLayout(const std::vector<std::string> &sectionOrder,
                        const std::vector<std::string> &hiddenSections) {
    return opening(Call::applyLayout) + jsonStringArray(sectionOrder) + ", " +
           jsonStringArray(hiddenSections) + ");";
}

// The `window.f && window.f()` form, here and in other calls, evaluates to a falsy value on a page
// that does not define the function, where a plain call would throw.
std::string collapseAllSections() {
    return "window.collapseAllSections && window.collapseAllSections();";
}

std::string expandAllSections() {
    return "window.expandAllSections && window.expandAllSections();";
}

std::string clearSelection() {
    return "window.getSelection && window.getSelection().removeAllRanges();";
}

std::string findStep(std::string_view query, bool backwards, bool newSearch) {
    // The query is made a literal once and used in both branches. The wrapping function is needed
    // for the `return` statements, and its result becomes the value of the whole script.
    const std::string literal = jsonStringLiteral(query);
    const char *direction = flag(backwards);
    std::string script = "(function () {\n    ";
    // The page's own step reaches rows of a long table that it has not built yet; the
    // engine's search is for a page without it.
    script += "if (typeof window.aafFindStep === 'function') return window.aafFindStep(" + literal + ", " +
              direction + ", " + flag(newSearch) + ");\n    ";
    // `window.find` continues from the current selection, so a new search clears it first; a
    // repeated step keeps it in order to move on to the next match.
    if (newSearch)
        script += "window.getSelection().removeAllRanges();";
    // The flags after the query are, in order, case sensitivity (off), direction, wrap-around
    // (on), whole word, frames and dialog (off).
    script += "\n    return window.find(" + literal + ", false, " + direction +
              ", true, false, false, false);\n})();";
    return script;
}

std::string findCount(std::string_view query) {
    return opening(Call::findCount) + jsonStringLiteral(query) + ")";
}

// Nothing is escaped here: a quotation mark or backslash in the token would change the statement,
// so the form check has to come first.
std::string setCloseToken(std::string_view checkedToken) {
    return std::string(setCloseTokenOpening) + std::string(checkedToken) + std::string(closeTokenClosing);
}

std::string withdrawCloseToken(std::string_view checkedToken) {
    return std::string(withdrawCloseTokenOpening) + std::string(checkedToken) +
           std::string(closeTokenClosing);
}

// Ends in a semicolon, unlike the two calls above, so `readCloseTokenCall` does not match it.
std::string clearCloseToken() {
    return "window.vellocSetCloseToken && window.vellocSetCloseToken('');";
}

std::string setOpenInAppUnavailable(std::string_view explanation) {
    return "window.setOpenInAppUnavailable && window.setOpenInAppUnavailable(" +
           jsonStringLiteral(explanation) + ");";
}

std::string appendReportClips(std::uint64_t requestID, std::string_view partJSON, bool last) {
    return opening(Call::appendReportClips) + std::to_string(requestID) + ", " +
           scriptStringLiteral(partJSON) + ", " + flag(last) + ");";
}

std::string windowRender(const WindowPrelude &prelude, std::string_view reportJSON, std::string_view fileName,
                         std::size_t clipsToCome) {
    // `clipsToCome` decides two things: the literal form, and whether a third argument follows
    // below. With 0 the call has two arguments; with 1200 it ends in `, 1200);`.
    const std::string reportLiteral =
        clipsToCome ? scriptStringLiteral(reportJSON) : jsonStringLiteral(reportJSON);
    std::string script;
    // Must come first, since the lines below assign to members of this object; one that already
    // exists is kept.
    script += "window.Velloc = window.Velloc || {};\n";
    script += "window.Velloc.version = " + jsonStringLiteral(prelude.version) + ";\n";
    script += "window.Velloc.generatedAt = " + jsonStringLiteral(prelude.generatedAt) + ";\n";
    script += "window.Velloc.sectionOrder = " + jsonStringArray(prelude.sectionOrder) + ";\n";
    script += "window.Velloc.hiddenSections = " + jsonStringArray(prelude.hiddenSections) + ";\n";
    // Inserted unescaped and with nothing added after it, so the text must end its own last line
    // before the next assignment.
    script += prelude.brandLines;
    script += "window.Velloc.surface = \"app\";\n";
    script += "window.Velloc.capabilities = { copySummary: false, folderCheck: true, viewDetailsLink: true, "
              "openInApp: false };\n";
    // Comes last so that the settings are in place when the page renders. `readCall` recognises
    // this statement alone, not the whole script, because it expects the opening at the very
    // start.
    script += opening(Call::renderReport) + reportLiteral + ", " + jsonStringLiteral(fileName) +
              (clipsToCome ? ", " + std::to_string(clipsToCome) : std::string()) + ");";
    return script;
}

// `readPreviewRender` looks for exactly this opening, the `, ` separator and the `catch` ending;
// change them together. The `try` also covers a page where `renderReport` is not defined.
std::string previewRender(std::string_view reportJSON, std::string_view fileName) {
    const std::string_view text = corvane::isValidUTF8(reportJSON) ? reportJSON : std::string_view("{}");
    return "try { window.renderReport(" + jsonStringLiteral(text) + ", " + jsonStringLiteral(fileName) +
           "); } catch (e) {}";
}

std::uint64_t requestIDOf(const json &value) {
    // Tested first because `is_number_integer` is also true for unsigned values, and one above the
    // signed maximum would not survive the signed read below.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        const auto signedValue = value.get<std::int64_t>();
        return signedValue >= 0 ? static_cast<std::uint64_t>(signedValue) : 0;
    }
    // A whole number may arrive as a double: 42.0 gives 42, while 42.5 and -1.0 give 0. The tests
    // precede the cast because casting an out-of-range double is undefined.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^64 is the first value out of range.
        if (std::isfinite(number) && number >= 0 && number < 18446744073709551616.0 &&
            std::floor(number) == number)
            return static_cast<std::uint64_t>(number);
    }
    return 0;
}

PageMessage readPageMessage(std::string_view name, const json &body) {
    PageMessage message;
    if (name == readyMessage)
        message.kind = PageMessage::Kind::ready;
    else if (name == actionMessage)
        message.kind = PageMessage::Kind::action;
    else if (name == findMessage)
        message.kind = PageMessage::Kind::find;
    // The kind is kept even when the body is unusable. A field that is absent or of the wrong type
    // keeps its default, and fields are also read for the kind `other`.
    if (!body.is_object())
        return message;
    if (auto it = body.find("file"); it != body.end() && it->is_string())
        message.file = it->get<std::string>();
    if (auto it = body.find("requestId"); it != body.end())
        message.requestID = requestIDOf(*it);
    if (auto it = body.find("action"); it != body.end() && it->is_string())
        message.action = it->get<std::string>();
    return message;
}

// Returns the JSON number itself, so a negative or fractional id comes back unchanged;
// `requestIDOf` is what reduces a value to a usable id.
json reportRequestID(const json &report) {
    if (!report.is_object())
        return 0;
    if (auto identity = report.find("report_identity"); identity != report.end() && identity->is_object())
        if (auto id = identity->find("request_id"); id != identity->end() && id->is_number())
            return *id;
    return 0;
}

// Wrapping the converted text in brackets turns `window.showError('a', null);` into `["a", null]`,
// and an empty argument list into `[]`.
std::optional<std::string> callArgumentsJSON(std::string_view statement, std::string_view opening,
                                             std::string_view closing) {
    if (!hasAffixes(statement, opening, closing))
        return std::nullopt;
    const auto arguments =
        jsonOfArguments(statement.substr(opening.size(), statement.size() - opening.size() - closing.size()));
    if (!arguments)
        return std::nullopt;
    return "[" + *arguments + "]";
}

std::optional<CallRead> readCall(std::string_view statement) {
    for (const auto &form : callForms)
        if (hasAffixes(statement, form.opening, form.closing)) {
            auto arguments = callArgumentsJSON(statement, form.opening, form.closing);
            // No opening in the table is a prefix of another, so once a row matches no later one
            // could, and unreadable arguments end the search.
            if (!arguments)
                return std::nullopt;
            return CallRead{form.call, std::move(*arguments)};
        }
    return std::nullopt;
}

// The result is a view into `statement` and is valid only as long as the text behind it.
std::optional<std::string_view> readCloseTokenCall(std::string_view statement) {
    for (std::string_view opening : {setCloseTokenOpening, withdrawCloseTokenOpening})
        if (hasAffixes(statement, opening, closeTokenClosing))
            return statement.substr(opening.size(),
                                    statement.size() - opening.size() - closeTokenClosing.size());
    return std::nullopt;
}

std::optional<PreviewRenderCall> readPreviewRender(const std::string &html) {
    static const std::string opening = "try { window.renderReport(";
    const std::size_t first = html.find(opening);
    // A second occurrence anywhere in the page, even inside a string, makes the read fail rather
    // than pick one.
    if (first == std::string::npos || html.find(opening, first + 1) != std::string::npos)
        return std::nullopt;
    std::size_t at = first + opening.size();
    auto reportJSON = readStringLiteral(html, at);
    if (!reportJSON || !startsAt(html, at, ", "))
        return std::nullopt;
    at += 2;
    auto fileName = readStringLiteral(html, at);
    if (!fileName || !startsAt(html, at, "); } catch (e) {}"))
        return std::nullopt;
    return PreviewRenderCall{std::move(*reportJSON), std::move(*fileName)};
}

} // namespace velloc::page
