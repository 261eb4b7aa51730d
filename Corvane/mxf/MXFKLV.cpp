/*
 * Walks the KLV packets of an MXF file, decodes its header metadata into objects and finds its
 * first essence element. open and fromBuffer build the MXFFile and run scan, which hands each
 * packet to the parser for its key. The partition pack sets the size at which that walk ends, and
 * the primer pack sets the tags that later local sets are decoded with, so packet order matters.
 * The free functions decode single values; they throw MXFError when bytes are missing or
 * malformed, and some return none for content they do not recognise.
 */
#include "Corvane/mxf/MXFKLV.h"

#include "Corvane/mxf/KLVReader.h"
#include "Corvane/mxf/MXFObjects.h"
#include "Corvane/storage/base/BigEndian.h"
#include "Corvane/storage/base/ISODateTime.h"

#include <algorithm>
#include <limits>

namespace corvane {

namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// Meant for operands that are not negative: an overflow in either direction gives the maximum.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    if (__builtin_add_overflow(a, b, &sum))
        return int64Max;
    return sum;
}

// Decodes UTF-16 strictly: an odd byte count or an unpaired surrogate gives none.
std::optional<std::string> decodeUTF16Strict(ByteView bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    auto unit = [&](std::size_t i) -> char16_t {
        std::uint8_t a = bytes[2 * i], b = bytes[2 * i + 1];
        return static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    std::string out;
    const std::size_t n = bytes.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        char16_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= n)
                return std::nullopt;
            char16_t low = unit(i + 1);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            appendUTF8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
            // Steps over the low surrogate, which would otherwise be met alone and refused.
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        } else {
            appendUTF8(out, u);
        }
    }
    return out;
}

// Takes NULs off the end only; one inside the text stays, unlike in readUTF16BEString.
std::string dropTrailingNULs(std::string s) {
    while (!s.empty() && s.back() == '\0')
        s.pop_back();
    return s;
}

// Adds the bracket that the prefix leaves open.
std::string countText(const char *prefix, std::size_t n) {
    return prefix + std::to_string(n) + ")";
}

} // namespace

MXFError MXFError::truncated(std::string text) {
    std::string d = "MXF data truncated while reading " + text;
    return MXFError(Kind::truncated, std::move(text), std::move(d));
}

MXFError MXFError::malformed(std::string text) {
    std::string d = "malformed MXF data: " + text;
    return MXFError(Kind::malformed, std::move(text), std::move(d));
}

// Reverses the first four bytes and each of the next two pairs, so a key starting 06 0e 2b 34 02
// 05 is handed on as 34 2b 0e 06 05 02. `b` must point at 16 readable bytes.
AUID labelAUID(const std::uint8_t *b) {
    const std::uint8_t stored[16] = {b[3], b[2], b[1],  b[0],  b[5],  b[4],  b[7],  b[6],
                                     b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
    return AUID::fromData(ByteView(stored, 16));
}

// The same reordering as in labelAUID; it is its own inverse, so the two functions undo each
// other.
MXFLabelBytes labelBytes(const AUID &label) {
    auto s = label.bytesLE();
    return {s[3], s[2], s[1],  s[0],  s[5],  s[4],  s[7],  s[6],
            s[8], s[9], s[10], s[11], s[12], s[13], s[14], s[15]};
}

// Puts label bytes 8 to 15 in front of bytes 0 to 7. It works on the label order, because the
// stored order has its first eight bytes rearranged.
AUID swapLabelHalves(const AUID &label) {
    auto b = labelBytes(label);
    std::uint8_t swapped[16];
    std::copy(b.begin() + 8, b.end(), swapped);
    std::copy(b.begin(), b.begin() + 8, swapped + 8);
    return labelAUID(swapped);
}

// Text that does not parse gives a default AUID, so setting up the static keys does not throw for
// it.
AUID labelConstant(std::string_view text) {
    try {
        return AUID::fromString(text);
    } catch (const std::exception &) {
        return AUID{};
    }
}

const AUID &zeroAUID() {
    static const AUID zero{};
    return zero;
}

const AUID &primerPackKey() {
    static const AUID key = labelConstant("060e2b34-0205-0101-0d01-020101050100");
    return key;
}

const AUID &headerPartitionPackKey() {
    static const AUID key = labelConstant("060e2b34-0205-0101-0d01-020101020400");
    return key;
}

std::string MXFTimestamp::isoText() const {
    // The stored fields as they are (readMXFTimestamp takes only a real date and time).
    using namespace std::chrono;
    return isoDate(year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                  std::chrono::day{static_cast<unsigned>(day)}}) +
           "T" + isoTime(hh_mm_ss{hours{hour} + minutes{minute} + seconds{second}}) + "Z";
}

// Like the other reads, it checks before it moves, so a failed read leaves the position where it
// was.
std::uint8_t MXFCursor::u8() {
    if (remaining() < 1)
        throw MXFError::truncated("u8");
    return data_[pos_++];
}

std::uint16_t MXFCursor::u16be() {
    if (remaining() < 2)
        throw MXFError::truncated("u16be");
    const std::uint16_t v = corvane::u16be(data_, pos_);
    pos_ += 2;
    return v;
}

std::uint32_t MXFCursor::u32be() {
    if (remaining() < 4)
        throw MXFError::truncated("u32be");
    const std::uint32_t v = corvane::u32be(data_, pos_);
    pos_ += 4;
    return v;
}

std::uint64_t MXFCursor::u64be() {
    // The high half is read in a statement of its own, because the operands of | are evaluated in
    // no fixed order. When only the low half is missing, the cursor has already moved four bytes.
    std::uint64_t hi = u32be();
    return hi << 32 | u32be();
}

// `what` names the field in the error text and has no effect on the move.
void MXFCursor::skip(std::size_t n, const char *what) {
    if (remaining() < n)
        throw MXFError::truncated(what);
    pos_ += n;
}

std::optional<KLVHeader> readKLVHeader(ByteView file, std::int64_t offset) {
    // None means that no whole key is left, which is how the packet walks end. A whole key with a
    // damaged length throws instead.
    if (offset < 0 || !fits(file.size(), static_cast<std::uint64_t>(offset), 16))
        return std::nullopt;
    KLVHeader h;
    std::copy_n(file.begin() + static_cast<std::size_t>(offset), 16, h.key.begin());
    const BERLength ber = readBERLength(file, offset + 16);
    switch (ber.status) {
    case BERStatus::ok:
    // The length is 0 and the field takes one byte, so the next packet is looked for 17 bytes
    // after this one's start.
    case BERStatus::indefinite: // read as an empty value
        break;
    case BERStatus::missing:
        throw MXFError::truncated("BER length");
    case BERStatus::cut:
        throw MXFError::truncated("BER long-form length");
    case BERStatus::overlong:
        throw MXFError::malformed("BER length longer than 8 bytes");
    case BERStatus::tooLarge:
        throw MXFError::malformed("KLV length overflows");
    }
    const std::int64_t valueOffset = offset + 16 + ber.fieldSize; // within the file
    std::int64_t valueEnd;
    // Callers add the two fields to reach the next packet, so the sum has to fit here.
    if (__builtin_add_overflow(valueOffset, ber.value, &valueEnd))
        throw MXFError::malformed("KLV length overflows");
    // The value may run past the end of a cut file: the packet is still
    // reported as the file declares it, and every reader of its value cuts it
    // at the end of the file, so nothing is ever sized by this length.
    h.valueOffset = valueOffset;
    h.length = ber.value;
    return h;
}

std::optional<std::string> describeOperationalPattern(const std::optional<AUID> &label) {
    if (!label)
        return std::nullopt;
    auto b = labelBytes(*label);
    static const std::uint8_t prefix[12] = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01,
                                            0x01, 0x00, 0x0d, 0x01, 0x02, 0x01};
    // Byte 7 is left out of the comparison and may be 1 to 3, as checked next.
    for (int i = 0; i < 12; ++i)
        if (i != 7 && b[i] != prefix[i])
            return std::nullopt;
    if (b[7] < 1 || b[7] > 3)
        return std::nullopt;
    // Byte 12 gives the digit and byte 13 the letter: 1 and 2 make "OP1b".
    if (b[12] >= 1 && b[12] <= 3 && b[13] >= 1 && b[13] <= 3)
        return "OP" + std::to_string(b[12]) + static_cast<char>('a' + b[13] - 1);
    if (b[12] == 0x10)
        return "OPAtom";
    return std::nullopt;
}

AUID readAUID(ByteView value) {
    if (value.size() < 16)
        throw MXFError::truncated(countText("AUID (need 16 bytes, got ", value.size()));
    return labelAUID(value.data());
}

std::vector<MXFRef> readStrongRefArray(ByteView value) {
    MXFCursor c(value);
    std::uint32_t count = c.u32be();
    // The second word is passed over unread, and entries are taken as 16 bytes each. An array that
    // ends right after its count gives no references.
    if (c.remaining() >= 4)
        c.skip(4, "u32be");
    // The count is bounded by the bytes present, so a huge one cannot drive the reserve: 5 entries
    // declared with 40 bytes left give 2.
    std::size_t n = std::min<std::size_t>(count, c.remaining() / 16);
    std::vector<MXFRef> refs;
    refs.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        refs.push_back(MXFRef{labelAUID(value.data() + c.position() + 16 * i)});
    return refs;
}

std::string readUTF16BEString(ByteView value) {
    // The whole value is decoded before the cut at the first NUL, so a bad unit after that NUL
    // still throws.
    auto text = decodeUTF16Strict(value, true);
    if (!text)
        throw MXFError::malformed("invalid UTF-16BE string");
    auto nul = text->find('\0');
    if (nul != std::string::npos)
        text->resize(nul);
    return *text;
}

std::vector<std::int32_t> readVideoLineMap(ByteView value) {
    MXFCursor c(value);
    std::uint32_t count = c.u32be();
    std::uint32_t itemSize = c.u32be();
    if (itemSize != 4)
        return {};
    // The result has two lines whenever the item size is 4: a missing one is 0 and those past the
    // second are ignored. A count that promises more than the value holds throws.
    std::int32_t first = count >= 1 ? static_cast<std::int32_t>(c.u32be()) : 0;
    std::int32_t second = count >= 2 ? static_cast<std::int32_t>(c.u32be()) : 0;
    return {first, second};
}

std::vector<MXFPixelLayoutEntry> readPixelLayout(ByteView value) {
    MXFCursor c(value);
    std::vector<MXFPixelLayoutEntry> out;
    // Takes at most eight pairs. A zero code ends the list, but its size byte is read first, so a
    // lone zero at the end of the value throws.
    while (out.size() < 8) {
        std::uint8_t code = c.u8();
        std::uint8_t size = c.u8();
        if (code == 0)
            break;
        out.push_back({code, size});
    }
    return out;
}

std::optional<MXFTimestamp> readMXFTimestamp(ByteView value) {
    MXFCursor c(value);
    // The first word holds year, month and day: 0x07E80305 is 2024-03-05. The second holds hour,
    // minute and second, and its lowest byte is dropped.
    std::uint32_t a = c.u32be();
    std::uint32_t b = c.u32be();
    MXFTimestamp t;
    t.year = static_cast<int>(a >> 16);
    t.month = static_cast<int>(a >> 8 & 0xFF);
    t.day = static_cast<int>(a & 0xFF);
    t.hour = static_cast<int>(b >> 24);
    t.minute = static_cast<int>(b >> 16 & 0xFF);
    t.second = static_cast<int>(b >> 8 & 0xFF);
    // The month has to be checked before it indexes the table of month lengths.
    if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12)
        return std::nullopt;
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = t.year % 4 == 0 && (t.year % 100 != 0 || t.year % 400 == 0);
    int monthLength = days[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
    if (t.day < 1 || t.day > monthLength || t.hour >= 24 || t.minute >= 60 || t.second >= 60)
        return std::nullopt;
    return t;
}

MobID readMobID(ByteView value) {
    if (value.size() < 32)
        throw MXFError::truncated(countText("MobID (need 32 bytes, got ", value.size()));
    const std::uint8_t *in = value.data();
    std::uint8_t out[32];
    std::copy_n(in, 16, out);
    static const std::uint8_t smpteLabel[6] = {0x06, 0x0e, 0x2b, 0x34, 0x7f, 0x7f};
    // Decides how the second half is laid out. With byte 11 zero and this label at byte 16, bytes
    // 24 to 31 go first, reordered in groups of 4, 2 and 2, and bytes 16 to 23 follow unchanged.
    // Otherwise the half keeps its order, with the same regrouping of its first eight bytes as in
    // labelAUID.
    if (in[11] == 0 && std::equal(smpteLabel, smpteLabel + 6, in + 16)) {
        const int order[16] = {27, 26, 25, 24, 29, 28, 31, 30, 16, 17, 18, 19, 20, 21, 22, 23};
        for (int i = 0; i < 16; ++i)
            out[16 + i] = in[order[i]];
    } else {
        const int order[16] = {19, 18, 17, 16, 21, 20, 23, 22, 24, 25, 26, 27, 28, 29, 30, 31};
        for (int i = 0; i < 16; ++i)
            out[16 + i] = in[order[i]];
    }
    return MobID::fromBytes(ByteView(out, 32));
}

std::optional<MXFIndirectValue> decodeIndirectValue(ByteView value) {
    if (value.size() < 17)
        throw MXFError::truncated(countText("indirect value (need 17 bytes, got ", value.size()));
    static const AUID utf16LE = labelConstant("00060e2b-3401-0401-4c00-021001000000");
    static const AUID utf16BE = labelConstant("00060e2b-3401-0401-4201-100200000000");
    static const AUID int32LE = labelConstant("00060e2b-3401-0401-4c00-070101000000");
    // The three constants above are written with the label's halves exchanged, so the type is
    // brought into that form before comparing.
    AUID type = swapLabelHalves(labelAUID(value.data()));
    // An unknown type gives none before the marker is looked at; only the three known types can
    // fail on it.
    if (type != utf16LE && type != utf16BE && type != int32LE)
        return std::nullopt;
    // The marker has to be 1 for big-endian text too: the byte order of the text follows from the
    // type alone.
    if (value[16] != 1)
        throw MXFError::malformed("indirect value byte-order marker");
    ByteView payload = value.subspan(17);
    if (type == int32LE) {
        if (payload.size() < 4)
            throw MXFError::truncated("indirect s32le");
        return static_cast<std::int32_t>(u32le(payload, 0));
    }
    bool big = type == utf16BE;
    auto text = decodeUTF16Strict(payload, big);
    if (!text)
        throw MXFError::malformed(big ? "indirect UTF-16BE string" : "indirect UTF-16LE string");
    return dropTrailingNULs(std::move(*text));
}

LocalSetWalk walkLocalSet(ByteView file, std::int64_t valueOffset, std::int64_t length,
                          const std::function<void(const LocalSetEntry &)> &visit) {
    LocalSetWalk walk;
    // An empty set is no error, whatever its offset.
    if (length <= 0)
        return walk;
    // The set as declared, cut at the end of the file; every entry is read
    // inside it, so a length that runs past the set cannot reach the next one.
    if (valueOffset < 0 || static_cast<std::uint64_t>(valueOffset) > file.size())
        throw MXFError::truncated("local set tag header");
    const std::size_t start = static_cast<std::size_t>(valueOffset);
    const std::uint64_t declared = static_cast<std::uint64_t>(length);
    const ByteView set =
        file.subspan(start, static_cast<std::size_t>(std::min<std::uint64_t>(declared, file.size() - start)));
    std::uint64_t pos = 0; // within the declared set; advances by at most 65,539 a step
    while (pos < declared) {
        // Throws when one to three stray bytes end the set, and also when the file stops before
        // the declared length is used up.
        if (!fits(set.size(), pos, 4))
            throw MXFError::truncated("local set tag header");
        const std::size_t p = static_cast<std::size_t>(pos);
        const std::uint16_t tag = static_cast<std::uint16_t>(set[p] << 8 | set[p + 1]);
        const std::size_t entryLength = static_cast<std::size_t>(set[p + 2] << 8 | set[p + 3]);
        const std::size_t valueStart = p + 4;
        // Compared with the declared length, not with what the file holds, so only entries that
        // overrun their own set are counted. In a set of 20 bytes, an entry at 12 with length 10
        // would end at 26: it counts as cut and its visitor gets 4 bytes.
        if (valueStart + entryLength > declared) {
            if (walk.cutEntries++ == 0)
                walk.firstCutOffset = valueOffset + static_cast<std::int64_t>(p);
        }
        // An entry without a value is passed over, so the visitor is not told of its tag.
        if (entryLength > 0) {
            const ByteView value = set.subspan(valueStart, std::min(entryLength, set.size() - valueStart));
            visit(LocalSetEntry{tag, value, valueOffset + static_cast<std::int64_t>(p)});
        }
        pos = valueStart + entryLength;
    }
    return walk;
}

// data_ is a view taken from bytes_, not from the parameter that was moved from, so the class must
// declare bytes_ before data_. Holding bytes_ keeps the view valid.
MXFFile::MXFFile(std::shared_ptr<const FileBytes> bytes, std::string path)
    : bytes_(std::move(bytes)), data_(bytes_->all()), path_(std::move(path)) {}

std::shared_ptr<MXFFile> MXFFile::open(const std::filesystem::path &path) {
    auto file = std::make_shared<MXFFile>(FileBytes::open(path, FileBytes::Access::automatic), path.string());
    // Cannot move into the constructor: readLocalSet calls shared_from_this, which works only once
    // a shared_ptr owns the object. An MXFError from the scan leaves the caller without a file.
    file->scan();
    return file;
}

std::shared_ptr<MXFFile> MXFFile::fromBuffer(Bytes bytes, std::string path) {
    auto file = std::make_shared<MXFFile>(FileBytes::fromBuffer(std::move(bytes)), std::move(path));
    file->scan();
    return file;
}

void MXFFile::scan() {
    std::int64_t offset = 0;
    while (auto h = readKLVHeader(data_, offset)) {
        // Without a header partition pack there is no such limit, and the walk goes on to the end
        // of the file.
        if (headerPartitionSize && h->valueOffset > *headerPartitionSize)
            break;
        AUID key = labelAUID(h->key.data());
        if (key == primerPackKey())
            parsePrimerPack(*h);
        else if (key == headerPartitionPackKey())
            parsePartitionPack(*h);
        else if (h->key[5] == 0x53)
            readLocalSet(key, *h);
        // readKLVHeader keeps value offset plus length within 2^63-1; a packet
        // that runs past the end of the file ends the walk on the next read.
        offset = h->valueOffset + h->length;
    }
    // Starts again from the first packet, since the loop above may have stopped before the
    // essence.
    locateEssenceElement();
}

void MXFFile::readLocalSet(const AUID &key, const KLVHeader &h) {
    auto object = mxfClass(key);
    if (!object) {
        // A set of unknown class is still walked, so its cut entries are counted and a truncated
        // one throws as for a known class.
        noteCutEntries(walkLocalSet(data_, h.valueOffset, h.length, [](const LocalSetEntry &) {}));
        return;
    }
    object->root = shared_from_this();
    noteCutEntries(decodeLocalSet(data_, h.valueOffset, h.length, *object, localTags));
    // A later set with the same instance ID replaces the earlier one. A set without an ID is not
    // stored here, but can still become the preface below.
    if (object->instanceID)
        objects.insert_or_assign(*object->instanceID, object);
    if (object->mxfClass() == MXFClass::preface)
        preface = object;
}

void MXFFile::noteCutEntries(const LocalSetWalk &walk) {
    if (walk.cutEntries == 0)
        return;
    // The offset must be taken before the count is raised, as a count of zero marks the first cut
    // entry of the file.
    if (cutLocalSetEntries == 0)
        firstCutLocalSetEntry = walk.firstCutOffset;
    cutLocalSetEntries += walk.cutEntries;
}

void MXFFile::parsePrimerPack(const KLVHeader &h) {
    // The cursor runs to the end of the file, not to the end of the packet: the entry count
    // decides how far it reads.
    MXFCursor c(data_, static_cast<std::size_t>(h.valueOffset));
    std::uint32_t count = c.u32be();
    std::uint32_t itemLength = c.u32be();
    std::map<std::uint16_t, AUID> tags;
    // An entry is a 2-byte tag and a 16-byte label, and 65536 is the number of distinct tags. Any
    // other item size or a larger count leaves the table empty.
    if (itemLength == 18 && count <= 65536) {
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint16_t tag = c.u16be();
            if (c.remaining() < 16)
                throw MXFError::truncated("primer entry");
            // For a repeated tag the last label stays.
            tags[tag] = labelAUID(c.rest().data());
            c.skip(16, "primer entry");
        }
    }
    // Replaces the former table as a whole, and only after all entries were read; a throw above
    // leaves the former one in place.
    localTags = std::move(tags);
}

void MXFFile::parsePartitionPack(const KLVHeader &h) {
    MXFCursor c(data_, static_cast<std::size_t>(h.valueOffset));
    std::uint16_t major = c.u16be();
    std::uint16_t minor = c.u16be();
    std::uint32_t kag = c.u32be();
    // These skips stand for fields that are not kept, but their sizes must be exact, or the later
    // fields would be read from the wrong bytes.
    c.skip(24, "u32be"); // ThisPartition, PreviousPartition, FooterPartition
    std::uint64_t headerByteCount = c.u64be();
    std::uint64_t indexByteCount = c.u64be();
    c.skip(4, "u32be"); // IndexSID
    c.skip(8, "u32be"); // BodyOffset
    c.skip(4, "u32be"); // BodySID
    if (c.remaining() < 16)
        throw MXFError::truncated("operational pattern");
    headerOperationPattern = labelAUID(c.rest().data());
    mxfVersionMajor = major;
    mxfVersionMinor = minor;
    kagSize = kag;
    // Must come before pad, which divides by the KAG size. The version, pattern and KAG fields are
    // already set when this throws.
    if (kag == 0)
        throw MXFError::malformed("KAG size is zero");
    // Keeps an unsigned count above the signed range from turning negative.
    auto clamp = [](std::uint64_t v) {
        return v > static_cast<std::uint64_t>(int64Max) ? int64Max : static_cast<std::int64_t>(v);
    };
    // A whole KAG is added to a length that is not a multiple of it; the
    // writers' fill rule is matched, not the next multiple.
    auto pad = [kag](std::int64_t x) { return x % kag == 0 ? x : saturatingAdd(x, kag); };
    // Saturating sums keep huge counts from wrapping to a negative size, which would end the scan
    // at once.
    headerPartitionSize =
        saturatingAdd(saturatingAdd(pad(h.length), pad(clamp(headerByteCount))), pad(clamp(indexByteCount)));
}

void MXFFile::locateEssenceElement() {
    std::int64_t offset = 0;
    try {
        while (auto h = readKLVHeader(data_, offset)) {
            // The first match ends the search, and any registry version is taken. When nothing
            // matches, the essence fields are left untouched.
            if (matchesKey(h->key, 0, essenceElementKeyAnyVersion)) {
                essenceElementKeyBytes = Bytes(h->key.begin(), h->key.end());
                essenceByteOffset = h->valueOffset;
                essenceByteLength = h->length;
                return;
            }
            offset = h->valueOffset + h->length;
        }
    } catch (const MXFError &) {
        // A damaged packet after the header metadata leaves the essence unknown.
    }
}

} // namespace corvane
