// velloc-handoff-probe: the close helper's check of the application's report
// window, run once against the live AT-SPI bus, for the hand-off end-to-end
// test.
//
//   velloc-handoff-probe PID FILE NONCE [SECONDS]
//   velloc-handoff-probe --frontmost PID SECONDS
//   velloc-handoff-probe --post-ready STATE
//
// Checks that the focused window of process PID shows the report of FILE (an
// absolute path) carrying the close token of NONCE (hexadecimal) for that
// file, as the helper does before it presses; retries for up to SECONDS
// (default 0) until it does. Prints "shows" or "failure: " and the reason;
// exits 0 only when the window shows it, 2 on bad arguments.
//
// With --frontmost, waits up to SECONDS until the application the helper sees
// in front is process PID; exits 0 once it is, else 1 and prints the one in
// front. With --post-ready, posts the ready signal with the 64-bit STATE
// (decimal) through the runtime folder.
#include "platform/MainQueue.h"
#include "quicklook-close/CloseProtocol.h"
#include "quicklook-close/RuntimeSignals.h"
#include "quicklook-helper/PreviewCapture.h"
#include "quicklook-helper/atspi/AtspiAccessibility.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

using namespace velloc;

namespace {

std::optional<std::int32_t> parsePID(std::string_view text) {
    std::int32_t pid = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || end != text.data() + text.size() || pid < 1)
        return std::nullopt;
    return pid;
}

std::optional<double> parseSeconds(std::string_view text) {
    int seconds = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || seconds < 0 || seconds > 60)
        return std::nullopt;
    return seconds;
}

} // namespace

int usage() {
    std::fprintf(stderr, "usage: velloc-handoff-probe PID /ABSOLUTE/FILE.aaf NONCE [SECONDS 0-60]\n"
                         "       velloc-handoff-probe --frontmost PID SECONDS\n"
                         "       velloc-handoff-probe --post-ready STATE\n");
    return 2;
}

int waitForFrontmost(std::int32_t pid, double seconds) {
    platform::SteadyClock clock;
    helper::AtspiAccessibility ax;
    const double deadline = clock.now() + seconds;
    auto front = ax.frontmostApplication();
    while (!(front && front->pid == pid) && clock.now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        front = ax.frontmostApplication();
    }
    if (front && front->pid == pid)
        return 0;
    std::printf("in front: %s\n",
                front ? (front->bundleIdentifier + "[" + std::to_string(front->pid) + "]").c_str() : "none");
    return 1;
}

int main(int argc, char **argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--post-ready") {
        // A ready signal as a replay would send it, with the state given.
        std::uint64_t state = 0;
        const std::string_view text = argv[2];
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), state);
        if (error != std::errc() || end != text.data() + text.size())
            return usage();
        auto transport = DarwinSignal::RuntimeSignalTransport::create();
        return transport && transport->post(DarwinSignal::Kind::ready, state) ? 0 : 1;
    }
    if (argc == 4 && std::string_view(argv[1]) == "--frontmost") {
        const std::int32_t pid = parsePID(argv[2]).value_or(0);
        const double seconds = parseSeconds(argv[3]).value_or(-1);
        if (pid < 1 || seconds < 0)
            return usage();
        return waitForFrontmost(pid, seconds);
    }
    if (argc < 4 || argc > 5)
        return usage();
    const std::int32_t pid = parsePID(argv[1]).value_or(0);
    const std::filesystem::path file = argv[2];
    const std::uint32_t nonce = QuickLookClose::parseHexNonce(argv[3]).value_or(0);
    const double seconds = argc == 5 ? parseSeconds(argv[4]).value_or(-1) : 0;
    if (pid < 1 || !file.is_absolute() || nonce == 0 || seconds < 0)
        return usage();
    const std::string token = QuickLookClose::makeCloseToken(nonce, QuickLookClose::standardizedPath(file));
    platform::SteadyClock clock;
    helper::AtspiAccessibility ax;
    helper::PreviewCapture capture(ax, clock);
    const double deadline = clock.now() + seconds;
    helper::ReportCheck check = capture.verifyAppReportWindow(pid, file.filename().string(), token);
    while (!check.shows && clock.now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        check = capture.verifyAppReportWindow(pid, file.filename().string(), token);
    }
    if (check.shows)
        std::printf("shows\n");
    else
        std::printf("failure: %s\n", check.failure.c_str());
    return check.shows ? 0 : 1;
}
