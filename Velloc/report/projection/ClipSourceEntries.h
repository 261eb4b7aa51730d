#pragma once
// The clip and source entries of a standard report: one ClipEntry per audio
// clip (and one more for the rendered version of a clip that carries a
// rendered effect), one SourceMobEntry per essence, the source timecodes a
// clip entry carries, the three clip key sets the structural findings turn
// into scopes, and the count of source files. Pure value code.
#include "Corvane/parser/document/AAFParsedDocument.h"
#include "Velloc/report/model/ClipKey.h"
#include "Velloc/report/model/ReportEntries.h"
#include "Velloc/report/model/ReportModel.h"
#include "Velloc/report/projection/TimecodeClock.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace velloc {

// The document's essences by their index; of two essences that share an
// index the later one is kept. The map points into the list it was made
// from, which must outlive it: a long turnover has tens of thousands of
// essences, and a copy of them would be a second document.
class EssenceMap {
  public:
    // No essences.
    EssenceMap() = default;
    explicit EssenceMap(const std::vector<corvane::AAFParsedEssence> &essences);
    EssenceMap(std::vector<corvane::AAFParsedEssence> &&) = delete;

    // The essence of `index`; null when there is none.
    const corvane::AAFParsedEssence *find(std::int64_t index) const;
    std::size_t size() const { return byIndex_.size(); }

  private:
    // By ascending index, one an index.
    std::vector<std::pair<std::int64_t, const corvane::AAFParsedEssence *>> byIndex_;
    // Whether byIndex_[i] is the essence of index i for every i, as the walk
    // numbers them: an index is then found without a search.
    bool dense_ = true;
};
EssenceMap makeEssenceMap(const std::vector<corvane::AAFParsedEssence> &essences);
EssenceMap makeEssenceMap(std::vector<corvane::AAFParsedEssence> &&) = delete;

// The essence's name as a person knows it: its trimmed name, else the file
// name of its recorded path, else its trimmed unique name; nothing when none
// of them holds any text.
std::optional<std::string> essenceDisplayName(const corvane::AAFParsedEssence &essence);

// The hex texts of the source mob ids met so far, and the display names of
// the essences met so far. A turnover names each source from many clips, and
// making its texts anew is far dearer than copying them; equal ids have one
// text, and each essence one name.
class MobIDTexts {
  public:
    const CompactText &hex(const corvane::AAFParsedMobID &id);
    // essenceDisplayName(essence), kept by the essence's address: the
    // essence must outlive this.
    const std::optional<CompactText> &displayName(const corvane::AAFParsedEssence &essence);
    // hex(*essence.sourceMobID), kept the same way; the essence must have an id.
    const CompactText &essenceHex(const corvane::AAFParsedEssence &essence);

  private:
    struct EssenceTexts {
        std::optional<CompactText> name;
        const CompactText *hex;
    };
    EssenceTexts &essenceTexts(const corvane::AAFParsedEssence &essence);

    struct Hash {
        std::size_t operator()(const corvane::AAFParsedMobID &id) const noexcept { return id.quickHash(); }
    };
    std::unordered_map<corvane::AAFParsedMobID, CompactText, Hash> texts_;
    std::unordered_map<const corvane::AAFParsedEssence *, EssenceTexts> essences_;
};

// True when no reference leads anywhere: every one has a negative essence
// index and no source mob id (true for no references at all).
bool referencesAllUnresolved(const std::vector<corvane::AAFParsedSourceReference> &references);

// The source mob ids of the references after the first, each once, without
// empty ones and without `primarySourceMobID`; nothing when none is left.
// `mobIDs`, when given, keeps the ids' texts for the next call.
std::optional<std::vector<std::string>>
otherSourceMobIDs(const std::vector<corvane::AAFParsedSourceReference> &references,
                  std::string_view primarySourceMobID, const EssenceMap &essences,
                  MobIDTexts *mobIDs = nullptr);

struct SourceTimecodeRange {
    std::string in;
    std::string out;

    bool operator==(const SourceTimecodeRange &) const = default;
};

// Where a stretch of `durationEditUnits` track edit units that starts
// `sourceStartEditUnits` into an essence lies on the essence's own clock
// (its origin in samples over its sample rate): frame timecodes numbered
// like the report's `clock` (the frame that contains each instant, exactly,
// as the timeline's times are), or clock times without one. Nothing without
// an origin, without a sample rate, with an invalid rate, or when a time
// falls outside what a frame or millisecond count can hold.
std::optional<SourceTimecodeRange>
sourceTimecodeRange(std::optional<std::int64_t> sourceOriginSamples, std::int64_t sampleRateHz,
                    std::int64_t sourceStartEditUnits, std::int64_t durationEditUnits,
                    corvane::AAFParsedRational trackRate, const std::optional<TimecodeClock> &clock);

// A clip's own entry. `slotIndex` is its track's number in the report; with
// a `clock` its times are frame timecodes on it, without one clock times.
ClipEntry clipEntry(const corvane::AAFParsedClip &clip, std::int64_t slotIndex,
                    corvane::AAFParsedRational trackRate, const std::optional<TimecodeClock> &clock,
                    const EssenceMap &essences);
// The same written into `entry`, a value-initialised ClipEntry (one made in
// its place in a list, so that it is never moved).
void fillClipEntry(ClipEntry &entry, const corvane::AAFParsedClip &clip, std::int64_t slotIndex,
                   corvane::AAFParsedRational trackRate, const std::optional<TimecodeClock> &clock,
                   const EssenceMap &essences, MobIDTexts &mobIDs);

// The entry for the rendered version of a clip; nothing for a clip without a
// rendered effect.
std::optional<ClipEntry> renderedClipEntry(const corvane::AAFParsedClip &clip, std::int64_t slotIndex,
                                           corvane::AAFParsedRational trackRate,
                                           const std::optional<TimecodeClock> &clock,
                                           const EssenceMap &essences, MobIDTexts *mobIDs = nullptr);

// The clips whose sources cannot be imported, by why: no reference leads
// anywhere (unresolved), a source mob is named but not in the file
// (missing), or the source's description lacks a sample size or channel
// count (unreadable). A clip joins at most one set, the first that fits.
struct ClipKeySets {
    ClipKeySet unresolved;
    ClipKeySet missing;
    ClipKeySet unreadable;

    void add(const corvane::AAFParsedClip &clip, std::int64_t slotIndex, const EssenceMap &essences);
};

// `byteSize` is what the parser measured for an embedded essence, if any.
SourceMobEntry sourceMobEntry(const corvane::AAFParsedEssence &essence, std::optional<std::int64_t> byteSize,
                              bool isRendered, bool usedInTimeline, MobIDTexts *mobIDs = nullptr);

SourceFilesSummary summarizeSourceFiles(const std::vector<corvane::AAFParsedEssence> &essences,
                                        const std::set<std::int64_t> &renderedOnlyIndexes);

} // namespace velloc
