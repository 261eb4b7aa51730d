// Markers on the chosen composition: CommentMarker and DescriptiveMarker
// events of its event slots (and of timeline slots that hold markers), with the user and colour that editors
// keep in extension properties found by name in the file's meta-dictionary.
#include "Corvane/walk/MarkerRecords.h"
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/storage/types/PropertyCatalog.h"
#include "Corvane/walk/StandardDefinitions.h"

namespace corvane {

namespace {

std::optional<std::uint16_t> propertyPIDNamed(AAFDocument &document,
                                              std::initializer_list<std::string_view> names) {
    const auto &meta = document.metaDictionary();
    if (!meta)
        return std::nullopt;
    // The order in which the file's own definitions are searched by name.
    for (const auto &[classID, properties] : meta->propertyDefsByClass)
        for (const auto &property : properties)
            for (std::string_view name : names)
                if (property.name == name)
                    return property.pid;
    return std::nullopt;
}

AnyValue nonEmptyText(const std::optional<AAFValue> &value) {
    const auto *text = value ? value->get<aafv::UTF16String>() : nullptr;
    return text && !text->text.empty() ? AnyValue::text(text->text) : AnyValue::null();
}

std::optional<std::string> dataKind(MobSlot &slot) {
    auto segment = slot.segment();
    auto def = segment ? segment->dataDefinition() : nullptr;
    return def ? def->shortName() : std::nullopt;
}

// True when the slot's segment carries descriptive metadata, the data kind
// of a slot that holds markers (by the standard AUID, or by its name).
bool holdsDescriptiveMetadata(MobSlot &slot) {
    auto segment = slot.segment();
    auto def = segment ? segment->dataDefinition() : nullptr;
    if (!def)
        return false;
    static const AUID descriptiveMetadata = auidConstant("01030201-1000-0000-060e-2b3404010101");
    if (auto id = definitionIdentification(*def); id && *id == descriptiveMetadata)
        return true;
    const auto name = def->shortName();
    return name && (*name == "DescriptiveMetadata" || *name == "DataDef_DescriptiveMetadata");
}

std::optional<std::uint32_t> physicalTrackNumber(MobSlot &slot) {
    auto v = slot.value(property_ids::MobSlotPhysicalTrackNumber);
    const auto *n = v ? v->get<std::uint32_t>() : nullptr;
    return n ? std::optional<std::uint32_t>(*n) : std::nullopt;
}

} // namespace

std::optional<std::uint16_t> MarkerRecords::commentMarkerUserPID(AAFDocument &document) {
    return propertyPIDNamed(document, {"CommentMarkerUSer", "CommentMarkerUser"});
}

std::optional<std::uint16_t> MarkerRecords::commentMarkerColorPID(AAFDocument &document) {
    return propertyPIDNamed(document, {"CommentMarkerColor"});
}

std::vector<std::uint32_t> MarkerRecords::describedSlotIDs(CommentMarker &marker) {
    std::vector<std::uint32_t> out;
    auto v = marker.value(property_ids::DescriptiveMarkerDescribedSlots);
    if (!v)
        return out;
    if (auto *u32 = v->get<aafv::UInt32Array>())
        return u32->elements;
    if (auto *i64 = v->get<aafv::Int64Array>()) {
        for (std::int64_t e : i64->elements)
            out.push_back(static_cast<std::uint32_t>(e));
    } else if (auto *array = v->get<aafv::Array>()) {
        for (const AAFValue &e : array->elements)
            if (auto n = int64Value(e))
                out.push_back(static_cast<std::uint32_t>(*n));
    } else if (auto *raw = v->get<aafv::Raw>()) {
        // No built-in typedef decodes the set of slot ids that files store
        // here (MC_Markers.aaf holds four bytes: slot 3 or 4), so the bytes
        // are read as little-endian 32-bit ids back to back.
        const Bytes &b = raw->bytes;
        for (std::size_t off = 0; fits(b.size(), off, 4); off += 4)
            out.push_back(u32le(b, off));
    }
    return out;
}

std::optional<std::string>
MarkerRecords::markerTrackName(CommentMarker &marker, MobSlot &eventSlot,
                               const std::map<std::uint32_t, std::shared_ptr<MobSlot>> &slotMap) {
    std::string letter = "A";
    std::optional<std::uint32_t> number;
    const auto ids = describedSlotIDs(marker);
    MobSlot *described = nullptr;
    if (!ids.empty())
        if (auto it = slotMap.find(ids.front()); it != slotMap.end() && it->second)
            described = it->second.get();
    if (described) {
        const auto kind = dataKind(*described);
        if (kind == "Picture")
            letter = "V";
        else if (kind == "Timecode")
            letter = "TC";
    }
    // The event slot's own track number comes first: editors describe every
    // marker of a picture track by the same slot, and number the event slots
    // after the tracks they annotate (multiple_markers.aaf).
    number = physicalTrackNumber(eventSlot);
    if (!number && described)
        number = physicalTrackNumber(*described);
    if (!number)
        return std::nullopt;
    return letter + std::to_string(*number);
}

std::optional<AnyDict> MarkerRecords::markerColor(CommentMarker &marker,
                                                  std::optional<std::uint16_t> colorPID) {
    if (!colorPID)
        return std::nullopt;
    auto v = marker.value(*colorPID);
    if (!v)
        return std::nullopt;
    std::int64_t rgb[3] = {0, 0, 0};
    if (auto *raw = v->get<aafv::Raw>()) {
        // An RGB colour of three 16-bit components, stored little-endian like
        // every AAF value (red e1 00 is 0xe100 in DR_Markers.aaf).
        if (raw->bytes.size() < 6)
            return std::nullopt;
        for (int i = 0; i < 3; ++i)
            rgb[i] = u16le(raw->bytes, 2 * static_cast<std::size_t>(i));
    } else if (auto *record = v->get<aafv::Record>()) {
        if (record->fields.size() <= 2)
            return std::nullopt;
        for (int i = 0; i < 3; ++i) {
            auto n = int64Value(record->fields[static_cast<std::size_t>(i)].value);
            if (!n)
                return std::nullopt;
            rgb[i] = *n;
        }
    } else {
        return std::nullopt;
    }
    AnyDict color;
    color.set("r", AnyValue::integer(rgb[0]));
    color.set("g", AnyValue::integer(rgb[1]));
    color.set("b", AnyValue::integer(rgb[2]));
    return color;
}

std::vector<AnyDict> MarkerRecords::markerRecords(CompositionMob &composition) {
    std::vector<AnyDict> out;
    const auto slots = composition.slots();
    std::map<std::uint32_t, std::shared_ptr<MobSlot>> slotMap;
    for (const auto &slot : slots)
        slotMap[slot->slotID()] = slot;

    std::optional<std::uint16_t> userPID, colorPID;
    if (AAFDocument *document = composition.document()) {
        userPID = commentMarkerUserPID(*document);
        colorPID = commentMarkerColorPID(*document);
    }

    for (const auto &slot : slots) {
        // Markers live on event slots; some editors also keep them on a
        // timeline slot of descriptive metadata, a Sequence of markers with
        // lengths (MC_Markers.aaf, slot 3003). Only the markers of such a
        // slot are taken; its other components are not events.
        const bool eventSlot = isExactly<EventMobSlot>(*slot);
        if (!eventSlot && !(isExactly<TimelineMobSlot>(*slot) && holdsDescriptiveMetadata(*slot)))
            continue;
        std::optional<aafv::Rational> rate;
        if (auto v = slot->value(eventSlot ? property_ids::EventMobSlotEditRate
                                           : property_ids::TimelineMobSlotEditRate);
            v && v->get<aafv::Rational>())
            rate = *v->get<aafv::Rational>();
        std::vector<std::shared_ptr<Component>> components;
        if (auto segment = slot->segment()) {
            if (isExactly<Sequence>(*segment))
                components = static_cast<Sequence &>(*segment).components();
            else
                components.push_back(segment);
        }
        for (const auto &component : components) {
            auto *marker = dynamic_cast<CommentMarker *>(component.get());
            if (!marker)
                continue;
            auto position = marker->value(property_ids::EventPosition);
            AnyDict r;
            r.set("position_edit_units", AnyValue::integer(position ? int64Value(*position).value_or(0) : 0));
            r.set("edit_rate", recordOrNull(rationalRecord(rate)));
            r.set("comment", nonEmptyText(marker->value(property_ids::EventComment)));
            r.set("user", userPID ? nonEmptyText(marker->value(*userPID)) : AnyValue::null());
            // A timeline slot of markers is numbered among the editor's own
            // tracks, not the sound tracks: its number names no track here.
            auto track = eventSlot ? markerTrackName(*marker, *slot, slotMap) : std::nullopt;
            r.set("track", track ? AnyValue::text(*track) : AnyValue::null());
            r.set("color", recordOrNull(markerColor(*marker, colorPID)));
            out.push_back(std::move(r));
        }
    }
    return out;
}

} // namespace corvane
