#include "Corvane/walk/StandardDefinitions.h"

#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/types/PropertyCatalog.h"
#include "Corvane/walk/WalkValues.h"

#include <array>

namespace corvane {

namespace {

struct NamedAUID {
    std::string_view auid;
    std::string_view name;
};

// The sound data definitions of the AAF object model (DataDef_Sound, then
// DataDef_LegacySound), each with its name after the "DataDef_" prefix.
constexpr std::array<NamedAUID, 2> kSoundDataDefinitions{{
    {"01030202-0200-0000-060e-2b3404010101", "Sound"},
    {"78e1ebe1-6cef-11d2-807d-006008143e6f", "LegacySound"},
}};

// Parameter definitions of the AAF object model that the walk reads, with
// the names the object model gives them, in the order of its list.
constexpr std::array<NamedAUID, 4> kWellKnownParameters{{
    {"e4962320-2267-11d3-8a4c-0050040ef7d2", "Level"},
    {"72559a80-24d7-11d3-8a50-0050040ef7d2", "SpeedRatio"},
    {"e4962321-2267-11d3-8a4c-0050040ef7d2", "Amplitude"},
    {"e4962322-2267-11d3-8a4c-0050040ef7d2", "Pan"},
}};

// Interpolation definitions of the AAF object model, in the order of its
// list, with the shape each stands for.
constexpr std::array<NamedAUID, 5> kInterpolationShapes{{
    {"5b6c85a4-0ede-11d3-80a9-006008143e6f", "linear"},
    {"5b6c85a5-0ede-11d3-80a9-006008143e6f", "constant"},
    {"5b6c85a6-0ede-11d3-80a9-006008143e6f", "bspline"},
    {"15829ec3-1f24-458a-960d-c65bb23c2aa1", "log"},
    {"c09153f7-bd18-4e5a-ad09-cbdd654fa001", "power"},
}};

template <std::size_t N> std::array<AUID, N> parseAll(const std::array<NamedAUID, N> &table) {
    std::array<AUID, N> ids{};
    for (std::size_t i = 0; i < N; ++i)
        ids[i] = auidConstant(table[i].auid);
    return ids;
}

// The name of the table's entry whose AUID (parsed into ids) is id.
template <std::size_t N>
std::optional<std::string_view> nameFor(const std::array<NamedAUID, N> &table, const std::array<AUID, N> &ids,
                                        const AUID &id) {
    for (std::size_t i = 0; i < N; ++i)
        if (ids[i] == id)
            return table[i].name;
    return std::nullopt;
}

} // namespace

std::optional<AUID> definitionIdentification(AAFObject &definition) {
    const auto &props = definition.properties();
    auto it = props.find(property_ids::DefinitionObjectIdentification);
    if (it == props.end())
        return std::nullopt;
    const auto *id = it->second.get<AUID>();
    return id ? std::optional<AUID>(*id) : std::nullopt;
}

bool isSoundSegment(Segment *segment) {
    if (!segment)
        return false;
    auto definition = segment->dataDefinition();
    if (!definition || !isExactly<DataDef>(*definition))
        return false;
    static const auto ids = parseAll(kSoundDataDefinitions);
    if (auto id = definitionIdentification(*definition); id && nameFor(kSoundDataDefinitions, ids, *id))
        return true;
    auto name = definition->shortName();
    if (!name)
        return false;
    for (const auto &entry : kSoundDataDefinitions)
        if (*name == entry.name)
            return true;
    return false;
}

std::optional<std::string_view> standardParameterName(const AUID &id) {
    static const auto ids = parseAll(kWellKnownParameters);
    return nameFor(kWellKnownParameters, ids, id);
}

std::optional<std::string_view> standardInterpolationShape(const AUID &id) {
    static const auto ids = parseAll(kInterpolationShapes);
    return nameFor(kInterpolationShapes, ids, id);
}

} // namespace corvane
