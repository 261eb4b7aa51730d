#pragma once
// The library's public entry. One parser reads an AAF file on a thread of
// its own and keeps the opened document of its last readable run under
// a document token, for essence size and range queries, until it is closed or
// replaced.
//
// Asynchronous operations return a std::future: wait on it (get()) to await
// the result. The parse runs on a detached thread with a large stack; the
// future becomes ready once the run is classified and, when readable,
// registered. A future may be dropped unwaited; the run still completes and
// registers. The parser's state is shared with its running tasks, so a parser
// may be destroyed while runs are still going.
#include "Corvane/parser/document/AAFDocumentToken.h"
#include "Corvane/parser/front/AAFInspectionOutcome.h"
#include "Corvane/parser/front/AAFNativeParserError.h"
#include "Corvane/storage/base/Bytes.h"

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace corvane {

class AAFDocument;
class EssenceData;

// Essence index (the "index" of an essence record) to the object holding its bytes.
using AAFEssenceDataMap = std::map<std::int64_t, std::shared_ptr<EssenceData>>;

class AAFNativeParser {
  public:
    // The process-wide parser, made on first use and never destroyed.
    static AAFNativeParser &shared();

    AAFNativeParser();
    AAFNativeParser(const AAFNativeParser &) = delete;
    AAFNativeParser &operator=(const AAFNativeParser &) = delete;

    // Reads the AAF file at `path` (UTF-8). Never throws, and the future
    // never holds an exception: every failure, including running out of
    // memory, is an outcome. A readable outcome's document is registered
    // under its token, replacing any earlier one; other outcomes leave the
    // cache as it was.
    std::future<AAFInspectionOutcome> inspect(const std::string &path) noexcept;

    // Parses and registers like a readable run of inspect(); the future throws
    // AAFNativeParserError for every other run (openFailed, walkerHardFailure,
    // walkResultUndecodable).
    std::future<AAFNativeParseResult> parseDocument(const std::string &path);

    // The stored byte count of an embedded essence, or nothing when the index
    // has no embedded essence or its stream cannot be opened. Throws
    // AAFNativeParserError::openFailed for a token that is not registered.
    std::optional<std::int64_t> essenceByteSize(const AAFDocumentToken &token, std::int64_t essenceIndex);

    // Up to byteCount bytes of an embedded essence from byteOffset on; empty
    // when the count is 0, the essence has no stream or the offset is at or
    // past its end. Throws like essenceByteSize for an unregistered token.
    Bytes readEssenceRange(const AAFDocumentToken &token, std::int64_t essenceIndex, std::uint64_t byteOffset,
                           std::uint32_t byteCount);

    // Drops the document registered under the token; any other token changes nothing.
    void closeDocument(const AAFDocumentToken &token) noexcept;

    // Whether a document is registered under the token.
    bool _testingHasDocument(const AAFDocumentToken &token) const noexcept;

  private:
    friend struct AAFNativeParserTestAccess;

    struct CacheEntry {
        std::shared_ptr<AAFDocument> document;
        AAFEssenceDataMap essenceDataByIndex;
    };
    // Shared with the running parse tasks, which register at their end.
    struct State {
        mutable std::mutex lock; // guards entries and tokenCounter
        std::unordered_map<AAFDocumentToken, CacheEntry> entries;
        std::int64_t tokenCounter = 0;
    };

    static AAFInspectionOutcome inspectOnThisThread(const std::shared_ptr<State> &state,
                                                    const std::string &path) noexcept;
    static AAFNativeParseResult runParse(const std::shared_ptr<State> &state, const std::string &path);
    static AAFDocumentToken registerIn(State &state, std::shared_ptr<AAFDocument> document,
                                       AAFEssenceDataMap essenceDataByIndex, const std::string &path);

    std::shared_ptr<State> state_;
};

} // namespace corvane
