/*
 * Builds MXF streams from the bottom up, with each step returning bytes that the next one joins.
 * label() turns text into keys, the value writers produce field bytes, and klv() puts a key and a
 * BER length before them. MxfFileBuilder appends packets in call order and holds the tags that
 * primer() writes, so tags have to be registered before that call. opAtomAudioFile instead lays
 * out a whole file at once, measuring its parts for the sizes the caller leaves unset.
 */
#include "support/MxfWriter.h"

#include <stdexcept>

using corvane::Bytes;

namespace velloc::test::mxf {

Label label(const std::string &text) {
    Label l{};
    std::size_t n = 0;
    // Takes anything above '9' as a letter, with | 0x20 folding case: 'B' becomes 'b' and gives
    // 11. The text must consist of hex digits and hyphens.
    auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '-')
            continue;
        // Checked before the write below, which would otherwise go past the 16 bytes.
        if (n >= 32)
            throw std::invalid_argument("label text too long");
        int d = digit(text[i]);
        // An even digit starts a byte as its high half and an odd one fills the low half: "2b"
        // gives 0x20, then 0x2b.
        l[n / 2] = static_cast<std::uint8_t>(n % 2 ? l[n / 2] | d : d << 4);
        ++n;
    }
    if (n != 32)
        throw std::invalid_argument("label text too short");
    return l;
}

Label primerPackKey() {
    return label("060e2b34-0205-0101-0d01-020101050100");
}
Label closedCompleteHeaderKey() {
    return label("060e2b34-0205-0101-0d01-020101020400");
}
Label openIncompleteHeaderKey() {
    return label("060e2b34-0205-0101-0d01-020101020100");
}

Label setKey(std::uint8_t b13, std::uint8_t b14) {
    Label l = label("060e2b34-0253-0101-0d01-010101010000");
    l[13] = b13;
    l[14] = b14;
    return l;
}

Label opLabel(std::uint8_t b12, std::uint8_t b13) {
    Label l = label("060e2b34-0401-0101-0d01-020101010000");
    l[12] = b12;
    l[13] = b13;
    return l;
}

Bytes be16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}
Bytes be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}
Bytes be64(std::uint64_t v) {
    return concat({be32(static_cast<std::uint32_t>(v >> 32)), be32(static_cast<std::uint32_t>(v))});
}
Bytes labelBytes(const Label &l) {
    return Bytes(l.begin(), l.end());
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes berLength(std::uint64_t length, int longFormBytes) {
    if (longFormBytes < 0) {
        if (length < 0x80)
            return {static_cast<std::uint8_t>(length)};
        // Starts from 8 bytes and drops leading zero ones: 300 (0x012C) needs two and is written
        // 82 01 2C.
        longFormBytes = 8;
        while (longFormBytes > 1 && (length >> (8 * (longFormBytes - 1))) == 0)
            --longFormBytes;
    }
    Bytes out{static_cast<std::uint8_t>(0x80 | longFormBytes)};
    // With 0 long-form bytes the loop adds nothing and 0x80 stands alone. Positions from 8 up are
    // written as zeros, since shifting a 64-bit value that far is undefined.
    for (int i = longFormBytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(i < 8 ? length >> (8 * i) : 0));
    return out;
}

Bytes klv(const Label &key, const Bytes &value, int longFormBytes) {
    return concat({labelBytes(key), berLength(value.size(), longFormBytes), value});
}

Bytes partitionPackValue(const PartitionPack &p) {
    // The fixed fields take 80 bytes; the empty batch adds its count and item size for 88. The
    // counts are written as given, not measured.
    return concat({be16(p.major), be16(p.minor), be32(p.kag), be64(0), be64(0), be64(0),
                   be64(p.headerByteCount), be64(p.indexByteCount), be32(0), be64(0), be32(1),
                   labelBytes(p.operationalPattern), p.essenceContainerBatch ? batch({}) : Bytes{}});
}

Bytes primerValue(const std::vector<std::pair<std::uint16_t, Label>> &entries, std::uint32_t itemLength) {
    Bytes out = concat({be32(static_cast<std::uint32_t>(entries.size())), be32(itemLength)});
    for (const auto &[tag, l] : entries) {
        Bytes item = concat({be16(tag), labelBytes(l)});
        // Makes each item match the declared length, whatever it is: 18 fits tag and label
        // exactly, 20 adds two zeros and 10 cuts the label to 8 bytes.
        item.resize(itemLength, 0);
        out.insert(out.end(), item.begin(), item.end());
    }
    return out;
}

Bytes localSetValue(const std::vector<std::pair<std::uint16_t, Bytes>> &entries) {
    Bytes out;
    for (const auto &[tag, value] : entries) {
        // A value has to stay under 65,536 bytes, the most its 2-byte length can express.
        Bytes e = concat({be16(tag), be16(static_cast<std::uint16_t>(value.size())), value});
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

// Writes code units one by one, without byte order mark or terminator; a surrogate pair comes out
// as its two units.
Bytes utf16be(const std::u16string &s) {
    Bytes out;
    for (char16_t c : s) {
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c));
    }
    return out;
}

Bytes utf16le(const std::u16string &s) {
    Bytes out;
    for (char16_t c : s) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

Bytes timestamp(int year, int month, int day, int hour, int minute, int second, int quarterMs) {
    return concat({be16(static_cast<std::uint16_t>(year)),
                   Bytes{static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day),
                         static_cast<std::uint8_t>(hour), static_cast<std::uint8_t>(minute),
                         static_cast<std::uint8_t>(second), static_cast<std::uint8_t>(quarterMs)}});
}

Bytes umid(const std::array<std::uint8_t, 16> &material, std::uint8_t labelByte11) {
    Label head = label("060a2b34-0101-0105-0101-0d2013000000");
    head[11] = labelByte11;
    // Keeps 12 bytes of the label; its last four are there because label() insists on 16. The
    // length byte 0x13 is 19: 3 instance bytes and 16 of material number, 32 bytes in all.
    Bytes out(head.begin(), head.begin() + 12);
    out.insert(out.end(), {0x13, 0x00, 0x00, 0x00});
    out.insert(out.end(), material.begin(), material.end());
    return out;
}

Bytes batch(const std::vector<Label> &items, std::uint32_t itemSize) {
    // `itemSize` is just declared: the labels below take 16 bytes each regardless, so another
    // value makes the batch header disagree with its data.
    Bytes out = concat({be32(static_cast<std::uint32_t>(items.size())), be32(itemSize)});
    for (const auto &l : items)
        out.insert(out.end(), l.begin(), l.end());
    return out;
}

MxfFileBuilder &MxfFileBuilder::packet(const Label &key, const Bytes &value, int longFormBytes) {
    return raw(klv(key, value, longFormBytes));
}

MxfFileBuilder &MxfFileBuilder::raw(const Bytes &bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

MxfFileBuilder &MxfFileBuilder::tag(std::uint16_t tag, const Label &l) {
    // Registering a tag again replaces its label. The map also sorts, so the primer lists tags in
    // ascending order, not in order of registration.
    tags_[tag] = l;
    return *this;
}

MxfFileBuilder &MxfFileBuilder::primer() {
    return packet(primerPackKey(), primerValue({tags_.begin(), tags_.end()}));
}

MxfFileBuilder &MxfFileBuilder::headerPartition(const PartitionPack &p) {
    // The byte counts in `p` have to be set by the caller, as nothing here measures the packets
    // added afterwards.
    return packet(closedCompleteHeaderKey(), partitionPackValue(p));
}

Label opAtomLabel() {
    return label("060e2b34-0401-0102-0d01-020110000000");
}
Label bodyPartitionKey() {
    return label("060e2b34-0205-0101-0d01-020101030400");
}
Label soundEssenceElementKey() {
    return label("060e2b34-0102-0101-0d01-030116010101");
}

Bytes soundDescriptor(std::uint8_t kind, const std::vector<std::pair<std::uint16_t, Bytes>> &tags) {
    return klv(setKey(0x01, kind), localSetValue(tags));
}

Bytes opAtomAudioFile(const OpAtomAudio &f) {
    // The primer comes first and has no entries: 16 key bytes, 1 length byte and 8 value bytes, so
    // a file without further metadata counts 25 header bytes.
    Bytes metadata = klv(primerPackKey(), primerValue({}));
    for (const Bytes &packet : f.metadata)
        metadata.insert(metadata.end(), packet.begin(), packet.end());

    PartitionPack header;
    header.operationalPattern = f.operationalPattern;
    // Read after all metadata packets are joined, so the measured count covers them and the
    // primer.
    header.headerByteCount = f.headerByteCount ? *f.headerByteCount : metadata.size();
    header.indexByteCount = f.indexByteCount ? *f.indexByteCount : f.index.size();
    const Bytes packValue = partitionPackValue(header);
    // Both byte counts stay 0 here, as no metadata or index follows this partition pack.
    PartitionPack body;
    body.operationalPattern = f.operationalPattern;

    // The header pack and the essence are spelled out instead of going through klv(), which would
    // measure the value and leave no room for a false length. The essence length always takes 9
    // bytes (0x88 and eight more), so the samples start 25 bytes after the start of their key.
    return concat({labelBytes(closedCompleteHeaderKey()),
                   berLength(f.declaredPackLength ? *f.declaredPackLength : packValue.size()), packValue,
                   metadata, f.index, f.uncountedFill, klv(bodyPartitionKey(), partitionPackValue(body)),
                   labelBytes(soundEssenceElementKey()), berLength(f.declaredEssenceBytes, 8), f.essence});
}

} // namespace velloc::test::mxf
