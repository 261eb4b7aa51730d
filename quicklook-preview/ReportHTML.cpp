#include "quicklook-preview/ReportHTML.h"

#include "Corvane/storage/base/UTF8.h"
#include "Velloc/base/Base64.h"
#include "Velloc/base/RandomIDs.h"
#include "preview/PageSlots.h"

#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace velloc::preview {
namespace {

// No page resource comes near this; a larger file is an installation fault.
constexpr std::uintmax_t maximumResourceBytes = 64u << 20;

std::optional<std::string> readBytes(const std::filesystem::path &path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > maximumResourceBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in && !in.eof())
        return std::nullopt;
    return bytes.str();
}

// The page's policy: its inline style and script run only when they carry the
// page's nonce, so markup that a report could ever smuggle into the page runs
// nothing; the fonts and a logo come inline, nothing is fetched.
std::string previewPolicyElement() {
    return "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'nonce-" +
           std::string(nonceMarker) + "'; style-src 'nonce-" + std::string(nonceMarker) +
           "'; font-src data:; img-src data:; connect-src 'none'; form-action 'none'; base-uri 'none'\">";
}

std::string nonceAttribute() {
    return " nonce=\"" + std::string(nonceMarker) + "\"";
}

// The page's slot `name`, its marks included, replaced by what `fill` makes
// of the text between the marks. The build checks that the report page holds
// each slot; a page without one (a resource of another build) is refused
// rather than shown unfilled.
std::string fillSlot(const std::string &page, std::string_view name,
                     const std::function<std::string(std::string_view)> &fill) {
    const std::string opening = "<!--slot:" + std::string(name) + "-->";
    const std::string closing = "<!--/slot:" + std::string(name) + "-->";
    const std::size_t start = page.find(opening);
    const std::size_t end = start == std::string::npos ? start : page.find(closing, start + opening.size());
    if (end == std::string::npos)
        throw std::runtime_error("The page resource WebUI/index.html has no slot " + std::string(name) + ".");
    const std::string_view content =
        std::string_view(page).substr(start + opening.size(), end - start - opening.size());
    std::string out = page.substr(0, start);
    out += fill(content);
    out.append(page, end + closing.size(), std::string::npos);
    return out;
}

// The opening tag of an element in a slot, with its `hidden` attribute taken
// away or added.
std::string withHidden(std::string_view tag, bool hidden) {
    constexpr std::string_view attribute = " hidden>";
    const bool has = tag.ends_with(attribute);
    if (!tag.ends_with(">") || has == hidden)
        return std::string(tag);
    return hidden ? std::string(tag.substr(0, tag.size() - 1)) + std::string(attribute)
                  : std::string(tag.substr(0, tag.size() - attribute.size())) + ">";
}

// 128 random bits, fresh for every page; no page without them.
std::string freshNonce() {
    if (auto token = randomToken(16))
        return std::move(*token);
    throw std::runtime_error("no nonce for the page: the kernel's random generator failed");
}

} // namespace

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    if (from.empty())
        return text;
    // The whole size first: a long report's render call is tens of MB, and
    // growing the page around it would copy it again at each doubling.
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += from.size())
        ++count;
    if (count == 0)
        return text;
    std::string out;
    out.reserve(text.size() - count * from.size() + count * to.size());
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(from, start)) != std::string::npos; start = at + from.size()) {
        out.append(text, start, at - start);
        out.append(to);
    }
    out.append(text, start, std::string::npos);
    return out;
}

std::string loadResource(const platform::Resources &resources, const std::string &name,
                         const std::string &extension) {
    const std::string resource = name + "." + extension;
    const auto path = resources.resource(resource);
    if (!path)
        throw ResourceMissing(resource);
    auto text = readBytes(*path);
    if (!text)
        throw std::runtime_error("The page resource " + resource + " could not be read.");
    if (!corvane::isValidUTF8(*text))
        throw std::runtime_error("The page resource " + resource + " is not UTF-8 text.");
    return std::move(*text);
}

std::string inlineFont(std::string styleSheet, const std::string &fontPath, const std::string &fontResource,
                       const platform::Resources &resources) {
    const auto path = resources.resource(fontResource + ".woff2");
    if (!path)
        return styleSheet;
    const auto bytes = readBytes(*path);
    if (!bytes)
        return styleSheet;
    const std::string dataURI = "data:font/woff2;base64," + base64(*bytes);
    return replaceAll(std::move(styleSheet), "url('" + fontPath + "')", "url('" + dataURI + "')");
}

std::string buildTemplate(const platform::Resources &resources, bool openInApp) {
    std::string index = loadResource(resources, "WebUI/index", "html");
    std::string styleSheet = loadResource(resources, "WebUI/report", "css");
    const std::string script = loadResource(resources, "WebUI/report", "js");

    styleSheet = inlineFont(std::move(styleSheet), "fonts/Geist-Variable.woff2", "WebUI/fonts/Geist-Variable",
                            resources);
    styleSheet = inlineFont(std::move(styleSheet), "fonts/GeistMono-Variable.woff2",
                            "WebUI/fonts/GeistMono-Variable", resources);

    // The page stays invisible until its inline script has run to the end.
    const std::string styleBlock = "<style" + nonceAttribute() + ">\n" + styleSheet + "\n</style>\n<style" +
                                   nonceAttribute() + ">html{visibility:hidden}</style>";
    index = fillSlot(index, slot::style, [&](std::string_view) { return styleBlock; });
    index = fillSlot(index, slot::policy, [](std::string_view) { return previewPolicyElement(); });

    const std::string version = resources.version().value_or("");
    std::string scriptBlock =
        "<script" + nonceAttribute() + ">\n" + script + "\n</script>\n<script" + nonceAttribute() + ">\n";
    scriptBlock += page::script(page::PreviewPrelude{version, openInApp}) + "\n";
    scriptBlock += std::string(renderMarker) + "\n";
    scriptBlock += page::script(page::RevealPreview{}) + "\n";
    scriptBlock += "</script>";
    index = fillSlot(index, slot::script, [&](std::string_view) { return scriptBlock; });

    // The report shows at once; the state of an empty window stays hidden.
    index = fillSlot(index, slot::reportState, [](std::string_view tag) { return withHidden(tag, false); });
    return fillSlot(index, slot::emptyState, [](std::string_view tag) { return withHidden(tag, true); });
}

const TemplateResult &TemplateCache::get(const platform::Resources &resources, bool openInApp) {
    const std::size_t which = openInApp ? 1 : 0;
    std::call_once(once_[which], [&] {
        try {
            built_[which].emplace(buildTemplate(resources, openInApp));
        } catch (...) {
            built_[which].emplace(std::current_exception());
        }
    });
    return *built_[which];
}

const TemplateResult &cachedTemplate(const platform::Resources &resources, bool openInApp) {
    // Never destroyed: a preview's worker may still be filling a page as the process ends.
    static TemplateCache *cache = new TemplateCache;
    return cache->get(resources, openInApp);
}

std::string fillPreviewTemplate(const TemplateResult &pageTemplate, const page::Call &render) {
    if (const auto *error = std::get_if<std::exception_ptr>(&pageTemplate))
        std::rethrow_exception(*error);
    // The nonce goes in before the report does, so nothing in a report can
    // take the nonce's place.
    std::string filled = replaceAll(std::get<std::string>(pageTemplate), nonceMarker, freshNonce());
    return replaceAll(std::move(filled), renderMarker, page::script(render));
}

} // namespace velloc::preview
