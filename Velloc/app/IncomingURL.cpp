/*
 * Turns text handed over by the desktop into a request to open a file, and tests whether a path
 * may be opened. parseIncomingURL takes text that starts with "/" literally and otherwise lets the
 * scheme decide; its own scheme goes to readVellocURL, which reads the path and an optional
 * handoff from the query. A parsed request does not mean that the file exists: isOpenableFile asks
 * the file system for that.
 */
#include "Velloc/app/IncomingURL.h"
#include "Corvane/storage/base/AsciiText.h"

#include "Velloc/media/URLReader.h"
#include "platform/Logger.h"

#include <sys/stat.h>

#include <vector>

namespace velloc::app {
namespace {

constexpr const char *logCategory = "main";

struct QueryItem {
    std::string name;
    std::optional<std::string> value;
};

std::vector<QueryItem> queryItems(std::string_view query) {
    std::vector<QueryItem> items;
    std::size_t start = 0;
    // "<=" lets the empty piece after a final "&" count as an item: "a=1&" gives "a" with "1",
    // then an empty name without a value.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view item = query.substr(start, end - start);
        // Split before decoding, so an encoded "&" or "=" stays part of its value:
        // "path=/a%26b.aaf" is one item. Only the first "=" divides, so "a=b=c" has the value
        // "b=c".
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos)
            items.push_back({percentDecoded(item), std::nullopt});
        else
            items.push_back(
                {percentDecoded(item.substr(0, equals)), percentDecoded(item.substr(equals + 1))});
        start = end + 1;
    }
    return items;
}

// The first of several items with the same name wins. The pointer leads into `items`, which must
// outlive it.
const QueryItem *firstItem(const std::vector<QueryItem> &items, std::string_view name) {
    for (const auto &item : items)
        if (item.name == name)
            return &item;
    return nullptr;
}

std::optional<IncomingRequest> readVellocURL(const URLParts &parts) {
    std::vector<QueryItem> items;
    if (parts.query)
        items = queryItems(*parts.query);
    const QueryItem *path = firstItem(items, "path");
    // NUL is looked for again after decoding, since "%00" passes the test on the raw text in
    // parseIncomingURL.
    if (!path || !path->value || path->value->empty() || path->value->front() != '/' ||
        path->value->find('\0') != std::string::npos) {
        platform::log(logCategory, platform::LogLevel::error,
                      "ignored an velloc:// URL that carried no absolute path");
        return std::nullopt;
    }
    const std::filesystem::path file(*path->value);
    if (corvane::lowercasedASCII(file.extension().string()) != ".aaf") {
        platform::log(logCategory, platform::LogLevel::error,
                      "ignored an velloc:// URL that did not name an .aaf file");
        return std::nullopt;
    }
    // The last field of the request is true only here; plain paths and file URLs set it to false.
    IncomingRequest result{{file, std::nullopt, true}, true};
    // A missing or unreadable nonce does not refuse the request; it only leaves the handoff unset.
    if (const QueryItem *handoff = firstItem(items, "handoff"); handoff && handoff->value)
        if (auto nonce = QuickLookClose::parseHexNonce(*handoff->value))
            result.request.handoff = Handoff{
                *nonce,
                QuickLookClose::makeCloseToken(*nonce, QuickLookClose::standardizedPath(file.string()))};
    return result;
}

} // namespace

std::optional<IncomingRequest> parseIncomingURL(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    // A plain path, as a desktop file manager or a terminal hands it over.
    if (!text.empty() && text.front() == '/')
        return IncomingRequest{{std::filesystem::path(text), std::nullopt, false}, true};
    auto parts = readURL(text);
    if (!parts || !parts->scheme)
        return IncomingRequest{{std::filesystem::path(text), std::nullopt, false}, true};
    const std::string scheme = corvane::lowercasedASCII(*parts->scheme);
    if (scheme == "velloc")
        return readVellocURL(*parts);
    // A file URL that names another host falls through to the last return and is marked as no
    // file.
    if (scheme == "file" &&
        (!parts->host || parts->host->empty() || corvane::lowercasedASCII(*parts->host) == "localhost"))
        return IncomingRequest{{std::filesystem::path(percentDecoded(parts->path)), std::nullopt, false},
                               true};
    return IncomingRequest{{std::filesystem::path(text), std::nullopt, false}, false};
}

bool isOpenableFile(const std::filesystem::path &path) {
    const std::string &text = path.native();
    // stat reads only up to a NUL, so a path containing one would be tested under a shorter name.
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos)
        return false;
    struct stat status {};
    // stat follows links: a link to a regular file passes, a dangling one fails.
    return ::stat(text.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool isOpenableAAF(const std::filesystem::path &path) {
    return corvane::lowercasedASCII(path.extension().string()) == ".aaf" && isOpenableFile(path);
}

std::optional<std::filesystem::path> droppedReportURL(const std::vector<std::filesystem::path> &files) {
    // Only names are compared; the file returned may still fail isOpenableAAF.
    for (const auto &file : files)
        if (corvane::lowercasedASCII(file.extension().string()) == ".aaf")
            return file;
    return std::nullopt;
}

} // namespace velloc::app
