#include "Corvane/storage/cfb/CompoundFile.h"
#include "Corvane/storage/base/DiagnosticCodes.h"
#include "Corvane/storage/cfb/ElementNames.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <tuple>

namespace corvane {

namespace {

constexpr std::array<std::uint8_t, 8> signature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint64_t headerSize = 512;

// 2^shift as the header's 16-bit shift gives it; 0 when the shift exceeds 63
// (2^63 wraps to the most negative value, as a 64-bit signed shift does).
std::int64_t sizeFromShift(std::uint16_t shift) {
    if (shift > 63)
        return 0;
    return static_cast<std::int64_t>(std::uint64_t{1} << shift);
}

std::string hex4(const char *format, std::uint16_t value) {
    char buf[48];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

} // namespace

CompoundFile::CompoundFile(std::shared_ptr<const FileBytes> bytes, std::shared_ptr<DiagnosticsSink> sink)
    : bytes_(std::move(bytes)), sink_(std::move(sink)) {}

std::shared_ptr<CompoundFile> CompoundFile::open(const std::filesystem::path &path,
                                                 std::shared_ptr<DiagnosticsSink> sink,
                                                 FileBytes::Access access) {
    return load(FileBytes::open(path, access), std::move(sink));
}

std::shared_ptr<CompoundFile> CompoundFile::openBytes(Bytes bytes, std::shared_ptr<DiagnosticsSink> sink) {
    return load(FileBytes::fromBuffer(std::move(bytes)), std::move(sink));
}

std::shared_ptr<CompoundFile> CompoundFile::openBytes(ByteView bytes, std::shared_ptr<DiagnosticsSink> sink) {
    return openBytes(Bytes(bytes.begin(), bytes.end()), std::move(sink));
}

std::shared_ptr<CompoundFile> CompoundFile::load(std::shared_ptr<const FileBytes> bytes,
                                                 std::shared_ptr<DiagnosticsSink> sink) {
    std::shared_ptr<CompoundFile> cf(new CompoundFile(std::move(bytes), std::move(sink)));
    try {
        cf->checkHeader();
        cf->loadDIFAT();
        cf->checkFAT();
        cf->miniFATChain_ =
            followSectorChain(cf->fat_, cf->miniFATSectorStart_, "minifat-pointer", cf->sink_.get());
        cf->loadDirectory();
        DirEntry root = cf->root();
        if (root.sectorID && root.objectType == CFBObjectType::rootStorage)
            cf->miniStreamChain_ =
                followSectorChain(cf->fat_, *root.sectorID, "mini-stream", cf->sink_.get());
    } catch (...) {
        // A file cut while it was opened fails for what was cut: say so.
        cf->recordIfShrank();
        throw;
    }
    return cf;
}

bool CompoundFile::recordIfShrank() const {
    if (!bytes_->shrankWhileRead())
        return false;
    record(diagnostic_codes::fileShrankWhileRead, "",
           "the file became shorter while it was read (" + std::to_string(bytes_->size()) +
               " bytes when opened); bytes past its new end read as zeros",
           {{"bytes", std::to_string(bytes_->size())}});
    return true;
}

void CompoundFile::record(const std::string &code, const std::string &at, const std::string &message,
                          DiagnosticDetail detail) const {
    if (sink_)
        sink_->record(code, at, message, std::move(detail));
}

void CompoundFile::checkHeader() {
    const std::uint64_t size = bytes_->size();
    // The first bytes decide before the length does: a file that does not open
    // with the signature is not a compound file however short it is, and only
    // one that starts right and stops short is too short.
    const std::size_t lead = static_cast<std::size_t>(std::min<std::uint64_t>(size, signature.size()));
    std::array<std::uint8_t, signature.size()> first{};
    if (lead > 0)
        bytes_->copy(0, lead, first.data());
    if (!std::equal(first.begin(), first.begin() + lead, signature.begin())) {
        record(diagnostic_codes::fileSignatureInvalid, "",
               "CFB signature mismatch in the first " + std::to_string(lead) + " bytes",
               {{"leading_hex", hexLowercase(ByteView(first.data(), lead))}});
        throw CFBError::invalidMagic(Bytes(first.begin(), first.begin() + lead));
    }
    if (size < headerSize) {
        CFBError error = CFBError::fileTooShort(size);
        record(diagnostic_codes::fileTooShort, "", error.text(), {{"bytes", std::to_string(size)}});
        throw error;
    }
    std::array<std::uint8_t, headerSize> h{};
    bytes_->copy(0, headerSize, h.data());
    ByteView header(h.data(), h.size());

    std::uint16_t byteOrder = u16le(header, 28);
    if (byteOrder != 0xFFFE) {
        record(diagnostic_codes::containerByteOrderUnsupported, "",
               hex4("unsupported byte order 0x%04X", byteOrder), {{"value", hex4("0x%04X", byteOrder)}});
        throw CFBError::unsupportedByteOrder(byteOrder);
    }
    sectorSize_ = sizeFromShift(u16le(header, 30));
    sectorShift_ = u16le(header, 30);
    if (sectorSize_ != 512 && sectorSize_ != 4096) {
        record(diagnostic_codes::containerSectorSizeUnsupported, "",
               "unsupported sector size " + std::to_string(sectorSize_),
               {{"value", std::to_string(sectorSize_)}});
        throw CFBError::unsupportedSectorSize(sectorSize_);
    }
    miniSectorSize_ = sizeFromShift(u16le(header, 32));
    if (miniSectorSize_ != 64) {
        record(diagnostic_codes::containerMiniSectorSizeUnsupported, "",
               "unsupported mini sector size " + std::to_string(miniSectorSize_),
               {{"value", std::to_string(miniSectorSize_)}});
        throw CFBError::unsupportedMiniSectorSize(miniSectorSize_);
    }
    dirSectorCountHeader_ = u32le(header, 40);
    fatSectorCountHeader_ = u32le(header, 44);
    dirSectorStart_ = u32le(header, 48);
    miniStreamCutoff_ = u32le(header, 56);
    miniFATSectorStart_ = u32le(header, 60);
    miniFATSectorCount_ = u32le(header, 64);
    difatSectorStart_ = u32le(header, 68);
    difatSectorCount_ = u32le(header, 72);
    for (std::size_t i = 0; i < inlineDIFAT_.size(); ++i)
        inlineDIFAT_[i] = u32le(header, 76 + 4 * i);
}

void CompoundFile::loadDIFAT() {
    const std::uint64_t size = bytes_->size();
    const std::uint64_t ss = static_cast<std::uint64_t>(sectorSize_);
    const std::uint64_t sectorsInFile = size / ss;
    const std::uint64_t perSector = ss / 4;
    const std::uint64_t cap = sectorsInFile / perSector + 1024;
    for (std::uint32_t s : inlineDIFAT_)
        if (s <= sector::maxRegular)
            difat_.push_back(s);
    std::uint32_t current = difatSectorStart_;
    const std::uint64_t maxSectors = std::min<std::uint64_t>(difatSectorCount_, sectorsInFile);
    for (std::uint64_t walked = 0; walked < maxSectors; ++walked) {
        if (difat_.size() >= cap || current >= sector::difat)
            break;
        if ((std::uint64_t{current} + 2) * ss > size) {
            record(diagnostic_codes::containerFatTruncated, "",
                   "DIFAT sector " + std::to_string(current) + " lies beyond EOF",
                   {{"sector", std::to_string(current)}, {"file_bytes", std::to_string(size)}});
            break;
        }
        const std::uint64_t base = sectorOffset(current);
        for (std::uint64_t k = 0; k + 1 < perSector; ++k) {
            std::uint32_t s = bytes_->u32At(base + 4 * k);
            if (s <= sector::maxRegular)
                difat_.push_back(s);
        }
        current = bytes_->u32At(base + 4 * (perSector - 1));
    }
}

// The FAT itself is read on demand; only the first FAT sector that the file
// cuts short is reported, as reading the whole table would report it first.
void CompoundFile::checkFAT() {
    const std::uint64_t size = bytes_->size();
    const std::uint64_t ss = static_cast<std::uint64_t>(sectorSize_);
    for (std::uint32_t s : difat_) {
        std::uint64_t p = sectorOffset(s);
        std::uint64_t available = p < size ? std::min(size - p, ss) : 0;
        if (available == ss)
            continue;
        record(diagnostic_codes::containerFatTruncated, "",
               "FAT sector " + std::to_string(s) + " lies beyond EOF (" + std::to_string(available) + " of " +
                   std::to_string(ss) + " bytes present)",
               {{"sector", std::to_string(s)}, {"file_bytes", std::to_string(size)}});
        return;
    }
}

// Entries beyond the end of the file are synthesised when asked for; only the
// first of them is reported, since the later ones would repeat the same code
// at the same (empty) place.
void CompoundFile::reportFirstMissingEntry(std::uint64_t perSector) const {
    const std::uint64_t size = bytes_->size();
    for (std::size_t k = 0; k < dirFATChain_.size(); ++k) {
        const std::uint64_t base = sectorOffset(dirFATChain_[k]);
        for (std::uint64_t j = 0; j < perSector; ++j) {
            if (fits(size, base + DirEntry::entrySize * j, DirEntry::entrySize))
                continue;
            const std::uint64_t id = k * perSector + j;
            record(diagnostic_codes::containerDirectoryTruncated, "",
                   "directory sector " + std::to_string(dirFATChain_[k]) +
                       " lies beyond EOF; entries synthesised empty from dir_id " + std::to_string(id),
                   {{"sector", std::to_string(dirFATChain_[k])}, {"dir_id", std::to_string(id)}});
            return;
        }
    }
}

void CompoundFile::loadDirectory() {
    dirFATChain_ = followSectorChain(fat_, dirSectorStart_, "directory", sink_.get());
    const std::uint64_t perSector = static_cast<std::uint64_t>(sectorSize_) / DirEntry::entrySize;
    // Ids are 32-bit; a longer chain than that could address is cut there.
    entryCount_ = std::min<std::uint64_t>(dirFATChain_.size() * perSector, std::uint64_t{1} << 32);
    while ((std::uint64_t{1} << entriesPerSectorShift_) < perSector)
        ++entriesPerSectorShift_;
    reportFirstMissingEntry(perSector);
    childrenIndex_ = DirIDIndex(entryCount_, bytes_->size());
    tableByStart_ = DirIDIndex(entryCount_, bytes_->size());
    ownerOf_ = DirIDIndex(entryCount_, bytes_->size());
    nameOfEntry_ = DirIDIndex(entryCount_, bytes_->size());
    if (entryCount_ == 0) {
        const std::string text = "directory chain produced no entries";
        record(diagnostic_codes::containerDirectoryEmpty, "", text);
        throw CFBError::directoryEmpty(text);
    }
}

inline std::optional<std::uint64_t> CompoundFile::entryOffset(std::uint64_t dirID) const {
    // A sector holds 4 or 32 entries: a shift and a mask instead of a division.
    const std::uint64_t within = dirID & ((std::uint64_t{1} << entriesPerSectorShift_) - 1);
    const std::uint64_t offset =
        sectorOffset(dirFATChain_[dirID >> entriesPerSectorShift_]) + DirEntry::entrySize * within;
    if (!fits(bytes_->size(), offset, DirEntry::entrySize))
        return std::nullopt;
    return offset;
}

inline const std::uint8_t *CompoundFile::entryBytesAt(std::uint64_t offset, std::uint8_t *scratch) const {
    if (const std::uint8_t *mapped = bytes_->mapped())
        return mapped + offset;
    bytes_->copy(offset, DirEntry::entrySize, scratch);
    return scratch;
}

inline const std::uint8_t *CompoundFile::entryBytes(std::uint32_t dirID, std::uint8_t *scratch) const {
    const std::optional<std::uint64_t> offset = entryOffset(dirID);
    return offset ? entryBytesAt(*offset, scratch) : nullptr;
}

std::optional<DirEntry> CompoundFile::entry(std::uint64_t dirID) const {
    if (dirID >= entryCount_)
        return std::nullopt;
    const auto id = static_cast<std::uint32_t>(dirID);
    const std::optional<std::uint64_t> offset = entryOffset(dirID);
    if (!offset)
        return DirEntry::synthesised(id);
    return DirEntry::read(id, *bytes_, *offset);
}

namespace {

// Appends the name in an entry's 128 bytes as DirEntry::name() decodes it;
// the plain ASCII names AAF writes are copied without a temporary string.
void appendEntryName(ByteView b, std::string &out) {
    const std::uint16_t length = u16le(b, 64); // bytes, terminator included
    if (length < 1 || length > 64)
        return;
    if (length % 2 == 0) {
        // Up to the first U+0000 (or the end) every unit is ASCII: both ways
        // of decoding give exactly these characters.
        char ascii[32];
        std::size_t n = 0;
        const std::uint8_t *units = b.data();
        for (; n < length / 2u; ++n) {
            const unsigned u = units[2 * n] | (unsigned{units[2 * n + 1]} << 8);
            if (u == 0 || u >= 0x80)
                break;
            ascii[n] = static_cast<char>(u);
        }
        if (n == length / 2u || (units[2 * n] == 0 && units[2 * n + 1] == 0)) {
            out.append(ascii, n);
            return;
        }
    }
    out += decodeUTF16LE(b.first(length));
}

// Names are compared and hashed four characters at a time: four plain
// characters of UTF-8 (one 32-bit word) against four UTF-16LE units (one
// 64-bit word) whose high bytes are zero. Words are read in little-endian
// order, so elsewhere everything goes one character at a time.
constexpr bool wordWise = std::endian::native == std::endian::little;

std::uint32_t loadWord(const char *p) {
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
std::uint64_t loadUnits(const std::uint8_t *p) {
    std::uint64_t u;
    std::memcpy(&u, p, sizeof u);
    return u;
}
// Whether the four characters are plain: none 0, none 0x80 or more.
bool plainWord(std::uint32_t w) {
    return (w & 0x80808080u) == 0 && ((w - 0x01010101u) & ~w & 0x80808080u) == 0;
}
// Whether the four units are plain: high bytes 0, low bytes 1 to 0x7F.
bool plainUnits(std::uint64_t u) {
    return (u & 0xFF80FF80FF80FF80u) == 0 && ((u - 0x0001000100010001u) & ~u & 0x0080008000800080u) == 0;
}
std::uint64_t widen(std::uint32_t w) {
    std::uint64_t x = w;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFu;
    return (x | (x << 8)) & 0x00FF00FF00FF00FFu;
}
std::uint32_t narrow(std::uint64_t u) {
    std::uint64_t x = (u | (u >> 8)) & 0x0000FFFF0000FFFFu;
    return static_cast<std::uint32_t>(x | (x >> 16));
}

// Whether the name in an entry's 128 bytes decodes to `name`, compared in
// place for the plain ASCII names AAF looks up. Up to the first unit that
// differs from a plain character of `name` the decoded text is those same
// characters, and that unit (another character, the end, or one of 0x80 or
// more, which decodes to bytes of 0x80 or more) makes the texts differ.
bool entryNameEquals(ByteView b, std::string_view name) {
    const std::uint16_t length = u16le(b, 64); // bytes, terminator included
    if (length % 2 == 0 && length >= 2 && length <= 64) {
        const std::uint8_t *units = b.data();
        const std::size_t count = length / 2u;
        std::size_t i = 0;
        if constexpr (wordWise) {
            for (; i + 4 <= name.size() && i + 4 <= count; i += 4) {
                const std::uint32_t w = loadWord(name.data() + i);
                if (!plainWord(w))
                    break;
                if (loadUnits(units + 2 * i) != widen(w))
                    return false;
            }
        }
        for (; i < name.size() && i < count; ++i) {
            const auto c = static_cast<unsigned char>(name[i]);
            if (c == 0 || c >= 0x80)
                break; // not plain: compared as decoded below
            if (units[2 * i] != c || units[2 * i + 1] != 0)
                return false;
        }
        if (i == name.size()) // decoding stops at U+0000 or after `count` units
            return i == count || (units[2 * i] == 0 && units[2 * i + 1] == 0);
        if (i == count) // all `count` units plain, and the name is longer
            return false;
    }
    std::string decoded;
    appendEntryName(b, decoded);
    return decoded == name;
}

// The hash of the lookup tables, of a name's UTF-8 bytes: the same for a
// name asked for and for one decoded from an entry. Its first whole four
// bytes are taken as words, the rest one by one, on both sides alike.
constexpr std::uint64_t lookupHashStart = 0xCBF29CE484222325u;
std::uint64_t lookupHashStep(std::uint64_t h, std::uint32_t piece) {
    return (h ^ piece) * 0x9E3779B97F4A7C15u;
}
std::uint64_t lookupHashEnd(std::uint64_t h) {
    // Spreads every byte over the low bits (the slot) and the high bits (the tag).
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93u;
    h ^= h >> 32;
    return h;
}
std::uint64_t lookupHash(std::string_view name) {
    std::uint64_t h = lookupHashStart;
    std::size_t i = 0;
    if constexpr (wordWise)
        for (; i + 4 <= name.size(); i += 4)
            h = lookupHashStep(h, loadWord(name.data() + i));
    for (; i < name.size(); ++i)
        h = lookupHashStep(h, static_cast<unsigned char>(name[i]));
    return lookupHashEnd(h);
}

// The length in characters of the name in an entry's 128 bytes when it is
// plain ASCII, read in place as appendEntryName decodes it (up to a U+0000
// or the end of its units); npos for a name that must be decoded.
std::size_t plainNameSize(ByteView b) {
    const std::uint16_t length = u16le(b, 64); // bytes, terminator included
    if (length % 2 != 0 || length < 2 || length > 64)
        return std::string_view::npos;
    const std::uint8_t *units = b.data();
    const std::size_t count = length / 2u;
    std::size_t i = 0;
    if constexpr (wordWise)
        while (i + 4 <= count && plainUnits(loadUnits(units + 2 * i)))
            i += 4;
    for (; i < count; ++i) {
        if (units[2 * i + 1] != 0 || units[2 * i] >= 0x80)
            return std::string_view::npos;
        if (units[2 * i] == 0)
            return i;
    }
    return count;
}

// lookupHash of a plain name of `size` characters read in place: its whole
// four-unit pieces are lookupHash's words.
std::uint64_t plainNameHash(const std::uint8_t *units, std::size_t size) {
    std::uint64_t h = lookupHashStart;
    std::size_t i = 0;
    if constexpr (wordWise)
        for (; i + 4 <= size; i += 4)
            h = lookupHashStep(h, narrow(loadUnits(units + 2 * i)));
    for (; i < size; ++i)
        h = lookupHashStep(h, units[2 * i]);
    return lookupHashEnd(h);
}

// Whether the first characters of a plain name read in place are `text`.
bool plainNameStartsWith(const std::uint8_t *units, std::string_view text) {
    std::size_t i = 0;
    if constexpr (wordWise)
        for (; i + 4 <= text.size(); i += 4)
            if (loadUnits(units + 2 * i) != widen(loadWord(text.data() + i)))
                return false;
    for (; i < text.size(); ++i)
        if (units[2 * i] != static_cast<unsigned char>(text[i]))
            return false;
    return true;
}

std::uint64_t elementSlotHash(std::uint32_t key) {
    return lookupHashEnd(lookupHashStep(lookupHashStart, key));
}

// A sibling link; 0xFFFFFFFF (NOSTREAM) is none.
constexpr std::uint32_t noLink = 0xFFFFFFFFu;

} // namespace

CompoundFile::Children::value_type CompoundFile::Children::iterator::operator*() const {
    const ChildItem &item = owner_->childItems_[index_];
    return {std::string(owner_->childName(item)), *owner_->entry(item.dirID)};
}

namespace {
std::uint64_t nameHash(std::string_view name) {
    return std::hash<std::string_view>{}(name);
}
} // namespace

const CompoundFile::ChildItem *CompoundFile::findChild(const Children &children,
                                                       std::string_view name) const {
    const ChildItem *first = childItems_.data() + children.first_;
    if (children.slotCount_ != 0) {
        const std::uint64_t mask = children.slotCount_ - 1;
        const std::uint32_t *slots = childSlots_.data() + children.slotsFirst_;
        // Fewer children than slots, so an empty slot ends every probe.
        for (std::uint64_t i = nameHash(name) & mask;; i = (i + 1) & mask) {
            const std::uint32_t slot = slots[i];
            if (slot == 0)
                return nullptr;
            if (childName(first[slot - 1]) == name)
                return first + (slot - 1);
        }
    }
    const ChildItem *last = first + children.count_;
    const ChildItem *it = std::lower_bound(
        first, last, name, [this](const ChildItem &item, std::string_view n) { return childName(item) < n; });
    if (it == last || childName(*it) != name)
        return nullptr;
    return it;
}

// Finding one child among thousands (a sequence's components, the content
// storage's mobs) by bisection compares names sharing a long prefix a dozen
// times; a hash slot table makes it one comparison. The table has at least
// twice as many slots as the listing has children, 8 bytes per child.
void CompoundFile::indexByName(Children &children) const {
    if (children.count_ < hashedListing)
        return;
    std::uint64_t slotCount = 32;
    while (slotCount < 2 * std::uint64_t{children.count_})
        slotCount *= 2;
    if (slotCount > 0xFFFFFFFFu)
        return;
    const std::uint64_t mask = slotCount - 1;
    children.slotsFirst_ = childSlots_.size();
    children.slotCount_ = static_cast<std::uint32_t>(slotCount);
    childSlots_.resize(childSlots_.size() + slotCount, 0);
    std::uint32_t *slots = childSlots_.data() + children.slotsFirst_;
    const ChildItem *first = childItems_.data() + children.first_;
    // Names are unique within a listing, so each goes into the first free slot.
    for (std::uint32_t k = 0; k < children.count_; ++k) {
        std::uint64_t i = nameHash(childName(first[k])) & mask;
        while (slots[i] != 0)
            i = (i + 1) & mask;
        slots[i] = k + 1;
    }
}

CompoundFile::Children::iterator CompoundFile::Children::find(std::string_view name) const {
    const ChildItem *item = owner_->findChild(*this, name);
    if (!item)
        return end();
    return {owner_, static_cast<std::uint32_t>(item - owner_->childItems_.data())};
}

DirEntry CompoundFile::Children::at(std::string_view name) const {
    const ChildItem *item = owner_->findChild(*this, name);
    if (!item)
        throw std::out_of_range("no child named " + std::string(name));
    return *owner_->entry(item->dirID);
}

std::optional<std::uint32_t> CompoundFile::Children::idOf(std::string_view name) const {
    const ChildItem *item = owner_->findChild(*this, name);
    if (!item)
        return std::nullopt;
    return item->dirID;
}

template <typename Visit> bool CompoundFile::visitSiblings(std::uint32_t start, Visit &&visit) const {
    // An explicit work list instead of recursion on sibling links, a visited
    // set so that a cycle costs each entry once, and the number of entry
    // slots as the step budget.
    const std::uint64_t budget = entryCount_;
    std::uint64_t steps = 0;
    bool complete = true;
    if (visitedBits_.empty())
        visitedBits_.resize((entryCount_ + 63) / 64);
    visitedIDs_.clear();
    listingStack_.assign(1, start);
    const std::uint8_t *mapped = bytes_->mapped();
    if (mapped)
        warmSiblings(start);
    std::uint8_t copied[DirEntry::entrySize];
    // Where entries are reached by more than one link, each belongs to one
    // storage, and the walk keeps to the entries of `start`'s.
    const std::uint32_t owner = ownerPerEntry_ ? ownerOf_.find(start) : DirIDIndex::none;
    while (!listingStack_.empty()) {
        const std::uint32_t id = listingStack_.back();
        listingStack_.pop_back();
        if (++steps > budget)
            break;
        if (siblingSteps_ >= siblingStepBudget()) {
            noteSiblingBudgetSpent(start);
            complete = false;
            break;
        }
        ++siblingSteps_;
        if (id >= entryCount_)
            continue;
        if (ownerPerEntry_ && ownerOf_.find(id) != owner)
            continue;
        std::uint64_t &word = visitedBits_[id / 64];
        const std::uint64_t bit = std::uint64_t{1} << (id % 64);
        if (word & bit)
            continue;
        word |= bit;
        visitedIDs_.push_back(id);
        // An entry beyond the end of the file is synthesised empty: no name, no links.
        const std::uint8_t *raw = entryBytes(id, copied);
        std::uint32_t left = noLink, right = noLink;
        if (raw) {
            left = u32le(ByteView(raw, DirEntry::entrySize), 68);
            right = u32le(ByteView(raw, DirEntry::entrySize), 72);
        }
        if (!visit(id, raw))
            break;
        if (left != noLink)
            listingStack_.push_back(left);
        if (right != noLink)
            listingStack_.push_back(right);
        // The siblings' entries lie anywhere in the directory: ask for both
        // cache lines of each (name, then links) while this one is visited.
        if (mapped) {
            for (const std::uint32_t sibling : {left, right}) {
                if (sibling == noLink || sibling >= entryCount_)
                    continue;
                if (const std::optional<std::uint64_t> at = entryOffset(sibling)) {
                    __builtin_prefetch(mapped + *at);
                    __builtin_prefetch(mapped + *at + 64);
                }
            }
        }
    }
    for (const std::uint32_t id : visitedIDs_)
        visitedBits_[id / 64] &= ~(std::uint64_t{1} << (id % 64));
    listingStack_.clear();
    return complete;
}

void CompoundFile::warmSiblings(std::uint32_t start) const {
    // Breadth first, an entry's links are read long after the entry was
    // asked for (a whole level of the tree later), so its bytes have
    // arrived; the walk that follows goes depth first, where each entry is
    // wanted at once, and finds the tree's entries at hand rather than
    // waiting for them one after another. Reading ahead only: no visited
    // set, and a damaged tree that loops spends at most the step limit.
    // Where entries are reached by more than one link, only the entries of
    // `start`'s storage are asked for, as the walk reads no others.
    const std::uint8_t *mapped = bytes_->mapped();
    const std::uint32_t owner = ownerPerEntry_ ? ownerOf_.find(start) : DirIDIndex::none;
    warmQueue_.assign(1, start);
    for (std::size_t next = 0; next < warmQueue_.size() && warmQueue_.size() < warmStepLimit; ++next) {
        const std::optional<std::uint64_t> at = entryOffset(warmQueue_[next]);
        if (!at)
            continue;
        const ByteView b(mapped + *at, DirEntry::entrySize);
        for (const std::uint32_t link : {u32le(b, 68), u32le(b, 72)}) {
            if (link == noLink || link >= entryCount_ || (ownerPerEntry_ && ownerOf_.find(link) != owner))
                continue;
            if (const std::optional<std::uint64_t> linked = entryOffset(link)) {
                __builtin_prefetch(mapped + *linked);
                __builtin_prefetch(mapped + *linked + 64);
                warmQueue_.push_back(link);
            }
        }
    }
}

std::uint64_t CompoundFile::siblingStepBudget() const {
    // A sound file walks each entry's tree a few times at most (its name
    // table, its listing); storages pointing into one another's trees walk
    // them again for every storage, as much as the square of the entries.
    return siblingStepsPerEntry * entryCount_ + siblingStepsFloor;
}

void CompoundFile::noteSiblingBudgetSpent(std::uint32_t start) const {
    if (siblingBudgetNoted_)
        return;
    siblingBudgetNoted_ = true;
    record(diagnostic_codes::containerSiblingWalksExhausted, "entry " + std::to_string(start),
           "the directory's sibling trees were walked " + std::to_string(siblingSteps_) +
               " steps, more than its entries can need; later listings and lookups are cut short",
           {{"steps", std::to_string(siblingSteps_)}, {"entries", std::to_string(entryCount_)}});
}

void CompoundFile::decideOwners() const {
    if (ownersDecided_)
        return;
    ownersDecided_ = true;
    // Every storage's child link, and whether any entry is reached by two
    // links (two child links, or a child link and a sibling link, or two
    // sibling links, or any link and being the root). Without such an entry
    // no two trees can meet, and each tree is its top's storage's whole;
    // with one, which entries each tree holds is worked out below.
    struct Lost {
        std::uint32_t storage, entry, owner;
        LostClaim kind;
    };
    std::vector<Lost> lost;
    std::vector<std::uint64_t> reached((entryCount_ + 63) / 64);
    bool reachedTwice = false;
    const auto reach = [&](std::uint32_t id) {
        if (id >= entryCount_)
            return;
        std::uint64_t &word = reached[id / 64];
        const std::uint64_t bit = std::uint64_t{1} << (id % 64);
        reachedTwice |= (word & bit) != 0;
        word |= bit;
    };
    reach(0); // the root is reached as the root: a link to it is a second way there
    const std::uint64_t perSector = std::uint64_t{1} << entriesPerSectorShift_;
    std::uint8_t copied[DirEntry::entrySize];
    // Visits every entry's bytes in the directory's order; `visit(id, raw)`.
    const auto eachEntry = [&](auto &&visit) {
        const std::uint8_t *mapped = bytes_->mapped();
        for (std::uint64_t k = 0; k < dirFATChain_.size() && k * perSector < entryCount_; ++k) {
            const std::uint64_t base = sectorOffset(dirFATChain_[k]);
            // A sector beyond the end of the file holds only synthesised entries: no links.
            if (base >= bytes_->size())
                continue;
            const std::uint64_t first = k * perSector;
            const std::uint64_t last = std::min(first + perSector, entryCount_);
            // A mapped sector that lies whole inside the file is read in place,
            // entry after entry, without finding each entry's place anew.
            if (mapped && fits(bytes_->size(), base, (last - first) * DirEntry::entrySize)) {
                for (std::uint64_t id = first; id < last; ++id)
                    visit(id,
                          ByteView(mapped + base + (id - first) * DirEntry::entrySize, DirEntry::entrySize));
                continue;
            }
            for (std::uint64_t id = first; id < last; ++id)
                if (const std::uint8_t *raw = entryBytes(static_cast<std::uint32_t>(id), copied))
                    visit(id, ByteView(raw, DirEntry::entrySize));
        }
    };
    // The storage's child link, when it names an entry of the directory.
    const auto childLink = [&](std::uint64_t id, const ByteView &b) -> std::optional<std::uint32_t> {
        const CFBObjectType type = cfbObjectTypeFromRaw(b[66]);
        const std::uint32_t child = u32le(b, 76);
        if ((type != CFBObjectType::storage && type != CFBObjectType::rootStorage) || child >= entryCount_ ||
            id >= DirIDIndex::none - 1)
            return std::nullopt;
        return child;
    };
    // When no entry is reached twice (every file a writer produced), each
    // storage's child tree is its own, which ownsChildTree tells from the
    // storage's entry alone; otherwise the links are gathered in a second
    // pass and sorted out below.
    eachEntry([&](std::uint64_t id, const ByteView &b) {
        reach(u32le(b, 68));
        reach(u32le(b, 72));
        const std::optional<std::uint32_t> child = childLink(id, b);
        if (!child)
            return;
        const auto storage = static_cast<std::uint32_t>(id);
        if (*child == storage) {
            lost.push_back({storage, storage, DirIDIndex::none, LostClaim::itself});
            return;
        }
        reach(*child);
    });
    std::vector<std::uint64_t>().swap(reached);
    const auto noteLost = [&] {
        std::sort(lost.begin(), lost.end(), [](const Lost &a, const Lost &b) {
            return std::tie(a.storage, a.entry) < std::tie(b.storage, b.entry);
        });
        for (const Lost &l : lost)
            noteLostClaim(l.kind, l.storage, l.entry, l.owner);
    };
    if (!reachedTwice) {
        noteLost();
        return;
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links; // (top, storage)
    eachEntry([&](std::uint64_t id, const ByteView &b) {
        if (const std::optional<std::uint32_t> child = childLink(id, b); child && *child != id)
            links.emplace_back(*child, static_cast<std::uint32_t>(id));
    });
    std::sort(links.begin(), links.end());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tops; // (storage, top), in storage order
    tops.reserve(links.size());
    for (const auto &[top, storage] : links)
        tops.emplace_back(storage, top);
    std::sort(tops.begin(), tops.end());
    // The top of a storage's child tree; absent for a storage without one.
    const auto topOf = [&](std::uint32_t storage) -> std::optional<std::uint32_t> {
        const auto at = std::lower_bound(tops.begin(), tops.end(), std::make_pair(storage, std::uint32_t{0}));
        if (at == tops.end() || at->first != storage)
            return std::nullopt;
        return at->second;
    };
    const std::size_t words = static_cast<std::size_t>((entryCount_ + 63) / 64);
    const auto mark = [](std::vector<std::uint64_t> &bits, std::uint32_t id) {
        bits[id / 64] |= std::uint64_t{1} << (id % 64);
    };
    const auto marked = [](const std::vector<std::uint64_t> &bits, std::uint32_t id) {
        return (bits[id / 64] >> (id % 64) & 1u) != 0;
    };
    constexpr std::uint32_t many = DirIDIndex::none - 1;
    std::vector<std::uint32_t> &stack = listingStack_;
    const auto pushLinks = [&](std::uint32_t id) {
        if (const std::uint8_t *raw = entryBytes(id, copied)) {
            const ByteView b(raw, DirEntry::entrySize);
            for (const std::uint32_t link : {u32le(b, 68), u32le(b, 72)})
                if (link < entryCount_)
                    stack.push_back(link);
        }
    };
    // The storages whose child link may be the damaged one: their tree's
    // top is named by another child link too, or lies inside another tree
    // (some tree's sibling links reach it). Which trees hold each entry, as
    // the storage of the one tree, or `many`: every tree is walked from its
    // top, and an entry met again from another tree is walked on once more,
    // so that all it reaches learns it too. Each entry is walked at most twice.
    std::vector<std::uint64_t> doubtful(words);
    {
        DirIDIndex heldBy(entryCount_, bytes_->size());
        for (std::size_t i = 0; i < links.size(); ++i) {
            const auto [top, storage] = links[i];
            const bool sameTop =
                (i > 0 && links[i - 1].first == top) || (i + 1 < links.size() && links[i + 1].first == top);
            if (sameTop)
                mark(doubtful, storage);
            if (i > 0 && links[i - 1].first == top)
                continue;
            stack.assign(1, top);
            while (!stack.empty()) {
                const std::uint32_t id = stack.back();
                stack.pop_back();
                const std::uint32_t held = heldBy.find(id);
                if (held == storage || held == many)
                    continue;
                heldBy.set(id, held == DirIDIndex::none ? storage : many);
                pushLinks(id);
            }
        }
        for (const auto &[storage, top] : tops)
            if (heldBy.find(top) == many)
                mark(doubtful, storage);
    }
    // Ownership is decided from the root down: a storage's tree is claimed
    // once the storage itself is held by a claimed tree, a whole level of
    // storages before the next, each level in directory order, and a claim
    // takes only what no tree claimed before. So no storage loses entries
    // to one nested inside it, and a sibling link from a tree back into an
    // ancestor's tree (or to the root) is the link that is not followed.
    // A doubtful storage waits until no sound one is left to claim: its top
    // may lie inside a tree met later (a storage's child link pointing into
    // another storage's tree takes nothing from it). Those waiting are then
    // decided together: one whose top is claimed, or lies inside another
    // waiting storage's tree, has no children; of those naming one top the
    // first in the directory has it. Entries reached only from trees that
    // lost so are no storage's (`many` as their owner), as is the root.
    ownerOf_ = DirIDIndex(entryCount_, bytes_->size());
    ownerPerEntry_ = true;
    ownerOf_.set(0, many);
    std::vector<std::uint64_t> queued(words);
    std::vector<std::uint32_t> next, waiting, level;
    const auto discover = [&](std::uint32_t storage) {
        if (marked(queued, storage) || !topOf(storage))
            return;
        mark(queued, storage);
        (marked(doubtful, storage) ? waiting : next).push_back(storage);
    };
    const auto ownerOrNone = [&](std::uint32_t id) {
        const std::uint32_t owner = ownerOf_.find(id);
        return owner == many ? DirIDIndex::none : owner;
    };
    // The loss of a storage whose top is already held.
    const auto lostTop = [&](std::uint32_t storage, std::uint32_t top) {
        const std::uint32_t owner = ownerOrNone(top);
        if (top == 0)
            lost.push_back({storage, top, DirIDIndex::none, LostClaim::rootEntry});
        else if (owner != DirIDIndex::none && topOf(owner) == top)
            lost.push_back({storage, top, owner, LostClaim::sameTree});
        else
            lost.push_back({storage, top, owner, LostClaim::insideAnotherTree});
    };
    const auto claim = [&](std::uint32_t storage, std::uint32_t top) {
        if (ownerOf_.find(top) != DirIDIndex::none) {
            lostTop(storage, top);
            return;
        }
        std::optional<std::uint32_t> taken; // the first entry met that another holds
        stack.assign(1, top);
        while (!stack.empty()) {
            const std::uint32_t id = stack.back();
            stack.pop_back();
            const std::uint32_t owner = ownerOf_.find(id);
            if (owner == storage)
                continue;
            if (owner != DirIDIndex::none) {
                if (!taken || id == 0)
                    taken = id;
                continue;
            }
            ownerOf_.set(id, storage);
            pushLinks(id);
            discover(id);
        }
        if (taken)
            lost.push_back({storage, *taken, ownerOrNone(*taken),
                            *taken == 0 ? LostClaim::rootEntry : LostClaim::sharedEntry});
    };
    DirIDIndex roundHeld(entryCount_, bytes_->size());
    std::vector<std::uint32_t> walked;
    const auto decideWaiting = [&](std::vector<std::uint32_t> round) {
        std::sort(round.begin(), round.end());
        std::vector<std::pair<std::uint32_t, std::uint32_t>> byTop; // (top, storage)
        for (const std::uint32_t storage : round) {
            const std::uint32_t top = *topOf(storage);
            if (ownerOf_.find(top) != DirIDIndex::none)
                lostTop(storage, top);
            else
                byTop.emplace_back(top, storage);
        }
        std::sort(byTop.begin(), byTop.end());
        std::vector<std::pair<std::uint32_t, std::uint32_t>> first, later; // (storage, top)
        for (std::size_t i = 0; i < byTop.size(); ++i)
            (i > 0 && byTop[i - 1].first == byTop[i].first ? later : first)
                .emplace_back(byTop[i].second, byTop[i].first);
        std::sort(first.begin(), first.end());
        // Which of these trees hold each entry no tree has claimed.
        walked.clear();
        for (const auto &[storage, top] : first) {
            stack.assign(1, top);
            while (!stack.empty()) {
                const std::uint32_t id = stack.back();
                stack.pop_back();
                if (ownerOf_.find(id) != DirIDIndex::none)
                    continue;
                const std::uint32_t held = roundHeld.find(id);
                if (held == storage || held == many)
                    continue;
                if (held == DirIDIndex::none)
                    walked.push_back(id);
                roundHeld.set(id, held == DirIDIndex::none ? storage : many);
                pushLinks(id);
            }
        }
        for (const auto &[storage, top] : first)
            if (roundHeld.find(top) != many)
                claim(storage, top);
        for (const auto &[storage, top] : first)
            if (roundHeld.find(top) == many)
                lost.push_back({storage, top, ownerOrNone(top), LostClaim::insideAnotherTree});
        for (const auto &[storage, top] : later) {
            const bool inside = roundHeld.find(top) == many; // and so the first storage's link lost too
            lost.push_back({storage, top, ownerOrNone(top),
                            inside ? LostClaim::insideAnotherTree : LostClaim::sameTree});
        }
        for (const std::uint32_t id : walked) {
            roundHeld.set(id, DirIDIndex::none);
            if (ownerOf_.find(id) == DirIDIndex::none)
                ownerOf_.set(id, many);
        }
    };
    const auto claimFromQueued = [&] {
        while (!next.empty() || !waiting.empty()) {
            if (!next.empty()) {
                level.swap(next);
                next.clear();
                std::sort(level.begin(), level.end());
                for (const std::uint32_t storage : level)
                    claim(storage, *topOf(storage));
                continue;
            }
            std::vector<std::uint32_t> round;
            round.swap(waiting);
            decideWaiting(std::move(round));
        }
    };
    discover(0);
    claimFromQueued();
    // Storages that no tree from the root holds are listed by nothing that
    // starts from the root; each is a start of its own, in directory order.
    for (const auto &[storage, top] : tops) {
        if (marked(queued, storage))
            continue;
        discover(storage);
        claimFromQueued();
    }
    stack.clear();
    noteLost();
}

bool CompoundFile::ownsChildTree(const DirEntry &storage) const {
    decideOwners();
    if (!storage.childID || *storage.childID >= entryCount_)
        return false;
    if (ownerPerEntry_)
        return ownerOf_.find(*storage.childID) == storage.dirID;
    // No entry is reached by two links: a storage owns the tree its child
    // link names unless the link names the storage itself (the same test
    // as decideOwners' first pass).
    return storage.isDir() && *storage.childID != storage.dirID && storage.dirID < DirIDIndex::none - 1;
}

void CompoundFile::noteLostClaim(LostClaim kind, std::uint32_t storage, std::uint32_t lost,
                                 std::uint32_t owner) const {
    if (!sink_)
        return;
    const auto described = [this](std::uint32_t id) {
        const std::optional<DirEntry> e = entry(id);
        return std::to_string(id) + " (\"" + (e ? e->name() : std::string()) + "\")";
    };
    const bool owned = owner != DirIDIndex::none;
    std::string message;
    switch (kind) {
    case LostClaim::sameTree:
        message = "the child links of storages " + described(owner) + " and " + described(storage) +
                  " both name entry " + described(lost) + "; its tree is read only under storage " +
                  std::to_string(owner);
        break;
    case LostClaim::insideAnotherTree:
        message = "the child link of storage " + described(storage) + " names entry " + described(lost) +
                  ", which lies inside the child tree of " +
                  (owned ? "storage " + described(owner) : std::string("another storage")) +
                  "; the storage is read with no children";
        break;
    case LostClaim::itself:
        message = "the child link of storage " + described(storage) +
                  " names the storage itself; it is read with no children";
        break;
    case LostClaim::sharedEntry:
        message = owned ? "entry " + described(lost) + " is reached from the child trees of storages " +
                              described(owner) + " and " + described(storage) +
                              "; it is read only under storage " + std::to_string(owner) + ", and storage " +
                              std::to_string(storage) + "'s tree stops at it"
                        : "entry " + described(lost) + " is reached from the child tree of storage " +
                              described(storage) +
                              " and from links that lie inside other trees; it is read under no storage, and "
                              "storage " +
                              std::to_string(storage) + "'s tree stops at it";
        break;
    case LostClaim::rootEntry: {
        const std::optional<DirEntry> named = entry(storage);
        message = named && named->childID == lost
                      ? "the child link of storage " + described(storage) +
                            " names the root entry, which is no storage's child; the storage is read with no "
                            "children"
                      : "a sibling link in the child tree of storage " + described(storage) +
                            " names the root entry, which is no storage's child; the link is not followed";
        break;
    }
    }
    DiagnosticDetail detail{{"dir_id", std::to_string(lost)}, {"second_parent", std::to_string(storage)}};
    if (owned)
        detail.emplace("parent", std::to_string(owner));
    record(diagnostic_codes::containerEntryShared, "entry " + std::to_string(storage), message,
           std::move(detail));
}

const CompoundFile::Children &CompoundFile::children(const DirEntry &storage) const {
    const std::uint32_t cached = childrenIndex_.find(storage.dirID);
    if (cached != DirIDIndex::none)
        return children_[cached];
    const auto remember = [&](std::uint32_t first, std::uint32_t count) -> const Children & {
        const auto position = static_cast<std::uint32_t>(children_.size());
        childrenIndex_.set(storage.dirID, position);
        Children &listed = children_.emplace_back(Children(this, first, count));
        indexByName(listed);
        return listed;
    };
    const auto first = static_cast<std::uint32_t>(childItems_.size());
    if (!ownsChildTree(storage))
        return remember(first, 0);
    listingItems_.clear();
    // The index keeps 32-bit positions, so a listing that would pass them ends there.
    constexpr std::uint64_t itemLimit = 0xFFFFFFFFu;
    visitSiblings(*storage.childID, [&](std::uint32_t id, const std::uint8_t *raw) {
        if (childItems_.size() + listingItems_.size() >= itemLimit)
            return false;
        nameScratch_.clear();
        const std::uint32_t knownName = nameOfEntry_.find(id);
        if (raw && knownName == DirIDIndex::none)
            appendEntryName(ByteView(raw, DirEntry::entrySize), nameScratch_);
        std::optional<std::uint32_t> nameOffset;
        if (knownName != DirIDIndex::none)
            nameOffset = knownName;
        else if ((nameOffset = storeName(nameScratch_)))
            nameOfEntry_.set(id, *nameOffset);
        if (!nameOffset)
            return false;
        listingItems_.push_back({*nameOffset, id});
        return true;
    });
    // Name order; of two children with one name the one visited later wins.
    // The names are sorted as views with their visit positions, so that a
    // comparison reads the two names and nothing else.
    listingOrder_.resize(listingItems_.size());
    for (std::uint32_t i = 0; i < listingOrder_.size(); ++i)
        listingOrder_[i] = {childName(listingItems_[i]), i};
    std::sort(listingOrder_.begin(), listingOrder_.end());
    for (std::size_t i = 0; i < listingOrder_.size(); ++i) {
        if (i + 1 < listingOrder_.size() && listingOrder_[i].first == listingOrder_[i + 1].first)
            continue;
        childItems_.push_back(listingItems_[listingOrder_[i].second]);
    }
    return remember(first, static_cast<std::uint32_t>(childItems_.size() - first));
}

std::optional<std::uint32_t> CompoundFile::storeName(std::string_view name) const {
    // A decoded name has at most 96 bytes (32 UTF-16 units), so one length byte holds it.
    if (name.size() > 0xFF)
        return std::nullopt;
    // Storages that hold only their "properties" stream are listed one after
    // another: a name equal to the one stored last is kept once.
    if (lastNameOffset_) {
        const char *last = nameBlocks_.back().get() + *lastNameOffset_ % nameBlockSize;
        if (std::string_view(last + 1, static_cast<std::uint8_t>(last[0])) == name)
            return lastNameOffset_;
    }
    // An entry never straddles two blocks.
    if (name.size() + 1 > nameBlockSize - nameBlockUsed_) {
        if (nameBlocks_.size() >= 0xFFFFFFFFu / nameBlockSize)
            return std::nullopt;
        nameBlocks_.push_back(std::make_unique<char[]>(nameBlockSize));
        nameBlockUsed_ = 0;
    }
    const auto offset = static_cast<std::uint32_t>((nameBlocks_.size() - 1) * nameBlockSize + nameBlockUsed_);
    char *stored = nameBlocks_.back().get() + nameBlockUsed_;
    stored[0] = static_cast<char>(name.size());
    std::copy(name.begin(), name.end(), stored + 1);
    nameBlockUsed_ += static_cast<std::uint32_t>(name.size() + 1);
    lastNameOffset_ = offset;
    return offset;
}

CompoundFile::NameSlot *CompoundFile::allocateSlots(std::uint64_t count) const {
    // A large table that does not fit what is left of the shared block gets
    // a block of its own too, so that the rest of the shared one still
    // serves the small tables, and no block is left with more than a small
    // table's room unused.
    if (count > slotBlockSize || (count > freeSlots_ && count >= ownBlockSlots)) {
        nameSlotBlocks_.push_back(std::make_unique_for_overwrite<NameSlot[]>(count));
        return nameSlotBlocks_.back().get();
    }
    if (count > freeSlots_) {
        nameSlotBlocks_.push_back(std::make_unique_for_overwrite<NameSlot[]>(slotBlockSize));
        nextSlot_ = nameSlotBlocks_.back().get();
        freeSlots_ = slotBlockSize;
    }
    NameSlot *slots = nextSlot_;
    nextSlot_ += count;
    freeSlots_ -= count;
    return slots;
}

const CompoundFile::NameTable *CompoundFile::nameTable(std::uint32_t start) const {
    // At least twice as many slots as names, so an empty slot ends every
    // probe; 8 bytes a slot, and all tables together no more slots than 8
    // per entry the file holds, which a sound file (each entry in one tree)
    // never reaches.
    const std::uint64_t backed = std::min<std::uint64_t>(entryCount_, bytes_->size() / DirEntry::entrySize);
    const std::uint64_t slotLimit = 8 * backed + 64;
    constexpr std::uint64_t fewestSlots = 2;
    if (slotsInTables_ + fewestSlots > slotLimit)
        return nullptr;
    // A tree whose table cannot fit in what is left is walked by the lookup
    // anyway: its names are read no further than that shows.
    const std::uint64_t room = slotLimit - slotsInTables_;
    bool fits = true;
    NameTable table{nullptr, nullptr, 0, 0, 0, 0};
    const std::size_t collectionsBefore = elementCollections_.size();
    visitedNames_.clear();
    visitedElements_.clear();
    std::string_view collection; // the table's, once its first element is met
    const bool complete = visitSiblings(start, [&](std::uint32_t id, const std::uint8_t *raw) {
        if (2 * (std::uint64_t{visitedNames_.size()} + visitedElements_.size() + 1) > room)
            return fits = false;
        if (!raw) { // synthesised empty: no name
            visitedNames_.emplace_back(lookupHash({}), id);
            return true;
        }
        const ByteView b(raw, DirEntry::entrySize);
        // The first collection met is the table's; its elements are kept by key.
        const auto keptAsElement = [&](const ElementName &element, auto startsWith, auto character) {
            if (visitedElements_.empty()) {
                // A name has at most 32 units, so its collection's fits the table's byte.
                table.collectionAt = static_cast<std::uint32_t>(elementCollections_.size());
                table.collectionSize = static_cast<std::uint8_t>(element.collectionSize);
                for (std::size_t i = 0; i < element.collectionSize; ++i)
                    elementCollections_.push_back(character(i));
                // Nothing more is added to the names while this table is made.
                collection = elementCollection(table);
            } else if (element.collectionSize != table.collectionSize || !startsWith(collection)) {
                return false;
            }
            visitedElements_.emplace_back(element.key, id);
            return true;
        };
        if (const std::size_t size = plainNameSize(b); size != std::string_view::npos) {
            const auto character = [raw](std::size_t i) { return static_cast<char>(raw[2 * i]); };
            const auto startsWith = [raw](std::string_view text) { return plainNameStartsWith(raw, text); };
            const std::optional<ElementName> element = elementName(size, character);
            if (!element || !keptAsElement(*element, startsWith, character))
                visitedNames_.emplace_back(plainNameHash(raw, size), id);
            return true;
        }
        nameScratch_.clear();
        appendEntryName(b, nameScratch_);
        const std::string_view name = nameScratch_;
        const auto character = [name](std::size_t i) { return name[i]; };
        const auto startsWith = [name](std::string_view text) { return name.starts_with(text); };
        const std::optional<ElementName> element = elementName(name);
        if (element && keptAsElement(*element, startsWith, character))
            return true;
        const std::uint64_t hash = lookupHash(name);
        visitedNames_.emplace_back(hash, id);
        return true;
    });
    // A table not made leaves no collection name behind.
    const auto notMade = [&] {
        elementCollections_.resize(collectionsBefore);
        return nullptr;
    };
    if (!fits || !complete)
        return notMade();
    const auto slotsFor = [](std::size_t names) {
        std::uint64_t count = fewestSlots;
        while (count < 2 * std::uint64_t{names})
            count *= 2;
        return count;
    };
    const std::uint64_t slotCount = slotsFor(visitedNames_.size());
    const std::uint64_t elementSlotCount = visitedElements_.empty() ? 0 : slotsFor(visitedElements_.size());
    if (slotCount > 0x80000000u || elementSlotCount > 0x80000000u || slotCount + elementSlotCount > room)
        return notMade();
    table.slots = allocateSlots(slotCount);
    table.mask = static_cast<std::uint32_t>(slotCount - 1);
    slotsInTables_ += slotCount + elementSlotCount;
    NameSlot *slots = table.slots;
    std::fill(slots, slots + slotCount, NameSlot{0, noChild});
    for (const auto &[hash, id] : visitedNames_) {
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        for (std::uint64_t i = hash & table.mask;; i = (i + 1) & table.mask) {
            NameSlot &slot = slots[i];
            if (slot.dirID == noChild) {
                slot = {tag, id};
                break;
            }
            if (slot.hash != tag)
                continue;
            // Of two children with one name the one visited later wins, as in
            // the listing; names are compared as decoded, since two stored
            // forms may decode alike.
            nameScratch_.clear();
            otherName_.clear();
            std::uint8_t copied[DirEntry::entrySize];
            if (const std::uint8_t *raw = entryBytes(id, copied))
                appendEntryName(ByteView(raw, DirEntry::entrySize), nameScratch_);
            if (const std::uint8_t *raw = entryBytes(slot.dirID, copied))
                appendEntryName(ByteView(raw, DirEntry::entrySize), otherName_);
            if (nameScratch_ == otherName_) {
                slot.dirID = id;
                break;
            }
        }
    }
    if (elementSlotCount) {
        table.elementSlots = allocateSlots(elementSlotCount);
        table.elementMask = static_cast<std::uint32_t>(elementSlotCount - 1);
        NameSlot *elements = table.elementSlots;
        std::fill(elements, elements + elementSlotCount, NameSlot{0, noChild});
        for (const auto &[key, id] : visitedElements_)
            for (std::uint64_t i = elementSlotHash(key) & table.elementMask;;
                 i = (i + 1) & table.elementMask) {
                NameSlot &slot = elements[i];
                // One key is one name: the one visited later wins.
                if (slot.dirID == noChild || slot.hash == key) {
                    slot = {key, id};
                    break;
                }
            }
    }
    tableByStart_.set(start, static_cast<std::uint32_t>(nameTables_.size()));
    nameTables_.push_back(table);
    return &nameTables_.back();
}

std::optional<CompoundFile::FoundChild> CompoundFile::findElement(const NameTable &table,
                                                                  std::uint32_t key) const {
    for (std::uint64_t i = elementSlotHash(key) & table.elementMask;; i = (i + 1) & table.elementMask) {
        const NameSlot slot = table.elementSlots[i];
        if (slot.dirID == noChild)
            return std::nullopt;
        if (slot.hash == key)
            return FoundChild{slot.dirID, entryOffset(slot.dirID)};
    }
}

std::optional<CompoundFile::FoundChild> CompoundFile::findInTable(const NameTable &table,
                                                                  std::string_view name) const {
    if (table.elementSlots) {
        const std::optional<ElementName> element = elementName(name);
        if (element && name.substr(0, element->collectionSize) == elementCollection(table))
            return findElement(table, element->key);
    }
    const std::uint64_t hash = lookupHash(name);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const NameSlot *slots = table.slots;
    for (std::uint64_t i = hash & table.mask;; i = (i + 1) & table.mask) {
        const NameSlot slot = slots[i];
        if (slot.dirID == noChild)
            return std::nullopt;
        if (slot.hash != tag)
            continue;
        // The name compared in place; a synthesised empty entry has none.
        const std::optional<std::uint64_t> offset = entryOffset(slot.dirID);
        std::uint8_t copied[DirEntry::entrySize];
        const std::uint8_t *raw = offset ? entryBytesAt(*offset, copied) : nullptr;
        if (raw ? entryNameEquals(ByteView(raw, DirEntry::entrySize), name) : name.empty())
            return FoundChild{slot.dirID, offset};
    }
}

std::optional<CompoundFile::FoundChild> CompoundFile::scanForChild(std::uint32_t start,
                                                                   std::string_view name) const {
    std::optional<std::uint32_t> found;
    visitSiblings(start, [&](std::uint32_t id, const std::uint8_t *raw) {
        if (raw ? entryNameEquals(ByteView(raw, DirEntry::entrySize), name) : name.empty())
            found = id; // the one visited later wins
        return true;
    });
    if (!found)
        return std::nullopt;
    return FoundChild{*found, entryOffset(*found)};
}

bool CompoundFile::singleEntryTree(std::uint32_t start) const {
    const std::optional<std::uint64_t> offset = entryOffset(start);
    std::uint8_t copied[DirEntry::entrySize];
    const std::uint8_t *raw = offset ? entryBytesAt(*offset, copied) : nullptr;
    if (!raw)
        return true; // synthesised empty: no name, no siblings
    const ByteView b(raw, DirEntry::entrySize);
    return u32le(b, 68) == noLink && u32le(b, 72) == noLink;
}

// Answers as the storage's listing would, without listing it: the child of
// that name visited last in the sibling tree, when it is this storage's.
std::optional<CompoundFile::FoundChild> CompoundFile::findChildEntry(const DirEntry &storage,
                                                                     std::string_view name) const {
    if (!ownsChildTree(storage))
        return std::nullopt; // the listing is empty
    return findInTree(storage, name);
}

std::optional<CompoundFile::FoundChild> CompoundFile::findInTree(const DirEntry &storage,
                                                                 std::string_view name) const {
    const std::uint32_t start = *storage.childID;
    if (const std::uint32_t known = tableByStart_.find(start); known != DirIDIndex::none)
        return findInTable(nameTables_[known], name);
    // Most AAF object storages hold only their "properties" stream: a tree
    // of one entry is answered from it, without a table.
    const std::optional<std::uint64_t> offset = entryOffset(start);
    std::uint8_t copied[DirEntry::entrySize];
    const std::uint8_t *raw = offset ? entryBytesAt(*offset, copied) : nullptr;
    if (!raw) // synthesised empty: no name, no siblings
        return name.empty() ? std::optional<FoundChild>(FoundChild{start, std::nullopt}) : std::nullopt;
    const ByteView b(raw, DirEntry::entrySize);
    if (u32le(b, 68) == noLink && u32le(b, 72) == noLink)
        return entryNameEquals(b, name) ? std::optional<FoundChild>(FoundChild{start, offset}) : std::nullopt;
    if (const NameTable *table = nameTable(start))
        return findInTable(*table, name);
    return scanForChild(start, name);
}

std::optional<std::uint32_t> CompoundFile::childID(const DirEntry &storage, std::string_view name) const {
    const std::optional<FoundChild> found = findChildEntry(storage, name);
    if (!found)
        return std::nullopt;
    return found->dirID;
}

std::optional<DirEntry> CompoundFile::entryOf(const FoundChild &found) const {
    // Found in the directory, so its id is below entryCount(), as entry() asks.
    if (!found.offset)
        return DirEntry::synthesised(found.dirID);
    return DirEntry::read(found.dirID, *bytes_, *found.offset);
}

std::optional<DirEntry> CompoundFile::childEntry(const DirEntry &storage, std::string_view name) const {
    const std::optional<FoundChild> found = findChildEntry(storage, name);
    if (!found)
        return std::nullopt;
    return entryOf(*found);
}

std::optional<DirEntry> CompoundFile::elementChildEntry(const DirEntry &storage, std::string_view collection,
                                                        std::uint32_t key) const {
    if (!ownsChildTree(storage))
        return std::nullopt; // the listing is empty
    const std::uint32_t start = *storage.childID;
    const std::uint32_t known = tableByStart_.find(start);
    const bool single = known == DirIDIndex::none && singleEntryTree(start);
    const NameTable *table = known != DirIDIndex::none ? &nameTables_[known]
                             : single                  ? nullptr
                                                       : nameTable(start);
    if (table && table->elementSlots && collection == elementCollection(*table)) {
        const std::optional<FoundChild> found = findElement(*table, key);
        return found ? entryOf(*found) : std::nullopt;
    }
    // Any other tree answers by the element's name, the way findChildEntry
    // would, without trying again for a table that could not be made.
    char tail[kElementKeyTextSize];
    const std::size_t tailSize = writeElementKey(key, tail);
    std::string name;
    name.reserve(collection.size() + tailSize);
    name.append(collection).append(tail, tailSize);
    if (single)
        return childEntry(storage, name);
    const std::optional<FoundChild> found = table ? findInTable(*table, name) : scanForChild(start, name);
    return found ? entryOf(*found) : std::nullopt;
}

std::optional<DirEntry> CompoundFile::find(std::string_view path) const {
    std::optional<DirEntry> current = root();
    if (path.empty() || path == "/")
        return current;
    std::size_t first = path.find_first_not_of('/');
    path = first == std::string_view::npos ? std::string_view() : path.substr(first);
    // Split at every "/", keeping empty pieces: "a//b" has an empty middle name.
    while (true) {
        std::size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        current = childEntry(*current, name);
        if (!current || slash == std::string_view::npos)
            return current;
        path = path.substr(slash + 1);
    }
}

CFBStream CompoundFile::openStream(std::string_view path) const {
    std::optional<DirEntry> e = find(path);
    if (!e)
        throw CFBError::notFound(std::string(path));
    if (e->objectType != CFBObjectType::stream)
        throw CFBError::notAStream(std::string(path));
    return CFBStream(*this, std::move(*e));
}

} // namespace corvane
