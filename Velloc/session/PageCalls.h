#pragma once
// The report page's contract, written once: every call the window and the
// preview make to their page, each a value of its own type, the one writer
// that turns a value into the statement the page's engine evaluates, and the
// reading of the messages the page sends back. A web view evaluates the
// statement; a page modelled in-process takes the value as it is.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velloc::page {

// ---- values ----

// Every text a call carries is held as the page gets it: a text that is not
// UTF-8 goes as the empty text.
std::string pageText(std::string_view text);

// The report sections in the order the user set, and the ones hidden.
struct SectionLayout {
    std::vector<std::string> order;
    std::vector<std::string> hidden;
    bool operator==(const SectionLayout &) const = default;
};

// What the page draws as the brand: the name, the logo as a data address,
// its aspect and its framing. A number that is not finite goes as null.
struct Brand {
    std::optional<std::string> name;
    std::optional<std::string> logo;
    std::optional<double> logoAspect;
    double zoom = 1;
    double offsetX = 0;
    double offsetY = 0;
    bool operator==(const Brand &) const = default;
};

struct ShowLoading {
    std::string fileName;
};
struct ShowError {
    std::string message;
    std::optional<std::string> title;
};
// The check of request `requestID` is under way.
struct SetMediaCheckState {
    std::uint64_t requestID = 0;
};
// A check's payload, a JSON document.
struct ApplyMediaCheck {
    std::string payload;
};
struct ApplyLayout {
    SectionLayout layout;
};
// A new brand for a report already shown.
struct ApplyBrand {
    Brand brand;
};
struct CollapseAllSections {};
struct ExpandAllSections {};
struct ClearSelection {};
// The page's search for `query`, from the top on a new search.
struct FindStep {
    std::string query;
    bool backwards = false;
    bool newSearch = false;
};
// The page's count of matches; its value is {total, index}.
struct FindCount {
    std::string query;
};
// The close token of a hand-off (lower-case letters, digits and hyphens),
// handed over and withdrawn; the preview's page shows none.
struct SetCloseToken {
    std::string token;
};
struct WithdrawCloseToken {
    std::string token;
};
struct ClearCloseToken {};
// The preview could not open the application: the page says `explanation`.
struct SetOpenInAppUnavailable {
    std::string explanation;
};
// A part of a long report's clips, a JSON array as the report's JSON writer
// writes it, for request `requestID`; `last` says no more follow. The part
// goes into the script as it is, as data (not quoted as text).
struct AppendReportClips {
    std::uint64_t requestID = 0;
    std::string partJSON;
    bool last = false;
};
// The window's render: what it sets on `window.Velloc` before the report,
// then the report. A report whose clips follow apart (`clipsToCome` > 0)
// waits for that many clips.
struct RenderWindowReport {
    std::string version;
    std::string generatedAt;
    SectionLayout layout;
    Brand brand;
    std::string reportJSON;
    std::string fileName;
    std::size_t clipsToCome = 0;
};
// Marks the window's page, before its own script runs, as the application's.
struct MarkAppDocument {};
// What the preview's page sets on `window.Velloc` before its render.
struct PreviewPrelude {
    std::string version;
    // Whether handing the file to the application can work.
    bool openInApp = false;
};
// The preview's render, inlined in its page: the section layout when there is
// one, then the report.
struct RenderPreviewReport {
    std::optional<SectionLayout> layout;
    std::string reportJSON;
    std::string fileName;
};
// Shows the preview's page once its inline script has run to the end.
struct RevealPreview {};
// Reads the text the page shows (its body's rendered text); its value is that
// text, the empty text before the page has a body.
struct ReadShownText {};

using Call = std::variant<ShowLoading, ShowError, SetMediaCheckState, ApplyMediaCheck, ApplyLayout,
                          ApplyBrand, CollapseAllSections, ExpandAllSections, ClearSelection, FindStep,
                          FindCount, SetCloseToken, WithdrawCloseToken, ClearCloseToken,
                          SetOpenInAppUnavailable, AppendReportClips, RenderWindowReport, MarkAppDocument,
                          PreviewPrelude, RenderPreviewReport, RevealPreview, ReadShownText>;

// ---- making calls ----

// Each call with its texts as the page gets them (see pageText); a list of
// sections with a text that is not UTF-8 goes as an empty list, so the page
// lays its sections out in their own order rather than in a list with a gap,
// and a JSON document that is not UTF-8 goes as "{}".
Call showLoading(std::string_view fileName);
Call showError(std::string_view message, const std::optional<std::string> &title);
Call setMediaCheckState(std::uint64_t requestID);
Call applyMediaCheck(std::string_view payload);
Call applyLayout(const std::vector<std::string> &sectionOrder,
                 const std::vector<std::string> &hiddenSections);
Call applyBrand(Brand brand);
Call findStep(std::string_view query, bool backwards, bool newSearch);
Call findCount(std::string_view query);
Call appendReportClips(std::uint64_t requestID, std::string partJSON, bool last);
Call windowRender(RenderWindowReport render);
Call previewRender(std::string reportJSON, std::string_view fileName,
                   const std::optional<SectionLayout> &layout = std::nullopt);

// ---- the script ----

// The statement the page's engine evaluates for `call`, written with one
// quoting rule for every text (see JSONStringLiteral.h): nothing in a text
// can end its literal, a line, or the script element a page inlines it in.
std::string script(const Call &call);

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

} // namespace velloc::page
