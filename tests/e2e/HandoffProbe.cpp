// velloc-handoff-probe: the close helper's check of the application's report
// window, run once against the live AT-SPI bus, for the hand-off end-to-end
// test.
//
//   velloc-handoff-probe PID FILE NONCE [SECONDS]
//
// Checks that the focused window of process PID shows the report of FILE (an
// absolute path) carrying the close token of NONCE (hexadecimal) for that
// file, as the helper does before it presses; retries for up to SECONDS
// (default 0) until it does. Prints "shows" or "failure: " and the reason;
// exits 0 only when the window shows it, 2 on bad arguments.
#include "platform/MainQueue.h"
#include "quicklook-close/CloseProtocol.h"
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
    std::fprintf(stderr, "usage: velloc-handoff-probe PID /ABSOLUTE/FILE.aaf NONCE [SECONDS 0-60]\n");
    return 2;
}

int main(int argc, char **argv) {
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
