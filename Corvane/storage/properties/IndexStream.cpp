#include "Corvane/storage/properties/IndexStream.h"

#include "Corvane/storage/base/AAFPropertyError.h"
#include "Corvane/storage/base/CFBError.h"
#include "Corvane/storage/cfb/CompoundFile.h"

#include <algorithm>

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

// Reads the index stream at `path` as far as its parser uses it (`used`
// answers from the bytes read so far).
template <typename Used>
Bytes readIndexBytes(const CompoundFile &file, const std::string &path, Used &&used) {
    auto entry = file.find(path);
    if (!entry)
        throw CFBError::notFound(path);
    if (entry->objectType != CFBObjectType::stream)
        throw CFBError::notAStream(path);
    return CFBStream(file, *entry).readWanted(used);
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
    std::vector<AAFRef> refs{AAFRef{std::move(name), std::nullopt}};
    if (set)
        return AAFValue(aafv::StrongRefSet{std::move(refs)});
    return AAFValue(aafv::StrongRefVector{std::move(refs)});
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
    // "{" + up to 8 hex digits + "}", written from the end, then the name in front.
    char tail[10];
    char *p = tail + sizeof tail;
    *--p = '}';
    do { // least significant digit first
        *--p = "0123456789abcdef"[localKey & 0xF];
        localKey >>= 4;
    } while (localKey != 0);
    *--p = '{';
    const std::size_t tailSize = static_cast<std::size_t>(tail + sizeof tail - p);
    std::string out(name.size() + tailSize, '\0');
    std::copy(name.begin(), name.end(), out.begin());
    std::copy(p, p + tailSize, out.begin() + static_cast<std::ptrdiff_t>(name.size()));
    return out;
}

std::vector<std::uint32_t> parseVectorIndex(ByteView bytes) {
    const std::uint64_t length = bytes.size();
    if (length < 12)
        throw AAFPropertyError::truncatedStream(12, signedSize(length));
    const std::uint64_t n = u32le(bytes, 0);
    // A count larger than the stream holds fails at the first missing key;
    // only what the stream can hold is reserved.
    std::vector<std::uint32_t> keys;
    keys.reserve(std::min<std::uint64_t>(n, (length - 12) / 4));
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t end = 16 + 4 * i;
        if (length < end)
            throw AAFPropertyError::truncatedStream(signedSize(end), signedSize(length));
        keys.push_back(u32le(bytes, 12 + 4 * i));
    }
    return keys;
}

std::vector<SetEntry> parseSetIndex(ByteView bytes) {
    const std::uint64_t length = bytes.size();
    if (length < 15)
        throw AAFPropertyError::truncatedStream(15, signedSize(length));
    const std::uint64_t n = u32le(bytes, 0);
    const std::uint8_t keySize = u8(bytes, 14);
    if (keySize != 16 && keySize != 32)
        throw AAFPropertyError::badLength(16, keySize, "SetIndex.keySize");
    const std::uint64_t stride = 8 + keySize;
    std::vector<SetEntry> entries;
    entries.reserve(std::min<std::uint64_t>(n, (length - 15) / stride));
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t e = 15 + i * stride;
        if (length < e + stride)
            throw AAFPropertyError::truncatedStream(signedSize(e + stride), signedSize(length));
        entries.push_back(SetEntry{u32le(bytes, e), readKey(bytes, e + 8, keySize)});
    }
    return entries;
}

std::vector<WeakRefKey> parseWeakRefArrayIndex(ByteView bytes) {
    const std::uint64_t length = bytes.size();
    if (length < 9)
        throw AAFPropertyError::truncatedStream(9, signedSize(length));
    const std::uint64_t n = u32le(bytes, 0);
    const std::uint16_t index = u16le(bytes, 4);
    const std::uint16_t keyPID = u16le(bytes, 6);
    const std::uint8_t keySize = u8(bytes, 8);
    if (keySize != 16 && keySize != 32)
        throw AAFPropertyError::badLength(16, keySize, "WeakRefArrayIndex.keySize");
    std::vector<WeakRefKey> keys;
    keys.reserve(std::min<std::uint64_t>(n, (length - 9) / keySize));
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t end = 9 + (i + 1) * keySize;
        if (length < end)
            throw AAFPropertyError::truncatedStream(signedSize(end), signedSize(length));
        keys.push_back(
            WeakRefKey{index, keyPID, weakKey(readKey(bytes, end - keySize, keySize)), std::nullopt});
    }
    return keys;
}

std::vector<std::uint32_t> readVectorIndex(std::string_view name, const CompoundFile &file,
                                           std::string_view ownerPath) {
    return parseVectorIndex(readIndexBytes(file, indexStreamPath(ownerPath, name), vectorIndexBytesUsed));
}

std::vector<SetEntry> readSetIndex(std::string_view name, const CompoundFile &file,
                                   std::string_view ownerPath) {
    return parseSetIndex(readIndexBytes(file, indexStreamPath(ownerPath, name), setIndexBytesUsed));
}

std::vector<WeakRefKey> readWeakRefArrayIndex(std::string_view name, const CompoundFile &file,
                                              std::string_view ownerPath) {
    return parseWeakRefArrayIndex(
        readIndexBytes(file, indexStreamPath(ownerPath, name), weakRefArrayIndexBytesUsed));
}

AAFValue strongRefVectorRefs(ByteView value, const CompoundFile &file, std::string_view ownerPath,
                             std::optional<IndexFailure> *failure) {
    std::string name = decodeUTF16LE(value);
    std::vector<std::uint32_t> keys;
    try {
        keys = readVectorIndex(name, file, ownerPath);
    } catch (const CorvaneError &error) {
        // A missing or damaged index leaves one reference that names no real storage.
        noteFailure(failure, ownerPath, name, error);
        return fallbackRefs(false, std::move(name));
    }
    aafv::StrongRefVector out;
    out.refs.reserve(keys.size());
    for (std::uint32_t k : keys)
        out.refs.push_back(AAFRef{elementStorageName(name, k), AAFRef::Key(k)});
    return AAFValue(std::move(out));
}

AAFValue strongRefSetRefs(ByteView value, const CompoundFile &file, std::string_view ownerPath,
                          std::optional<IndexFailure> *failure) {
    std::string name = decodeUTF16LE(value);
    std::vector<SetEntry> entries;
    try {
        entries = readSetIndex(name, file, ownerPath);
    } catch (const CorvaneError &error) {
        noteFailure(failure, ownerPath, name, error);
        return fallbackRefs(true, std::move(name));
    }
    aafv::StrongRefSet out;
    out.refs.reserve(entries.size());
    for (auto &e : entries)
        out.refs.push_back(AAFRef{elementStorageName(name, e.localKey), std::move(e.key)});
    return AAFValue(std::move(out));
}

AAFValue decodeWeakReference(ByteView value) {
    const std::uint64_t length = value.size();
    if (length < 5)
        throw AAFPropertyError::badLength(5, signedSize(length), "WeakRef");
    const std::uint16_t index = u16le(value, 0);
    const std::uint16_t keyPID = u16le(value, 2);
    const std::uint8_t keySize = u8(value, 4);
    if (length < 5u + keySize)
        throw AAFPropertyError::badLength(5 + keySize, signedSize(length), "WeakRef");
    if (keySize != 16 && keySize != 32)
        return AAFValue(aafv::Raw{Bytes(value.begin(), value.end())});
    return AAFValue(
        aafv::WeakRef{WeakRefKey{index, keyPID, weakKey(readKey(value, 5, keySize)), std::nullopt}});
}

} // namespace corvane::IndexStream
