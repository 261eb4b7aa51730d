#pragma once
#include "Corvane/storage/base/Bytes.h"
#include "Corvane/storage/base/CorvaneError.h"

#include <cstdint>
#include <string>
#include <system_error>

namespace corvane {

// The container's error. Each case carries its payload and describes itself.
class CFBError : public CorvaneError {
  public:
    enum class Kind {
        ioError,
        fileTooShort,
        invalidMagic,
        unsupportedSectorSize,
        unsupportedMiniSectorSize,
        unsupportedByteOrder,
        cyclicChain,
        maxDepthExceeded,
        corrupt,
        directoryEmpty,
        notFound,
        notAStream,
        notAStorage,
    };

    // `code` is the system's reason when the file itself could not be
    // opened or read; empty when the bytes read were the problem.
    static CFBError ioError(std::string text, std::error_code code = {});
    // A file that starts with the signature and ends before its header does;
    // `number` is its size in bytes.
    static CFBError fileTooShort(std::uint64_t size);
    static CFBError invalidMagic(Bytes found);
    static CFBError unsupportedSectorSize(std::int64_t n);
    static CFBError unsupportedMiniSectorSize(std::int64_t n);
    static CFBError unsupportedByteOrder(std::uint16_t value);
    static CFBError cyclicChain(std::string name, std::uint32_t startSID);
    static CFBError maxDepthExceeded(std::string text);
    static CFBError corrupt(std::string text);
    // The directory's chain holds no entry, so nothing in the file can be named.
    static CFBError directoryEmpty(std::string text);
    static CFBError notFound(std::string path);
    static CFBError notAStream(std::string path);
    static CFBError notAStorage(std::string path);

    Kind kind() const noexcept { return kind_; }
    // The text payload (I/O text, chain name, path, corrupt text), the bytes
    // of invalidMagic, and the number of the numeric cases (the file's size
    // for fileTooShort).
    const std::string &text() const noexcept { return text_; }
    const Bytes &found() const noexcept { return found_; }
    std::int64_t number() const noexcept { return number_; }
    const std::error_code &code() const noexcept { return code_; }

  private:
    CFBError(Kind kind, std::string description, std::string text, Bytes found, std::int64_t number)
        : CorvaneError(std::move(description)), kind_(kind), text_(std::move(text)), found_(std::move(found)),
          number_(number) {}

    Kind kind_;
    std::string text_;
    Bytes found_;
    std::int64_t number_ = 0;
    std::error_code code_;
};

} // namespace corvane
