#pragma once
// Untrusted images are decoded in a child process, the logo decode helper,
// under limits that no decoder inside it can exceed: an address-space limit,
// a processor-time limit and a wall-clock deadline after which it is killed.
// An image that makes a decoder run for minutes or allocate gigabytes (a
// filter with a thousand octaves, forms nested a million times deep, a
// 20,000-pixel-square image in a small PDF) then ends as an unreadable image
// in a bounded time, and a crash inside a decoder ends only the child.
#include "Velloc/settings/Branding.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace velloc::settings::Branding {

// Stops a decode that is running: the child is killed and the decode gives
// `unreadableImage` at once. Shared between the thread that decodes and the
// owner that may give up on it (a Settings window being closed).
class LogoDecodeCancel {
  public:
    LogoDecodeCancel();
    ~LogoDecodeCancel();
    LogoDecodeCancel(const LogoDecodeCancel &) = delete;
    LogoDecodeCancel &operator=(const LogoDecodeCancel &) = delete;

    // Safe from any thread, any number of times.
    void cancel();
    bool cancelled() const { return cancelled_.load(); }
    // Becomes readable once cancelled; for the decode's wait.
    int wakeDescriptor() const { return wake_; }

  private:
    std::atomic<bool> cancelled_{false};
    int wake_ = -1;
};

// The bounds of one decode. The deadline leaves room within two seconds for
// starting the helper and encoding the result; the address space holds the
// largest image the decoders may allocate (24 megapixels, 96 MiB) several
// times over, with the libraries the helper maps.
struct LogoDecodeLimits {
    std::chrono::milliseconds deadline{1500};
    std::uint64_t addressSpaceBytes = 512ull * 1024 * 1024;
    unsigned processorSeconds = 2;
};
inline constexpr LogoDecodeLimits defaultLogoDecodeLimits{};

// The bounds for an image whose header declares `pixels` (0 for drawings and
// for a size not read): a large photograph is shrunk row by row, which takes
// time in proportion to its pixels (a second for some 10 megapixels), so a
// bitmap gets that on top of the default deadline. The declared size was
// checked against the import's pixel limit first, so this too is bounded.
LogoDecodeLimits logoDecodeLimitsFor(std::uint64_t pixels);

// The decode helper's exit statuses; any other end is an unreadable image.
inline constexpr int logoDecodeOK = 0;
inline constexpr int logoDecodeUnreadable = 10;
inline constexpr int logoDecodeTooLarge = 11;
inline constexpr int logoDecodeEncodingFailed = 12;
inline constexpr int logoDecodeImageTooLarge = 13;
// Not a status of the helper's own: the child that was to become the helper
// could not close this program's descriptors, and ended before it started.
inline constexpr int logoDecodeDescriptorsLeftOpen = 125;

// Decodes the image read from `input` (a descriptor positioned at the file's
// first byte) in the helper, within `limits`.
Result<std::vector<std::uint8_t>>
decodeLogoInHelper(int input, const LogoDecodeCancel *cancel,
                   const LogoDecodeLimits &limits = defaultLogoDecodeLimits);

// The helper program: the one beside the running program, else the installed
// one. Tests and benchmarks whose programs live elsewhere name it.
std::filesystem::path logoDecodeHelper();
void setLogoDecodeHelperForTesting(std::optional<std::filesystem::path> program);

// How the child closes this program's descriptors before it becomes the
// helper: close_range, or, where the kernel lacks it or a filter refuses it,
// each descriptor the process's descriptor folder lists. When neither works
// the helper is not started and the import fails. Tests take close_range
// away, or name a folder that is not there, to see the fallback and the
// refusal.
struct DescriptorClosing {
    bool closeRangeMissing = false;
    std::filesystem::path descriptorFolder = "/proc/self/fd";
};
void setDescriptorClosingForTesting(std::optional<DescriptorClosing> closing);

} // namespace velloc::settings::Branding
