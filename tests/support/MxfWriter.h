#pragma once
// Test-only writer of MXF byte streams, from the KLV coding up: packets with
// the BER length form the caller picks, partition packs, a primer built from
// the tags used, local sets from (tag, bytes) lists, and the value forms the
// reader decodes (labels, UMIDs, UTF-16, timestamps). Damaged forms are built
// by handing the writer the wrong bytes on purpose.
#include "Corvane/storage/base/Bytes.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velloc::test::mxf {

using Label = std::array<std::uint8_t, 16>;

// A label from its text form ("060e2b34-0205-...": hyphens ignored).
Label label(const std::string &text);

// Keys of the packs the reader knows.
Label primerPackKey();
Label closedCompleteHeaderKey();
Label openIncompleteHeaderKey();
// A local-set key (byte 5 = 0x53) with the given bytes 13 and 14.
Label setKey(std::uint8_t b13, std::uint8_t b14);
// An operational-pattern label with item bytes 12 and 13.
Label opLabel(std::uint8_t b12, std::uint8_t b13);

corvane::Bytes be16(std::uint16_t v);
corvane::Bytes be32(std::uint32_t v);
corvane::Bytes be64(std::uint64_t v);
corvane::Bytes labelBytes(const Label &l);
corvane::Bytes concat(std::initializer_list<corvane::Bytes> parts);

// The BER length: -1 the shortest form; 0..8 the long form with that many bytes.
corvane::Bytes berLength(std::uint64_t length, int longFormBytes = -1);
corvane::Bytes klv(const Label &key, const corvane::Bytes &value, int longFormBytes = -1);

struct PartitionPack {
    std::uint16_t major = 1, minor = 3;
    std::uint32_t kag = 1;
    std::uint64_t headerByteCount = 0, indexByteCount = 0;
    Label operationalPattern = opLabel(1, 1);
    bool essenceContainerBatch = true; // false: the 80-byte pack without it
};
// The value of a partition pack (with an empty essence-container batch).
corvane::Bytes partitionPackValue(const PartitionPack &p);

// Primer value from (tag, label) entries, item length as given.
corvane::Bytes primerValue(const std::vector<std::pair<std::uint16_t, Label>> &entries,
                           std::uint32_t itemLength = 18);

// A local set's value: each entry written as tag, 2-byte length, bytes.
corvane::Bytes localSetValue(const std::vector<std::pair<std::uint16_t, corvane::Bytes>> &entries);

// Values.
corvane::Bytes utf16be(const std::u16string &s);
corvane::Bytes utf16le(const std::u16string &s);
corvane::Bytes timestamp(int year, int month, int day, int hour, int minute, int second, int quarterMs = 0);
// A basic SMPTE UMID: 12 bytes of universal label, length, instance, and a
// 16-byte material number.
corvane::Bytes umid(const std::array<std::uint8_t, 16> &material, std::uint8_t labelByte11 = 0x0d);
corvane::Bytes batch(const std::vector<Label> &items, std::uint32_t itemSize = 16);

// Builds a whole file: packets in order, a primer built from the dynamic tags
// registered, placed where primer() is called.
class MxfFileBuilder {
  public:
    MxfFileBuilder &packet(const Label &key, const corvane::Bytes &value, int longFormBytes = -1);
    MxfFileBuilder &raw(const corvane::Bytes &bytes);
    // Registers a tag for the primer.
    MxfFileBuilder &tag(std::uint16_t tag, const Label &l);
    // Writes the primer of the tags registered so far.
    MxfFileBuilder &primer();
    MxfFileBuilder &headerPartition(const PartitionPack &p);
    corvane::Bytes bytes() const { return bytes_; }

  private:
    corvane::Bytes bytes_;
    std::map<std::uint16_t, Label> tags_;
};

// OP-Atom audio, as a single-file recorder writes it: a header partition
// pack, the primer, the header metadata, the index, a body partition pack
// and one clip-wrapped sound essence element.
Label opAtomLabel();
Label bodyPartitionKey();
Label soundEssenceElementKey();
// A sound descriptor set: 0x42 generic sound, 0x48 wave audio.
corvane::Bytes soundDescriptor(std::uint8_t kind,
                               const std::vector<std::pair<std::uint16_t, corvane::Bytes>> &tags);

struct OpAtomAudio {
    Label operationalPattern = opAtomLabel();
    // Packets after the primer; HeaderByteCount counts them and the primer.
    std::vector<corvane::Bytes> metadata;
    // Index segment bytes; IndexByteCount counts them.
    corvane::Bytes index;
    // Bytes after the index that neither count includes, so that the body
    // partition is not where the counts say.
    corvane::Bytes uncountedFill;
    // Written instead of the counted sizes.
    std::optional<std::uint64_t> headerByteCount, indexByteCount;
    // The header partition pack's BER length, instead of its value's size.
    std::optional<std::uint64_t> declaredPackLength;
    // The essence element's length as declared (8-byte BER), and the bytes
    // written, which may be fewer.
    std::uint64_t declaredEssenceBytes = 0;
    corvane::Bytes essence;
};
corvane::Bytes opAtomAudioFile(const OpAtomAudio &file);

} // namespace velloc::test::mxf
