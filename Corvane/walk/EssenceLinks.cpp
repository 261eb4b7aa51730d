// Linking the clips' source references to the essence records they play, and
// the master mobs a track's clips name.
#include "Corvane/walk/EssenceLinks.h"

#include "Corvane/walk/ClipRecordKeys.h"
#include "Corvane/walk/WalkValues.h"

#include <unordered_map>
#include <utility>

namespace corvane {

namespace {

const AnyDict *dictAt(const AnyDict &record, std::string_view key) {
    const AnyValue *v = record.find(key);
    return v ? v->asDict() : nullptr;
}

// The "hex" text of the mob id record under `key`, or null; it lives as long
// as the record.
const std::string *hexOf(const AnyDict &record, std::string_view key) {
    const AnyDict *id = dictAt(record, key);
    if (!id)
        return nullptr;
    const AnyValue *hex = id->find("hex");
    if (!hex || !hex->asText())
        return nullptr;
    return hex->asText();
}

std::optional<std::int64_t> intOf(const AnyDict &record, std::string_view key) {
    const AnyValue *v = record.find(key);
    if (!v || !v->asInt())
        return std::nullopt;
    return v->asInt()->value;
}

bool isListOfRecords(const AnyValue *v) {
    if (!v || !v->asList())
        return false;
    for (const auto &e : *v->asList())
        if (!e.asDict())
            return false;
    return true;
}

} // namespace

namespace {

void linkReference(AnyDict &reference, const EssenceCatalog &essences) {
    auto index = essences.indexFor(hexOf(reference, "master_mob_id"), intOf(reference, "master_mob_slot_id"),
                                   hexOf(reference, "source_mob_id"), intOf(reference, "source_mob_slot_id"));
    if (index)
        reference.set("essence_index", AnyValue::integer(*index));
}

// The walk's clip records as linkClipToEssences reads them.
class RecordLinkForm {
  public:
    explicit RecordLinkForm(const EssenceCatalog &essences) : essences_(essences) {}

    void linkReferences(AnyDict &clip) {
        AnyList refs;
        if (AnyValue *v = clip.find(ClipKey::sourceReferences); isListOfRecords(v))
            refs = std::move(*v->asList());
        for (auto &ref : refs)
            linkInPlace(ref);
        clip.set(ClipKey::sourceReferences, AnyValue::list(std::move(refs)));
    }

    // Null for a clip without an effect, and for an effect that holds no
    // list of reference records: such an effect is left as it is.
    AnyList *effectReferences(AnyDict &clip) {
        AnyValue *effectValue = clip.find(ClipKey::renderedEffect);
        AnyDict *effect = effectValue ? effectValue->asDict() : nullptr;
        if (!effect || effect->empty())
            return nullptr;
        AnyValue *refs = effect->find("source_references");
        return isListOfRecords(refs) ? refs->asList() : nullptr;
    }

    bool link(AnyValue &ref) {
        linkInPlace(ref);
        const AnyDict &r = *std::as_const(ref).asDict();
        const AnyValue *index = r.find("essence_index");
        return !r.empty() && index && index->asInt();
    }

    void dropEffect(AnyDict &clip) { clip.erase(ClipKey::renderedEffect); }

  private:
    // A shared reference record (one per mob slot, held by every clip that
    // plays it) is linked once; the clips then share the linked copy. The
    // original is kept with it so that its address stays a unique key.
    void linkInPlace(AnyValue &ref) {
        if (!ref.isSharedDict()) {
            linkReference(*ref.asDict(), essences_);
            return;
        }
        const AnyDict *shared = std::as_const(ref).asDict();
        auto [it, inserted] = linkedShared_.try_emplace(shared);
        if (inserted) {
            AnyDict copy = *shared;
            linkReference(copy, essences_);
            it->second = {ref, AnyValue::sharedDict(std::move(copy))};
        }
        ref = it->second.second;
    }

    const EssenceCatalog &essences_;
    std::unordered_map<const AnyDict *, std::pair<AnyValue, AnyValue>> linkedShared_;
};

} // namespace

void EssenceLinks::linkClipsToEssences(std::vector<AnyDict> &tracks, const EssenceCatalog &essences) {
    RecordLinkForm form(essences);
    for (auto &track : tracks) {
        AnyList clips;
        if (AnyValue *v = track.find("clips"); isListOfRecords(v))
            clips = std::move(*v->asList());
        for (auto &clipValue : clips)
            linkClipToEssences(form, *clipValue.asDict());
        track.set("clips", AnyValue::list(std::move(clips)));
    }
}

namespace {

// Adds the master mobs of the reference records in a clip's list. Clips that
// play the same mob slot share one reference record: each shared record is
// read once.
void addListedMasterMobHexes(const AnyValue *refs, std::unordered_set<std::string> &hexes,
                             EssenceLinks::SharedRecordsRead &read) {
    if (!refs || !refs->asList())
        return;
    for (const auto &ref : *refs->asList()) {
        const AnyDict *record = ref.asDict();
        if (!record || (ref.isSharedDict() && !read.tryEmplace({record}, ref).second))
            continue;
        if (const std::string *hex = hexOf(*record, "master_mob_id"))
            hexes.insert(*hex);
    }
}

// The same of a clip record's references and its rendered effect's. `at` is
// where the clip before held its references: clip records hold their keys in
// one order, so they are looked for there first.
void addClipMasterMobHexes(const AnyDict &clip, std::size_t &at, std::unordered_set<std::string> &hexes,
                           EssenceLinks::SharedRecordsRead &read) {
    at = clip.indexOf(ClipKey::sourceReferences, at);
    if (at != AnyDict::npos)
        addListedMasterMobHexes(&clip.valueAt(at), hexes, read);
    else
        at = 0;
    if (const AnyDict *effect = dictAt(clip, ClipKey::renderedEffect))
        addListedMasterMobHexes(effect->find("source_references"), hexes, read);
}

} // namespace

void EssenceLinks::addReferencedMasterMobHexes(const AnyDict &track, std::unordered_set<std::string> &hexes,
                                               SharedRecordsRead &read) {
    const AnyValue *clips = track.find("clips");
    if (!isListOfRecords(clips))
        return;
    std::size_t at = 0;
    for (const auto &clipValue : *clips->asList())
        addClipMasterMobHexes(*clipValue.asDict(), at, hexes, read);
}

void EssenceLinks::addReferencedMasterMobHexes(const WalkedTrack &track,
                                               std::unordered_set<std::string> &hexes,
                                               SharedRecordsRead &read) {
    std::size_t at = 0;
    for (const WalkedClip &clip : track.clips) {
        if (clip.values)
            addListedMasterMobHexes(&clip.values->sourceReferences, hexes, read);
        else if (const AnyDict *record = clip.record.asDict())
            addClipMasterMobHexes(*record, at, hexes, read);
    }
}

std::unordered_set<std::string> EssenceLinks::referencedMasterMobHexes(const std::vector<AnyDict> &tracks) {
    std::unordered_set<std::string> hexes;
    SharedRecordsRead read;
    for (const auto &track : tracks)
        addReferencedMasterMobHexes(track, hexes, read);
    return hexes;
}

} // namespace corvane
