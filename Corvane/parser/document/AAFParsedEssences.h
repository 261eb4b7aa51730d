#pragma once
// What the parsed document knows about media: the audio essences that clips
// reach, and the linked sources that no essence uses.
#include "Corvane/parser/document/AAFParsedHeader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The tape, import or other physical source behind an essence.
struct AAFParsedPhysicalSource {
    static constexpr std::string_view codingName = "AAFParsedPhysicalSource";

    std::optional<AAFParsedMobID> mobID;
    std::optional<std::string> name;
    std::optional<std::string> descriptor;

    static AAFParsedPhysicalSource decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

// The timecode of an essence's physical source.
struct AAFParsedSourceTimecode {
    static constexpr std::string_view codingName = "AAFParsedSourceTimecode";

    std::int64_t startEditUnits = 0;
    std::int64_t fps = 0;
    bool isDropFrame = false;
    std::optional<AAFParsedRational> editRate;
    std::int64_t sourceOffsetEditUnits = 0;

    static AAFParsedSourceTimecode decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

// One audio essence: a sound slot of a master mob that the composition uses.
struct AAFParsedEssence {
    static constexpr std::string_view codingName = "AAFParsedEssence";

    std::int64_t index = 0;
    std::optional<std::string> name;
    std::optional<std::string> uniqueName;
    std::optional<std::string> originalFilePath;
    std::optional<std::string> usableFilePath;
    bool isEmbedded = false;
    std::string type;
    std::optional<AAFParsedMobID> sourceMobID;
    std::optional<AAFParsedMobID> masterMobID;
    std::int64_t sampleRateHz = 0;
    AAFParsedRational sampleRateRational = AAFParsedRational::unknown;
    std::int64_t sampleSizeBits = 0;
    std::int64_t channelCount = 0;
    std::int64_t lengthSamplesPerChannel = 0;
    std::int64_t sourceMobSlotID = 0;
    std::int64_t masterMobSlotID = 0;
    std::optional<AAFParsedRational> sourceMobSlotEditRate;
    std::int64_t sourceMobSlotOriginEditUnits = 0;
    std::optional<std::int64_t> sourceOriginSamples;
    std::optional<bool> isFloat;
    std::optional<bool> hasBext;
    std::optional<std::vector<AAFParsedUserComment>> userComments;
    std::optional<AAFParsedSourceTimecode> sourceTimecode;
    std::optional<AAFParsedPhysicalSource> physicalSource;

    static AAFParsedEssence decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

// Picture properties of a linked source.
struct AAFParsedLinkedVideo {
    static constexpr std::string_view codingName = "AAFParsedLinkedVideo";

    std::optional<std::int64_t> storedWidth;
    std::optional<std::int64_t> storedHeight;
    std::optional<AAFParsedRational> imageAspectRatio;
    std::optional<std::string> frameLayout;
    std::optional<std::string> compression;
    std::optional<AAFParsedRational> frameRate;

    static AAFParsedLinkedVideo decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

// A source mob with a file descriptor that no essence uses.
struct AAFParsedLinkedSource {
    static constexpr std::string_view codingName = "AAFParsedLinkedSource";

    std::optional<AAFParsedMobID> sourceMobID;
    std::optional<std::string> name;
    std::string kind;
    std::optional<std::string> path;
    std::optional<std::string> container;
    std::optional<std::int64_t> sampleRateHz;
    std::optional<std::int64_t> sampleSizeBits;
    std::optional<std::int64_t> channelCount;
    std::optional<AAFParsedLinkedVideo> video;

    static AAFParsedLinkedSource decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

} // namespace corvane
