// The media check's header readers over arbitrary bytes: the bytes are put in
// an anonymous in-memory file and read as the probe reads a found file, so
// WAVE, AIFF/AIFC and OP-Atom MXF headers (by their first bytes) and the BER
// lengths inside them all meet hostile input. No input may crash, hang or
// allocate beyond what the reader's limits allow; an answer that exists must
// hold numbers no real header could contradict.
#include "Corvane/mxf/KLVReader.h"
#include "Corvane/storage/base/UniqueFd.h"
#include "Velloc/media/MediaHeaderReader.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const corvane::UniqueFd fd(::memfd_create("media-header", MFD_CLOEXEC));
    if (!fd)
        return 0;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd.get(), data + written, size - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    if (written == size) {
        if (std::optional<std::int64_t> fileSize = velloc::openFileSize(fd.get())) {
            std::optional<velloc::MediaHeader> header = velloc::readMediaHeader(fd.get(), *fileSize);
            if (header && (header->declaredAudioBytes < 0 || header->payloadOffset < 0 ||
                           (header->blockAlign && *header->blockAlign < 1)))
                std::abort();
        }
    }
    const corvane::ByteView bytes(data, size);
    for (std::int64_t offset : {std::int64_t{0}, std::int64_t{16}})
        if (const corvane::BERLength length = corvane::readBERLength(bytes, offset); length.ok())
            if (length.value < 0 || length.fieldSize < 1 || length.fieldSize > 9)
                std::abort();
    return 0;
}
