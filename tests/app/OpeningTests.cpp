// The routes by which a file reaches the report window: the application's
// URL, the close token it derives, the open decision with remembered access
// (a fake here), the grants file itself, and the one file test every route
// applies.
#include "Velloc/app/AccessGrants.h"
#include "Velloc/app/AppDelegate.h"
#include "Velloc/app/IncomingURL.h"
#include "Velloc/app/OpenPanel.h"
#include "Velloc/session/HeadlessReportPage.h"
#include "WindowFixture.h"
#include "platform/Logger.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <unistd.h>

namespace velloc::app {
namespace {

namespace fs = std::filesystem;
using platform::LogLevel;

using fixtures::TempFolder;

const std::string noPathMessage = "ignored an velloc:// URL that carried no absolute path";
const std::string notAAFMessage = "ignored an velloc:// URL that did not name an .aaf file";

TEST(IncomingURLTest, ApplicationURLTable) {
    struct Case {
        std::string text;
        std::optional<std::string> file; // none: refused
        bool isFile;
        bool viaQuickLook;
        std::optional<std::uint32_t> nonce;
        std::string logged;
    };
    const Case cases[] = {
        {"velloc://open?path=/Volumes/X/show.AAF", "/Volumes/X/show.AAF", true, true, {}, ""},
        {"VELLOC://open?path=/a/b.aaf&handoff=1A", "/a/b.aaf", true, true, 26, ""},
        {"velloc://anyhost/any/path?path=/a/b.aaf&handoff=ff", "/a/b.aaf", true, true, 255, ""},
        {"velloc://open?path=/a/My%20Show.aaf", "/a/My Show.aaf", true, true, {}, ""},
        {"velloc://open?path=/a/first.aaf&path=/a/second.aaf", "/a/first.aaf", true, true, {}, ""},
        {"velloc://open?Path=/a/b.aaf", {}, true, false, {}, noPathMessage},
        {"velloc://open?path=show.aaf", {}, true, false, {}, noPathMessage},
        {"velloc://open", {}, true, false, {}, noPathMessage},
        {"velloc://open?path", {}, true, false, {}, noPathMessage},
        {"velloc://open?path=/a/b%00.aaf", {}, true, false, {}, noPathMessage},
        {"velloc://open?path=/tmp/show.mov", {}, true, false, {}, notAAFMessage},
        // No usable nonce: opened without close authority, still from the preview.
        {"velloc://open?path=/a/b.aaf&handoff=0", "/a/b.aaf", true, true, {}, ""},
        {"velloc://open?path=/a/b.aaf&handoff=", "/a/b.aaf", true, true, {}, ""},
        {"velloc://open?path=/a/b.aaf&handoff=xyz", "/a/b.aaf", true, true, {}, ""},
        {"velloc://open?path=/a/b.aaf&handoff=100000000", "/a/b.aaf", true, true, {}, ""},
        {"velloc://open?path=/a/b.aaf&handoff", "/a/b.aaf", true, true, {}, ""},
        // What the desktop hands over directly.
        {"/home/u/Reel 1.aaf", "/home/u/Reel 1.aaf", true, false, {}, ""},
        {"file:///home/u/Reel%201.aaf", "/home/u/Reel 1.aaf", true, false, {}, ""},
        {"https://example.com/show.aaf", "https://example.com/show.aaf", false, false, {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        platform::LogCapture log;
        auto result = parseIncomingURL(c.text);
        ASSERT_EQ(result.has_value(), c.file.has_value());
        if (!c.logged.empty()) {
            EXPECT_TRUE(log.contains("main", LogLevel::error, c.logged));
        }
        if (!result)
            continue;
        EXPECT_EQ(result->request.url, fs::path(*c.file));
        EXPECT_EQ(result->isFile, c.isFile);
        EXPECT_EQ(result->request.viaQuickLook, c.viaQuickLook);
        ASSERT_EQ(result->request.handoff.has_value(), c.nonce.has_value());
        if (c.nonce) {
            EXPECT_EQ(result->request.handoff->nonce, *c.nonce);
            EXPECT_EQ(result->request.handoff->token, QuickLookClose::makeCloseToken(*c.nonce, *c.file));
        }
    }
}

// The C library's locale set to Turkish for one test, and back to "C" after.
// When the system has no Turkish locale installed, one is made with localedef
// in a temporary folder; `active` is false when neither works.
class TurkishLocale {
  public:
    TurkishLocale() {
        if (std::setlocale(LC_ALL, "tr_TR.UTF-8")) {
            active = true;
            return;
        }
        const std::string made = (folder_.path / "tr_TR.UTF-8").string();
        const std::string command = "localedef -i tr_TR -f UTF-8 '" + made + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1)
            return;
        if (const char *old = std::getenv("LOCPATH"))
            savedPath_ = old;
        setenv("LOCPATH", folder_.path.c_str(), 1);
        active = std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
    }
    ~TurkishLocale() {
        std::setlocale(LC_ALL, "C");
        if (savedPath_)
            setenv("LOCPATH", savedPath_->c_str(), 1);
        else
            unsetenv("LOCPATH");
    }
    TurkishLocale(const TurkishLocale &) = delete;
    TurkishLocale &operator=(const TurkishLocale &) = delete;

    bool active = false;

  private:
    TempFolder folder_;
    std::optional<std::string> savedPath_;
};

// The desktop runs the window in the user's locale; under a Turkish one the C
// library's tolower keeps "I" capital, and "FILE" must still read as "file".
TEST(IncomingURLTest, SchemesReadTheSameUnderATurkishLocale) {
    TurkishLocale turkish;
    if (!turkish.active)
        GTEST_SKIP() << "no Turkish locale can be made on this computer";
    struct Case {
        std::string text;
        std::string file;
        bool isFile;
    };
    const Case cases[] = {
        {"FILE:///home/u/Reel%201.aaf", "/home/u/Reel 1.aaf", true},
        {"File://LocalHost/home/u/Reel.aaf", "/home/u/Reel.aaf", true},
        {"VELLOC://open?path=/a/b.aaf", "/a/b.aaf", true},
        {"HTTPS://example.com/show.aaf", "HTTPS://example.com/show.aaf", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = parseIncomingURL(c.text);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->request.url, fs::path(c.file));
        EXPECT_EQ(result->isFile, c.isFile);
    }
}

TEST(IncomingURLTest, TheTokenIsMadeFromTheStandardizedPath) {
    // Dot segments do not change it; links are not resolved.
    EXPECT_EQ(parseIncomingURL("velloc://open?path=/a/./x/../b.aaf&handoff=1")->request.handoff->token,
              QuickLookClose::makeCloseToken(1, "/a/b.aaf"));
}

TEST(IncomingURLTest, OnlyRegularFilesByAbsolutePathOpen) {
    TempFolder t;
    const fs::path reel = t.file("Reel.AAF");
    fs::create_directory(t.path / "folder.aaf");
    fs::create_symlink(reel, t.path / "link.aaf");
    fs::create_symlink(t.path / "gone.aaf", t.path / "dangling.aaf");
    t.file("notes.txt");
    using P = FileAccessProblem;
    struct Case {
        fs::path path;
        bool openable; // any regular file
        bool openableAAF;
        P look; // what the window's one look at the file finds
    };
    const Case cases[] = {
        {reel, true, true, P::none},
        {t.path / "link.aaf", true, true, P::none},
        {t.path / "folder.aaf", false, false, P::folder},
        {t.path / "missing.aaf", false, false, P::missing},
        {t.path / "dangling.aaf", false, false, P::missing},
        {t.path / "notes.txt" / "under-a-file.aaf", false, false, P::missing},
        {t.path / "notes.txt", true, false, P::none},
        {"Reel.AAF", false, false, P::missing},
        {"/dev/null", false, false, P::notRegularFile},
        {fs::path(std::string("/tmp/a\0b.aaf", 12)), false, false, P::unreadable},
    };
    AccessGrants grants(t.path / "grants.json");
    for (const Case &c : cases) {
        EXPECT_EQ(isOpenableFile(c.path), c.openable) << c.path;
        EXPECT_EQ(isOpenableAAF(c.path), c.openableAAF) << c.path;
        EXPECT_EQ(grants.lookAt(c.path), c.look) << c.path;
    }
}

// Access as the test says: what a look at a path finds (else what the file
// system says), how often each path is looked at, and where each grant leads.
class FakeAccess : public RememberedAccess {
  public:
    std::map<fs::path, FileAccessProblem> looks;
    std::map<fs::path, int> looked;
    std::map<fs::path, fs::path> grants;
    std::vector<fs::path> remembered;
    FileAccessProblem lookAt(const fs::path &file) override {
        ++looked[file];
        const auto look = looks.find(file);
        return look != looks.end() ? look->second : fileAccessProblem(file);
    }
    void rememberAccess(const fs::path &file) override { remembered.push_back(file); }
    std::optional<fs::path> resolveRememberedAccess(const fs::path &path) override {
        auto it = grants.find(path);
        if (it == grants.end())
            return std::nullopt;
        return it->second;
    }
    bool isSameFile(const fs::path &a, const fs::path &b) override { return a == b; }
};

struct DelegateHarness : fixtures::WindowParts<app::HeadlessReportWebView> {
    DelegateHarness() : WindowParts("<html></html>", "1.0", "settings.json") {
        delegate = std::make_unique<AppDelegate>(
            ControllerEnvironment{queue, background, view, window, workspace, resources, arguments, settings,
                                  [](const fs::path &, std::uint64_t) {
                                      ReportRunResult result{ReportModel{}, ""};
                                      result.model.reportKind = ReportKind::standard;
                                      return result;
                                  },
                                  nullptr, std::nullopt, nullptr,
                                  platform::DesktopServices{&alerts, nullptr, &panels}},
            OpeningServices{&access});
        delegate->applicationDidFinishLaunching();
        queue.runPending();
    }
    FakeAccess access;
    PendingOpenPanels panels;
    platform::HeadlessAlerts alerts{queue};
    std::unique_ptr<AppDelegate> delegate;
};

// A file that cannot be opened is told as what it is, by name, with what
// would help; no file chooser is offered, as choosing cannot grant a
// permission here. The file is looked at once, and what that look found is
// what is told: never "permission denied" for a file the look found missing,
// unreadable for another reason, or in order.
TEST(OpenDecisionTest, AFileThatCannotBeOpenedIsToldWhyAndAnyReadableFileOpens) {
    using P = FileAccessProblem;
    struct Case {
        const char *name;
        std::string handed;    // relative to the folder
        std::optional<P> look; // what the look finds; none: what the file system says
        bool opens;
        std::string alert;  // the alert's message text, "" for none
        std::string advice; // a part of its informative text
        std::string logged; // after "could not open NAME: "
    };
    const Case cases[] = {
        {"missing", "missing.aaf", std::nullopt, false, "Velloc can’t find “missing.aaf”",
         "the drive or share that held it is not connected", "no such file"},
        {"a missing folder on the way", "notes.txt/show.aaf", std::nullopt, false,
         "Velloc can’t find “show.aaf”", "moved, renamed or deleted", "no such file"},
        {"there but unreadable", "locked.aaf", P::permissionDenied, false, "Velloc can’t read “locked.aaf”",
         "You don’t have permission to read it. Ask its owner to let you read it, or check the file’s "
         "permissions",
         "permission denied"},
        {"gone by the time it was looked at", "show.aaf", P::missing, false, "Velloc can’t find “show.aaf”",
         "moved, renamed or deleted", "no such file"},
        {"an error of the disk", "show.aaf", P::unreadable, false, "Velloc can’t read “show.aaf”",
         "This computer could not read it", "could not be read"},
        {"a folder", "folder.aaf", std::nullopt, false, "“folder.aaf” is a folder, not an AAF file",
         "Open the AAF file inside the folder.", "is a folder"},
        {"a device", "/dev/null", std::nullopt, false, "“null” is not a file Velloc can open",
         "a device, a pipe or a socket", "not a regular file"},
        {"readable, not named .aaf", "notes.txt", std::nullopt, true, "", "", ""},
        {"readable .aaf", "show.aaf", std::nullopt, true, "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DelegateHarness h;
        h.root.file("notes.txt", "just some text");
        h.root.file("show.aaf");
        h.root.file("locked.aaf");
        fs::create_directory(h.root.path / "folder.aaf");
        const fs::path handed = h.root.path / c.handed;
        if (c.look)
            h.access.looks[handed] = *c.look;
        platform::LogCapture log;
        h.delegate->handleIncomingURLs(std::vector<std::string>{handed.string()});
        h.queue.runPending();
        EXPECT_EQ(h.access.looked, (std::map<fs::path, int>{{handed, 1}}));
        const auto &current = h.delegate->webViewController()->requests().current;
        EXPECT_EQ(current.has_value(), c.opens);
        if (c.opens) {
            EXPECT_EQ(current->url, handed);
        }
        EXPECT_TRUE(h.panels.requests.empty());
        ASSERT_EQ(h.alerts.shown.size(), c.alert.empty() ? 0u : 1u);
        if (c.alert.empty())
            continue;
        EXPECT_EQ(h.alerts.shown[0].messageText, c.alert);
        EXPECT_NE(h.alerts.shown[0].informativeText.find(c.advice), std::string::npos)
            << h.alerts.shown[0].informativeText;
        EXPECT_TRUE(log.contains("main", LogLevel::error,
                                 "could not open " + handed.filename().string() + ": " + c.logged));
    }
    // The place of a missing file is named in full.
    DelegateHarness h;
    const fs::path missing = h.root.path / "missing.aaf";
    h.delegate->openReportFile(OpenRequest{missing, std::nullopt, false});
    h.queue.runPending();
    ASSERT_EQ(h.alerts.shown.size(), 1u);
    EXPECT_NE(h.alerts.shown[0].informativeText.find(missing.string()), std::string::npos);
}

TEST(OpenDecisionTest, ReadableOrGranted) {
    struct Case {
        const char *name;
        bool readable;
        std::optional<std::string> grantLeadsTo; // file name in the folder
        std::string opens;                       // file name, or "" for nothing
        bool keepsHandoff;
        std::string logged;
    };
    const std::string grantDropped =
        "quicklook-close authority dropped: the remembered file is not the previewed one";
    const Case cases[] = {
        {"readable opens at once", true, std::string("show.aaf"), "show.aaf", true, ""},
        {"grant for the same file", false, std::string("show.aaf"), "show.aaf", true, ""},
        {"grant resolving elsewhere", false, std::string("moved.aaf"), "moved.aaf", false, grantDropped},
        {"no grant: told, not asked to choose", false, {}, "", false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DelegateHarness h;
        platform::LogCapture log;
        const fs::path show = h.root.file("show.aaf");
        const fs::path moved = h.root.file("moved.aaf");
        if (!c.readable)
            h.access.looks[show] = FileAccessProblem::permissionDenied;
        if (c.grantLeadsTo)
            h.access.grants[show] = h.root.path / *c.grantLeadsTo;
        const Handoff handoff{26, QuickLookClose::makeCloseToken(26, show.string())};
        h.delegate->openReportFile(OpenRequest{show, handoff, true});
        h.queue.runPending();
        EXPECT_TRUE(h.panels.requests.empty());
        EXPECT_EQ(h.alerts.shown.size(), c.opens.empty() ? 1u : 0u);
        auto *controller = h.delegate->webViewController();
        if (c.opens.empty()) {
            EXPECT_FALSE(controller->requests().current.has_value());
            continue;
        }
        ASSERT_TRUE(controller->requests().current.has_value());
        EXPECT_EQ(controller->requests().current->url.filename(), c.opens);
        if (!c.logged.empty()) {
            EXPECT_TRUE(log.contains("main", LogLevel::info, c.logged));
        }
        EXPECT_EQ(controller->handoff().isQuickLookRequest(controller->requests().current->id),
                  c.keepsHandoff);
        EXPECT_EQ(controller->handoff().pending(controller->requests().current->id).has_value(),
                  c.keepsHandoff);
    }
}

TEST(OpenDecisionTest, IncomingURLsWaitForLaunchAndRefusalsAreDropped) {
    TempFolder t;
    const fs::path a = t.file("a.aaf"), b = t.file("b.aaf");
    DelegateHarness h;
    fs::create_directory(t.path / "folder.aaf");
    h.delegate->handleIncomingURLs(std::vector<std::string>{
        "https://example.com/x.aaf", "velloc://open?path=x.aaf", (t.path / "folder.aaf").string(),
        "velloc://open?path=" + a.string(), b.string()});
    h.queue.runPending();
    const auto &statements = h.view.statements();
    std::vector<std::string> loading;
    for (const auto &s : statements)
        if (s.rfind("window.showLoading(", 0) == 0)
            loading.push_back(s);
    EXPECT_EQ(loading,
              (std::vector<std::string>{"window.showLoading(\"a.aaf\");", "window.showLoading(\"b.aaf\");"}));
    EXPECT_TRUE(h.panels.requests.empty());
}

TEST(OpenDecisionTest, OpenPanelOffersAAFFilesAndOpensTheChoice) {
    struct Case {
        const char *name;
        std::optional<std::string> choice; // none cancels
        std::string opens;                 // "" for nothing opened
    };
    const Case cases[] = {
        {"an .aaf file", "show.aaf", "show.aaf"},
        {"cancelled", std::nullopt, ""},
        {"not named .aaf: opened, its report says what it is", "show.mov", "show.mov"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DelegateHarness h;
        h.delegate->presentOpenPanel();
        ASSERT_EQ(h.panels.requests.size(), 1u);
        EXPECT_EQ(h.panels.requests[0].options.allowedExtensions, std::vector<std::string>{"aaf"});
        EXPECT_FALSE(h.panels.requests[0].options.chooseFolders);
        EXPECT_FALSE(h.panels.requests[0].options.allowsMultipleSelection);
        std::optional<fs::path> chosen;
        if (c.choice)
            chosen = h.root.file(*c.choice);
        h.panels.answer(chosen);
        h.queue.runPending();
        const auto &current = h.delegate->webViewController()->requests().current;
        if (c.opens.empty()) {
            EXPECT_FALSE(current.has_value());
            continue;
        }
        ASSERT_TRUE(current.has_value());
        EXPECT_EQ(current->url, *chosen);
        EXPECT_FALSE(h.delegate->webViewController()->handoff().isQuickLookRequest(current->id));
    }
}

TEST(AccessGrantsTest, GrantsFileOnATemporaryFolder) {
    TempFolder t;
    const fs::path grantsFile = t.path / "config" / "velloc" / "access-grants.json";
    AccessGrants grants(grantsFile);
    const fs::path show = t.file("media/show.aaf");

    // Nothing remembered: nothing to resolve, and no file is written.
    EXPECT_EQ(grants.resolveRememberedAccess(show), std::nullopt);
    EXPECT_FALSE(fs::exists(grantsFile));

    grants.rememberAccess(show);
    ASSERT_EQ(grants.load().size(), 1u);
    EXPECT_EQ(grants.load()[0].first, show.string());
    EXPECT_EQ(grants.resolveRememberedAccess(show), show);
    // Remembering the same file again keeps one entry.
    grants.rememberAccess(show);
    EXPECT_EQ(grants.load().size(), 1u);

    // Replaced under the same path (a new inode): still resolves, and the
    // grant is renewed with the new inode.
    const auto before = grants.load()[0].second;
    fs::remove(show);
    t.file("media/other.aaf");
    t.file("media/show.aaf", "new");
    AccessGrants fresh(grantsFile);
    EXPECT_EQ(fresh.resolveRememberedAccess(show), show);
    ASSERT_EQ(fresh.load().size(), 1u);
    EXPECT_NE(fresh.load()[0].second, before);
    EXPECT_EQ(fresh.load()[0].second, *fileIdentity(show));

    // Gone: the grant is forgotten.
    fs::remove(show);
    EXPECT_EQ(fresh.resolveRememberedAccess(show), std::nullopt);
    EXPECT_TRUE(fresh.load().empty());

    // A file that is not JSON reads as empty; the next grant rewrites it.
    std::ofstream(grantsFile) << "{ not json";
    EXPECT_TRUE(fresh.load().empty());
    const fs::path other = t.path / "media" / "other.aaf";
    fresh.rememberAccess(other);
    ASSERT_EQ(fresh.load().size(), 1u);
    EXPECT_EQ(fresh.load()[0].first, other.string());
}

// The grants file is replaced whole through a new file of its own: a link
// planted at any name beside it (the temporary name older versions used among
// them) is neither written through nor left as the grants file.
TEST(AccessGrantsTest, AGrantsFileIsNeverWrittenThroughAPlantedLink) {
    TempFolder t;
    const fs::path grantsFile = t.path / "velloc" / "access-grants.json";
    const fs::path victim = t.file("victim", "untouched");
    fs::create_directories(grantsFile.parent_path());
    fs::create_symlink(victim, grantsFile.string() + ".tmp");
    AccessGrants grants(grantsFile);
    const fs::path show = t.file("show.aaf");
    grants.rememberAccess(show);

    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "untouched");
    EXPECT_TRUE(fs::is_symlink(grantsFile.string() + ".tmp"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(grantsFile)));
    EXPECT_EQ(fs::status(grantsFile).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(grants.load().size(), 1u);
    EXPECT_EQ(grants.load()[0].first, show.string());
    EXPECT_EQ(std::distance(fs::directory_iterator(grantsFile.parent_path()), fs::directory_iterator()), 2)
        << "the grants file and the planted link, no temporary left behind";
}

TEST(AccessGrantsTest, StaleGrantUnderANewPathReplacesTheOldEntry) {
    TempFolder t;
    AccessGrants grants(t.path / "access-grants.json");
    const fs::path first = t.file("first.aaf"), second = t.file("second.aaf");
    const fs::path link = t.path / "current.aaf";
    fs::create_symlink(first, link);
    grants.rememberAccess(link);
    // The link now leads to another file: the grant is stale, resolves to
    // that file, and is kept under its path in place of the old entry.
    fs::remove(link);
    fs::create_symlink(second, link);
    EXPECT_EQ(grants.resolveRememberedAccess(link), second);
    const auto held = grants.load();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].first, second.string());
}

TEST(AccessGrantsTest, TheFileNeverGrowsBeyondItsLimit) {
    TempFolder t;
    AccessGrants grants(t.path / "access-grants.json");
    const fs::path file = t.file("a.aaf");
    // Grants for many paths of one file (links), the oldest forgotten first.
    for (std::size_t i = 0; i < AccessGrants::maximumEntries + 5; ++i) {
        const fs::path link = t.path / ("link" + std::to_string(i) + ".aaf");
        fs::create_symlink(file, link);
        grants.rememberAccess(link);
    }
    const auto held = grants.load();
    ASSERT_EQ(held.size(), AccessGrants::maximumEntries);
    EXPECT_EQ(held.front().first, (t.path / "link5.aaf").string());
    EXPECT_EQ(held.back().first,
              (t.path / ("link" + std::to_string(AccessGrants::maximumEntries + 4) + ".aaf")).string());
}

} // namespace
} // namespace velloc::app
