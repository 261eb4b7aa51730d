/*
 * Stands in for the report page where no engine runs it, keeping just enough state to answer calls
 * as the page would. The dispatcher picks a reply by the kind of call. A render starts a report,
 * resets the clip count and queues the ready message; append calls for the same request then count
 * clips up to the number the render announced. Loading and error calls change what is shown, after
 * which further clips are ignored. The last render and its media check are kept so that they can
 * be written out again as script.
 */
#include "Velloc/session/HeadlessReportPage.h"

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

ScriptResult noValue() {
    return ScriptResult{};
}

ScriptResult valueOf(json value) {
    return ScriptResult{std::move(value), std::nullopt};
}

} // namespace

ScriptResult HeadlessReportPage::render(const page::RenderWindowReport &render,
                                        platform::HeadlessWebView &view) {
    // As a real page: a report it cannot parse is not shown, and it says so.
    auto report = parseJSON(render.reportJSON);
    // Refusal comes before any state changes, so a failed render leaves the previous report, its
    // request and its clip count in place.
    if (failsEveryRender || !report || !report->is_object())
        return valueOf(false);
    const json requestID = page::reportRequestID(*report);
    lastRender_ = render;
    lastMediaCheck_.reset();
    shows_ = "report";
    // An identifier that is not an unsigned number, such as a string or -1, is kept as 0 for
    // matching clips, while the ready message carries it as it came.
    shownRequest_ = requestID.is_number_unsigned() ? requestID.get<std::uint64_t>() : 0;
    clipsTaken_ = 0;
    clipsToCome_ = render.clipsToCome;
    // The file name and identifier are copied into the task, so it does not depend on the render
    // call's lifetime. The view is held by reference and must outlive the queued task.
    view.queue().post([&view, fileName = render.fileName, requestID] {
        view.postMessage(page::readyMessage, {{"file", fileName}, {"requestId", requestID}});
    });
    return valueOf(true);
}

ScriptResult HeadlessReportPage::appendClips(const page::AppendReportClips &part) {
    // As a real page: clips for another report are ignored, a part that is
    // neither a list of clips nor a table of their rows is refused.
    if (shows_ != "report" || part.requestID != shownRequest_ || clipsTaken_ >= clipsToCome_)
        return valueOf(true);
    const auto clips = parseJSON(part.partJSON);
    if (!clips)
        return valueOf(false);
    const json *list = &*clips;
    // The table form is an object with a "fields" array and "rows", and its rows are what gets
    // counted: two rows count as two clips. list points into clips, which must stay alive while it
    // is used.
    if (clips->is_object() && clips->contains("fields") && clips->at("fields").is_array() &&
        clips->contains("rows"))
        list = &clips->at("rows");
    if (!list->is_array())
        return valueOf(false);
    // Capped at the announced number: with 5 to come and 3 taken, a part of 4 gives 5, and later
    // parts are ignored. Clips are counted, not inspected or stored.
    clipsTaken_ = std::min(clipsToCome_, clipsTaken_ + list->size());
    return valueOf(true);
}

// Nothing means the call was not answered: it holds no page call, or is of a kind not handled
// here, or has a malformed token.
std::optional<ScriptResult> HeadlessReportPage::answer(const platform::PageCall &pageCall,
                                                       platform::HeadlessWebView &view) {
    const page::Call *call = pageCall.value<page::Call>();
    if (!call)
        return std::nullopt;
    if (const auto *c = std::get_if<page::RenderWindowReport>(call))
        return render(*c, view);
    if (const auto *c = std::get_if<page::AppendReportClips>(call))
        return appendClips(*c);
    if (std::holds_alternative<page::ShowLoading>(*call)) {
        shows_ = "loading";
        lastRender_.reset();
        lastMediaCheck_.reset();
        return noValue();
    }
    // Unlike loading, an error keeps the last render and media check, so the snapshot script still
    // contains them.
    if (std::holds_alternative<page::ShowError>(*call)) {
        shows_ = "error";
        return noValue();
    }
    if (std::holds_alternative<page::ApplyMediaCheck>(*call)) {
        // A check is kept only while a report is shown, and a new render or loading drops it, so a
        // kept check always has its render beside it.
        if (shows_ == "report")
            lastMediaCheck_ = *call;
        return noValue();
    }
    if (std::holds_alternative<page::FindCount>(*call))
        return valueOf({{"total", 0}, {"index", 0}});
    // The token is checked for form but not remembered; a well-formed one answers JSON null.
    if (const auto *c = std::get_if<page::SetCloseToken>(call))
        return platform::isCloseTokenForm(c->token) ? std::optional(valueOf(nullptr)) : std::nullopt;
    if (const auto *c = std::get_if<page::WithdrawCloseToken>(call))
        return platform::isCloseTokenForm(c->token) ? std::optional(valueOf(nullptr)) : std::nullopt;
    if (std::holds_alternative<page::ClearCloseToken>(*call))
        return valueOf(nullptr);
    if (std::holds_alternative<page::SetMediaCheckState>(*call) ||
        std::holds_alternative<page::ApplyLayout>(*call) || std::holds_alternative<page::ApplyBrand>(*call) ||
        std::holds_alternative<page::CollapseAllSections>(*call) ||
        std::holds_alternative<page::ExpandAllSections>(*call) ||
        std::holds_alternative<page::ClearSelection>(*call) ||
        std::holds_alternative<page::SetOpenInAppUnavailable>(*call))
        return noValue();
    // The page's own search runs in an engine only; the preview's calls are
    // part of its page, not made to it.
    return std::nullopt;
}

// The render goes first because the media check applies to the report it shows. Clips appended
// later are not in the script, and it is empty before the first render and after loading.
std::string HeadlessReportPage::snapshotScript() const {
    std::string script;
    for (const auto &call : {lastRender_, lastMediaCheck_})
        if (call)
            script += page::script(*call) + "\n";
    return script;
}

} // namespace velloc::app
