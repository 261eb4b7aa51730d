#include "Corvane/mxf/KLVReader.h"

#include <array>
#include <limits>

namespace corvane {

namespace {

// The leading bytes of a universal label; byte 7, the registry version, is
// passed over.
template <std::size_t N>
bool matchesLabel(ByteView bytes, std::int64_t offset, const std::array<std::uint8_t, N> &prefix) {
    static_assert(N > 8 && N <= 16);
    if (offset < 0 || !fits(bytes.size(), static_cast<std::uint64_t>(offset), 16))
        return false;
    const auto o = static_cast<std::size_t>(offset);
    for (std::size_t i = 0; i < N; ++i)
        if (i != 7 && bytes[o + i] != prefix[i])
            return false;
    return true;
}

} // namespace

BERLength readBERLength(ByteView bytes, std::int64_t offset) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= bytes.size())
        return {};
    const auto o = static_cast<std::size_t>(offset);
    const std::uint8_t first = bytes[o];
    if (first < 0x80)
        return {BERStatus::ok, first, 1};
    const int count = first & 0x7F;
    if (count == 0)
        return {BERStatus::indefinite, 0, 1};
    if (count > 8)
        return {BERStatus::overlong, 0, 0};
    if (!fits(bytes.size(), o + 1, static_cast<std::uint64_t>(count)))
        return {BERStatus::cut, 0, 0};
    std::uint64_t value = 0;
    for (int k = 0; k < count; ++k)
        value = value << 8 | bytes[o + 1 + static_cast<std::size_t>(k)];
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return {BERStatus::tooLarge, 0, 0};
    return {BERStatus::ok, static_cast<std::int64_t>(value), count + 1};
}

bool isPartitionPackKey(ByteView bytes, std::int64_t offset) {
    static constexpr std::array<std::uint8_t, 13> prefix{0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01,
                                                         0x01, 0x0d, 0x01, 0x02, 0x01, 0x01};
    // Byte 13: 2 header, 3 body, 4 footer.
    return matchesLabel(bytes, offset, prefix) && bytes[static_cast<std::size_t>(offset) + 13] >= 0x02 &&
           bytes[static_cast<std::size_t>(offset) + 13] <= 0x04;
}

bool isEssenceElementKey(ByteView bytes, std::int64_t offset) {
    static constexpr std::array<std::uint8_t, 12> prefix{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02,
                                                         0x01, 0x01, 0x0d, 0x01, 0x03, 0x01};
    return matchesLabel(bytes, offset, prefix);
}

} // namespace corvane
