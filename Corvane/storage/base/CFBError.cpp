/*
 * Builds each container error with a finished one-line description and its payload. The
 * constructor is private, so new errors come from these factories. Payload slots that a case does
 * not use stay empty or zero, so check kind() before giving meaning to text(), found() or
 * number().
 */
#include "Corvane/storage/base/CFBError.h"

#include <cstdio>

namespace corvane {

CFBError CFBError::ioError(std::string text, std::error_code code) {
    CFBError error(Kind::ioError, "CFB I/O error: " + text, text, {}, 0);
    // The constructor takes no code, so it is set afterwards; in the other cases it stays empty.
    error.code_ = code;
    return error;
}

CFBError CFBError::fileTooShort(std::uint64_t size) {
    // The description shares the I/O prefix with ioError, so only the kind tells the two apart.
    std::string text = "file too small to be CFB (" + std::to_string(size) + " bytes)";
    return CFBError(Kind::fileTooShort, "CFB I/O error: " + text, text, {}, static_cast<std::int64_t>(size));
}

CFBError CFBError::invalidMagic(Bytes found) {
    std::string list = "[";
    // The list is built before `found` is moved into the error. Bytes are written in decimal: 0x10
    // 0xFF gives "[16, 255]", and no bytes give "[]".
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i)
            list += ", ";
        list += std::to_string(found[i]);
    }
    list += "]";
    return CFBError(Kind::invalidMagic, "Invalid CFB magic: " + list, {}, std::move(found), 0);
}

CFBError CFBError::unsupportedSectorSize(std::int64_t n) {
    return CFBError(Kind::unsupportedSectorSize, "Unsupported sector size: " + std::to_string(n), {}, {}, n);
}

CFBError CFBError::unsupportedMiniSectorSize(std::int64_t n) {
    return CFBError(Kind::unsupportedMiniSectorSize, "Unsupported mini sector size: " + std::to_string(n), {},
                    {}, n);
}

CFBError CFBError::unsupportedByteOrder(std::uint16_t value) {
    char buf[48];
    // A 16-bit value fills at most four digits, so the text takes 31 bytes with its terminator and
    // fits the buffer.
    std::snprintf(buf, sizeof buf, "Unsupported byte order: 0x%04X", value);
    return CFBError(Kind::unsupportedByteOrder, buf, {}, {}, value);
}

CFBError CFBError::cyclicChain(std::string name, std::uint32_t startSID) {
    return CFBError(Kind::cyclicChain, "Cyclic " + name + " chain starting at " + std::to_string(startSID),
                    name, {}, startSID);
}

CFBError CFBError::maxDepthExceeded(std::string text) {
    return CFBError(Kind::maxDepthExceeded, "Max depth exceeded: " + text, text, {}, 0);
}

CFBError CFBError::corrupt(std::string text) {
    return CFBError(Kind::corrupt, "Corrupt CFB: " + text, text, {}, 0);
}

CFBError CFBError::directoryEmpty(std::string text) {
    // Reads the same as a corrupt error; callers tell them apart by kind.
    return CFBError(Kind::directoryEmpty, "Corrupt CFB: " + text, text, {}, 0);
}

CFBError CFBError::notFound(std::string path) {
    return CFBError(Kind::notFound, "Path not found: " + path, path, {}, 0);
}

CFBError CFBError::notAStream(std::string path) {
    return CFBError(Kind::notAStream, "Not a stream: " + path, path, {}, 0);
}

CFBError CFBError::notAStorage(std::string path) {
    return CFBError(Kind::notAStorage, "Not a storage: " + path, path, {}, 0);
}

} // namespace corvane
