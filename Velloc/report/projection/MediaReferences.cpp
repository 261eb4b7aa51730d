#include "Velloc/report/projection/MediaReferences.h"

#include "Velloc/media/LocationReader.h"
#include "Velloc/report/text/CheckedArithmetic.h"
#include "Velloc/report/text/UnicodeText.h"

#include <set>
#include <string_view>
#include <utility>

namespace velloc {

namespace {

constexpr std::int64_t mxfHeadroom = 0x40000;
constexpr std::int64_t otherHeadroom = 4096;

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A reference before its id is made distinct, with the source mob entry it
// came from (null for the other kinds).
struct Draft {
    MediaReference reference;
    const SourceMobEntry *entry = nullptr;
};

std::vector<Draft> draftReferences(const ReportModel &model) {
    std::vector<Draft> drafts;
    if (model.recovery && !model.recovery->mediaSources.empty()) {
        for (const RecoverySource &source : model.recovery->mediaSources)
            drafts.push_back({MediaReference{.id = source.id,
                                             .name = source.name,
                                             .recordedPath = source.path,
                                             .kind = "audio",
                                             .expectedMinimumBytes = std::nullopt,
                                             .usage = MediaUsage::clip},
                              nullptr});
        return drafts;
    }
    if (model.sourceMobs)
        for (const SourceMobEntry &entry : *model.sourceMobs) {
            if (entry.isEmbedded || !entry.hasEssence)
                continue;
            std::optional<std::string> recorded;
            if (!entry.linkedPaths.empty())
                recorded = entry.linkedPaths.front();
            drafts.push_back(
                {MediaReference{.id = entry.mobID,
                                .name = entry.name,
                                .recordedPath = std::move(recorded),
                                .kind = "audio",
                                .expectedMinimumBytes = expectedMinimumBytes(entry),
                                .usage = entry.usedInTimeline ? MediaUsage::clip : MediaUsage::unused},
                 &entry});
        }
    if (model.linkedMedia) {
        const std::string ownName = lowercased(model.input.basename);
        const auto &entries = *model.linkedMedia;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const LinkedMediaEntry &entry = entries[i];
            // The AAF itself, and other AAFs, are not media to look for.
            if (entry.path) {
                const std::string fileName = lowercased(readLocation(*entry.path).fileName);
                if (textsEquivalent(fileName, ownName) || endsWith(fileName, ".aaf"))
                    continue;
            }
            const bool audio = lowercased(entry.kind) == "audio";
            drafts.push_back({MediaReference{.id = "linked:" + std::to_string(i),
                                             .name = entry.name,
                                             .recordedPath = entry.path,
                                             .kind = audio ? "audio" : "picture",
                                             .expectedMinimumBytes = std::nullopt,
                                             .usage = audio                  ? MediaUsage::unused
                                                      : entry.usedInTimeline ? MediaUsage::pictureInTimeline
                                                                             : MediaUsage::picture},
                              nullptr});
        }
    }
    return drafts;
}

// Gives every later holder of an id already used "#" and its occurrence
// number, skipping texts that another reference holds or that were handed
// out, so every id answers for exactly one reference.
void makeIDsDistinct(std::vector<Draft> &drafts) {
    std::set<std::string> original;
    for (const Draft &draft : drafts)
        original.insert(draft.reference.id);
    std::set<std::string> used;
    std::map<std::string, int> seen;
    for (Draft &draft : drafts) {
        const std::string id = draft.reference.id;
        int &count = seen[id];
        ++count;
        if (count == 1 && used.insert(id).second)
            continue;
        std::string candidate;
        for (int n = count < 2 ? 2 : count;; ++n) {
            candidate = id + "#" + std::to_string(n);
            if (!original.count(candidate) && !used.count(candidate))
                break;
        }
        used.insert(candidate);
        draft.reference.id = std::move(candidate);
    }
}

} // namespace

std::optional<std::int64_t> expectedPayloadBytes(const SourceMobEntry &entry) {
    if (!entry.usedInTimeline || !entry.lengthEditUnits || *entry.lengthEditUnits < 1 || !entry.bitDepth ||
        *entry.bitDepth < 1)
        return std::nullopt;
    const std::int64_t channels = entry.channelCount.value_or(1);
    if (channels < 1)
        return std::nullopt;
    const std::int64_t bytesPerSample = *entry.bitDepth / 8 + (*entry.bitDepth % 8 != 0 ? 1 : 0);
    const auto frameBytes = checkedMultiply(channels, bytesPerSample);
    if (!frameBytes)
        return std::nullopt;
    return checkedMultiply(*entry.lengthEditUnits, *frameBytes);
}

std::optional<std::int64_t> expectedMinimumBytes(const SourceMobEntry &entry) {
    const std::optional<std::int64_t> payload = expectedPayloadBytes(entry);
    if (!payload)
        return std::nullopt;
    const std::string recorded = entry.linkedPaths.empty() ? std::string() : entry.linkedPaths.front();
    const std::int64_t headroom = endsWith(lowercased(recorded), ".mxf") ? mxfHeadroom : otherHeadroom;
    return checkedAdd(*payload, headroom);
}

std::vector<MediaReference> mediaReferences(const ReportModel &model) {
    std::vector<Draft> drafts = draftReferences(model);
    makeIDsDistinct(drafts);
    std::vector<MediaReference> references;
    references.reserve(drafts.size());
    for (Draft &draft : drafts)
        references.push_back(std::move(draft.reference));
    return references;
}

std::map<std::string, std::string> referenceSourceMobIDs(const ReportModel &model) {
    std::vector<Draft> drafts = draftReferences(model);
    makeIDsDistinct(drafts);
    std::map<std::string, std::string> ids;
    for (const Draft &draft : drafts)
        if (draft.entry)
            ids.emplace(draft.reference.id, draft.entry->mobID);
    return ids;
}

const std::string &sourceMobIDOfReference(const std::map<std::string, std::string> &sourceMobIDs,
                                          const std::string &referenceID) {
    const auto found = sourceMobIDs.find(referenceID);
    return found == sourceMobIDs.end() ? referenceID : found->second;
}

MediaAvailabilityChecker mediaCheckerFor(const ReportModel &model, const std::filesystem::path &aafURL,
                                         const std::optional<std::filesystem::path> &deliveryRoot,
                                         const MediaCheckBudget &budget, const MediaCheckScope &scope) {
    return MediaAvailabilityChecker{
        .references = mediaReferences(model),
        .aafURL = aafURL,
        .deliveryRoot = deliveryRoot,
        .budget = budget,
        .folderOnly = scope.folderOnly,
        .mountRoot = scope.mountRoot,
        .isCancelled = {},
    };
}

} // namespace velloc
