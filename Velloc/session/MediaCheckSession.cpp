/*
 * Takes a media check from the main queue to a background thread and back: start builds a Run, the
 * background closure runs the checker and builds the payload, and a posted closure hands the
 * result to `finished`, which may pass it on through applyToPage. The Run is shared by session and
 * closures, and its atomic flag carries a cancel across threads. Late answers are kept out by the
 * identity of `run_` for a check's result and by `generation_` for the page's reply. The session's
 * own fields have no lock, so its methods belong on the main queue.
 */
#include "Velloc/session/MediaCheckSession.h"

#include "Velloc/session/PageCall.h"
#include "platform/Logger.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>

namespace velloc::app {

MediaCheckSession::MediaCheckSession(platform::MainQueue &queue, platform::BackgroundWork &background,
                                     platform::WebView &webView, std::string logCategory)
    : queue_(queue), background_(background), webView_(webView), logCategory_(std::move(logCategory)),
      alive_(std::make_shared<MediaCheckSession *>(this)) {}

// Raises the flag of a check still under way so its work can stop early; closures that run later
// find `alive_` gone and return.
MediaCheckSession::~MediaCheckSession() {
    cancel();
}

void MediaCheckSession::cancel() {
    // The closures own the Run as well, so dropping `run_` alone would let the checker work on to
    // its end; the flag is what tells it to stop.
    if (run_)
        run_->cancelled = true;
    run_.reset();
    state_ = State::idle;
    // Moves on a plain cancel as well as on a start, so a reply still due to applyToPage neither
    // sets the state nor calls `taken`.
    ++generation_;
}

void MediaCheckSession::start(MediaCheckStart check, std::function<void(MediaCheckFinished)> finished) {
    cancel();
    sendToPage(webView_, page::setMediaCheckState(check.requestID));
    auto run = std::make_shared<Run>();
    run->requestID = check.requestID;
    run_ = run;
    state_ = State::running;
    // Runner and builder are copied here, before the work is queued, so a later setRunner or
    // setPayloadBuild applies to the next check and cannot race with this one.
    MediaCheckRunner runner =
        runner_ ? runner_ : MediaCheckRunner([](MediaAvailabilityChecker &c) { return c.run(); });
    MediaCheckPayloadBuild build = payloadBuild_;
    if (!build)
        build = [](const MediaCheckOutcome &outcome, std::shared_ptr<const ReportModel> snapshot,
                   std::uint64_t id) { return buildMediaCheckPayload(outcome, std::move(snapshot), id); };
    std::weak_ptr<MediaCheckSession *> weak = alive_;
    platform::MainQueue &queue = queue_;
    const std::string category = logCategory_;
    // The closure captures no `this`, so the session may be destroyed while it runs. It does refer
    // to the queue, which must outlive the background work.
    background_.run([weak, &queue, run, runner, build, category, check = std::move(check),
                     finished = std::move(finished)]() mutable {
        // Needs a non-null `check.model`; the closure's share of it keeps the report alive for the
        // checker and the payload builder.
        MediaAvailabilityChecker checker =
            mediaCheckerFor(*check.model, check.aafURL, check.deliveryRoot, check.budget, check.scope);
        checker.isCancelled = [run] { return run->cancelled.load(); };
        MediaCheckFinished result;
        result.requestID = run->requestID;
        result.folder = checker.deliveryRoot;
        result.outcome = runner(checker);
        // Saves building a payload that would be dropped anyway; a cancel that comes after this
        // point is caught on the main queue.
        if (run->cancelled)
            return;
        try {
            MediaCheckPayloadResult payload = build(result.outcome, check.model, run->requestID);
            result.payload = std::move(payload.json);
            result.mediaCheck = std::move(payload.mediaCheck);
            result.findings = std::move(payload.findings);
        } catch (const std::exception &error) {
            platform::log(category, platform::LogLevel::error,
                          std::string("media check payload failed: ") + error.what());
            // The page and the summary must not go on saying the check is
            // running: the page gets an empty result for this request.
            result.payload = nlohmann::json{{"request_id", run->requestID}}.dump();
        }
        queue.post([weak, run, category, result = std::move(result),
                    finished = std::move(finished)]() mutable {
            auto self = weak.lock();
            // `self` has to be tested first, since the last test reads through it. A result
            // dropped here is not logged either.
            if (!self || run->cancelled || (*self)->run_ != run)
                return;
            (*self)->run_.reset();
            (*self)->state_ = State::idle;
            const MediaCheckOutcome &outcome = result.outcome;
            const auto milliseconds =
                std::chrono::duration_cast<std::chrono::milliseconds>(outcome.finishedAt - outcome.startedAt)
                    .count();
            platform::log(category, platform::LogLevel::info,
                          std::string("media check ") + (result.folder ? "root" : "auto") +
                              " request=" + std::to_string(result.requestID) +
                              " results=" + std::to_string(outcome.results.size()) +
                              " limit=" + (outcome.limitReached ? "true" : "false") +
                              " incomplete=" + (outcome.incomplete ? "true" : "false") +
                              " folder_walk=" + folderWalkText(outcome.folderWalk) +
                              " check_ms=" + std::to_string(milliseconds));
            // Comes last, with the state already idle, so `finished` can start another check or
            // call applyToPage without its new state being overwritten here.
            if (finished)
                finished(std::move(result));
        });
    });
}

void MediaCheckSession::applyToPage(const MediaCheckFinished &finished, std::function<void()> taken) {
    state_ = State::applying;
    std::weak_ptr<MediaCheckSession *> weak = alive_;
    // The generation is copied at the call and compared on the reply: sent at 4, with a start in
    // between, the field reads 5 and the old reply leaves the newer check's state alone. The
    // script's result is not looked at, so a failed evaluation also ends the applying state.
    sendToPage(webView_, page::applyMediaCheck(finished.payload),
               [weak, generation = generation_, taken = std::move(taken)](const platform::ScriptResult &) {
                   auto self = weak.lock();
                   if (!self || (*self)->generation_ != generation)
                       return;
                   (*self)->state_ = State::idle;
                   if (taken)
                       taken();
               });
}

std::string folderWalkText(const std::optional<FolderWalkSummary> &summary) {
    if (!summary)
        return "none";
    const double milliseconds = summary->seconds * 1000;
    // The tests must come before the cast, because converting a double that is not finite or does
    // not fit is undefined; 9.0e18 lies just below the largest `long long`. The fraction is cut
    // off: 0.0625 seconds is 62.5 and reads 62.
    const long long whole = std::isfinite(milliseconds) && milliseconds >= 0 && milliseconds < 9.0e18
                                ? static_cast<long long>(milliseconds)
                                : 0;
    std::string text = std::to_string(summary->entries) + "e/" + std::to_string(whole) + "ms/" +
                       std::to_string(summary->matched) + "m";
    if (summary->limitReached)
        text += "/limit";
    if (summary->incomplete)
        text += "/partial";
    return text;
}

} // namespace velloc::app
