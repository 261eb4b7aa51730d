/*
 * Fetches a small JSON manifest over HTTPS, compares its version with the running one and turns
 * the outcome into one alert. `check` runs `fetchAppcast` in the background, then posts to the
 * main queue, where the alert is chosen and handed to `present`; `presentAlert` turns such an
 * alert into a desktop one. A failure of the transfer, the status or the JSON ends as an empty
 * optional, so one failure alert serves them all while the log tells them apart. The client and
 * the queue are borrowed by reference and must outlive a check under way.
 */
#include "Velloc/app/UpdateChecker.h"
#include "Corvane/storage/base/AsciiText.h"

#include "Velloc/media/URLReader.h"
#include "platform/JsonNesting.h"
#include "platform/Logger.h"

#include <nlohmann/json.hpp>

#include <curl/curl.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <mutex>

#ifndef VELLOC_UPDATE_HOST
// The build may define this itself; the manifest, the product page and the test on download pages
// all follow it.
#define VELLOC_UPDATE_HOST "updates.kestrine.com"
#endif
#ifndef VELLOC_SITE_DOMAIN
#define VELLOC_SITE_DOMAIN "kestrine.com"
#endif

namespace velloc::app {
namespace {

using json = nlohmann::json;
constexpr const char *logCategory = "update";
constexpr double requestTimeoutSeconds = 15;
// An appcast is one object of texts; a little room for fields to come.
constexpr int deepestAppcast = 8;

// The result is a view into the caller's text, which must live as long as the result is used. Text
// of nothing but white space gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

struct Body {
    std::string text;
    bool tooLarge = false;
};

// The body arrives in pieces, so the limit is tested against what has gathered plus the new piece,
// before anything is copied. A body of exactly 1048576 bytes passes; one byte more sets
// `tooLarge`, and a return short of `length` makes libcurl fail the transfer.
std::size_t appendBody(char *data, std::size_t size, std::size_t count, void *context) {
    auto *body = static_cast<Body *>(context);
    const std::size_t length = size * count;
    if (body->text.size() + length > CurlHTTPClient::maximumBody) {
        body->tooLarge = true;
        return 0; // stops the transfer
    }
    body->text.append(data, length);
    return length;
}

// Curl asks this at least once a second, also while it resolves the host or
// waits for an answer; a non-zero answer ends the transfer.
int transferProgress(void *context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // The context is the client's `cancelled_`, so one flag ends every transfer of that client.
    return static_cast<const std::atomic<bool> *>(context)->load() ? 1 : 0;
}

} // namespace

// Blocks until the transfer ends. An HTTP error is not a failure here: a 404 comes back as a
// response with status 404, and the caller judges it.
std::optional<HTTPResponse> CurlHTTPClient::get(const std::string &url, double timeoutSeconds) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // Fails a late call before it connects; a cancel that comes after this test is noticed by the
    // progress callback.
    if (cancelled_)
        return std::nullopt;
    CURL *curl = curl_easy_init();
    if (!curl)
        return std::nullopt;
    Body body;
    // Libcurl does not copy this list, so it is freed after the transfer and not before.
    curl_slist *headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // Redirects have a scheme list of their own, so both are set: this one covers the address
    // given, the next the up to three hops after it.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for its time-outs, which programs with several threads
    // need.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Covers the whole transfer, connecting included: 15 seconds become 15000 milliseconds.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutSeconds * 1000));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // Progress calls are off by default; without this line `transferProgress` would not run and
    // `cancelAll` could not reach a transfer under way.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, transferProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &cancelled_);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK || body.tooLarge)
        return std::nullopt;
    return HTTPResponse{status, std::move(body.text)};
}

namespace UpdateChecker {

std::string updateHost() {
    return VELLOC_UPDATE_HOST;
}
std::string manifestURL() {
    return "https://" + updateHost() + "/velloc-appcast.json";
}
std::string productPageURL() {
    return "https://" + updateHost() + "/velloc";
}

std::optional<Appcast> decodeAppcast(std::string_view body) {
    // The answer comes from the network: read only as deep as an appcast is.
    const std::optional<json> parsed = platform::parseJSONWithin(body, deepestAppcast);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const json &document = *parsed;
    // The one required key: null does not pass for it. Keys not named in this function are
    // ignored.
    auto latest = document.find("latestVersion");
    if (latest == document.end() || !latest->is_string())
        return std::nullopt;
    Appcast appcast;
    appcast.latestVersion = latest->get<std::string>();
    // Each key is paired with the field it fills, so one loop applies the same rule to all three:
    // missing or null leaves the field empty, a text fills it, and a number refuses the whole
    // manifest.
    for (auto [key, field] : {std::pair{"minimumSystemVersion", &appcast.minimumSystemVersion},
                              std::pair{"downloadPageURL", &appcast.downloadPageURL},
                              std::pair{"releaseNotes", &appcast.releaseNotes}}) {
        auto value = document.find(key);
        if (value == document.end() || value->is_null())
            continue;
        if (!value->is_string())
            return std::nullopt;
        *field = value->get<std::string>();
    }
    return appcast;
}

std::optional<Appcast> fetchAppcast(HTTPClient &client) {
    auto response = client.get(manifestURL(), requestTimeoutSeconds);
    if (!response) {
        platform::log(logCategory, platform::LogLevel::error,
                      "update check failed: the server could not be reached");
        return std::nullopt;
    }
    if (response->status < 200 || response->status > 299) {
        platform::log(logCategory, platform::LogLevel::error,
                      "update check failed: the server answered " + std::to_string(response->status));
        return std::nullopt;
    }
    auto appcast = decodeAppcast(response->body);
    if (!appcast)
        platform::log(logCategory, platform::LogLevel::error,
                      "update check failed: the manifest did not decode");
    return appcast;
}

// Turns each non-empty piece between dots into one number: "1.10.2" gives 1, 10, 2 and "1..2"
// gives 1, 2. Only the leading digits of a piece count, so "3b2" is 3. A piece with no leading
// number, such as "beta", becomes 0 and so keeps the later pieces in their places.
std::vector<std::int64_t> versionComponents(std::string_view version) {
    std::vector<std::int64_t> components;
    std::size_t start = 0;
    // After the last piece `start` is one past the size, which ends the loop; empty text and a
    // trailing dot just meet an empty piece here.
    while (start <= version.size()) {
        std::size_t end = version.find('.', start);
        if (end == std::string_view::npos)
            end = version.size();
        const std::string_view piece = version.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        // The leading run of numeric characters; it converts only when every
        // one of them is an ASCII digit and the value fits.
        std::int64_t value = 0;
        bool fits = true;
        std::int32_t offset = 0, runLength = 0;
        const auto length = static_cast<std::int32_t>(piece.size());
        while (offset < length) {
            UChar32 c;
            const std::int32_t at = offset;
            U8_NEXT(reinterpret_cast<const std::uint8_t *>(piece.data()), offset, length, c);
            // A malformed byte gives a negative `c` and ends the run as a letter does. Characters
            // Unicode counts as numeric stay in the run even when they are no ASCII digits, so
            // "2b" gives 2 but "2½" gives 0.
            if (c < 0 || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_NONE) {
                offset = at;
                break;
            }
            ++runLength;
            // Tested before the multiplication, so the new value cannot overflow. `fits` is not
            // set again once cleared, so a piece above INT64_MAX ends as 0, not as a part of its
            // digits.
            if (c < '0' || c > '9' || value > (INT64_MAX - (c - '0')) / 10)
                fits = false;
            else
                value = value * 10 + (c - '0');
        }
        if (runLength == 0)
            fits = false;
        components.push_back(fits ? value : 0);
    }
    return components;
}

// The first difference from the left decides: 1.10 is newer than 1.9 because 10 > 9. The shorter
// list counts as filled up with zeros, so 1.2 and 1.2.0 are equal and neither is newer.
bool isNewerVersion(std::string_view latest, std::string_view current) {
    const auto a = versionComponents(latest), b = versionComponents(current);
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::int64_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

std::string safeDownloadPageURL(const std::optional<std::string> &page) {
    // A manifest that names no page is normal, so this way out logs nothing.
    if (!page)
        return productPageURL();
    const std::string_view text = trimmed(*page);
    const std::string reference = corvane::lowercasedASCII(updateHost());
    // Scheme and host are compared in lower case because case carries no meaning in either. An
    // address with a user part is refused whatever its host.
    if (auto parts = readURL(text); parts && parts->scheme &&
                                    corvane::lowercasedASCII(*parts->scheme) == "https" && parts->host &&
                                    !parts->host->empty() && !parts->userInfo) {
        const std::string host = corvane::lowercasedASCII(*parts->host);
        // The dot belongs to the test, so a longer name that merely ends in the same letters is
        // refused, and at least one character must stand before that dot. The text goes back
        // trimmed but otherwise as the manifest wrote it.
        if (host == reference || (host.size() > reference.size() + 1 && host.ends_with("." + reference)))
            return std::string(text);
    }
    platform::log(logCategory, platform::LogLevel::error,
                  "update manifest named a download page that is not an https page on " +
                      (reference.empty() ? std::string("the product site") : reference) +
                      "; opening the product page instead");
    return productPageURL();
}

Alert updateAvailableAlert(const Appcast &appcast, std::string_view currentVersion) {
    Alert alert;
    alert.kind = Alert::Kind::updateAvailable;
    alert.message = "Velloc " + appcast.latestVersion + " is available";
    alert.informativeText = "You have " + std::string(currentVersion) + ".";
    if (appcast.releaseNotes) {
        const std::string_view notes = trimmed(*appcast.releaseNotes);
        // Notes of nothing but white space add no blank paragraph.
        if (!notes.empty())
            alert.informativeText += "\n\n" + std::string(notes);
    }
    alert.buttons = {"Download…", "Later"};
    // Settled here, so the alert carries an address even when the manifest named none.
    alert.downloadPageURL = safeDownloadPageURL(appcast.downloadPageURL);
    return alert;
}

Alert upToDateAlert(std::string_view currentVersion) {
    return {Alert::Kind::upToDate,
            "You’re up to date",
            "Velloc " + std::string(currentVersion) + " is the latest version.",
            {"OK"},
            std::nullopt};
}

Alert checkFailedAlert() {
    return {Alert::Kind::checkFailed,
            "Couldn’t check for updates",
            std::string("Velloc couldn’t reach the update server. Please try again later, or visit ") +
                VELLOC_SITE_DOMAIN + " to check manually.",
            {"OK"},
            std::nullopt};
}

void presentAlert(const Alert &alert, platform::Alerts &alerts, platform::Workspace &workspace) {
    platform::Alert shown;
    shown.style = alert.kind == Alert::Kind::checkFailed ? platform::Alert::Style::warning
                                                         : platform::Alert::Style::informational;
    shown.messageText = alert.message;
    shown.informativeText = alert.informativeText;
    shown.buttons = alert.buttons;
    // Stays empty when there is nothing to open. Otherwise the page is copied into the handler,
    // which may run after `alert` is gone, while the workspace is held by reference and must still
    // exist then. Button 0 is the first of `buttons`, "Download…".
    std::function<void(int)> completion;
    if (alert.kind == Alert::Kind::updateAvailable && alert.downloadPageURL)
        completion = [&workspace, page = *alert.downloadPageURL](int button) {
            if (button == 0)
                workspace.openURL(page);
        };
    alerts.show(shown, std::move(completion));
}

void check(HTTPClient &client, platform::BackgroundWork &background, platform::MainQueue &queue,
           std::string currentVersion, std::function<void(const Alert &)> present) {
    background.run(
        [&client, &queue, currentVersion = std::move(currentVersion), present = std::move(present)] {
            std::optional<Appcast> appcast = fetchAppcast(client);
            // The outer lambda is not mutable, so its captures are const and `currentVersion` and
            // `present` are copied on to the main queue; the appcast is local and can be moved.
            queue.post([appcast = std::move(appcast), currentVersion, present] {
                if (!present)
                    return;
                if (!appcast)
                    present(checkFailedAlert());
                else if (isNewerVersion(appcast->latestVersion, currentVersion))
                    present(updateAvailableAlert(*appcast, currentVersion));
                else
                    present(upToDateAlert(currentVersion));
            });
        });
}

} // namespace UpdateChecker

} // namespace velloc::app
