/*
 * Turns the object graph of a scanned MXF file into plain records, and ties the members of those
 * records to the key names they are stored under. Parsing opens the file, goes from the preface to
 * the content storage, and hands each package found there to one Builder, which descends through
 * tracks, components and descriptors. That Builder carries the running counts and the current
 * descriptor path, so it has to serve the whole file for the limits to mean anything. Going over
 * the record or reference limit throws, while nesting too deep and cut data only add entries to a
 * shared diagnostics sink, which is emptied into the result last.
 */
#include "Corvane/mxf/MXFMetadata.h"

#include "Corvane/mxf/MXFKLV.h"
#include "Corvane/mxf/MXFObjects.h"
#include "Corvane/parser/document/ParsedRecordCoding.h"
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/base/DiagnosticCodes.h"

#include <limits>
#include <set>
#include <unordered_set>

namespace corvane {

namespace {

// One table serves both decode and encode, so changing a key here changes what is read as well as
// what is written. The key file_descriptors holds records of this same type, which makes the table
// recursive.
const auto kDescriptorFields = RecordFields{
    field("class_name", &MXFParsedDescriptor::className),
    field("sample_rate", &MXFParsedDescriptor::sampleRate),
    field("length", &MXFParsedDescriptor::length),
    field("container_format", &MXFParsedDescriptor::containerFormat),
    field("codec_definition", &MXFParsedDescriptor::codecDefinition),
    field("compression", &MXFParsedDescriptor::compression),
    field("sound_compression", &MXFParsedDescriptor::soundCompression),
    field("stored_width", &MXFParsedDescriptor::storedWidth),
    field("stored_height", &MXFParsedDescriptor::storedHeight),
    field("frame_layout", &MXFParsedDescriptor::frameLayout),
    field("image_aspect_ratio", &MXFParsedDescriptor::imageAspectRatio),
    field("component_width", &MXFParsedDescriptor::componentWidth),
    field("horizontal_subsampling", &MXFParsedDescriptor::horizontalSubsampling),
    field("vertical_subsampling", &MXFParsedDescriptor::verticalSubsampling),
    field("video_line_map", &MXFParsedDescriptor::videoLineMap),
    field("resolution_id", &MXFParsedDescriptor::resolutionID),
    field("frame_sample_size", &MXFParsedDescriptor::frameSampleSize),
    field("channels", &MXFParsedDescriptor::channels),
    field("quantization_bits", &MXFParsedDescriptor::quantizationBits),
    field("block_align", &MXFParsedDescriptor::blockAlign),
    field("average_bps", &MXFParsedDescriptor::averageBPS),
    field("audio_sampling_rate", &MXFParsedDescriptor::audioSamplingRate),
    field("linked_track_id", &MXFParsedDescriptor::linkedTrackID),
    field("locators", &MXFParsedDescriptor::locators),
    field("file_descriptors", &MXFParsedDescriptor::fileDescriptors),
};

// Builder fills start_time and the source_ members for source clips only, and the timecode_
// members for timecodes only.
const auto kComponentFields = RecordFields{
    field("kind", &MXFParsedComponent::kind),
    field("data_def_name", &MXFParsedComponent::dataDefName),
    field("data_def_kind", &MXFParsedComponent::dataDefKind),
    field("length", &MXFParsedComponent::length),
    field("start_time", &MXFParsedComponent::startTime),
    field("source_package_id", &MXFParsedComponent::sourcePackageID),
    field("source_track_id", &MXFParsedComponent::sourceTrackID),
    field("timecode_start", &MXFParsedComponent::timecodeStart),
    field("timecode_fps", &MXFParsedComponent::timecodeFPS),
    field("timecode_drop_frame", &MXFParsedComponent::timecodeDropFrame),
};

// The duration and both data_def_ members come from the track's segment, not from the track object
// itself.
const auto kTrackFields = RecordFields{
    field("track_id", &MXFParsedTrack::trackID),
    field("name", &MXFParsedTrack::name),
    field("kind", &MXFParsedTrack::kind),
    field("edit_rate", &MXFParsedTrack::editRate),
    field("origin", &MXFParsedTrack::origin),
    field("duration", &MXFParsedTrack::duration),
    field("data_def_name", &MXFParsedTrack::dataDefName),
    field("data_def_kind", &MXFParsedTrack::dataDefKind),
    field("components", &MXFParsedTrack::components),
};

// The text in kind is more than a label: MXFMetadata::descriptors() compares it with "source" to
// pick packages.
const auto kPackageFields = RecordFields{
    field("kind", &MXFParsedPackage::kind),
    field("mob_id", &MXFParsedPackage::mobID),
    field("name", &MXFParsedPackage::name),
    field("creation_time", &MXFParsedPackage::creationTime),
    field("modified_time", &MXFParsedPackage::modifiedTime),
    field("tracks", &MXFParsedPackage::tracks),
    field("descriptor", &MXFParsedPackage::descriptor),
};

const auto kMetadataFields = RecordFields{
    field("operational_pattern", &MXFMetadata::operationalPattern),
    field("operational_pattern_name", &MXFMetadata::operationalPatternName),
    field("mxf_version_major", &MXFMetadata::mxfVersionMajor),
    field("mxf_version_minor", &MXFMetadata::mxfVersionMinor),
    field("kag_size", &MXFMetadata::kagSize),
    field("packages", &MXFMetadata::packages),
    field("essence_element_key", &MXFMetadata::essenceElementKey),
    field("essence_byte_offset", &MXFMetadata::essenceByteOffset),
    field("essence_byte_length", &MXFMetadata::essenceByteLength),
    field("diagnostics", &MXFMetadata::diagnostics),
};

// Gives null both when the property is missing and when it holds another type, so callers treat a
// mistyped value as absent and nothing throws. The pointer refers into o.data and must not outlive
// that entry.
template <class T> const T *property(const MXFObject &o, const char *name) {
    auto it = o.data.find(name);
    return it == o.data.end() ? nullptr : std::get_if<T>(&it->second);
}

std::optional<AAFParsedRational> rationalOf(const MXFObject &o, const char *name) {
    const auto *r = property<MXFRational>(o, name);
    if (!r)
        return std::nullopt;
    // The file's parts are unsigned and the record's are signed, so a large value is capped
    // instead of turning negative: 4294967295 becomes 2147483647. Each part is capped by itself,
    // so the ratio changes when only one of them is over the cap. A zero denominator passes
    // through as it is.
    constexpr std::uint32_t cap = std::numeric_limits<std::int32_t>::max();
    return AAFParsedRational(static_cast<std::int32_t>(std::min(r->num, cap)),
                             static_cast<std::int32_t>(std::min(r->den, cap)));
}

// An empty text that is present stays an empty text; only a missing or mistyped property gives
// none.
std::optional<std::string> textOf(const MXFObject &o, const char *name) {
    const auto *s = property<std::string>(o, name);
    return s ? std::optional(*s) : std::nullopt;
}

std::optional<std::string> labelTextOf(const MXFObject &o, const char *name) {
    const auto *a = property<AUID>(o, name);
    return a ? std::optional(a->description()) : std::nullopt;
}

std::optional<AAFParsedMobID> mobIDOf(const MXFObject &o, const char *name) {
    const auto *m = property<MobID>(o, name);
    if (!m)
        return std::nullopt;
    // The URN text is kept even when no canonical hex can be made from it; the hex is then an
    // empty string, and the ID is still reported.
    std::string raw = m->urn();
    return AAFParsedMobID(raw, canonicalMobIDHex(raw).value_or(""));
}

// None has two causes here: the object has no data definition, or it has one without a name.
std::optional<std::string> dataDefNameOf(const MXFObject &o) {
    const auto *d = property<MXFDataDef>(o, "DataDef");
    return d ? d->name : std::nullopt;
}

// Builds the records of one file. Lists name each object once however often
// a reference repeats, recursion never re-enters an object on its own path,
// and the count of records is bounded.
class Builder {
  public:
    // Keeps a reference to the sink, so the sink must outlive the builder.
    explicit Builder(DiagnosticsSink &sink) : sink_(sink) {}

    // The objects of a reference list, each InstanceUID once, in first order.
    std::vector<std::shared_ptr<MXFObject>> uniqueRefs(const MXFObject &o, const char *name) {
        // Charging the list before it is resolved means that a list over the limit throws without
        // its references being followed.
        scan(o, name);
        std::vector<std::shared_ptr<MXFObject>> out;
        // Repeats are found by object address, so a list naming A, B, A gives A, B.
        std::unordered_set<const MXFObject *> seen;
        for (auto &r : o.refs(name))
            if (seen.insert(r.get()).second)
                out.push_back(std::move(r));
        return out;
    }

    // Counts the references a list makes the builder look at. Lists shared
    // between descriptors are looked at once per visit, so a few long lists
    // in a web of multiple descriptors cost far more than the records built.
    void scan(const MXFObject &o, const char *name) {
        // A missing list costs nothing towards the limit.
        const auto *list = property<std::vector<MXFRef>>(o, name);
        if (!list)
            return;
        // Adds the raw list size, repeats included, to a total that is never reset. With the limit
        // at 10 * 100000, a total of exactly 1000000 passes and the next reference throws.
        referencesScanned_ += list->size();
        if (referencesScanned_ > MXFMetadata::maxReferencesScanned)
            throw MXFError::malformed("header metadata makes the reader look at more than " +
                                      std::to_string(MXFMetadata::maxReferencesScanned) + " references");
    }

    void count() {
        // Packages, tracks, components and descriptors all draw on this one count. It is raised
        // before the test, so record 100000 is still built and record 100001 throws.
        if (++records_ > MXFMetadata::maxRecords)
            throw MXFError::malformed("header metadata builds more than " +
                                      std::to_string(MXFMetadata::maxRecords) + " records");
    }

    // `depth` counts the levels of file descriptors above this one.
    MXFParsedDescriptor descriptor(const MXFObject &o, int depth = 0) {
        // Counted before any child is visited, so a tree that multiplies is stopped on the way
        // down rather than after it has been built.
        count();
        // Guards multiple descriptors that lead back to themselves.
        onPath_.insert(&o);
        MXFParsedDescriptor d;
        d.className = std::string(className(o.mxfClass()));
        d.sampleRate = rationalOf(o, "SampleRate");
        d.length = o.intValue("Length");
        d.containerFormat = labelTextOf(o, "ContainerFormat");
        d.codecDefinition = labelTextOf(o, "CodecDefinition");
        d.compression = labelTextOf(o, "Compression");
        d.soundCompression = labelTextOf(o, "SoundCompression");
        d.storedWidth = o.intValue("StoredWidth");
        d.storedHeight = o.intValue("StoredHeight");
        d.frameLayout = o.intValue("FrameLayout");
        d.imageAspectRatio = rationalOf(o, "ImageAspectRatio");
        d.componentWidth = o.intValue("ComponentWidth");
        d.horizontalSubsampling = o.intValue("HorizontalSubsampling");
        d.verticalSubsampling = o.intValue("VerticalSubsampling");
        // An empty map that is present is kept as an empty list, distinct from no map at all.
        if (const auto *map = property<std::vector<std::int32_t>>(o, "VideoLineMap"))
            d.videoLineMap = *map;
        d.resolutionID = o.intValue("ResolutionID");
        d.frameSampleSize = o.intValue("FrameSampleSize");
        d.channels = o.intValue("Channels");
        d.quantizationBits = o.intValue("QuantizationBits");
        d.blockAlign = o.intValue("BlockAlign");
        d.averageBPS = o.intValue("AverageBPS");
        d.audioSamplingRate = rationalOf(o, "AudioSamplingRate");
        // Property names say slot where the records say track; the same holds for SlotID,
        // SlotName, Slots and SourceMobSlotID.
        d.linkedTrackID = o.intValue("LinkedSlotID");
        // Locators without a URLString are dropped, so this list can be shorter than the reference
        // list. Two distinct locators with the same URL both stay.
        for (const auto &l : uniqueRefs(o, "Locator"))
            if (l->kind() == MXFKind::locator)
                if (auto url = textOf(*l, "URLString"))
                    d.locators.push_back(*url);
        if (o.mxfClass() == MXFClass::multipleDescriptor) {
            // Set even before a child is found, so a multiple descriptor with no usable children
            // has an empty list, while other descriptor classes have none.
            d.fileDescriptors.emplace();
            for (const auto &sub : uniqueRefs(o, "FileDescriptors")) {
                // Tested before the depth, so a reference of the wrong kind or one that loops back
                // is skipped without being reported as too deep.
                if (sub->kind() != MXFKind::descriptor || onPath_.contains(sub.get()))
                    continue;
                // The package's own descriptor is depth 0, so with a limit of 8 the children at
                // depths 1 to 8 are built. A multiple descriptor at depth 8 stops at its first
                // usable child.
                if (depth >= MXFMetadata::maxDescriptorNesting) {
                    noteNestingCapped(o);
                    // The remaining siblings would sit at the same depth, so leaving the loop
                    // loses nothing more and keeps this to one diagnostic per visit.
                    break;
                }
                d.fileDescriptors->push_back(descriptor(*sub, depth + 1));
            }
        }
        // Only the current path is blocked, not every descriptor seen. If A lists B and C and both
        // list D, D is built under each of them and counted twice; without this erase it would be
        // missing under C.
        onPath_.erase(&o);
        return d;
    }

    // Accepts an object of any class, since track() does not filter what it passes. One that is
    // neither a source clip nor a timecode gets only its kind, data definition and length.
    MXFParsedComponent component(const MXFObject &o) {
        count();
        MXFParsedComponent c;
        c.kind = std::string(className(o.mxfClass()));
        c.dataDefName = dataDefNameOf(o);
        c.dataDefKind = dataDefKind(c.dataDefName);
        c.length = o.intValue("Length");
        if (o.mxfClass() == MXFClass::sourceClip) {
            c.startTime = o.intValue("StartTime");
            c.sourcePackageID = mobIDOf(o, "SourceID");
            c.sourceTrackID = o.intValue("SourceMobSlotID");
        } else if (o.mxfClass() == MXFClass::timecode) {
            c.timecodeStart = o.intValue("Start");
            c.timecodeFPS = o.intValue("FPS");
            // A timecode without this property leaves the flag absent, which is not the same as
            // false.
            if (const auto *drop = property<bool>(o, "Drop"))
                c.timecodeDropFrame = *drop;
        }
        return c;
    }

    MXFParsedTrack track(const MXFObject &o) {
        count();
        MXFParsedTrack t;
        // Any track object that is neither static nor event counts as "timeline".
        t.kind = o.mxfClass() == MXFClass::staticTrack  ? "static"
                 : o.mxfClass() == MXFClass::eventTrack ? "event"
                                                        : "timeline";
        t.trackID = o.intValue("SlotID");
        t.name = textOf(o, "SlotName");
        t.origin = o.intValue("Origin");
        t.editRate = rationalOf(o, "EditRate");
        // A track without a segment is still reported, with no components, duration or data
        // definition.
        if (auto segment = o.ref("Segment")) {
            t.dataDefName = dataDefNameOf(*segment);
            t.duration = segment->intValue("Length");
            // A sequence is opened one level: its components become the track's own and the
            // sequence gets no record. A sequence inside that one becomes a single component, and
            // its contents are not followed.
            if (segment->mxfClass() == MXFClass::sequence) {
                for (const auto &c : uniqueRefs(*segment, "Components"))
                    t.components.push_back(component(*c));
            } else {
                // A segment that is not a sequence stands as the track's only component.
                t.components.push_back(component(*segment));
            }
        }
        // Has to follow the segment step, which is where the name is set; earlier it would always
        // give none.
        t.dataDefKind = dataDefKind(t.dataDefName);
        return t;
    }

    MXFParsedPackage package(const MXFObject &o) {
        count();
        MXFParsedPackage p;
        // Package objects of neither class keep the general "package", and descriptors() passes
        // over them.
        p.kind = o.mxfClass() == MXFClass::materialPackage ? "material"
                 : o.mxfClass() == MXFClass::sourcePackage ? "source"
                                                           : "package";
        p.mobID = mobIDOf(o, "MobID");
        p.name = textOf(o, "Name");
        if (const auto *t = property<MXFTimestamp>(o, "CreationTime"))
            p.creationTime = t->isoText();
        if (const auto *t = property<MXFTimestamp>(o, "LastModified"))
            p.modifiedTime = t->isoText();
        // Filtered after uniqueRefs, so a reference to something other than a track uses up the
        // reference limit but not the record limit.
        for (const auto &t : uniqueRefs(o, "Slots"))
            if (t->kind() == MXFKind::track)
                p.tracks.push_back(track(*t));
        // A single reference, not a list, so it is not charged to the reference count. The nesting
        // depth starts again at 0 for each package.
        if (auto d = o.ref("Descriptor"); d && d->kind() == MXFKind::descriptor)
            p.descriptor = descriptor(*d);
        return p;
    }

  private:
    // The object given is the parent whose children are left out, not the first child that was too
    // deep.
    void noteNestingCapped(const MXFObject &o) {
        std::string at = o.instanceID ? "descriptor " + o.instanceID->description() : "descriptor";
        sink_.record(diagnostic_codes::mxfDescriptorNestingCapped, at,
                     "file descriptors nest deeper than " +
                         std::to_string(MXFMetadata::maxDescriptorNesting) +
                         " levels; the deeper ones are left out",
                     {{"limit", std::to_string(MXFMetadata::maxDescriptorNesting)}});
    }

    DiagnosticsSink &sink_;
    // Both counts run for the builder's whole life, across all the packages of a file.
    std::size_t records_ = 0;
    std::size_t referencesScanned_ = 0;
    // Holds the descriptors being built right now, from the package's own down to the current one.
    std::set<const MXFObject *> onPath_;
};

// Entries whose length runs past the end of their local set: each was cut at
// the set's end rather than read from the next set.
void noteCutEntries(const MXFFile &file, DiagnosticsSink &sink) {
    // The second test also guards the dereference of the offset below.
    if (file.cutLocalSetEntries == 0 || !file.firstCutLocalSetEntry)
        return;
    sink.record(diagnostic_codes::mxfLocalSetEntryCut,
                "offset " + std::to_string(*file.firstCutLocalSetEntry),
                std::to_string(file.cutLocalSetEntries) +
                    " local set entries run past the end of their set; each is cut at the set's end",
                {{"entries", std::to_string(file.cutLocalSetEntries)}});
}

// An essence element whose declared length runs past the end of the file: a
// cut file, whose key, offset and length are still reported as declared.
void noteCutEssence(const MXFFile &file, DiagnosticsSink &sink) {
    if (!file.essenceByteOffset || !file.essenceByteLength)
        return;
    // Signed like the offset and length, so the subtraction and comparison below stay in one type.
    const auto size = static_cast<std::int64_t>(file.fileData().size());
    const std::int64_t offset = *file.essenceByteOffset, length = *file.essenceByteLength;
    // offset <= size always holds: the value starts after bytes that were read.
    const std::int64_t present = size - offset;
    // In a file of 1000 bytes with the value at 900, 100 bytes are present: a declared length of
    // 100 returns here, and 300 is recorded as cut.
    if (length <= present)
        return;
    sink.record(diagnostic_codes::mxfEssenceCut, "offset " + std::to_string(offset),
                "the essence element declares " + std::to_string(length) + " bytes but the file holds " +
                    std::to_string(present) + " of them",
                {{"declared_length", std::to_string(length)},
                 {"present_length", std::to_string(present)},
                 {"file_size", std::to_string(size)}});
}

} // namespace

std::optional<std::string> dataDefKind(const std::optional<std::string> &name) {
    if (!name)
        return std::nullopt;
    // A view into the caller's string; the result is copied out of it on return.
    std::string_view s = *name;
    // The order counts: "DataDef_LegacyPicture" gives "Picture", but "LegacyDataDef_Picture" gives
    // "DataDef_Picture". The numbers 8 and 6 are the prefix lengths and must change with the
    // texts.
    if (s.starts_with("DataDef_"))
        s.remove_prefix(8);
    if (s.starts_with("Legacy"))
        s.remove_prefix(6);
    return std::string(s);
}

// Returns copies. File descriptors stay nested inside their multiple descriptor and are not listed
// separately.
std::vector<MXFParsedDescriptor> MXFMetadata::descriptors() const {
    std::vector<MXFParsedDescriptor> out;
    for (const auto &p : packages)
        if (p.kind == "source" && p.descriptor)
            out.push_back(*p.descriptor);
    return out;
}

MXFMetadata MXFMetadata::parse(const std::filesystem::path &path) {
    auto file = MXFFile::open(path);
    // Runs before the shrink test on purpose, so that the test covers everything read up to here.
    // An error thrown while building is the one the caller sees.
    MXFMetadata metadata = fromFile(*file);
    // Bytes past a cut read as zeros: what was read of a file that became
    // shorter meanwhile cannot be trusted.
    if (file->shrankWhileRead())
        throw MXFError::truncated("the file became shorter while it was read");
    return metadata;
}

MXFMetadata MXFMetadata::fromFile(const MXFFile &file) {
    if (!file.preface)
        throw MXFMetadataError::noHeaderMetadata();
    // A missing storage and a reference to an object of another class end in the same error.
    auto storage = file.preface->ref("ContentStorage");
    if (!storage || storage->mxfClass() != MXFClass::contentStorage)
        throw MXFMetadataError::noHeaderMetadata();
    MXFMetadata m;
    // The label from the header partition wins; the preface is asked only when there is none.
    std::optional<AUID> op = file.headerOperationPattern;
    if (!op)
        if (const auto *label = property<AUID>(*file.preface, "OperationalPattern"))
            op = *label;
    if (op)
        m.operationalPattern = op->description();
    // A label without a known name leaves this absent, while its text form is still reported
    // above.
    m.operationalPatternName = describeOperationalPattern(op);
    // Declared before the builder, which refers to it until the end.
    DiagnosticsSink sink;
    // One builder for all packages makes the limits hold per file, not per package.
    Builder builder(sink);
    for (const auto &p : builder.uniqueRefs(*storage, "Packages"))
        if (p->kind() == MXFKind::package)
            m.packages.push_back(builder.package(*p));
    // Values the scan did not find stay absent instead of turning into 0.
    if (file.mxfVersionMajor)
        m.mxfVersionMajor = *file.mxfVersionMajor;
    if (file.mxfVersionMinor)
        m.mxfVersionMinor = *file.mxfVersionMinor;
    if (file.kagSize)
        m.kagSize = *file.kagSize;
    if (file.essenceElementKeyBytes)
        m.essenceElementKey = hexLowercase(*file.essenceElementKeyBytes);
    m.essenceByteOffset = file.essenceByteOffset;
    m.essenceByteLength = file.essenceByteLength;
    // Noted after the packages are built, so nesting diagnostics come first, then cut entries,
    // then the cut essence.
    noteCutEntries(file, sink);
    noteCutEssence(file, sink);
    // Must stay after the last step that records, or later entries would not reach the result.
    if (!sink.entries().empty())
        m.diagnostics = sink.entries();
    return m;
}

// This pair and the ones below work only through the field tables, so a member added to a struct
// also needs a line in its table to be read or written.
MXFParsedDescriptor MXFParsedDescriptor::decode(const DictionaryDecoder &d) {
    return kDescriptorFields.decode(d);
}
void MXFParsedDescriptor::encode(RecordEncoder &e) const {
    kDescriptorFields.encode(*this, e);
}
MXFParsedComponent MXFParsedComponent::decode(const DictionaryDecoder &d) {
    return kComponentFields.decode(d);
}
void MXFParsedComponent::encode(RecordEncoder &e) const {
    kComponentFields.encode(*this, e);
}
MXFParsedTrack MXFParsedTrack::decode(const DictionaryDecoder &d) {
    return kTrackFields.decode(d);
}
void MXFParsedTrack::encode(RecordEncoder &e) const {
    kTrackFields.encode(*this, e);
}
MXFParsedPackage MXFParsedPackage::decode(const DictionaryDecoder &d) {
    return kPackageFields.decode(d);
}
void MXFParsedPackage::encode(RecordEncoder &e) const {
    kPackageFields.encode(*this, e);
}
// The whole tree hangs from this table: packages hold tracks and a descriptor, and tracks hold
// components.
MXFMetadata MXFMetadata::decode(const DictionaryDecoder &d) {
    return kMetadataFields.decode(d);
}
void MXFMetadata::encode(RecordEncoder &e) const {
    kMetadataFields.encode(*this, e);
}

} // namespace corvane
