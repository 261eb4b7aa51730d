#pragma once
// Readies the allocator for one parse, on the thread that runs it.
//
// A parse allocates, in a burst, about one and a half times the file's size.
// A parse thread's allocations come from a glibc thread arena, whose heap
// grows only as far as each request needs: one mprotect call per few pages,
// over ten thousand of them for a 54 MB turnover. Growing the heap up front,
// in large steps, to what the parse will need takes most of those calls out
// of the parse. Freeing the reservation writes only the first page of each
// block, which the parse reaches anyway; no allocator setting of the process
// is changed, so the rest of an application that embeds the library keeps
// the allocator's defaults.
#include <string>

namespace corvane {

class ParseHeap {
  public:
    // Reserves room for parsing the file at `path` (by its size on disk).
    // Never fails: without the file's size or the memory, it reserves nothing.
    explicit ParseHeap(const std::string &path) noexcept;
    // Hands the reservation back; the parse's own allocations are untouched.
    ~ParseHeap();
    ParseHeap(const ParseHeap &) = delete;
    ParseHeap &operator=(const ParseHeap &) = delete;

  private:
    void *held_ = nullptr;
};

} // namespace corvane
