#pragma once
// The report page's contract, written once: every call the window and the
// preview make to their page, as the statement text the page evaluates, and
// the reading of the messages the page sends back. Texts go in as script
// string literals (a "<" escaped), request ids as decimal numbers.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloc::page {

// The one-line calls a page reads back by name.
enum class Call {
    showLoading,
    showError,
    setMediaCheckState,
    applyMediaCheck,
    applyLayout,
    findCount,
    appendReportClips,
    // The last line of the window's render.
    renderReport,
};

// ---- calls ----

std::string showLoading(std::string_view fileName);
std::string showError(std::string_view message, const std::optional<std::string> &title);
// The check of request `requestID` is under way.
std::string setMediaCheckState(std::uint64_t requestID);
// A check's payload; "{}" in its place when the payload is not UTF-8.
std::string applyMediaCheck(std::string_view payload);
// The section layout, as JSON arrays of the identifiers ("[]" when one
// cannot be written).
std::string applyLayout(const std::vector<std::string> &sectionOrder,
                        const std::vector<std::string> &hiddenSections);
std::string collapseAllSections();
std::string expandAllSections();
std::string clearSelection();
// The page's search for `query`, from the top on a new search.
std::string findStep(std::string_view query, bool backwards, bool newSearch);
// The page's count of matches; its value is {total, index}.
std::string findCount(std::string_view query);
// The close token of a hand-off, placed between the quotes as it is: the
// caller has checked its form.
std::string setCloseToken(std::string_view checkedToken);
std::string withdrawCloseToken(std::string_view checkedToken);
// The preview's page shows no close token.
std::string clearCloseToken();
// The preview could not open the application: the page says `explanation`.
std::string setOpenInAppUnavailable(std::string_view explanation);
// A part of a long report's clips, a JSON array, for request `requestID`;
// `last` says no more follow.
std::string appendReportClips(std::uint64_t requestID, std::string_view partJSON, bool last);

// What the window's render sets on `window.Velloc` before the report.
struct WindowPrelude {
    std::string version;
    std::string generatedAt;
    std::vector<std::string> sectionOrder;
    std::vector<std::string> hiddenSections;
    // The brand members, one line each, as the settings write them.
    std::string brandLines;
};
// The window's render: the prelude, then the report. A report whose clips
// follow apart (`clipsToCome` > 0) goes in the literal form the page's engine
// reads fastest.
std::string windowRender(const WindowPrelude &prelude, std::string_view reportJSON, std::string_view fileName,
                         std::size_t clipsToCome);
// The preview's render call inlined in its page; "{}" in place of a report
// that is not UTF-8.
std::string previewRender(std::string_view reportJSON, std::string_view fileName);

// ---- messages ----

inline constexpr const char *readyMessage = "aafReady";
inline constexpr const char *actionMessage = "aafAction";
inline constexpr const char *findMessage = "aafFind";

// A request id as the page sends it: a whole, finite, non-negative number
// within 64 bits; 0 (which no request has) for anything else.
std::uint64_t requestIDOf(const nlohmann::json &value);

// One message of the page, read strictly: `file` only when it is text,
// `requestId` by the rule above, `action` only when it is text.
struct PageMessage {
    enum class Kind { ready, action, find, other };
    Kind kind = Kind::other;
    std::string file;
    std::uint64_t requestID = 0;
    std::string action;
};
PageMessage readPageMessage(std::string_view name, const nlohmann::json &body);

// The request id a report the page was given carries (its identity's
// `request_id`), as the page echoes it in its ready message: the number as
// written, 0 when there is none.
nlohmann::json reportRequestID(const nlohmann::json &report);

// ---- reading calls ----

// The arguments of a call written as `opening` arguments `closing`, as the
// text of a JSON array: each argument a JSON value or a single-quoted script
// string (the two forms the calls above write), the latter turned into the
// JSON string of the same text. None when the statement is not written so, or
// a single-quoted string is not closed or holds an escape no call writes.
std::optional<std::string> callArgumentsJSON(std::string_view statement, std::string_view opening,
                                             std::string_view closing);

// Which of the one-line calls `statement` is, with its arguments as the text
// of a JSON array (read as above); none when it is none of them or its
// arguments are not written in the calls' forms.
struct CallRead {
    Call call;
    std::string argumentsJSON;
};
std::optional<CallRead> readCall(std::string_view statement);

// The text between the quotes of a call that sets or withdraws a close
// token, as written: the reader checks its form.
std::optional<std::string_view> readCloseTokenCall(std::string_view statement);

// The preview render call in a page, when there is exactly one readable call.
struct PreviewRenderCall {
    std::string reportJSON;
    std::string fileName;
};
std::optional<PreviewRenderCall> readPreviewRender(const std::string &html);

} // namespace velloc::page
