#pragma once
// The "properties" stream of an AAF object: a header, a table of (pid, stored
// form, length) entries and the values packed back to back after it.
#include "Corvane/storage/AAFValue.h"
#include "Corvane/storage/Bytes.h"
#include "Corvane/storage/PropertyDictionary.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane {

class CompoundFile;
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

struct PropertyStreamContents {
    std::uint8_t byteOrder = 0x4C;
    std::uint8_t version = 0;
    std::vector<PropertyRecord> records; // in entry order, duplicate pids kept
};

// `file` (the document's compound file) and `storagePath` (the object's
// storage) say where index streams are read from. Either may be absent; then
// vectors and sets are not looked up: strong ones fall back to one keyless
// reference named after the property, weak ones are empty.

// Parses the whole stream. Throws AAFPropertyError for a bad header or a value
// that runs past the end, and passes up the failure of a typedef decoder or of
// the weak-reference decoder; a failure gives no records at all.
PropertyStreamContents parsePropertyStream(ByteView stream, const PropertyCatalog &catalog,
                                           const TypedefRegistry &registry, const CompoundFile *file = nullptr,
                                           std::optional<std::string_view> storagePath = std::nullopt);

// The values of the whole stream, pid to value (a later duplicate pid wins);
// succeeds and fails exactly as parsePropertyStream, without keeping the bytes.
PropertyDictionary decodePropertyDictionary(ByteView stream, const PropertyCatalog &catalog,
                                            const TypedefRegistry &registry, const CompoundFile *file = nullptr,
                                            std::optional<std::string_view> storagePath = std::nullopt);

// The value of the first entry with `pid` whose value lies inside the stream,
// decoding nothing else. Absent when no such entry exists or when the value
// area as a whole runs past the end. Throws on a bad header and when the
// selected value's decoder fails.
std::optional<AAFValue> decodeProperty(ByteView stream, std::uint16_t pid, const PropertyCatalog &catalog,
                                       const TypedefRegistry &registry, const CompoundFile *file = nullptr,
                                       std::optional<std::string_view> storagePath = std::nullopt);

// Decodes one value by its stored form (the table shared by both functions above).
AAFValue decodeStoredValue(std::uint16_t pid, std::uint16_t formatRaw, ByteView value,
                           const PropertyCatalog &catalog, const TypedefRegistry &registry,
                           const CompoundFile *file, std::optional<std::string_view> storagePath);

// dataStream with the name after the leading byte-order byte; raw when empty.
AAFValue decodeDataStreamValue(ByteView value);

// How many leading bytes of a stream the functions above use, judged from
// the bytes read so far (CFBStream::readWanted): the header, then the entry
// table, then the values the table counts. A stream cut shorter fails them
// just as the whole stream would.
std::uint64_t propertyStreamBytesUsed(ByteView head);

} // namespace corvane
