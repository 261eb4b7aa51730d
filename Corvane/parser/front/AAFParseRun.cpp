#include "Corvane/parser/front/AAFParseRun.h"

#include "Corvane/parser/front/WalkResultDictionary.h"
#include "Corvane/storage/base/CorvaneLog.h"
#include "Corvane/storage/base/PathComponent.h"
#include "Corvane/storage/cfb/CompoundFile.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/storage/tree/AddressTable.h"
#include "Corvane/walk/EssenceCatalog.h"
#include "Corvane/walk/EssenceLinks.h"

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>
#include <variant>

namespace corvane {

namespace {

std::vector<AAFParsedDiagnostic> sinkEntries(const ParseBox &box) {
    return box.sink ? box.sink->entries() : std::vector<AAFParsedDiagnostic>{};
}

// Opening: every error of the file becomes the box's open failure.
std::shared_ptr<AAFDocument> openIntoBox(const std::string &path, ParseBox &box) {
    try {
        return AAFDocument::open(path, box.sink);
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &e) {
        std::string text = errorDescription(e);
        box.openFailure = AAFOpenFailure{openFailureKindFromError(e), text, box.sink->entries()};
        box.error = AAFNativeParserError::openFailed(std::move(text));
        return nullptr;
    }
}

// Decodes each audio track as soon as the walk hands it over, so a long
// timeline's records are never all in memory at once. A track that fails to
// decode is refused and stays in the walk result with every track after it;
// the walk result's decode then meets the failure as it would have.
class StreamedTrackDecoder final : public WalkedTrackSink {
  public:
    // `sharedRecords` is the memo the tracks are decoded with.
    explicit StreamedTrackDecoder(SharedDecodeMemo &sharedRecords) : sharedRecords_(sharedRecords) {}

    bool take(WalkedTrack &track) override {
        const CodingPathLink root;
        const CodingPathLink tracksPath{&root, "tracks", true};
        const CodingPathLink clipsPath{&tracksPath, "clips", true};
        AnyValue value = AnyValue::dict(std::move(track.record));
        try {
            AAFParsedTrack decoded = decodeValue<AAFParsedTrack>(value, tracksPath);
            decoded.clips.reserve(track.clips.size());
            for (const WalkedClip &clip : track.clips) {
                if (clip.values)
                    clipInto(*clip.values, clipsPath, decoded.clips.emplace_back());
                else
                    DictionaryCoding<AAFParsedClip>::decodeAppending(clip.record, clipsPath, decoded.clips);
            }
            // The record's empty list decoded to an empty list, as the
            // records' list would have.
            if (decoded.fillerSegments) {
                decoded.fillerSegments->reserve(track.fillers.size());
                for (const FillerValues &filler : track.fillers)
                    decoded.fillerSegments->push_back({filler.start, filler.duration});
            }
            tracks_.push_back(std::move(decoded));
            return true;
        } catch (const CorvaneError &) {
            track.record = std::move(*value.asDict());
            return false;
        }
    }

    // The memo holds the walk's reference records that the clips shared,
    // a few megabytes in a long turnover, and nothing decodes them again:
    // they go before the essences are collected, where the read is at its
    // peak. A track refused here is decoded later without them, to equal
    // values.
    void tracksOffered() override { sharedRecords_.forget(); }

    // The same links the walk gives the tracks it keeps, by the same rule.
    void linkToEssences(const EssenceCatalog &essences) override {
        ParsedLinkForm form(essences);
        for (AAFParsedTrack &track : tracks_)
            for (AAFParsedClip &clip : track.clips)
                linkClipToEssences(form, clip);
    }

    std::vector<AAFParsedTrack> takeTracks() { return std::move(tracks_); }

  private:
    // Into a default-constructed clip: the clip that the record built from
    // these values decodes to, built without the record.
    static void clipInto(const ClipValues &values, const CodingPathLink &path, AAFParsedClip &clip) {
        clip.clipIndex = values.clipIndex;
        clip.name = values.name;
        clip.timelineStartEditUnits = values.timelineStart;
        clip.timelineDurationEditUnits = values.timelineDuration;
        clip.sourceStartEditUnits = values.sourceStart;
        clip.channelCount = ClipValues::channelCount;
        using Gain = AAFParsedEnvelopeHolder<AAFParsedGainEnvelope>;
        using Fade = AAFParsedEnvelopeHolder<AAFParsedFadeEnvelope>;
        Gain::absentInto(clip.staticGain);
        Gain::absentInto(clip.gainAutomation);
        Fade::absentInto(clip.fadeIn);
        Fade::absentInto(clip.fadeOut);
        const CodingPathLink referencesPath{&path, "source_references", true};
        clip.sourceReferences =
            decodeValue<AAFParsedSourceReferenceList>(values.sourceReferences, referencesPath);
        if (values.subclipHops && !values.subclipHops->empty())
            clip.subclipHops = *values.subclipHops;
        const CodingPathLink componentPath{&path, "component_path", true};
        clip.componentPath = decodeValue<AAFParsedIndexPath>(values.componentPath, componentPath);
    }

    // What the catalog answered for a link, by the link's mob ids and slots:
    // thousands of clips play the same few sources, and asking the catalog
    // needs the ids' texts, built anew each time. A reference is looked up
    // as it stands, and its ids are copied only into a new key.
    struct LinkKey {
        std::optional<AAFParsedMobID> masterMobID;
        std::int64_t masterMobSlotID;
        std::optional<AAFParsedMobID> sourceMobID;
        std::int64_t sourceMobSlotID;
    };
    template <class K>
    static std::tuple<const std::optional<AAFParsedMobID> &, std::int64_t,
                      const std::optional<AAFParsedMobID> &, std::int64_t>
    parts(const K &k) {
        return {k.masterMobID, k.masterMobSlotID, k.sourceMobID, k.sourceMobSlotID};
    }
    struct LinkKeyHash {
        using is_transparent = void;
        template <class K> std::size_t operator()(const K &k) const noexcept {
            std::size_t seed = std::hash<std::int64_t>()(k.masterMobSlotID);
            hashCombine(seed, std::hash<std::int64_t>()(k.sourceMobSlotID));
            // One of the ids is enough to spread the keys; the other is compared.
            if (k.masterMobID)
                hashCombine(seed, k.masterMobID->quickHash());
            else if (k.sourceMobID)
                hashCombine(seed, k.sourceMobID->quickHash());
            return seed;
        }
    };
    struct LinkKeyEqual {
        using is_transparent = void;
        template <class A, class B> bool operator()(const A &a, const B &b) const {
            return parts(a) == parts(b);
        }
    };
    using FoundEssences = std::unordered_map<LinkKey, std::optional<std::int64_t>, LinkKeyHash, LinkKeyEqual>;

    // The parsed clips as linkClipToEssences reads them.
    class ParsedLinkForm {
      public:
        explicit ParsedLinkForm(const EssenceCatalog &catalog) : essences_(catalog) {}

        // A list that clips share is linked once, for all of them alike.
        void linkReferences(AAFParsedClip &clip) {
            const std::span<AAFParsedSourceReference> references = clip.sourceReferences.sharedReferences();
            if (!references.empty() && linkedLists_.tryEmplace({references.data()}).second)
                for (AAFParsedSourceReference &reference : references)
                    link(reference);
        }

        static std::optional<std::span<AAFParsedSourceReference>> effectReferences(AAFParsedClip &clip) {
            if (!clip.renderedEffect)
                return std::nullopt;
            return clip.renderedEffect->sourceReferences.sharedReferences();
        }

        static void dropEffect(AAFParsedClip &clip) { clip.renderedEffect.reset(); }

        bool link(AAFParsedSourceReference &reference) {
            auto it = found_.find(reference);
            if (it == found_.end()) {
                it = found_
                         .emplace(LinkKey{reference.masterMobID, reference.masterMobSlotID,
                                          reference.sourceMobID, reference.sourceMobSlotID},
                                  std::nullopt)
                         .first;
                if (reference.masterMobID)
                    reference.masterMobID->hexInto(masterHex_);
                if (reference.sourceMobID)
                    reference.sourceMobID->hexInto(sourceHex_);
                it->second = essences_.indexFor(
                    reference.masterMobID ? &masterHex_ : nullptr, reference.masterMobSlotID,
                    reference.sourceMobID ? &sourceHex_ : nullptr, reference.sourceMobSlotID);
            }
            if (it->second)
                reference.essenceIndex = *it->second;
            return reference.essenceIndex != AAFParsedSourceReference::unresolvedEssenceIndex;
        }

      private:
        const EssenceCatalog &essences_;
        FoundEssences found_;
        AddressTable<std::monostate> linkedLists_;
        // The ids' texts for the catalog, kept from one link to the next so
        // that their storage is reused.
        std::string masterHex_;
        std::string sourceHex_;
    };

    SharedDecodeMemo &sharedRecords_;
    std::vector<AAFParsedTrack> tracks_;
};

} // namespace

// The walk result decoded into the parsed document. The tracks hold nearly all
// of the tree, so they are decoded one at a time and each track's tree is
// freed once decoded: the whole tree and the whole parsed document are never
// in memory together. Decoding fails exactly where, and with the same error,
// as decoding the tree in one piece would: the rest of the document is decoded
// first (with no tracks), and if that fails the tracks are put back and the
// tree is decoded in one piece; if it succeeds, the first failing track is the
// first failure of the whole.
AAFParsedDocument decodeWalkResult(AnyValue &walkResult, std::vector<AAFParsedTrack> decodedTracks) {
    AnyValue *tracksValue = walkResult.asDict()->find("tracks");
    if (!tracksValue || !tracksValue->asList())
        return decodeTree<AAFParsedDocument>(walkResult);
    AnyList tracks = std::move(*tracksValue->asList());
    *tracksValue = AnyValue::list({});
    AAFParsedDocument document;
    try {
        document = decodeTree<AAFParsedDocument>(walkResult);
    } catch (const CorvaneError &) {
        *tracksValue = AnyValue::list(std::move(tracks));
        return decodeTree<AAFParsedDocument>(walkResult);
    }
    const CodingPathLink root;
    const CodingPathLink tracksPath{&root, "tracks", true};
    // No trimming of the heap between tracks: a parse decodes its tracks as
    // the walk hands them over, so only tracks it refused are left here, and
    // handing freed pages back would only have them faulted in again.
    document.tracks = std::move(decodedTracks);
    document.tracks.reserve(document.tracks.size() + tracks.size());
    for (AnyValue &track : tracks) {
        document.tracks.push_back(decodeValue<AAFParsedTrack>(track, tracksPath));
        track = AnyValue();
    }
    *tracksValue = AnyValue::list({});
    return document;
}

std::string payloadPreview(const AnyDict &walkResult) {
    std::vector<std::string> keys = walkResult.keys();
    std::sort(keys.begin(), keys.end());
    std::string preview = "keys=[";
    for (std::size_t i = 0; i < keys.size() && i < 20; ++i) {
        if (i)
            preview += ",";
        preview += keys[i];
    }
    return preview + "]";
}

void parseIntoBox(const std::string &path, ParseBox &box) {
    box.sink = std::make_shared<DiagnosticsSink>();
    std::shared_ptr<AAFDocument> document = openIntoBox(path, box);
    if (!document)
        return;

    // Clips that play one source share its reference record: each is
    // decoded once for the whole parse.
    SharedDecodeMemo sharedRecords;
    StreamedTrackDecoder streamed(sharedRecords);
    AnyValue walkResult = AnyValue::dict(buildWalkerDictionary(*document, &streamed));
    AnyDict &dict = *walkResult.asDict();
    // A walk that failed lists no diagnostics of its own: its recovered
    // facts take the sink's, which must tell of a file cut while read.
    document->compoundFile().recordIfShrank();

    const AnyValue *status = dict.find("parse_status");
    if (status && status->asText() && *status->asText() == "error") {
        const AnyValue *message = dict.find("parse_error_message");
        std::string reason = message && message->asText() ? *message->asText() : "unknown";
        box.error = AAFNativeParserError::walkerHardFailure(std::move(reason));
        box.walkerDict = std::move(*walkResult.asDict());
        return; // the document is released here
    }

    try {
        box.parsedDocument = decodeWalkResult(walkResult, streamed.takeTracks());
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const CorvaneError &e) {
        box.error = AAFNativeParserError::walkResultUndecodable(errorDescription(e), payloadPreview(dict));
        return; // the document and the walk result are dropped
    }
    box.essenceDataByIndex = buildEssenceDataMap(dict, *document);
    box.document = std::move(document);
}

AAFInspectionOutcome makeInspectionOutcome(ParseBox &box, const std::string &path,
                                           const DocumentRegistrar &registerDocument) {
    if (box.openFailure)
        return AAFInspectionOutcome::openFailedWith(std::move(*box.openFailure));
    if (!box.error) {
        if (!box.document || !box.parsedDocument)
            return AAFInspectionOutcome::internalFailure("parse box returned no document and no error");
        AAFDocumentToken token = registerDocument(std::move(box.document), std::move(box.essenceDataByIndex));
        logInspected(path, token, box.parsedDocument->diagnostics.size());
        return AAFInspectionOutcome::readableDocument(
            AAFNativeParseResult{std::move(*box.parsedDocument), std::move(token)});
    }
    switch (box.error->kind()) {
    case AAFNativeParserError::Kind::openFailed: {
        const std::string &underlying = box.error->text();
        return AAFInspectionOutcome::openFailedWith(
            AAFOpenFailure{AAFOpenFailureKind::other(underlying), underlying, sinkEntries(box)});
    }
    case AAFNativeParserError::Kind::walkerHardFailure:
        return AAFInspectionOutcome::noReadableSequenceWith(
            makeRecoveredFacts(box.walkerDict ? *box.walkerDict : AnyDict(), sinkEntries(box)));
    case AAFNativeParserError::Kind::walkResultUndecodable:
        return AAFInspectionOutcome::internalFailure(box.error->description());
    }
    return AAFInspectionOutcome::internalFailure("parse box returned no document and no error");
}

void logInspected(const std::string &path, const AAFDocumentToken &token,
                  std::size_t diagnosticCount) noexcept {
    try {
        logLine(LogLevel::info, "AAFNativeParser",
                "inspected " + lastPathComponent(path) + " token=" + token.rawValue +
                    " diagnostics=" + std::to_string(diagnosticCount));
    } catch (...) {
    }
}

void logParsed(const std::string &path, const AAFDocumentToken &token, std::size_t trackCount,
               std::size_t essenceCount) noexcept {
    try {
        logLine(LogLevel::info, "AAFNativeParser",
                "parsed " + lastPathComponent(path) + " token=" + token.rawValue +
                    " tracks=" + std::to_string(trackCount) + " essences=" + std::to_string(essenceCount));
    } catch (...) {
    }
}

} // namespace corvane
