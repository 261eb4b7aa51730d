#pragma once
// Mapped files that another program shortens while they are read. Reading a
// page of a mapping that lies past the file's new end raises SIGBUS, which
// would end the process; a copy still in progress, a sync or an editor
// saving over the file does exactly that. A mapping registered here is
// guarded instead: the fault replaces the mapping from the faulting page to
// its end with zero-filled memory and marks the region cut, and the read
// goes on, seeing zeros where the file no longer has bytes, as every reader
// already expects of bytes beyond the end of a file. The owner asks whether
// its region was cut once it has read what it needed.
//
// Only a fault the system raised for a read of a registered region is taken
// as a cut file. Every other SIGBUS (a fault elsewhere, or a signal another
// process sent or queued, whatever address it names) goes to the handler
// installed before, or does what it would do without this one: a crash
// elsewhere, or a kill -BUS, still ends the process (or reaches the
// sanitizers) as it would without this handler, and a guarded file is never
// taken for cut.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace corvane {

class MappingFaults {
  public:
    // The place of one registered mapping; an owner keeps it while mapped.
    class Registration {
      public:
        Registration() = default;
        Registration(const Registration &) = delete;
        Registration &operator=(const Registration &) = delete;
        ~Registration() { unregister(); }

        // Whether the mapping is guarded (a full table leaves it unguarded).
        bool guarded() const { return slot_ >= 0; }
        // Whether a read met the file's end since the mapping was registered.
        bool cut() const { return cut_.load(std::memory_order_acquire); }
        // Marks the region cut (a reader that found the file short by other means).
        void markCut() { cut_.store(true, std::memory_order_release); }
        // Ends the guard; called before the region is unmapped.
        void unregister();

      private:
        friend class MappingFaults;
        int slot_ = -1;
        std::atomic<bool> cut_{false};
    };

    // Guards [base, base + length), a read-only mapping of a file. Returns
    // false when every slot is taken (the region is then not guarded).
    static bool guard(const void *base, std::size_t length, Registration &registration);

    // How many mappings can be guarded at once: one per open document or
    // media file, and a program holds a handful.
    static constexpr int slotCount = 64;
};

} // namespace corvane
