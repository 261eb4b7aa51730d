#pragma once
// Index streams: the lists behind strong- and weak-reference vectors and sets,
// kept in the owner's storage under the property's name + " index"; and the
// single weak reference, whose key is in the value itself.
#include "Corvane/storage/base/Bytes.h"
#include "Corvane/storage/types/AAFValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class CompoundFile;
struct DirEntry;

namespace IndexStream {

struct SetEntry {
    std::uint32_t localKey = 0;
    AAFRef::Key key; // an AUID or a MobID
    friend bool operator==(const SetEntry &, const SetEntry &) = default;
};

// An index stream that could not be read: its path and the error's text.
struct IndexFailure {
    std::uint16_t pid = 0; // the collection property, when the caller knows it
    std::string indexPath;
    std::string error;
    friend bool operator==(const IndexFailure &, const IndexFailure &) = default;
};

// P + "/" + N + " index"; "/" + N + " index" when P is empty or "/".
std::string indexStreamPath(std::string_view ownerPath, std::string_view name);
// N + "{" + local key in lowercase hex without leading zeros + "}".
std::string elementStorageName(std::string_view name, std::uint32_t localKey);

// The byte layouts of the three kinds of index stream. Each throws
// AAFPropertyError (truncatedStream or badLength) and keeps nothing from a
// partly read stream.
std::vector<std::uint32_t> parseVectorIndex(ByteView bytes);
std::vector<SetEntry> parseSetIndex(ByteView bytes);
std::vector<WeakRefKey> parseWeakRefArrayIndex(ByteView bytes);

// The same, reading the index stream of property `name` below `ownerPath`.
// A missing path throws CFBError::notFound, an entry that is not a stream
// CFBError::notAStream, both carrying the index path.
std::vector<std::uint32_t> readVectorIndex(std::string_view name, const CompoundFile &file,
                                           std::string_view ownerPath);
std::vector<SetEntry> readSetIndex(std::string_view name, const CompoundFile &file,
                                   std::string_view ownerPath);
// `ownerEntry`, when given, is the entry that `ownerPath` finds from the
// root (the caller vouches for it, see AAFObject::pathFindsEntry): the index
// stream is then looked up in it instead of walking the path again.
std::vector<WeakRefKey> readWeakRefArrayIndex(std::string_view name, const CompoundFile &file,
                                              std::string_view ownerPath,
                                              const DirEntry *ownerEntry = nullptr);

// Never fail: a missing or damaged index gives one keyless reference named
// after the property, and `failure`, when given, says why. `ownerEntry` as above.
AAFValue strongRefVectorRefs(ByteView value, const CompoundFile &file, std::string_view ownerPath,
                             std::optional<IndexFailure> *failure = nullptr,
                             const DirEntry *ownerEntry = nullptr);
AAFValue strongRefSetRefs(ByteView value, const CompoundFile &file, std::string_view ownerPath,
                          std::optional<IndexFailure> *failure = nullptr,
                          const DirEntry *ownerEntry = nullptr);

// A stored weak reference: weakRef, or raw for a key size other than 16 or
// 32. Throws badLength(5 or 5 + K, n, "WeakRef") when the value is too short.
AAFValue decodeWeakReference(ByteView value);
// Throws as decodeWeakReference does, without making the value; returns the
// key size. For a reader that drops the reference.
std::uint8_t checkWeakReference(ByteView value);

} // namespace IndexStream
} // namespace corvane
