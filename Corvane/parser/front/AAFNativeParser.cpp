/*
 * Runs each parse on a detached thread and keeps at most one opened document for later essence
 * reads. inspect and parseDocument both go through parseIntoBox and registerIn, but the first
 * turns a failure into an outcome and the second into the future's exception. The threads share
 * the State, not the parser, and its mutex guards the cache. A token from a run works until the
 * next registration or until closeDocument.
 */
#include "Corvane/parser/front/AAFNativeParser.h"

#include "Corvane/parser/front/AAFParseRun.h"
#include "Corvane/parser/front/DetachedThread.h"
#include "Corvane/parser/front/EssenceStreamAccess.h"

#include <utility>

namespace corvane {

namespace {

AAFNativeParserError noDocumentFor(const AAFDocumentToken &token) {
    return AAFNativeParserError::openFailed("no document for token " + token.rawValue);
}

} // namespace

AAFNativeParser &AAFNativeParser::shared() {
    // Never destroyed: detached parse tasks may still register at exit.
    static AAFNativeParser *parser = new AAFNativeParser();
    return *parser;
}

AAFNativeParser::AAFNativeParser() : state_(std::make_shared<State>()) {}

AAFInspectionOutcome AAFNativeParser::inspectOnThisThread(const std::shared_ptr<State> &state,
                                                          const std::string &path) noexcept {
    try {
        ParseBox box;
        parseIntoBox(path, box);
        // Registration is passed in as a callback, so the document enters the cache only if the
        // classification calls for it; until then an earlier document stays usable.
        return makeInspectionOutcome(box, path,
                                     [&](std::shared_ptr<AAFDocument> document, AAFEssenceDataMap map) {
                                         return registerIn(*state, std::move(document), std::move(map), path);
                                     });
    } catch (const std::exception &e) {
        // Composing the message allocates and may itself throw; the inner catch then drops through
        // to the short literal at the end.
        try {
            return AAFInspectionOutcome::internalFailure("parse failed: " + errorDescription(e));
        } catch (...) {
        }
    } catch (...) {
    }
    // Short enough to need no allocation, for when memory ran out.
    return AAFInspectionOutcome::internalFailure("parse failed");
}

std::future<AAFInspectionOutcome> AAFNativeParser::inspect(const std::string &path) noexcept {
    try {
        auto promise = std::make_shared<std::promise<AAFInspectionOutcome>>();
        std::future<AAFInspectionOutcome> result = promise->get_future();
        // The task captures this copy and not the parser, so the mutex and the cache outlive a
        // parser destroyed during the run.
        std::shared_ptr<State> state = state_;
        bool started = startDetachedThread(
            [promise, state, path] { promise->set_value(inspectOnThisThread(state, path)); });
        // Without a thread no one else fulfils the promise, and dropping it unfulfilled would
        // store a broken_promise exception in the future, which inspect rules out.
        if (!started)
            promise->set_value(AAFInspectionOutcome::internalFailure("parse thread could not be started"));
        return result;
    } catch (...) {
    }
    // A fresh promise is used because the first may not exist or may be out of reach here; it is
    // fulfilled before its future is handed out, so the caller never waits.
    std::promise<AAFInspectionOutcome> failed;
    failed.set_value(AAFInspectionOutcome::internalFailure("parse failed"));
    return failed.get_future();
}

AAFNativeParseResult AAFNativeParser::runParse(const std::shared_ptr<State> &state, const std::string &path) {
    ParseBox box;
    parseIntoBox(path, box);
    // The error is checked first, so a box with both an error and a document throws and registers
    // nothing.
    if (box.error)
        throw *box.error;
    if (!box.document || !box.parsedDocument)
        throw AAFNativeParserError::openFailed("parse box returned no document and no error");
    AAFDocumentToken token =
        registerIn(*state, std::move(box.document), std::move(box.essenceDataByIndex), path);
    // Has to come before the return, which moves the parsed document and the token out.
    logParsed(path, token, box.parsedDocument->tracks.size(), box.parsedDocument->essences.size());
    return AAFNativeParseResult{std::move(*box.parsedDocument), std::move(token)};
}

std::future<AAFNativeParseResult> AAFNativeParser::parseDocument(const std::string &path) {
    auto promise = std::make_shared<std::promise<AAFNativeParseResult>>();
    std::future<AAFNativeParseResult> result = promise->get_future();
    std::shared_ptr<State> state = state_;
    bool started = startDetachedThread([promise, state, path] {
        try {
            promise->set_value(runParse(state, path));
        } catch (...) {
            // Carries the error to the thread that calls get(), which an exception on this thread
            // could not reach by itself.
            promise->set_exception(std::current_exception());
        }
    });
    if (!started)
        promise->set_exception(
            std::make_exception_ptr(AAFNativeParserError::openFailed("parse thread could not be started")));
    return result;
}

AAFDocumentToken AAFNativeParser::registerIn(State &state, std::shared_ptr<AAFDocument> document,
                                             AAFEssenceDataMap essenceDataByIndex, const std::string &path) {
    // Declared before the lock is taken, so that whatever is dropped here (the
    // evicted document, or this one when registering fails) is torn down,
    // unmapped and freed, only after the lock is released.
    CacheEntry pending{std::move(document), std::move(essenceDataByIndex)};
    std::unordered_map<AAFDocumentToken, CacheEntry> evicted;
    std::string suffix = sanitizeTokenBaseName(documentBaseName(path));
    AAFDocumentToken token;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        // The new number is stored only once the entry exists, so a throw on the way uses none up.
        // From 0, the first token starts with corvane-doc-1- and the next with corvane-doc-2-,
        // even for the same path, so an old token never matches a later document of this parser.
        std::int64_t counter = state.tokenCounter + 1;
        token = AAFDocumentToken("corvane-doc-" + std::to_string(counter) + "-" + suffix);
        std::unordered_map<AAFDocumentToken, CacheEntry> fresh;
        fresh.emplace(token, std::move(pending));
        // Nothing below throws: the cache and the counter change together.
        state.tokenCounter = counter;
        // After the two swaps the old entries sit in `evicted` and the new one is alone in the
        // cache; earlier tokens are unregistered from here on.
        evicted.swap(state.entries);
        state.entries.swap(fresh);
    }
    return token;
}

std::optional<std::int64_t> AAFNativeParser::essenceByteSize(const AAFDocumentToken &token,
                                                             std::int64_t essenceIndex) {
    // Held through the stream access as well, so no other thread can evict or close the document
    // during the query. In return, queries and registrations wait for one another.
    std::lock_guard<std::mutex> guard(state_->lock);
    auto entry = state_->entries.find(token);
    if (entry == state_->entries.end())
        throw noDocumentFor(token);
    auto essence = entry->second.essenceDataByIndex.find(essenceIndex);
    if (essence == entry->second.essenceDataByIndex.end() || !essence->second || !entry->second.document)
        return std::nullopt;
    return essenceStreamSize(*entry->second.document, *essence->second);
}

Bytes AAFNativeParser::readEssenceRange(const AAFDocumentToken &token, std::int64_t essenceIndex,
                                        std::uint64_t byteOffset, std::uint32_t byteCount) {
    std::lock_guard<std::mutex> guard(state_->lock);
    auto entry = state_->entries.find(token);
    if (entry == state_->entries.end())
        throw noDocumentFor(token);
    // Tested after the token lookup, so a read of zero bytes under an unregistered token still
    // throws.
    if (byteCount == 0)
        return {};
    auto essence = entry->second.essenceDataByIndex.find(essenceIndex);
    if (essence == entry->second.essenceDataByIndex.end() || !essence->second || !entry->second.document)
        return {};
    return readEssenceStream(*entry->second.document, *essence->second, byteOffset, byteCount);
}

void AAFNativeParser::closeDocument(const AAFDocumentToken &token) noexcept {
    CacheEntry closed;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        auto entry = state_->entries.find(token);
        if (entry == state_->entries.end())
            return;
        // Moving the contents out first leaves only an emptied entry for the erase to destroy
        // under the lock.
        closed = std::move(entry->second);
        state_->entries.erase(entry);
    }
    // `closed` is torn down here, outside the lock.
}

bool AAFNativeParser::_testingHasDocument(const AAFDocumentToken &token) const noexcept {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->entries.count(token) != 0;
}

} // namespace corvane
