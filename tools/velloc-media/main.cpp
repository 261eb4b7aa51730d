// velloc-media: the linked media check's readers from the command line, for
// tests and for looking at a file by hand.
//
//   velloc-media header FILE   the header the file declares, as one JSON
//                              object ({} when none is read); exit 1 when
//                              the file cannot be opened
//   velloc-media --help | -h | --version
#include "Corvane/storage/base/UniqueFd.h"
#include "Velloc/VellocVersion.h"
#include "Velloc/media/MediaHeaderReader.h"
#include "tools/terminal/ErrorText.h"
#include "tools/terminal/StandardOptions.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char *const usageText = "usage: velloc-media header FILE\n";

int usage() {
    std::fputs(usageText, stderr);
    return 2;
}

int headerCommand(const char *path) {
    // Opened as the check's probe opens a media file: read-only, without
    // waiting on a device or a pipe.
    const corvane::UniqueFd fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        std::fprintf(stderr, "velloc-media: cannot open %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    const auto size = velloc::openFileSize(fd.get());
    if (!size) {
        std::fprintf(stderr, "velloc-media: cannot open %s: not a regular file\n", path);
        return 1;
    }
    const auto header = velloc::readMediaHeader(fd.get(), *size);

    nlohmann::json out = nlohmann::json::object();
    if (header) {
        out["declared_audio_bytes"] = header->declaredAudioBytes;
        out["payload_offset"] = header->payloadOffset;
        if (header->blockAlign)
            out["block_align"] = *header->blockAlign;
    }
    std::printf("%s\n", out.dump().c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<const char *> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (const auto option = velloc::standardOption(argument))
            return velloc::answerStandardOption(*option, velloc::helpText(usageText, "velloc-media"),
                                                "velloc-media", velloc::vellocVersion);
        if (argument.size() > 1 && argument.front() == '-') {
            std::fprintf(stderr, "velloc-media: unknown option %s\n",
                         velloc::escapedForTerminal(argument).c_str());
            return usage();
        }
        operands.push_back(argv[i]);
    }
    if (operands.size() == 2 && std::string(operands[0]) == "header")
        return headerCommand(operands[1]);
    if (!operands.empty() && std::string(operands[0]) != "header")
        std::fprintf(stderr, "velloc-media: unknown command %s\n",
                     velloc::escapedForTerminal(operands[0]).c_str());
    return usage();
}
