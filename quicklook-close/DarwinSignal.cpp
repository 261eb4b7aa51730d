/*
 * Passes 64-bit states between parties by signal kind, through the process's installed transport
 * or one kept in memory. postSignal and observeSignal take a counted copy of the installed
 * transport and forward to it. In the memory transport a post stores the state, then queues one
 * task for each matching registration, and the task looks the state up when it runs. lock_ guards
 * the record of posts, the failure switches and the token counter; the separate shared lock guards
 * registrations and states.
 */
#include "quicklook-close/DarwinSignal.h"

#include <algorithm>

namespace velloc::DarwinSignal {
namespace {

std::mutex transportLock;
std::shared_ptr<SignalTransport> &transportSlot() {
    static std::shared_ptr<SignalTransport> transport;
    return transport;
}

} // namespace

std::string_view kindText(Kind kind) {
    switch (kind) {
    case Kind::alive:
        return "alive";
    case Kind::capture:
        return "capture";
    case Kind::captured:
        return "captured";
    case Kind::cancel:
        return "cancel";
    case Kind::ready:
        return "ready";
    }
    return "unknown";
}

std::string signalName(Kind kind) {
    return std::string(namePrefix) + std::string(kindText(kind));
}

bool isUsableSignalName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name.front() == '.')
        return false;
    if (name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos)
        return false;
    // The unsigned parameter keeps bytes from 0x80 up out of the control range; as signed chars
    // they would be negative and count as below 0x20.
    return std::none_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

std::uint64_t pairState(std::uint32_t high, std::uint32_t low) {
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined; high 1 and low 2
    // give 0x100000002.
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

Observer::~Observer() {
    if (registered_ && cancel_)
        cancel_();
    registered_ = false;
}

bool MemorySignalTransport::post(Kind kind, std::uint64_t state) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (postsFail_)
            return false;
        posted_.push_back({kind, state});
    }
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->states[kind] = state;
    std::weak_ptr<Shared> weak = shared_;
    for (const auto &[token, registration] : shared_->registrations) {
        if (registration.kind != kind)
            continue;
        // The task takes the shared lock itself, so the queue must not run it inside post(), where
        // that lock is held. It looks the state up late: posts of 5 and 7 before the queue runs
        // call the handler twice, both times with 7.
        registration.queue->post([weak, token = token, kind] {
            auto shared = weak.lock();
            if (!shared)
                return;
            Handler handler;
            std::uint64_t current = 0;
            {
                std::lock_guard<std::mutex> inner(shared->lock);
                auto it = shared->registrations.find(token);
                if (it == shared->registrations.end())
                    return; // cancelled after the post
                handler = it->second.handler;
                current = shared->states[kind];
            }
            // Called on a copy and outside the lock, so the handler may post again or destroy its
            // own observer without deadlock.
            handler(current);
        });
    }
    return true;
}

std::unique_ptr<Observer> MemorySignalTransport::observe(Kind kind, platform::MainQueue &queue,
                                                         Handler handler) {
    std::int32_t token;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (registrationsFail_)
            return nullptr;
        token = nextToken_++;
    }
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        // The queue is kept as a bare pointer and must outlive the registration. A state posted
        // earlier is not delivered; the handler waits for the next post.
        shared_->registrations[token] = Registration{kind, &queue, std::move(handler)};
    }
    std::weak_ptr<Shared> weak = shared_;
    return std::make_unique<Observer>(token, [weak, token] {
        if (auto shared = weak.lock()) {
            std::lock_guard<std::mutex> guard(shared->lock);
            shared->registrations.erase(token);
        }
    });
}

std::vector<MemorySignalTransport::Posted> MemorySignalTransport::posted() const {
    std::lock_guard<std::mutex> guard(lock_);
    return posted_;
}

std::uint64_t MemorySignalTransport::state(Kind kind) const {
    std::lock_guard<std::mutex> guard(shared_->lock);
    auto it = shared_->states.find(kind);
    return it == shared_->states.end() ? 0 : it->second;
}

void MemorySignalTransport::setPostsFail(bool fail) {
    std::lock_guard<std::mutex> guard(lock_);
    postsFail_ = fail;
}

void MemorySignalTransport::setRegistrationsFail(bool fail) {
    std::lock_guard<std::mutex> guard(lock_);
    registrationsFail_ = fail;
}

void installTransport(std::shared_ptr<SignalTransport> transport) {
    std::lock_guard<std::mutex> guard(transportLock);
    transportSlot() = std::move(transport);
}

std::shared_ptr<SignalTransport> installedTransport() {
    std::lock_guard<std::mutex> guard(transportLock);
    return transportSlot();
}

bool postSignal(Kind kind, std::uint64_t state) {
    auto transport = installedTransport();
    return transport && transport->post(kind, state);
}

std::unique_ptr<Observer> observeSignal(Kind kind, platform::MainQueue &queue, Handler handler) {
    auto transport = installedTransport();
    if (!transport)
        return nullptr;
    return transport->observe(kind, queue, std::move(handler));
}

} // namespace velloc::DarwinSignal
