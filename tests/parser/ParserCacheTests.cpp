// The parser's one-document cache: registration, replacement, closing, stale
// tokens, and the teardown of a dropped document outside the lock.
#include "Corvane/parser/front/AAFNativeParser.h"
#include "Corvane/parser/front/DetachedThread.h"
#include "support/ErrorCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <pthread.h>
#include <set>
#include <thread>
#include <vector>

namespace corvane {

// Fills a parser's cache by calling registerIn on its state directly, so the tests need no file on
// disk. The path serves the token text, and the braces leave the argument before it empty.
struct AAFNativeParserTestAccess {
    static AAFDocumentToken registerDocument(AAFNativeParser &parser, std::shared_ptr<AAFDocument> document,
                                             const std::string &path) {
        return AAFNativeParser::registerIn(*parser.state_, std::move(document), {}, path);
    }
};

} // namespace corvane

using namespace corvane;
using velloc::test::captureError;

namespace {

using Access = AAFNativeParserTestAccess;

// A stand-in document whose teardown runs `onTeardown`.
std::shared_ptr<AAFDocument> fakeDocument(std::function<void()> onTeardown = {}) {
    // The pointer is null, yet a shared_ptr built with a deleter still has an owner count and runs
    // that deleter when the last owner lets go. That makes the moment of teardown visible without
    // a real document. Such a document must not be dereferenced.
    return std::shared_ptr<AAFDocument>(nullptr, [onTeardown](AAFDocument *) {
        // Calling an empty std::function throws, and an exception leaving a deleter would end the
        // process, so the default argument has to be tested for first.
        if (onTeardown)
            onTeardown();
    });
}

// Runs f and compares the kind and full text of the captured error. The trace adds the token to a
// failure message, since several tests share this helper.
template <typename F> void expectNoDocumentError(F f, const std::string &token) {
    SCOPED_TRACE(token);
    if (auto e = captureError<AAFNativeParserError>(f)) {
        EXPECT_EQ(e->kind(), AAFNativeParserError::Kind::openFailed);
        EXPECT_EQ(e->description(), "Corvane-native parser open failed: no document for token " + token);
    }
}

} // namespace

TEST(ParserCache, RegistrationReplacesTheEarlierDocument) {
    AAFNativeParser parser;
    auto first = Access::registerDocument(parser, fakeDocument(), "/t/One.aaf");
    // The token joins the parser's registration count and the file name without folder or
    // extension: "/t/One.aaf" registered first gives 1 and "One".
    EXPECT_EQ(first.rawValue, "corvane-doc-1-One");
    EXPECT_TRUE(parser._testingHasDocument(first));

    auto second = Access::registerDocument(parser, fakeDocument(), "/t/Two.aaf");
    EXPECT_EQ(second.rawValue, "corvane-doc-2-Two");
    EXPECT_FALSE(parser._testingHasDocument(first));
    EXPECT_TRUE(parser._testingHasDocument(second));
    // The token is checked before the request itself. A read with zeros throughout still fails for
    // the replaced token, while the same read further down returns empty for the current one.
    expectNoDocumentError([&] { parser.essenceByteSize(first, 0); }, first.rawValue);
    expectNoDocumentError([&] { parser.readEssenceRange(first, 0, 0, 0); }, first.rawValue);

    // A registered document without that essence yields absent and empty, not errors.
    EXPECT_EQ(parser.essenceByteSize(second, 0), std::nullopt);
    EXPECT_TRUE(parser.readEssenceRange(second, 5, 0, 16).empty());
    EXPECT_TRUE(parser.readEssenceRange(second, 0, 0, 0).empty());
}

TEST(ParserCache, ClosingAStaleTokenKeepsTheCurrentDocument) {
    AAFNativeParser parser;
    auto first = Access::registerDocument(parser, fakeDocument(), "/t/a.aaf");
    // The same path is registered twice on purpose. The tokens still differ, corvane-doc-1-a and
    // corvane-doc-2-a, so closing the first cannot match the second.
    auto second = Access::registerDocument(parser, fakeDocument(), "/t/a.aaf");
    parser.closeDocument(first);
    // A token this parser did not issue is ignored just like a stale one, with no error.
    parser.closeDocument(AAFDocumentToken("corvane-doc-99-unknown"));
    EXPECT_TRUE(parser._testingHasDocument(second));
    parser.closeDocument(second);
    EXPECT_FALSE(parser._testingHasDocument(second));
    expectNoDocumentError([&] { parser.essenceByteSize(second, 0); }, second.rawValue);
    // The counter is never reset.
    EXPECT_EQ(Access::registerDocument(parser, fakeDocument(), "/t/a.aaf").rawValue, "corvane-doc-3-a");
}

TEST(ParserCache, ParsersAreIndependent) {
    AAFNativeParser one, two;
    auto a = Access::registerDocument(one, fakeDocument(), "/t/x.aaf");
    auto b = Access::registerDocument(two, fakeDocument(), "/t/x.aaf");
    // Each parser counts for itself, so equal tokens can name different documents. A token has
    // meaning only together with the parser that issued it.
    EXPECT_EQ(a, b); // both first registrations
    one.closeDocument(a);
    EXPECT_TRUE(two._testingHasDocument(b));
    EXPECT_EQ(&AAFNativeParser::shared(), &AAFNativeParser::shared());
}

// While a dropped document is torn down, another thread can still use the
// parser: the teardown does not hold the lock.
TEST(ParserCache, DroppedDocumentsAreTornDownOutsideTheLock) {
    AAFNativeParser parser;
    std::atomic<int> teardowns{0};
    std::atomic<int> blocked{0};
    // Runs inside the deleter, on the thread that drops the document. The question goes to a
    // second thread because that one would have to wait if the dropping thread still held the
    // lock.
    auto probe = [&] {
        teardowns++;
        auto answer =
            std::async(std::launch::async, [&] { return parser._testingHasDocument(AAFDocumentToken("x")); });
        // The time limit turns a held lock into a count that the test can check at the end.
        if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            blocked++;
        answer.wait();
    };
    auto first = Access::registerDocument(parser, fakeDocument(probe), "/t/a.aaf");
    // The probe uses the counters by reference, and they are destroyed before the parser, which is
    // declared ahead of them. Both documents must therefore be dropped within the test body: the
    // first by this eviction, the second by the last close.
    auto second = Access::registerDocument(parser, fakeDocument(probe), "/t/b.aaf"); // evicts first
    parser.closeDocument(first);                                                     // stale: nothing
    parser.closeDocument(second);                                                    // closes second
    // One teardown comes from the eviction, none from the stale close and one from the final
    // close.
    EXPECT_EQ(teardowns.load(), 2);
    EXPECT_EQ(blocked.load(), 0);
}

TEST(ParserCache, ConcurrentRegistrationsLeaveExactlyOneDocument) {
    AAFNativeParser parser;
    constexpr int threads = 8, perThread = 50;
    std::vector<std::thread> workers;
    // Sized before the threads start, so each worker appends to its own inner vector and the outer
    // one does not move. The workers capture t by value because the loop goes on changing it.
    std::vector<std::vector<AAFDocumentToken>> tokens(threads);
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                tokens[t].push_back(Access::registerDocument(parser, fakeDocument(), "/t/c.aaf"));
                // Another worker may register between the two calls, which makes this token stale.
                // The error has to be caught here, as an exception leaving a thread function ends
                // the process.
                try {
                    parser.essenceByteSize(tokens[t].back(), 0);
                } catch (const AAFNativeParserError &) {
                    // already replaced by another thread
                }
            }
        });
    // Joining comes before the tokens are read, so the workers' writes are complete and visible.
    for (auto &w : workers)
        w.join();
    int live = 0;
    std::set<std::string> distinct;
    for (auto &list : tokens)
        for (auto &token : list) {
            // The bool adds 0 or 1, so the sum counts the tokens that still name the cached
            // document.
            live += parser._testingHasDocument(token);
            distinct.insert(token.rawValue);
        }
    EXPECT_EQ(live, 1);
    // 8 threads with 50 registrations each must give 400 different tokens. The file name is the
    // same throughout, so the count alone keeps them apart.
    EXPECT_EQ(distinct.size(), std::size_t(threads * perThread));
}

TEST(DetachedThread, RunsWithALargeStack) {
    std::promise<std::size_t> stack;
    auto result = stack.get_future();
    // The assertion leaves the test if no thread started, because nobody would then fulfil the
    // promise and get() would wait forever.
    ASSERT_TRUE(startDetachedThread([&stack] {
        pthread_attr_t attr;
        std::size_t size = 0;
        // If the query fails, size stays 0 and is still handed over, so the test fails on the
        // comparison instead of hanging. A successful query fills attr, which then has to be
        // destroyed.
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &size);
            pthread_attr_destroy(&attr);
        }
        stack.set_value(size);
    }));
    // 8 << 20 is 8,388,608 bytes, or 8 MiB, and is a lower bound.
    EXPECT_GE(result.get(), std::size_t(8) << 20);
}
