// Every real sample that has a composition walks into a tree that decodes
// into a parsed document, and the document writes back to text that decodes
// into the same text again. The parse run, which decodes each track as soon
// as it is walked, gives the same document as decoding the whole tree.
#include "Corvane/parser/document/AAFParsedDocument.h"
#include "Corvane/parser/document/ParsedRecordCoding.h"
#include "Corvane/parser/front/AAFParseRun.h"
#include "Corvane/parser/front/DetachedThread.h"
#include "Corvane/parser/front/WalkResultDictionary.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/walk/EssenceCatalog.h"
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
    std::string whole, streamed; // both with the duration zeroed
};

std::string withoutDuration(AAFParsedDocument document) {
    document.parseDurationMs = 0;
    return encodeJSONText(document);
}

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
        out.whole = withoutDuration(std::move(parsed));
    } catch (const std::exception &e) {
        out.decodeError = e.what();
    }
    document.reset();
    ParseBox box;
    parseIntoBox(path, box);
    if (box.parsedDocument)
        out.streamed = withoutDuration(std::move(*box.parsedDocument));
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
        EXPECT_EQ(o.streamed, o.whole);
    }
    // With the samples there, none opening is a total regression, not a reason to skip.
    EXPECT_GT(opened, 0);
    EXPECT_GT(withComposition, 0);
}

namespace {

// Takes the first track it is offered and refuses the second.
class TakeOneSink final : public WalkedTrackSink {
  public:
    bool take(WalkedTrack &) override {
        offeredAfterEnd = offeredAfterEnd || ended > 0;
        return ++offered == 1;
    }
    void tracksOffered() override {
        ++ended;
        linkedBeforeEnd = linked;
    }
    void linkToEssences(const EssenceCatalog &essences) override {
        ++linked;
        essencesWhenLinked = essences.records.size();
    }
    int offered = 0, linked = 0, ended = 0, linkedBeforeEnd = 0;
    bool offeredAfterEnd = false;
    std::size_t essencesWhenLinked = 0;
};

} // namespace

// A refused track stays in the walk result with every track after it, linked
// as the walk links its own tracks; the sink hears once that the offers are
// over, before it is linked once, with the essences known.
TEST(ParsedDocumentCorpus, RefusedTracksStayInTheWalkResult) {
    if (velloc::test::samplesDir().empty())
        GTEST_SKIP() << "no samples folder";
    int exercised = 0;
    for (const auto &file : velloc::test::sampleAAFFiles()) {
        SCOPED_TRACE(file.string());
        std::shared_ptr<AAFDocument> document;
        try {
            document = AAFDocument::open(file.string(), std::make_shared<DiagnosticsSink>());
        } catch (const std::exception &) {
            continue;
        }
        const AnyDict whole = buildWalkerDictionary(*document);
        const AnyList *wholeTracks = whole.find("tracks")->asList();
        if (wholeTracks->size() < 2)
            continue;
        TakeOneSink sink;
        const AnyDict streamed = buildWalkerDictionary(*document, &sink);
        if (sink.offered == 0)
            continue; // files whose tracks are rearranged after the walk keep them all
        ++exercised;
        EXPECT_EQ(sink.offered, 2);
        EXPECT_EQ(sink.ended, 1);
        EXPECT_FALSE(sink.offeredAfterEnd);
        EXPECT_EQ(sink.linkedBeforeEnd, 0);
        EXPECT_EQ(sink.linked, 1);
        EXPECT_EQ(sink.essencesWhenLinked, whole.find("essences")->asList()->size());
        const AnyList &kept = *streamed.find("tracks")->asList();
        EXPECT_EQ(AnyValue::list(kept),
                  AnyValue::list(AnyList(wholeTracks->begin() + 1, wholeTracks->end())));
    }
    EXPECT_GT(exercised, 0);
}
