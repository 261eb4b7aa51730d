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

// Whether the system raised this SIGBUS for a read of a mapped page the
// file no longer backs: a page past its end (BUS_ADRERR) or one it could
// not read (BUS_OBJERR). A SIGBUS that a process sent (kill, tgkill) or
// queued (sigqueue, with whatever address it wrote) is none of these, even
// when the address it names lies in a guarded mapping.
bool isMappingFault(const siginfo_t *info) {
    return info && (info->si_code == BUS_ADRERR || info->si_code == BUS_OBJERR);
}

// Whether the system delivers this SIGBUS even to a process that ignores it:
// a fault of the thread's own access, not a signal a process sent.
bool isForced(const siginfo_t *info) {
    if (!info || info->si_code <= 0) // SI_USER, SI_QUEUE, SI_TKILL and the like
        return false;
#ifdef BUS_MCEERR_AO
    if (info->si_code == BUS_MCEERR_AO) // memory damage noticed in the background
        return false;
#endif
    return true;
}

// Every SIGBUS that is not ours does what it would do without this handler.
// A handler installed before gets it. Otherwise the disposition before this
// one decides: a signal a process sent to a program that ignored SIGBUS is
// ignored still (and the guard stays); anything else restores the default
// action and raises the signal again, delivered as the handler returns, so
// the process ends by it.
void passOn(int signal, siginfo_t *info, void *context) {
    const auto previous = previousAction.sa_handler;
    if (previous != SIG_DFL && previous != SIG_IGN) {
        if (previousAction.sa_flags & SA_SIGINFO)
            previousAction.sa_sigaction(signal, info, context);
        else
            previous(signal);
        return;
    }
    if (previous == SIG_IGN && !isForced(info))
        return;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

void onBusError(int signal, siginfo_t *info, void *context) {
    if (!isMappingFault(info)) {
        passOn(signal, info, context);
        return;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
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
