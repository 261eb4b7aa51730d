#pragma once
// The MXF reader's public face: an MXF file's operational pattern, packages,
// tracks, components and descriptors as plain records that read from and
// write to JSON.
#include "Corvane/parser/document/AAFParsedHeader.h"
#include "Corvane/parser/document/AAFParsedValues.h"
#include "Corvane/storage/base/CorvaneError.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class MXFFile;

class MXFMetadataError : public CorvaneError {
  public:
    enum class Kind { noHeaderMetadata };
    static MXFMetadataError noHeaderMetadata() {
        return MXFMetadataError("no MXF header metadata found (preface/content storage missing)");
    }
    Kind kind() const noexcept { return Kind::noHeaderMetadata; }

  private:
    using CorvaneError::CorvaneError;
};

struct MXFParsedDescriptor {
    static constexpr std::string_view codingName = "MXFParsedDescriptor";

    std::string className;
    std::optional<AAFParsedRational> sampleRate;
    std::optional<std::int64_t> length;
    std::optional<std::string> containerFormat;
    std::optional<std::string> codecDefinition;
    std::optional<std::string> compression;
    std::optional<std::string> soundCompression;
    std::optional<std::int64_t> storedWidth;
    std::optional<std::int64_t> storedHeight;
    std::optional<std::int64_t> frameLayout;
    std::optional<AAFParsedRational> imageAspectRatio;
    std::optional<std::int64_t> componentWidth;
    std::optional<std::int64_t> horizontalSubsampling;
    std::optional<std::int64_t> verticalSubsampling;
    std::optional<std::vector<std::int32_t>> videoLineMap;
    std::optional<std::int64_t> resolutionID;
    std::optional<std::int64_t> frameSampleSize;
    std::optional<std::int64_t> channels;
    std::optional<std::int64_t> quantizationBits;
    std::optional<std::int64_t> blockAlign;
    std::optional<std::int64_t> averageBPS;
    std::optional<AAFParsedRational> audioSamplingRate;
    std::optional<std::int64_t> linkedTrackID;
    std::vector<std::string> locators;
    std::optional<std::vector<MXFParsedDescriptor>> fileDescriptors;

    static MXFParsedDescriptor decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

struct MXFParsedComponent {
    static constexpr std::string_view codingName = "MXFParsedComponent";

    std::string kind;
    std::optional<std::string> dataDefName;
    std::optional<std::string> dataDefKind;
    std::optional<std::int64_t> length;
    std::optional<std::int64_t> startTime;
    std::optional<AAFParsedMobID> sourcePackageID;
    std::optional<std::int64_t> sourceTrackID;
    std::optional<std::int64_t> timecodeStart;
    std::optional<std::int64_t> timecodeFPS;
    std::optional<bool> timecodeDropFrame;

    static MXFParsedComponent decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

struct MXFParsedTrack {
    static constexpr std::string_view codingName = "MXFParsedTrack";

    std::optional<std::int64_t> trackID;
    std::optional<std::string> name;
    std::string kind;
    std::optional<AAFParsedRational> editRate;
    std::optional<std::int64_t> origin;
    std::optional<std::int64_t> duration;
    std::optional<std::string> dataDefName;
    std::optional<std::string> dataDefKind;
    std::vector<MXFParsedComponent> components;

    static MXFParsedTrack decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

struct MXFParsedPackage {
    static constexpr std::string_view codingName = "MXFParsedPackage";

    std::string kind;
    std::optional<AAFParsedMobID> mobID;
    std::optional<std::string> name;
    std::optional<std::string> creationTime;
    std::optional<std::string> modifiedTime;
    std::vector<MXFParsedTrack> tracks;
    std::optional<MXFParsedDescriptor> descriptor;

    static MXFParsedPackage decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

struct MXFMetadata {
    static constexpr std::string_view codingName = "MXFMetadata";

    std::optional<std::string> operationalPattern;
    std::optional<std::string> operationalPatternName;
    std::optional<std::int64_t> mxfVersionMajor;
    std::optional<std::int64_t> mxfVersionMinor;
    std::optional<std::int64_t> kagSize;
    std::vector<MXFParsedPackage> packages;
    std::optional<std::string> essenceElementKey;
    std::optional<std::int64_t> essenceByteOffset;
    std::optional<std::int64_t> essenceByteLength;
    // Damage read around: an essence element cut by the end of the file,
    // descriptors nested past the limit, local set entries cut at the end of
    // their set. Absent when there is none, so a
    // sound file's record is unchanged.
    std::optional<std::vector<AAFParsedDiagnostic>> diagnostics;

    // The descriptor of every source package that has one, in package order.
    std::vector<MXFParsedDescriptor> descriptors() const;

    // Throws MXFMetadataError, MXFError, or the file's read error.
    static MXFMetadata parse(const std::filesystem::path &path);
    // The same over a file already scanned.
    static MXFMetadata fromFile(const MXFFile &file);

    // Records built from one file, at most: references shared between lists
    // could otherwise multiply a small file into millions of records.
    static constexpr std::size_t maxRecords = 100000;
    // Levels of file descriptors below a package's descriptor, at most. Real
    // files nest once; a chain of multiple descriptors thousands deep would
    // otherwise exhaust the stack and write output growing with the square of
    // its depth.
    static constexpr int maxDescriptorNesting = 8;
    // References looked at while building, at most: ten for every record the
    // builder may make. A web of multiple descriptors whose lists are long
    // would otherwise spend minutes resolving the same references again.
    static constexpr std::size_t maxReferencesScanned = 10 * maxRecords;

    static MXFMetadata decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

// Removes a leading "DataDef_", then a leading "Legacy".
std::optional<std::string> dataDefKind(const std::optional<std::string> &name);

} // namespace corvane
