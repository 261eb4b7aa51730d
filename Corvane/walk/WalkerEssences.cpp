// The essences the timeline uses: one record per Sound slot of each used
// MasterMob, with the audio facts of its file SourceMob, where the file was,
// whether it is embedded, its source timecode and the physical source (tape,
// import) at the end of its source chain.
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/walk/EssenceSummary.h"
#include "Corvane/walk/StandardDefinitions.h"
#include "Corvane/walk/Walker.h"

#include <limits>

namespace corvane {

namespace {

// Upper bound on the mobs physicalSourceRecord examines, the starting one included. The visited
// set there stops a loop only among mobs that have an ID, so this cap is what ends a loop of mobs
// without one.
constexpr int maxSourceChainMobs = 32;

// Gives an empty string both for a mob without an ID and for an ID with no canonical hex form, so
// a diagnostic can still be recorded for such a mob.
std::string mobHexOrEmpty(Mob &mob) {
    auto id = mob.mobID();
    if (!id)
        return {};
    return canonicalMobIDHex(id->urn()).value_or(std::string());
}

// The Summary property as bytes, or absent when it holds anything else.
std::optional<Bytes> summaryBytes(AAFObject &descriptor, std::uint16_t pid) {
    auto v = descriptor.value(pid);
    if (!v)
        return std::nullopt;
    // A missing property and one of another type both come back as absent, so essenceRecord skips
    // the parsing without a diagnostic. The "unreadable" diagnostic is kept for bytes that are
    // there but do not parse.
    if (auto *bytes = v->get<aafv::ByteArray>())
        return bytes->bytes;
    return std::nullopt;
}

// The components that hold a slot's Timecode: a Sequence's components, or the
// segment itself.
std::vector<std::shared_ptr<Component>> slotComponents(MobSlot &slot) {
    auto segment = slot.segment();
    if (!segment)
        return {};
    // A slot without a segment has already given an empty list. A segment that is not a Sequence
    // becomes a list of one, so the caller can run the same loop over both.
    if (isExactly<Sequence>(*segment))
        return static_cast<Sequence &>(*segment).components();
    return {segment};
}

// One step down the source chain: the start of the source clip that was followed, and the edit
// rate of the slot that held the clip. The start is counted in units of that rate, which is why
// the two are kept together until the target rate is known.
struct Hop {
    std::int64_t start = 0;
    std::optional<aafv::Rational> rate;
};

// s * tn * rd / (rn * td), rounded half away from zero, in 64-bit wrapping
// arithmetic (products beyond 64 bits give an unspecified but defined value).
std::int64_t convertHop(std::int64_t s, const aafv::Rational &t, const aafv::Rational &r) {
    // Turns s units counted at rate r into units of rate t. For example, s = 100 at 25/1 into
    // 48000/1 gives 100 * 48000 * 1 over 25 * 1, which is 192000.
    const std::int64_t numerator = wrappingMul(wrappingMul(s, t.numerator), r.denominator);
    const std::int64_t divisor = wrappingMul(r.numerator, t.denominator);
    // convertedHopSum already keeps zero parts away from here. The test protects the division
    // below for any other caller and hands back the start unconverted.
    if (divisor == 0)
        return s;
    // The sign is set aside and the division done on magnitudes, so that rounding is symmetric
    // around zero. For -5 over 2 the quotient is 2 with remainder 1, which rounds up to 3 and
    // returns -3.
    const bool negative = (numerator < 0) != (divisor < 0);
    const std::uint64_t n = unsignedMagnitude(numerator), d = unsignedMagnitude(divisor);
    std::uint64_t q = n / d;
    const std::uint64_t rem = n % d;
    // Written as a subtraction because doubling the remainder could overflow; rem is less than d,
    // so d - rem cannot go below zero. With d = 3, a remainder of 1 compares 1 with 2 and stays
    // down, while a remainder of 2 compares 2 with 1 and rounds up.
    if (rem >= d - rem) // twice the remainder is at least the divisor
        ++q;
    return negative ? wrappingNeg(static_cast<std::int64_t>(q)) : static_cast<std::int64_t>(q);
}

std::int64_t convertedHopSum(const std::vector<Hop> &hops, const std::optional<aafv::Rational> &t) {
    // Each hop is converted and rounded on its own before it is added, so the sum can differ from
    // converting the total once. Two hops of 1 unit at 50/1 into 25/1 each round from 0.5 up to 1
    // and give 2, while 2 units converted together would give 1.
    std::int64_t sum = 0;
    for (const Hop &hop : hops) {
        if (hop.start == 0)
            continue;
        // Without two usable rates there is nothing to convert with, so the start is added as it
        // stands, as if it were already in target units. A zero numerator counts as unusable, just
        // as a zero denominator does.
        if (!t || !hop.rate || t->numerator == 0 || t->denominator == 0 || hop.rate->numerator == 0 ||
            hop.rate->denominator == 0)
            sum = wrappingAdd(sum, hop.start);
        else
            sum = wrappingAdd(sum, convertHop(hop.start, *t, *hop.rate));
    }
    return sum;
}

// The {"num": rate, "den": 1} record of a whole rate, or absent when the rate
// does not fit a signed 32-bit numerator.
std::optional<AnyDict> wholeRate(std::int64_t rate) {
    if (rate < std::numeric_limits<std::int32_t>::min() || rate > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return Walker::rationalRecord(aafv::Rational{static_cast<std::int32_t>(rate), 1});
}

// The kind of essence a descriptor describes: "PCM", "WAVE", "AIFC", "UNK"
// for any other sound descriptor, or null for a descriptor of anything else.
const char *soundKind(EssenceDescriptor &descriptor) {
    if (isExactly<PCMDescriptor>(descriptor))
        return "PCM";
    if (isExactly<WAVEDescriptor>(descriptor))
        return "WAVE";
    if (isExactly<AIFCDescriptor>(descriptor))
        return "AIFC";
    // This cast accepts every class derived from SoundDescriptor, so it has to come after the
    // exact tests. Placed first, it would report a PCMDescriptor as "UNK".
    if (dynamic_cast<SoundDescriptor *>(&descriptor))
        return "UNK";
    return nullptr;
}

// A file that holds picture and sound is described by a MultipleDescriptor
// with one descriptor per kind of essence (2997fps-DFTC.aaf: a CDCI and a PCM
// descriptor); its first sound descriptor describes the audio. Any other
// descriptor is itself.
std::shared_ptr<EssenceDescriptor> soundDescriptor(const std::shared_ptr<EssenceDescriptor> &descriptor) {
    if (!isExactly<MultipleDescriptor>(*descriptor))
        return descriptor;
    for (auto &inner : static_cast<MultipleDescriptor &>(*descriptor).fileDescriptors())
        if (soundKind(*inner))
            return inner;
    // Without a sound descriptor inside, the MultipleDescriptor itself is returned, never null.
    // The caller may therefore dereference the result, and soundKind decides whether it is audio.
    return descriptor;
}

// Does nothing when the document has no diagnostics sink. The entry is filed under the storage
// path of the SourceMob; a null kind leaves the "kind" key out instead of storing an empty one.
void recordDescriptionDiagnostic(AAFDocument &document, const std::string &code, SourceMob &source,
                                 MasterMob &master, const std::string &message, const char *kind) {
    auto sink = document.diagnostics();
    if (!sink)
        return;
    DiagnosticDetail detail{{"source_mob_id", mobHexOrEmpty(source)},
                            {"master_name", master.name().value_or(std::string())}};
    if (kind)
        detail["kind"] = kind;
    sink->record(code, source.storagePath(), message, std::move(detail));
}

} // namespace

// A null set means no filter, so every MasterMob is examined; an empty set selects none. With a
// filter, a MasterMob whose ID is missing or has no canonical hex is skipped, since it cannot be
// matched.
void Walker::collectEssences(const std::unordered_set<std::string> *usedMasterMobHexes) {
    if (!document)
        return;
    for (const auto &master : document->masterMobs()) {
        if (usedMasterMobHexes) {
            auto id = master->mobID();
            auto hex = id ? canonicalMobIDHex(id->urn()) : std::nullopt;
            if (!hex || !usedMasterMobHexes->count(*hex))
                continue;
        }
        // Slots are handled one by one, so a MasterMob with two sound slots can yield two records
        // that differ in master_mob_slot_id.
        for (const auto &slot : master->slots())
            if (isSoundSegment(slot->segment().get()))
                essenceRecord(*master, *slot);
    }
}

// Goes from the master slot's first source clip to its SourceMob and that mob's sound descriptor,
// then gathers the facts and registers one record. The descriptor's own properties come first, and
// the Summary head fills only what they left at zero. Slots without a clip, without an exact
// SourceMob or without a sound descriptor are dropped silently; a SourceMob with no descriptor at
// all is dropped with a diagnostic.
void Walker::essenceRecord(MasterMob &master, MobSlot &slot) {
    auto segment = slot.segment();
    auto clip = firstSourceClip(segment.get(), 0);
    if (!clip)
        return;
    auto sourceAny = clip->sourceMob();
    if (!sourceAny || !isExactly<SourceMob>(*sourceAny))
        return;
    auto &source = static_cast<SourceMob &>(*sourceAny);
    const auto sourceDescriptor = source.essenceDescription();
    if (!sourceDescriptor) {
        recordDescriptionDiagnostic(*document, "source.description_missing", source, master,
                                    "used SourceMob has no EssenceDescriptor; essence omitted", nullptr);
        return;
    }
    const auto descriptor = soundDescriptor(sourceDescriptor);
    const char *kind = soundKind(*descriptor);
    if (!kind)
        return;
    const std::string type = kind;

    // Rate and length from the descriptor itself.
    std::optional<AnyDict> rateRecord;
    // Zero stands for "not known" in these four values. fillFromHead relies on that for rate,
    // sample size and channels; the length has no second source and stays zero when the descriptor
    // is not a FileDescriptor.
    std::int64_t rateHz = 0, lengthSamples = 0, sampleSize = 0, channels = 0;
    if (auto *file = dynamic_cast<FileDescriptor *>(descriptor.get())) {
        rateRecord = rationalRecord(file->sampleRate());
        if (rateRecord) {
            const std::int64_t num = rateRecord->find("num")->asInt()->value;
            const std::int64_t den = rateRecord->find("den")->asInt()->value;
            // Integer division drops the fraction, so 30000/1001 gives 29, while 48000/1 gives
            // 48000. A denominator of zero or less gives 0, which lets the rate in a WAVE or AIFC
            // Summary take over.
            rateHz = den >= 2 ? num / den : den == 1 ? num : 0;
        }
        lengthSamples = file->length();
    }
    if (auto *sound = dynamic_cast<SoundDescriptor *>(descriptor.get())) {
        // An absent property and a stored zero are merged here, so both can be filled from the
        // Summary head later.
        sampleSize = sound->quantizationBits().value_or(0);
        channels = sound->channels().value_or(0);
    }

    // Facts that only the media-file head in the Summary gives.
    bool isFloat = false, hasBext = false;
    std::optional<std::int64_t> originSamples;
    // Fills gaps only: a descriptor rate of 48000 is kept even if the head says 44100. When the
    // rate is taken from the head, the rational record is replaced with it, so the two rate fields
    // in the result describe the same rate.
    auto fillFromHead = [&](std::int64_t headChannels, std::int64_t headSampleSize, std::int64_t headRate) {
        if (channels == 0)
            channels = headChannels;
        if (sampleSize == 0)
            sampleSize = headSampleSize;
        if (rateHz == 0) {
            rateHz = headRate;
            // WAVE rates are unsigned 32-bit and AIFF rates come from an
            // 80-bit float: a rate beyond a signed 32-bit numerator has no
            // rational record.
            rateRecord = wholeRate(headRate);
        }
    };
    if (type == "WAVE") {
        if (auto bytes = summaryBytes(*descriptor, 0x3801)) {
            if (auto facts = parseRIFFFormat(*bytes)) {
                fillFromHead(facts->channels, facts->bitsPerSample, facts->sampleRate);
                isFloat = isFloatWaveFormatTag(facts->formatTag);
            } else {
                recordDescriptionDiagnostic(*document, "source.description_unreadable", source, master,
                                            "WAVE Summary is present but does not parse as RIFF fmt", "WAVE");
            }
            // The bext chunk is looked up whether or not the fmt part parsed, so a Summary that
            // caused the diagnostic above can still supply the origin.
            hasBext = containsBext(*bytes);
            originSamples = bextTimeReference(*bytes);
        }
    } else if (type == "AIFC") {
        if (auto bytes = summaryBytes(*descriptor, 0x3101)) {
            if (auto facts = parseAIFFCommon(*bytes)) {
                fillFromHead(facts->channels, facts->sampleSize, facts->sampleRate);
                // With no compression type in the COMM data, the essence is reported as not float.
                isFloat = facts->compressionType && isFloatAIFCCompressionType(*facts->compressionType);
            } else {
                recordDescriptionDiagnostic(*document, "source.description_unreadable", source, master,
                                            "AIFC Summary is present but does not parse as AIFF COMM", "AIFC");
            }
        }
    } else if (type == "PCM") {
        // No Summary is read for PCM, so the sample size alone decides: 32 bits sets the flag, 16
        // or 24 does not.
        isFloat = sampleSize == 32;
    }

    // A SourceMob without an ID cannot be looked up among the embedded ones and counts as not
    // embedded. That also makes the chain walk below look for its physical source.
    auto sourceID = source.mobID();
    const bool isEmbedded = sourceID && embeddedSourceMobIDs().count(*sourceID) > 0;

    // The sound descriptor inside a MultipleDescriptor may leave the file's
    // location to the MultipleDescriptor.
    AnyValue originalPath = AnyValue::null();
    // The locators of the chosen sound descriptor win, and only the first one is used. The outer
    // descriptor is asked only if the inner list is empty and the two are different objects.
    auto locators = descriptor->locators();
    if (locators.empty() && descriptor != sourceDescriptor)
        locators = sourceDescriptor->locators();
    if (!locators.empty())
        originalPath = textOrNull(locators.front()->urlString());

    // The walk starts at the slot the clip names. For embedded essence the last argument is false,
    // so a timecode can be found but physical_source stays null.
    auto [timecode, physical] = physicalSourceRecord(source, clip->sourceMobSlotID(), !isEmbedded);

    auto masterName = textOrNull(master.name());
    AnyList comments;
    for (auto &c : userCommentRecords(master))
        comments.push_back(AnyValue::dict(std::move(c)));

    AnyDict r;
    r.reserve(24);
    r.set("name", masterName);
    r.set("unique_name", masterName);
    r.set("original_file_path", originalPath);
    r.set("usable_file_path", AnyValue::null());
    r.set("is_embedded", AnyValue::boolean(isEmbedded));
    r.set("is_float", AnyValue::boolean(isFloat));
    r.set("type", AnyValue::text(type));
    r.set("source_mob_id", recordOrNull(mobIDRecord(sourceID)));
    r.set("master_mob_id", recordOrNull(mobIDRecord(master.mobID())));
    r.set("sample_rate_hz", AnyValue::integer(rateHz));
    r.set("sample_rate_rational", recordOrNull(rateRecord));
    r.set("sample_size_bits", AnyValue::integer(sampleSize));
    r.set("channel_count", AnyValue::integer(channels));
    r.set("length_samples_per_channel", AnyValue::integer(lengthSamples));
    r.set("source_mob_slot_id", AnyValue::integer(clip->sourceMobSlotID()));
    r.set("master_mob_slot_id", AnyValue::integer(slot.slotID()));
    // Defaults for a slot that is not a TimelineMobSlot; the branch at the end overwrites both.
    r.set("source_mob_slot_edit_rate", AnyValue::null());
    r.set("source_mob_slot_origin_edit_units", AnyValue::integer(0));
    r.set("source_origin_samples", originSamples ? AnyValue::integer(*originSamples) : AnyValue::null());
    r.set("has_bext", AnyValue::boolean(hasBext));
    r.set("user_comments", AnyValue::list(std::move(comments)));
    r.set("source_timecode", recordOrNull(std::move(timecode)));
    r.set("physical_source", recordOrNull(std::move(physical)));
    // Edit rate and origin are read from the MasterMob's slot that was passed in, not from a slot
    // of the SourceMob.
    if (isExactly<TimelineMobSlot>(slot)) {
        auto &timeline = static_cast<TimelineMobSlot &>(slot);
        r.set("source_mob_slot_edit_rate", recordOrNull(rationalRecord(timeline.editRate())));
        r.set("source_mob_slot_origin_edit_units", AnyValue::integer(timeline.origin()));
    }
    registerEssence(std::move(r));
}

// Walks from mob to mob through source clips, looking for the nearest Timecode and, if follow is
// set, for a mob with a descriptor that is not a FileDescriptor. The two searches share one walk
// but end independently, so either half of the returned pair can be absent.
std::pair<std::optional<AnyDict>, std::optional<AnyDict>>
Walker::physicalSourceRecord(SourceMob &sourceMob, std::uint32_t slotID, bool follow) {
    // Objects live as long as the document, so plain pointers stay valid.
    Mob *p = &sourceMob;
    std::shared_ptr<Mob> holder;
    std::uint32_t a = slotID;
    int h = 0;
    std::vector<Hop> hops;
    std::unordered_set<MobID> visited;
    std::optional<AnyDict> timecode;
    SourceMob *physical = nullptr;

    while (p) {
        // Meeting a mob a second time ends the walk, and whatever was found up to then is still
        // returned.
        if (auto id = p->mobID()) {
            if (!visited.insert(*id).second)
                break;
        }
        // The starting mob describes the file itself, hence h > 0. If the walk goes on past a
        // match because no timecode has been found yet, a deeper match replaces this one.
        if (follow && h > 0 && isExactly<SourceMob>(*p)) {
            auto descriptor = static_cast<SourceMob &>(*p).essenceDescription();
            if (descriptor && !dynamic_cast<FileDescriptor *>(descriptor.get()))
                physical = static_cast<SourceMob *>(p);
        }
        // The first mob with a Timecode settles the matter, and deeper mobs are not searched for
        // another. All slots of the mob are tried in order, not just the slot the chain passes
        // through.
        if (!timecode) {
            for (const auto &slot : p->slots()) {
                std::shared_ptr<Timecode> tc;
                for (const auto &component : slotComponents(*slot))
                    if (isExactly<Timecode>(*component)) {
                        tc = std::static_pointer_cast<Timecode>(component);
                        break;
                    }
                if (!tc)
                    continue;
                auto rate = timelineRate(*slot);
                AnyDict t;
                t.set("start_edit_units", AnyValue::integer(tc->start()));
                t.set("fps", AnyValue::integer(tc->fps()));
                t.set("is_drop_frame", AnyValue::boolean(tc->drop()));
                t.set("edit_rate", recordOrNull(rationalRecord(rate)));
                // At this point hops holds the steps that led to this mob, so the offset is 0 for
                // a timecode on the starting mob. One hop of 48000 at 48000/1 to a timecode slot
                // at 25/1 gives an offset of 25.
                t.set("source_offset_edit_units", AnyValue::integer(convertedHopSum(hops, rate)));
                timecode = std::move(t);
                break;
            }
            // A timecode alone ends the walk only when no physical source is wanted. A physical
            // source alone does not end it, because deeper mobs may still hold the timecode.
            if (timecode && (!follow || physical))
                break;
        } else if (!follow || physical) {
            break;
        }
        // One hop down the chain through the slot the reference names.
        std::shared_ptr<MobSlot> next;
        for (const auto &slot : p->slots())
            if (slot->slotID() == a) {
                next = slot;
                break;
            }
        // There is no fallback to another slot here: a reference to a slot that does not exist
        // ends the chain.
        if (!next)
            break;
        auto clip = firstSourceClip(next->segment().get(), 0);
        if (!clip)
            break;
        // The rate has to come from the slot being left, since the clip's start is counted in that
        // slot's units. It is stored before p moves on to the next mob.
        hops.push_back(Hop{clip->startTime(), timelineRate(*next)});
        holder = clip->sourceMob();
        p = holder.get();
        a = clip->sourceMobSlotID();
        if (!p)
            break;
        if (++h >= maxSourceChainMobs)
            break;
    }

    if (!physical)
        return {std::move(timecode), std::nullopt};
    auto physicalID = physical->mobID();
    // Records are cached by mob ID, so essences from the same tape get copies of one record. A mob
    // without an ID cannot be a key, and its record is built anew each time.
    if (physicalID) {
        auto it = physicalSourceByMobID.find(*physicalID);
        if (it != physicalSourceByMobID.end())
            return {std::move(timecode), it->second};
    }
    AnyDict record;
    record.set("mob_id", recordOrNull(mobIDRecord(physicalID)));
    record.set("name", textOrNull(physical->name()));
    record.set("descriptor", physicalDescriptorKind(physical->essenceDescription().get()));
    if (physicalID)
        physicalSourceByMobID[*physicalID] = record;
    return {std::move(timecode), std::move(record)};
}

// The exact tests come first so that tape and import keep their own names; any other class derived
// from PhysicalDescriptor is grouped under the general name. Everything else is reported by its
// class name, and null gives a null value.
AnyValue Walker::physicalDescriptorKind(AAFObject *descriptor) {
    if (!descriptor)
        return AnyValue::null();
    if (isExactly<TapeDescriptor>(*descriptor))
        return AnyValue::text("TapeDescriptor");
    if (isExactly<ImportDescriptor>(*descriptor))
        return AnyValue::text("ImportDescriptor");
    if (dynamic_cast<PhysicalDescriptor *>(descriptor))
        return AnyValue::text("PhysicalDescriptor");
    return AnyValue::text(descriptor->className());
}

// Every tagged value yields a record, even if its value cannot be shown as text; "value" is then
// null, so the comment's name is not lost.
std::vector<AnyDict> Walker::userCommentRecords(Mob &mob) {
    std::vector<AnyDict> out;
    for (const auto &tagged : mob.userComments()) {
        AnyDict c;
        c.set("name", textOrNull(tagged->name()));
        AnyValue value = AnyValue::null();
        if (auto v = tagged->value()) {
            const auto *text = v->get<aafv::UTF16String>();
            // Empty text is not stored as it is: the integer reading is tried next, and the value
            // stays null if that fails too. Integers are stored as text, so 5 becomes "5".
            if (text && !text->text.empty())
                value = AnyValue::text(text->text);
            else if (auto n = int64Value(*v))
                value = AnyValue::text(std::to_string(*n));
        }
        c.set("value", std::move(value));
        out.push_back(std::move(c));
    }
    return out;
}

} // namespace corvane
