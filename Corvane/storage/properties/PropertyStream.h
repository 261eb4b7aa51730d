#pragma once
// The "properties" stream of an AAF object: a header, a table of (pid, stored
// form, length) entries and the values packed back to back after it.
#include "Corvane/storage/base/Bytes.h"
#include "Corvane/storage/properties/IndexStream.h"
#include "Corvane/storage/properties/PropertyDictionary.h"
#include "Corvane/storage/types/AAFValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class CompoundFile;
class DiagnosticsSink;
struct PropertyCatalog;
struct TypedefRegistry;

struct PropertyRecord {
    std::uint16_t pid = 0;
    std::uint16_t formatRaw = 0;
    std::optional<AAFPropertyFormat> format; // absent when formatRaw is no known stored form
    Bytes data;
    AAFValue value;
    friend bool operator==(const PropertyRecord &, const PropertyRecord &) = default;
};

// What decoding met that the stream's owner reports: pids stored more than
// once (the last entry of a pid is its value everywhere), and collection
// index streams that could not be read (strong collections then hold one
// keyless reference named after the property).
struct PropertyStreamNotes {
    struct RepeatedPid {
        std::uint16_t pid = 0;
        std::uint32_t count = 0; // entries with that pid, 2 or more
        friend bool operator==(const RepeatedPid &, const RepeatedPid &) = default;
    };
    std::vector<RepeatedPid> repeatedPids; // in ascending pid order
    std::vector<IndexStream::IndexFailure> indexFailures;
};

struct PropertyStreamContents {
    std::uint8_t byteOrder = 0x4C;
    std::uint8_t version = 0;
    std::vector<PropertyRecord> records; // in entry order, duplicate pids kept
};

// `file` (the document's compound file) and `storagePath` (the object's
// storage) say where index streams are read from. Either may be absent; then
// vectors and sets are not looked up: strong ones fall back to one keyless
// reference named after the property, weak ones are empty.

// A pid stored more than once has one answer everywhere: its last entry.
// When `notes` is given, what decoding met is added to it (see above).

// Parses the whole stream. Throws AAFPropertyError for a bad header or a value
// that runs past the end, and passes up the failure of a typedef decoder or of
// the weak-reference decoder; a failure gives no records at all.
PropertyStreamContents parsePropertyStream(ByteView stream, const PropertyCatalog &catalog,
                                           const TypedefRegistry &registry,
                                           const CompoundFile *file = nullptr,
                                           std::optional<std::string_view> storagePath = std::nullopt,
                                           PropertyStreamNotes *notes = nullptr);

// The values of the whole stream, pid to value (a later duplicate pid wins);
// succeeds and fails exactly as parsePropertyStream, without keeping the bytes.
// `ownerEntry`, when given, is the entry `storagePath` finds: the index
// streams are looked up in it (see IndexStream::strongRefVectorRefs).
PropertyDictionary decodePropertyDictionary(ByteView stream, const PropertyCatalog &catalog,
                                            const TypedefRegistry &registry,
                                            const CompoundFile *file = nullptr,
                                            std::optional<std::string_view> storagePath = std::nullopt,
                                            PropertyStreamNotes *notes = nullptr,
                                            const DirEntry *ownerEntry = nullptr);

// The value of the last entry with `pid`, as the whole stream's dictionary
// holds it, decoding nothing else. Absent when no entry has that pid or when
// the value area runs past the end. Throws on a bad header and when the
// selected value's decoder fails.
std::optional<AAFValue> decodeProperty(ByteView stream, std::uint16_t pid, const PropertyCatalog &catalog,
                                       const TypedefRegistry &registry, const CompoundFile *file = nullptr,
                                       std::optional<std::string_view> storagePath = std::nullopt,
                                       PropertyStreamNotes *notes = nullptr,
                                       const DirEntry *ownerEntry = nullptr);

// One entry of a stream's table.
struct StoredPropertyEntry {
    std::uint16_t pid = 0;
    std::uint16_t formatRaw = 0;
    std::uint16_t length = 0;
};

// The number of entries of a stream whose header and entry table are whole;
// throws otherwise, as the functions above do.
std::uint64_t storedPropertyEntryCount(ByteView stream);

// Entry `i` of the table, which the caller has checked the stream holds.
inline StoredPropertyEntry storedPropertyEntryAt(ByteView stream, std::uint64_t i) {
    const std::size_t at = 4 + 6 * i;
    return StoredPropertyEntry{u16le(stream, at), u16le(stream, at + 2), u16le(stream, at + 4)};
}

[[noreturn]] void throwValuePastEnd(std::uint64_t end, std::uint64_t length);

// Walks the `n` entries (storedPropertyEntryCount) in order, calling
// `take(entry, value bytes)` for each value; throws when a value runs past
// the end, after the earlier ones. For a reader that wants a few values of a
// stream and no dictionary of all of them.
template <typename Take> void forEachStoredValue(ByteView stream, std::uint64_t n, Take &&take) {
    const std::uint64_t length = stream.size();
    // 64-bit offsets: 4 + 6n + the sum of n 16-bit lengths can pass 2^32.
    std::uint64_t start = 4 + 6 * n;
    for (std::uint64_t i = 0; i < n; ++i) {
        const StoredPropertyEntry e = storedPropertyEntryAt(stream, i);
        const std::uint64_t end = start + e.length;
        if (end > length)
            throwValuePastEnd(end, length);
        take(e, stream.subspan(start, e.length));
        start = end;
    }
}

// Decodes one value by its stored form (the table shared by the functions above).
AAFValue decodeStoredValue(std::uint16_t pid, std::uint16_t formatRaw, ByteView value,
                           const PropertyCatalog &catalog, const TypedefRegistry &registry,
                           const CompoundFile *file, std::optional<std::string_view> storagePath,
                           PropertyStreamNotes *notes = nullptr, const DirEntry *ownerEntry = nullptr);

// A pid as diagnostics write it: "0x" and four lowercase hex digits.
std::string pidText(std::uint16_t pid);

// Records "property.pid_repeated" at `at` (the storage whose stream it is)
// when `repeated` is not empty.
void recordRepeatedPids(DiagnosticsSink &sink, const std::string &at, const std::string &className,
                        const std::vector<PropertyStreamNotes::RepeatedPid> &repeated);

// dataStream with the name after the leading byte-order byte; raw when empty.
AAFValue decodeDataStreamValue(ByteView value);

// How many leading bytes of a stream the functions above use, judged from
// the bytes read so far (CFBStream::readWanted): the header, then the entry
// table, then the values the table counts. A stream cut shorter fails them
// just as the whole stream would.
std::uint64_t propertyStreamBytesUsed(ByteView head);

} // namespace corvane
