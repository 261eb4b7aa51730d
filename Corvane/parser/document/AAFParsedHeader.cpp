/*
 * Reads and writes the file header, the identifications, the user comments and the diagnostics of
 * the parse. Most records here have a constant field table behind their own decode and encode
 * members. The diagnostic belongs to the diagnostics sink and has its table reached through
 * template specializations instead, which also do the work around the fields: building the
 * decoder, and opening and closing the JSON object.
 */
#include "Corvane/parser/document/AAFParsedHeader.h"

#include "Corvane/parser/document/ParsedRecordCoding.h"

namespace corvane {

const auto kHeaderVersionFields = [] {
    using R = AAFParsedHeaderVersion;
    return RecordFields{
        field("major", &R::major),
        field("minor", &R::minor),
    };
}();

AAFParsedHeaderVersion AAFParsedHeaderVersion::decode(const DictionaryDecoder &d) {
    return kHeaderVersionFields.decode(d);
}
void AAFParsedHeaderVersion::encode(RecordEncoder &e) const {
    kHeaderVersionFields.encode(*this, e);
}

// The version is a nested record with its own table above, while the object model version is a
// single integer; both may be absent independently.
const auto kHeaderInfoFields = [] {
    using R = AAFParsedHeaderInfo;
    return RecordFields{
        field("last_modified", &R::lastModified),
        field("version", &R::version),
        field("object_model_version", &R::objectModelVersion),
        field("operational_pattern", &R::operationalPattern),
    };
}();

AAFParsedHeaderInfo AAFParsedHeaderInfo::decode(const DictionaryDecoder &d) {
    return kHeaderInfoFields.decode(d);
}
void AAFParsedHeaderInfo::encode(RecordEncoder &e) const {
    kHeaderInfoFields.encode(*this, e);
}

// Every member is an optional string, the date and the identifiers included, so this table keeps
// their text without parsing it.
const auto kIdentificationFields = [] {
    using R = AAFParsedIdentification;
    return RecordFields{
        field("company_name", &R::companyName),
        field("product_name", &R::productName),
        field("product_version_string", &R::productVersionString),
        field("platform", &R::platform),
        field("date", &R::date),
        field("product_id", &R::productID),
        field("generation_auid", &R::generationAUID),
    };
}();

AAFParsedIdentification AAFParsedIdentification::decode(const DictionaryDecoder &d) {
    return kIdentificationFields.decode(d);
}
void AAFParsedIdentification::encode(RecordEncoder &e) const {
    kIdentificationFields.encode(*this, e);
}

const auto kUserCommentFields = [] {
    using R = AAFParsedUserComment;
    return RecordFields{
        field("name", &R::name),
        field("value", &R::value),
    };
}();

AAFParsedUserComment AAFParsedUserComment::decode(const DictionaryDecoder &d) {
    return kUserCommentFields.decode(d);
}
void AAFParsedUserComment::encode(RecordEncoder &e) const {
    kUserCommentFields.encode(*this, e);
}

const auto kDiagnosticFields = [] {
    using R = AAFParsedDiagnostic;
    return RecordFields{
        field("code", &R::code),       field("layer", &R::layer),   field("at", &R::at),
        field("message", &R::message), field("detail", &R::detail),
    };
}();

AAFParsedDiagnostic DictionaryCoding<AAFParsedDiagnostic>::decode(const AnyValue &node,
                                                                  const CodingPathLink &path) {
    // The specialization is given a bare node, so it builds the decoder itself; passing the path
    // on lets an error say where in the document the diagnostic stands.
    DictionaryDecoder d(node, path);
    return kDiagnosticFields.decode(d);
}

void RecordCoding<AAFParsedDiagnostic>::write(JSONWriter &w, const AAFParsedDiagnostic &diagnostic) {
    // The table writes only the fields, so the object has to be opened before and closed after it.
    // The encode members above likewise leave that to their caller.
    w.beginObject();
    RecordEncoder e(w);
    kDiagnosticFields.encode(diagnostic, e);
    w.endObject();
}

} // namespace corvane
