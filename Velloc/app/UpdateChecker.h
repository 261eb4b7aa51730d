#pragma once
// The user's "Check for Updates…": one HTTPS request for the update manifest,
// its version compared with this build's, and one alert that says what was
// found. Nothing is downloaded or installed; the transfer goes through
// `HTTPClient`, so tests use a fake and the application libcurl.
#include "platform/Desktop.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloc::app {

struct HTTPResponse {
    long status = 0;
    std::string body;
};

class HTTPClient {
  public:
    virtual ~HTTPClient() = default;
    // A GET that ignores cached data; none when the transfer failed (no
    // network, a time-out, a refused certificate, a body too large).
    virtual std::optional<HTTPResponse> get(const std::string &url, double timeoutSeconds) = 0;
};

// libcurl over HTTPS only, with the peer's certificate and host name checked
// and no redirect to anything but HTTPS.
class CurlHTTPClient : public HTTPClient {
  public:
    // The largest body accepted; a manifest is a few hundred bytes.
    static constexpr std::size_t maximumBody = 1024 * 1024;
    std::optional<HTTPResponse> get(const std::string &url, double timeoutSeconds) override;
    // Ends every transfer under way within a moment (they fail) and fails
    // every later one at once: the program is quitting and must not wait
    // for a slow server.
    void cancelAll() { cancelled_ = true; }

  private:
    std::atomic<bool> cancelled_{false};
};

namespace UpdateChecker {

struct Appcast {
    std::string latestVersion;
    // Text when present (a manifest holding anything else is refused); nothing
    // compares it with this system.
    std::optional<std::string> minimumSystemVersion;
    std::optional<std::string> downloadPageURL;
    std::optional<std::string> releaseNotes;
    bool operator==(const Appcast &) const = default;
};

// The update host, a setting of the build, and the pages on it.
std::string updateHost();
std::string manifestURL();
std::string productPageURL();

// The manifest's JSON; none when "latestVersion" is missing or any known key
// holds a value of another type (null counts as absent for the optional keys).
std::optional<Appcast> decodeAppcast(std::string_view body);
std::optional<Appcast> fetchAppcast(HTTPClient &client);

std::vector<std::int64_t> versionComponents(std::string_view version);
bool isNewerVersion(std::string_view latest, std::string_view current);
// The download page to open: the manifest's when it is an HTTPS page on the
// update host or one of its subdomains, else the product page (logged).
std::string safeDownloadPageURL(const std::optional<std::string> &page);

struct Alert {
    enum class Kind { updateAvailable, upToDate, checkFailed };
    Kind kind = Kind::checkFailed;
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons; // the first is the default
    // What "Download…" opens, for the update-available alert.
    std::optional<std::string> downloadPageURL;
};

Alert updateAvailableAlert(const Appcast &appcast, std::string_view currentVersion);
Alert upToDateAlert(std::string_view currentVersion);
Alert checkFailedAlert();

// Shows the alert on the desktop: a warning for the failed check, else
// informational; "Download…" opens the download page in the browser.
void presentAlert(const Alert &alert, platform::Alerts &alerts, platform::Workspace &workspace);

// Fetches off the main thread and hands the one alert to `present` on the
// main queue.
void check(HTTPClient &client, platform::BackgroundWork &background, platform::MainQueue &queue,
           std::string currentVersion, std::function<void(const Alert &)> present);

} // namespace UpdateChecker

} // namespace velloc::app
