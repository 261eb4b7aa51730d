// The update check with a fake HTTP client (version comparison, manifest
// decoding, the accepted download page, the three alerts), and the Help
// window's loading and navigation lock.
#include "Velloc/app/HelpWindowController.h"
#include "Velloc/app/UpdateChecker.h"
#include "platform/Headless.h"
#include "platform/Logger.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <unistd.h>

namespace velloc::app {
namespace {

namespace fs = std::filesystem;
using namespace UpdateChecker;

// A server that takes the connection and never answers: a transfer to it
// waits for its whole time-out unless it is cancelled.
TEST(UpdateCheckTest, CancellingEndsATransferToASilentServer) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The braces zero the whole address, so the port stays 0 and bind lets the system pick a free
    // one. A fixed port could already be in use where the tests run.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // Nothing here calls accept: the system completes the connection for a listening socket by
    // itself, so the client connects and then waits for a TLS answer that never comes.
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    // Reads back the port that bind chose. It is in network byte order, hence the ntohs when the
    // URL is built.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/manifest.json";

    CurlHTTPClient client;
    const auto started = std::chrono::steady_clock::now();
    // `get` blocks until its transfer ends, so it runs on a thread of its own and the cancel comes
    // from this one. If the wait below fails, the future's destructor still waits for `get` to
    // return, so such a failure can take up to the 120 seconds.
    auto transfer = std::async(std::launch::async, [&] { return client.get(url, 120); });
    // Gives the transfer time to get under way. Were the cancel to come before `get` began, the
    // test would meet the refusal it checks at its end and not the cancelling of a running
    // transfer.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    client.cancelAll();
    // Far less than the time-out: the transfer ends within a moment.
    ASSERT_EQ(transfer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(transfer.get().has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    // A transfer after the cancel fails at once, without connecting.
    EXPECT_FALSE(client.get(url, 120).has_value());
    ::close(listener);
}

TEST(UpdateCheckTest, VersionComparison) {
    struct Case {
        const char *latest, *current;
        bool newer;
    };
    // Components compare as numbers, so 1.10 beats 1.9, and a missing one counts as zero, so 1.2
    // equals 1.2.0. A component counts by its leading digits: "2.0b3" reads as 2.0 and is not
    // newer than it, while "3" followed by non-ASCII bytes still beats 2. The row of twenty nines
    // is past what 64 bits hold and must not count as newer.
    const Case cases[] = {
        {"1.10", "1.9", true},        {"1.2", "1.2.0", false},  {"2.0", "2.0.1", false},
        {"2.0b3", "2.0", false},      {"r2", "1.0", false},     {"1.0.1", "0", true},
        {"1..2", "1.2", false},       {".1.", "1", false},      {"99999999999999999999", "1", false},
        {"1.\xd9\xa3", "1.0", false}, {"3\xc3\xa9", "2", true}, {"0.0", "0", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isNewerVersion(c.latest, c.current), c.newer) << c.latest << " vs " << c.current;
    // Empty components are dropped, not read as zero: "1..2." splits into four pieces, of which 1
    // and 2 remain.
    EXPECT_EQ(versionComponents("1..2."), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(versionComponents("10x.3"), (std::vector<std::int64_t>{10, 3}));
}

TEST(UpdateCheckTest, ManifestDecoding) {
    struct Case {
        const char *body;
        std::optional<Appcast> appcast;
    };
    // Empty braces in the second column mean that the body is refused. An optional field may be
    // absent or null, which both leave it empty, but a value of another type refuses the whole
    // manifest and does not just drop the field. Unknown keys such as "other" are ignored.
    const Case cases[] = {
        {R"({"latestVersion":"1.4.2"})", Appcast{"1.4.2", {}, {}, {}}},
        {R"({"latestVersion":"2.0","minimumSystemVersion":"12","downloadPageURL":"https://x","releaseNotes":"n","other":1})",
         Appcast{"2.0", "12", "https://x", "n"}},
        {R"({"latestVersion":"2.0","releaseNotes":null})", Appcast{"2.0", {}, {}, {}}},
        {R"({"latestVersion":2})", {}},
        {R"({"latestVersion":null})", {}},
        {R"({"downloadPageURL":"https://x"})", {}},
        {R"({"latestVersion":"2.0","releaseNotes":5})", {}},
        {R"({"latestVersion":"2.0","minimumSystemVersion":true})", {}},
        {R"(["latestVersion"])", {}},
        {"not json", {}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeAppcast(c.body), c.appcast) << c.body;
    // The body comes from the network: an answer nested deeper than an appcast
    // can be is refused whole, however sound its fields.
    const std::string nested =
        R"({"latestVersion":"2.0","other":)" + std::string(8, '[') + std::string(8, ']') + "}";
    // Eight arrays inside the object make nine levels, which is too many; the six of the last body
    // make seven and pass. The limit lies between the two, and the test does not fix it more
    // closely.
    EXPECT_EQ(decodeAppcast(nested), std::nullopt);
    const std::string deep =
        R"({"latestVersion":"2.0","other":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // At this depth code that recurses once per level could run out of stack, so the body must be
    // refused before anything walks it.
    EXPECT_EQ(decodeAppcast(deep), std::nullopt);
    const std::string shallow =
        R"({"latestVersion":"2.0","other":)" + std::string(6, '[') + std::string(6, ']') + "}";
    EXPECT_EQ(decodeAppcast(shallow), (Appcast{"2.0", {}, {}, {}}));
}

TEST(UpdateCheckTest, DownloadPageMustBeHTTPSOnTheUpdateHost) {
    const std::string host = updateHost();
    const std::string product = productPageURL();
    struct Case {
        std::optional<std::string> page;
        std::string opens;
        bool logged;
    };
    // A page is kept when it is https and its host is the update host or a name under it; the case
    // of scheme and host does not matter, and white space around it is cut. The refused hosts come
    // close: one lacks the dot before the name, one has the name only as its beginning, one has it
    // after an @ in the path. A missing page falls back without a log line, a refused one leaves
    // one.
    const Case cases[] = {
        {{}, product, false},
        {"https://" + host + "/velloc/2.0", "https://" + host + "/velloc/2.0", false},
        {"  https://dl." + host + "/x\n", "https://dl." + host + "/x", false},
        {"HTTPS://DL." + host + "/x", "HTTPS://DL." + host + "/x", false},
        {"http://" + host + "/x", product, true},
        {"https://evil" + host + "/x", product, true},
        {"https://" + host + ".evil.example/x", product, true},
        {"https://user@evil.example/@" + host, product, true},
        {"not a url", product, true},
        {"javascript:alert(1)", product, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page.value_or("(none)"));
        // Made afresh for each row, so that a refusal logged by one row is not counted in the
        // next.
        platform::LogCapture log;
        EXPECT_EQ(safeDownloadPageURL(c.page), c.opens);
        EXPECT_EQ(!log.entries().empty(), c.logged);
    }
}

// Answers `check` without a network. `answer` is what each request gets, with nullopt for no
// response at all, and `asked` shows both when a transfer took place and how many there were.
class FakeHTTPClient : public HTTPClient {
  public:
    std::optional<HTTPResponse> answer;
    std::vector<std::string> asked;
    std::optional<HTTPResponse> get(const std::string &url, double timeoutSeconds) override {
        asked.push_back(url);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_EQ(timeoutSeconds, 15);
        return answer;
    }
};

TEST(UpdateCheckTest, OneAlertForEveryOutcome) {
    struct Case {
        const char *name;
        std::optional<HTTPResponse> answer;
        Alert::Kind kind;
        std::string informative;
        bool logged;
    };
    // Against 1.2, the manifest's 1.3 is newer and 1.2.0 is the same. Release notes are trimmed
    // and follow after an empty line; notes of white space alone add nothing. The status is judged
    // before the body, so a sound manifest under 500 is still a failed check. In the failed rows
    // `informative` is not compared.
    const Case cases[] = {
        {"newer", HTTPResponse{200, R"({"latestVersion":"1.3","releaseNotes":"  Faster.\n"})"},
         Alert::Kind::updateAvailable, "You have 1.2.\n\nFaster.", false},
        {"blank notes", HTTPResponse{200, R"({"latestVersion":"1.3","releaseNotes":" \n "})"},
         Alert::Kind::updateAvailable, "You have 1.2.", false},
        {"same", HTTPResponse{200, R"({"latestVersion":"1.2.0"})"}, Alert::Kind::upToDate,
         "Velloc 1.2 is the latest version.", false},
        {"no network", std::nullopt, Alert::Kind::checkFailed, "", true},
        {"not modified", HTTPResponse{304, ""}, Alert::Kind::checkFailed, "", true},
        {"server error", HTTPResponse{500, R"({"latestVersion":"9"})"}, Alert::Kind::checkFailed, "", true},
        {"bad manifest", HTTPResponse{200, "<html>"}, Alert::Kind::checkFailed, "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::VirtualClock clock;
        platform::MainQueue queue(clock);
        platform::ManualBackgroundWork background;
        FakeHTTPClient client;
        client.answer = c.answer;
        platform::LogCapture log;
        std::vector<Alert> alerts;
        check(client, background, queue, "1.2", [&](const Alert &alert) { alerts.push_back(alert); });
        EXPECT_TRUE(client.asked.empty()) << "the transfer waits for the background";
        // Runs the one job that `check` handed over. The request is made here, but its alert is
        // only posted, and waits for the main queue.
        background.runAt(0);
        EXPECT_TRUE(alerts.empty()) << "the alert comes on the main queue";
        queue.runPending();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(client.asked, std::vector<std::string>{manifestURL()});
        EXPECT_EQ(alerts[0].kind, c.kind);
        if (c.kind == Alert::Kind::checkFailed) {
            EXPECT_EQ(alerts[0].message, "Couldn’t check for updates");
        } else {
            EXPECT_EQ(alerts[0].informativeText, c.informative);
        }
        if (c.kind == Alert::Kind::updateAvailable) {
            EXPECT_EQ(alerts[0].message, "Velloc 1.3 is available");
            EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Download…", "Later"}));
            // None of these manifests names a download page, so the alert carries the product
            // page.
            EXPECT_EQ(alerts[0].downloadPageURL, productPageURL());
        }
        // Looks for the failure line by category and beginning, so other lines in the log do not
        // disturb the result.
        bool failureLogged = false;
        for (const auto &entry : log.entries())
            failureLogged |= entry.category == "update" && entry.message.rfind("update check failed", 0) == 0;
        EXPECT_EQ(failureLogged, c.logged);
    }
}

TEST(UpdateCheckTest, AlertOnTheDesktopAndItsDownloadButton) {
    struct Case {
        const char *name;
        Alert alert;
        int button;
        platform::Alert::Style style;
        std::vector<std::string> opened;
    };
    const Appcast newer{"1.3", std::nullopt, "https://www." + updateHost() + "/get", std::nullopt};
    // `button` is the index of the button pressed. Index 0 is the download button only in the
    // update alert: the last two rows press it as well and must open nothing.
    const Case cases[] = {
        {"download",
         updateAvailableAlert(newer, "1.2"),
         0,
         platform::Alert::Style::informational,
         {"https://www." + updateHost() + "/get"}},
        {"later", updateAvailableAlert(newer, "1.2"), 1, platform::Alert::Style::informational, {}},
        {"up to date", upToDateAlert("1.2"), 0, platform::Alert::Style::informational, {}},
        {"failed", checkFailedAlert(), 0, platform::Alert::Style::warning, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::VirtualClock clock;
        platform::MainQueue queue(clock);
        platform::HeadlessAlerts alerts(queue);
        platform::HeadlessWorkspace workspace;
        alerts.answer = c.button;
        presentAlert(c.alert, alerts, workspace);
        queue.runPending();
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].style, c.style);
        EXPECT_EQ(alerts.shown[0].messageText, c.alert.message);
        EXPECT_EQ(alerts.shown[0].informativeText, c.alert.informativeText);
        EXPECT_EQ(alerts.shown[0].buttons, c.alert.buttons);
        EXPECT_EQ(workspace.openedURLs, c.opened);
    }
}

// What a help window needs, over a temporary folder of its own. The members are built in the order
// they are declared, so the clock must stay before the queue and the queue before the view.
struct HelpHarness {
    struct Presenter : HelpWindowController::WindowPresenter {
        int shown = 0;
        void makeKeyAndOrderFront() override { ++shown; }
    };
    HelpHarness() {
        // mkdtemp writes the folder's final name over the X's, so it needs a string it can change.
        // A failure throws, since ASSERT cannot be used in a constructor.
        std::string pattern = (fs::temp_directory_path() / "velloc-help-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp");
        root = pattern;
        fs::create_directories(root / "WebUI");
    }
    ~HelpHarness() { fs::remove_all(root); }
    fs::path root;
    platform::VirtualClock clock;
    platform::MainQueue queue{clock};
    platform::HeadlessWebView view{queue};
    platform::HeadlessWorkspace workspace;
    Presenter presenter;
};

TEST(HelpWindowTest, LoadsOnceShowsEveryTimeAndStaysOnItsPage) {
    HelpHarness h;
    platform::FolderResources resources(h.root, std::string("1.0"));
    HelpWindowController help(h.view, h.presenter, h.workspace, resources);

    // Missing page: logged each time, the window still shows.
    for (int i = 0; i < 2; ++i) {
        platform::LogCapture log;
        help.showHelp();
        EXPECT_TRUE(log.contains("help", platform::LogLevel::error, "WebUI/help.html missing from bundle"));
    }
    // A failed load leaves `didLoad` false, which is what lets a later `showHelp` try again once
    // the page exists.
    EXPECT_FALSE(help.didLoad());
    EXPECT_EQ(h.presenter.shown, 2);
    EXPECT_TRUE(h.view.loadedPages().empty());

    // The temporary stream closes at the end of this statement, so the page is whole on disk
    // before `showHelp` looks for it.
    std::ofstream(h.root / "WebUI" / "help.html") << "<html><body>Help</body></html>";
    help.showHelp();
    help.showHelp();
    EXPECT_TRUE(help.didLoad());
    // The first of the two calls loads the page, the second finds it loaded and only brings the
    // window forward: one load, but four shows with the two from before.
    EXPECT_EQ(h.view.loadedPages().size(), 1u);
    EXPECT_EQ(h.presenter.shown, 4);
    EXPECT_EQ(h.workspace.activations, 4);

    const std::string page = "file://" + (h.root / "WebUI" / "help.html").string();
    struct Case {
        std::string url;
        bool link;
        platform::NavigationPolicy policy;
        bool opensInBrowser;
    };
    // The page itself may load but not be reached by a click, and its anchors may be clicked. A
    // web address goes to the browser only when a click asked for it, and a click on another local
    // file opens nothing anywhere.
    const Case cases[] = {
        {page, false, platform::NavigationPolicy::allow, false},
        {page + "#opening", true, platform::NavigationPolicy::allow, false},
        {"https://example.com/guide", true, platform::NavigationPolicy::cancel, true},
        {"https://example.com/guide", false, platform::NavigationPolicy::cancel, false},
        {"file:///etc/passwd", true, platform::NavigationPolicy::cancel, false},
        {page, true, platform::NavigationPolicy::cancel, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        h.workspace.openedURLs.clear();
        EXPECT_EQ(h.view.decideNavigation({c.url, true, c.link}), c.policy);
        EXPECT_EQ(h.workspace.openedURLs.size(), c.opensInBrowser ? 1u : 0u);
    }
}

} // namespace
} // namespace velloc::app
