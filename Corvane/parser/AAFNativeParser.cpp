/*
 * Keeps a parsed document in a cache under a token and serves sizes and byte ranges of its
 * essence. Each registration replaces the cached content, so older tokens stop working: size and
 * read calls throw for them, while closeDocument ignores them. One mutex guards the counter and
 * the entries and is held through a whole read, so a document cannot be torn down in the middle of
 * one.
 */
#include "Corvane/parser/AAFNativeParser.h"

#include "Corvane/parser/EssenceStreamAccess.h"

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
        // Not stored yet: if building the token or the map throws with the counter at 2, it stays
        // at 2 and the next registration uses 3.
        std::int64_t counter = state.tokenCounter + 1;
        token = AAFDocumentToken("corvane-doc-" + std::to_string(counter) + "-" + suffix);
        std::unordered_map<AAFDocumentToken, CacheEntry> fresh;
        fresh.emplace(token, std::move(pending));
        // Nothing below throws: the cache and the counter change together.
        state.tokenCounter = counter;
        // The first swap hands the old entries to evicted and leaves the cache empty; the second
        // brings in the one new entry.
        evicted.swap(state.entries);
        state.entries.swap(fresh);
    }
    return token;
}

// An unknown token throws, while a known document without that essence gives nothing, so callers
// can tell the two apart.
std::optional<std::int64_t> AAFNativeParser::essenceByteSize(const AAFDocumentToken &token,
                                                             std::int64_t essenceIndex) {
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
    // Tested after the token lookup, so a read of zero bytes from a closed document still throws.
    if (byteCount == 0)
        return {};
    auto essence = entry->second.essenceDataByIndex.find(essenceIndex);
    if (essence == entry->second.essenceDataByIndex.end() || !essence->second || !entry->second.document)
        return {};
    return readEssenceStream(*entry->second.document, *essence->second, byteOffset, byteCount);
}

// Closing a token twice, or one that a later registration has replaced, does nothing.
void AAFNativeParser::closeDocument(const AAFDocumentToken &token) noexcept {
    CacheEntry closed;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        auto entry = state_->entries.find(token);
        if (entry == state_->entries.end())
            return;
        // Moved out first, so that the erase under the lock destroys just an emptied entry.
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
