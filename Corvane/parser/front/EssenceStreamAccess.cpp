/*
 * Finds the container stream that holds an essence's data, and reports its size or reads a range
 * of it. Size and read calls each resolve the stream anew through openEssenceStream, so no read
 * position carries over between them. A missing stream and a CorvaneError give the caller the same
 * empty answer, while other exceptions such as std::bad_alloc pass through.
 */
#include "Corvane/parser/front/EssenceStreamAccess.h"

#include "Corvane/parser/front/WalkResultDictionary.h"
#include "Corvane/storage/cfb/CompoundFile.h"
#include "Corvane/storage/model/AAFDescriptors.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/storage/types/PropertyCatalog.h"

#include <algorithm>
#include <limits>

namespace corvane {

std::optional<CFBStream> openEssenceStream(EssenceData &essence, AAFDocument &document) {
    std::optional<AAFValue> data = essence.value(property_ids::EssenceDataData);
    // Null both when the property is absent and when its value is of another kind, so one test
    // covers both.
    const aafv::DataStream *stream = data ? data->get<aafv::DataStream>() : nullptr;
    if (!stream)
        return std::nullopt;
    const CompoundFile *compound = &document.compoundFile();
    std::optional<DirEntry> entry =
        compound->find(joinStoragePath(essence.storagePath(), stream->streamName));
    if (!entry || entry->objectType != CFBObjectType::stream)
        return std::nullopt;
    return CFBStream(*compound, *entry);
}

std::optional<std::int64_t> essenceStreamSize(AAFDocument &document, EssenceData &essence) {
    try {
        std::optional<CFBStream> stream = openEssenceStream(essence, document);
        if (!stream)
            return std::nullopt;
        // Sizes are bounded by their sector chains and so by the file.
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(stream->size(), std::numeric_limits<std::int64_t>::max()));
    } catch (const CorvaneError &) {
        // A stream the container cannot follow has no size to give.
        return std::nullopt;
    }
}

Bytes readEssenceStream(AAFDocument &document, EssenceData &essence, std::uint64_t byteOffset,
                        std::uint32_t byteCount) {
    try {
        std::optional<CFBStream> stream = openEssenceStream(essence, document);
        if (!stream)
            return {};
        // An offset past the end is pulled back to it: in a stream of 1,000 bytes, offset 5,000
        // seeks to 1,000.
        stream->seek(std::min(byteOffset, stream->size()));
        return stream->read(byteCount);
    } catch (const CorvaneError &) {
        return {};
    }
}

} // namespace corvane
