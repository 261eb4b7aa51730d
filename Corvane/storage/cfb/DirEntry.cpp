#include "Corvane/storage/cfb/DirEntry.h"

#include "Corvane/storage/cfb/FileBytes.h"

#include <cstring>

namespace corvane {

namespace {

// Directory links and the starting sector use 0xFFFFFFFF (NOSTREAM) for "none".
// Inlined: an entry is read for every object the document opens.
[[gnu::always_inline]] inline std::optional<std::uint32_t> link(ByteView b, std::size_t off) {
    const std::uint32_t v = u32le(b, off);
    if (v == 0xFFFFFFFFu)
        return std::nullopt;
    return v;
}

} // namespace

DirEntry DirEntry::read(std::uint32_t dirID, const FileBytes &data, std::uint64_t offset) {
    // Only the entry's second half is decoded here (the name is read when
    // asked for), so only that half is touched.
    // A mapped file is read in place.
    constexpr std::uint64_t half = entrySize / 2;
    std::uint8_t copied[half];
    const std::uint8_t *raw = data.mapped() ? data.mapped() + offset + half : copied;
    if (raw == copied)
        data.copy(offset + half, half, copied);
    ByteView b(raw, half);
    DirEntry e;
    e.dirID = dirID;
    e.objectType = cfbObjectTypeFromRaw(u8(b, 66 - half));
    e.leftID = link(b, 68 - half);
    e.rightID = link(b, 72 - half);
    e.childID = link(b, 76 - half);
    e.sectorID = link(b, 116 - half);
    e.byteSize = u64le(b, 120 - half);
    e.data = &data;
    e.byteOffset = static_cast<std::int64_t>(offset);
    return e;
}

DirEntry DirEntry::synthesised(std::uint32_t dirID) {
    DirEntry e;
    e.dirID = dirID;
    return e;
}

std::string DirEntry::name() const {
    std::uint8_t raw[66];
    if (byteOffset < 0 || !data || !fits(data->size(), static_cast<std::uint64_t>(byteOffset), sizeof raw))
        return {};
    data->copy(static_cast<std::uint64_t>(byteOffset), sizeof raw, raw);
    ByteView b(raw, sizeof raw);
    std::uint16_t length = u16le(b, 64); // bytes, terminator included
    if (length < 1 || length > 64)
        return {};
    return decodeUTF16LE(b.first(length));
}

std::array<std::uint8_t, 16> DirEntry::classIDBytes() const {
    std::array<std::uint8_t, 16> out{};
    if (byteOffset < 0 || !data)
        return out;
    const auto at = static_cast<std::uint64_t>(byteOffset) + 80;
    if (!fits(data->size(), at, out.size()))
        return out;
    // Read for every object made: a mapped file's bytes are copied directly.
    if (const std::uint8_t *mapped = data->mapped())
        std::memcpy(out.data(), mapped + at, out.size());
    else
        data->copy(at, out.size(), out.data());
    return out;
}

AUID DirEntry::classID() const {
    auto bytes = classIDBytes();
    ByteView b(bytes.data(), bytes.size());
    return AUID{u64le(b, 0), u64le(b, 8)};
}

bool operator==(const DirEntry &a, const DirEntry &b) {
    return a.dirID == b.dirID && a.objectType == b.objectType && a.leftID == b.leftID &&
           a.rightID == b.rightID && a.childID == b.childID && a.sectorID == b.sectorID &&
           a.byteSize == b.byteSize && a.name() == b.name() && a.classIDBytes() == b.classIDBytes();
}

} // namespace corvane
