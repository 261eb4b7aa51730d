#pragma once
// What every phase of the composition walk reads: the opened document, and
// the few things that outlive one phase. Phases hand their results to each
// other as values; the context is the only state they share.
//
// Shared and mutable, on purpose:
// - the walk-error log (`errors`), which every phase may append to and the
//   walk result lists in the order logged;
// - the document's diagnostics sink, reached through the document;
// - caches of what depends only on the document (mob hexes, extension pids,
//   embedded source mobs), filled on first use and never changed after.
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/base/DiagnosticsSink.h"
#include "Corvane/storage/tree/AnyValue.h"
#include "Corvane/walk/SourceResolution.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane {

class AAFDocument;
class AAFObject;
class Mob;
class Parameter;
class TaggedValue;

class WalkContext {
  public:
    explicit WalkContext(std::shared_ptr<AAFDocument> document);
    ~WalkContext();
    WalkContext(const WalkContext &) = delete;
    WalkContext &operator=(const WalkContext &) = delete;

    const std::shared_ptr<AAFDocument> document;
    std::vector<AnyDict> errors; // walk errors in the order logged

    void logWalkerError(const std::string &label, const std::string &message);
    // Records in the document's diagnostics sink, when it has one.
    void recordDiagnostic(const std::string &code, const std::string &at, const std::string &message,
                          DiagnosticDetail detail = {});

    // MobIDs of the content storage's EssenceData objects; computed once.
    const std::unordered_set<MobID> &embeddedSourceMobIDs();
    // The canonical hex of a mob's MobID. Thousands of clips play the same few
    // mobs, so it is computed once per mob; the cache keeps the mobs it is
    // keyed by alive, so that releasing unused objects can never hand a key's
    // address to another object.
    const std::optional<std::string> &cachedMobHex(Mob &mob);
    // The canonical hex of a MobID, made once per MobID (with its record).
    const std::optional<std::string> &mobIDHex(const MobID &mobID);
    // The {"raw", "hex"} record of a MobID (null for an absent one), as a
    // node whose copies share it: made once per MobID, since record after
    // record names the same few mobs.
    AnyValue mobIDNode(const std::optional<MobID> &mobID);
    std::optional<std::uint16_t> slotAttributeListPID();
    // The chain of compositions from a mob slot (a composition's), resolved
    // once: every clip into a sub-clip shares its chain, hops and all.
    const SourceChain &sourceChain(const std::shared_ptr<Mob> &mob, std::uint32_t slotID);
    // The TaggedValue objects of a component's attribute list, in stored order.
    std::vector<std::shared_ptr<TaggedValue>> componentAttributes(AAFObject &component);
    // The name of a parameter through its definition AUID: the object
    // model's name for a well-known definition, else the file's, or absent.
    std::optional<std::string> parameterName(Parameter &parameter);

  private:
    // What is made of a MobID: its urn text is built and read for the hex
    // once; the record is made of them when first asked for.
    struct MobIDTexts {
        std::string urn; // moved into the record once that is made
        std::optional<std::string> hex;
        AnyValue node; // null until made
    };
    MobIDTexts &mobIDTexts(const MobID &mobID);
    struct MobHex {
        std::shared_ptr<const AAFObject> mob;
        const std::optional<std::string> *hex = nullptr; // in mobIDTexts_, or an absent one
    };
    std::unordered_map<const Mob *, MobHex> mobHexByMob_;
    // By (mob, slot id); each chain holds its first mob, so that the key's
    // address is never handed to another object.
    struct KeptChain {
        std::shared_ptr<const Mob> mob;
        SourceChain chain;
    };
    std::map<std::pair<const Mob *, std::uint32_t>, KeptChain> sourceChains_;
    // Its elements stay where they are while the map grows.
    std::unordered_map<MobID, MobIDTexts> mobIDTexts_;
    std::optional<std::unordered_set<MobID>> embeddedSourceMobIDs_;
    std::optional<std::optional<std::uint16_t>> componentAttributeListPID_;
    std::optional<std::optional<std::uint16_t>> slotAttributeListPID_;
};

} // namespace corvane
