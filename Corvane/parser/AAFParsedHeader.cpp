/*
 * Converts the header information, versions, identification, user comments and diagnostics between
 * records and ordered JSON. Four of the records have their own decode and encode, which the
 * generic coding templates call with a decoder or encoder already made. AAFParsedDiagnostic is
 * converted from outside, by specialisations of DictionaryCoding and RecordCoding that create the
 * decoder and encoder themselves.
 */
#include "Corvane/parser/AAFParsedHeader.h"

#include "Corvane/parser/ParsedRecordCoding.h"

namespace corvane {

AAFParsedHeaderVersion AAFParsedHeaderVersion::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedHeaderVersion r;
    c("major", r.major);
    c("minor", r.minor);
    return r;
}

void AAFParsedHeaderVersion::encode(RecordEncoder &e) const {
    e("major", major);
    e("minor", minor);
}

AAFParsedHeaderInfo AAFParsedHeaderInfo::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedHeaderInfo r;
    c("last_modified", r.lastModified);
    c("version", r.version);
    c("object_model_version", r.objectModelVersion);
    c("operational_pattern", r.operationalPattern);
    return r;
}

void AAFParsedHeaderInfo::encode(RecordEncoder &e) const {
    e("last_modified", lastModified);
    e("version", version);
    e("object_model_version", objectModelVersion);
    e("operational_pattern", operationalPattern);
}

AAFParsedIdentification AAFParsedIdentification::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedIdentification r;
    c("company_name", r.companyName);
    c("product_name", r.productName);
    c("product_version_string", r.productVersionString);
    c("platform", r.platform);
    c("date", r.date);
    c("product_id", r.productID);
    c("generation_auid", r.generationAUID);
    return r;
}

void AAFParsedIdentification::encode(RecordEncoder &e) const {
    e("company_name", companyName);
    e("product_name", productName);
    e("product_version_string", productVersionString);
    e("platform", platform);
    e("date", date);
    e("product_id", productID);
    e("generation_auid", generationAUID);
}

// The comment's name is stored as a value and not as a JSON key, so a list can hold two comments
// of the same name; as keys of one object, the second would replace the first.
AAFParsedUserComment AAFParsedUserComment::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedUserComment r;
    c("name", r.name);
    c("value", r.value);
    return r;
}

void AAFParsedUserComment::encode(RecordEncoder &e) const {
    e("name", name);
    e("value", value);
}

AAFParsedDiagnostic DictionaryCoding<AAFParsedDiagnostic>::decode(const AnyValue &node, const CodingPathLink &path) {
    DictionaryDecoder d(node, path);
    auto c = d.keyed();
    AAFParsedDiagnostic r;
    c("code", r.code);
    c("layer", r.layer);
    c("at", r.at);
    c("message", r.message);
    c("detail", r.detail);
    return r;
}

// encodeValue ends up here for a diagnostic, because this specialisation takes the place of the
// generic RecordCoding, which would call an encode member on the record.
nlohmann::ordered_json RecordCoding<AAFParsedDiagnostic>::encode(const AAFParsedDiagnostic &diagnostic) {
    RecordEncoder e;
    e("code", diagnostic.code);
    e("layer", diagnostic.layer);
    e("at", diagnostic.at);
    e("message", diagnostic.message);
    e("detail", diagnostic.detail);
    // take() moves the JSON out of the encoder, so it has to be the last use of e.
    return e.take();
}

} // namespace corvane
