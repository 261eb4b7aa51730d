#include "Corvane/parser/EssenceStreamAccess.h"

namespace corvane {

// Streams become readable once the container and the object model provide
// them; until then no essence has a stream.
std::optional<std::int64_t> essenceStreamSize(AAFDocument &, EssenceData &) { return std::nullopt; }

Bytes readEssenceStream(AAFDocument &, EssenceData &, std::uint64_t, std::uint32_t) { return {}; }

} // namespace corvane
