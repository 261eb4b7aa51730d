/*
 * Parses the fixed-length header that opens a DNX frame, works out the frame's coded size and cuts
 * a buffer of back-to-back frames. frameRanges runs parseHeader at each frame start, parseHeader
 * checks prefix, bit depth and the 4:4:4 flag before it asks frameSize, and the size found gives
 * the next start. Damaged or unsupported headers end in a DNXFrameError, while cid and frameSize
 * answer with none. The lookup tables are function-local statics, built on first use and constant
 * afterwards.
 */
#include "Corvane/mxf/DNXFrames.h"
#include "Corvane/storage/base/AsciiText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

namespace corvane {

// The text is built here, once, so that what() can be noexcept and hand out a pointer that lives
// as long as the error object.
DNXFrameError::DNXFrameError(Kind kind, std::uint64_t value) : kind_(kind), value_(value) {
    switch (kind) {
    case Kind::headerTooShort:
        text_ = "DNX header too short: got " + std::to_string(value) + " bytes";
        break;
    case Kind::unknownPrefix: {
        // Room for "0x", at most 16 hex digits and the terminating NUL.
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%012llx", static_cast<unsigned long long>(value));
        text_ = std::string("unknown DNX header prefix ") + hex;
        break;
    }
    case Kind::unknownBitDepth:
        text_ = "unknown DNX bit depth code " + std::to_string(value);
        break;
    case Kind::unsupported444:
        text_ = "DNX 4:4:4 frames are not supported";
        break;
    }
}

namespace DNXFrames {

namespace {

// Bytes per frame for the IDs whose size does not depend on the dimensions.
const std::map<int, std::int64_t> &fixedSizes() {
    static const std::map<int, std::int64_t> sizes = {
        {1235, 917504}, {1237, 606208},  {1238, 917504}, {1241, 917504}, {1242, 606208},
        {1243, 917504}, {1244, 606208},  {1250, 458752}, {1251, 458752}, {1252, 303104},
        {1253, 188416}, {1256, 1835008}, {1258, 212992}, {1259, 417792}, {1260, 835584},
    };
    return sizes;
}

// A numerator and a denominator for each ID: frameSize multiplies the count of 16x16 blocks by the
// first and divides by the second.
const std::map<int, std::pair<std::int64_t, std::int64_t>> &macroblockFactors() {
    static const std::map<int, std::pair<std::int64_t, std::int64_t>> factors = {
        {1270, {57344, 255}}, {1271, {28672, 255}}, {1272, {28672, 255}},
        {1273, {18944, 255}}, {1274, {5888, 255}},
    };
    return factors;
}

// The one 4:4:4 compression that frames are read for.
constexpr int dnxhr444CID = 1270;

// Packs bytes 0 to 4 into the upper 40 bits of a 48-bit value and leaves the lowest byte zero.
// Byte 5 stays out because it holds the interlace flag, which must not affect the prefix check.
// The caller must have made sure of five bytes.
std::uint64_t prefixOf(ByteView b) {
    std::uint64_t p = 0;
    for (int i = 0; i < 5; ++i)
        p = p << 8 | b[i];
    return p << 8;
}

} // namespace

const std::map<int, std::string> &compressionAUIDsByCID() {
    static const std::map<int, std::string> labels = {
        {1235, "04010202-7101-0000-060e-2b340401010a"}, {1236, "04010202-7102-0000-060e-2b340401010a"},
        {1237, "04010202-7103-0000-060e-2b340401010a"}, {1238, "04010202-7104-0000-060e-2b340401010a"},
        {1241, "04010202-7107-0000-060e-2b340401010a"}, {1242, "04010202-7108-0000-060e-2b340401010a"},
        {1243, "04010202-7109-0000-060e-2b340401010a"}, {1244, "04010202-710a-0000-060e-2b340401010a"},
        {1250, "04010202-7110-0000-060e-2b340401010a"}, {1251, "04010202-7111-0000-060e-2b340401010a"},
        {1252, "04010202-7112-0000-060e-2b340401010a"}, {1253, "04010202-7113-0000-060e-2b340401010a"},
        {1256, "04010202-7116-0000-060e-2b340401010a"}, {1257, "04010202-7117-0000-060e-2b340401010a"},
        {1258, "04010202-7118-0000-060e-2b340401010a"}, {1259, "04010202-7119-0000-060e-2b340401010a"},
        {1260, "04010202-711a-0000-060e-2b340401010a"}, {1270, "04010202-7124-0000-060e-2b340401010d"},
        {1271, "04010202-7125-0000-060e-2b340401010d"}, {1272, "04010202-7126-0000-060e-2b340401010d"},
        {1273, "04010202-7127-0000-060e-2b340401010d"}, {1274, "04010202-7128-0000-060e-2b340401010d"},
    };
    return labels;
}

std::optional<int> cid(std::string_view compressionAUID) {
    const std::string lower = lowercasedASCII(compressionAUID);
    // The last two digits spell the label's version byte, which does not
    // change what the label names: writers put 0x0a where the table has 0x0d
    // and the other way round. Everything before it must match.
    const auto sameBeforeVersion = [&](const std::string &text) {
        return lower.size() == text.size() &&
               lower.compare(0, text.size() - 2, text, 0, text.size() - 2) == 0;
    };
    // An exact text wins over one that differs in version; the second pass runs only when this one
    // finds nothing.
    for (const auto &[id, text] : compressionAUIDsByCID())
        if (text == lower)
            return id;
    for (const auto &[id, text] : compressionAUIDsByCID())
        if (sameBeforeVersion(text))
            return id;
    return std::nullopt;
}

bool isValidPrefix(std::uint64_t p) {
    if (p == 0x000002800100)
        return true;
    // The middle 16 bits may vary from 0x0280 to 0x2170 in steps of 4, with the top 16 bits zero
    // and the low 16 bits 0x0300. So 0x000002800300 passes, while 0x000002820300 fails on the
    // 0x30000 mask.
    return (p & 0xFFFF0000FFFF) == 0x0300 && p >= 0x02800000 && p <= 0x2170FFFF && (p & 0x30000) == 0;
}

std::optional<std::int64_t> frameSize(int compressionID, std::optional<std::int64_t> width,
                                      std::optional<std::int64_t> height) {
    if (auto it = fixedSizes().find(compressionID); it != fixedSizes().end())
        return it->second;
    // IDs 1236 and 1257 have a label but stand in neither size table, so they give none here.
    auto f = macroblockFactors().find(compressionID);
    if (f == macroblockFactors().end() || !width || !height || *width < 0 || *height < 0)
        return std::nullopt;
    // For ID 1272 at 1920x1080: 120 x 68 = 8160 blocks, times 28672 / 255 = 917504; adding 2048
    // gives 919552, which is cut down to 224 x 4096 = 917504. The 2048 makes the final cut round
    // to the nearest 4096.
    std::int64_t w, h, blocks, scaled, size;
    if (__builtin_add_overflow(*width, 15, &w) || __builtin_add_overflow(*height, 15, &h) ||
        __builtin_mul_overflow(w / 16, h / 16, &blocks) ||
        __builtin_mul_overflow(blocks, f->second.first, &scaled) ||
        __builtin_add_overflow(scaled / f->second.second, 2048, &size))
        return std::nullopt;
    // Keeps 8192 as the smallest result, even for zero dimensions.
    if (size < 12288)
        return 8192;
    return size / 4096 * 4096;
}

DNXFrameHeader parseHeader(ByteView bytes) {
    if (bytes.size() < headerLength)
        throw DNXFrameError::headerTooShort(static_cast<std::int64_t>(bytes.size()));
    std::uint64_t prefix = prefixOf(bytes);
    if (!isValidPrefix(prefix))
        throw DNXFrameError::unknownPrefix(prefix);
    // The top three bits: 0x38 gives 1 (8 bits), 0x58 gives 2 (10 bits).
    int code = bytes[33] >> 5;
    if (code < 1 || code > 3)
        throw DNXFrameError::unknownBitDepth(code);
    DNXFrameHeader h;
    // The top byte is widened to unsigned first, so a value of 0x80 or more is not shifted into
    // the sign bit of an int.
    h.compressionID = static_cast<int>(static_cast<std::uint32_t>(bytes[40]) << 24 | bytes[41] << 16 |
                                       bytes[42] << 8 | bytes[43]);
    // DNxHR 444 frames carry the 4:4:4 flag and have a size in the table;
    // other frames that carry it are not read.
    if ((bytes[44] & 0x40) && h.compressionID != dnxhr444CID)
        throw DNXFrameError::unsupported444();
    h.bitDepth = code == 1 ? 8 : code == 2 ? 10 : 12;
    // Height is stored before width, both big-endian: 0x04 0x38 is 1080.
    h.height = bytes[24] << 8 | bytes[25];
    h.width = bytes[26] << 8 | bytes[27];
    h.isInterlaced = (bytes[5] & 0x02) != 0;
    h.frameSize = frameSize(h.compressionID, h.width, h.height);
    return h;
}

std::vector<DNXFrameRange> frameRanges(ByteView bytes, std::optional<std::size_t> limit) {
    std::vector<DNXFrameRange> ranges;
    std::uint64_t offset = 0;
    // The subtraction cannot wrap, since offset never passes the buffer's end. A tail shorter than
    // a header is dropped without an error, and an empty buffer gives no ranges.
    while (bytes.size() - offset >= headerLength && (!limit || ranges.size() < *limit)) {
        DNXFrameHeader h = parseHeader(bytes.subspan(offset, headerLength));
        // A size of at least one header also guarantees that offset moves on with each turn.
        if (!h.frameSize || *h.frameSize < static_cast<std::int64_t>(headerLength))
            throw DNXFrameError::unknownPrefix(0);
        std::uint64_t size = static_cast<std::uint64_t>(*h.frameSize);
        // A last frame that is cut short ends with the buffer, though its header still tells the
        // full size.
        std::uint64_t end = size > bytes.size() - offset ? bytes.size() : offset + size;
        ranges.push_back({h, offset, end});
        offset = end;
    }
    return ranges;
}

} // namespace DNXFrames

} // namespace corvane
