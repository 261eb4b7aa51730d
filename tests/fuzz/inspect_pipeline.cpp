// The whole road of one read over arbitrary bytes: the container opened from
// memory, the document over it, the walk result dictionary and the decode into
// the parsed document, as the parser front runs them for a file. Every stage
// may refuse the input with its own error; none may crash, hang or exhaust
// memory.
#include "Corvane/parser/document/AAFParsedDocument.h"
#include "Corvane/parser/document/ParsedRecordCoding.h"
#include "Corvane/parser/front/AAFInspectionOutcome.h"
#include "Corvane/parser/front/WalkResultDictionary.h"
#include "Corvane/storage/base/CorvaneError.h"
#include "Corvane/storage/cfb/CompoundFile.h"
#include "Corvane/storage/model/AAFDocument.h"

#include <new>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // As the parser front decodes: shared records once for the whole read.
    SharedDecodeMemo sharedRecords;
    auto sink = std::make_shared<DiagnosticsSink>();
    std::shared_ptr<CompoundFile> cf;
    try {
        cf = CompoundFile::openBytes(ByteView(data, size), sink);
    } catch (const CorvaneError &) {
        return 0;
    }
    std::shared_ptr<AAFDocument> document = AAFDocument::create("fuzz.aaf", cf, sink);
    AnyValue walkResult = AnyValue::dict(buildWalkerDictionary(*document));
    const AnyDict &dict = *walkResult.asDict();
    const AnyValue *status = dict.find("parse_status");
    if (status && status->asText() && *status->asText() == "error") {
        (void)makeRecoveredFacts(dict, sink->entries());
        return 0;
    }
    try {
        (void)decodeTree<AAFParsedDocument>(walkResult);
    } catch (const CorvaneError &) {
        return 0;
    }
    (void)buildEssenceDataMap(dict, *document);
    return 0;
}
