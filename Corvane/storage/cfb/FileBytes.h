#pragma once
// The read-only bytes of one container file: a memory mapping for a local
// file, positioned reads for a file on a network volume, or an in-memory
// buffer. Every access is checked against the file's size by the caller.
#include "Corvane/storage/base/Bytes.h"
#include "Corvane/storage/base/UniqueFd.h"
#include "Corvane/storage/cfb/MappingFaults.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>

namespace corvane {

// Why a path that opened is still not read: the system's own codes cover
// the rest (a folder is std::errc::is_a_directory).
enum class FileBytesError { notRegularFile = 1 };
const std::error_category &fileBytesCategory() noexcept;
inline std::error_code make_error_code(FileBytesError error) noexcept {
    return {static_cast<int>(error), fileBytesCategory()};
}

class FileBytes {
  public:
    enum class Access {
        automatic, // map a local file, read a file on a network volume with pread
        map,
        pread,
    };

    // Opens a regular file without blocking; throws CFBError::ioError on
    // failure, with the system's reason as its code, and for a FIFO, a
    // device or a folder an error saying it is not a regular file (a folder's
    // code is_a_directory, the others' FileBytesError::notRegularFile). A 0-byte file opens with size 0 (it
    // cannot be mapped, so nothing is mapped).
    static std::shared_ptr<const FileBytes> open(const std::filesystem::path &path, Access access);
    static std::shared_ptr<const FileBytes> fromBuffer(Bytes bytes);

    ~FileBytes();
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;

    std::uint64_t size() const { return size_; }
    // The whole file when it is mapped or in memory; null for a file read
    // with pread.
    const std::uint8_t *mapped() const { return base_; }
    bool isMapped() const { return base_ != nullptr || size_ == 0; }

    // Copies [offset, offset + length), which must lie inside the file.
    void copy(std::uint64_t offset, std::uint64_t length, std::uint8_t *dst) const;
    // The 32-bit little-endian value at offset; offset + 4 must fit.
    std::uint32_t u32At(std::uint64_t offset) const;
    // The whole file as one view. A pread file is read into memory on the
    // first call, so the library's own readers never call it.
    ByteView all() const;
    // Lets the pages of a mapped file that were read leave this process's
    // resident memory: they stay in the system's page cache, and the next
    // read maps them again. The bytes seen never change.
    void releaseResidentPages() const noexcept;
    // Whether the file was found shorter than when it was opened: a read of
    // the mapping met its new end (and read zeros there, see MappingFaults),
    // a positioned read came back short, or the file's size now says so.
    // What was read may then mix the file's old and new bytes.
    bool shrankWhileRead() const;

  private:
    FileBytes() = default;
    const std::uint8_t *block(std::uint64_t index) const;

    std::uint64_t size_ = 0;
    const std::uint8_t *base_ = nullptr;
    void *mapping_ = nullptr;
    // Kept for a mapped file too, to ask the file's size again.
    UniqueFd fd_;
    mutable MappingFaults::Registration faults_;
    Bytes owned_;

    // pread files: 64 KiB blocks, a bounded cache; one container is used by
    // one task at a time, the lock only keeps the cache sound if not.
    static constexpr std::uint64_t blockSize = 65536;
    static constexpr std::size_t maxCachedBlocks = 256;
    mutable std::mutex cacheLock_;
    mutable std::unordered_map<std::uint64_t, std::unique_ptr<std::uint8_t[]>> cache_;
    mutable Bytes whole_;
    mutable bool wholeRead_ = false;
};

} // namespace corvane

template <> struct std::is_error_code_enum<corvane::FileBytesError> : std::true_type {};
