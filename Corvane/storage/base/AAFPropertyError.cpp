/*
 * Builds the property errors, each pairing a readable description with the raw numbers and text
 * that callers can query. Slots a kind does not use are filled with 0 or an empty string.
 */
#include "Corvane/storage/base/AAFPropertyError.h"

#include <cstdio>

namespace corvane {

namespace {
// Gives lower-case digits without prefix or leading zeros, so 10 becomes "a"; callers add the 0x
// themselves.
std::string hexNoPad(unsigned value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", value);
    return buf;
}
} // namespace

AAFPropertyError AAFPropertyError::truncatedStream(std::int64_t needed, std::int64_t available) {
    return AAFPropertyError(Kind::truncatedStream,
                            "property stream truncated: needed " + std::to_string(needed) + " bytes, have " +
                                std::to_string(available),
                            needed, available, {});
}

AAFPropertyError AAFPropertyError::badPropertyHeader(std::uint8_t byteOrder) {
    return AAFPropertyError(Kind::badPropertyHeader,
                            "property stream has unexpected byte_order=0x" + hexNoPad(byteOrder) +
                                "; only little-endian (0x4c) is supported",
                            byteOrder, 0, {});
}

AAFPropertyError AAFPropertyError::badLength(std::int64_t expected, std::int64_t got, std::string kind) {
    // The description is finished before kind is moved into the error, since a moved-from string
    // could no longer be relied on for the text. For "AUID", 16 and 12 it reads "AUID: expected 16
    // bytes, got 12".
    std::string d = kind + ": expected " + std::to_string(expected) + " bytes, got " + std::to_string(got);
    return AAFPropertyError(Kind::badLength, std::move(d), expected, got, std::move(kind));
}

AAFPropertyError AAFPropertyError::invalidHex(std::string text) {
    std::string d = "invalid AUID hex: " + text;
    return AAFPropertyError(Kind::invalidHex, std::move(d), 0, 0, std::move(text));
}

AAFPropertyError AAFPropertyError::unknownFormat(std::uint16_t value) {
    return AAFPropertyError(Kind::unknownFormat, "unknown property storage format byte 0x" + hexNoPad(value),
                            value, 0, {});
}

AAFPropertyError AAFPropertyError::unsupportedStreamPath(std::string path) {
    // Copies path into the message first, because the next statement moves it away.
    std::string d = "stream not found or not readable: " + path;
    return AAFPropertyError(Kind::unsupportedStreamPath, std::move(d), 0, 0, std::move(path));
}

} // namespace corvane
