// Writes a generated turnover (the benchmarks' shape: 64 sound tracks of clips, a WAVE
// source per 32 clips) for the end-to-end measurements of large reports.
//
//   velloc-write-turnover CLIPS OUTPUT.aaf
#include "GeneratedTurnover.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CLIPS OUTPUT.aaf\n", argv[0]);
        return 2;
    }
    char *end = nullptr;
    const long clips = std::strtol(argv[1], &end, 10);
    if (!end || *end != '\0' || clips < 64 || clips > 1000000) {
        std::fprintf(stderr, "velloc-write-turnover: CLIPS must be a whole number from 64 to 1000000\n");
        return 2;
    }
    const std::string written = velloc::bench::turnover::generate(static_cast<int>(clips));
    std::error_code error;
    std::filesystem::rename(written, argv[2], error);
    if (error) {
        // Another file system: copy, then remove the temporary one.
        std::filesystem::copy_file(written, argv[2], std::filesystem::copy_options::overwrite_existing,
                                   error);
        std::filesystem::remove(written);
        if (error) {
            std::fprintf(stderr, "velloc-write-turnover: %s: %s\n", argv[2], error.message().c_str());
            return 1;
        }
    }
    return 0;
}
