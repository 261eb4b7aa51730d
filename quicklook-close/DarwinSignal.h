#pragma once
// The five signals of the close hand-off between the preview, the application
// and the helper. A signal is a name that carries one 64-bit state; posting
// sets the state and wakes every observer of the name, and an observer reads
// whatever state the name holds when its handler runs (the state belongs to
// the name, not to one delivery).
#include "platform/MainQueue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloc::DarwinSignal {

enum class Kind : std::uint8_t { alive = 0, capture = 1, captured = 2, cancel = 3, ready = 4 };

inline constexpr std::string_view namePrefix = "com.kestrine.velloc.qlclose.";
inline constexpr Kind allKinds[] = {Kind::alive, Kind::capture, Kind::captured, Kind::cancel, Kind::ready};

// "alive", "capture", ...
std::string_view kindText(Kind kind);
// The full signal name: namePrefix followed by the kind's text.
std::string signalName(Kind kind);
// A name a transport accepts: not empty, at most 255 bytes, no "/" and no "..",
// not beginning with a dot, no control characters.
bool isUsableSignalName(std::string_view name);

// The states the signals carry: a nonce in the high word and a second value
// in the low word (capture: the name hash; ready: the process id); captured
// and cancel carry the nonce alone.
std::uint64_t pairState(std::uint32_t high, std::uint32_t low);
inline std::uint32_t highWord(std::uint64_t state) {
    return static_cast<std::uint32_t>(state >> 32);
}
inline std::uint32_t lowWord(std::uint64_t state) {
    return static_cast<std::uint32_t>(state);
}

using Handler = std::function<void(std::uint64_t state)>;

// Owns one registration; destroying it cancels the registration, after which
// no delivery of it reaches its handler.
class Observer {
  public:
    Observer(std::int32_t token, std::function<void()> cancel) : token_(token), cancel_(std::move(cancel)) {}
    ~Observer();
    Observer(const Observer &) = delete;
    Observer &operator=(const Observer &) = delete;

    std::int32_t token() const { return token_; }
    bool registered() const { return registered_; }

  private:
    std::int32_t token_;
    bool registered_ = true;
    std::function<void()> cancel_;
};

// How signals travel. Handlers run on the given main queue.
class SignalTransport {
  public:
    virtual ~SignalTransport() = default;
    // True when the signal was posted.
    virtual bool post(Kind kind, std::uint64_t state) = 0;
    // None when the registration fails.
    virtual std::unique_ptr<Observer> observe(Kind kind, platform::MainQueue &queue, Handler handler) = 0;
};

// Signals within one process, for tests: states and observers in memory,
// with failures that a test can switch on.
class MemorySignalTransport : public SignalTransport {
  public:
    struct Posted {
        Kind kind;
        std::uint64_t state;
        bool operator==(const Posted &) const = default;
    };

    bool post(Kind kind, std::uint64_t state) override;
    std::unique_ptr<Observer> observe(Kind kind, platform::MainQueue &queue, Handler handler) override;

    // Every successful post, in order.
    std::vector<Posted> posted() const;
    // The state the name holds now (0 when never posted).
    std::uint64_t state(Kind kind) const;
    void setPostsFail(bool fail);
    void setRegistrationsFail(bool fail);

  private:
    struct Registration {
        Kind kind;
        platform::MainQueue *queue;
        Handler handler;
    };
    struct Shared {
        std::mutex lock;
        std::map<std::int32_t, Registration> registrations;
        std::map<Kind, std::uint64_t> states;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    mutable std::mutex lock_;
    std::vector<Posted> posted_;
    std::int32_t nextToken_ = 1;
    bool postsFail_ = false;
    bool registrationsFail_ = false;
};

// The process's transport, used by postSignal and observeSignal. Until one is
// installed, posts fail and registrations fail.
void installTransport(std::shared_ptr<SignalTransport> transport);
std::shared_ptr<SignalTransport> installedTransport();

// Posting is synchronous and never retried; callers act on the result.
bool postSignal(Kind kind, std::uint64_t state);
std::unique_ptr<Observer> observeSignal(Kind kind, platform::MainQueue &queue, Handler handler);

} // namespace velloc::DarwinSignal
