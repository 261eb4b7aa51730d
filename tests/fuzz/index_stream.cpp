// The index-stream readers and the weak-reference decoder over arbitrary
// bytes: no read outside the buffer, no allocation beyond what the bytes can
// hold, and results consistent with the declared counts.
#include "Corvane/storage/base/CorvaneError.h"
#include "Corvane/storage/properties/IndexStream.h"

#include <cstdlib>

using namespace corvane;

namespace {

std::uint32_t count(const std::uint8_t *data, std::size_t size) {
    return size < 4 ? 0 : data[0] | (data[1] << 8) | (data[2] << 16) | (std::uint32_t(data[3]) << 24);
}

template <typename F> void expectCount(F &&read, std::uint32_t declared) {
    try {
        if (read().size() != declared)
            std::abort();
    } catch (const CorvaneError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    ByteView bytes(data, size);
    const std::uint32_t n = count(data, size);
    expectCount([&] { return IndexStream::parseVectorIndex(bytes); }, n);
    expectCount([&] { return IndexStream::parseSetIndex(bytes); }, n);
    expectCount([&] { return IndexStream::parseWeakRefArrayIndex(bytes); }, n);
    try {
        (void)IndexStream::decodeWeakReference(bytes);
    } catch (const CorvaneError &) {
    }
    return 0;
}
