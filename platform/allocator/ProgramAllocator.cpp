// The allocator settings of Velloc's programs, linked into each program (not
// into a library) together with jemalloc, which then serves the process's
// malloc and operator new.
//
// Why another allocator: a long turnover's parse makes millions of small
// blocks that live as long as a track is walked, between blocks that live as
// long as the document; the system allocator spends much of the parse
// finding room among them, and faults every fresh 4 KiB page in on its own.
// Measured side by side on the 64,000-clip turnover, `corvane inspect` on the
// C library's allocator took 2.2x the processor time (1.10 s against 0.51 s)
// and 3x the parse time, for a peak 9 MB lower.
// The settings, each measured on its own against jemalloc's default:
// - thp:always: the arenas' memory is advised for 2 MiB pages, so that a parse
//   faults its heap in a few dozen times instead of some ten thousand times
//   (the kernel still decides; with huge pages off nothing changes). Without
//   it the same inspection took 1.25x the processor time, for a peak 6 MB
//   lower. After a purge the kernel keeps a few pieces of those pages in
//   the process, some 16-30 MiB whatever was freed.
// - narenas:1: one arena for all threads. The parse runs on a thread of its
//   own and the report is made on another; sharing one arena lets the one use
//   what the other freed. With an arena per CPU, velloc-report on that file
//   took 1.3x the processor time and peaked 4 MB higher. The programs have
//   few threads that allocate, and each thread's cache spares them the
//   arena's lock on most calls.
// A MALLOC_CONF in the environment still adds to or overrides these.
extern "C" {
extern const char *malloc_conf;
const char *malloc_conf = "thp:always,narenas:1";
}
