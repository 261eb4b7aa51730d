#include "Corvane/storage/cfb/MappingFaults.h"

#include <array>
#include <csignal>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace corvane {

namespace {

// One guarded region. The handler reads the slots without a lock (a signal
// handler may take none): a slot is filled with its end and flag before its
// start is published, and emptied by clearing its start first.
struct Slot {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<std::atomic<bool> *> cut{nullptr};
};

std::array<Slot, MappingFaults::slotCount> slots;
std::mutex slotLock; // taken by registering and unregistering only
struct sigaction previousAction {};
std::uintptr_t pageSize = 4096;

// What was installed before: called for every fault that is not ours. The
// default action (and an ignored SIGBUS, which the system would not ignore
// for a fault) is restored and the fault raised again by returning, so the
// process ends as it would have without this handler.
void passOn(int signal, siginfo_t *info, void *context) {
    if (previousAction.sa_flags & SA_SIGINFO) {
        if (previousAction.sa_sigaction) {
            previousAction.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
        return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
}

void onBusError(int signal, siginfo_t *info, void *context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr);
    for (Slot &slot : slots) {
        const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        if (begin == 0 || address < begin)
            continue;
        const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
        if (address >= end)
            continue;
        // The pages from the faulting one to the end of the region lie past
        // the file's end (a file shrinks from its end): they become zeros
        // in one step, so a long read past the cut faults once, not per page.
        const std::uintptr_t page = address & ~(pageSize - 1);
        void *zeros = ::mmap(reinterpret_cast<void *>(page), end - page, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED)
            break;
        if (std::atomic<bool> *cut = slot.cut.load(std::memory_order_acquire))
            cut->store(true, std::memory_order_release);
        return; // the read is done again, now from the zero pages
    }
    passOn(signal, info, context);
}

void installHandler() {
    const long size = ::sysconf(_SC_PAGESIZE);
    if (size > 0)
        pageSize = static_cast<std::uintptr_t>(size);
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previousAction);
}

} // namespace

bool MappingFaults::guard(const void *base, std::size_t length, Registration &registration) {
    static std::once_flag installed;
    std::call_once(installed, installHandler);
    const auto begin = reinterpret_cast<std::uintptr_t>(base);
    const std::uintptr_t end = (begin + length + pageSize - 1) & ~(pageSize - 1);
    const std::lock_guard<std::mutex> lock(slotLock);
    for (int i = 0; i < slotCount; ++i) {
        Slot &slot = slots[static_cast<std::size_t>(i)];
        if (slot.begin.load(std::memory_order_relaxed) != 0)
            continue;
        slot.end.store(end, std::memory_order_relaxed);
        slot.cut.store(&registration.cut_, std::memory_order_relaxed);
        slot.begin.store(begin, std::memory_order_release);
        registration.slot_ = i;
        return true;
    }
    return false;
}

void MappingFaults::Registration::unregister() {
    if (slot_ < 0)
        return;
    const std::lock_guard<std::mutex> lock(slotLock);
    Slot &slot = slots[static_cast<std::size_t>(slot_)];
    slot.begin.store(0, std::memory_order_release);
    slot.cut.store(nullptr, std::memory_order_release);
    slot_ = -1;
}

} // namespace corvane
