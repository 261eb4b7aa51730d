/*
 * Turns calls to the report page into JavaScript and reads the page's messages back. The factory
 * functions clean the texts first, replacing what is not UTF-8, and return a Call; `script` then
 * visits that value with Writer, which quotes each text as it builds the statement. Writer does
 * not check encoding itself, so a Call put together without a factory must already hold valid
 * text. In the other direction, readPageMessage and requestIDOf reduce untyped JSON to typed
 * fields, with defaults for whatever does not fit.
 */
#include "Velloc/session/PageCalls.h"

#include "Corvane/storage/base/UTF8.h"
#include "Velloc/report/model/JSONStringLiteral.h"

#include <cmath>

namespace velloc::page {
namespace {

using json = nlohmann::json;

const char *flag(bool value) {
    return value ? "true" : "false";
}

// True for an empty list, which therefore passes through pageLayout unchanged.
bool allUTF8(const std::vector<std::string> &texts) {
    for (const auto &text : texts)
        if (!corvane::isValidUTF8(text))
            return false;
    return true;
}

// The two lists are judged apart: one bad name in `order` empties `order` but leaves a valid
// `hidden` in force.
SectionLayout pageLayout(const std::vector<std::string> &order, const std::vector<std::string> &hidden) {
    return {allUTF8(order) ? order : std::vector<std::string>{},
            allUTF8(hidden) ? hidden : std::vector<std::string>{}};
}

std::string pageDocument(std::string_view json) {
    return corvane::isValidUTF8(json) ? std::string(json) : std::string("{}");
}

// Keeps "no text" distinct from "unusable text": none stays none and is written as null, while
// text that is not UTF-8 becomes an empty string literal.
std::optional<std::string> optionalPageText(const std::optional<std::string> &text) {
    if (!text)
        return std::nullopt;
    return pageText(*text);
}

// Cleans the texts only; numbers that are not finite are dealt with by `literal` when the script
// is written.
Brand pageBrand(Brand brand) {
    brand.name = optionalPageText(brand.name);
    brand.logo = optionalPageText(brand.logo);
    return brand;
}

std::string literal(const std::optional<std::string> &text) {
    return text ? jsonStringLiteral(*text) : std::string("null");
}

// Also takes the plain doubles of Brand, which convert to an optional: a zoom of 1 is written as
// 1.0, an infinite one as null.
std::string literal(std::optional<double> number) {
    return number && std::isfinite(*number) ? json(*number).dump() : std::string("null");
}

// The brand as members of `window.Velloc`, one line each.
std::string brandLines(const Brand &brand) {
    return "window.Velloc.brandName = " + literal(brand.name) + ";\n" +
           "window.Velloc.brandLogo = " + literal(brand.logo) + ";\n" +
           "window.Velloc.brandLogoAspect = " + literal(brand.logoAspect) + ";\n" +
           "window.Velloc.brandLogoZoom = " + literal(brand.zoom) + ";\n" +
           "window.Velloc.brandLogoOffsetX = " + literal(brand.offsetX) + ";\n" +
           "window.Velloc.brandLogoOffsetY = " + literal(brand.offsetY) + ";\n";
}

// Assigns members of `window.Velloc`, so that object must exist by the time these lines run.
std::string layoutLines(const SectionLayout &layout) {
    return "window.Velloc.sectionOrder = " + jsonStringArray(layout.order) + ";\n" +
           "window.Velloc.hiddenSections = " + jsonStringArray(layout.hidden) + ";\n";
}

// Has one overload for each alternative of Call, with no catch-all, so a new alternative without
// its overload fails to compile in `script`.
struct Writer {
    std::string operator()(const ShowLoading &c) const {
        return "window.showLoading(" + jsonStringLiteral(c.fileName) + ");";
    }
    std::string operator()(const ShowError &c) const {
        return "window.showError(" + jsonStringLiteral(c.message) + ", " + literal(c.title) + ");";
    }
    // The `window.f && window.f(...)` form, used by several calls here, makes the statement do
    // nothing on a page that does not define the function. Calls without it, such as applyLayout,
    // throw there.
    std::string operator()(const SetMediaCheckState &c) const {
        return "window.setMediaCheckState && window.setMediaCheckState(" + std::to_string(c.requestID) +
               ", \"checking\");";
    }
    // The payload is quoted, so the page receives JSON as one string and not as an object.
    std::string operator()(const ApplyMediaCheck &c) const {
        return "window.applyMediaCheck && window.applyMediaCheck(" + jsonStringLiteral(c.payload) + ");";
    }
    std::string operator()(const ApplyLayout &c) const {
        return "window.applyLayout(" + jsonStringArray(c.layout.order) + ", " +
               jsonStringArray(c.layout.hidden) + ");";
    }
    // The arguments are positional and follow the order of the members in brandLines; a change to
    // one side needs the page's function changed too.
    std::string operator()(const ApplyBrand &c) const {
        const Brand &b = c.brand;
        return "window.applyBrand(" + literal(b.name) + ", " + literal(b.logo) + ", " +
               literal(b.logoAspect) + ", " + literal(b.zoom) + ", " + literal(b.offsetX) + ", " +
               literal(b.offsetY) + ");";
    }
    std::string operator()(const CollapseAllSections &) const {
        return "window.collapseAllSections && window.collapseAllSections();";
    }
    std::string operator()(const ExpandAllSections &) const {
        return "window.expandAllSections && window.expandAllSections();";
    }
    std::string operator()(const ClearSelection &) const {
        return "window.getSelection && window.getSelection().removeAllRanges();";
    }
    // Wrapped in a function called at once, because the script needs `return` to leave early and
    // to give the search's result as its value.
    std::string operator()(const FindStep &c) const {
        const std::string query = jsonStringLiteral(c.query);
        const char *direction = flag(c.backwards);
        std::string script = "(function () {\n    ";
        // The page's own step reaches rows of a long table that it has not
        // built yet; the engine's search is for a page without it.
        script += "if (typeof window.aafFindStep === 'function') return window.aafFindStep(" + query + ", " +
                  direction + ", " + flag(c.newSearch) + ");\n    ";
        // Reached when the page has no step of its own. `window.find` goes on from the current
        // selection, so a new search has to drop it first or it would start in the middle of the
        // page.
        if (c.newSearch)
            script += "window.getSelection().removeAllRanges();";
        // After the query the arguments mean: not case-sensitive, the direction, wrap around at
        // the end, no whole-word match, no search in frames, no dialog.
        script += "\n    return window.find(" + query + ", false, " + direction +
                  ", true, false, false, false);\n})();";
        return script;
    }
    std::string operator()(const FindCount &c) const {
        return "window.aafFindCount(" + jsonStringLiteral(c.query) + ")";
    }
    std::string operator()(const SetCloseToken &c) const {
        return "window.vellocSetCloseToken && window.vellocSetCloseToken(" + scriptStringLiteral(c.token) +
               ")";
    }
    std::string operator()(const WithdrawCloseToken &c) const {
        return "window.vellocWithdrawCloseToken && window.vellocWithdrawCloseToken(" +
               scriptStringLiteral(c.token) + ")";
    }
    std::string operator()(const ClearCloseToken &) const {
        return "window.vellocSetCloseToken && window.vellocSetCloseToken('');";
    }
    std::string operator()(const SetOpenInAppUnavailable &c) const {
        return "window.setOpenInAppUnavailable && window.setOpenInAppUnavailable(" +
               jsonStringLiteral(c.explanation) + ");";
    }
    // For request 7 with an empty last part the script reads
    // `window.takeReportClipPart({"request_id":7,"last":true,"clips":null})`. Adding a guard or a
    // second statement would break the single-call form described below.
    std::string operator()(const AppendReportClips &c) const {
        // A script that is one call with one JSON argument is read by the
        // page's engine with its JSON reader, straight into the page's
        // values: no script is compiled, and the part is read once, not as a
        // string first and then again as JSON. A part that is not UTF-8
        // (cleared when the call was made) goes as null, which the page
        // refuses.
        return "window.takeReportClipPart({\"request_id\":" + std::to_string(c.requestID) +
               ",\"last\":" + flag(c.last) +
               ",\"clips\":" + (c.partJSON.empty() ? "null" : jsonValueInScript(c.partJSON)) + "})";
    }
    // Everything on `window.Velloc` is assigned before renderReport is called, so the render can
    // read version, layout, brand and capabilities as it runs.
    std::string operator()(const RenderWindowReport &c) const {
        const std::string report =
            c.clipsToCome ? scriptStringLiteral(c.reportJSON) : jsonStringLiteral(c.reportJSON);
        std::string script;
        // Keeps an object the page has already made, with its other members, and creates one only
        // if there is none.
        script += "window.Velloc = window.Velloc || {};\n";
        script += "window.Velloc.version = " + jsonStringLiteral(c.version) + ";\n";
        script += "window.Velloc.generatedAt = " + jsonStringLiteral(c.generatedAt) + ";\n";
        script += layoutLines(c.layout);
        script += brandLines(c.brand);
        script += "window.Velloc.surface = \"app\";\n";
        script +=
            "window.Velloc.capabilities = { copySummary: false, folderCheck: true, viewDetailsLink: true, "
            "openInApp: false };\n";
        // The third argument is there only when clips follow: with 500 to come the call ends in `,
        // 500);`, with 0 it has just the report and the file name.
        script += "window.renderReport(" + report + ", " + jsonStringLiteral(c.fileName) +
                  (c.clipsToCome ? ", " + std::to_string(c.clipsToCome) : std::string()) + ");";
        return script;
    }
    std::string operator()(const MarkAppDocument &) const {
        return "document.documentElement.classList.add('is-app');";
    }
    std::string operator()(const PreviewPrelude &c) const {
        std::string script;
        script += "window.Velloc = window.Velloc || {};\n";
        script += "window.Velloc.version = " + jsonStringLiteral(c.version) + ";\n";
        script += "window.Velloc.generatedAt = " + jsonStringLiteral("") + ";\n";
        script += "window.Velloc.quicklook = true;\n";
        script += "window.Velloc.surface = " + jsonStringLiteral("quicklook") + ";\n";
        // These lines go into the script itself as JavaScript comments, so each must keep its
        // newline; without it the capabilities statement would become part of the comment.
        script += "// The preview copies no summary and checks no delivery folder; the banner's\n"
                  "// link only moves within the page; a recovery report shows its outcome only;\n"
                  "// the hand-off link is offered only where the application can be started.\n";
        script += "window.Velloc.capabilities = { copySummary: false, folderCheck: false, viewDetailsLink: "
                  "true,\n  compactRecovery: true, openInApp: ";
        script += flag(c.openInApp);
        script += " };";
        return script;
    }
    // The layout lines need `window.Velloc`, so the PreviewPrelude script has to run earlier. The
    // catch keeps an exception from renderReport from ending the script this is inlined in; the
    // layout lines stand outside it.
    std::string operator()(const RenderPreviewReport &c) const {
        std::string script;
        if (c.layout)
            script += layoutLines(*c.layout);
        return script + "try { window.renderReport(" + jsonStringLiteral(c.reportJSON) + ", " +
               jsonStringLiteral(c.fileName) + "); } catch (e) {}";
    }
    std::string operator()(const RevealPreview &) const {
        return "document.documentElement.style.visibility = " + jsonStringLiteral("visible") + ";";
    }
    std::string operator()(const ReadShownText &) const {
        return "document.body ? document.body.innerText : '';";
    }
};

} // namespace

// Drops the whole text on one bad byte sequence; nothing is repaired or cut.
std::string pageText(std::string_view text) {
    return corvane::isValidUTF8(text) ? std::string(text) : std::string();
}

Call showLoading(std::string_view fileName) {
    return ShowLoading{pageText(fileName)};
}

Call showError(std::string_view message, const std::optional<std::string> &title) {
    return ShowError{pageText(message), optionalPageText(title)};
}

Call setMediaCheckState(std::uint64_t requestID) {
    return SetMediaCheckState{requestID};
}

Call applyMediaCheck(std::string_view payload) {
    return ApplyMediaCheck{pageDocument(payload)};
}

Call applyLayout(const std::vector<std::string> &sectionOrder,
                 const std::vector<std::string> &hiddenSections) {
    return ApplyLayout{pageLayout(sectionOrder, hiddenSections)};
}

Call applyBrand(Brand brand) {
    return ApplyBrand{pageBrand(std::move(brand))};
}

Call findStep(std::string_view query, bool backwards, bool newSearch) {
    return FindStep{pageText(query), backwards, newSearch};
}

Call findCount(std::string_view query) {
    return FindCount{pageText(query)};
}

// An empty `partJSON` is the mark for an unusable part, which Writer sends as null. A part without
// clips is `[]`, is not empty as a string, and goes through as data.
Call appendReportClips(std::uint64_t requestID, std::string partJSON, bool last) {
    if (!corvane::isValidUTF8(partJSON))
        partJSON.clear();
    return AppendReportClips{requestID, std::move(partJSON), last};
}

// A report that is not UTF-8 becomes the empty text here, unlike in previewRender, which puts `{}`
// in its place. `clipsToCome` is passed on as given.
Call windowRender(RenderWindowReport render) {
    render.version = pageText(render.version);
    render.generatedAt = pageText(render.generatedAt);
    render.layout = pageLayout(render.layout.order, render.layout.hidden);
    render.brand = pageBrand(std::move(render.brand));
    if (!corvane::isValidUTF8(render.reportJSON))
        render.reportJSON.clear();
    render.fileName = pageText(render.fileName);
    return render;
}

Call previewRender(std::string reportJSON, std::string_view fileName,
                   const std::optional<SectionLayout> &layout) {
    // No layout and an empty layout differ: without one the script leaves the page's section
    // settings untouched, while empty lists are written and replace them.
    std::optional<SectionLayout> shown;
    if (layout)
        shown = pageLayout(layout->order, layout->hidden);
    if (!corvane::isValidUTF8(reportJSON))
        reportJSON = "{}";
    return RenderPreviewReport{std::move(shown), std::move(reportJSON), pageText(fileName)};
}

std::string script(const Call &call) {
    return std::visit(Writer{}, call);
}

std::uint64_t requestIDOf(const json &value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        const auto signedValue = value.get<std::int64_t>();
        return signedValue >= 0 ? static_cast<std::uint64_t>(signedValue) : 0;
    }
    // A whole number may arrive as a float, for instance when written as 1e3. The range is tested
    // before the cast, which is undefined for a value that does not fit.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^64 is the first value out of range.
        if (std::isfinite(number) && number >= 0 && number < 18446744073709551616.0 &&
            std::floor(number) == number)
            return static_cast<std::uint64_t>(number);
    }
    return 0;
}

// The kind depends on the name alone, so a message whose body is not an object still keeps its
// kind, with the other fields at their defaults. An unknown name leaves `other`.
PageMessage readPageMessage(std::string_view name, const json &body) {
    PageMessage message;
    if (name == readyMessage)
        message.kind = PageMessage::Kind::ready;
    else if (name == actionMessage)
        message.kind = PageMessage::Kind::action;
    else if (name == findMessage)
        message.kind = PageMessage::Kind::find;
    if (!body.is_object())
        return message;
    if (auto it = body.find("file"); it != body.end() && it->is_string())
        message.file = it->get<std::string>();
    // The page's messages spell this key `requestId`, whereas the report's identity uses
    // `request_id`.
    if (auto it = body.find("requestId"); it != body.end())
        message.requestID = requestIDOf(*it);
    if (auto it = body.find("action"); it != body.end() && it->is_string())
        message.action = it->get<std::string>();
    return message;
}

// Returns a copy of the number in its own JSON type, without the rule of requestIDOf: 7.0 stays
// 7.0 and a negative id stays negative. A missing identity, or an id that is not a number, gives
// 0.
json reportRequestID(const json &report) {
    if (!report.is_object())
        return 0;
    if (auto identity = report.find("report_identity"); identity != report.end() && identity->is_object())
        if (auto id = identity->find("request_id"); id != identity->end() && id->is_number())
            return *id;
    return 0;
}

} // namespace velloc::page
