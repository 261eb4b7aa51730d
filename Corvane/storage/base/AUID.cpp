/*
 * Converts the two identifiers between stored bytes and text. An AUID's text writes the first
 * three GUID groups in the reverse of their stored byte order, so parsing and printing apply the
 * same byte permutation, which undoes itself. Both MobID text forms take their digits from one
 * shared helper and so agree digit for digit. The canonical form is made from text alone, without
 * building a MobID, and keeps the digits in written order, so it can be compared with urnHex().
 */
#include "Corvane/storage/base/AUID.h"

#include "Corvane/storage/base/AAFPropertyError.h"
#include "Corvane/storage/base/AsciiText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace corvane {

AUID AUID::fromData(ByteView data) {
    if (data.size() != 16)
        throw AAFPropertyError::badLength(16, static_cast<std::int64_t>(data.size()), "AUID");
    // u64le does not check bounds, so the length test has to come first. Stored bytes 01 02
    // followed by zeros give lo = 0x0201.
    return AUID{u64le(data, 0), u64le(data, 8)};
}

AUID AUID::fromString(std::string_view text) {
    // The prefixes are matched in lower case and in this order, so "urn:uuid:" loses both parts.
    // Any prefix left over stays in the text and fails the checks below.
    if (text.starts_with("urn:"))
        text.remove_prefix(4);
    if (text.starts_with("uuid:"))
        text.remove_prefix(5);
    std::string cleaned;
    cleaned.reserve(text.size());
    for (char c : text)
        if (c != '{' && c != '}' && c != '-')
            cleaned.push_back(c);
    // Only braces and hyphens were dropped, so a space still counts here or fails as a digit. The
    // exact length also keeps the index 2 * i + 1 below within the text.
    if (cleaned.size() != 32)
        throw AAFPropertyError::invalidHex(cleaned);
    std::uint8_t a[16];
    for (int i = 0; i < 16; ++i) {
        int h = hexDigitValue(cleaned[2 * i]), l = hexDigitValue(cleaned[2 * i + 1]);
        if (h < 0 || l < 0)
            throw AAFPropertyError::invalidHex(cleaned);
        a[i] = static_cast<std::uint8_t>(h * 16 + l);
    }
    // Text order to stored order: "00112233-4455-6677-..." is stored as 33 22 11 00 55 44 77 66,
    // which makes lo 0x6677445500112233. The last eight bytes keep their order.
    const std::uint8_t stored[16] = {a[3], a[2], a[1],  a[0],  a[5],  a[4],  a[7],  a[6],
                                     a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15]};
    return fromData(ByteView(stored, 16));
}

std::array<std::uint8_t, 16> AUID::bytesLE() const {
    std::array<std::uint8_t, 16> out{};
    // Shifting takes the bytes out by value, so the result does not depend on the host's byte
    // order.
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<std::uint8_t>(lo >> (8 * i));
        out[8 + i] = static_cast<std::uint8_t>(hi >> (8 * i));
    }
    return out;
}

std::string AUID::description() const {
    auto b = bytesLE();
    const std::uint8_t ordered[16] = {b[3], b[2], b[1],  b[0],  b[5],  b[4],  b[7],  b[6],
                                      b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
    std::string hex = hexLowercase(ByteView(ordered, 16));
    // Cuts the 32 digits into groups of 8, 4, 4, 4 and 12.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
           "-" + hex.substr(20);
}

AUID auidConstant(std::string_view text) {
    try {
        return AUID::fromString(text);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "corvane: built-in AUID constant does not parse: %s\n", e.what());
        std::abort();
    }
}

MobID MobID::fromBytes(ByteView bytes) {
    if (bytes.size() != 32)
        throw AAFPropertyError::badLength(32, static_cast<std::int64_t>(bytes.size()), "MobID");
    MobID m;
    for (std::size_t i = 0; i < 32; ++i)
        m.bytes_[i] = bytes[i];
    return m;
}

namespace {
// The 64 hex digits of a MobID in the order its URN writes its bytes: four
// bytes to a group, eight groups.
void urnDigits(const std::array<std::uint8_t, 32> &b, char *out) {
    // Bytes 16-19 are written reversed and bytes 20-23 swapped in pairs: stored 44 33 22 11 at
    // 16-19 prints as "11223344".
    static constexpr int normal[8][4] = {{0, 1, 2, 3},     {4, 5, 6, 7},     {8, 9, 10, 11},
                                         {12, 13, 14, 15}, {19, 18, 17, 16}, {21, 20, 23, 22},
                                         {24, 25, 26, 27}, {28, 29, 30, 31}};
    // The same groups with the two halves of the last 16 bytes exchanged, so bytes 24-31 are
    // written before bytes 16-23.
    static constexpr int swapped[8][4] = {{0, 1, 2, 3},     {4, 5, 6, 7},     {8, 9, 10, 11},
                                          {12, 13, 14, 15}, {24, 25, 26, 27}, {28, 29, 30, 31},
                                          {19, 18, 17, 16}, {21, 20, 23, 22}};
    // Material numbers made from a SMPTE label keep the label first.
    bool labelFirst = b[11] == 0x00 && b[24] == 0x06 && b[25] == 0x0e && b[26] == 0x2b && b[27] == 0x34 &&
                      b[28] == 0x7f && b[29] == 0x7f;
    const auto &order = labelFirst ? swapped : normal;
    static constexpr char digits[] = "0123456789abcdef";
    for (int g = 0; g < 8; ++g)
        for (int i = 0; i < 4; ++i) {
            // The loops write exactly 64 characters and no terminator, so `out` must have room for
            // 64.
            const std::uint8_t byte = b[order[g][i]];
            *out++ = digits[byte >> 4];
            *out++ = digits[byte & 0xF];
        }
}
} // namespace

std::string MobID::urn() const {
    static constexpr std::string_view prefix = "urn:smpte:umid:";
    char digits[64];
    urnDigits(bytes_, digits);
    // The prefix, then the groups of eight digits with a dot between them.
    std::string out(prefix.size() + 64 + 7, '.');
    // The string is already filled with dots, so only the other characters are copied. The prefix
    // has 15 characters and group g starts at 15 + 9 * g: group 1 starts at 24 and leaves the dot
    // at 23.
    std::copy(prefix.begin(), prefix.end(), out.begin());
    for (std::size_t g = 0; g < 8; ++g)
        std::copy(digits + 8 * g, digits + 8 * g + 8, out.begin() + prefix.size() + 9 * g);
    return out;
}

std::string MobID::urnHex() const {
    std::string out(64, '0');
    urnDigits(bytes_, out.data());
    return out;
}

std::optional<std::string> canonicalMobIDHex(const std::optional<std::string> &text) {
    if (!text)
        return std::nullopt;
    std::string_view s = *text;
    std::size_t start = 0;
    // The longer "urn:smpte:umid:" must be tried before "urn:smpte:". Otherwise "umid:" would stay
    // in the text and its "d" would count as a hex digit.
    for (std::string_view prefix : {std::string_view("urn:smpte:umid:"), std::string_view("urn:x-aaf:mobid:"),
                                    std::string_view("urn:smpte:")}) {
        if (startsWithCaseless(s, prefix)) {
            start = prefix.size();
            break;
        }
    }
    // The digits gather in a fixed buffer: the text is made once, at its end.
    char out[64];
    std::size_t n = 0;
    for (std::size_t i = start; i < s.size(); ++i) {
        char c = s[i];
        // Without this the zero of "0x" would be gathered as a digit. "0x06" adds only "06".
        if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
            ++i;
            continue;
        }
        char digit;
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
            digit = c;
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<char>(c - 'A' + 'a');
        else
            continue;
        // Tested before the write, so the buffer is never overrun.
        if (n == sizeof out) // a 65th digit
            return std::nullopt;
        out[n++] = digit;
    }
    if (n != sizeof out)
        return std::nullopt;
    return std::string(out, n);
}

} // namespace corvane
