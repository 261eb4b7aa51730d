// corvane mxf FILE: the MXF file's header metadata as JSON with sorted keys.
// corvane dnx FILE: one line per DNX frame of a raw stream: offset, size,
// CID, width, height and bit depth, separated by TABs.
#include "Corvane/mxf/DNXFrames.h"
#include "Corvane/mxf/MXFMetadata.h"
#include "Corvane/parser/document/ParsedRecordCoding.h"
#include "Corvane/storage/base/DiagnosticsSink.h"
#include "Corvane/storage/cfb/FileBytes.h"
#include "tools/corvane/Commands.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <exception>
#include <string>

namespace corvane::tool {
namespace {

Registration mxfReg("mxf", "FILE", "print an MXF file's header metadata as JSON", [](int argc, char **argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: corvane mxf FILE\n");
        return 2;
    }
    std::string out;
    try {
        MXFMetadata metadata = MXFMetadata::parse(argv[0]);
        // nlohmann::json keeps its keys sorted.
        out = nlohmann::json::parse(encodeJSONText(metadata)).dump(2) + "\n";
    } catch (const std::exception &error) {
        std::fprintf(stderr, "corvane mxf: %s\n", errorDescription(error).c_str());
        return 1;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
});

std::string frameLine(std::size_t offset, const DNXFrameRange &r) {
    return std::to_string(offset) + '\t' + std::to_string(r.end - r.begin) + '\t' +
           std::to_string(r.header.compressionID) + '\t' + std::to_string(r.header.width) + '\t' +
           std::to_string(r.header.height) + '\t' + std::to_string(r.header.bitDepth) + '\n';
}

int runDnx(int argc, char **argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: corvane dnx FILE\n");
        return 2;
    }
    std::shared_ptr<const FileBytes> file;
    try {
        file = FileBytes::open(argv[0], FileBytes::Access::automatic);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "corvane dnx: %s\n", errorDescription(error).c_str());
        return 1;
    }
    ByteView bytes = file->all();
    std::string out;
    std::size_t offset = 0;
    int status = 0;
    // Frame by frame, so that the frames before a bad one are listed.
    try {
        while (true) {
            auto ranges = DNXFrames::frameRanges(bytes.subspan(offset), 1);
            if (ranges.empty())
                break;
            out += frameLine(offset, ranges[0]);
            offset += ranges[0].end;
        }
    } catch (const DNXFrameError &error) {
        status = 1;
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
        out.clear();
        std::fprintf(stderr, "corvane dnx: at offset %zu: %s\n", offset, error.what());
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    const int written = std::fflush(stdout) == 0 ? status : 1;
    return statusAfterRead("dnx", argv[0], file->shrankWhileRead(), written);
}

Registration dnxReg("dnx", "FILE", "list a DNX stream's frames: offset, size, CID, width, height and bits",
                    runDnx);

} // namespace
} // namespace corvane::tool
