#include "platform/gtk/PageScheme.h"

#include "platform/Logger.h"

#include <webkit/webkit.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace velloc::platform::gtk {
namespace {

namespace fs = std::filesystem;

// No page file comes near this; a larger one is an installation fault.
constexpr std::uintmax_t maximumFileBytes = 64u << 20;

struct Registry {
    std::mutex lock;
    std::vector<fs::path> folders; // index i is served under hostName(i)
    bool schemeRegistered = false;
};

Registry &registry() {
    static Registry *shared = new Registry;
    return *shared;
}

std::string hostName(std::size_t index) {
    return index == 0 ? std::string("app") : "app-" + std::to_string(index);
}

std::optional<std::size_t> folderIndex(const std::string &host) {
    if (host == "app")
        return 0;
    if (host.rfind("app-", 0) != 0 || host.size() == 4 || host.size() > 12)
        return std::nullopt;
    std::size_t index = 0;
    for (char c : host.substr(4)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    if (index == 0)
        return std::nullopt;
    return index;
}

// The relative path `file` has inside `folder`, lexically, or none when it
// leaves the folder or names the folder itself.
std::optional<fs::path> relativeInside(const fs::path &file, const fs::path &folder) {
    const fs::path relative = file.lexically_normal().lexically_relative(folder.lexically_normal());
    if (relative.empty() || relative == ".")
        return std::nullopt;
    for (const auto &part : relative)
        if (part == ".." || part == ".")
            return std::nullopt;
    return relative;
}

struct ParsedAddress {
    std::size_t folder = 0;
    fs::path relative;
    std::string fragment;
};

std::optional<ParsedAddress> parse(const std::string &address) {
    GError *error = nullptr;
    GUri *uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, &error);
    if (!uri) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::optional<ParsedAddress> parsed;
    const char *scheme = g_uri_get_scheme(uri);
    const char *host = g_uri_get_host(uri);
    const char *path = g_uri_get_path(uri);
    const char *fragment = g_uri_get_fragment(uri);
    if (scheme && g_ascii_strcasecmp(scheme, pageScheme) == 0 && host && path && !g_uri_get_query(uri) &&
        !g_uri_get_userinfo(uri) && g_uri_get_port(uri) == -1) {
        std::string text = path;
        const auto index = folderIndex(host);
        // The path is decoded: a "%2e%2e" or a "%00" must not reach the file system as such.
        bool sound = index && text.size() > 1 && text[0] == '/' && text.find('\0') == std::string::npos &&
                     text.find('\\') == std::string::npos;
        if (sound) {
            fs::path relative;
            std::istringstream parts(text.substr(1));
            for (std::string part; sound && std::getline(parts, part, '/');) {
                if (part.empty() || part == "." || part == "..")
                    sound = false;
                else
                    relative /= part;
            }
            if (sound && !text.ends_with("/"))
                parsed =
                    ParsedAddress{*index, relative, fragment ? "#" + std::string(fragment) : std::string()};
        }
    }
    g_uri_unref(uri);
    return parsed;
}

const char *contentType(const fs::path &file) {
    std::string extension = file.extension().string();
    for (char &c : extension)
        c = static_cast<char>(g_ascii_tolower(c));
    struct Type {
        const char *extension;
        const char *type;
    };
    static const Type types[] = {
        {".html", "text/html"},    {".js", "text/javascript"}, {".css", "text/css"}, {".woff2", "font/woff2"},
        {".woff", "font/woff"},    {".ttf", "font/ttf"},       {".otf", "font/otf"}, {".png", "image/png"},
        {".svg", "image/svg+xml"}, {".txt", "text/plain"},
    };
    for (const Type &t : types)
        if (extension == t.extension)
            return t.type;
    return "application/octet-stream";
}

std::optional<std::string> readWhole(const fs::path &file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return std::nullopt;
    const auto size = fs::file_size(file, error);
    if (error || size > maximumFileBytes)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return bytes.str();
}

void serve(WebKitURISchemeRequest *request, gpointer) {
    const char *uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<std::string> bytes;
    fs::path file;
    if (const auto parsed = parse(uri ? uri : "")) {
        Registry &shared = registry();
        std::lock_guard<std::mutex> hold(shared.lock);
        if (parsed->folder < shared.folders.size())
            file = shared.folders[parsed->folder] / parsed->relative;
    }
    if (!file.empty())
        bytes = readWhole(file);
    if (!bytes) {
        log("webview", LogLevel::error, std::string("refused a page address: ") + (uri ? uri : ""));
        GError *error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No such page file.");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const auto length = static_cast<gint64>(bytes->size());
    GBytes *data = g_bytes_new(bytes->data(), bytes->size());
    GInputStream *stream = g_memory_input_stream_new_from_bytes(data);
    webkit_uri_scheme_request_finish(request, stream, length, contentType(file));
    g_object_unref(stream);
    g_bytes_unref(data);
}

} // namespace

std::optional<std::string> pageAddress(const fs::path &file, const fs::path &folder) {
    const auto relative = relativeInside(file, folder);
    if (!relative)
        return std::nullopt;
    Registry &shared = registry();
    std::size_t index = 0;
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        const fs::path normal = folder.lexically_normal();
        while (index < shared.folders.size() && shared.folders[index] != normal)
            ++index;
        if (index == shared.folders.size())
            shared.folders.push_back(normal);
        if (!shared.schemeRegistered) {
            shared.schemeRegistered = true;
            webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), pageScheme, serve,
                                                   nullptr, nullptr);
        }
    }
    std::string address = std::string(pageScheme) + "://" + hostName(index);
    for (const auto &part : *relative) {
        char *escaped = g_uri_escape_string(part.c_str(), nullptr, FALSE);
        address += "/";
        address += escaped;
        g_free(escaped);
    }
    return address;
}

std::optional<PageAddressFile> fileOfPageAddress(const std::string &address) {
    const auto parsed = parse(address);
    if (!parsed)
        return std::nullopt;
    Registry &shared = registry();
    std::lock_guard<std::mutex> hold(shared.lock);
    if (parsed->folder >= shared.folders.size())
        return std::nullopt;
    return PageAddressFile{shared.folders[parsed->folder] / parsed->relative, parsed->fragment};
}

} // namespace velloc::platform::gtk
