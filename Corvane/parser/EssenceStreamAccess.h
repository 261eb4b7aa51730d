#pragma once
// The parser's two reads of an embedded essence's data stream. The caller
// holds the parser's lock: the document is not safe for concurrent use.
#include "Corvane/storage/Bytes.h"

#include <cstdint>
#include <optional>

namespace corvane {

class AAFDocument;
class EssenceData;

// The size of the essence's data stream, or nothing when it has none.
std::optional<std::int64_t> essenceStreamSize(AAFDocument &document, EssenceData &essence);

// Up to byteCount bytes of the essence's data stream from byteOffset (capped
// at the stream's size) on; empty when it has no stream.
Bytes readEssenceStream(AAFDocument &document, EssenceData &essence, std::uint64_t byteOffset,
                        std::uint32_t byteCount);

} // namespace corvane
