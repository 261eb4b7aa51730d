/*
 * Puts findings into their listing order and works out which sources, tracks, clips and time
 * ranges a finding touches. Clips are selected either by clip key or by source mob id, and both
 * ways end in affectsOfClips, which does the counting and summarising. The selections are pointers
 * into the caller's clip list, so that list must stay alive and unchanged until the summary is
 * made.
 */
#include "Velloc/report/findings/FindingOrderAndAffects.h"

#include "Velloc/report/projection/ReportSortOrders.h"
#include "Velloc/report/text/UnicodeText.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace velloc {
namespace {

// Lower ranks are listed first. A host note matters only for "action-needed"; a "caution" with one
// still ranks 2.
int findingRank(const Finding &finding) {
    if (finding.severity == "action-needed")
        return finding.hostNote ? 0 : 1;
    return finding.severity == "caution" ? 2 : 3;
}

std::string timeRangeText(const ClipEntry &clip) {
    return "Track " + std::to_string(clip.trackIndex) + " " + clip.inTimecode.str() + "\u2013" +
           clip.outTimecode.str();
}

// Source names listed once each, names that are canonically equivalent
// counting as the same.
class NameList {
  public:
    // The normalized form serves only as the key; the list keeps the first spelling as given. "é"
    // as one code point and as "e" plus a combining accent give one entry.
    void add(const std::string &name) {
        if (seen_.insert(normalizedNFC(name)).second)
            names_.push_back(name);
    }
    // Moves the list out but leaves `seen_` filled, so this is meant as the last call.
    std::vector<std::string> take() { return std::move(names_); }

  private:
    std::vector<std::string> names_;
    std::unordered_set<std::string> seen_;
};

} // namespace

FindingAffects noAffects() {
    return FindingAffects{{}, {}, 0, {}};
}

FindingAffects affectsOfClips(const std::vector<const ClipEntry *> &kept, std::vector<std::string> sources) {
    FindingAffects affects = noAffects();
    affects.sources = std::move(sources);
    // The set sorts the tracks and drops repeats: clips on tracks 3, 1, 3 give tracks 1, 3 but a
    // clip count of 3.
    std::set<std::int64_t> tracks;
    for (const ClipEntry *clip : kept)
        tracks.insert(clip->trackIndex);
    affects.tracks.assign(tracks.begin(), tracks.end());
    affects.clipCount = static_cast<std::int64_t>(kept.size());
    // Copied because sorting must not touch the caller's clips, and the first three ranges are to
    // be those in report order.
    std::vector<ClipEntry> ordered;
    ordered.reserve(kept.size());
    for (const ClipEntry *clip : kept)
        ordered.push_back(*clip);
    sortClipEntries(ordered);
    for (std::size_t i = 0; i < ordered.size() && i < 3; ++i)
        affects.timeRanges.push_back(timeRangeText(ordered[i]));
    return affects;
}

std::vector<const ClipEntry *> clipsWithKeys(const ClipKeySet &keys, const std::vector<ClipEntry> &clips) {
    std::vector<const ClipEntry *> kept;
    if (keys.empty())
        return kept;
    for (const ClipEntry &clip : clips)
        if (!clip.isRendered && keys.count(clipKey(clip.trackIndex, clip.clipIndex)))
            kept.push_back(&clip);
    return kept;
}

bool findingPrecedes(const std::pair<std::size_t, const Finding *> &a,
                     const std::pair<std::size_t, const Finding *> &b) {
    const int rankA = findingRank(*a.second), rankB = findingRank(*b.second);
    if (rankA != rankB)
        return rankA < rankB;
    // Positions differ, so no two entries tie, and the plain std::sort below gives a stable
    // result.
    return a.first < b.first;
}

std::vector<Finding> sortFindings(std::vector<Finding> findings) {
    std::vector<std::pair<std::size_t, const Finding *>> order;
    order.reserve(findings.size());
    for (std::size_t i = 0; i < findings.size(); ++i)
        order.emplace_back(i, &findings[i]);
    // The sort reads the findings through pointers, so nothing may be moved out until it is done.
    // Caution, action-needed, action-needed with a host note come out as positions 2, 1, 0.
    std::sort(order.begin(), order.end(), findingPrecedes);
    std::vector<Finding> sorted;
    sorted.reserve(findings.size());
    for (const auto &entry : order)
        sorted.push_back(std::move(findings[entry.first]));
    return sorted;
}

FindingAffects affectsForClipKeys(const ClipKeySet &keys, const std::vector<ClipEntry> &clips,
                                  const std::vector<std::string> &sources) {
    return affectsOfClips(clipsWithKeys(keys, clips), sources);
}

FindingAffects affectsForSourceMobs(const std::vector<std::string> &sourceMobIDs,
                                    const std::vector<SourceMobEntry> &sourceMobs,
                                    const std::vector<ClipEntry> &clips,
                                    const std::vector<std::string> &fallbackNames) {
    // Empty ids are left out, or every clip without a source id would match.
    std::unordered_set<std::string> ids;
    for (const std::string &id : sourceMobIDs)
        if (!id.empty())
            ids.insert(id);

    NameList sources;
    // Collects the ids of all entries, wanted or not, to tell below which requested ids have no
    // entry.
    std::unordered_set<std::string> entryIDs;
    for (const SourceMobEntry &entry : sourceMobs) {
        entryIDs.insert(entry.mobID);
        if (ids.count(entry.mobID))
            sources.add(entry.name);
    }
    // With ids "A", "", "C" and an entry for "A" only, "A" takes its entry's name and the other
    // two take fallback names 1 and 2. The bound allows a shorter fallback list.
    for (std::size_t i = 0; i < sourceMobIDs.size(); ++i) {
        const std::string &id = sourceMobIDs[i];
        if ((id.empty() || !entryIDs.count(id)) && i < fallbackNames.size())
            sources.add(fallbackNames[i]);
    }

    std::vector<const ClipEntry *> kept;
    for (const ClipEntry &clip : clips) {
        if (clip.isRendered)
            continue;
        // A clip may draw on further sources besides its main one; a match on any of them counts,
        // and the clip is still kept once.
        bool uses = ids.count(clip.sourceMobID) > 0;
        if (!uses && clip.otherSourceMobIDs)
            uses = std::any_of(clip.otherSourceMobIDs->begin(), clip.otherSourceMobIDs->end(),
                               [&](const std::string &id) { return ids.count(id) > 0; });
        if (uses)
            kept.push_back(&clip);
    }
    return affectsOfClips(kept, sources.take());
}

} // namespace velloc
