#include "Corvane/storage/base/UTF8.h"

#include <cstddef>
#include <cstring>

namespace corvane {

namespace {

// The table of well-formed byte sequences in the Unicode standard, by the
// lead byte: the length, and the allowed range of the second byte (the
// others run from 0x80 to 0xBF). Length 0 for a byte no sequence starts with.
struct SequenceShape {
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

SequenceShape shapeOf(unsigned char lead) {
    if (lead < 0x80)
        return {1, 0, 0};
    if (lead >= 0xC2 && lead <= 0xDF)
        return {2, 0x80, 0xBF};
    if (lead >= 0xE0 && lead <= 0xEF)
        return {3, static_cast<unsigned char>(lead == 0xE0 ? 0xA0 : 0x80),
                static_cast<unsigned char>(lead == 0xED ? 0x9F : 0xBF)};
    if (lead >= 0xF0 && lead <= 0xF4)
        return {4, static_cast<unsigned char>(lead == 0xF0 ? 0x90 : 0x80),
                static_cast<unsigned char>(lead == 0xF4 ? 0x8F : 0xBF)};
    return {};
}

// How many bytes from `i` follow the shape of the sequence their lead byte
// starts, up to its length.
std::size_t fittingBytes(std::string_view bytes, std::size_t i, const SequenceShape &shape) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    std::size_t k = i + 1;
    if (k < bytes.size() && at(k) >= shape.low && at(k) <= shape.high) {
        ++k;
        while (k < bytes.size() && k - i < shape.length && at(k) >= 0x80 && at(k) <= 0xBF)
            ++k;
    }
    return k - i;
}

} // namespace

std::size_t wellFormedSequenceLength(std::string_view bytes, std::size_t i) {
    const SequenceShape shape = shapeOf(static_cast<unsigned char>(bytes[i]));
    if (shape.length <= 1)
        return shape.length;
    return fittingBytes(bytes, i, shape) == shape.length ? shape.length : 0;
}

std::size_t illFormedPartLength(std::string_view bytes, std::size_t i) {
    const SequenceShape shape = shapeOf(static_cast<unsigned char>(bytes[i]));
    return shape.length <= 1 ? 1 : fittingBytes(bytes, i, shape);
}

bool isValidUTF8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // Names and times are nearly all ASCII: eight bytes at a time while they are.
        if (bytes.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, sizeof word);
            if (allASCII(word)) {
                i += 8;
                continue;
            }
        }
        const std::size_t length = wellFormedSequenceLength(bytes, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string validUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = wellFormedSequenceLength(bytes, i);
        if (length == 0) {
            out += "\uFFFD";
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

} // namespace corvane
