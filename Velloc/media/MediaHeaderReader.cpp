#include "Velloc/media/MediaHeaderReader.h"

#include "Corvane/mxf/KLVReader.h"
#include "Corvane/storage/base/BigEndian.h"
#include "Corvane/storage/base/ChunkIterator.h"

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

using corvane::BERLength;
using corvane::Bytes;
using corvane::ByteView;
using corvane::ChunkByteOrder;
using corvane::ChunkIterator;
using corvane::fits;
using corvane::hasFourCC;
using corvane::isEssenceElementKey;
using corvane::isMXFPartitionKey;
using corvane::isOPAtomLabel;
using corvane::isSoundDescriptorKey;
using corvane::readBERLength;
using corvane::u16be;
using corvane::u32be;
using corvane::u64be;

constexpr std::int64_t leadingByteLimit = 4096;
constexpr std::int64_t smallestHeaderFile = 16;
constexpr std::int64_t rangeOffsetLimit = 16 * 1024 * 1024;
constexpr int extraReadLimit = 12;
constexpr std::int64_t mxfMetadataLimit = 4 * 1024 * 1024;
constexpr std::int64_t mxfPartitionPackMinimum = 88;
constexpr std::int64_t mxfEssenceSlack = 64 * 1024;
constexpr std::int64_t mxfBackwardScan = 4096;
constexpr int mxfKLVLimit = 64;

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

// What a RIFF or FORM container declares when the file ends before its audio
// chunk: the size in bytes 4-7 covers everything after those 8 bytes, so the
// file must reach that far. Taken as a payload from the form type's end to
// the declared end, with no frame size (nothing can be measured in it); none
// unless the file stops short of that end, which is the only case where it
// tells something.
std::optional<MediaHeader> declaredByContainer(const MediaHeaderReader &reader, ChunkByteOrder order) {
    const auto form = corvane::readChunkHeader(reader.leadingBytes, order);
    if (!form)
        return std::nullopt;
    const std::int64_t declaredEnd = std::int64_t{form->size} + 8;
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

// The widest sample any of the three formats stores (64-bit float) and the
// largest sample frame a format header can state (WAVE's and MXF's block
// alignment fields are 16 bits).
constexpr std::uint64_t sampleBitsLimit = 64;
constexpr std::uint64_t frameBytesLimit = 65535;

// Bytes per sample frame from the channel count and the sample size in bits;
// none when either is 0 or the format is impossible: samples wider than 64
// bits or a frame larger than any block alignment field holds (an AIFF's
// 65,535 channels of 65,535 bits would make every length "incomplete").
std::optional<int> frameBytes(std::uint64_t channels, std::uint64_t bits) {
    if (channels == 0 || bits == 0 || bits > sampleBitsLimit || channels > frameBytesLimit)
        return std::nullopt;
    const std::uint64_t product = channels * ((bits + 7) / 8); // below 2^20: no overflow
    if (product > frameBytesLimit)
        return std::nullopt;
    return static_cast<int>(product);
}

// The AIFC compression types whose sample data is plain PCM or float.
const std::array<std::string_view, 8> &uncompressedAIFCTypes() {
    static const std::array<std::string_view, 8> types{"NONE", "sowt", "twos", "in24",
                                                       "in32", "fl32", "FL32", "fl64"};
    return types;
}

// The block alignment of the first sound descriptor in the header metadata
// (the first `metadataBytes` of `r`): its 3D0A tag, or channels (3D07) times
// the bytes of one sample (3D01).
std::optional<int> mxfBlockAlign(ByteView r, std::int64_t metadataBytes) {
    const std::int64_t d = std::min<std::int64_t>(metadataBytes, static_cast<std::int64_t>(r.size()));
    std::int64_t o = 0;
    while (o + 20 <= d) {
        const BERLength ber = readBERLength(r, o + 16);
        if (!ber.ok() || ber.value >= d)
            return std::nullopt;
        const std::int64_t valueStart = o + 16 + ber.fieldSize;
        if (!isSoundDescriptorKey(r, o)) {
            o = valueStart + ber.value; // both below 2 * d: no overflow
            continue;
        }
        const std::int64_t end =
            std::min<std::int64_t>(valueStart + ber.value, static_cast<std::int64_t>(r.size()));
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

namespace {

// The audio chunk of a form, or, when the walk cannot reach it, what the
// container declares (none unless the file was cut before it).
struct AudioChunk {
    std::optional<corvane::ChunkHeader> chunk;
    std::optional<MediaHeader> declared;
};

// Walks the form's chunks to the first called `audio`, handing every chunk
// before it to `note`.
template <class Note>
AudioChunk findAudioChunk(MediaHeaderReader &reader, ChunkByteOrder order, std::string_view audio,
                          Note note) {
    ChunkIterator chunks(order);
    for (;;) {
        auto head = readHeaderRange(reader, chunks.offset(), 8);
        if (!head)
            return {std::nullopt,
                    endsBefore(reader, chunks.offset()) ? declaredByContainer(reader, order) : std::nullopt};
        auto chunk = chunks.next(*head);
        if (!chunk)
            return {};
        if (chunk->is(audio))
            return {chunk, std::nullopt};
        note(*chunk);
    }
}

} // namespace

std::optional<MediaHeader> parseWAVEHeader(MediaHeaderReader &reader) {
    if (!hasFourCC(reader.leadingBytes, 8, "WAVE"))
        return std::nullopt;
    std::optional<int> blockAlign;
    const AudioChunk found =
        findAudioChunk(reader, ChunkByteOrder::little, "data", [&](const corvane::ChunkHeader &chunk) {
            if (!chunk.is("fmt "))
                return;
            const auto body =
                readHeaderRange(reader, chunk.bodyOffset(),
                                std::min<std::int64_t>(chunk.size, corvane::WaveFormatChunk::fieldBytes));
            if (!body)
                return;
            if (const auto fmt = corvane::readWaveFormatChunk(chunk, *body)) {
                // PCM, IEEE float and the extensible form; a compressed format's
                // block is not a sample frame.
                const std::uint16_t tag = fmt->formatTag;
                if ((tag == 1 || tag == 3 || tag == 0xFFFE) && fmt->blockAlign != 0)
                    blockAlign = fmt->blockAlign;
            }
        });
    if (!found.chunk)
        return found.declared;
    const corvane::ChunkHeader &data = *found.chunk;
    if (data.size == 0 || data.size == 0xFFFFFFFF) // 0xFFFFFFFF: a recording still being streamed
        return std::nullopt;
    return MediaHeader{
        .declaredAudioBytes = data.size, .payloadOffset = data.bodyOffset(), .blockAlign = blockAlign};
}

std::optional<MediaHeader> parseAIFFHeader(MediaHeaderReader &reader) {
    const bool aifc = hasFourCC(reader.leadingBytes, 8, "AIFC");
    if (!aifc && !hasFourCC(reader.leadingBytes, 8, "AIFF"))
        return std::nullopt;
    std::optional<int> blockAlign;
    const AudioChunk found =
        findAudioChunk(reader, ChunkByteOrder::big, "SSND", [&](const corvane::ChunkHeader &chunk) {
            if (!chunk.is("COMM"))
                return;
            const auto body = readHeaderRange(
                reader, chunk.bodyOffset(),
                std::min<std::int64_t>(chunk.size, corvane::AIFFCommonChunk::withCompressionType));
            const auto comm = body ? corvane::readAIFFCommonChunk(chunk, *body, aifc) : std::nullopt;
            if (!comm)
                return;
            if (!aifc) {
                blockAlign = frameBytes(comm->channels, comm->sampleSize);
            } else if (comm->compressionType) {
                const std::string_view type(reinterpret_cast<const char *>(comm->compressionType->data()), 4);
                const auto &plain = uncompressedAIFCTypes();
                if (std::find(plain.begin(), plain.end(), type) != plain.end())
                    blockAlign = frameBytes(comm->channels, comm->sampleSize);
            }
        });
    if (!found.chunk)
        return found.declared;
    const corvane::ChunkHeader &sound = *found.chunk;
    // The chunk opens with its 4-byte offset and block-size fields.
    if (sound.size < 9)
        return std::nullopt;
    return MediaHeader{.declaredAudioBytes = std::int64_t{sound.size} - 8,
                       .payloadOffset = sound.bodyOffset() + 8,
                       .blockAlign = blockAlign};
}

std::optional<MediaHeader> parseMXFHeader(MediaHeaderReader &reader) {
    const ByteView lead = reader.leadingBytes;
    const BERLength pack = readBERLength(lead, 16);
    if (!pack.ok() || pack.value < mxfPartitionPackMinimum || pack.value > mxfMetadataLimit)
        return std::nullopt;
    const std::int64_t v = 16 + pack.fieldSize;
    // The pack's fixed fields through the operational pattern are 80 bytes.
    if (static_cast<std::int64_t>(lead.size()) < pack.fieldSize + 96)
        return std::nullopt;
    if (!isOPAtomLabel(lead, v + 64))
        return std::nullopt;
    const std::uint64_t h = u64be(lead, static_cast<std::size_t>(v + 32));
    const std::uint64_t i = u64be(lead, static_cast<std::size_t>(v + 40));
    if (h > mxfMetadataLimit || i > mxfMetadataLimit || h + i > mxfMetadataLimit)
        return std::nullopt;
    const auto headerBytes = static_cast<std::int64_t>(h);
    const auto headerAndIndex = static_cast<std::int64_t>(h + i);

    const std::int64_t start = v + pack.value;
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
        const BERLength ber = readBERLength(r, p + 16);
        if (!ber.ok())
            return std::nullopt;
        const std::int64_t valueStart = p + 16 + ber.fieldSize;
        if (isEssenceElementKey(r, p)) {
            if (ber.value <= 0)
                return std::nullopt;
            return MediaHeader{.declaredAudioBytes = ber.value,
                               .payloadOffset = start + valueStart,
                               .blockAlign = blockAlign};
        }
        if (ber.value >= size)
            return std::nullopt;
        p = valueStart + ber.value; // both below the range's size: no overflow
    }
    return std::nullopt;
}

std::optional<MediaHeader> readMediaHeader(int fd, std::int64_t fileSize) {
    auto reader = readLeadingBytes(fd, fileSize);
    if (!reader)
        return std::nullopt;
    if (hasFourCC(reader->leadingBytes, 0, "FORM"))
        return parseAIFFHeader(*reader);
    if (hasFourCC(reader->leadingBytes, 0, "RIFF"))
        return parseWAVEHeader(*reader);
    if (isMXFPartitionKey(reader->leadingBytes, 0))
        return parseMXFHeader(*reader);
    return std::nullopt;
}

} // namespace velloc
