#include "Corvane/storage/properties/IndexStream.h"

#include "Corvane/storage/base/AAFPropertyError.h"
#include "Corvane/storage/base/CFBError.h"
#include "Corvane/storage/cfb/CompoundFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <type_traits>

namespace corvane::IndexStream {

namespace {

std::int64_t signedSize(std::uint64_t n) {
    return static_cast<std::int64_t>(n);
}

// A 16-byte key is an AUID, a 32-byte one a MobID.
AAFRef::Key readKey(ByteView bytes, std::uint64_t offset, std::uint8_t keySize) {
    ByteView k = bytes.subspan(offset, keySize);
    if (keySize == 32)
        return MobID::fromBytes(k);
    return AUID::fromData(k);
}

WeakRefKey::Key weakKey(const AAFRef::Key &k) {
    if (const auto *a = std::get_if<AUID>(&k))
        return *a;
    return std::get<MobID>(k);
}

// The index stream of property `name` of the owner at `ownerPath`. Given
// the owner's entry, it is looked up there: the caller vouches that the
// path finds that entry, so the entry's child of the name is what the path
// finds, as long as the name holds no "/" (which the path would split).
// Otherwise it is found by its path from the root. The path is built only
// for an error.
std::optional<DirEntry> findIndexStream(const CompoundFile &file, std::string_view ownerPath,
                                        const DirEntry *ownerEntry, std::string_view name) {
    if (!ownerEntry || name.find('/') != std::string_view::npos)
        return file.find(indexStreamPath(ownerPath, name));
    static constexpr std::string_view suffix = " index";
    char inPlace[64];
    std::string longName;
    std::string_view indexName;
    if (name.size() + suffix.size() <= sizeof inPlace) {
        std::copy(name.begin(), name.end(), inPlace);
        std::copy(suffix.begin(), suffix.end(), inPlace + name.size());
        indexName = std::string_view(inPlace, name.size() + suffix.size());
    } else {
        longName.append(name).append(suffix);
        indexName = longName;
    }
    return file.childEntry(*ownerEntry, indexName);
}

// Hands the index stream of property `name` to `parse`: read in place when
// it lies intact in the mini stream, otherwise as far as its parser uses it
// (`used` answers from the bytes read so far). The parsers never look past
// what `used` asks for, so both give the same result.
template <typename Used, typename Parse>
auto withIndexBytes(const CompoundFile &file, std::string_view ownerPath, const DirEntry *ownerEntry,
                    std::string_view name, Used &&used, Parse &&parse) {
    auto entry = findIndexStream(file, ownerPath, ownerEntry, name);
    if (!entry)
        throw CFBError::notFound(indexStreamPath(ownerPath, name));
    if (entry->objectType != CFBObjectType::stream)
        throw CFBError::notAStream(indexStreamPath(ownerPath, name));
    std::array<std::uint8_t, 1024> buffer;
    if (const auto bytes = CFBStream::readIntactMiniStream(file, *entry, std::span<std::uint8_t>(buffer)))
        return parse(*bytes);
    const Bytes bytes = CFBStream(file, *entry).readWanted(used);
    return parse(ByteView(bytes));
}

// The bytes each parser below reads: a header, then the count's entries.
std::uint64_t vectorIndexBytesUsed(ByteView head) {
    return head.size() < 12 ? 12 : 12 + 4 * std::uint64_t{u32le(head, 0)};
}
std::uint64_t setIndexBytesUsed(ByteView head) {
    if (head.size() < 15)
        return 15;
    const std::uint8_t keySize = u8(head, 14);
    return keySize != 16 && keySize != 32 ? 15 : 15 + std::uint64_t{u32le(head, 0)} * (8 + keySize);
}
std::uint64_t weakRefArrayIndexBytesUsed(ByteView head) {
    if (head.size() < 9)
        return 9;
    const std::uint8_t keySize = u8(head, 8);
    return keySize != 16 && keySize != 32 ? 9 : 9 + std::uint64_t{u32le(head, 0)} * keySize;
}

AAFValue fallbackRefs(bool set, std::string name) {
    std::vector<AAFRef> refs{AAFRef{std::nullopt, std::nullopt}};
    if (set)
        return AAFValue(aafv::StrongRefSet{std::move(name), std::move(refs)});
    return AAFValue(aafv::StrongRefVector{std::move(name), std::move(refs)});
}

void noteFailure(std::optional<IndexFailure> *failure, std::string_view ownerPath, std::string_view name,
                 const CorvaneError &error) {
    if (failure)
        *failure = IndexFailure{0, indexStreamPath(ownerPath, name), error.description()};
}

} // namespace

std::string indexStreamPath(std::string_view ownerPath, std::string_view name) {
    std::string out;
    out.reserve(ownerPath.size() + name.size() + 7);
    if (ownerPath != "/")
        out.append(ownerPath); // any other path is kept as it is, a trailing "/" included
    out.push_back('/');
    out.append(name);
    out.append(" index");
    return out;
}

std::string elementStorageName(std::string_view name, std::uint32_t localKey) {
    return ElementStorageName(name, AAFRef{localKey, std::nullopt}).str();
}

namespace {
// The entry count of each kind of index, once the stream is known to hold
// every entry it counts. A stream cut short fails at its first missing
// entry, so the error names where that entry would end.
std::uint64_t vectorIndexCount(ByteView bytes) {
    const std::uint64_t length = bytes.size();
    if (length < 12)
        throw AAFPropertyError::truncatedStream(12, signedSize(length));
    const std::uint64_t n = u32le(bytes, 0);
    const std::uint64_t held = (length - 12) / 4;
    if (held < n)
        throw AAFPropertyError::truncatedStream(signedSize(16 + 4 * held), signedSize(length));
    return n;
}

// Entries of `stride` bytes after a header of `header` bytes.
std::uint64_t keyedIndexCount(ByteView bytes, std::uint64_t header, std::uint64_t stride) {
    const std::uint64_t length = bytes.size();
    const std::uint64_t n = u32le(bytes, 0);
    const std::uint64_t held = (length - header) / stride;
    if (held < n)
        throw AAFPropertyError::truncatedStream(signedSize(header + (held + 1) * stride), signedSize(length));
    return n;
}

std::uint8_t setIndexKeySize(ByteView bytes) {
    const std::uint64_t length = bytes.size();
    if (length < 15)
        throw AAFPropertyError::truncatedStream(15, signedSize(length));
    const std::uint8_t keySize = u8(bytes, 14);
    if (keySize != 16 && keySize != 32)
        throw AAFPropertyError::badLength(16, keySize, "SetIndex.keySize");
    return keySize;
}
} // namespace

std::vector<std::uint32_t> parseVectorIndex(ByteView bytes) {
    const std::uint64_t n = vectorIndexCount(bytes);
    std::vector<std::uint32_t> keys;
    keys.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i)
        keys.push_back(u32le(bytes, 12 + 4 * i));
    return keys;
}

std::vector<SetEntry> parseSetIndex(ByteView bytes) {
    const std::uint8_t keySize = setIndexKeySize(bytes);
    const std::uint64_t stride = 8 + keySize;
    const std::uint64_t n = keyedIndexCount(bytes, 15, stride);
    std::vector<SetEntry> entries;
    entries.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t e = 15 + i * stride;
        entries.push_back(SetEntry{u32le(bytes, e), readKey(bytes, e + 8, keySize)});
    }
    return entries;
}

std::vector<WeakRefKey> parseWeakRefArrayIndex(ByteView bytes) {
    const std::uint64_t length = bytes.size();
    if (length < 9)
        throw AAFPropertyError::truncatedStream(9, signedSize(length));
    const std::uint16_t index = u16le(bytes, 4);
    const std::uint16_t keyPID = u16le(bytes, 6);
    const std::uint8_t keySize = u8(bytes, 8);
    if (keySize != 16 && keySize != 32)
        throw AAFPropertyError::badLength(16, keySize, "WeakRefArrayIndex.keySize");
    const std::uint64_t n = keyedIndexCount(bytes, 9, keySize);
    std::vector<WeakRefKey> keys;
    keys.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i)
        keys.push_back(
            WeakRefKey{index, keyPID, weakKey(readKey(bytes, 9 + i * keySize, keySize)), std::nullopt});
    return keys;
}

std::vector<std::uint32_t> readVectorIndex(std::string_view name, const CompoundFile &file,
                                           std::string_view ownerPath) {
    return withIndexBytes(file, ownerPath, nullptr, name, vectorIndexBytesUsed, parseVectorIndex);
}

std::vector<SetEntry> readSetIndex(std::string_view name, const CompoundFile &file,
                                   std::string_view ownerPath) {
    return withIndexBytes(file, ownerPath, nullptr, name, setIndexBytesUsed, parseSetIndex);
}

std::vector<WeakRefKey> readWeakRefArrayIndex(std::string_view name, const CompoundFile &file,
                                              std::string_view ownerPath, const DirEntry *ownerEntry) {
    return withIndexBytes(file, ownerPath, ownerEntry, name, weakRefArrayIndexBytesUsed,
                          parseWeakRefArrayIndex);
}

namespace {
// The references of a strong collection, read straight from its index
// stream's bytes: one local key (and key) per entry, no list in between.
template <typename Collection, typename Count, typename Entry>
AAFValue strongRefs(ByteView value, const CompoundFile &file, std::string_view ownerPath,
                    const DirEntry *ownerEntry, std::optional<IndexFailure> *failure, Count &&count,
                    Entry &&entry) {
    std::string name = decodeUTF16LE(value);
    try {
        return withIndexBytes(file, ownerPath, ownerEntry, name, std::decay_t<Count>::used,
                              [&](ByteView bytes) {
                                  const auto [n, keySize, stride] = count(bytes);
                                  Collection out;
                                  out.refs.reserve(n); // the count was checked against the stream's size
                                  for (std::uint64_t i = 0; i < n; ++i)
                                      out.refs.push_back(entry(bytes, i, keySize, stride));
                                  out.name = std::move(name);
                                  return AAFValue(std::move(out));
                              });
    } catch (const CorvaneError &error) {
        // A missing or damaged index leaves one reference that names no real storage.
        noteFailure(failure, ownerPath, name, error);
        return fallbackRefs(std::is_same_v<Collection, aafv::StrongRefSet>, std::move(name));
    }
}

struct IndexShape {
    std::uint64_t n;
    std::uint8_t keySize;
    std::uint64_t stride;
};

struct VectorShape {
    static std::uint64_t used(ByteView head) { return vectorIndexBytesUsed(head); }
    IndexShape operator()(ByteView bytes) const { return {vectorIndexCount(bytes), 0, 4}; }
};

struct SetShape {
    static std::uint64_t used(ByteView head) { return setIndexBytesUsed(head); }
    IndexShape operator()(ByteView bytes) const {
        const std::uint8_t keySize = setIndexKeySize(bytes);
        const std::uint64_t stride = 8 + std::uint64_t{keySize};
        return {keyedIndexCount(bytes, 15, stride), keySize, stride};
    }
};
} // namespace

AAFValue strongRefVectorRefs(ByteView value, const CompoundFile &file, std::string_view ownerPath,
                             std::optional<IndexFailure> *failure, const DirEntry *ownerEntry) {
    return strongRefs<aafv::StrongRefVector>(
        value, file, ownerPath, ownerEntry, failure, VectorShape{},
        [](ByteView bytes, std::uint64_t i, std::uint8_t, std::uint64_t) {
            const std::uint32_t localKey = u32le(bytes, 12 + 4 * i);
            return AAFRef{localKey, AAFRef::Key(localKey)};
        });
}

AAFValue strongRefSetRefs(ByteView value, const CompoundFile &file, std::string_view ownerPath,
                          std::optional<IndexFailure> *failure, const DirEntry *ownerEntry) {
    return strongRefs<aafv::StrongRefSet>(
        value, file, ownerPath, ownerEntry, failure, SetShape{},
        [](ByteView bytes, std::uint64_t i, std::uint8_t keySize, std::uint64_t stride) {
            const std::uint64_t e = 15 + i * stride;
            return AAFRef{u32le(bytes, e), readKey(bytes, e + 8, keySize)};
        });
}

namespace {
// The weak references decoded last on this thread, by their stored bytes:
// an object's references mostly repeat a few definitions, and equal bytes
// decode to equal values, so a repeat shares the value decoded before
// instead of building its own. A few slots, so the memo stays small.
class WeakRefMemo {
  public:
    template <typename Make> aafv::Shared<aafv::WeakRef> get(ByteView stored, Make &&make) {
        Slot &slot = slots_[slotOf(stored)];
        if (!slot.value || slot.size != stored.size() ||
            !std::equal(stored.begin(), stored.end(), slot.bytes.begin())) {
            slot.value = std::make_shared<const aafv::WeakRef>(make());
            slot.size = static_cast<std::uint8_t>(stored.size());
            std::copy(stored.begin(), stored.end(), slot.bytes.begin());
        }
        return aafv::Shared<aafv::WeakRef>(slot.value);
    }

  private:
    static constexpr std::size_t maxStored = 5 + 32;
    static constexpr std::size_t slotCount = 16;
    struct Slot {
        std::uint8_t size = 0;
        std::array<std::uint8_t, maxStored> bytes{};
        std::shared_ptr<const aafv::WeakRef> value;
    };
    // Spreads keys over the slots by their leading bytes and their last ones.
    static std::size_t slotOf(ByteView stored) {
        std::uint64_t head = 0, tail = 0;
        std::memcpy(&head, stored.data() + 5, sizeof head);
        std::memcpy(&tail, stored.data() + stored.size() - sizeof tail, sizeof tail);
        return static_cast<std::size_t>(((head ^ (tail * 0x9E3779B97F4A7C15ull)) * 0x9E3779B97F4A7C15ull) >>
                                        60) %
               slotCount;
    }
    std::array<Slot, slotCount> slots_;
};

// `stored` is the whole stored reference, 5 + 16 or 5 + 32 bytes.
template <typename Make> aafv::Shared<aafv::WeakRef> sharedWeakRef(ByteView stored, Make &&make) {
    thread_local WeakRefMemo memo;
    return memo.get(stored, make);
}
} // namespace

std::uint8_t checkWeakReference(ByteView value) {
    const std::uint64_t length = value.size();
    if (length < 5)
        throw AAFPropertyError::badLength(5, signedSize(length), "WeakRef");
    const std::uint8_t keySize = u8(value, 4);
    if (length < 5u + keySize)
        throw AAFPropertyError::badLength(5 + keySize, signedSize(length), "WeakRef");
    return keySize;
}

AAFValue decodeWeakReference(ByteView value) {
    const std::uint8_t keySize = checkWeakReference(value);
    const std::uint16_t index = u16le(value, 0);
    const std::uint16_t keyPID = u16le(value, 2);
    if (keySize != 16 && keySize != 32)
        return AAFValue(aafv::Raw{Bytes(value.begin(), value.end())});
    return AAFValue(sharedWeakRef(value.first(5u + keySize), [&] {
        return aafv::WeakRef{WeakRefKey{index, keyPID, weakKey(readKey(value, 5, keySize)), std::nullopt}};
    }));
}

} // namespace corvane::IndexStream
