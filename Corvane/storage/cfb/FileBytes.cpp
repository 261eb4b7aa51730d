#include "Corvane/storage/cfb/FileBytes.h"

#include "Corvane/storage/base/CFBError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace corvane {

namespace {

// File systems whose pages may vanish or change under a mapping (network and
// user-space volumes); such files are read with pread instead.
bool isNetworkVolume(int fd) {
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0)
        return true; // no answer: take the safe road
    switch (static_cast<std::uint32_t>(fs.f_type)) {
    case 0x6969u:     // NFS
    case 0x517Bu:     // SMB
    case 0xFF534D42u: // CIFS
    case 0xFE534D42u: // SMB2
    case 0x65735546u: // FUSE
    case 0x01021997u: // 9P
    case 0x00C36400u: // Ceph
    case 0x5346414Fu: // AFS
    case 0x73757245u: // Coda
    case 0x564Cu:     // NCP
        return true;
    default:
        return false;
    }
}

CFBError failure(const std::filesystem::path &path, int err) {
    return CFBError::ioError("failed to mmap " + path.string() + ": " + std::strerror(err),
                             std::error_code(err, std::generic_category()));
}

class FileBytesCategory : public std::error_category {
  public:
    const char *name() const noexcept override { return "corvane.file"; }
    std::string message(int value) const override {
        return value == static_cast<int>(FileBytesError::notRegularFile) ? "not a regular file"
                                                                         : "unknown file error";
    }
};

} // namespace

const std::error_category &fileBytesCategory() noexcept {
    static const FileBytesCategory category;
    return category;
}

std::shared_ptr<const FileBytes> FileBytes::open(const std::filesystem::path &path, Access access) {
    // Paths come from other programs: opening must not wait on a FIFO's
    // writer or a device, so it does not block, and only a regular file is
    // read. Reads of a regular file never block, so the flag stays set.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd)
        throw failure(path, errno);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0)
        throw failure(path, errno);
    if (!S_ISREG(st.st_mode))
        throw CFBError::ioError("failed to open " + path.string() + ": not a regular file",
                                S_ISDIR(st.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                                                    : make_error_code(FileBytesError::notRegularFile));
    std::shared_ptr<FileBytes> out(new FileBytes());
    out->size_ = static_cast<std::uint64_t>(st.st_size);
    if (out->size_ == 0)
        return out;
    bool usePread = access == Access::pread || (access == Access::automatic && isNetworkVolume(fd.get()));
    if (usePread) {
        out->fd_ = std::move(fd);
        return out;
    }
    void *m = mmap(nullptr, out->size_, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    int err = errno;
    if (m == MAP_FAILED)
        throw failure(path, err);
    // Another program may shorten the file while it is read: a guarded
    // mapping reads zeros past the new end instead of ending the process.
    // Should every guard be taken, the file is read with pread instead.
    if (!MappingFaults::guard(m, out->size_, out->faults_)) {
        munmap(m, out->size_);
        out->fd_ = std::move(fd);
        return out;
    }
    out->fd_ = std::move(fd);
    out->mapping_ = m;
    out->base_ = static_cast<const std::uint8_t *>(m);
    return out;
}

std::shared_ptr<const FileBytes> FileBytes::fromBuffer(Bytes bytes) {
    std::shared_ptr<FileBytes> out(new FileBytes());
    out->owned_ = std::move(bytes);
    out->size_ = out->owned_.size();
    out->base_ = out->owned_.empty() ? nullptr : out->owned_.data();
    return out;
}

void FileBytes::releaseResidentPages() const noexcept {
    if (mapping_)
        ::madvise(mapping_, size_, MADV_DONTNEED);
}

FileBytes::~FileBytes() {
    // Unguarded first: no fault of this region may be taken for a later one.
    faults_.unregister();
    if (mapping_)
        munmap(mapping_, size_);
}

bool FileBytes::shrankWhileRead() const {
    if (faults_.cut())
        return true;
    struct stat st {};
    if (fd_ && fstat(fd_.get(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) < size_)
        faults_.markCut();
    return faults_.cut();
}

const std::uint8_t *FileBytes::block(std::uint64_t index) const {
    auto it = cache_.find(index);
    if (it != cache_.end())
        return it->second.get();
    if (cache_.size() >= maxCachedBlocks)
        cache_.clear();
    std::uint64_t start = index * blockSize;
    std::uint64_t length = std::min(blockSize, size_ - start);
    auto buf = std::make_unique<std::uint8_t[]>(blockSize);
    std::uint64_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd_.get(), buf.get() + done, length - done, static_cast<off_t>(start + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            faults_.markCut(); // the file shrank or failed under us: what is missing reads as zeros
            break;
        }
        done += static_cast<std::uint64_t>(n);
    }
    std::memset(buf.get() + done, 0, blockSize - done);
    return cache_.emplace(index, std::move(buf)).first->second.get();
}

void FileBytes::copy(std::uint64_t offset, std::uint64_t length, std::uint8_t *dst) const {
    if (length == 0)
        return;
    if (base_) {
        std::memcpy(dst, base_ + offset, length);
        return;
    }
    std::lock_guard<std::mutex> lock(cacheLock_);
    if (wholeRead_) {
        std::memcpy(dst, whole_.data() + offset, length);
        return;
    }
    while (length > 0) {
        std::uint64_t index = offset / blockSize;
        std::uint64_t within = offset % blockSize;
        std::uint64_t piece = std::min(length, blockSize - within);
        std::memcpy(dst, block(index) + within, piece);
        dst += piece;
        offset += piece;
        length -= piece;
    }
}

std::uint32_t FileBytes::u32At(std::uint64_t offset) const {
    if (base_)
        return u32le(ByteView(base_ + offset, 4), 0);
    std::uint8_t b[4];
    copy(offset, 4, b);
    return u32le(ByteView(b, 4), 0);
}

ByteView FileBytes::all() const {
    if (base_ || size_ == 0)
        return ByteView(base_, size_);
    {
        std::lock_guard<std::mutex> lock(cacheLock_);
        if (wholeRead_)
            return ByteView(whole_.data(), whole_.size());
    }
    Bytes whole(size_);
    copy(0, size_, whole.data());
    std::lock_guard<std::mutex> lock(cacheLock_);
    if (!wholeRead_) {
        whole_ = std::move(whole);
        wholeRead_ = true;
        cache_.clear();
    }
    return ByteView(whole_.data(), whole_.size());
}

} // namespace corvane
