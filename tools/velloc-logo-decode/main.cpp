// The logo decode helper: reads an image on standard input, writes the stored
// logo's PNG on standard output, and says how the decode ended in its exit
// status. The program that starts it puts it under an address-space limit, a
// processor-time limit and a deadline first (LogoSandbox.cpp): whatever an
// image makes a decoder do, it ends here. Nobody runs it by hand.
#include "Velloc/settings/LogoImport.h"
#include "Velloc/settings/LogoSandbox.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace velloc::settings::Branding;

// Exits without running the exit handlers: nothing is left to tidy, and a
// leak checker's report would turn a decoded logo into a failure.
[[noreturn]] void finish(int status) {
    ::_exit(status);
}

bool writeAll(const std::vector<std::uint8_t> &bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(1, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += std::size_t(n);
    }
    return true;
}

} // namespace

int main() {
    std::vector<std::uint8_t> bytes;
    // A file's bytes go into one block of its size, not into blocks doubled
    // and copied as they come: a large logo then costs one pass over fresh
    // memory, well within the decode's deadline. The limit bounds the block.
    struct stat input {};
    if (::fstat(0, &input) == 0 && S_ISREG(input.st_mode) && input.st_size > 0)
        bytes.reserve(std::min<std::uint64_t>(std::uint64_t(input.st_size), maximumSourceBytes));
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            finish(logoDecodeUnreadable);
        if (n == 0)
            break;
        if (bytes.size() + std::size_t(n) > maximumSourceBytes)
            finish(logoDecodeTooLarge);
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    const auto png = normalizedPNGInThisProcess(bytes);
    if (const auto *error = std::get_if<BrandingError>(&png)) {
        switch (*error) {
        case BrandingError::fileTooLarge:
            finish(logoDecodeTooLarge);
        case BrandingError::imageTooLarge:
            finish(logoDecodeImageTooLarge);
        case BrandingError::encodingFailed:
            finish(logoDecodeEncodingFailed);
        default:
            break;
        }
        finish(logoDecodeUnreadable);
    }
    finish(writeAll(std::get<std::vector<std::uint8_t>>(png)) ? logoDecodeOK : logoDecodeUnreadable);
}
