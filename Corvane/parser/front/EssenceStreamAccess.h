#pragma once
// The parser's reads of an embedded essence's data stream. The caller holds
// the parser's lock: the document is not safe for concurrent use.
#include "Corvane/storage/base/Bytes.h"
#include "Corvane/storage/cfb/CFBStream.h"

#include <cstdint>
#include <optional>

namespace corvane {

class AAFDocument;
class EssenceData;

// The stream named by the EssenceData's data property (pid 0x2702), below the
// object's own storage; nothing when the property holds no stream name or the
// entry is missing or not a stream.
std::optional<CFBStream> openEssenceStream(EssenceData &essence, AAFDocument &document);

// The size of the essence's data stream, or nothing when it has none.
std::optional<std::int64_t> essenceStreamSize(AAFDocument &document, EssenceData &essence);

// Up to byteCount bytes of the essence's data stream from byteOffset (capped
// at the stream's size) on; empty when it has no stream.
Bytes readEssenceStream(AAFDocument &document, EssenceData &essence, std::uint64_t byteOffset,
                        std::uint32_t byteCount);

} // namespace corvane
