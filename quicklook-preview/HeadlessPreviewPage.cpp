/*
 * Stands in for a rendered preview page without a browser engine. loadPage loads the HTML and, if
 * a render call carries a usable report, queues the ready message that a page would post.
 * visiblePageText separately reduces HTML to the lines a reader would see, using a small tag
 * scanner that tracks open elements and hidden subtrees.
 */
#include "quicklook-preview/HeadlessPreviewPage.h"
#include "Corvane/storage/base/AsciiText.h"

#include "Velloc/session/PageCalls.h"
#include "platform/JsonNesting.h"

#include <algorithm>

namespace velloc::preview {
namespace {

using json = nlohmann::json;

constexpr int maximumNesting = 256;

} // namespace

// Only the first render call counts. If its report does not parse within the nesting limit or is
// not an object, no ready message is posted, and later calls are not tried.
void HeadlessPreviewWebView::loadPage(const std::string &html, const std::vector<platform::PageCall> &calls) {
    HeadlessReportWebView::loadHTML(html);
    if (!postsReady)
        return;
    for (const auto &call : calls) {
        const auto *value = call.value<page::Call>();
        const auto *render = value ? std::get_if<page::RenderPreviewReport>(value) : nullptr;
        if (!render)
            continue;
        const std::optional<json> report = platform::parseJSONWithin(render->reportJSON, maximumNesting);
        if (!report || !report->is_object())
            return;
        const json requestID = page::reportRequestID(*report);
        // After the load's own finish, as the page posts once it has laid out.
        queue_.post([this, file = render->fileName, requestID] {
            postMessage(page::readyMessage, {{"file", file}, {"requestId", requestID}});
        });
        return;
    }
}

// Block tags end a line, runs of whitespace shrink to one space and hidden subtrees are dropped:
// "<body><p>A  b</p><div hidden>x</div>c" gives "A b\nc\n". Entities are left as written.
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
                // With no '>' after the end tag, find returns npos and adding 1 wraps to 0, which
                // the next check turns into the end of the input.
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
                // A closing tag that does not match the innermost open element is ignored, so the
                // stack stays as it was.
                if (!open.empty() && open.back() == name) {
                    open.pop_back();
                    // With only body open, a hidden div records depth 1 and is then pushed.
                    // Closing it brings the size back to 1, which ends the hiding; closing an
                    // element nested inside it leaves 2 or more.
                    if (inHidden() && open.size() <= hiddenAt)
                        hiddenAt = std::string::npos;
                }
                continue;
            }
            // Void and self-closed tags have no end tag, so pushing them would block the matching
            // of later closing tags.
            if (isVoid || (!tag.empty() && tag.back() == '/'))
                continue;
            // Matches the bare attribute as the last or a middle word of the tag, not a form with
            // a value.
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
