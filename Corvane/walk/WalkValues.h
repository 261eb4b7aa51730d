#pragma once
// What every walk phase shares besides the walk context: the depth limit, the
// property ids that more than one phase reads, wrapping 64-bit arithmetic, and
// the small record builders that the walk's dictionaries are made of.
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/tree/AnyValue.h"
#include "Corvane/storage/types/AAFValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace corvane {

class AAFDocument;
class AAFHeader;
class AAFObject;
class ContentStorage;
class Mob;
class MobSlot;
class OperationGroup;

// Every recursive descent of the walk stops this many levels down: no real
// composition nests that deep, and a damaged file whose objects refer to each
// other in a loop must still end.
constexpr int kWalkDepthLimit = 256;

// Object identity sets for descents that can meet the same object again.
using VisitedObjects = std::unordered_set<const AAFObject *>;

// ---------------------------------------------------------------------------
// Wrapping 64-bit arithmetic: the one place where positions, offsets, sums and
// products that may overflow are computed (in unsigned, then read back).
inline std::int64_t wrappingAdd(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
inline std::int64_t wrappingSub(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
inline std::int64_t wrappingMul(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
inline std::int64_t wrappingNeg(std::int64_t a) {
    return static_cast<std::int64_t>(0u - static_cast<std::uint64_t>(a));
}
// |a| as unsigned, defined for the most negative value too.
inline std::uint64_t unsignedMagnitude(std::int64_t a) {
    return a < 0 ? 0u - static_cast<std::uint64_t>(a) : static_cast<std::uint64_t>(a);
}

// A value of an indirect case unwrapped one level; the value itself otherwise.
const AAFValue *unwrapIndirect(const AAFValue *value);

// The document's header through the root object at "/", and its content.
std::shared_ptr<AAFHeader> documentHeader(AAFDocument &document);
std::shared_ptr<ContentStorage> documentContent(AAFDocument &document);

// The edit rate of a timeline slot; absent for every other kind of slot.
std::optional<aafv::Rational> timelineRate(MobSlot &slot);

// The name of an operation group's definition, or the empty text.
std::string operationName(OperationGroup &group);

// Whether `text` is there and holds `part` anywhere, byte for byte: how the
// walk recognises a definition, parameter or attribute by a word of its name.
inline bool containsText(std::optional<std::string_view> text, std::string_view part) {
    return text && text->find(part) != std::string_view::npos;
}

// A non-empty text as a text node; absent or empty text as null.
AnyValue textOrNull(const std::optional<std::string> &text);

// An optional record as a tree node: the record, or null.
AnyValue recordOrNull(std::optional<AnyDict> record);

// The {"present": false, "kind": "none"} record of a missing fade or gain.
AnyDict noneEnvelopeRecord();

// True when the node is a record whose "present" is the boolean true.
bool isPresentRecord(const AnyValue *value);

// A present fade of one curve ("fade_in" or "fade_out"): how long it lasts,
// its interpolation and the name the file gives it, and its control points.
AnyDict fadeEnvelopeRecord(std::string_view kind, std::int64_t duration, std::string_view interpolation,
                           const std::optional<std::string> &interpolationRawName, AnyList points);

// A crossfade between two numbered clips: the {"previous_clip_index",
// "next_clip_index", "fade"} entry of a track's crossfade list.
struct CrossfadeFacts {
    std::int64_t previous = 0;
    std::int64_t next = 0;
    std::int64_t timelineStart = 0;
    std::int64_t duration = 0;
    std::int64_t cutPoint = 0;
    std::string_view interpolation;
    AnyList points;
};
AnyValue crossfadeRecord(CrossfadeFacts facts);

// The canonical hex of a mob's MobID, or absent.
std::optional<std::string> mobHex(Mob &mob);

// {"raw", "hex"} of a MobID; absent for an absent one.
std::optional<AnyDict> mobIDRecord(const std::optional<MobID> &mobID);
// The same record from a MobID's urn text and the canonical hex made of it.
AnyDict mobIDRecord(std::string urn, const std::optional<std::string> &hex);
// {"num", "den"} in lowest terms with a positive denominator; absent for an
// absent input and for a result that does not fit two signed 32-bit values.
std::optional<AnyDict> rationalRecord(const std::optional<aafv::Rational> &rational);
std::int64_t greatestCommonDivisor(std::int64_t a, std::int64_t b);
// Nine significant digits; absent for an absent or non-finite input.
std::optional<double> roundToNineDigits(std::optional<double> x);

} // namespace corvane
