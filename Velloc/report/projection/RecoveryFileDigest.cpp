// The file evidence of a recovery report: its size and its SHA-256.
#include "Velloc/report/projection/RecoveryReportBuilder.h"

#include "Corvane/storage/base/UniqueFd.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velloc {

namespace {

struct DigestContextFree {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

bool hashableSize(std::int64_t size) {
    return size >= 1 && size <= RecoveryReportBuilder::maxHashedFileBytes;
}

} // namespace

std::optional<std::string> RecoveryReportBuilder::sha256HexOfFile(const std::filesystem::path &file,
                                                                  std::int64_t expectedSize) {
    if (!hashableSize(expectedSize))
        return std::nullopt;
    // Non-blocking, so that opening a FIFO or a device never waits; whatever
    // was opened is read only once fstat has shown a regular file.
    // Closed on every path out; a failed close changes nothing.
    const corvane::UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!descriptor)
        return std::nullopt;
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const std::int64_t size = static_cast<std::int64_t>(status.st_size);
    if (!hashableSize(size) || size != expectedSize)
        return std::nullopt;

    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    const std::size_t bufferBytes = std::min<std::size_t>(hashChunkBytes, static_cast<std::size_t>(size) + 1);
    auto buffer = std::make_unique<unsigned char[]>(bufferBytes);
    std::int64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(descriptor.get(), buffer.get(), bufferBytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        // A file that grows while it is read is not the file that was measured.
        if (n > expectedSize - total)
            return std::nullopt;
        total += n;
        if (EVP_DigestUpdate(context.get(), buffer.get(), static_cast<std::size_t>(n)) != 1)
            return std::nullopt;
    }
    if (total != expectedSize)
        return std::nullopt;
    std::array<std::uint8_t, 32> digest{};
    unsigned int digestLength = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &digestLength) != 1 || digestLength != digest.size())
        return std::nullopt;
    std::string hex;
    hex.reserve(64);
    for (const std::string &byte : hexDigest(digest))
        hex += byte;
    return hex;
}

std::vector<std::string> RecoveryReportBuilder::hexDigest(const std::array<std::uint8_t, 32> &digest) {
    std::vector<std::string> out;
    out.reserve(digest.size());
    for (std::uint8_t byte : digest) {
        char text[3];
        std::snprintf(text, sizeof text, "%02x", byte);
        out.emplace_back(text);
    }
    return out;
}

std::int64_t RecoveryReportBuilder::fileSizeOnDisk(const std::filesystem::path &file,
                                                   std::int64_t sourceSizeBytes) {
    if (sourceSizeBytes >= 0)
        return sourceSizeBytes;
    // stat, not lstat: the size of the bytes a reader of the path gets.
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || status.st_size < 0)
        return 0;
    return static_cast<std::int64_t>(status.st_size);
}

} // namespace velloc
