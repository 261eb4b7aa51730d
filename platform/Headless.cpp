#include "platform/Headless.h"

#include "Corvane/storage/base/AsciiText.h"
#include "platform/CloseTokenForm.h"
#include "platform/JsonNesting.h"

#include <fstream>
#include <sstream>

namespace velloc::platform {
namespace {

using json = nlohmann::json;

// Pages and reports far larger than any the application makes are not read.
constexpr std::uintmax_t maximumPageBytes = 16u << 20;
constexpr int maximumNesting = 256;

const char *const standInHTML = "<!DOCTYPE html>\n<html class=\"headless\"><head><meta charset=\"utf-8\">"
                                "<title>Velloc</title></head>\n<body>\n</body></html>\n";

std::optional<json> parseJSON(std::string_view text) {
    if (!nestingWithin(text, maximumNesting))
        return std::nullopt;
    json value = json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

bool hasAffixes(std::string_view text, std::string_view prefix, std::string_view suffix) {
    return text.size() >= prefix.size() + suffix.size() && text.substr(0, prefix.size()) == prefix &&
           text.substr(text.size() - suffix.size()) == suffix;
}

// The arguments as JSON: a single-quoted script string (the form the
// application gives long texts) becomes the JSON string of the same text;
// everything else is left as it is. None when a single-quoted string is
// not closed or holds an escape the application never writes.
std::optional<std::string> jsonOfArguments(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // A JSON string, copied with its escapes.
            const std::size_t start = i++;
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
                if (++i >= text.size())
                    return std::nullopt;
                const char e = text[i];
                if (e == '\\' || e == '\'' || e == '"') {
                    value += e;
                } else if (e == 'x' && i + 2 < text.size() && corvane::hexDigitValue(text[i + 1]) >= 0 &&
                           corvane::hexDigitValue(text[i + 2]) >= 0) {
                    value += static_cast<char>(corvane::hexDigitValue(text[i + 1]) * 16 +
                                               corvane::hexDigitValue(text[i + 2]));
                    i += 2;
                } else if (e == 'u' && text.substr(i + 1, 4) == "2028") {
                    value += "\xE2\x80\xA8";
                    i += 4;
                } else if (e == 'u' && text.substr(i + 1, 4) == "2029") {
                    value += "\xE2\x80\xA9";
                    i += 4;
                } else {
                    return std::nullopt;
                }
            }
            out += json(value).dump(-1, ' ', false, json::error_handler_t::replace);
        } else {
            out += c;
        }
    }
    return out;
}

// The arguments of a call written as `prefix` arguments `suffix`, each a JSON
// value or a single-quoted string (which is how the application writes every
// argument).
std::optional<json> callArguments(std::string_view statement, std::string_view prefix,
                                  std::string_view suffix) {
    if (!hasAffixes(statement, prefix, suffix))
        return std::nullopt;
    const auto arguments =
        jsonOfArguments(statement.substr(prefix.size(), statement.size() - prefix.size() - suffix.size()));
    if (!arguments)
        return std::nullopt;
    std::string list = "[";
    list += *arguments;
    list += "]";
    auto value = parseJSON(list);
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
    return true;
}

ScriptResult noValue() {
    return ScriptResult{};
}
ScriptResult scriptError(std::string text) {
    return ScriptResult{std::nullopt, std::move(text)};
}

std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    lines.push_back(text.substr(from));
    return lines;
}

} // namespace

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

void HeadlessWebView::finishLoad(std::string html) {
    pageHTML_ = std::move(html);
    shows_.clear();
    queue_.post([this] {
        if (didFinishNavigation)
            didFinishNavigation();
    });
}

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

void HeadlessWebView::followLink(const std::string &url) {
    if (decideNavigation && decideNavigation({url, true, true}) == NavigationPolicy::cancel)
        return;
    loadedPages_.push_back(url);
    // A page the headless backing does not have: it leaves the report.
    shows_ = "foreign";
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
    statements_.push_back(statement);
    if (onStatement)
        onStatement(statement);
    ScriptResult result = answer(statement);
    queue_.post([completion = std::move(completion), result = std::move(result)] {
        if (completion)
            completion(result);
    });
}

std::optional<ScriptResult> HeadlessWebView::answerRender(const std::string &script) {
    const std::vector<std::string> lines = splitLines(script);
    if (lines.size() != 14 || lines[0] != "window.Velloc = window.Velloc || {};")
        return std::nullopt;
    struct Member {
        const char *prefix;
        bool (*accepts)(const json &);
    };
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
        auto value = callArguments(lines[i + 1], members[i].prefix, ";");
        if (!value || value->size() != 1 || !members[i].accepts((*value)[0]))
            return std::nullopt;
    }
    if (lines[12] !=
        "window.Velloc.capabilities = { copySummary: false, folderCheck: true, viewDetailsLink: true, "
        "openInApp: false };")
        return std::nullopt;
    auto arguments = callArguments(lines[13], "window.renderReport(", ");");
    if (!arguments || arguments->size() < 2 || arguments->size() > 3 || !(*arguments)[0].is_string() ||
        !(*arguments)[1].is_string() || (arguments->size() == 3 && !(*arguments)[2].is_number_unsigned()))
        return std::nullopt;

    // As a real page: a report it cannot parse is not shown, and it says so.
    const std::string fileName = (*arguments)[1].get<std::string>();
    auto report = parseJSON((*arguments)[0].get<std::string>());
    if (failsEveryRender || !report || !report->is_object())
        return ScriptResult{json(false), std::nullopt};
    json requestID = 0;
    if (auto identity = report->find("report_identity"); identity != report->end() && identity->is_object())
        if (auto id = identity->find("request_id"); id != identity->end() && id->is_number())
            requestID = *id;
    lastRenderScript_ = script;
    lastMediaCheckStatement_.clear();
    shows_ = "report";
    shownRequest_ = requestID.is_number_unsigned() ? requestID.get<std::uint64_t>() : 0;
    clipsTaken_ = 0;
    clipsToCome_ = arguments->size() == 3 ? (*arguments)[2].get<std::size_t>() : 0;
    queue_.post([this, fileName, requestID] {
        postMessage("aafReady", {{"file", fileName}, {"requestId", requestID}});
    });
    return ScriptResult{json(true), std::nullopt};
}

ScriptResult HeadlessWebView::answer(const std::string &statement) {
    if (statement.find('\n') != std::string::npos) {
        if (auto rendered = answerRender(statement))
            return *rendered;
        return scriptError("SyntaxError: the page does not understand this script");
    }
    if (auto a = callArguments(statement, "window.appendReportClips(", ");");
        a && a->size() == 3 && (*a)[0].is_number_unsigned() && (*a)[1].is_string() && (*a)[2].is_boolean()) {
        // As a real page: clips for another report are ignored, a part that
        // is not a list of clips is refused.
        if (shows_ != "report" || (*a)[0].get<std::uint64_t>() != shownRequest_ ||
            clipsTaken_ >= clipsToCome_)
            return ScriptResult{json(true), std::nullopt};
        const auto part = parseJSON((*a)[1].get<std::string>());
        if (!part || !part->is_array())
            return ScriptResult{json(false), std::nullopt};
        clipsTaken_ = std::min(clipsToCome_, clipsTaken_ + part->size());
        return ScriptResult{json(true), std::nullopt};
    }
    if (auto a = callArguments(statement, "window.showLoading(", ");");
        a && a->size() == 1 && (*a)[0].is_string()) {
        shows_ = "loading";
        lastRenderScript_.clear();
        lastMediaCheckStatement_.clear();
        return noValue();
    }
    if (auto a = callArguments(statement, "window.showError(", ");");
        a && a->size() == 2 && (*a)[0].is_string() && stringOrNull((*a)[1])) {
        shows_ = "error";
        return noValue();
    }
    if (auto a = callArguments(statement, "window.setMediaCheckState && window.setMediaCheckState(", ");");
        a && a->size() == 2 && (*a)[0].is_number_unsigned() && (*a)[1] == "checking")
        return noValue();
    if (auto a = callArguments(statement, "window.applyMediaCheck && window.applyMediaCheck(", ");");
        a && a->size() == 1 && (*a)[0].is_string()) {
        if (shows_ == "report")
            lastMediaCheckStatement_ = statement;
        return noValue();
    }
    if (auto a = callArguments(statement, "window.applyLayout(", ");");
        a && a->size() == 2 && stringArray((*a)[0]) && stringArray((*a)[1]))
        return noValue();
    if (auto a = callArguments(statement, "window.applyBrand(", ");");
        a && a->size() == 6 && stringOrNull((*a)[0]) && stringOrNull((*a)[1]) && numberOrNull((*a)[2]) &&
        numberOrNull((*a)[3]) && numberOrNull((*a)[4]) && numberOrNull((*a)[5]))
        return noValue();
    if (statement == "window.collapseAllSections && window.collapseAllSections();" ||
        statement == "window.expandAllSections && window.expandAllSections();" ||
        statement == "window.getSelection && window.getSelection().removeAllRanges();")
        return noValue();
    if (auto a = callArguments(statement, "window.aafFindCount(", ")");
        a && a->size() == 1 && (*a)[0].is_string())
        return ScriptResult{json{{"total", 0}, {"index", 0}}, std::nullopt};
    for (std::string_view prefix : {"window.vellocSetCloseToken && window.vellocSetCloseToken('",
                                    "window.vellocWithdrawCloseToken && window.vellocWithdrawCloseToken('"})
        if (hasAffixes(statement, prefix, "')") && isCloseTokenForm(std::string_view(statement).substr(
                                                       prefix.size(), statement.size() - prefix.size() - 2)))
            return ScriptResult{json(nullptr), std::nullopt};
    return scriptError("ReferenceError: the page does not understand this statement");
}

void HeadlessWebView::print(const PrintSettings &settings, std::function<void(bool)> completion) {
    prints_.push_back(settings);
    bool ok = true;
    if (settings.destination) {
        // The page as it stands: its markup with the prelude and the render
        // call inlined, so the snapshot shows the same report on its own.
        std::string snapshot = pageHTML_;
        std::string script = "<script>\n" + lastRenderScript_ + "\n";
        if (!lastMediaCheckStatement_.empty())
            script += lastMediaCheckStatement_ + "\n";
        script += "</script>\n";
        const auto body = snapshot.rfind("</body>");
        snapshot.insert(body == std::string::npos ? snapshot.size() : body, script);
        std::ofstream out(*settings.destination, std::ios::binary | std::ios::trunc);
        out << snapshot;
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
    offeredWithContent.push_back(std::filesystem::file_size(file, error) > 0 && !error);
    queue_.post([settled = std::move(settled), shared = answer] {
        if (settled)
            settled(shared);
    });
}

} // namespace velloc::platform
