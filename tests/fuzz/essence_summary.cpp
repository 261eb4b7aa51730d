// The WAVE and AIFF Summary readers over arbitrary bytes: no read outside the
// buffer, no undefined arithmetic, and facts that agree with the input.
#include "Corvane/walk/EssenceSummary.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    corvane::ByteView bytes(data, size);
    auto wave = corvane::parseRIFFFormat(bytes);
    auto aiff = corvane::parseAIFFCommon(bytes);
    // A buffer cannot start with both magics.
    if (wave && aiff)
        std::abort();
    auto timeReference = corvane::bextTimeReference(bytes);
    if (timeReference && !corvane::containsBext(bytes))
        std::abort();
    for (std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{size / 2}, std::uint64_t{size}})
        (void)corvane::extended80ToInt(bytes, offset);
    return 0;
}
