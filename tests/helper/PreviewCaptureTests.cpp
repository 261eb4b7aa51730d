/*
 * Tests the capture of a preview panel, the check of the application's own window and the later
 * revalidation against an accessibility tree built in memory. `Desktop` sets up a tree on which
 * all three succeed; the tables then spoil a detail per row and compare the exact text, which
 * shows which guard stopped the work. Capture verifies the panel twice and looks at the focus
 * again at the end, so some rows use `setSequence` to let an early read succeed and a later one
 * differ. Revalidation needs the result of a successful capture, so its changes are made after
 * `run`.
 */
#include "FakeAccessibility.h"
#include "quicklook-close/CloseProtocol.h"
#include "quicklook-helper/PreviewCapture.h"

#include <gtest/gtest.h>

using namespace velloc;
using helper::AXValue;
using helper::Element;
using test::FakeAccessibility;

namespace {

constexpr std::int32_t finderPID = 77;
constexpr std::int32_t appPID = 4242;
const std::string fileName = "Reel 1.aaf";
// The token is built from the nonce and the path, the prefix from the nonce alone. Capture is
// given the prefix and has to find the whole token; the application's window is checked against
// the whole one.
const std::string token = QuickLookClose::makeCloseToken(0x5A5A, "/media/Reel 1.aaf");
const std::string prefix = QuickLookClose::closeTokenPrefixFor(0x5A5A);

std::vector<Element> list(std::initializer_list<Element> elements) {
    return std::vector<Element>(elements);
}

// A report page as the accessibility tree shows it: a web area described
// "Velloc" holding a heading with the file name and the token marker.
struct ReportPage {
    Element webArea, heading, marker;
    // The struct may go out of scope once its web area is linked into a tree: the parent's
    // `AXChildren` holds shared pointers, and these keep the nodes alive. The rows that add a
    // second page rely on this.
    ReportPage(FakeAccessibility &ax, std::int32_t pid, const std::string &title,
               const std::string &shownToken) {
        webArea = ax.add(pid);
        heading = ax.add(pid);
        marker = ax.add(pid);
        FakeAccessibility::set(webArea, "AXRole", std::string("AXWebArea"));
        FakeAccessibility::set(webArea, "AXDescription", std::string("Velloc"));
        FakeAccessibility::set(webArea, "AXChildren", list({heading, marker}));
        // Heading and marker get no `AXChildren`, so the fake does not advertise children for them
        // and the walk ends there.
        FakeAccessibility::set(heading, "AXRole", std::string("AXHeading"));
        FakeAccessibility::set(heading, "AXTitle", title);
        FakeAccessibility::set(marker, "AXRole", std::string("AXGroup"));
        FakeAccessibility::set(marker, "AXDOMIdentifier", std::string("velloc-close-token"));
        FakeAccessibility::set(marker, "AXDescription", shownToken);
    }
};

// The preview panel that asked for the hand-off, focused, with the
// application's report window beside it.
struct Desktop {
    platform::VirtualClock uptime;
    FakeAccessibility ax;
    Element finder, window, nativeName, group, close;
    std::unique_ptr<ReportPage> page;
    Element app, appWindow;
    std::unique_ptr<ReportPage> appPage;
    helper::PreviewCapture capture{ax, uptime};

    Desktop() {
        ax.trusted = true;
        ax.genuineHosts = {finderPID};
        ax.bundleIdentifiers[finderPID] = "com.kestrine.velloc.preview";
        finder = ax.add(finderPID);
        window = ax.add(finderPID);
        nativeName = ax.add(finderPID);
        group = ax.add(finderPID);
        close = ax.add(finderPID);
        page = std::make_unique<ReportPage>(ax, finderPID, fileName, token);
        // The focus chain that capture follows: system-wide element, focused application, focused
        // window. The application's window below is not on it and is reached by process id
        // instead.
        FakeAccessibility::set(ax.systemWide(), "AXFocusedApplication", finder);
        FakeAccessibility::set(finder, "AXFocusedWindow", window);
        FakeAccessibility::set(window, "AXRole", std::string("AXWindow"));
        FakeAccessibility::set(window, "AXSubrole", std::string("Quick Look"));
        // Named by its title, as a screen reader announces it; known by its marker.
        FakeAccessibility::set(window, "AXTitle", fileName + " \u2014 Velloc Preview");
        FakeAccessibility::set(window, "AXChildren", list({nativeName, group}));
        // The button hangs on its own attribute, not on `AXChildren`, so the panel walk does not
        // count it. It has to point back to this window through `AXWindow`, or the check of the
        // Close refuses it.
        FakeAccessibility::set(window, "AXCloseButton", close);
        FakeAccessibility::set(nativeName, "AXRole", std::string("AXStaticText"));
        FakeAccessibility::set(nativeName, "AXValue", fileName);
        FakeAccessibility::set(group, "AXRole", std::string("AXGroup"));
        FakeAccessibility::set(group, "AXChildren", list({page->webArea}));
        FakeAccessibility::set(close, "AXRole", std::string("AXButton"));
        FakeAccessibility::set(close, "AXSubrole", std::string("AXCloseButton"));
        FakeAccessibility::set(close, "AXIdentifier", std::string("close panel button"));
        FakeAccessibility::set(close, "AXEnabled", 1.0);
        FakeAccessibility::set(close, "AXWindow", window);
        // `AXPress` is listed second, so the check must search the list instead of looking at its
        // first entry.
        FakeAccessibility::node(close).actions = {"AXShowMenu", "AXPress"};

        app = ax.add(appPID);
        appWindow = ax.add(appPID);
        appPage = std::make_unique<ReportPage>(ax, appPID, fileName, token);
        // Without this, `applicationElement` would answer with a blank node and the window check
        // would find no focused window.
        ax.registerApplication(appPID, app);
        FakeAccessibility::set(app, "AXFocusedWindow", appWindow);
        FakeAccessibility::set(appWindow, "AXRole", std::string("AXWindow"));
        FakeAccessibility::set(appWindow, "AXTitle", fileName);
        FakeAccessibility::set(appWindow, "AXChildren", list({appPage->webArea}));
    }

    // Capture gets a predicate over the hash instead of the expected name, so the name in the
    // outcome has to be read from the panel.
    helper::CaptureOutcome run() {
        const std::uint32_t hash = QuickLookClose::nameHash(fileName);
        return capture.captureOriginatingPreview(
            prefix, [hash](const std::string &text) { return QuickLookClose::nameHash(text) == hash; });
    }
};

// A chain of `length` groups below `top`, each the only child of the last.
Element chain(FakeAccessibility &ax, std::int32_t pid, int length) {
    // `top` is itself the first of the `length` groups: a length of 1 gives a lone node, and 32
    // gives 31 groups below `top`. The last group has no `AXChildren`, so a walk that got that far
    // would end normally.
    Element top = ax.add(pid), last = top;
    FakeAccessibility::set(top, "AXRole", std::string("AXGroup"));
    for (int i = 1; i < length; ++i) {
        Element next = ax.add(pid);
        FakeAccessibility::set(next, "AXRole", std::string("AXGroup"));
        FakeAccessibility::set(last, "AXChildren", list({next}));
        last = next;
    }
    return top;
}

} // namespace

// The base case for the refusal table: the untouched desktop must be captured, or the refusals
// below would prove nothing. Elements are compared by identity, so the outcome has to hold the
// tree's own nodes.
TEST(PreviewCapture, CapturesTheFocusedPanelWithItsWholeToken) {
    Desktop d;
    auto outcome = d.run();
    ASSERT_TRUE(outcome.captured) << outcome.reason;
    EXPECT_EQ(outcome.preview.token, token); // the whole marker, though only the prefix was asked for
    EXPECT_EQ(outcome.preview.fileName, fileName);
    EXPECT_EQ(outcome.preview.finderPID, finderPID);
    EXPECT_EQ(outcome.preview.window, d.window);
    EXPECT_EQ(outcome.preview.close, d.close);
    EXPECT_EQ(outcome.preview.heading, d.page->heading);
    EXPECT_EQ(outcome.stats.focused, "com.kestrine.velloc.preview[77]");
    EXPECT_EQ(outcome.stats.nodes, 3 + 2); // panel walk: text, group, web area; report: heading, marker
    EXPECT_TRUE(outcome.stats.trusted);
}

// A row changes the good desktop, and capture has to refuse with exactly the given text. The text
// starts with `first verification` or `second verification` where a pass over the panel failed;
// refusals before, between or after the two passes have no such prefix. With several things wrong
// at once, the first guard reached names the reason.
TEST(PreviewCapture, RefusalTexts) {
    using Change = std::function<void(Desktop &)>;
    struct Row {
        const char *what;
        Change change;
        std::string reason;
        // Most rows are refused after the focus was identified, so this is the default; rows that
        // stop earlier, or end with another program in front, give their own text.
        std::string focused = "com.kestrine.velloc.preview[77]";
    };
    // Children that are advertised but cannot be used stop the walk, whereas an element that does
    // not list them counts as a leaf: the group with a string as `AXChildren` is refused, while
    // the heading and marker of the good page are not.
    const Row rows[] = {
        {"not trusted", [](Desktop &d) { d.ax.trusted = false; }, "Accessibility not granted", "unread"},
        {"focus unreadable",
         [](Desktop &d) {
             FakeAccessibility::fail(d.ax.systemWide(), "AXFocusedApplication",
                                     helper::axError::cannotComplete);
         },
         "the preview is not the focused application", "unavailable(cannotComplete)"},
        {"focus not an element",
         [](Desktop &d) {
             // The read succeeds but gives a string, hence `success` inside the unavailable text:
             // the type is checked apart from the error code.
             FakeAccessibility::set(d.ax.systemWide(), "AXFocusedApplication", std::string("x"));
         },
         "the preview is not the focused application", "unavailable(success)"},
        {"focus without pid", [](Desktop &d) { FakeAccessibility::node(d.finder).pid = 0; },
         "the preview is not the focused application", "pid-unavailable"},
        {"another program focused",
         [](Desktop &d) {
             d.ax.genuineHosts.clear();
             d.ax.bundleIdentifiers.clear();
         },
         "the preview is not the focused application", "unknown[77]"},
        {"messaging cannot be bounded", [](Desktop &d) { d.ax.timeoutResult = helper::axError::failure; },
         "could not bound the preview's messaging"},
        {"no focused window",
         [](Desktop &d) { FakeAccessibility::fail(d.finder, "AXFocusedWindow", helper::axError::noValue); },
         "the preview has no readable focused window"},
        {"window of another process", [](Desktop &d) { FakeAccessibility::node(d.window).pid = 5; },
         "first verification: panel is not the preview's own"},
        {"not the panel",
         [](Desktop &d) { FakeAccessibility::set(d.window, "AXSubrole", std::string("AXStandardWindow")); },
         "first verification: not the observed preview window"},
        {"no children",
         [](Desktop &d) { FakeAccessibility::fail(d.window, "AXChildren", helper::axError::cannotComplete); },
         "first verification: panel children unavailable or oversized"},
        {"native role unreadable",
         [](Desktop &d) {
             FakeAccessibility::fail(d.nativeName, "AXRole", helper::axError::invalidUIElement);
         },
         "first verification: native child role unavailable (pid=77 roleRead=invalidUIElement)"},
        {"another file shown",
         [](Desktop &d) { FakeAccessibility::set(d.nativeName, "AXValue", std::string("Reel 2.aaf")); },
         "first verification: native file name differs from the request"},
        {"two names",
         [](Desktop &d) {
             Element extra = d.ax.add(finderPID);
             FakeAccessibility::set(extra, "AXRole", std::string("AXStaticText"));
             FakeAccessibility::set(extra, "AXValue", fileName);
             FakeAccessibility::set(d.window, "AXChildren", list({d.nativeName, extra, d.group}));
         },
         "first verification: native file name count 2, expected 1"},
        {"a failing name beside a good one",
         [](Desktop &d) {
             // One good name does not outweigh a wrong one: a second static text of the panel's
             // own process has to match as well.
             Element extra = d.ax.add(finderPID);
             FakeAccessibility::set(extra, "AXRole", std::string("AXStaticText"));
             FakeAccessibility::set(extra, "AXValue", std::string("other"));
             FakeAccessibility::set(d.window, "AXChildren", list({d.nativeName, extra, d.group}));
         },
         "first verification: native file name differs from the request"},
        {"descendant role unreadable",
         [](Desktop &d) {
             // Owned by another process, so the name check passes it over.
             FakeAccessibility::node(d.group).pid = 5;
             FakeAccessibility::fail(d.group, "AXRole", helper::axError::cannotComplete);
         },
         "first verification: descendant role unavailable (pid=5 roleRead=cannotComplete) depth=1 seen=1"},
        {"descendant names unreadable", [](Desktop &d) { FakeAccessibility::node(d.group).namesFail = true; },
         "first verification: descendant attribute names unavailable (pid=77 roleRead=success) depth=1 "
         "seen=1"},
        {"advertised children unreadable",
         [](Desktop &d) { FakeAccessibility::set(d.group, "AXChildren", std::string("not a list")); },
         "first verification: advertised children unavailable or oversized (pid=77 roleRead=success) depth=1 "
         "seen=1"},
        {"web area of another page",
         [](Desktop &d) { FakeAccessibility::set(d.page->webArea, "AXDescription", std::string("Other")); },
         "first verification: unexpected WebArea description"},
        {"second web area",
         [](Desktop &d) {
             // A full copy of the report, with the same name and token, is refused too: the number
             // of web areas matters, not their content.
             ReportPage other(d.ax, finderPID, fileName, token);
             FakeAccessibility::set(d.window, "AXChildren", list({d.nativeName, d.group, other.webArea}));
         },
         "first verification: WebAreas=2, expected 1"},
        {"web area inside the report",
         [](Desktop &d) {
             ReportPage inner(d.ax, finderPID, fileName, token);
             FakeAccessibility::set(d.page->webArea, "AXChildren", list({inner.webArea}));
         },
         "first verification: a WebArea inside the report"},
        {"heading unreadable",
         [](Desktop &d) {
             FakeAccessibility::fail(d.page->heading, "AXTitle", helper::axError::cannotComplete);
         },
         "first verification: heading title unavailable (pid=77 roleRead=success)"},
        {"heading of another file",
         [](Desktop &d) { FakeAccessibility::set(d.page->heading, "AXTitle", std::string("Reel 2.aaf")); },
         "first verification: no heading titled the file within the first 2 report nodes"},
        {"marker of another hand-off",
         [](Desktop &d) {
             // Same path, but a token made from 0x5A5B, so nothing but the nonce tells the two
             // apart.
             FakeAccessibility::set(d.page->marker, "AXDescription",
                                    QuickLookClose::makeCloseToken(0x5A5B, "/media/Reel 1.aaf"));
         },
         "first verification: the handoff token is not in this preview"},
        {"Close disabled", [](Desktop &d) { FakeAccessibility::set(d.close, "AXEnabled", 0.0); },
         "first verification: native Close identity, owner, containing window or enabled state failed"},
        {"Close of another window", [](Desktop &d) { FakeAccessibility::set(d.close, "AXWindow", d.group); },
         "first verification: native Close identity, owner, containing window or enabled state failed"},
        {"Close without its identifier",
         [](Desktop &d) { FakeAccessibility::set(d.close, "AXIdentifier", std::string("zoom")); },
         "first verification: native Close identity, owner, containing window or enabled state failed"},
        {"Close cannot be pressed",
         [](Desktop &d) { FakeAccessibility::node(d.close).actions = {"AXShowMenu"}; },
         "first verification: native Close does not advertise AXPress"},
        {"too deep",
         [](Desktop &d) {
             // The group is level 1 below the window and the chain starts at level 2, so its 32
             // groups reach level 33. The web area beside it is intact, and capture still refuses:
             // an unfinished walk cannot rule out a second one.
             FakeAccessibility::set(d.group, "AXChildren", list({d.page->webArea, chain(d.ax, 5, 32)}));
         },
         "first verification: traversal incomplete (node, depth or time bound)"},
        {"report too large",
         [](Desktop &d) {
             std::vector<Element> many;
             // One more than the 512 nodes the search reports as seen. The list also replaces
             // heading and marker, but the incomplete search is reported instead of a missing
             // heading.
             for (int i = 0; i < 513; ++i) {
                 many.push_back(d.ax.add(finderPID));
                 FakeAccessibility::set(many.back(), "AXRole", std::string("AXGroup"));
             }
             FakeAccessibility::set(d.page->webArea, "AXChildren", many);
         },
         "first verification: report search incomplete (node, depth or time bound) seen=512"},
        {"another panel focused for the second verification",
         [](Desktop &d) {
             FakeAccessibility::setSequence(d.finder, "AXFocusedWindow", {d.window, d.group});
         },
         "the preview's focus or focused window changed between verifications"},
        {"panel changed between verifications",
         [](Desktop &d) {
             // Works only while the first verification reads the name once; a second read there
             // would already get the other file and change the reason to `first verification`.
             FakeAccessibility::setSequence(d.nativeName, "AXValue", {fileName, std::string("Reel 2.aaf")});
         },
         "second verification: native file name differs from the request"},
        {"focus lost after verification",
         [](Desktop &d) {
             Element other = d.ax.add(9);
             // The first two reads show the panel's host, the third one process 9. That process
             // needs a bundle identifier too, as the final focus replaces the earlier text in
             // `stats.focused`.
             FakeAccessibility::setSequence(d.ax.systemWide(), "AXFocusedApplication",
                                            {d.finder, d.finder, other});
             d.ax.bundleIdentifiers[9] = "org.example.editor";
         },
         "the preview lost focus after verification", "org.example.editor[9]"},
    };
    for (const Row &row : rows) {
        Desktop d;
        row.change(d);
        auto outcome = d.run();
        EXPECT_FALSE(outcome.captured) << row.what;
        EXPECT_EQ(outcome.reason, row.reason) << row.what;
        EXPECT_EQ(outcome.stats.focused, row.focused) << row.what;
        if (row.reason == "Accessibility not granted") {
            EXPECT_FALSE(outcome.stats.trusted);
            EXPECT_EQ(outcome.stats.nodes, 0);
        }
    }
}

// The foreign text comes first in the list, so capture must skip it rather than stop at the first
// static text. Compare the row with a failing name, where the extra text belongs to the panel's
// process and leads to a refusal.
TEST(PreviewCapture, StaticTextsOfOtherProcessesAreIgnored) {
    Desktop d;
    Element foreign = d.ax.add(5);
    FakeAccessibility::set(foreign, "AXRole", std::string("AXStaticText"));
    FakeAccessibility::set(foreign, "AXValue", std::string("other"));
    FakeAccessibility::set(d.window, "AXChildren", list({foreign, d.nativeName, d.group}));
    EXPECT_TRUE(d.run().captured);
}

TEST(PreviewCapture, ErrorNames) {
    EXPECT_EQ(helper::axErrorName(0), "success");
    EXPECT_EQ(helper::axErrorName(-25202), "invalidUIElement");
    EXPECT_EQ(helper::axErrorName(-25212), "noValue");
    EXPECT_EQ(helper::axErrorName(-25200), "other(-25200)");
}

// Checks the application's window on its own, with no capture before it; process id, file name and
// whole token are passed in directly. As in the capture, there must be one web area, holding a
// heading with the file name and the marker with the token.
TEST(ReportVerification, ApplicationWindowTexts) {
    using Change = std::function<void(Desktop &)>;
    struct Row {
        const char *what;
        Change change;
        std::string failure; // empty: the window shows the report
    };
    // In the row with another hand-off's marker, the page shows just the nonce prefix. Capture
    // searches by that prefix, but this check needs the whole token, so the prefix alone is
    // refused.
    const Row rows[] = {
        {"shows the report", [](Desktop &) {}, ""},
        {"no focused window",
         [](Desktop &d) { FakeAccessibility::fail(d.app, "AXFocusedWindow", helper::axError::noValue); },
         "no focused window"},
        {"window of another process", [](Desktop &d) { FakeAccessibility::node(d.appWindow).pid = 1; },
         "the focused window is not the app's"},
        {"a sheet in front",
         [](Desktop &d) { FakeAccessibility::set(d.appWindow, "AXRole", std::string("AXSheet")); },
         "the focused element is not a window"},
        {"another file's window",
         [](Desktop &d) { FakeAccessibility::set(d.appWindow, "AXTitle", std::string("Reel 2.aaf")); },
         "the window is not titled with the file"},
        {"role unreadable",
         [](Desktop &d) {
             FakeAccessibility::fail(d.appPage->webArea, "AXRole", helper::axError::cannotComplete);
         },
         "window descendant role unavailable"},
        {"another web page",
         [](Desktop &d) { FakeAccessibility::set(d.appPage->webArea, "AXDescription", std::string("Help")); },
         "a WebArea that is not the report"},
        {"two reports",
         [](Desktop &d) {
             ReportPage other(d.ax, appPID, fileName, token);
             FakeAccessibility::set(d.appWindow, "AXChildren", list({d.appPage->webArea, other.webArea}));
         },
         "WebAreas=2, expected 1"},
        {"search fails",
         [](Desktop &d) {
             FakeAccessibility::fail(d.appPage->marker, "AXRole", helper::axError::cannotComplete);
         },
         "report search: report descendant role unavailable (pid=4242 roleRead=cannotComplete)"},
        {"heading of another file",
         [](Desktop &d) { FakeAccessibility::set(d.appPage->heading, "AXTitle", std::string("Reel 2.aaf")); },
         "no heading titled the file within the first 2 report nodes"},
        {"marker of another hand-off",
         [](Desktop &d) { FakeAccessibility::set(d.appPage->marker, "AXDescription", prefix); },
         "the marker with this handoff's token is not in the report (searched 2 nodes)"},
        {"too deep",
         [](Desktop &d) {
             // The chain hangs directly below the window here, so it needs 33 groups to reach the
             // same level 33 as in the capture table.
             FakeAccessibility::set(d.appWindow, "AXChildren",
                                    list({d.appPage->webArea, chain(d.ax, appPID, 33)}));
         },
         "window walk incomplete (node, depth or time bound) seen=32"},
    };
    for (const Row &row : rows) {
        Desktop d;
        row.change(d);
        auto check = d.capture.verifyAppReportWindow(appPID, fileName, token);
        EXPECT_EQ(check.shows, row.failure.empty()) << row.what;
        EXPECT_EQ(check.failure, row.failure) << row.what;
    }
}

// Captures from an intact desktop first, then changes it and looks at the same elements again. The
// result is a set of separate findings, so a row shows which of them a change touches and which
// stay true; `passes` must hold for the unchanged row alone.
TEST(ReportVerification, RevalidationOfTheCapturedPanel) {
    using Change = std::function<void(Desktop &)>;
    struct Row {
        const char *what;
        Change change;
        std::string description; // up to " nodes="
    };
    const std::string allTrue =
        "passes=true windowViaClose=true closeOfWindow=true nativeName=true webArea=true "
        "heading=true essential=true textSame=true ownerSame=true traversal=true "
        "membership=true token=true";
    // Membership alone is not enough: when the host is no longer genuine it stays true, and
    // `ownerSame` by itself makes `passes` false. Unread is also kept apart from changed: with the
    // window's role unreadable, findings that need the walk become unavailable or false, while
    // `textSame` stays true.
    const Row rows[] = {
        {"unchanged", [](Desktop &) {}, allTrue},
        {"Close disabled since", [](Desktop &d) { FakeAccessibility::set(d.close, "AXEnabled", 0.0); },
         "passes=false windowViaClose=true closeOfWindow=true nativeName=true webArea=true heading=true "
         "essential=false "
         "textSame=true ownerSame=true traversal=true membership=false token=true"},
        {"another file now",
         [](Desktop &d) {
             // The native name element is still found, so `nativeName` stays true; the new text
             // shows in `textSame`. No heading carries the captured file name now, so `heading`
             // becomes unavailable.
             FakeAccessibility::set(d.nativeName, "AXValue", std::string("Reel 2.aaf"));
             FakeAccessibility::set(d.page->heading, "AXTitle", std::string("Reel 2.aaf"));
         },
         "passes=false windowViaClose=true closeOfWindow=true nativeName=true webArea=true "
         "heading=unavailable "
         "essential=true textSame=false ownerSame=true traversal=true membership=false token=true"},
        {"token withdrawn",
         [](Desktop &d) { FakeAccessibility::set(d.page->marker, "AXDescription", std::string("")); },
         "passes=false windowViaClose=true closeOfWindow=true nativeName=true webArea=true heading=true "
         "essential=true "
         "textSame=true ownerSame=true traversal=true membership=false token=false"},
        {"window role unreadable",
         [](Desktop &d) { FakeAccessibility::fail(d.window, "AXRole", helper::axError::invalidUIElement); },
         "passes=false windowViaClose=true closeOfWindow=true nativeName=unavailable webArea=unavailable "
         "heading=unavailable essential=false textSame=true ownerSame=true traversal=false membership=false "
         "token=false"},
        {"host no longer genuine", [](Desktop &d) { d.ax.genuineHosts.clear(); },
         "passes=false windowViaClose=true closeOfWindow=true nativeName=true webArea=true heading=true "
         "essential=true "
         "textSame=true ownerSame=false traversal=true membership=true token=true"},
    };
    for (const Row &row : rows) {
        Desktop d;
        auto outcome = d.run();
        ASSERT_TRUE(outcome.captured) << row.what << ": " << outcome.reason;
        row.change(d);
        auto revalidation = d.capture.revalidateCapturedPreview(outcome.preview);
        const std::string description = revalidation.description();
        // Cuts the text before the node count, so rows need not predict how many nodes were
        // walked.
        EXPECT_EQ(description.substr(0, description.find(" nodes=")), row.description) << row.what;
        EXPECT_EQ(revalidation.passes(), row.description == allTrue) << row.what;
    }
}

// The fake counts a press even when it returns an error, so the count of 1 shows that the failure
// is passed on without a second try.
TEST(ReportVerification, TheCloseIsPressedOnce) {
    Desktop d;
    auto outcome = d.run();
    ASSERT_TRUE(outcome.captured);
    d.ax.pressResult = helper::axError::cannotComplete;
    EXPECT_EQ(d.capture.pressClose(outcome.preview), helper::axError::cannotComplete);
    EXPECT_EQ(d.ax.presses, 1);
}
