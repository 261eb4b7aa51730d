// The walker frame: state shared by every walk operation, the walk-error log,
// essence registration and the small value helpers every walk record uses.
#include "Corvane/walk/Walker.h"

#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/walk/StandardDefinitions.h"

#include <cmath>
#include <limits>

namespace corvane {

Walker::Walker(std::shared_ptr<AAFDocument> doc) : document(std::move(doc)) {}

Walker::~Walker() = default;

void Walker::releaseUnusedObjects() {
    emitVisited_.clear();
    document->releaseUnusedObjects();
}

void Walker::logWalkerError(const std::string &label, const std::string &message) {
    AnyDict e;
    e.set("_walk_error", AnyValue::text(message));
    e.set("_at", AnyValue::text(label));
    errors.push_back(std::move(e));
}

namespace {

// (hex, slot id) of an essence record's identifier and slot keys, when both hold.
std::optional<Walker::MobSlotKey> essenceKey(const AnyDict &record, std::string_view idKey,
                                             std::string_view slotKey) {
    const AnyValue *id = record.find(idKey);
    const AnyValue *slot = record.find(slotKey);
    if (!id || !slot || !id->asDict() || !slot->asInt())
        return std::nullopt;
    const AnyValue *hex = id->asDict()->find("hex");
    if (!hex || !hex->asText())
        return std::nullopt;
    return Walker::MobSlotKey{*hex->asText(), slot->asInt()->value};
}

} // namespace

void Walker::registerEssence(AnyDict record) {
    referenceRecords_.clear(); // their essence indexes may change
    const auto index = static_cast<std::int64_t>(essences.size());
    record.set("index", AnyValue::integer(index));
    if (auto key = essenceKey(record, "master_mob_id", "master_mob_slot_id"))
        essenceIndexByMaster[*key] = index;
    if (auto key = essenceKey(record, "source_mob_id", "source_mob_slot_id"))
        essenceIndexBySource[*key] = index;
    essences.push_back(std::move(record));
}

namespace {

// The component attribute list and the slot attribute list are extension
// properties; their pids differ from file to file.
constexpr std::string_view kSlotAttributeListAUID = "107f8331-1914-4234-b2c4-5a3eb755b7ca";
constexpr std::string_view kComponentAttributeListAUID = "60958184-47b1-11d4-a01c-0004ac969f50";

std::optional<std::uint16_t> extensionPID(AAFDocument *document, std::string_view auidText) {
    if (!document || !document->metaDictionary())
        return std::nullopt;
    return document->metaDictionary()->pid(auidConstant(auidText));
}

} // namespace

const std::unordered_set<MobID> &Walker::embeddedSourceMobIDs() {
    if (embeddedSourceMobIDs_)
        return *embeddedSourceMobIDs_;
    embeddedSourceMobIDs_.emplace();
    auto header = document ? documentHeader(*document) : nullptr;
    auto content = header ? header->content() : nullptr;
    if (content) {
        for (const auto &data : content->essenceData()) {
            const auto &props = data->properties();
            auto it = props.find(walkpid::kEssenceDataMobID);
            if (it == props.end())
                continue;
            if (auto *id = it->second.get<MobID>())
                embeddedSourceMobIDs_->insert(*id);
        }
    }
    return *embeddedSourceMobIDs_;
}

std::unordered_map<AUID, std::string> Walker::parameterDefNameMap(AAFDocument &document) {
    std::unordered_map<AUID, std::string> names;
    auto header = documentHeader(document);
    auto dictionary = header ? header->dictionary() : nullptr;
    if (!dictionary)
        return names;
    for (const auto &object : dictionary->strongRefObjects(0x2604)) {
        if (!isExactly<ParameterDef>(*object))
            continue;
        const auto &props = object->properties();
        auto id = props.find(walkpid::kDefinitionIdentification), name = props.find(walkpid::kDefinitionName);
        if (id == props.end() || name == props.end())
            continue;
        auto *auid = id->second.get<AUID>();
        auto *text = name->second.get<aafv::UTF16String>();
        if (auid && text)
            names[*auid] = text->text;
    }
    return names;
}

const std::unordered_map<AUID, std::string> &Walker::parameterDefNames() {
    if (!parameterDefNameByAUID_)
        parameterDefNameByAUID_ =
            document ? parameterDefNameMap(*document) : std::unordered_map<AUID, std::string>{};
    return *parameterDefNameByAUID_;
}

std::optional<std::string> Walker::parameterName(Parameter &parameter) {
    const auto &props = parameter.properties();
    auto it = props.find(walkpid::kParameterDefinition);
    if (it == props.end())
        return std::nullopt;
    auto *auid = it->second.get<AUID>();
    if (!auid)
        return std::nullopt;
    // A definition of the object model is known by its AUID whatever the file
    // names it: Pro Tools writes the Amplitude definition with an empty name
    // (PT_Audio_Levels-noEMCC-noExpTracksAsMultiChannel.aaf).
    if (auto standard = standardParameterName(*auid))
        return std::string(*standard);
    const auto &names = parameterDefNames();
    auto found = names.find(*auid);
    if (found == names.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::uint16_t> Walker::slotAttributeListPID() {
    if (!slotAttributeListPIDResolved_) {
        slotAttributeListPIDResolved_ = true;
        slotAttributeListPID_ = extensionPID(document.get(), kSlotAttributeListAUID);
    }
    return slotAttributeListPID_;
}

std::optional<std::uint16_t> Walker::componentAttributeListPID() {
    return extensionPID(document.get(), kComponentAttributeListAUID);
}

std::vector<std::shared_ptr<TaggedValue>> Walker::componentAttributes(AAFObject &component) {
    if (!componentAttributeListPIDResolved_) {
        componentAttributeListPIDResolved_ = true;
        componentAttributeListPID_ = componentAttributeListPID();
    }
    std::vector<std::shared_ptr<TaggedValue>> out;
    if (!componentAttributeListPID_)
        return out;
    for (const auto &object : component.strongRefObjects(*componentAttributeListPID_))
        if (isExactly<TaggedValue>(*object))
            out.push_back(std::static_pointer_cast<TaggedValue>(object));
    return out;
}

std::optional<AnyDict> Walker::mobIDRecord(const std::optional<MobID> &mobID) {
    if (!mobID)
        return std::nullopt;
    std::string urn = mobID->urn();
    auto hex = canonicalMobIDHex(urn);
    AnyDict d;
    d.set("raw", AnyValue::text(urn));
    d.set("hex", hex ? AnyValue::text(*hex) : AnyValue::null());
    return d;
}

std::int64_t Walker::greatestCommonDivisor(std::int64_t a, std::int64_t b) {
    std::uint64_t x = unsignedMagnitude(a), y = unsignedMagnitude(b);
    while (y != 0) {
        std::uint64_t r = x % y;
        x = y;
        y = r;
    }
    // Only gcd(INT64_MIN, 0 or INT64_MIN) does not fit; it cannot come from
    // 32-bit rationals, and is clamped rather than overflowing.
    return x > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(x);
}

std::optional<AnyDict> Walker::rationalRecord(const std::optional<aafv::Rational> &rational) {
    if (!rational)
        return std::nullopt;
    std::int64_t n = rational->numerator, d = rational->denominator;
    if (d != 0) {
        std::int64_t g = greatestCommonDivisor(n, d);
        n /= g;
        d /= g;
        if (d < 0) {
            n = -n;
            d = -d;
        }
    }
    // -2147483648/-1 normalises to a numerator that no 32-bit rational holds;
    // such a value is written as null rather than as one the reader rejects.
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    if (n < lo || n > hi || d < lo || d > hi)
        return std::nullopt;
    AnyDict r;
    r.set("num", AnyValue::integer(n));
    r.set("den", AnyValue::integer(d));
    return r;
}

std::optional<double> Walker::roundToNineDigits(std::optional<double> x) {
    if (!x || !std::isfinite(*x))
        return std::nullopt;
    if (*x == 0.0)
        return 0.0;
    const double v = *x;
    const int e = static_cast<int>(std::floor(std::log10(std::fabs(v))));
    int k = 8 - e;
    if (k < -16)
        k = -16;
    if (k <= 300) {
        const double s = std::pow(10.0, k);
        return std::round(v * s) / s;
    }
    // Subnormal magnitudes: 10^k itself would be infinite, so scale in two steps.
    const double s1 = std::pow(10.0, k - 300), s2 = 1e300;
    return std::round(v * s1 * s2) / s2 / s1;
}

} // namespace corvane
