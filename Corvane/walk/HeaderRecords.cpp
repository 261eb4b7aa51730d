// What the file says about itself: the applications that wrote it, the
// header's dates and versions, and the media it links to that no clip of the
// chosen timeline uses.
#include "Corvane/walk/HeaderRecords.h"
#include "Corvane/storage/base/ISODateTime.h"
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/storage/types/PropertyCatalog.h"

namespace corvane {

namespace {

// Gives null for a missing id, so callers can set the key either way and the record keeps its
// shape.
AnyValue auidTextOrNull(const std::optional<AUID> &auid) {
    return auid ? AnyValue::text(auid->description()) : AnyValue::null();
}

} // namespace

std::optional<std::string> HeaderRecords::isoDateString(const std::optional<AAFInstant> &date) {
    if (!date)
        return std::nullopt;
    // Whole seconds: the fraction is dropped (an instant keeps it separately).
    return isoDateTimeUTC(std::chrono::sys_seconds{std::chrono::seconds{date->seconds}});
}

// Each key is set even when the file states no value; a missing date or id becomes null instead of
// leaving its key out.
AnyDict HeaderRecords::identificationRecord(Identification &identification) {
    AnyDict r;
    r.set("company_name", textOrNull(identification.companyName()));
    r.set("product_name", textOrNull(identification.productName()));
    r.set("product_version_string", textOrNull(identification.productVersionString()));
    r.set("platform", textOrNull(identification.platform()));
    auto date = isoDateString(identification.date());
    r.set("date", date ? AnyValue::text(*date) : AnyValue::null());
    r.set("product_id", auidTextOrNull(identification.productID()));
    r.set("generation_auid", auidTextOrNull(identification.generationAUID()));
    return r;
}

// One record per identification, in the order the header lists them. A document without a header
// gives an empty list, not an error.
std::vector<AnyDict> HeaderRecords::identificationRecords(AAFDocument &document) {
    std::vector<AnyDict> out;
    if (auto header = documentHeader(document))
        for (const auto &identification : header->identifications())
            out.push_back(identificationRecord(*identification));
    return out;
}

// An absent result means that the document has no header at all. A header that merely lacks a
// date, version, pattern or model version still gives a record, with null in those places.
std::optional<AnyDict> HeaderRecords::headerRecord(AAFDocument &document) {
    auto header = documentHeader(document);
    if (!header)
        return std::nullopt;
    AnyDict r;
    auto lastModified = isoDateString(header->lastModified());
    r.set("last_modified", lastModified ? AnyValue::text(*lastModified) : AnyValue::null());
    // Stays null unless the property is present and decoded as a VersionType; a value of another
    // type is not converted.
    AnyValue version = AnyValue::null();
    if (auto v = header->value(property_ids::HeaderVersion))
        if (auto *vt = v->get<aafv::VersionType>()) {
            AnyDict d;
            d.set("major", AnyValue::integer(vt->major));
            d.set("minor", AnyValue::integer(vt->minor));
            version = AnyValue::dict(std::move(d));
        }
    r.set("version", std::move(version));
    auto omv = header->objectModelVersion();
    r.set("object_model_version", omv ? AnyValue::integer(*omv) : AnyValue::null());
    r.set("operational_pattern", auidTextOrNull(header->operationalPattern()));
    return r;
}

// Collects the hex ids that linkedSources takes as its used set. An essence whose source_mob_id is
// missing, is not a dictionary or has no text under hex adds nothing, and several essences of one
// mob collapse into one entry.
std::unordered_set<std::string> HeaderRecords::usedSourceMobHexes(const std::vector<AnyDict> &essences) {
    std::unordered_set<std::string> out;
    for (const AnyDict &essence : essences) {
        const AnyValue *id = essence.find("source_mob_id");
        if (!id || !id->asDict())
            continue;
        if (const AnyValue *hex = id->asDict()->find("hex"); hex && hex->asText())
            out.insert(*hex->asText());
    }
    return out;
}

// The descriptor itself comes first, followed by its children if it is exactly a
// MultipleDescriptor; children are not expanded further. The order matters, because linkedSources
// takes the first locator path and the first sound descriptor it meets. shared_from_this needs the
// descriptor to be owned by a shared_ptr already.
std::vector<std::shared_ptr<EssenceDescriptor>> HeaderRecords::descriptorList(FileDescriptor &descriptor) {
    std::vector<std::shared_ptr<EssenceDescriptor>> out;
    out.push_back(std::static_pointer_cast<EssenceDescriptor>(descriptor.shared_from_this()));
    if (isExactly<MultipleDescriptor>(descriptor))
        for (auto &d : static_cast<MultipleDescriptor &>(descriptor).fileDescriptors())
            out.push_back(std::move(d));
    return out;
}

std::string
HeaderRecords::linkedSourceKind(const std::vector<std::shared_ptr<EssenceDescriptor>> &descriptors) {
    // Two full passes let an image descriptor win wherever it stands: a list of sound then image
    // is "video", not "audio".
    for (const auto &d : descriptors)
        if (dynamic_cast<DigitalImageDescriptor *>(d.get()))
            return "video";
    for (const auto &d : descriptors)
        if (dynamic_cast<SoundDescriptor *>(d.get()) || isExactly<WAVEDescriptor>(*d) ||
            isExactly<AIFCDescriptor>(*d))
            return "audio";
    return "unknown";
}

// Exact types are tested before the SoundDescriptor cast, which accepts subclasses too and would
// otherwise name a more specific sound descriptor just "Sound". Types matched by no test fall back
// to their class name.
std::string HeaderRecords::containerName(EssenceDescriptor &descriptor) {
    if (isExactly<MultipleDescriptor>(descriptor))
        return "MultipleDescriptor";
    if (isExactly<WAVEDescriptor>(descriptor))
        return "WAVE";
    if (isExactly<AIFCDescriptor>(descriptor))
        return "AIFC";
    if (isExactly<PCMDescriptor>(descriptor))
        return "PCM";
    if (isExactly<CDCIDescriptor>(descriptor))
        return "CDCI";
    if (isExactly<RGBADescriptor>(descriptor))
        return "RGBA";
    if (dynamic_cast<SoundDescriptor *>(&descriptor))
        return "Sound";
    return descriptor.className();
}

std::optional<AnyDict>
HeaderRecords::linkedVideoRecord(const std::vector<std::shared_ptr<EssenceDescriptor>> &descriptors) {
    // Borrowed from the list, which keeps the descriptor alive while the record is built. Only the
    // first image descriptor is described.
    DigitalImageDescriptor *image = nullptr;
    for (const auto &d : descriptors)
        if ((image = dynamic_cast<DigitalImageDescriptor *>(d.get())))
            break;
    if (!image)
        return std::nullopt;
    auto optionalInteger = [](const std::optional<std::int64_t> &v) {
        return v ? AnyValue::integer(*v) : AnyValue::null();
    };
    // The layout may arrive in three decoded forms. An EnumValue gives its label, or its number as
    // text when unlabelled (rawInt 1 becomes "1"); an ExtEnum counts only with a label; a plain
    // integer becomes text. Otherwise it stays null.
    AnyValue frameLayout = AnyValue::null();
    if (auto v = image->value(property_ids::DigitalImageDescriptorFrameLayout)) {
        if (auto *e = v->get<aafv::EnumValue>())
            frameLayout = AnyValue::text(e->label ? *e->label : std::to_string(e->rawInt));
        else if (auto *x = v->get<aafv::ExtEnum>(); x && x->label)
            frameLayout = AnyValue::text(*x->label);
        else if (auto n = int64Value(*v))
            frameLayout = AnyValue::text(std::to_string(*n));
    }
    AnyDict r;
    r.set("stored_width", optionalInteger(image->storedWidth()));
    r.set("stored_height", optionalInteger(image->storedHeight()));
    r.set("image_aspect_ratio", recordOrNull(rationalRecord(image->imageAspectRatio())));
    r.set("frame_layout", std::move(frameLayout));
    r.set("compression", auidTextOrNull(image->compression()));
    r.set("frame_rate", recordOrNull(rationalRecord(image->sampleRate())));
    return r;
}

// Lists source mobs that have a file descriptor and a non-empty locator URL and whose id is not in
// used. With a context the hex comes from its mobIDHex, otherwise from the id itself; both must be
// spelled like the entries of used for the comparison to work.
std::vector<AnyDict> HeaderRecords::linkedSources(AAFDocument &document,
                                                  const std::unordered_set<std::string> &used,
                                                  WalkContext *context) {
    std::vector<AnyDict> out;
    for (const auto &source : document.sourceMobs()) {
        auto descriptor = source->essenceDescription();
        auto *file = dynamic_cast<FileDescriptor *>(descriptor.get());
        if (!file)
            continue; // tape, import and other physical sources are never linked media
        const auto list = descriptorList(*file);
        std::optional<std::string> path;
        // The first non-empty URL wins, searching the outer descriptor before its children. The
        // second break is needed because the inner one leaves only the locator loop.
        for (const auto &d : list) {
            for (const auto &locator : d->locators())
                if (auto url = locator->urlString(); url && !url->empty()) {
                    path = std::move(url);
                    break;
                }
            if (path)
                break;
        }
        // Without a path there is nothing to link to, so the mob is left out.
        if (!path)
            continue;
        auto id = source->mobID();
        // A mob without an id cannot be matched against the used set, so it stays in the list with
        // whatever its descriptors tell.
        if (id) {
            const std::optional<std::string> hex =
                context ? context->mobIDHex(*id) : std::optional<std::string>(id->urnHex());
            if (hex && used.count(*hex))
                continue; // an essence already describes it
        }

        AnyValue rateHz = AnyValue::null(), sampleSize = AnyValue::null(), channels = AnyValue::null();
        // Audio figures come from the first SoundDescriptor alone, even if it lacks some of them;
        // later ones do not fill the gaps. With no such descriptor all three stay null.
        for (const auto &d : list) {
            auto *sound = dynamic_cast<SoundDescriptor *>(d.get());
            if (!sound)
                continue;
            if (auto bits = sound->quantizationBits())
                sampleSize = AnyValue::integer(*bits);
            if (auto count = sound->channels())
                channels = AnyValue::integer(*count);
            if (auto r = rationalRecord(sound->sampleRate())) {
                // The division drops the fraction: 48000/1 gives 48000 and 44100000/1001 gives
                // 44055. A zero denominator leaves the rate null.
                const std::int64_t num = r->find("num")->asInt()->value;
                const std::int64_t den = r->find("den")->asInt()->value;
                if (den != 0)
                    rateHz = AnyValue::integer(num / (den >= 2 ? den : 1));
            }
            break;
        }

        AnyDict r;
        r.set("source_mob_id", recordOrNull(mobIDRecord(id)));
        r.set("name", textOrNull(source->name()));
        r.set("kind", AnyValue::text(linkedSourceKind(list)));
        r.set("path", AnyValue::text(*path));
        // Names the outer descriptor, while kind looks through the whole list: a
        // MultipleDescriptor holding an image is kind "video" in container "MultipleDescriptor".
        r.set("container", AnyValue::text(containerName(*descriptor)));
        r.set("sample_rate_hz", std::move(rateHz));
        r.set("sample_size_bits", std::move(sampleSize));
        r.set("channel_count", std::move(channels));
        r.set("video", recordOrNull(linkedVideoRecord(list)));
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace corvane
