// Every real sample that has a composition walks into a tree that decodes
// into a parsed document, and the document writes back to text that decodes
// into the same text again.
#include "Corvane/parser/AAFParsedDocument.h"
#include "Corvane/parser/DetachedThread.h"
#include "Corvane/parser/ParsedRecordCoding.h"
#include "Corvane/parser/WalkResultDictionary.h"
#include "Corvane/storage/AAFDocument.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <future>

using namespace corvane;

namespace {

struct Outcome {
    bool opened = false;
    bool hasComposition = false;
    std::string decodeError; // empty when the document decoded
    std::string written, rewritten;
};

Outcome walkAndDecode(const std::string &path) {
    Outcome out;
    std::shared_ptr<AAFDocument> document;
    try {
        document = AAFDocument::open(path, std::make_shared<DiagnosticsSink>());
    } catch (const std::exception &) {
        return out; // files that do not open are the open-failure tests' business
    }
    out.opened = true;
    AnyValue tree = AnyValue::dict(buildWalkerDictionary(*document));
    const AnyValue *composition = tree.asDict()->find("composition");
    out.hasComposition = composition && composition->asDict();
    try {
        AAFParsedDocument parsed = decodeTree<AAFParsedDocument>(tree);
        out.written = encodeJSONText(parsed);
        out.rewritten = encodeJSONText(decodeJSONText<AAFParsedDocument>(out.written));
    } catch (const std::exception &e) {
        out.decodeError = e.what();
    }
    return out;
}

// The walk descends through nested compositions: it runs on a thread with a
// large stack, as the parser front runs it.
Outcome onParseThread(const std::string &path) {
    std::promise<Outcome> promise;
    auto future = promise.get_future();
    if (!startDetachedThread([&promise, path] { promise.set_value(walkAndDecode(path)); })) {
        ADD_FAILURE() << "no parse thread";
        return {};
    }
    return future.get();
}

} // namespace

TEST(ParsedDocumentCorpus, EveryCompositionDecodes) {
    if (velloc::test::samplesDir().empty())
        GTEST_SKIP() << "no samples folder";
    int opened = 0, withComposition = 0;
    for (const auto &file : velloc::test::sampleAAFFiles()) {
        SCOPED_TRACE(file.string());
        Outcome o = onParseThread(file.string());
        opened += o.opened;
        if (!o.opened || !o.hasComposition)
            continue;
        ++withComposition;
        EXPECT_EQ(o.decodeError, "");
        EXPECT_EQ(o.rewritten, o.written);
    }
    // Until the object model reads containers, no sample opens at all.
    if (opened == 0)
        GTEST_SKIP() << "no sample opens yet";
    EXPECT_GT(withComposition, 0);
}
