#include "quicklook-preview/HeadlessPreviewPage.h"
#include "Corvane/storage/base/AsciiText.h"

#include "platform/JsonNesting.h"

#include <algorithm>

namespace velloc::preview {
namespace {

using json = nlohmann::json;

constexpr int maximumNesting = 256;

// A JSON string literal starting at `at`; its end is the closing quotation
// mark not preceded by an escape.
std::optional<std::string> readStringLiteral(const std::string &text, std::size_t &at) {
    if (at >= text.size() || text[at] != '"')
        return std::nullopt;
    std::size_t end = at + 1;
    while (end < text.size() && text[end] != '"')
        end += text[end] == '\\' ? 2 : 1;
    if (end >= text.size())
        return std::nullopt;
    const std::string_view literal(text.data() + at, end - at + 1);
    json value = json::parse(literal.begin(), literal.end(), nullptr, false);
    if (value.is_discarded() || !value.is_string())
        return std::nullopt;
    at = end + 1;
    return value.get<std::string>();
}

bool startsAt(const std::string &text, std::size_t at, std::string_view what) {
    return text.compare(at, what.size(), what) == 0;
}

} // namespace

std::optional<HeadlessPreviewWebView::RenderCall>
HeadlessPreviewWebView::readRenderCall(const std::string &html) {
    static const std::string opening = "try { window.renderReport(";
    const std::size_t first = html.find(opening);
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
    return RenderCall{std::move(*reportJSON), std::move(*fileName)};
}

void HeadlessPreviewWebView::loadHTML(const std::string &html) {
    HeadlessWebView::loadHTML(html);
    if (!postsReady)
        return;
    auto call = readRenderCall(html);
    if (!call)
        return;
    if (!platform::nestingWithin(call->reportJSON, maximumNesting))
        return;
    json report = json::parse(call->reportJSON, nullptr, false);
    if (report.is_discarded() || !report.is_object())
        return;
    json requestID = 0;
    if (auto identity = report.find("report_identity"); identity != report.end() && identity->is_object())
        if (auto id = identity->find("request_id"); id != identity->end() && id->is_number())
            requestID = *id;
    // After the load's own finish, as the page posts once it has laid out.
    queue_.post([this, file = call->fileName, requestID] {
        postMessage("aafReady", {{"file", file}, {"requestId", requestID}});
    });
}

std::string visiblePageText(const std::string &html) {
    std::string out;
    std::string line;
    auto endLine = [&] {
        if (!line.empty()) {
            if (line.back() == ' ')
                line.pop_back();
            out += line + "\n";
            line.clear();
        }
    };
    std::size_t body = html.find("<body");
    std::size_t at = body == std::string::npos ? 0 : body;
    std::vector<std::string> open;
    // The depth of the outermost open element marked hidden.
    std::size_t hiddenAt = std::string::npos;
    const auto inHidden = [&] { return hiddenAt != std::string::npos; };
    while (at < html.size()) {
        if (html[at] == '<') {
            const std::size_t close = html.find('>', at);
            if (close == std::string::npos)
                break;
            std::string tag = html.substr(at + 1, close - at - 1);
            at = close + 1;
            const bool closing = !tag.empty() && tag[0] == '/';
            std::string name;
            for (std::size_t i = closing ? 1 : 0;
                 i < tag.size() && std::isalnum(static_cast<unsigned char>(tag[i])); ++i)
                name += corvane::lowercasedASCII(tag[i]);
            if (name.empty())
                continue;
            if (name == "script" || name == "style") {
                // Raw text: skip to its end tag.
                const std::size_t end = html.find("</" + name, at);
                at = end == std::string::npos ? html.size() : html.find('>', end) + 1;
                if (at == 0)
                    at = html.size();
                continue;
            }
            static const char *const voidElements[] = {"br", "img", "input", "meta", "link", "hr"};
            const bool isVoid =
                std::find_if(std::begin(voidElements), std::end(voidElements),
                             [&](const char *v) { return name == v; }) != std::end(voidElements);
            const bool blockish = name == "section" || name == "div" || name == "p" || name == "h1" ||
                                  name == "header" || name == "label" || name == "br";
            if (blockish && !inHidden())
                endLine();
            if (closing) {
                if (!open.empty() && open.back() == name) {
                    open.pop_back();
                    if (inHidden() && open.size() <= hiddenAt)
                        hiddenAt = std::string::npos;
                }
                continue;
            }
            if (isVoid || (!tag.empty() && tag.back() == '/'))
                continue;
            if (!inHidden() && (tag.find(" hidden ") != std::string::npos || tag.ends_with(" hidden")))
                hiddenAt = open.size();
            open.push_back(name);
            continue;
        }
        const char c = html[at++];
        if (inHidden())
            continue;
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!line.empty() && line.back() != ' ')
                line += ' ';
        } else {
            line += c;
        }
    }
    endLine();
    return out;
}

} // namespace velloc::preview
