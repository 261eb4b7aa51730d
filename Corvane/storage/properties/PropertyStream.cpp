/*
 * Decodes an object's property stream: a 4-byte header, a table of 6-byte entries, then the values
 * packed back to back in table order. The stream can be read as a full list of records, as a
 * dictionary with one value per pid, or for a single pid. Each way checks the header first and
 * decodes its values through decodeValue, which goes by the stored format and, for reference
 * collections, also reads an index stream from the compound file. Where a pid repeats, the
 * dictionary and the single read both use its last entry. Repeats and unreadable strong indexes
 * are collected in an optional notes object.
 */
#include "Corvane/storage/properties/PropertyStream.h"

#include "Corvane/storage/base/AAFPropertyError.h"
#include "Corvane/storage/base/DiagnosticCodes.h"
#include "Corvane/storage/base/DiagnosticsSink.h"
#include "Corvane/storage/properties/IndexStream.h"
#include "Corvane/storage/types/PropertyCatalog.h"
#include "Corvane/storage/types/TypedefRegistry.h"

#include <algorithm>

namespace corvane {

namespace {

// The one byte-order mark checkHeader accepts; the count behind it is then read as little-endian.
constexpr std::uint8_t kLittleEndian = 0x4C; // 'L'

using Entry = StoredPropertyEntry;

std::int64_t signedSize(std::uint64_t n) {
    return static_cast<std::int64_t>(n);
}

// Checks the header and the entry table's extent; returns the entry count.
std::uint64_t checkHeader(ByteView stream) {
    const std::uint64_t length = stream.size();
    // Bytes 0 to 3 are read below, so a shorter stream has to fail first.
    if (length < 4)
        throw AAFPropertyError::truncatedStream(4, signedSize(length));
    if (u8(stream, 0) != kLittleEndian)
        throw AAFPropertyError::badPropertyHeader(u8(stream, 0));
    const std::uint64_t n = u16le(stream, 2);
    // Covers the table only: 3 entries need 4 + 18 = 22 bytes. Whether the values fit is left to
    // the code that walks them.
    if (length < 4 + 6 * n)
        throw AAFPropertyError::truncatedStream(signedSize(4 + 6 * n), signedSize(length));
    return n;
}

// Values are views into the stream's bytes; a result that keeps them needs its own copy to outlive
// the stream.
Bytes copyOf(ByteView v) {
    return Bytes(v.begin(), v.end());
}

} // namespace

std::string pidText(std::uint16_t pid) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "0x";
    // Takes four bits at a time from the top, so there are always four digits: 0x0005 gives
    // "0x0005" and 0x3C0A gives "0x3c0a".
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(digits[(pid >> shift) & 0xF]);
    return out;
}

void recordRepeatedPids(DiagnosticsSink &sink, const std::string &at, const std::string &className,
                        const std::vector<PropertyStreamNotes::RepeatedPid> &repeated) {
    if (repeated.empty())
        return;
    // Two lists grow together, one for the message and one for the "pids" field. Pids 0x0003 twice
    // and 0x0010 three times give "0x0003 (2 entries), 0x0010 (3 entries)" and "0x0003,0x0010".
    std::string listed, pids;
    for (const auto &r : repeated) {
        if (!pids.empty()) {
            listed += ", ";
            pids += ",";
        }
        listed += pidText(r.pid) + " (" + std::to_string(r.count) + " entries)";
        pids += pidText(r.pid);
    }
    const bool one = repeated.size() == 1;
    sink.record(diagnostic_codes::propertyPidRepeated, at,
                std::string("property stream repeats ") + (one ? "pid " : "pids ") + listed +
                    "; the last entry" + (one ? "" : " of each") + " is used",
                {{"class", className}, {"pids", pids}}, false);
}

AAFValue decodeDataStreamValue(ByteView value) {
    // An empty value has no byte 0 to skip, and subspan(1) on it would be out of range.
    if (value.empty())
        return AAFValue(aafv::Raw{});
    // Byte 0 is the data stream's own byte order; the name follows it.
    return AAFValue(aafv::DataStream{decodeUTF16LE(value.subspan(1))});
}

namespace {
// Strong collections keep the reason why their index could not be read.
template <typename Refs>
AAFValue collectionRefs(Refs refs, std::uint16_t pid, ByteView value, const CompoundFile &file,
                        std::string_view storagePath, PropertyStreamNotes *notes,
                        const DirEntry *ownerEntry) {
    // Without notes the reader gets no place for a failure, but the value it returns is the same.
    if (!notes)
        return refs(value, file, storagePath, nullptr, ownerEntry);
    std::optional<IndexStream::IndexFailure> failure;
    AAFValue out = refs(value, file, storagePath, &failure, ownerEntry);
    if (failure) {
        // The index reader leaves the pid at 0 because it is only given the property's name, so it
        // is filled in here.
        failure->pid = pid;
        notes->indexFailures.push_back(std::move(*failure));
    }
    return out;
}
} // namespace

namespace {
// What decoding the values of one stream shares, passed along as one
// reference instead of six arguments per value.
struct ValueContext {
    const PropertyCatalog &catalog;
    const TypedefRegistry &registry;
    // An index stream can be reached only with both file and storagePath. If either is missing, a
    // strong collection gets one placeholder reference and a weak one an empty list.
    const CompoundFile *file;
    std::optional<std::string_view> storagePath;
    PropertyStreamNotes *notes;
    // When not null, this must be the entry that storagePath finds, because index streams are then
    // looked up directly under it.
    const DirEntry *ownerEntry;
};

AAFValue decodeValue(std::uint16_t pid, std::uint16_t formatRaw, ByteView value,
                     const ValueContext &context) {
    const auto &[catalog, registry, file, storagePath, notes, ownerEntry] = context;
    // A format number that is not known keeps its bytes as Raw instead of failing, so the other
    // values can still be decoded.
    auto format = propertyFormatFromRaw(formatRaw);
    if (!format)
        return AAFValue(aafv::Raw{copyOf(value)});
    switch (*format) {
    case AAFPropertyFormat::data: {
        // Two lookups: the catalog gives the pid's type, and the registry gives that type's
        // decoder. If either has nothing to offer, the bytes are kept as Raw.
        auto it = catalog.table.find(pid);
        if (it != catalog.table.end())
            if (const auto *entry = registry.find(it->second); entry && entry->decode)
                return entry->decode(value);
        return AAFValue(aafv::Raw{copyOf(value)});
    }
    case AAFPropertyFormat::dataStream:
        return decodeDataStreamValue(value);
    case AAFPropertyFormat::strongRef:
        return AAFValue(aafv::StrongRef{decodeUTF16LE(value)});
    case AAFPropertyFormat::strongRefVector:
        if (file && storagePath)
            return collectionRefs(IndexStream::strongRefVectorRefs, pid, value, *file, *storagePath, notes,
                                  ownerEntry);
        return AAFValue(aafv::StrongRefVector{decodeUTF16LE(value), {AAFRef{}}});
    case AAFPropertyFormat::strongRefSet:
        if (file && storagePath)
            return collectionRefs(IndexStream::strongRefSetRefs, pid, value, *file, *storagePath, notes,
                                  ownerEntry);
        return AAFValue(aafv::StrongRefSet{decodeUTF16LE(value), {AAFRef{}}});
    case AAFPropertyFormat::weakRef:
        // Throws badLength when the value is too short for its key. Nothing here catches that, so
        // it reaches the caller, unlike an unreadable index below.
        return IndexStream::decodeWeakReference(value);
    case AAFPropertyFormat::weakRefVector:
    case AAFPropertyFormat::weakRefSet: {
        std::vector<WeakRefKey> keys;
        if (file && storagePath) {
            // Decoding the name is inside the try as well. Errors that are not a CorvaneError,
            // such as running out of memory, still pass through.
            try {
                keys =
                    IndexStream::readWeakRefArrayIndex(decodeUTF16LE(value), *file, *storagePath, ownerEntry);
            } catch (const CorvaneError &) {
                keys.clear(); // an unreadable index leaves the list empty
            }
        }
        if (*format == AAFPropertyFormat::weakRefSet)
            return AAFValue(aafv::WeakRefSet{std::move(keys)});
        return AAFValue(aafv::WeakRefVector{std::move(keys)});
    }
    // These formats are kept as raw bytes. They are listed instead of using a default case, so
    // that a compiler which warns about unhandled enumerators points here when a format is added.
    case AAFPropertyFormat::weakRefStoredObjectID:
    case AAFPropertyFormat::uniqueObjectID:
    case AAFPropertyFormat::opaqueStream:
    case AAFPropertyFormat::dataVector:
    case AAFPropertyFormat::dataSet:
        break;
    }
    return AAFValue(aafv::Raw{copyOf(value)});
}
} // namespace

AAFValue decodeStoredValue(std::uint16_t pid, std::uint16_t formatRaw, ByteView value,
                           const PropertyCatalog &catalog, const TypedefRegistry &registry,
                           const CompoundFile *file, std::optional<std::string_view> storagePath,
                           PropertyStreamNotes *notes, const DirEntry *ownerEntry) {
    return decodeValue(pid, formatRaw, value, {catalog, registry, file, storagePath, notes, ownerEntry});
}

// Throws as checkHeader does, so a returned count is one whose table entries can all be read.
std::uint64_t storedPropertyEntryCount(ByteView stream) {
    return checkHeader(stream);
}

void throwValuePastEnd(std::uint64_t end, std::uint64_t length) {
    throw AAFPropertyError::truncatedStream(signedSize(end), signedSize(length));
}

namespace {
// Notes every pid that more than one entry of the table carries.
void noteRepeatedPids(ByteView stream, std::uint64_t n, PropertyStreamNotes *notes) {
    if (!notes || n < 2)
        return;
    std::vector<std::uint16_t> pids;
    pids.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i)
        pids.push_back(storedPropertyEntryAt(stream, i).pid);
    // Sorting a copy puts equal pids side by side, so each run is one pid. Pids 3, 7, 3, 3 become
    // 3, 3, 3, 7: the first run spans i = 0 to j = 3 and is noted as pid 3 with 3 entries, while
    // the run of 7 has length 1 and is passed over. The notes therefore come out in pid order, not
    // table order.
    std::sort(pids.begin(), pids.end());
    for (std::size_t i = 0; i < pids.size();) {
        std::size_t j = i + 1;
        while (j < pids.size() && pids[j] == pids[i])
            ++j;
        if (j - i > 1)
            notes->repeatedPids.push_back({pids[i], static_cast<std::uint32_t>(j - i)});
        i = j;
    }
}
} // namespace

PropertyStreamContents parsePropertyStream(ByteView stream, const PropertyCatalog &catalog,
                                           const TypedefRegistry &registry, const CompoundFile *file,
                                           std::optional<std::string_view> storagePath,
                                           PropertyStreamNotes *notes) {
    const std::uint64_t n = checkHeader(stream);
    PropertyStreamContents out;
    out.byteOrder = u8(stream, 0);
    out.version = u8(stream, 1);
    out.records.reserve(n);
    // Keeps a record for each entry in table order, repeats included, with both the stored bytes
    // and the decoded value. No owner entry is passed on.
    forEachStoredValue(stream, n, [&](const Entry &e, ByteView value) {
        out.records.push_back(PropertyRecord{
            e.pid, e.formatRaw, propertyFormatFromRaw(e.formatRaw), copyOf(value),
            decodeStoredValue(e.pid, e.formatRaw, value, catalog, registry, file, storagePath, notes)});
    });
    noteRepeatedPids(stream, n, notes);
    return out;
}

PropertyDictionary decodePropertyDictionary(ByteView stream, const PropertyCatalog &catalog,
                                            const TypedefRegistry &registry, const CompoundFile *file,
                                            std::optional<std::string_view> storagePath,
                                            PropertyStreamNotes *notes, const DirEntry *ownerEntry) {
    const std::uint64_t n = checkHeader(stream);
    PropertyEntries entries;
    entries.reserve(n); // checkHeader made sure the stream holds n table entries
    // Holds references and views, not copies, so it must not outlive this call's arguments.
    const ValueContext context{catalog, registry, file, storagePath, notes, ownerEntry};
    forEachStoredValue(stream, n, [&](const Entry &e, ByteView value) {
        entries.emplace_back(e.pid, std::in_place,
                             [&] { return decodeValue(e.pid, e.formatRaw, value, context); });
    });
    // Sorts by pid if needed and keeps the last entry of each. Pids 3, 7, 3 leave two values for n
    // = 3, which the size check below turns into a note; a stream without repeats skips that
    // second pass over the table.
    PropertyDictionary dictionary = PropertyDictionary::fromEntries(std::move(entries));
    if (dictionary.size() < n) // only a repeated pid leaves fewer values than entries
        noteRepeatedPids(stream, n, notes);
    return dictionary;
}

std::optional<AAFValue> decodeProperty(ByteView stream, std::uint16_t pid, const PropertyCatalog &catalog,
                                       const TypedefRegistry &registry, const CompoundFile *file,
                                       std::optional<std::string_view> storagePath,
                                       PropertyStreamNotes *notes, const DirEntry *ownerEntry) {
    const std::uint64_t n = checkHeader(stream);
    const std::uint64_t length = stream.size();
    std::optional<Entry> selected;
    std::uint64_t selectedStart = 0;
    std::uint32_t matches = 0;
    // Offsets are not stored, so they are summed from the lengths. With two entries of 8 and 4
    // bytes the values start at 4 + 12 = 16 and at 24, and start ends at 28.
    std::uint64_t start = 4 + 6 * n;
    for (std::uint64_t i = 0; i < n; ++i) {
        const Entry e = storedPropertyEntryAt(stream, i);
        // The last entry of the pid, as in the whole stream's dictionary.
        if (e.pid == pid) {
            selected = e;
            selectedStart = start;
            ++matches;
        }
        // Advances for other pids too, and the loop does not stop at a match: a later entry may
        // replace it, and the final sum is the end of the value area, which is checked next.
        start += e.length;
    }
    // A value area that runs past the end makes the whole stream untrustworthy.
    if (start > length || !selected)
        return std::nullopt;
    // Noted as a whole-stream read notes them, so the object reports the
    // same repeats whichever way it was read first.
    if (matches > 1)
        noteRepeatedPids(stream, n, notes);
    // In range, because the selected value ends no later than start, which was found to be within
    // the stream.
    return decodeStoredValue(pid, selected->formatRaw, stream.subspan(selectedStart, selected->length),
                             catalog, registry, file, storagePath, notes, ownerEntry);
}

// Tells a reader how many bytes to fetch, judged from those it already has. For two entries of 8
// and 4 bytes, an empty head gives 4, a 4-byte head gives 16 and a 16-byte head gives 28. The
// answer comes from the stored lengths alone, so it can exceed the stream's real size.
std::uint64_t propertyStreamBytesUsed(ByteView head) {
    if (head.size() < 4)
        return 4;
    const std::uint64_t n = u16le(head, 2);
    const std::uint64_t table = 4 + 6 * n;
    if (head.size() < table)
        return table;
    std::uint64_t used = table;
    for (std::uint64_t i = 0; i < n; ++i)
        used += storedPropertyEntryAt(head, i).length;
    return used;
}

} // namespace corvane
