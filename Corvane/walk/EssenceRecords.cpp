// The essences the timeline uses: one record per Sound slot of each used
// MasterMob, with the audio facts of its file SourceMob, where the file was,
// whether it is embedded, its source timecode and the physical source (tape,
// import) at the end of its source chain.
#include "Corvane/walk/EssenceRecords.h"

#include "Corvane/storage/base/DiagnosticCodes.h"
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/storage/types/PropertyCatalog.h"
#include "Corvane/walk/EssenceSummary.h"
#include "Corvane/walk/SourceResolution.h"
#include "Corvane/walk/StandardDefinitions.h"
#include "Corvane/walk/WalkValues.h"

#include <limits>

namespace corvane {

namespace {

constexpr int maxSourceChainMobs = 32;

std::string mobHexOrEmpty(Mob &mob) {
    auto id = mob.mobID();
    if (!id)
        return {};
    return id->urnHex();
}

// The Summary property as bytes, or absent when it holds anything else.
std::optional<Bytes> summaryBytes(AAFObject &descriptor, std::uint16_t pid) {
    auto v = descriptor.value(pid);
    if (!v)
        return std::nullopt;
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
    if (isExactly<Sequence>(*segment))
        return static_cast<Sequence &>(*segment).components();
    return {segment};
}

struct Hop {
    std::int64_t start = 0;
    std::optional<aafv::Rational> rate;
};

// s * tn * rd / (rn * td), rounded half away from zero, in 64-bit wrapping
// arithmetic (products beyond 64 bits give an unspecified but defined value).
std::int64_t convertHop(std::int64_t s, const aafv::Rational &t, const aafv::Rational &r) {
    const std::int64_t numerator = wrappingMul(wrappingMul(s, t.numerator), r.denominator);
    const std::int64_t divisor = wrappingMul(r.numerator, t.denominator);
    if (divisor == 0)
        return s;
    const bool negative = (numerator < 0) != (divisor < 0);
    const std::uint64_t n = unsignedMagnitude(numerator), d = unsignedMagnitude(divisor);
    std::uint64_t q = n / d;
    const std::uint64_t rem = n % d;
    if (rem >= d - rem) // twice the remainder is at least the divisor
        ++q;
    return negative ? wrappingNeg(static_cast<std::int64_t>(q)) : static_cast<std::int64_t>(q);
}

std::int64_t convertedHopSum(const std::vector<Hop> &hops, const std::optional<aafv::Rational> &t) {
    std::int64_t sum = 0;
    for (const Hop &hop : hops) {
        if (hop.start == 0)
            continue;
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
    return rationalRecord(aafv::Rational{static_cast<std::int32_t>(rate), 1});
}

// The kinds of sound essence a descriptor can describe, and the name of each
// in the essence record's "type".
enum class SoundKind { pcm, wave, aifc, other };

const char *soundKindName(SoundKind kind) {
    switch (kind) {
    case SoundKind::pcm:
        return "PCM";
    case SoundKind::wave:
        return "WAVE";
    case SoundKind::aifc:
        return "AIFC";
    case SoundKind::other:
        return "UNK";
    }
    return "UNK";
}

// The kind of sound essence a descriptor describes ("other" for any other
// sound descriptor), or absent for a descriptor of anything else.
std::optional<SoundKind> soundKind(EssenceDescriptor &descriptor) {
    if (isExactly<PCMDescriptor>(descriptor))
        return SoundKind::pcm;
    if (isExactly<WAVEDescriptor>(descriptor))
        return SoundKind::wave;
    if (isExactly<AIFCDescriptor>(descriptor))
        return SoundKind::aifc;
    if (dynamic_cast<SoundDescriptor *>(&descriptor))
        return SoundKind::other;
    return std::nullopt;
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
    return descriptor;
}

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

// The audio facts of an essence: first what its descriptor states, then what
// the media file's head in the descriptor's Summary adds.
struct SoundFacts {
    std::optional<AnyDict> rateRecord;
    std::int64_t rateHz = 0;
    std::int64_t lengthSamples = 0;
    std::int64_t sampleSize = 0;
    std::int64_t channels = 0;
    bool isFloat = false;
    bool hasBext = false;
    std::optional<std::int64_t> originSamples;

    // The media file's head describes the media: its channel count, sample
    // size and rate replace what the descriptor states. Some editors write
    // their project rate into the descriptor of media at another rate
    // (DR_Mono_Clip_Positioning.aaf: 48000 over 44,100 Hz files); the
    // descriptor's length, counted at its own rate, is then converted to the
    // media's rate so that it keeps its duration. A descriptor rate that is
    // the media's rate pulled down or up by 1000/1001 (48000000/1001 over a
    // 48 kHz file) names the same sample clock played for picture at
    // another speed: its length counts the same samples and is kept. A head
    // field of 0 says nothing and leaves the descriptor's value, as does a
    // rate beyond a signed 32-bit numerator where the descriptor has a rate
    // of its own.
    void takeFromHead(std::int64_t headChannels, std::int64_t headSampleSize, std::int64_t headRate) {
        if (headChannels != 0)
            channels = headChannels;
        if (headSampleSize != 0)
            sampleSize = headSampleSize;
        if (headRate <= 0 || headRate == rateHz)
            return;
        if (rateHz != 0 && !isPulledRate(headRate)) {
            if (headRate > std::numeric_limits<std::int32_t>::max())
                return;
            auto converted = lengthAtRate(headRate);
            if (!converted)
                return; // a length that cannot be carried over keeps its own rate
            lengthSamples = *converted;
        }
        rateHz = headRate;
        // WAVE rates are unsigned 32-bit and AIFF rates come from an 80-bit
        // float: a rate beyond a signed 32-bit numerator has no rational record.
        rateRecord = wholeRate(headRate);
    }

    // Whether the descriptor's rate is `rate` × 1000/1001 or × 1001/1000
    // exactly.
    bool isPulledRate(std::int64_t rate) const {
        if (!rateRecord)
            return false;
        const std::int64_t num = rateRecord->find("num")->asInt()->value;
        const std::int64_t den = rateRecord->find("den")->asInt()->value;
        if (num <= 0 || den <= 0)
            return false;
        const __int128 r = static_cast<__int128>(rate) * den;
        return static_cast<__int128>(num) * 1001 == r * 1000 || static_cast<__int128>(num) * 1000 == r * 1001;
    }

    // The length, counted at the descriptor's rate, counted at `rate` instead
    // (rounded to the nearest sample), or absent when the descriptor's rate
    // is not a positive rational or the result does not fit.
    std::optional<std::int64_t> lengthAtRate(std::int64_t rate) const {
        if (!rateRecord)
            return std::nullopt;
        const std::int64_t num = rateRecord->find("num")->asInt()->value;
        const std::int64_t den = rateRecord->find("den")->asInt()->value;
        if (num <= 0 || den <= 0 || lengthSamples < 0)
            return std::nullopt;
        const __int128 scaled = static_cast<__int128>(lengthSamples) * rate * den;
        const __int128 rounded = (2 * scaled + num) / (2 * static_cast<__int128>(num));
        if (rounded > std::numeric_limits<std::int64_t>::max())
            return std::nullopt;
        return static_cast<std::int64_t>(rounded);
    }
};

SoundFacts descriptorSoundFacts(EssenceDescriptor &descriptor) {
    SoundFacts facts;
    if (auto *file = dynamic_cast<FileDescriptor *>(&descriptor)) {
        facts.rateRecord = rationalRecord(file->sampleRate());
        if (facts.rateRecord) {
            const std::int64_t num = facts.rateRecord->find("num")->asInt()->value;
            const std::int64_t den = facts.rateRecord->find("den")->asInt()->value;
            facts.rateHz = den >= 2 ? num / den : den == 1 ? num : 0;
        }
        facts.lengthSamples = file->length();
    }
    if (auto *sound = dynamic_cast<SoundDescriptor *>(&descriptor)) {
        facts.sampleSize = sound->quantizationBits().value_or(0);
        facts.channels = sound->channels().value_or(0);
    }
    return facts;
}

// What the media-file head in the Summary adds for each kind; the message of
// a head that does not parse (absent: it parsed, or there was none).
std::optional<std::string> addMediaHeadFacts(SoundKind kind, EssenceDescriptor &descriptor,
                                             SoundFacts &facts) {
    switch (kind) {
    case SoundKind::wave:
        if (auto bytes = summaryBytes(descriptor, property_ids::WAVEDescriptorSummary)) {
            std::optional<std::string> unreadable;
            if (auto head = parseRIFFFormat(*bytes)) {
                facts.takeFromHead(head->channels, head->bitsPerSample, head->sampleRate);
                facts.isFloat = isFloatWaveFormatTag(head->formatTag);
            } else {
                unreadable = "WAVE Summary is present but does not parse as RIFF fmt";
            }
            facts.hasBext = containsBext(*bytes);
            facts.originSamples = bextTimeReference(*bytes);
            return unreadable;
        }
        return std::nullopt;
    case SoundKind::aifc:
        if (auto bytes = summaryBytes(descriptor, property_ids::AIFCDescriptorSummary)) {
            if (auto head = parseAIFFCommon(*bytes)) {
                facts.takeFromHead(head->channels, head->sampleSize, head->sampleRate);
                facts.isFloat = head->compressionType && isFloatAIFCCompressionType(*head->compressionType);
                return std::nullopt;
            }
            return "AIFC Summary is present but does not parse as AIFF COMM";
        }
        return std::nullopt;
    case SoundKind::pcm:
        facts.isFloat = facts.sampleSize == 32;
        return std::nullopt;
    case SoundKind::other:
        return std::nullopt;
    }
    return std::nullopt;
}

// Where the file was: the first locator's URL. The sound descriptor inside a
// MultipleDescriptor may leave the file's location to the MultipleDescriptor.
AnyValue originalFilePath(EssenceDescriptor &descriptor, EssenceDescriptor &sourceDescriptor) {
    auto locators = descriptor.locators();
    if (locators.empty() && &descriptor != &sourceDescriptor)
        locators = sourceDescriptor.locators();
    if (locators.empty())
        return AnyValue::null();
    return textOrNull(locators.front()->urlString());
}

// The Timecode of the first slot of a mob that holds one, with the offset
// that the hops down the chain so far add up to at the slot's rate.
std::optional<AnyDict> timecodeRecord(Mob &mob, const std::vector<Hop> &hops) {
    for (const auto &slot : mob.slots()) {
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
        t.set("source_offset_edit_units", AnyValue::integer(convertedHopSum(hops, rate)));
        return t;
    }
    return std::nullopt;
}

// One hop down a source chain through the slot a reference names: the mob
// the slot's first clip plays (held, null when it names none), the slot it
// names there, and the hop's start and rate; absent at the end of the chain.
struct ChainStep {
    std::shared_ptr<Mob> mob;
    std::uint32_t slotID = 0;
    Hop hop;
};

std::optional<ChainStep> nextInChain(Mob &mob, std::uint32_t slotID) {
    std::shared_ptr<MobSlot> next;
    for (const auto &slot : mob.slots())
        if (slot->slotID() == slotID) {
            next = slot;
            break;
        }
    if (!next)
        return std::nullopt;
    auto clip = SourceResolution::firstSourceClip(next->segment().get(), 0);
    if (!clip)
        return std::nullopt;
    ChainStep step;
    step.hop = Hop{clip->startTime(), timelineRate(*next)};
    step.mob = clip->sourceMob();
    step.slotID = clip->sourceMobSlotID();
    return step;
}

// A source mob below the first that describes no file (a tape, an import).
bool describesPhysicalSource(Mob &mob) {
    if (!isExactly<SourceMob>(mob))
        return false;
    auto descriptor = static_cast<SourceMob &>(mob).essenceDescription();
    return descriptor && !dynamic_cast<FileDescriptor *>(descriptor.get());
}

// The record of a physical source, made once per mob and kept in the cache.
AnyDict physicalSourceSummary(SourceMob &physical, std::unordered_map<MobID, AnyDict> &cache) {
    auto physicalID = physical.mobID();
    if (physicalID) {
        auto it = cache.find(*physicalID);
        if (it != cache.end())
            return it->second;
    }
    AnyDict record;
    record.set("mob_id", recordOrNull(mobIDRecord(physicalID)));
    record.set("name", textOrNull(physical.name()));
    record.set("descriptor", EssenceRecords::physicalDescriptorKind(physical.essenceDescription().get()));
    if (physicalID)
        cache[*physicalID] = record;
    return record;
}

} // namespace

EssenceCatalog EssenceRecords::collect(const std::unordered_set<std::string> *usedMasterMobHexes) {
    EssenceCatalog catalog;
    if (!context_.document)
        return catalog;
    for (const auto &master : context_.document->masterMobs()) {
        if (usedMasterMobHexes) {
            auto id = master->mobID();
            const std::optional<std::string> *hex = id ? &context_.mobIDHex(*id) : nullptr;
            if (!hex || !*hex || !usedMasterMobHexes->count(**hex))
                continue;
        }
        for (const auto &slot : master->slots())
            if (isSoundSegment(slot->segment().get()))
                essenceRecord(*master, *slot, catalog);
    }
    return catalog;
}

void EssenceRecords::essenceRecord(MasterMob &master, MobSlot &slot, EssenceCatalog &catalog) {
    auto segment = slot.segment();
    auto clip = SourceResolution::firstSourceClip(segment.get(), 0);
    if (!clip)
        return;
    auto sourceAny = clip->sourceMob();
    if (!sourceAny || !isExactly<SourceMob>(*sourceAny))
        return;
    auto &source = static_cast<SourceMob &>(*sourceAny);
    const auto sourceDescriptor = source.essenceDescription();
    if (!sourceDescriptor) {
        recordDescriptionDiagnostic(*context_.document, diagnostic_codes::sourceDescriptionMissing, source,
                                    master, "used SourceMob has no EssenceDescriptor; essence omitted",
                                    nullptr);
        return;
    }
    const auto descriptor = soundDescriptor(sourceDescriptor);
    const auto kind = soundKind(*descriptor);
    if (!kind)
        return;
    const char *type = soundKindName(*kind);

    SoundFacts facts = descriptorSoundFacts(*descriptor);
    if (auto unreadable = addMediaHeadFacts(*kind, *descriptor, facts))
        recordDescriptionDiagnostic(*context_.document, diagnostic_codes::sourceDescriptionUnreadable, source,
                                    master, *unreadable, type);

    auto sourceID = source.mobID();
    const bool isEmbedded = sourceID && context_.embeddedSourceMobIDs().count(*sourceID) > 0;
    AnyValue originalPath = originalFilePath(*descriptor, *sourceDescriptor);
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
    r.set("is_float", AnyValue::boolean(facts.isFloat));
    r.set("type", AnyValue::text(type));
    r.set("source_mob_id", context_.mobIDNode(sourceID));
    r.set("master_mob_id", context_.mobIDNode(master.mobID()));
    r.set("sample_rate_hz", AnyValue::integer(facts.rateHz));
    r.set("sample_rate_rational", recordOrNull(facts.rateRecord));
    r.set("sample_size_bits", AnyValue::integer(facts.sampleSize));
    r.set("channel_count", AnyValue::integer(facts.channels));
    r.set("length_samples_per_channel", AnyValue::integer(facts.lengthSamples));
    r.set("source_mob_slot_id", AnyValue::integer(clip->sourceMobSlotID()));
    r.set("master_mob_slot_id", AnyValue::integer(slot.slotID()));
    r.set("source_mob_slot_edit_rate", AnyValue::null());
    r.set("source_mob_slot_origin_edit_units", AnyValue::integer(0));
    r.set("source_origin_samples",
          facts.originSamples ? AnyValue::integer(*facts.originSamples) : AnyValue::null());
    r.set("has_bext", AnyValue::boolean(facts.hasBext));
    r.set("user_comments", AnyValue::list(std::move(comments)));
    r.set("source_timecode", recordOrNull(std::move(timecode)));
    r.set("physical_source", recordOrNull(std::move(physical)));
    if (isExactly<TimelineMobSlot>(slot)) {
        auto &timeline = static_cast<TimelineMobSlot &>(slot);
        r.set("source_mob_slot_edit_rate", recordOrNull(rationalRecord(timeline.editRate())));
        r.set("source_mob_slot_origin_edit_units", AnyValue::integer(timeline.origin()));
    }
    catalog.add(std::move(r));
}

std::pair<std::optional<AnyDict>, std::optional<AnyDict>>
EssenceRecords::physicalSourceRecord(SourceMob &sourceMob, std::uint32_t slotID, bool follow) {
    // Down the chain from the file source mob: the first timecode met, and
    // (when following) the first mob that describes no file. The document
    // keeps what it loaded until the walk releases unused objects between
    // tracks, never within this chain, so the plain pointers stay valid.
    Mob *p = &sourceMob;
    std::shared_ptr<Mob> holder;
    std::uint32_t a = slotID;
    int h = 0;
    std::vector<Hop> hops;
    std::unordered_set<MobID> visited;
    std::optional<AnyDict> timecode;
    SourceMob *physical = nullptr;

    while (p) {
        if (auto id = p->mobID()) {
            if (!visited.insert(*id).second)
                break;
        }
        if (follow && h > 0 && describesPhysicalSource(*p))
            physical = static_cast<SourceMob *>(p);
        if (!timecode) {
            timecode = timecodeRecord(*p, hops);
            if (timecode && (!follow || physical))
                break;
        } else if (!follow || physical) {
            break;
        }
        auto step = nextInChain(*p, a);
        if (!step)
            break;
        hops.push_back(step->hop);
        holder = std::move(step->mob);
        p = holder.get();
        a = step->slotID;
        if (!p)
            break;
        if (++h >= maxSourceChainMobs)
            break;
    }
    if (!physical)
        return {std::move(timecode), std::nullopt};
    return {std::move(timecode), physicalSourceSummary(*physical, physicalSourceByMobID)};
}

AnyValue EssenceRecords::physicalDescriptorKind(AAFObject *descriptor) {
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

std::vector<AnyDict> EssenceRecords::userCommentRecords(Mob &mob) {
    std::vector<AnyDict> out;
    for (const auto &tagged : mob.userComments()) {
        AnyDict c;
        c.set("name", textOrNull(tagged->name()));
        AnyValue value = AnyValue::null();
        if (auto v = tagged->value()) {
            const auto *text = v->get<aafv::UTF16String>();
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
