#pragma once
// The bottom layer of the MXF reader: KLV packets, the primer pack, the closed
// complete header partition pack, the first essence element, and the value
// readers that the header-metadata objects use. It only reads.
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/base/Bytes.h"
#include "Corvane/storage/base/CorvaneError.h"
#include "Corvane/storage/cfb/FileBytes.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace corvane {

class MXFObject;

class MXFError : public CorvaneError {
  public:
    enum class Kind { truncated, malformed };

    static MXFError truncated(std::string text);
    static MXFError malformed(std::string text);

    Kind kind() const noexcept { return kind_; }
    const std::string &text() const noexcept { return text_; }

  private:
    MXFError(Kind kind, std::string text, std::string description)
        : CorvaneError(std::move(description)), kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

using MXFLabelBytes = std::array<std::uint8_t, 16>;

// A label held as an AUID whose text form spells the 16 label bytes in order.
AUID labelAUID(const std::uint8_t *bytes16);
MXFLabelBytes labelBytes(const AUID &label);
// Bytes 8-15 then 0-7: the AAF identifier that an MXF label stands for.
AUID swapLabelHalves(const AUID &label);
// A built-in label in its text form, parsed once by the caller; a text that
// does not parse gives the all-zero AUID.
AUID labelConstant(std::string_view text);
const AUID &zeroAUID();

const AUID &primerPackKey();
const AUID &headerPartitionPackKey();

struct MXFRef {
    AUID auid;
    friend bool operator==(const MXFRef &, const MXFRef &) = default;
};

struct MXFTimestamp {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::string isoText() const;
    friend bool operator==(const MXFTimestamp &, const MXFTimestamp &) = default;
};

struct MXFPixelLayoutEntry {
    std::uint8_t code = 0;
    std::uint8_t size = 0;
    friend bool operator==(const MXFPixelLayoutEntry &, const MXFPixelLayoutEntry &) = default;
};

// The value of a tagged value: a text or a signed 32-bit number.
using MXFIndirectValue = std::variant<std::string, std::int32_t>;

// A byte buffer and a read position; every read advances the position.
class MXFCursor {
  public:
    explicit MXFCursor(ByteView data, std::size_t pos = 0) : data_(data), pos_(pos) {}
    std::uint8_t u8();
    std::uint16_t u16be();
    std::uint32_t u32be();
    std::uint64_t u64be();
    // Skips n bytes; fewer left: truncated with the given text.
    void skip(std::size_t n, const char *what);
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return pos_ <= data_.size() ? data_.size() - pos_ : 0; }
    ByteView rest() const { return data_.subspan(pos_ <= data_.size() ? pos_ : data_.size()); }

  private:
    ByteView data_;
    std::size_t pos_;
};

struct KLVHeader {
    MXFLabelBytes key{};
    std::int64_t valueOffset = 0;
    std::int64_t length = 0;
};

// The KLV packet that starts at `offset`, or none at the end of the file.
// The value may reach past the end of the file (a cut file); its length is
// only ever compared, never used to size anything.
std::optional<KLVHeader> readKLVHeader(ByteView file, std::int64_t offset);

// The operational pattern's name (OP1a .. OP3c, OPAtom) or none.
std::optional<std::string> describeOperationalPattern(const std::optional<AUID> &label);

AUID readAUID(ByteView value);
std::vector<MXFRef> readStrongRefArray(ByteView value);
// An odd byte count or an ill-formed surrogate is malformed; the text ends
// at its first U+0000.
std::string readUTF16BEString(ByteView value);
std::vector<std::int32_t> readVideoLineMap(ByteView value);
std::vector<MXFPixelLayoutEntry> readPixelLayout(ByteView value);
std::optional<MXFTimestamp> readMXFTimestamp(ByteView value);
MobID readMobID(ByteView value);
std::optional<MXFIndirectValue> decodeIndirectValue(ByteView value);

// One entry of a local set (2-byte tags, 2-byte lengths).
struct LocalSetEntry {
    std::uint16_t tag = 0;
    // The value, cut at the end of its set and at the end of the file.
    ByteView value;
    // The file offset of the entry's tag header.
    std::int64_t offset = 0;
};

// What a walk over a local set met besides its entries: entries whose
// declared length runs past the end of their set, which are cut there so
// that no entry reads the next set's bytes as its own.
struct LocalSetWalk {
    std::size_t cutEntries = 0;
    std::int64_t firstCutOffset = 0;
};

// The one reader of local sets: visits every entry of the set whose value
// starts at `valueOffset` and declares `length` bytes, in order, skipping
// entries of length 0. A tag header that the set (or the file) cuts off is
// truncated "local set tag header".
LocalSetWalk walkLocalSet(ByteView file, std::int64_t valueOffset, std::int64_t length,
                          const std::function<void(const LocalSetEntry &)> &visit);

class MXFFile : public std::enable_shared_from_this<MXFFile> {
  public:
    // Reads and scans the file; throws MXFError, or the file's read error.
    static std::shared_ptr<MXFFile> open(const std::filesystem::path &path);
    // Scans bytes held in memory; `path` is only recorded.
    static std::shared_ptr<MXFFile> fromBuffer(Bytes bytes, std::string path = {});

    ByteView fileData() const { return data_; }
    const std::string &path() const { return path_; }

    // Every header-metadata object that carried an InstanceUID; a later set
    // with the same InstanceUID replaces the earlier one.
    std::unordered_map<AUID, std::shared_ptr<MXFObject>> objects;
    std::map<std::uint16_t, AUID> localTags;
    // The last Preface set met in the scan.
    std::shared_ptr<MXFObject> preface;
    std::optional<AUID> headerOperationPattern;
    std::optional<std::int64_t> headerPartitionSize;
    std::optional<std::uint16_t> mxfVersionMajor;
    std::optional<std::uint16_t> mxfVersionMinor;
    std::optional<std::uint32_t> kagSize;
    std::optional<Bytes> essenceElementKeyBytes;
    std::optional<std::int64_t> essenceByteOffset;
    std::optional<std::int64_t> essenceByteLength;
    // Entries of header-metadata sets cut at the end of their set, and the
    // file offset of the first one's tag header.
    std::size_t cutLocalSetEntries = 0;
    std::optional<std::int64_t> firstCutLocalSetEntry;

    explicit MXFFile(std::shared_ptr<const FileBytes> bytes, std::string path);
    // Whether the file became shorter while it was read (FileBytes::shrankWhileRead).
    bool shrankWhileRead() const { return bytes_->shrankWhileRead(); }

  private:
    void scan();
    void readLocalSet(const AUID &key, const KLVHeader &h);
    void parsePrimerPack(const KLVHeader &h);
    void parsePartitionPack(const KLVHeader &h);
    void locateEssenceElement();
    void noteCutEntries(const LocalSetWalk &walk);

    std::shared_ptr<const FileBytes> bytes_;
    ByteView data_;
    std::string path_;
};

} // namespace corvane
