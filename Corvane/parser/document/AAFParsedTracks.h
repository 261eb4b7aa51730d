#pragma once
// The audio side of the parsed document: tracks, their clips, crossfades and
// gaps, the clips' links to media, rendered effects and merged components.
#include "Corvane/parser/document/AAFParsedEnvelopeHolder.h"
#include "Corvane/parser/document/AAFParsedEnvelopes.h"
#include "Corvane/parser/document/AAFParsedIndexPath.h"
#include "Corvane/parser/document/AAFParsedOptionalHolder.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane {

// One resolved link from a clip to its media.
struct AAFParsedSourceReference {
    static constexpr std::string_view codingName = "AAFParsedSourceReference";
    // The essence index of a reference that leads to no essence of the document.
    static constexpr std::int64_t unresolvedEssenceIndex = -1;
    // The walk shares one record among every clip that plays the same source.
    static constexpr bool decodesSharedOnce = true;

    std::int64_t essenceIndex = unresolvedEssenceIndex;
    std::int64_t channel = 0;
    std::optional<AAFParsedMobID> sourceMobID;
    std::optional<AAFParsedMobID> masterMobID;
    std::int64_t sourceMobSlotID = 0;
    std::int64_t masterMobSlotID = 0;
    std::optional<AAFParsedRational> slotEditRate;
    std::int64_t slotOriginEditUnits = 0;

    static AAFParsedSourceReference decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

// A clip's source references, read and written as a list. Copies share one
// list: the clips that play one source hold the same references, and a long
// turnover's tens of thousands of clips hold a few thousand lists between
// them rather than one each.
class AAFParsedSourceReferenceList {
  public:
    using List = std::vector<AAFParsedSourceReference>;
    using SharedElements = AAFParsedSourceReference; // written as its list

    AAFParsedSourceReferenceList() noexcept = default;
    AAFParsedSourceReferenceList(List list)
        : list_(list.empty() ? nullptr : std::make_shared<List>(std::move(list))) {}
    AAFParsedSourceReferenceList(std::initializer_list<AAFParsedSourceReference> list)
        : AAFParsedSourceReferenceList(List(list)) {}

    const List &list() const noexcept { return list_ ? *list_ : noReferences(); }
    operator const List &() const noexcept { return list(); }
    List::const_iterator begin() const noexcept { return list().begin(); }
    List::const_iterator end() const noexcept { return list().end(); }
    std::size_t size() const noexcept { return list().size(); }
    bool empty() const noexcept { return list().empty(); }
    const AAFParsedSourceReference &operator[](std::size_t i) const { return list()[i]; }
    const AAFParsedSourceReference &front() const { return list().front(); }

    // The references themselves, changed for every copy at once: for
    // changes that every clip holding the list would make alike (linking
    // each reference to its essence).
    std::span<AAFParsedSourceReference> sharedReferences() noexcept {
        return list_ ? std::span<AAFParsedSourceReference>(*list_) : std::span<AAFParsedSourceReference>();
    }

  private:
    static const List &noReferences() noexcept {
        static const List none;
        return none;
    }
    std::shared_ptr<List> list_;
};

// Coded as the list. The clips that play one source share the walk's list
// of its references, and so share one decoded list too.
template <> struct DictionaryCoding<AAFParsedSourceReferenceList> {
    using List = AAFParsedSourceReferenceList::List;
    static std::string name() { return DictionaryCoding<List>::name(); }
    static AAFParsedSourceReferenceList decode(const AnyValue &node, const CodingPathLink &path) {
        const auto decodeList = [&] {
            return AAFParsedSourceReferenceList(DictionaryCoding<List>::decode(node, path));
        };
        SharedDecodeMemo *memo = SharedDecodeMemo::active();
        if (!memo || !node.isSharedList())
            return decodeList();
        return memo->recall<AAFParsedSourceReferenceList>(node, decodeList);
    }
};

// Rendered media that stands for an effect applied to a clip.
struct AAFParsedRenderedEffect {
    static constexpr std::string_view codingName = "AAFParsedRenderedEffect";

    std::optional<std::string> operationName;
    std::int64_t sourceStartEditUnits = 0;
    AAFParsedSourceReferenceList sourceReferences;

    static AAFParsedRenderedEffect decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

// A component, such as a fade clip, merged into a neighbouring clip.
struct AAFParsedAbsorbedComponent {
    static constexpr std::string_view codingName = "AAFParsedAbsorbedComponent";

    std::vector<std::int64_t> componentPath;
    std::int64_t timelineStartEditUnits = 0;
    std::int64_t timelineDurationEditUnits = 0;
    // The essences the folded clip played, which the timeline still plays.
    std::optional<std::vector<std::int64_t>> essenceIndexes; // "essence_indexes"

    static AAFParsedAbsorbedComponent decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;

    friend bool operator==(const AAFParsedAbsorbedComponent &, const AAFParsedAbsorbedComponent &) = default;
};

// One clip event on a track.
struct AAFParsedClip {
    static constexpr std::string_view codingName = "AAFParsedClip";

    std::int64_t clipIndex = 0;
    std::optional<std::string> name;
    std::int64_t timelineStartEditUnits = 0;
    std::int64_t timelineDurationEditUnits = 0;
    std::int64_t sourceStartEditUnits = 0;
    std::int64_t channelCount = 0;
    bool isMuted = false;
    // Held as one pointer each; see AAFParsedEnvelopeHolder.
    AAFParsedEnvelopeHolder<AAFParsedGainEnvelope> staticGain;
    AAFParsedEnvelopeHolder<AAFParsedGainEnvelope> gainAutomation;
    AAFParsedEnvelopeHolder<AAFParsedFadeEnvelope> fadeIn;
    AAFParsedEnvelopeHolder<AAFParsedFadeEnvelope> fadeOut;
    AAFParsedSourceReferenceList sourceReferences;
    // The members below that few clips have are held as one pointer each;
    // see AAFParsedOptionalHolder.
    AAFParsedOptionalHolder<std::vector<std::string>> subclipHops; // "_subclip_hops"
    AAFParsedOptionalHolder<std::string> walkOp;                   // "_walk_op"
    AAFParsedOptionalHolder<AAFParsedRenderedEffect> renderedEffect;
    // Reads as an optional list of indexes; see AAFParsedIndexPath.
    AAFParsedIndexPath componentPath;
    AAFParsedOptionalHolder<std::vector<AAFParsedAbsorbedComponent>>
        absorbedComponents; // "_absorbed_components"

    static AAFParsedClip decode(const DictionaryDecoder &d);
    // Decodes into a default-constructed clip: a track's clips are decoded
    // where they stay in its list.
    static void decodeInPlace(const DictionaryDecoder &d, AAFParsedClip &clip);
    void encode(RecordEncoder &e) const;
};

// A crossfade between two adjacent clips of a track.
struct AAFParsedCrossfade {
    static constexpr std::string_view codingName = "AAFParsedCrossfade";

    std::int64_t previousClipIndex = 0;
    std::int64_t nextClipIndex = 0;
    AAFParsedFadeEnvelope fade;

    static AAFParsedCrossfade decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

// A gap on a track.
struct AAFParsedFillerSegment {
    static constexpr std::string_view codingName = "AAFParsedFillerSegment";

    std::int64_t startEditUnits = 0;
    std::int64_t durationEditUnits = 0;

    static AAFParsedFillerSegment decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;

    friend bool operator==(const AAFParsedFillerSegment &, const AAFParsedFillerSegment &) = default;
};

// One audio track of the chosen composition.
struct AAFParsedTrack {
    static constexpr std::string_view codingName = "AAFParsedTrack";

    std::int64_t number = 0;
    std::optional<std::string> name;
    std::string format;
    std::int64_t formatCode = 0;
    AAFParsedRational editRate = AAFParsedRational::unknown;
    bool isMuted = false;
    bool isSoloed = false;
    AAFParsedEnvelopeHolder<AAFParsedGainEnvelope> gain;
    AAFParsedEnvelopeHolder<AAFParsedGainEnvelope> pan;
    std::vector<AAFParsedClip> clips;
    std::vector<AAFParsedCrossfade> crossfades;
    std::optional<std::vector<AAFParsedFillerSegment>> fillerSegments;
    std::optional<std::int64_t> physicalTrackNumber;
    std::int64_t channelCount = 1;
    std::int64_t physicalSlotIndex = -1;
    std::optional<std::uint32_t> slotID;

    static AAFParsedTrack decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

} // namespace corvane

template <> struct std::hash<corvane::AAFParsedFillerSegment> {
    std::size_t operator()(const corvane::AAFParsedFillerSegment &f) const noexcept {
        std::size_t seed = std::hash<std::int64_t>()(f.startEditUnits);
        corvane::hashCombine(seed, std::hash<std::int64_t>()(f.durationEditUnits));
        return seed;
    }
};

template <> struct std::hash<corvane::AAFParsedAbsorbedComponent> {
    std::size_t operator()(const corvane::AAFParsedAbsorbedComponent &a) const noexcept {
        std::size_t seed = a.componentPath.size();
        for (std::int64_t i : a.componentPath)
            corvane::hashCombine(seed, std::hash<std::int64_t>()(i));
        corvane::hashCombine(seed, std::hash<std::int64_t>()(a.timelineStartEditUnits));
        corvane::hashCombine(seed, std::hash<std::int64_t>()(a.timelineDurationEditUnits));
        return seed;
    }
};
