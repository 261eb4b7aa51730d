// JSON text into a tree, the tree into a parsed document, the document back
// to text: never a crash; a document that decodes writes text that decodes
// to the same text again.
#include "Corvane/parser/document/AAFParsedDocument.h"
#include "Corvane/parser/document/ParsedRecordCoding.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    AnyValue tree;
    try {
        tree = AnyValue::fromJSON(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const CorvaneError &) {
        return 0;
    }
    (void)tree.toJSON();
    try {
        AAFParsedDocument doc = decodeTree<AAFParsedDocument>(tree);
        std::string once = encodeJSONText(doc);
        if (encodeJSONText(decodeJSONText<AAFParsedDocument>(once)) != once)
            std::abort();
    } catch (const DictionaryDecodingError &) {
    }
    return 0;
}
