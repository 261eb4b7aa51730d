// The allocator settings of Velloc's programs, linked into each program (not
// into a library) together with jemalloc, which then serves the process's
// malloc and operator new.
//
// Why another allocator: a long turnover's parse makes millions of small
// blocks that live as long as a track is walked, between blocks that live as
// long as the document; the system allocator spends a fifth of the parse
// finding room among them, and faults every fresh 4 KiB page in on its own.
// The settings:
// - thp:always: the arenas' memory is advised for 2 MiB pages, so that a parse
//   faults its heap in a few dozen times instead of some ten thousand times
//   (the kernel still decides; with huge pages off nothing changes).
// - narenas:1: one arena for all threads. The parse runs on a thread of its
//   own and the report is made on another; sharing one arena lets the one use
//   what the other freed, which keeps the peak lower (0.92x the file's size
//   for the long turnover's parse, against 0.99x with an arena per CPU). The
//   programs have few threads that allocate, and each thread's cache spares
//   them the arena's lock on most calls.
// A MALLOC_CONF in the environment still adds to or overrides these.
extern "C" {
extern const char *malloc_conf;
const char *malloc_conf = "thp:always,narenas:1";
}
