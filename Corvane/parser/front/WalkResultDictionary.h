#pragma once
// The walk result dictionary: the untyped tree between the composition walk
// and the parsed document. One call seeds the head keys, drives every walk
// phase over the opened document in its fixed order and stamps the duration.
#include "Corvane/storage/model/AAFObject.h"
#include "Corvane/storage/tree/AnyValue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

class AAFDocument;
class EssenceData;
class Walker;

// Takes audio tracks out of the walk as soon as each is walked, so that the
// records of a whole long timeline never have to be in memory at once.
class WalkedTrackSink {
public:
    virtual ~WalkedTrackSink() = default;
    // Offered each track record in order, before its clips are linked to
    // essences. Returning true takes the track out of the walk result; once a
    // track is refused, the ones after it are not offered.
    virtual bool take(AnyDict &track) = 0;
    // Called once, after the essences are known: the taken tracks' clips get
    // the essence links that the walk result's own tracks get.
    virtual void linkToEssences(const Walker &walker) = 0;
};

// Never fails: what the walk cannot read ends up as diagnostics and walk
// errors inside the tree. Leaves the document's selected composition set.
// With a sink, tracks may be handed to it instead of kept in the tree; files
// whose clips are rearranged across a whole track after the essences are
// known (Pro Tools fade clips) keep all their tracks in the tree.
AnyDict buildWalkerDictionary(AAFDocument &document, WalkedTrackSink *sink = nullptr);

// Stores a present value under the key; an absent one removes the key.
void setDictionaryValue(std::optional<AnyValue> value, const std::string &key, AnyDict &dictionary);

// Essence index to the EssenceData object that holds an embedded essence's bytes.
std::map<std::int64_t, std::shared_ptr<EssenceData>> buildEssenceDataMap(const AnyDict &walkResult,
                                                                          AAFDocument &document);

} // namespace corvane
