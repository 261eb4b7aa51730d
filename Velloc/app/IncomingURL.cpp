#include "Velloc/app/IncomingURL.h"

#include "Velloc/report/URLReader.h"
#include "platform/Logger.h"

#include <openssl/evp.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace velloc::app {
namespace {

constexpr const char *logCategory = "main";

std::string lowercasedASCII(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct QueryItem {
    std::string name;
    std::optional<std::string> value;
};

std::vector<QueryItem> queryItems(std::string_view query) {
    std::vector<QueryItem> items;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view item = query.substr(start, end - start);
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
    if (!path || !path->value || path->value->empty() || path->value->front() != '/' ||
        path->value->find('\0') != std::string::npos) {
        platform::log(logCategory, platform::LogLevel::error,
                      "ignored an velloc:// URL that carried no absolute path");
        return std::nullopt;
    }
    const std::filesystem::path file(*path->value);
    if (lowercasedASCII(file.extension().string()) != ".aaf") {
        platform::log(logCategory, platform::LogLevel::error,
                      "ignored an velloc:// URL that did not name an .aaf file");
        return std::nullopt;
    }
    IncomingRequest result{{file, std::nullopt, true}, true};
    if (const QueryItem *handoff = firstItem(items, "handoff"); handoff && handoff->value)
        if (auto nonce = parseHexNonce(*handoff->value))
            result.request.handoff = Handoff{*nonce, makeCloseToken(*nonce, standardizedPath(file.string()))};
    return result;
}

} // namespace

std::optional<std::uint32_t> parseHexNonce(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    // A negative number is in range only as zero, and zero is no nonce.
    if (value == 0 || negative)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::string makeCloseToken(std::uint32_t nonce, std::string_view path) {
    static const char hex[] = "0123456789abcdef";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    std::string digits;
    if (EVP_Digest(path.data(), path.size(), digest, &length, EVP_sha256(), nullptr) == 1 && length >= 16)
        for (int i = 0; i < 16; ++i) {
            digits.push_back(hex[digest[i] >> 4]);
            digits.push_back(hex[digest[i] & 0xF]);
        }
    std::string nonceText;
    do {
        nonceText.insert(nonceText.begin(), hex[nonce & 0xF]);
        nonce >>= 4;
    } while (nonce != 0);
    return "velloc-close-" + nonceText + "-" + digits;
}

std::string standardizedPath(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty() && segments.back() != "..")
                segments.pop_back();
            else if (!absolute)
                segments.push_back(segment);
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0)
            out += '/';
        out += segments[i];
    }
    return out;
}

std::optional<IncomingRequest> parseIncomingURL(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    // A plain path, as a desktop file manager or a terminal hands it over.
    if (!text.empty() && text.front() == '/')
        return IncomingRequest{{std::filesystem::path(text), std::nullopt, false}, true};
    auto parts = readURL(text);
    if (!parts || !parts->scheme)
        return IncomingRequest{{std::filesystem::path(text), std::nullopt, false}, true};
    const std::string scheme = lowercasedASCII(*parts->scheme);
    if (scheme == "velloc")
        return readVellocURL(*parts);
    if (scheme == "file" &&
        (!parts->host || parts->host->empty() || lowercasedASCII(*parts->host) == "localhost"))
        return IncomingRequest{{std::filesystem::path(percentDecoded(parts->path)), std::nullopt, false},
                               true};
    return IncomingRequest{{std::filesystem::path(text), std::nullopt, false}, false};
}

bool isOpenableAAF(const std::filesystem::path &path) {
    const std::string &text = path.native();
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos)
        return false;
    if (lowercasedASCII(path.extension().string()) != ".aaf")
        return false;
    struct stat status {};
    return ::stat(text.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace velloc::app
