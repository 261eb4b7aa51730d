// Handing the file to the application: the open address and how it reads back,
// the order of the routes when each one fails, and the explanation at the end.
#include "PreviewFixture.h"
#include "platform/DefaultsStore.h"
#include "platform/ProgramStart.h"
#include "quicklook-preview/OpenURL.h"
#include "quicklook-preview/PreviewWorkspace.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <thread>
#include <unistd.h>

namespace velloc::preview::test {
namespace {

using platform::LogLevel;

// A reader of the open address as the application reads it: the query's items
// split at "&", each at its first "=", names and values percent-decoded.
std::map<std::string, std::string> readOpenURL(const std::string &url) {
    // Leaves a malformed escape as it stands and keeps "+" as a plus, so a writer that used "+"
    // for a space would not read back to the same path.
    auto decode = [](const std::string &text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Both digits must lie within the text: "%2F" passes with 2 < 3, while a cut-off "%2"
            // fails with 2 < 2 and is copied literally. The casts matter because isxdigit is
            // undefined for negative char values, which UTF-8 bytes can be.
            if (text[i] == '%' && i + 2 < text.size() &&
                std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
                // The loop's own step passes the percent sign, so decoded output is not scanned
                // again: "%252F" becomes "%2F", not "/".
                i += 2;
            } else {
                out.push_back(text[i]);
            }
        }
        return out;
    };
    std::map<std::string, std::string> items;
    const auto query = url.find('?');
    // A "#" would begin a fragment, so an address holding a raw one yields no items, and the
    // caller's at("path") then throws and fails the test.
    if (query == std::string::npos || url.find('#') != std::string::npos)
        return items;
    std::string rest = url.substr(query + 1);
    // For "path=/a&handoff=ff", 18 characters long, start goes 0, 8, 19 and the loop ends. Since
    // start may equal the size, an empty last item is still read as an empty name.
    for (std::size_t start = 0; start <= rest.size();) {
        auto end = rest.find('&', start);
        if (end == std::string::npos)
            end = rest.size();
        const std::string item = rest.substr(start, end - start);
        const auto equals = item.find('=');
        // Splitting comes before decoding, so an encoded "&" or "=" inside a path cannot divide an
        // item. Without an "=", equals is npos and the whole item is the name.
        const std::string name = decode(item.substr(0, equals));
        // The first item of a name wins; a repeated one is ignored.
        if (!items.count(name))
            items[name] = equals == std::string::npos ? "" : decode(item.substr(equals + 1));
        start = end + 1;
    }
    return items;
}

TEST(OpenURL, PathsAndNoncesReadBackAsWritten) {
    // Each special case holds something a query could misread: separators, a plus, a bare percent
    // sign, a fragment or query mark, or non-ASCII bytes. The last path already looks encoded, so
    // its percent signs must be encoded once more to survive.
    const std::string paths[] = {
        "/Volumes/X/show.aaf",
        "/a/b & c.aaf",
        "/a/x=y+z.aaf",
        "/a/100% done.aaf",
        "/a/#1 reel?.aaf",
        "/a/café/séance.aaf",
        "/a/%2F%20already encoded.aaf",
    };
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        for (std::optional<std::uint32_t> nonce :
             {std::optional<std::uint32_t>{}, std::optional<std::uint32_t>{26},
              std::optional<std::uint32_t>{0xffffffffu}}) {
            const auto url = makeOpenInAppURL(path, nonce);
            ASSERT_TRUE(url);
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            EXPECT_EQ(url->rfind("velloc://open?path=", 0), 0u);
            // Checks the raw address before decoding, because the lenient reader would accept an
            // unescaped space or "+" and hide the mistake.
            for (char c : url->substr(std::string("velloc://open?").size()))
                EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) ||
                            std::string("-._~/%&=").find(c) != std::string::npos)
                    << "unexpected character " << c;
            const auto items = readOpenURL(*url);
            EXPECT_EQ(items.at("path"), path);
            // Without a nonce the item must be absent altogether, not present with an empty value.
            EXPECT_EQ(items.count("handoff"), nonce ? 1u : 0u);
            if (nonce) {
                EXPECT_EQ(std::stoul(items.at("handoff"), nullptr, 16), *nonce);
            }
        }
    }
}

TEST(OpenURL, NoncesAreLowerCaseHexWithoutLeadingZeros) {
    EXPECT_EQ(makeOpenInAppURL("/a.aaf", 255), "velloc://open?path=/a.aaf&handoff=ff");
    // 4096 is 1000 in hex, which shows that only leading zeros are dropped.
    EXPECT_EQ(makeOpenInAppURL("/a.aaf", 4096), "velloc://open?path=/a.aaf&handoff=1000");
    EXPECT_EQ(makeOpenInAppURL("/a.aaf", 0xABCDEF01u), "velloc://open?path=/a.aaf&handoff=abcdef01");
    EXPECT_EQ(makeOpenInAppURL("/a.aaf", std::nullopt), "velloc://open?path=/a.aaf");
    EXPECT_FALSE(makeOpenInAppURL("a.aaf", 1)) << "a relative path would be refused by the reader";
    EXPECT_FALSE(makeOpenInAppURL("", std::nullopt));
}

// Each route in turn, failing as the case says; the last column is the text
// the page is given when nothing worked.
TEST(OpenInApp, RoutesInOrderUntilOneWorks) {
    // The 1a is the nonce 26, passed to openInApp below, in hex.
    const std::string url = "velloc://open?path=/a/show.aaf&handoff=1a";
    const std::string app = "/opt/velloc/bin/velloc";
    struct Case {
        const char *name;
        bool urlFails;
        std::optional<bool> hostURLSucceeds; // none: the host has no way to open
        bool hostFileSucceeds;
        // Decides whether the host is asked to open the file: in the rows below it gets the file
        // when this is velloc.desktop, after failing to open the address.
        std::optional<std::string> fileHandler;
        bool appExists;
        bool openFileFails;
        const char *reportKind;
        // Both opened lists record attempts in order, failed ones included, so a row whose address
        // fails still begins with its url entry.
        std::vector<std::string> workspaceOpened;
        std::vector<std::string> hostOpened;
        std::optional<std::string> explanation;
        std::optional<std::string> logged;
    };
    // Read downwards, the rows let one more route fail: the workspace with the address, the host
    // with the address, the host with the file, then the workspace with the file and the
    // application. The last rows vary the default program, the application's presence and the
    // report kind.
    const Case cases[] = {
        {"the open address works",
         false,
         std::nullopt,
         true,
         std::nullopt,
         true,
         false,
         "standard",
         {"url " + url},
         {},
         std::nullopt,
         "openInApp via workspace(velloc://): opened Velloc"},
        {"the host opens the address",
         true,
         true,
         true,
         std::nullopt,
         true,
         false,
         "standard",
         {"url " + url},
         {"url " + url},
         std::nullopt,
         "openInApp via host(velloc://): true"},
        {"the host opens the file with the application as its default",
         true,
         false,
         true,
         "velloc.desktop",
         true,
         false,
         "standard",
         {"url " + url},
         {"url " + url, "file /a/show.aaf"},
         std::nullopt,
         "openInApp via host: true"},
        {"the host fails and the application opens the file",
         true,
         false,
         false,
         "velloc.desktop",
         true,
         false,
         "standard",
         {"url " + url, "file /a/show.aaf with " + app},
         {"url " + url, "file /a/show.aaf"},
         std::nullopt,
         "openInApp via workspace: opened Velloc"},
        {"another program is the default",
         true,
         std::nullopt,
         true,
         "other-editor.desktop",
         true,
         false,
         "standard",
         {"url " + url, "file /a/show.aaf with " + app},
         {},
         std::nullopt,
         "openInApp: default handler is other-editor.desktop; using workspace with the app bundle"},
        {"no default at all",
         true,
         std::nullopt,
         true,
         std::nullopt,
         true,
         false,
         "standard",
         {"url " + url, "file /a/show.aaf with " + app},
         {},
         std::nullopt,
         "openInApp: default handler is none; using workspace with the app bundle"},
        {"no application here",
         true,
         std::nullopt,
         true,
         std::nullopt,
         false,
         false,
         "standard",
         {"url " + url},
         {},
         openExplanation,
         std::nullopt},
        {"no application here, recovery report",
         true,
         std::nullopt,
         true,
         std::nullopt,
         false,
         false,
         "recovery",
         {"url " + url},
         {},
         recoveryExplanation,
         std::nullopt},
        {"the application does not start",
         true,
         std::nullopt,
         true,
         std::nullopt,
         true,
         true,
         "standard",
         {"url " + url, "file /a/show.aaf with " + app},
         {},
         openExplanation,
         "openInApp via workspace failed: it would not start"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreviewRig r;
        r.reportKind = c.reportKind;
        HeadlessHostContext host;
        // Without a value here no host is attached, so the row's hostFileSucceeds has no effect
        // and host.opened stays empty.
        if (c.hostURLSucceeds) {
            host.openURLSucceeds = *c.hostURLSucceeds;
            host.openFileSucceeds = c.hostFileSucceeds;
            r.useHostContext(host);
        }
        if (c.urlFails)
            r.workspace.openURLError = "no handler for velloc";
        r.workspace.fileHandler = c.fileHandler;
        if (!c.appExists)
            r.workspace.existingFiles.clear();
        if (c.openFileFails)
            r.workspace.openFileError = "it would not start";
        r.prepare("/a/show.aaf");
        r.runBackground();
        r.settle();
        r.controller->openInApp("/a/show.aaf", 26);
        r.settle();
        EXPECT_EQ(r.workspace.opened, c.workspaceOpened);
        EXPECT_EQ(host.opened, c.hostOpened);
        const auto explained = r.statementsStartingWith("window.setOpenInAppUnavailable");
        // Exactly one statement is expected, with the text as a JSON literal. Its "&&" guard makes
        // the statement do nothing on a page that does not define the function.
        if (c.explanation) {
            EXPECT_EQ(explained, std::vector<std::string>{
                                     "window.setOpenInAppUnavailable && window.setOpenInAppUnavailable(" +
                                     jsonStringLiteral(*c.explanation) + ");"});
        } else {
            EXPECT_TRUE(explained.empty());
        }
        // The expected level follows from the text: a message containing "failed" must be an
        // error, any other one information.
        if (c.logged) {
            EXPECT_TRUE(r.logs.contains(
                "quicklook", c.logged->find("failed") != std::string::npos ? LogLevel::error : LogLevel::info,
                *c.logged));
        }
        // The failed address is logged even when a later route succeeds.
        if (c.urlFails) {
            EXPECT_TRUE(r.logs.contains("quicklook", LogLevel::error,
                                        "openInApp via workspace(velloc://) failed: no handler for velloc"));
        }
    }
}

TEST(OpenInApp, TheHandOffIsOfferedOnlyWhereTheApplicationIs) {
    platform::LogCapture logs;
    HeadlessPreviewWorkspace workspace;
    workspace.urlHandler = "/usr/share/applications/velloc.desktop";
    // A registered address handler is not enough: the answer is no until the application's own
    // path is listed as existing. The log names the handler by its last path component.
    EXPECT_FALSE(handoffIsPossible(workspace, "/opt/velloc/bin/velloc"));
    EXPECT_TRUE(logs.contains("quicklook", LogLevel::info,
                              "QL: velloc:// opens in velloc.desktop; offering handoff=false"));
    workspace.urlHandler.reset();
    workspace.existingFiles = {"/opt/velloc/bin/velloc"};
    EXPECT_TRUE(handoffIsPossible(workspace, "/opt/velloc/bin/velloc"));
    EXPECT_TRUE(logs.contains("quicklook", LogLevel::info,
                              "QL: velloc:// opens in nothing (not registered yet); offering handoff=true"));
}

// The desktop backing starts its programs without a shell: an address or a
// path full of shell syntax reaches the program as one argument.
TEST(OpenInApp, ProgramsGetTheirArgumentsVerbatim) {
    // Holds spaces, both forms of command substitution, quotes, a pipe and redirection. printf
    // with %s adds no newline, so the output must equal the argument byte for byte.
    const std::string hostile = "/tmp/a b;$(touch x)`id`'\"|&>.aaf";
    std::string output;
    const auto status = platform::runProgram({"printf", "%s", hostile}, &output);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(output, hostile);
    // A program that cannot start gives no status, which keeps it apart from one that ran and
    // returned 1.
    EXPECT_FALSE(platform::runProgram({"/nonexistent/velloc-no-such-program"}));
    EXPECT_EQ(platform::runProgram({"false"}), 1);
}

// The application a file is opened with gets none of the preview's own open
// descriptors, only the standard ones; a missing application says why.
TEST(OpenInApp, TheApplicationGetsNoneOfThePreviewsDescriptors) {
    // mkdtemp writes the chosen name over the X's in place, so the string must be writable and is
    // used as the folder only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "velloc-start-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    // Left open across a program start, as a library may leave one; well above
    // the numbers a shell takes for itself.
    const int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(opened, 0);
    // F_DUPFD returns the lowest free number from 100 up and clears close-on-exec, so the copy
    // would pass to a started program unless the starter closes it.
    const int kept = ::fcntl(opened, F_DUPFD, 100);
    ::close(opened);
    ASSERT_GE(kept, 100);
    const std::filesystem::path probe = folder / "probe.sh";
    // The script looks for the descriptor in its own process's /proc entry. It writes to
    // answer.part and renames it, so the polling below cannot read a half-written answer.
    std::ofstream(probe) << "cd \"$(dirname \"$0\")\" || exit 1\n"
                         << "if [ -e /proc/$$/fd/" << kept << " ]; then r=kept; else r=closed; fi\n"
                         << "echo $r > answer.part && mv answer.part answer\n";

    struct Case {
        std::filesystem::path application;
        std::optional<std::string> error;
        std::string answer;
    };
    // The shell stands as the application and the probe as the file it opens, so opening the file
    // runs the script.
    const Case cases[] = {
        {"/bin/sh", std::nullopt, "closed\n"},
        {"/nonexistent/velloc-no-such-program",
         "the application could not be started: No such file or directory", ""},
    };
    LinuxPreviewWorkspace workspace;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.application.string());
        std::promise<OpenResult> ended;
        // The callback must come exactly once, since a second set_value would throw; it may come
        // before or after get_future.
        workspace.openFileWithApplication(probe, c.application,
                                          [&ended](const OpenResult &result) { ended.set_value(result); });
        auto future = ended.get_future();
        ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(future.get().error, c.error);
        // An empty answer marks a row whose application never starts, so there is nothing to wait
        // for.
        if (c.answer.empty())
            continue;
        std::string answer;
        // A successful result does not mean the script has finished, so its file is polled for up
        // to 3000 × 10 ms, about 30 seconds. A missing file leaves the answer empty and the loop
        // tries again.
        for (int i = 0; i < 3000 && answer.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::ifstream in(folder / "answer");
            // Reading up to a null character takes in the whole file with its newline, as the
            // expected "closed\n" needs.
            std::getline(in, answer, '\0');
        }
        EXPECT_EQ(answer, c.answer);
    }
    ::close(kept);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace velloc::preview::test

namespace velloc::preview::test {
namespace {

TEST(OpenInApp, TheHandoffProbeOpensTheShownFileOnEveryAppearance) {
    struct Case {
        const char *name;
        std::vector<std::string> launchArguments;
        bool prepared;
        // The total over both appearances, so 2 means one opening each time.
        std::size_t opens;
    };
    const Case cases[] = {
        {"probe on", {"-VellocQLHandoffProbe", "YES"}, true, 2},
        {"probe off", {"-VellocQLHandoffProbe", "NO"}, true, 0},
        {"no probe", {}, true, 0},
        {"probe on, nothing shown yet", {"-VellocQLHandoffProbe", "YES"}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments live outside the rig and would carry over to the next case, so every case
        // sets its own and the end of the test clears them.
        setLaunchArguments(c.launchArguments);
        PreviewRig r;
        if (c.prepared) {
            r.prepare("/a/show.aaf");
            r.runBackground();
            r.settle();
        }
        // Two appearances: each opens the file once, without a nonce.
        r.controller->viewDidAppear();
        r.settle();
        r.controller->viewDidAppear();
        r.settle();
        // The count is checked first because the loop after it passes trivially when nothing was
        // opened.
        EXPECT_EQ(r.workspace.opened.size(), c.opens);
        for (const auto &opened : r.workspace.opened)
            EXPECT_EQ(opened, "url " + *makeOpenInAppURL("/a/show.aaf", std::nullopt));
        EXPECT_EQ(r.logs.contains("quicklook", platform::LogLevel::info, "QL: handoff probe firing"),
                  c.opens > 0);
    }
    setLaunchArguments({});
}

} // namespace
} // namespace velloc::preview::test
