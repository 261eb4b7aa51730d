// Every way a hand-off ends, on the virtual clock with signals in memory: the
// cancel it posts, what becomes of the page's token, and the one open it makes.
#include "platform/Logger.h"
#include "quicklook-close/CloseProtocol.h"
#include "quicklook-preview/CloseHandoff.h"

#include <gtest/gtest.h>

namespace velloc::preview::test {
namespace {

using DarwinSignal::Kind;
using Posted = DarwinSignal::MemorySignalTransport::Posted;
using platform::LogLevel;

const std::string fileName = "cut 1.aaf";
// The "./" is there on purpose: the expected tokens are made from "/shows/cut 1.aaf", so the path
// has to be normalised on the way into the token.
const std::filesystem::path filePath = "/shows/./cut 1.aaf";

// Holds a hand-off together with everything it asks of its surroundings. The callbacks read the
// fields below when they are called, so a test can change an answer midway, and what the hand-off
// does is recorded in the vectors. The clock is declared before the queue that refers to it, and
// the hand-off last, so that it is destroyed while the state its callbacks use still exists.
struct HandoffRig {
    platform::VirtualClock clock;
    platform::MainQueue queue{clock};
    std::shared_ptr<DarwinSignal::MemorySignalTransport> signals =
        std::make_shared<DarwinSignal::MemorySignalTransport>();
    platform::LogCapture logs;

    // Empty stands for a setting that could not be read.
    std::optional<bool> autoClose = true;
    // Handed out from the front, one for each draw; an empty list makes the draw fail.
    std::vector<std::uint32_t> nonces = {0x1a2b, 0x3c4d};
    bool helperRunning = true;
    std::optional<std::string> launchError;
    int launches = 0;
    std::uint64_t lastIssued = 5;

    // What the controller was asked.
    bool current = true;
    std::vector<std::string> tokens;    // set-token calls, "" for clearing
    std::vector<std::string> withdrawn; // withdraw-token calls
    // One entry for each open: a nonce when it carries close authority, empty when it does not.
    // openRequests holds the request at the same index.
    std::vector<std::optional<std::uint32_t>> opens;
    std::vector<std::uint64_t> openRequests;

    std::unique_ptr<QuickLookCloseHandoff> handoff;

    HandoffRig() {
        // The transport in memory has to be in place before the hand-off is made, so that its
        // signals go there.
        DarwinSignal::installTransport(signals);
        handoff = std::make_unique<QuickLookCloseHandoff>(HandoffEnvironment{
            .queue = queue,
            .clock = clock,
            .readAutoCloseEnabled = [this] { return autoClose; },
            .drawNonce = [this]() -> std::optional<std::uint32_t> {
                if (nonces.empty())
                    return std::nullopt;
                const std::uint32_t nonce = nonces.front();
                nonces.erase(nonces.begin());
                return nonce;
            },
            .helperIsRunning = [this] { return helperRunning; },
            .launchHelper =
                [this](std::function<void(std::optional<std::string>)> completion) {
                    // The completion runs at once and tells only whether the launch worked. That
                    // the helper is ready is a separate alive signal, which a test posts itself.
                    ++launches;
                    completion(launchError);
                },
            .lastIssuedRequestID = [this] { return lastIssued; },
        });
    }
    // The transport is installed for the whole process, so it is taken out again before the next
    // rig puts in its own.
    ~HandoffRig() { DarwinSignal::installTransport(nullptr); }

    // Stands in for the controller on a click: it fills in the operations and starts the hand-off.
    // The request number is captured by value, so an open can be traced to its click even after a
    // newer one.
    void click(std::uint64_t requestID = 5) {
        HandoffOperations operations;
        operations.isCurrentInController = [this] { return current; };
        // The token is recorded at once, but its completion waits for the queue. A test can
        // therefore act between the two, before the hand-off learns that the page holds the token.
        operations.setToken = [this](const std::string &token, std::function<void()> completion) {
            tokens.push_back(token);
            // The page runs the call, then the completion follows.
            queue.post([completion] {
                if (completion)
                    completion();
            });
        };
        operations.withdrawToken = [this](const std::string &token) { withdrawn.push_back(token); };
        operations.open = [this, requestID](std::optional<std::uint32_t> nonce) {
            opens.push_back(nonce);
            openRequests.push_back(requestID);
        };
        handoff->beginHandoff(ReportRequest{requestID, filePath, {}}, std::move(operations));
    }
    // Plays the helper's answer: the bare nonce accepts the capture, 0 refuses it.
    void captured(std::uint64_t state) { signals->post(Kind::captured, state); }
    std::vector<Posted> posted(Kind kind) const {
        std::vector<Posted> found;
        for (const Posted &p : signals->posted())
            if (p.kind == kind)
                found.push_back(p);
        return found;
    }
};

const std::string tokenFor(std::uint32_t nonce) {
    return QuickLookClose::makeCloseToken(nonce, "/shows/cut 1.aaf");
}

TEST(CloseHandoff, EveryWayAHandoffEnds) {
    const std::uint32_t nonce = 0x1a2b;
    // The capture carries the nonce in the bits from 32 up, joined with the hash of the file's
    // name. The answer and the cancel carry the nonce alone.
    const std::uint64_t captureState = (std::uint64_t{nonce} << 32) | QuickLookClose::nameHash(fileName);
    struct Case {
        const char *name;
        std::function<void(HandoffRig &)> setUp;  // before the click
        std::function<void(HandoffRig &)> answer; // after the click and the page's token
        bool capturePosted;
        bool cancelPosted;
        std::vector<std::string> tokens;
        // Empty means that the file is still opened, but without close authority.
        std::optional<std::uint32_t> opened;
        const char *logged;
    };
    // With the switch off or unreadable, no token is set and no signal is sent, yet the one open
    // still happens. In the other rows a token is set first, and each ending without authority
    // clears it again with "". The number 6699 in the logged text is 0x1a2b in decimal.
    const Case cases[] = {
        {"switch off",
         [](HandoffRig &r) { r.autoClose = false; },
         nullptr,
         false,
         false,
         {},
         std::nullopt,
         nullptr},
        {"switch unreadable",
         [](HandoffRig &r) { r.autoClose.reset(); },
         nullptr,
         false,
         false,
         {},
         std::nullopt,
         nullptr},
        {"captured, still shown and newest",
         nullptr,
         [](HandoffRig &r) { r.captured(0x1a2b); },
         true,
         false,
         {tokenFor(nonce)},
         nonce,
         "captured nonce=6699 clickToHandoffMs=250; handing off with close authority"},
        {"captured, no longer shown",
         nullptr,
         [](HandoffRig &r) {
             // The change comes after the click and before the answer, so the hand-off has to ask
             // again when the answer arrives; what held at the click is not enough.
             r.current = false;
             r.captured(0x1a2b);
         },
         true,
         true,
         {tokenFor(nonce), ""},
         std::nullopt,
         "captured, but the preview changed since the click; handing off without close authority"},
        {"captured, a newer preview started",
         nullptr,
         [](HandoffRig &r) {
             // The click was request 5; once 6 has been issued, its preview is no longer the
             // newest even though the controller still calls it current.
             r.lastIssued = 6;
             r.captured(0x1a2b);
         },
         true,
         true,
         {tokenFor(nonce), ""},
         std::nullopt,
         "captured, but the preview changed since the click; handing off without close authority"},
        {"the helper refused",
         nullptr,
         [](HandoffRig &r) { r.captured(0); },
         true,
         true,
         {tokenFor(nonce), ""},
         std::nullopt,
         "handing off without close authority: helper refused the capture"},
        {"no answer within a second",
         nullptr,
         [](HandoffRig &r) { r.queue.advance(r.clock, 1.0); },
         true,
         true,
         {tokenFor(nonce), ""},
         std::nullopt,
         "handing off without close authority: no answer from the helper within 1.0 s"},
        {"an answer for another nonce, then none",
         nullptr,
         [](HandoffRig &r) {
             r.captured(0x1a2c);
             // This has the right nonce, but in the upper half, as a capture carries it. Compared
             // as a whole it is no answer to the pending nonce, so the wait goes on until the
             // time-out.
             r.captured(std::uint64_t{0x1a2b} << 32);
             r.queue.runPending();
             EXPECT_TRUE(r.opens.empty()) << "still waiting";
             r.queue.advance(r.clock, 1.0);
         },
         true,
         true,
         {tokenFor(nonce), ""},
         std::nullopt,
         "handing off without close authority: no answer from the helper within 1.0 s"},
        {"the helper could not be launched",
         [](HandoffRig &r) {
             // No capture goes out because the helper did not start, but the cancel is still
             // posted and the token cleared.
             r.helperRunning = false;
             r.launchError = "no such program";
         },
         nullptr,
         false,
         true,
         {tokenFor(nonce), ""},
         std::nullopt,
         "handing off without close authority: helper could not be launched"},
        {"the helper is launched and answers after its alive",
         [](HandoffRig &r) { r.helperRunning = false; },
         [](HandoffRig &r) {
             EXPECT_EQ(r.launches, 1);
             EXPECT_TRUE(r.posted(Kind::capture).empty()) << "capture waits for alive";
             // The running helper announces itself, and this is what releases the capture; the
             // answer after it is then handled as in the plain case.
             r.signals->post(Kind::alive, 0);
             r.queue.runPending();
             r.captured(0x1a2b);
         },
         true,
         false,
         {tokenFor(nonce)},
         nonce,
         "captured nonce=6699 clickToHandoffMs=250; handing off with close authority"},
        {"the capture could not be posted",
         [](HandoffRig &r) { r.signals->setPostsFail(true); },
         nullptr,
         false,
         false,
         {tokenFor(nonce), ""},
         std::nullopt,
         "handing off without close authority: could not signal the helper"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HandoffRig r;
        if (c.setUp)
            c.setUp(r);
        r.click();
        // Without this turn of the queue the token's completion would not have run, and no capture
        // would be waiting for an answer.
        r.queue.runPending(); // the page shows the token; the capture is requested
        if (c.answer) {
            // Setting the clock moves time without running timers. The quarter second is the 250
            // ms in the logged text and stays below the one-second time-out.
            r.clock.set(r.clock.now() + 0.25);
            c.answer(r);
        }
        r.queue.runPending();
        r.queue.advance(r.clock, 1.0); // a time-out that is still armed would fire now

        // Comparing the whole list checks the nonce and the count together, so a second open from
        // a leftover timer would fail here.
        EXPECT_EQ(r.opens, std::vector<std::optional<std::uint32_t>>{c.opened}) << "exactly one open";
        const std::vector<Posted> captures =
            c.capturePosted ? std::vector<Posted>{{Kind::capture, captureState}} : std::vector<Posted>{};
        const std::vector<Posted> cancels =
            c.cancelPosted ? std::vector<Posted>{{Kind::cancel, nonce}} : std::vector<Posted>{};
        EXPECT_EQ(r.posted(Kind::capture), captures);
        EXPECT_EQ(r.posted(Kind::cancel), cancels);
        EXPECT_EQ(r.tokens, c.tokens);
        EXPECT_FALSE(r.handoff->hasPending());
        if (c.logged) {
            EXPECT_TRUE(r.logs.contains(handoffLogCategory, LogLevel::info, c.logged)) << c.logged;
        }

        // The token is withdrawn from the page only after a hand-off with authority, 130 s on.
        r.queue.advance(r.clock, tokenWithdrawalDelay - 3);
        // An open with authority came at 0.25 s, and the clock has since moved by 1 s and by the
        // delay less 3 s. Of the 130 s, 128 are over, so the withdrawal must still be ahead.
        EXPECT_TRUE(r.withdrawn.empty());
        // Now 131 s have passed since the hand-off, one more than needed.
        r.queue.advance(r.clock, 3);
        EXPECT_EQ(r.withdrawn,
                  c.opened ? std::vector<std::string>{tokenFor(nonce)} : std::vector<std::string>{});
        // A late answer finds nothing to act on.
        r.captured(0x1a2b);
        // A refusal is tried as well as an acceptance, since either could set off another open if
        // the ended hand-off were still listening.
        r.captured(0);
        r.queue.runPending();
        EXPECT_EQ(r.opens.size(), 1u);
    }
}

TEST(CloseHandoff, ANewerClickSupersedesTheOlder) {
    HandoffRig r;
    r.click(5);
    r.queue.runPending();
    r.clock.set(0.5);
    // The newer request has to count as the last one issued, or its own capture would be taken for
    // outdated.
    r.lastIssued = 6;
    r.click(6);
    EXPECT_TRUE(r.logs.contains(handoffLogCategory, LogLevel::info,
                                "handoff superseded by a newer click (request 5)"));
    // The cancel for the first nonce is posted within the second click itself, before the queue
    // runs again.
    EXPECT_EQ(r.posted(Kind::cancel), (std::vector<Posted>{{Kind::cancel, 0x1a2b}}));
    r.queue.runPending();
    // The first click's time-out is gone; the second's runs from its own click.
    r.queue.advance(r.clock, 0.9);
    // The clock stands at 1.4 s. The first time-out would have fired at 1.0, and the second is due
    // at 0.5 + 1.0 = 1.5, so nothing may have opened yet.
    EXPECT_TRUE(r.opens.empty());
    r.captured(0x1a2b);
    r.queue.runPending();
    EXPECT_TRUE(r.opens.empty()) << "the first nonce's answer is not the pending one";
    r.captured(0x3c4d);
    r.queue.runPending();
    // The superseded click gets no open of its own, not even one without authority; the single
    // open belongs to request 6.
    EXPECT_EQ(r.opens, (std::vector<std::optional<std::uint32_t>>{0x3c4du}));
    EXPECT_EQ(r.openRequests, std::vector<std::uint64_t>{6});
    // There is no "" between the two: the second token takes the place of the first without a
    // clearing call.
    EXPECT_EQ(r.tokens, (std::vector<std::string>{tokenFor(0x1a2b), tokenFor(0x3c4d)}));
}

// An alive from a helper started for another reason sends the capture even
// before the page holds the token; it is sent only once.
TEST(CloseHandoff, AnAliveBeforeTheTokenSendsTheCaptureOnce) {
    HandoffRig r;
    r.helperRunning = false;
    r.click();
    // The queue has not run since the click, so the page's completion is still waiting when this
    // signal is posted.
    r.signals->post(Kind::alive, 0);
    r.queue.runPending();
    EXPECT_EQ(r.posted(Kind::capture).size(), 1u);
    EXPECT_EQ(r.launches, 1) << "the page's completion still asks for the helper";
    r.signals->post(Kind::alive, 0);
    r.queue.runPending();
    // The second alive finds the capture already sent and must not repeat it.
    EXPECT_EQ(r.posted(Kind::capture).size(), 1u);
}

} // namespace
} // namespace velloc::preview::test
