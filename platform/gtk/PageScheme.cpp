/*
 * Turns files inside registered folders into page addresses, and answers the web engine's requests
 * for those addresses with the files' bytes. pageAddress enters a folder in a process-wide
 * registry and registers the scheme on its first successful call; from then on serve parses each
 * requested address, looks its folder up by index and reads the file through readPageFile. The
 * host part of an address carries the index, so folderIndex must undo exactly what hostName
 * writes. The registry's lock guards the folder list and the registration flag, and is not held
 * while a file is read.
 */
#include "platform/gtk/PageScheme.h"
#include "Corvane/storage/base/AsciiText.h"

#include "Corvane/storage/base/UniqueFd.h"
#include "platform/Logger.h"

#include <webkit/webkit.h>

#include <cerrno>
#include <mutex>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velloc::platform::gtk {
namespace {

namespace fs = std::filesystem;

// No page file comes near this; a larger one is an installation fault.
constexpr std::uintmax_t maximumFileBytes = 64u << 20;

// Folders are only ever appended, never removed or reordered, so an index written into an address
// keeps naming the same folder for the life of the process.
struct Registry {
    std::mutex lock;
    std::vector<fs::path> folders; // index i is served under hostName(i)
    bool schemeRegistered = false;
};

// Allocated on first use and never freed, so it is still there for a call that arrives while
// static objects are being destroyed at exit.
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
    // Four characters of "app-" and at most eight digits: the index stays below 100,000,000 and
    // cannot overflow. "app-3" gives 3, a bare "app-" is refused.
    if (host.rfind("app-", 0) != 0 || host.size() == 4 || host.size() > 12)
        return std::nullopt;
    std::size_t index = 0;
    for (char c : host.substr(4)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    // Folder 0 is spelled "app", so "app-0" is no second name for it.
    if (index == 0)
        return std::nullopt;
    return index;
}

// The relative path `file` has inside `folder`, lexically, or none when it
// leaves the folder or names the folder itself.
std::optional<fs::path> relativeInside(const fs::path &file, const fs::path &folder) {
    // With folder /p/web, /p/web/css/a.css gives css/a.css, while /p/other.html gives
    // ../other.html and is refused below. The result is empty when one path is absolute and the
    // other is not.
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

// Splits an address into folder index, relative path and fragment, or gives none. It does not look
// at the registry, so callers must still check the index against the folder list.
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
    // Scheme and host alone choose the folder: an address with a query, user information or a port
    // (-1 means none was given) is refused rather than having the extra part ignored.
    if (scheme && g_ascii_strcasecmp(scheme, pageScheme) == 0 && host && path && !g_uri_get_query(uri) &&
        !g_uri_get_userinfo(uri) && g_uri_get_port(uri) == -1) {
        std::string text = path;
        const auto index = folderIndex(host);
        // The path is decoded: a "%2e%2e" or a "%00" must not reach the file system as such.
        bool sound = index && text.size() > 1 && text[0] == '/' && text.find('\0') == std::string::npos &&
                     text.find('\\') == std::string::npos;
        if (sound) {
            fs::path relative;
            // The split works on the decoded text, so an encoded %2F separates parts just as a
            // plain slash does, and each resulting part is checked.
            std::istringstream parts(text.substr(1));
            for (std::string part; sound && std::getline(parts, part, '/');) {
                if (part.empty() || part == "." || part == "..")
                    sound = false;
                else
                    relative /= part;
            }
            // getline yields no empty part after a final slash, so "/sub/" would pass the loop as
            // "sub"; this test refuses it.
            if (sound && !text.ends_with("/"))
                parsed =
                    ParsedAddress{*index, relative, fragment ? "#" + std::string(fragment) : std::string()};
        }
    }
    // The host, path and fragment pointers belong to the GUri, so it is released only after their
    // text has been copied into the result.
    g_uri_unref(uri);
    return parsed;
}

const char *contentType(const fs::path &file) {
    // Lowercased first, so "PAGE.HTML" is still served as text/html. An extension missing from the
    // table gets the generic binary type.
    const std::string extension = corvane::lowercasedASCII(file.extension().string());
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

// Answers one request from the web engine, either with the whole file and its length or with a
// not-found error. Each path must finish the request exactly once.
void serve(WebKitURISchemeRequest *request, gpointer) {
    const char *uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<std::string> bytes;
    fs::path folder, relative;
    if (const auto parsed = parse(uri ? uri : "")) {
        Registry &shared = registry();
        // The lock covers only copying the folder out. The folder stays empty when the address did
        // not parse or its index is not registered, and that leads to the error below.
        std::lock_guard<std::mutex> hold(shared.lock);
        if (parsed->folder < shared.folders.size()) {
            folder = shared.folders[parsed->folder];
            relative = parsed->relative;
        }
    }
    if (!folder.empty())
        bytes = readPageFile(folder, relative);
    if (!bytes) {
        log("webview", LogLevel::error, std::string("refused a page address: ") + (uri ? uri : ""));
        GError *error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No such page file.");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const auto length = static_cast<gint64>(bytes->size());
    // g_bytes_new copies the data and the stream takes its own reference, so the response does not
    // depend on the local string; the two references held here are dropped at the end.
    GBytes *data = g_bytes_new(bytes->data(), bytes->size());
    GInputStream *stream = g_memory_input_stream_new_from_bytes(data);
    webkit_uri_scheme_request_finish(request, stream, length, contentType(relative));
    g_object_unref(stream);
    g_bytes_unref(data);
}

// Reads `count` bytes of the open file into a string; none on a read error
// or a file that changed size under the read.
std::optional<std::string> readOpenFile(int fd, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd, bytes.data() + got, count - got);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero before `count` bytes means the file shrank after its size was taken, which counts
        // as a failure just like a read error.
        if (n <= 0)
            return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    // One further read must report the end of the file; a byte here means it grew. For an empty
    // file this is the only read.
    char more;
    if (::read(fd, &more, 1) != 0)
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<std::string> readPageFile(const fs::path &folder, const fs::path &relative) {
    // Each part is opened from the descriptor of the folder before it and
    // never followed when it is a symbolic link: a link put inside the page
    // folder cannot make it serve a file outside, nor can a folder swapped
    // for a link between a check and the open.
    std::vector<std::string> parts;
    // An absolute path fails here because its first part is "/", and a trailing slash fails
    // because it yields an empty last part.
    for (const auto &part : relative) {
        const std::string text = part.string();
        if (text.empty() || text == "." || text == ".." || text.find('/') != std::string::npos)
            return std::nullopt;
        parts.push_back(text);
    }
    if (parts.empty())
        return std::nullopt;
    // Only the parts below the folder refuse symbolic links; the folder itself may be reached
    // through one.
    corvane::UniqueFd at(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at)
        return std::nullopt;
    // Opens every part but the last as a directory: for css/fonts/a.woff2 that is css, then fonts
    // inside it. A single file name skips the loop.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        corvane::UniqueFd next(
            ::openat(at.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next)
            return std::nullopt;
        at = std::move(next);
    }
    // O_NONBLOCK: a named pipe put in the folder must not hold the open.
    const corvane::UniqueFd file(
        ::openat(at.get(), parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file)
        return std::nullopt;
    // The checks ask the open descriptor, not the path, so they describe the very file that is
    // read next. A size of exactly 64 MiB still passes.
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<std::uintmax_t>(st.st_size) > maximumFileBytes)
        return std::nullopt;
    return readOpenFile(file.get(), static_cast<std::size_t>(st.st_size));
}

std::optional<std::string> pageAddress(const fs::path &file, const fs::path &folder) {
    const auto relative = relativeInside(file, folder);
    if (!relative)
        return std::nullopt;
    Registry &shared = registry();
    std::size_t index = 0;
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        // Folders are compared in normalized form, so /p/./web and /p/web share one index and one
        // host name.
        const fs::path normal = folder.lexically_normal();
        while (index < shared.folders.size() && shared.folders[index] != normal)
            ++index;
        if (index == shared.folders.size())
            shared.folders.push_back(normal);
        // Flag and registration happen under the same lock, so the scheme is registered with the
        // default context once, however many folders follow.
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

// The reverse of pageAddress, for folders already registered. It does not touch the disk, so the
// file it names need not exist.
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
