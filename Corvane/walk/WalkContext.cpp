/*
 * Answers the lookups that walk phases repeat and remembers the results. cachedMobHex, mobIDHex
 * and mobIDNode all read through mobIDTexts, so the urn and hex of one MobID are made once,
 * whichever is asked first. Pids, embedded mob ids and source chains are also filled on first use,
 * and an empty answer is remembered like any other. The cache lookups return references into the
 * context's own containers, which hold while the context lives. Nothing here locks, so one context
 * must not be used from two threads at once.
 */
#include "Corvane/walk/WalkContext.h"

#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/storage/types/PropertyCatalog.h"
#include "Corvane/walk/StandardDefinitions.h"
#include "Corvane/walk/WalkValues.h"

namespace corvane {

namespace {

// The component attribute list and the slot attribute list are extension
// properties; their pids differ from file to file.
constexpr std::string_view kSlotAttributeListAUID = "107f8331-1914-4234-b2c4-5a3eb755b7ca";
constexpr std::string_view kComponentAttributeListAUID = "60958184-47b1-11d4-a01c-0004ac969f50";

// Absent when there is no document, no meta dictionary, or no pid for this AUID; callers then
// treat the property as one the file does not have.
std::optional<std::uint16_t> extensionPID(AAFDocument *document, std::string_view auidText) {
    if (!document || !document->metaDictionary())
        return std::nullopt;
    return document->metaDictionary()->pid(auidConstant(auidText));
}

} // namespace

WalkContext::WalkContext(std::shared_ptr<AAFDocument> doc) : document(std::move(doc)) {}

WalkContext::~WalkContext() = default;

void WalkContext::logWalkerError(const std::string &label, const std::string &message) {
    AnyDict e;
    e.set("_walk_error", AnyValue::text(message));
    e.set("_at", AnyValue::text(label));
    errors.push_back(std::move(e));
}

void WalkContext::recordDiagnostic(const std::string &code, const std::string &at, const std::string &message,
                                   DiagnosticDetail detail) {
    // Without a document or a sink the diagnostic is dropped silently; it does not go to the
    // walk-error log instead.
    if (document && document->diagnostics())
        document->diagnostics()->record(code, at, message, std::move(detail));
}

const std::unordered_set<MobID> &WalkContext::embeddedSourceMobIDs() {
    if (embeddedSourceMobIDs_)
        return *embeddedSourceMobIDs_;
    // Engaged before the content is looked at, so a document without a content storage leaves an
    // empty set that later calls return at once.
    embeddedSourceMobIDs_.emplace();
    auto content = document ? documentContent(*document) : nullptr;
    if (content) {
        for (const auto &data : content->essenceData()) {
            const auto &props = data->properties();
            auto it = props.find(property_ids::EssenceDataMobID);
            if (it == props.end())
                continue;
            // An id stored as some other value type is skipped, like a missing one; the set merges
            // duplicates.
            if (auto *id = it->second.get<MobID>())
                embeddedSourceMobIDs_->insert(*id);
        }
    }
    return *embeddedSourceMobIDs_;
}

WalkContext::MobIDTexts &WalkContext::mobIDTexts(const MobID &mobID) {
    auto [it, inserted] = mobIDTexts_.try_emplace(mobID);
    if (inserted) {
        it->second.urn = mobID.urn();
        it->second.hex = mobID.urnHex();
    }
    return it->second;
}

const std::optional<std::string> &WalkContext::cachedMobHex(Mob &mob) {
    static const std::optional<std::string> kNoHex;
    auto [it, inserted] = mobHexByMob_.try_emplace(&mob);
    if (inserted) {
        const auto id = mob.mobID();
        // The entry points at the hex inside mobIDTexts_ instead of copying it, which relies on
        // those elements neither moving nor being erased. A mob without a MobID points at the
        // static empty optional, so the dereference below is valid for it too.
        it->second = MobHex{mob.shared_from_this(), id ? &mobIDTexts(*id).hex : &kNoHex};
    }
    return *it->second.hex;
}

const SourceChain &WalkContext::sourceChain(const std::shared_ptr<Mob> &mob, std::uint32_t slotID) {
    const auto key = std::make_pair(static_cast<const Mob *>(mob.get()), slotID);
    if (auto it = sourceChains_.find(key); it != sourceChains_.end())
        return it->second.chain;
    // The resolver is handed this context, so the earlier iterator is not used past this call.
    // Should the key have been stored meanwhile, emplace keeps the stored chain and returns that
    // one.
    SourceChain chain = SourceResolution::resolveChain(mob, slotID, this);
    return sourceChains_.emplace(key, KeptChain{mob, std::move(chain)}).first->second.chain;
}

const std::optional<std::string> &WalkContext::mobIDHex(const MobID &mobID) {
    return mobIDTexts(mobID).hex;
}

AnyValue WalkContext::mobIDNode(const std::optional<MobID> &mobID) {
    if (!mobID)
        return AnyValue::null();
    MobIDTexts &texts = mobIDTexts(*mobID);
    // The urn is moved out here, so it must not be read afterwards; the node is no longer null
    // from then on, which keeps this branch from running twice.
    if (texts.node.isNull())
        texts.node = AnyValue::sharedDict(mobIDRecord(std::move(texts.urn), texts.hex));
    return texts.node;
}

std::optional<std::uint16_t> WalkContext::slotAttributeListPID() {
    // Two levels of optional: the outer one is empty until the lookup has run, the inner one is
    // empty when the file has no such property. A failed lookup is therefore not repeated.
    if (!slotAttributeListPID_)
        slotAttributeListPID_ = extensionPID(document.get(), kSlotAttributeListAUID);
    return *slotAttributeListPID_;
}

std::vector<std::shared_ptr<TaggedValue>> WalkContext::componentAttributes(AAFObject &component) {
    if (!componentAttributeListPID_)
        componentAttributeListPID_ = extensionPID(document.get(), kComponentAttributeListAUID);
    std::vector<std::shared_ptr<TaggedValue>> out;
    if (!*componentAttributeListPID_)
        return out;
    // The exact class test is what makes the static cast valid; objects of other classes in the
    // list are left out, and the rest keep their order.
    for (const auto &object : component.strongRefObjects(**componentAttributeListPID_))
        if (isExactly<TaggedValue>(*object))
            out.push_back(std::static_pointer_cast<TaggedValue>(object));
    return out;
}

std::optional<std::string> WalkContext::parameterName(Parameter &parameter) {
    const auto &props = parameter.properties();
    auto it = props.find(property_ids::ParameterDefinition);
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
    return document ? document->parameterDefName(*auid) : std::nullopt;
}

} // namespace corvane
