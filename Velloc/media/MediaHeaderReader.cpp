#include "Velloc/media/MediaHeaderReader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace velloc {
namespace {

using corvane::Bytes;
using corvane::ByteView;
using corvane::fits;

constexpr std::int64_t leadingByteLimit = 4096;
constexpr std::int64_t smallestHeaderFile = 16;
constexpr std::int64_t rangeOffsetLimit = 16 * 1024 * 1024;
constexpr int extraReadLimit = 12;
constexpr std::int64_t mxfMetadataLimit = 4 * 1024 * 1024;
constexpr std::int64_t mxfPartitionPackMinimum = 88;
constexpr std::int64_t mxfEssenceSlack = 64 * 1024;
constexpr std::int64_t mxfBackwardScan = 4096;
constexpr int mxfKLVLimit = 64;

std::uint16_t u16be(ByteView b, std::size_t off) {
    return static_cast<std::uint16_t>(b[off] << 8 | b[off + 1]);
}
std::uint32_t u32be(ByteView b, std::size_t off) {
    return static_cast<std::uint32_t>(u16be(b, off)) << 16 | u16be(b, off + 2);
}
std::uint64_t u64be(ByteView b, std::size_t off) {
    return static_cast<std::uint64_t>(u32be(b, off)) << 32 | u32be(b, off + 4);
}

bool hasText(ByteView b, std::size_t off, std::string_view text) {
    return fits(b.size(), off, text.size()) && std::memcmp(b.data() + off, text.data(), text.size()) == 0;
}

// Reads exactly `length` bytes at `offset`, retrying short and interrupted
// reads; positioned reads leave the descriptor's offset alone.
std::optional<Bytes> preadFully(int fd, std::int64_t offset, std::int64_t length) {
    Bytes out(static_cast<std::size_t>(length));
    std::size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(offset) + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got < out.size()) {
        out.resize(got);
        return std::nullopt;
    }
    return out;
}

// The byte after a chunk of `size` bytes whose header starts at `offset`;
// chunks are padded to even length. None when it does not move forward.
std::optional<std::int64_t> nextChunkOffset(std::int64_t offset, std::uint32_t size) {
    std::int64_t next;
    if (__builtin_add_overflow(offset, std::int64_t{8} + size + (size & 1), &next) || next <= offset)
        return std::nullopt;
    return next;
}

// What a RIFF or FORM container declares when the file ends before its audio
// chunk: the size in bytes 4-7 covers everything after those 8 bytes, so the
// file must reach that far. Taken as a payload from the form type's end to
// the declared end, with no frame size (nothing can be measured in it); none
// unless the file stops short of that end, which is the only case where it
// tells something.
std::optional<MediaHeader> declaredByContainer(const MediaHeaderReader &reader, std::uint32_t containerSize) {
    const std::int64_t declaredEnd = std::int64_t{containerSize} + 8;
    if (reader.fileSize >= declaredEnd)
        return std::nullopt;
    return MediaHeader{
        .declaredAudioBytes = declaredEnd - 12, .payloadOffset = 12, .blockAlign = std::nullopt};
}

// The chunk header at `offset` lies past the end of the file: the file was
// cut before the walk reached its audio.
bool endsBefore(const MediaHeaderReader &reader, std::int64_t offset) {
    return offset > reader.fileSize - 8;
}

// Bytes per sample frame from the channel count and the sample size in bits;
// none when either is 0 or the product does not fit.
std::optional<int> frameBytes(std::uint64_t channels, std::uint64_t bits) {
    if (channels == 0 || bits == 0)
        return std::nullopt;
    std::uint64_t product;
    if (__builtin_mul_overflow(channels, (bits + 7) / 8, &product) || product > INT_MAX)
        return std::nullopt;
    return static_cast<int>(product);
}

// The AIFC compression types whose sample data is plain PCM or float.
const std::array<std::string_view, 8> &uncompressedAIFCTypes() {
    static const std::array<std::string_view, 8> types{"NONE", "sowt", "twos", "in24",
                                                       "in32", "fl32", "FL32", "fl64"};
    return types;
}

bool isSoundDescriptorKey(ByteView b, std::size_t o) {
    static const std::uint8_t head[6] = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53};
    static const std::uint8_t item[3] = {0x0d, 0x01, 0x01};
    return fits(b.size(), o, 16) && std::equal(head, head + 6, b.begin() + o) &&
           std::equal(item, item + 3, b.begin() + o + 8) && (b[o + 14] == 0x42 || b[o + 14] == 0x48);
}

bool isOPAtomLabel(ByteView b, std::size_t o) {
    static const std::uint8_t head[4] = {0x06, 0x0e, 0x2b, 0x34};
    static const std::uint8_t item[5] = {0x0d, 0x01, 0x02, 0x01, 0x10};
    return fits(b.size(), o, 16) && std::equal(head, head + 4, b.begin() + o) &&
           std::equal(item, item + 5, b.begin() + o + 8);
}

// The block alignment of the first sound descriptor in the header metadata
// (the first `metadataBytes` of `r`): its 3D0A tag, or channels (3D07) times
// the bytes of one sample (3D01).
std::optional<int> mxfBlockAlign(ByteView r, std::int64_t metadataBytes) {
    const std::int64_t d = std::min<std::int64_t>(metadataBytes, static_cast<std::int64_t>(r.size()));
    std::int64_t o = 0;
    while (o + 20 <= d) {
        auto ber = readBERLength(r, o + 16);
        if (!ber || ber->value >= d)
            return std::nullopt;
        const std::int64_t valueStart = o + 16 + ber->fieldSize;
        if (!isSoundDescriptorKey(r, static_cast<std::size_t>(o))) {
            o = valueStart + ber->value; // both below 2 * d: no overflow
            continue;
        }
        const std::int64_t end =
            std::min<std::int64_t>(valueStart + ber->value, static_cast<std::int64_t>(r.size()));
        std::optional<std::uint16_t> declaredAlign;
        std::uint32_t channels = 0, bits = 0;
        std::int64_t p = valueStart;
        while (p + 4 <= end) {
            const auto at = static_cast<std::size_t>(p);
            const std::uint16_t tag = u16be(r, at);
            const std::uint16_t length = u16be(r, at + 2);
            if (p + 4 + length > end)
                break;
            if (tag == 0x3D01 && length == 4)
                bits = u32be(r, at + 4);
            else if (tag == 0x3D07 && length == 4)
                channels = u32be(r, at + 4);
            else if (tag == 0x3D0A && length == 2)
                declaredAlign = u16be(r, at + 4);
            p += 4 + length;
        }
        if (declaredAlign)
            return *declaredAlign > 0 ? std::optional<int>(*declaredAlign) : std::nullopt;
        return frameBytes(channels, bits);
    }
    return std::nullopt;
}

// Where the essence follows the header metadata and the index: at H + I when
// a partition pack starts there, else the first partition pack found scanning
// forward from a little before it.
std::optional<std::int64_t> mxfBodyPartition(ByteView r, std::int64_t headerAndIndex) {
    if (isMXFPartitionKey(r, headerAndIndex))
        return headerAndIndex;
    const auto size = static_cast<std::int64_t>(r.size());
    for (std::int64_t p = std::max<std::int64_t>(headerAndIndex - mxfBackwardScan, 0); size - p >= 17; ++p)
        if (isMXFPartitionKey(r, p))
            return p;
    return std::nullopt;
}

} // namespace

std::optional<std::int64_t> openFileSize(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

std::optional<MediaHeaderReader> readLeadingBytes(int fd, std::int64_t fileSize) {
    if (fileSize < smallestHeaderFile)
        return std::nullopt;
    const std::int64_t want = std::min(fileSize, leadingByteLimit);
    Bytes bytes(static_cast<std::size_t>(want));
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got < static_cast<std::size_t>(smallestHeaderFile))
        return std::nullopt;
    bytes.resize(got);
    return MediaHeaderReader{
        .fd = fd, .fileSize = fileSize, .leadingBytes = std::move(bytes), .extraReads = 0};
}

std::optional<Bytes> readHeaderRange(MediaHeaderReader &reader, std::int64_t offset, std::int64_t length) {
    if (offset < 0 || offset > rangeOffsetLimit || length <= 0)
        return std::nullopt;
    std::int64_t end;
    if (__builtin_add_overflow(offset, length, &end) || end > reader.fileSize)
        return std::nullopt;
    if (end <= static_cast<std::int64_t>(reader.leadingBytes.size()))
        return Bytes(reader.leadingBytes.begin() + offset, reader.leadingBytes.begin() + end);
    if (reader.extraReads >= extraReadLimit)
        return std::nullopt;
    ++reader.extraReads;
    return preadFully(reader.fd, offset, length);
}

std::optional<MediaHeader> parseWAVEHeader(MediaHeaderReader &reader) {
    if (!hasText(reader.leadingBytes, 8, "WAVE"))
        return std::nullopt;
    std::optional<int> blockAlign;
    std::int64_t offset = 12;
    for (;;) {
        auto head = readHeaderRange(reader, offset, 8);
        if (!head)
            return endsBefore(reader, offset)
                       ? declaredByContainer(reader, corvane::u32le(reader.leadingBytes, 4))
                       : std::nullopt;
        const std::uint32_t size = corvane::u32le(*head, 4);
        if (hasText(*head, 0, "data")) {
            if (size == 0 || size == 0xFFFFFFFF) // 0xFFFFFFFF: a recording still being streamed
                return std::nullopt;
            return MediaHeader{
                .declaredAudioBytes = size, .payloadOffset = offset + 8, .blockAlign = blockAlign};
        }
        if (hasText(*head, 0, "fmt ")) {
            if (auto fmt = readHeaderRange(reader, offset + 8, 16)) {
                const std::uint16_t tag = corvane::u16le(*fmt, 0);
                const std::uint16_t align = corvane::u16le(*fmt, 12);
                // PCM, IEEE float and the extensible form; a compressed format's
                // block is not a sample frame.
                if ((tag == 1 || tag == 3 || tag == 0xFFFE) && align != 0)
                    blockAlign = align;
            }
        }
        auto next = nextChunkOffset(offset, size);
        if (!next)
            return std::nullopt;
        offset = *next;
    }
}

std::optional<MediaHeader> parseAIFFHeader(MediaHeaderReader &reader) {
    const bool aifc = hasText(reader.leadingBytes, 8, "AIFC");
    if (!aifc && !hasText(reader.leadingBytes, 8, "AIFF"))
        return std::nullopt;
    std::optional<int> blockAlign;
    std::int64_t offset = 12;
    for (;;) {
        auto head = readHeaderRange(reader, offset, 8);
        if (!head)
            return endsBefore(reader, offset) ? declaredByContainer(reader, u32be(reader.leadingBytes, 4))
                                              : std::nullopt;
        const std::uint32_t size = u32be(*head, 4);
        if (hasText(*head, 0, "SSND")) {
            // The chunk opens with its 4-byte offset and block-size fields.
            if (size < 9)
                return std::nullopt;
            return MediaHeader{.declaredAudioBytes = std::int64_t{size} - 8,
                               .payloadOffset = offset + 16,
                               .blockAlign = blockAlign};
        }
        if (hasText(*head, 0, "COMM")) {
            auto comm = readHeaderRange(reader, offset + 8, std::min<std::int64_t>(size, 22));
            if (comm && comm->size() >= 18) {
                const std::uint16_t channels = u16be(*comm, 0);
                const std::uint16_t bits = u16be(*comm, 6);
                if (!aifc) {
                    blockAlign = frameBytes(channels, bits);
                } else if (comm->size() == 22) {
                    const std::string_view type(reinterpret_cast<const char *>(comm->data()) + 18, 4);
                    const auto &plain = uncompressedAIFCTypes();
                    if (std::find(plain.begin(), plain.end(), type) != plain.end())
                        blockAlign = frameBytes(channels, bits);
                }
            }
        }
        auto next = nextChunkOffset(offset, size);
        if (!next)
            return std::nullopt;
        offset = *next;
    }
}

std::optional<MediaHeader> parseMXFHeader(MediaHeaderReader &reader) {
    const ByteView lead = reader.leadingBytes;
    auto pack = readBERLength(lead, 16);
    if (!pack || pack->value < mxfPartitionPackMinimum || pack->value > mxfMetadataLimit)
        return std::nullopt;
    const std::int64_t v = 16 + pack->fieldSize;
    // The pack's fixed fields through the operational pattern are 80 bytes.
    if (static_cast<std::int64_t>(lead.size()) < pack->fieldSize + 96)
        return std::nullopt;
    if (!isOPAtomLabel(lead, static_cast<std::size_t>(v + 64)))
        return std::nullopt;
    const std::uint64_t h = u64be(lead, static_cast<std::size_t>(v + 32));
    const std::uint64_t i = u64be(lead, static_cast<std::size_t>(v + 40));
    if (h > mxfMetadataLimit || i > mxfMetadataLimit || h + i > mxfMetadataLimit)
        return std::nullopt;
    const auto headerBytes = static_cast<std::int64_t>(h);
    const auto headerAndIndex = static_cast<std::int64_t>(h + i);

    const std::int64_t start = v + pack->value;
    // A closed header partition names where the footer partition starts; a
    // file that stops before it was cut, and when its essence cannot be
    // reached that offset is all its header declares.
    const std::uint64_t footer = u64be(lead, static_cast<std::size_t>(v + 24));
    const auto cutBeforeFooter = [&]() -> std::optional<MediaHeader> {
        if (footer <= static_cast<std::uint64_t>(start) || footer > static_cast<std::uint64_t>(INT64_MAX) ||
            static_cast<std::int64_t>(footer) <= reader.fileSize)
            return std::nullopt;
        return MediaHeader{.declaredAudioBytes = static_cast<std::int64_t>(footer) - start,
                           .payloadOffset = start,
                           .blockAlign = std::nullopt};
    };
    const std::int64_t length = std::min(reader.fileSize - start, headerAndIndex + mxfEssenceSlack);
    if (length <= 0)
        return cutBeforeFooter();
    auto range = readHeaderRange(reader, start, length);
    if (!range)
        return cutBeforeFooter();
    const ByteView r = *range;
    const auto size = static_cast<std::int64_t>(r.size());

    const std::optional<int> blockAlign = mxfBlockAlign(r, headerBytes);

    auto body = mxfBodyPartition(r, headerAndIndex);
    if (!body)
        return cutBeforeFooter();
    std::int64_t p = *body;
    for (int n = 0; n < mxfKLVLimit; ++n) {
        if (size - p < 20)
            return cutBeforeFooter();
        auto ber = readBERLength(r, p + 16);
        if (!ber)
            return std::nullopt;
        const std::int64_t valueStart = p + 16 + ber->fieldSize;
        if (isEssenceElementKey(r, p)) {
            if (ber->value <= 0)
                return std::nullopt;
            return MediaHeader{.declaredAudioBytes = ber->value,
                               .payloadOffset = start + valueStart,
                               .blockAlign = blockAlign};
        }
        if (ber->value >= size)
            return std::nullopt;
        p = valueStart + ber->value; // both below the range's size: no overflow
    }
    return std::nullopt;
}

std::optional<MediaHeader> readMediaHeader(int fd, std::int64_t fileSize) {
    auto reader = readLeadingBytes(fd, fileSize);
    if (!reader)
        return std::nullopt;
    if (hasText(reader->leadingBytes, 0, "FORM"))
        return parseAIFFHeader(*reader);
    if (hasText(reader->leadingBytes, 0, "RIFF"))
        return parseWAVEHeader(*reader);
    if (isMXFPartitionKey(reader->leadingBytes, 0))
        return parseMXFHeader(*reader);
    return std::nullopt;
}

bool isMXFPartitionKey(ByteView bytes, std::int64_t offset) {
    static const std::uint8_t head[13] = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01,
                                          0x01, 0x0d, 0x01, 0x02, 0x01, 0x01};
    if (offset < 0 || !fits(bytes.size(), static_cast<std::uint64_t>(offset), 16))
        return false;
    const auto o = static_cast<std::size_t>(offset);
    return std::equal(head, head + 13, bytes.begin() + o) && bytes[o + 13] >= 0x02 && bytes[o + 13] <= 0x04;
}

bool isEssenceElementKey(ByteView bytes, std::int64_t offset) {
    static const std::uint8_t head[12] = {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02,
                                          0x01, 0x01, 0x0d, 0x01, 0x03, 0x01};
    if (offset < 0 || !fits(bytes.size(), static_cast<std::uint64_t>(offset), 16))
        return false;
    return std::equal(head, head + 12, bytes.begin() + static_cast<std::size_t>(offset));
}

std::optional<BERLength> readBERLength(ByteView bytes, std::int64_t offset) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= bytes.size())
        return std::nullopt;
    const auto o = static_cast<std::size_t>(offset);
    const std::uint8_t first = bytes[o];
    if (first < 0x80)
        return BERLength{first, 1};
    const int count = first & 0x7F;
    if (count == 0 || count > 8 || !fits(bytes.size(), o + 1, static_cast<std::uint64_t>(count)))
        return std::nullopt;
    std::uint64_t value = 0;
    for (int k = 0; k < count; ++k)
        value = value << 8 | bytes[o + 1 + static_cast<std::size_t>(k)];
    if (value > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return BERLength{static_cast<std::int64_t>(value), count + 1};
}

} // namespace velloc
