// What the parsed document says about compositions: the summary of every
// CompositionMob, the chosen composition's record (length, rates, timecode,
// comments, edge codes, dominant sample rate), the no-composition diagnostic
// and the closing list of diagnostics.
#include "Corvane/walk/CompositionRecords.h"
#include "Corvane/storage/base/DiagnosticCodes.h"
#include "Corvane/storage/cfb/CompoundFile.h"
#include "Corvane/storage/model/AAFClassRegistry.h"
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/storage/types/PropertyCatalog.h"
#include "Corvane/walk/DiagnosticDictionaries.h"
#include "Corvane/walk/EssenceRecords.h"
#include "Corvane/walk/StandardDefinitions.h"

#include <algorithm>
#include <limits>

namespace corvane {

namespace {

// With exactDataDef set, a definition of a class derived from DataDef is refused as well; without
// it, the short name alone decides. A missing segment or definition matches no kind.
bool hasDataKind(const std::shared_ptr<Segment> &segment, const char *kind, bool exactDataDef) {
    if (!segment)
        return false;
    auto def = segment->dataDefinition();
    if (!def || (exactDataDef && !isExactly<DataDef>(*def)))
        return false;
    return def->shortName() == kind;
}

// The label of an enumeration or extendible-enumeration value, when non-empty.
AnyValue enumLabel(AAFObject &object, std::uint16_t pid) {
    // The label can arrive in either of two value types, so both are tried. A missing property, or
    // a value of another type, ends as null in the record.
    auto v = object.value(pid);
    if (!v)
        return AnyValue::null();
    std::optional<std::string> label;
    if (auto *e = v->get<aafv::EnumValue>())
        label = e->label;
    else if (auto *x = v->get<aafv::ExtEnum>())
        label = x->label;
    return textOrNull(label);
}

// The components examined in a slot: a Sequence's components, or the segment.
std::optional<AnyDict> wholeRate(std::int64_t rate) {
    // The range is checked before the narrowing cast, which would otherwise change the number:
    // 48000 becomes 48000/1, while 3000000000 gives no record.
    if (rate < std::numeric_limits<std::int32_t>::min() || rate > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return rationalRecord(aafv::Rational{static_cast<std::int32_t>(rate), 1});
}

} // namespace

// Lists the content's mobs that are exactly CompositionMob, in the content's order, whether or not
// they were candidates for the top level. A document without content gives an empty list.
std::vector<AnyDict> CompositionRecords::compositionSummaries(AAFDocument &document, CompositionMob *chosen) {
    std::vector<AnyDict> out;
    auto content = documentContent(document);
    if (!content)
        return out;
    // The chosen mob is recognised by its id, not by its address. If it has no id, or none was
    // chosen, no summary is marked topmost; mobs sharing its id would all be marked.
    const auto chosenID = chosen ? chosen->mobID() : std::nullopt;
    for (const auto &mob : content->mobs()) {
        if (!isExactly<CompositionMob>(*mob))
            continue;
        auto id = mob->mobID();
        AnyDict s;
        s.set("name", textOrNull(mob->name()));
        s.set("mob_id", recordOrNull(mobIDRecord(id)));
        s.set("usage_code", textOrNull(mob->usageCode()));
        s.set("slot_count", AnyValue::integer(static_cast<std::int64_t>(mob->slots().size())));
        s.set("is_topmost", AnyValue::boolean(id && chosenID && *id == *chosenID));
        out.push_back(std::move(s));
    }
    return out;
}

// A stated length other than zero is taken as it is. Zero is treated as not stated, and only then,
// and only for a plain Sequence, are the components added up.
std::int64_t CompositionRecords::slotLength(MobSlot &slot, bool *readComponents) {
    auto segment = slot.segment();
    if (!segment)
        return 0;
    if (std::int64_t length = segment->length(); length != 0)
        return length;
    if (!isExactly<Sequence>(*segment))
        return 0;
    // The flag is only ever set here, not cleared, so the caller must start it at false. It is set
    // even if the sum turns out to be zero, because the components have been loaded by then.
    if (readComponents)
        *readComponents = true;
    // A Transition overlaps the components on either side of it, so a
    // sequence is as long as its segments less its transitions.
    std::int64_t sum = 0;
    // Two clips of 100 with a transition of 20 between them give 100 - 20 + 100 = 180.
    for (const auto &component : static_cast<Sequence &>(*segment).components()) {
        const std::int64_t length = component->length();
        sum =
            dynamic_cast<Transition *>(component.get()) ? wrappingSub(sum, length) : wrappingAdd(sum, length);
    }
    return sum;
}

namespace {

// The edge codes among a slot's components, or absent when the slot was not
// looked through (it has no segment, or one known to hold no edge code). A
// sequence's components are told apart by their storages' class ids first,
// so that a long sound track's clips are not all created again just to be
// passed over.
std::optional<std::vector<std::shared_ptr<Component>>> slotEdgeCodes(MobSlot &slot,
                                                                     const VisitedObjects *withoutEdgeCodes) {
    auto segment = slot.segment();
    // An absent result differs from an empty list: edgeCodeRecords skips the slot entirely for the
    // first, but still releases unused objects after the second. The set is keyed by the segment's
    // address, so it only serves while those same segment objects stay loaded.
    if (!segment || (withoutEdgeCodes && withoutEdgeCodes->count(segment.get())))
        return std::nullopt;
    // A segment that is not a sequence is its own single component, so it is either the one edge
    // code or there is none.
    if (!isExactly<Sequence>(*segment))
        return isExactly<EdgeCode>(*segment) ? std::vector<std::shared_ptr<Component>>{segment}
                                             : std::vector<std::shared_ptr<Component>>{};
    AAFDocument *document = segment->document();
    const auto &properties = segment->properties();
    auto found = properties.find(property_ids::SequenceComponents);
    const auto *vector = found == properties.end() ? nullptr : found->second.get<aafv::StrongRefVector>();
    if (!vector || !document)
        return std::vector<std::shared_ptr<Component>>{};
    // Looked up once and kept for later calls, as the class id is the same for every document.
    static const AUID edgeCodeClass = *builtinClassID("EdgeCode");
    std::vector<std::shared_ptr<Component>> out;
    for (const auto &ref : vector->refs) {
        const ElementStorageName name = vector->storageName(ref);
        // Only an answer equal to false skips the component. Any other is not yet proof, so the
        // object is loaded and its actual class tested below.
        if (document->childIsMadeAs(*segment, name.view(), edgeCodeClass) == false)
            continue;
        auto component = std::dynamic_pointer_cast<Component>(document->child(*segment, name.view()));
        if (component && isExactly<EdgeCode>(*component))
            out.push_back(std::move(component));
    }
    return out;
}

} // namespace

std::vector<AnyDict> CompositionRecords::edgeCodeRecords(Mob &mob,
                                                         const VisitedObjects *sequencesWithoutEdgeCodes) {
    std::vector<AnyDict> out;
    for (const auto &slot : mob.slots()) {
        const auto edgeCodes = slotEdgeCodes(*slot, sequencesWithoutEdgeCodes);
        // A slot not looked through loaded nothing to release.
        if (!edgeCodes)
            continue;
        for (const auto &component : *edgeCodes) {
            // The cast is sound because slotEdgeCodes returns only components that are exactly
            // EdgeCode.
            auto &edge = static_cast<EdgeCode &>(*component);
            AnyDict e;
            e.set("slot_id", AnyValue::integer(slot->slotID()));
            e.set("edit_rate", recordOrNull(rationalRecord(timelineRate(*slot))));
            auto start = edge.value(property_ids::EdgeCodeStart);
            // A missing start, or one that does not read as an integer, is recorded as 0.
            e.set("start_edit_units", AnyValue::integer(start ? int64Value(*start).value_or(0) : 0));
            e.set("film_kind", enumLabel(edge, property_ids::EdgeCodeFilmKind));
            e.set("code_format", enumLabel(edge, property_ids::EdgeCodeCodeFormat));
            // The header is written as a list of byte values, each from 0 to 255. An absent header
            // becomes null, which keeps it apart from a present but empty one, written as an empty
            // list.
            if (auto header = edge.header()) {
                AnyList bytes;
                bytes.reserve(header->size());
                for (std::uint8_t b : *header)
                    bytes.push_back(AnyValue::integer(b));
                e.set("header", AnyValue::list(std::move(bytes)));
            } else {
                e.set("header", AnyValue::null());
            }
            e.set("length_edit_units", AnyValue::integer(edge.length()));
            out.push_back(std::move(e));
        }
        if (AAFDocument *document = mob.document())
            document->releaseUnusedObjects();
    }
    return out;
}

// The main slot is the longest sound slot, and it supplies the length and its rate. The timeline's
// edit rate is found separately, from timecode or picture. The dominant sample values are only
// seeded here; applyDominantSampleRate fills them in afterwards.
AnyDict CompositionRecords::compositionRecord(CompositionMob &composition,
                                              const VisitedObjects *sequencesWithoutEdgeCodes) {
    const auto slots = composition.slots();

    std::shared_ptr<MobSlot> main;
    std::int64_t mainLength = 0;
    for (const auto &slot : slots) {
        if (!isSoundSegment(slot->segment().get()))
            continue;
        bool readComponents = false;
        const std::int64_t length = slotLength(*slot, &readComponents);
        // The first sound slot is taken even at length 0, so that a rate can still be recorded.
        // After that only a longer one replaces it: lengths 0, 500, 500 select the second slot.
        // Lengths are compared in each slot's own edit units.
        if (!main || length > mainLength) {
            main = slot;
            mainLength = length;
        }
        // A track's components, when its length was summed over them, are not
        // needed once it is known; a stated length loaded none.
        if (AAFDocument *document = composition.document(); document && readComponents)
            document->releaseUnusedObjects();
    }
    const auto mainRate = main ? rationalRecord(timelineRate(*main)) : std::nullopt;

    AnyDict timecode;
    std::optional<AnyDict> timecodeRate;
    // Without a timecode slot this is the only key in the timecode record, so readers must check
    // it before the others.
    timecode.set("present", AnyValue::boolean(false));
    // The first slot whose segment is itself a Timecode wins; later ones are not read, and a
    // Timecode inside a sequence is not looked for.
    for (const auto &slot : slots) {
        auto segment = slot->segment();
        if (!segment || !isExactly<Timecode>(*segment))
            continue;
        auto &tc = static_cast<Timecode &>(*segment);
        timecodeRate = rationalRecord(timelineRate(*slot));
        timecode.set("present", AnyValue::boolean(true));
        timecode.set("start_edit_units", AnyValue::integer(tc.start()));
        timecode.set("fps", AnyValue::integer(tc.fps()));
        timecode.set("is_drop_frame", AnyValue::boolean(tc.drop()));
        timecode.set("edit_rate", recordOrNull(timecodeRate));
        break;
    }

    // The timecode slot's rate comes first. If there is no such slot, or it yields no rate record,
    // the first timeline slot with picture and an edit rate is used; picture slots without a rate
    // are passed over. If neither is found the rate stays null.
    std::optional<AnyDict> timelineEditRate = timecodeRate;
    if (!timelineEditRate) {
        for (const auto &slot : slots) {
            if (!isExactly<TimelineMobSlot>(*slot) || !hasDataKind(slot->segment(), "Picture", false))
                continue;
            if (auto rate = static_cast<TimelineMobSlot &>(*slot).editRate()) {
                timelineEditRate = rationalRecord(rate);
                break;
            }
        }
    }

    AnyList comments, edgeCodes;
    for (auto &c : EssenceRecords::userCommentRecords(composition))
        comments.push_back(AnyValue::dict(std::move(c)));
    for (auto &e : edgeCodeRecords(composition, sequencesWithoutEdgeCodes))
        edgeCodes.push_back(AnyValue::dict(std::move(e)));

    AnyDict r;
    r.reserve(12);
    r.set("name", textOrNull(composition.name()));
    r.set("start_edit_units", AnyValue::integer(0));
    r.set("start_edit_rate", recordOrNull(mainRate));
    r.set("length_edit_units", AnyValue::integer(main ? mainLength : 0));
    r.set("length_edit_rate", recordOrNull(mainRate));
    r.set("timeline_edit_rate", recordOrNull(timelineEditRate));
    // These zero and null values remain when no essence gives a usable rate or size. Seeding them
    // also fixes their place in the record before the real values are set.
    r.set("dominant_sample_rate_hz", AnyValue::integer(0));
    r.set("dominant_sample_rate_rational", AnyValue::null());
    r.set("dominant_sample_size_bits", AnyValue::integer(0));
    r.set("timecode", AnyValue::dict(std::move(timecode)));
    r.set("user_comments", AnyValue::list(std::move(comments)));
    r.set("edge_codes", AnyValue::list(std::move(edgeCodes)));
    return r;
}

// The order list holds each value once, by first appearance, and settles ties: for 48000 then
// 44100 with two counts each, 48000 is returned. The map alone could not tell, since it sorts by
// value.
std::optional<std::int64_t>
CompositionRecords::mostFrequentValue(const std::vector<std::int64_t> &order,
                                      const std::map<std::int64_t, std::int64_t> &counts) {
    if (order.empty())
        return std::nullopt;
    auto countOf = [&](std::int64_t v) {
        auto it = counts.find(v);
        return it == counts.end() ? 0 : it->second;
    };
    std::int64_t best = order.front();
    std::int64_t bestCount = countOf(best);
    for (std::size_t i = 1; i < order.size(); ++i)
        if (countOf(order[i]) > bestCount) {
            best = order[i];
            bestCount = countOf(best);
        }
    return best;
}

// Must run on a record compositionRecord has already built, as it overwrites the values seeded
// there. Rates 48000, 44100, 44100 give the order 48000, 44100 with counts 1 and 2, so 44100 is
// set.
void CompositionRecords::applyDominantSampleRate(AnyDict &record, const std::vector<AnyDict> &essences) {
    if (essences.empty())
        return;
    std::vector<std::int64_t> rateOrder, sizeOrder;
    std::map<std::int64_t, std::int64_t> rateCounts, sizeCounts;
    auto count = [](const AnyDict &essence, std::string_view key, std::vector<std::int64_t> &order,
                    std::map<std::int64_t, std::int64_t> &counts) {
        const AnyValue *v = essence.find(key);
        // Missing, non-integer, zero and negative values cast no vote, so an essence with unknown
        // properties cannot make 0 the dominant value.
        if (!v || !v->asInt() || v->asInt()->value <= 0)
            return;
        const std::int64_t value = v->asInt()->value;
        // The increment yields the old count, which is 0 only at the first sight of a value; this
        // keeps the order list free of duplicates.
        if (counts[value]++ == 0)
            order.push_back(value);
    };
    for (const AnyDict &essence : essences) {
        count(essence, "sample_rate_hz", rateOrder, rateCounts);
        count(essence, "sample_size_bits", sizeOrder, sizeCounts);
    }
    if (auto rate = mostFrequentValue(rateOrder, rateCounts)) {
        record.set("dominant_sample_rate_hz", AnyValue::integer(*rate));
        // A rate beyond a signed 32-bit numerator has no rational record.
        record.set("dominant_sample_rate_rational", recordOrNull(wholeRate(*rate)));
    }
    // Size is voted on separately from rate, so the two results may come from different essences.
    if (auto bits = mostFrequentValue(sizeOrder, sizeCounts))
        record.set("dominant_sample_size_bits", AnyValue::integer(*bits));
}

// Reads the compositions list from the result, so that key must be set before this is called. If
// any entry is not a dictionary the count stays 0.
void CompositionRecords::recordNoCompositionFound(WalkContext &context, const AnyDict &tree) {
    std::int64_t count = 0;
    if (const AnyValue *list = tree.find("compositions"); list && list->asList()) {
        const AnyList &l = *list->asList();
        if (std::all_of(l.begin(), l.end(), [](const AnyValue &v) { return v.asDict() != nullptr; }))
            count = static_cast<std::int64_t>(l.size());
    }
    context.recordDiagnostic(diagnostic_codes::sequenceNoneFound, "", "no CompositionMob found",
                             {{"composition_count", std::to_string(count)}});
}

void CompositionRecords::attachDiagnostics(WalkContext &context, CompositionMob *chosen, AnyDict &tree) {
    if (!context.document || !context.document->diagnostics())
        return;
    DiagnosticsSink &sink = *context.document->diagnostics();
    // Everything the walk needed is read: a file cut meanwhile is told here.
    context.document->compoundFile().recordIfShrank();
    // Tested after the shrink check, so that an entry added there still counts. With no entries
    // the result gets no _diagnostics key, rather than an empty list.
    if (sink.entries().empty())
        return;
    // Summarizing comes before the entries are turned into records, so the list reflects the sink
    // as the summary leaves it. Without a chosen composition no storage path is passed.
    sink.summarizeLedger(chosen ? std::optional<std::string>(chosen->storagePath()) : std::nullopt);
    tree.set("_diagnostics", AnyValue::list(diagnosticDictionaries(sink)));
}

} // namespace corvane
