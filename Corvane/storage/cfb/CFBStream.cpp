#include "Corvane/storage/cfb/CFBStream.h"

#include "Corvane/storage/base/DiagnosticCodes.h"
#include "Corvane/storage/cfb/CompoundFile.h"

#include <algorithm>
#include <bit>

namespace corvane {

std::vector<std::uint32_t> buildStreamChain(const CompoundFile &compound, const DirEntry &entry,
                                            bool isMiniStream) {
    if (!entry.sectorID || *entry.sectorID >= sector::difat)
        return {};
    const SectorTable &table = isMiniStream ? compound.miniFAT() : compound.fat();
    const std::string chainName = isMiniStream ? "MINIFAT" : "FAT";
    SectorChainWalk walk = walkSectorChain(table, *entry.sectorID);
    if (walk.end == SectorChainWalk::End::cycle)
        throw CFBError::cyclicChain(chainName, *entry.sectorID);
    if (walk.end == SectorChainWalk::End::truncated) {
        if (auto sink = compound.diagnostics())
            sink->record(diagnostic_codes::containerChainTruncated, entry.name(),
                         chainTruncatedMessage(chainName, walk.badSector, table.size()),
                         {{"chain", chainName}, {"sector", std::to_string(walk.badSector)}});
    }
    return std::move(walk.chain);
}

CFBStream::CFBStream(const CompoundFile &compound, DirEntry entry)
    : compound_(&compound), entry_(std::move(entry)) {
    isMiniStream_ =
        entry_.objectType != CFBObjectType::rootStorage && entry_.byteSize < compound.miniStreamCutoff();
    auto sink = compound.diagnostics();
    // Only the chain's length and end are learnt here; its sectors are
    // walked as reads reach them.
    if (entry_.sectorID && *entry_.sectorID < sector::difat) {
        const std::string chainName = isMiniStream_ ? "MINIFAT" : "FAT";
        const SectorChainEnds::Extent extent = compound.chainExtent(isMiniStream_, *entry_.sectorID);
        if (extent.end == SectorChainWalk::End::cycle) {
            if (sink)
                sink->record(diagnostic_codes::containerChainCycle, entry_.name(),
                             "cyclic " + chainName + " chain for stream " + entry_.name(),
                             {{"chain", chainName}, {"start_sid", std::to_string(*entry_.sectorID)}});
        } else {
            if (extent.end == SectorChainWalk::End::truncated && sink) {
                const SectorTable &table = isMiniStream_ ? compound.miniFAT() : compound.fat();
                sink->record(diagnostic_codes::containerChainTruncated, entry_.name(),
                             chainTruncatedMessage(chainName, extent.badSector, table.size()),
                             {{"chain", chainName}, {"sector", std::to_string(extent.badSector)}});
            }
            chainLength_ = extent.length;
        }
    }
    const std::uint64_t unit =
        static_cast<std::uint64_t>(isMiniStream_ ? compound.miniSectorSize() : compound.sectorSize());
    // The length is below 2^32 (distinct table entries), so this cannot overflow.
    const std::uint64_t capacity = chainLength_ * unit;
    size_ = entry_.byteSize;
    if (capacity < entry_.byteSize) {
        if (sink) {
            const std::string name = entry_.name();
            sink->record(diagnostic_codes::containerStreamSizeClamped, name,
                         "stream " + name + " declares " + std::to_string(entry_.byteSize) +
                             " bytes but its chain backs " + std::to_string(capacity),
                         {{"path", name},
                          {"declared", std::to_string(entry_.byteSize)},
                          {"capacity", std::to_string(capacity)}});
        }
        size_ = capacity;
    }
}

void CFBStream::extendChain(std::uint64_t count) const {
    count = std::min(count, chainLength_);
    if (chain_.size() >= count)
        return;
    // The extent said the chain ends after chainLength_ sectors, every one
    // before the last an index of the table; a file cut while it is read
    // may since read otherwise, so each step is still checked.
    const SectorTable &table = isMiniStream_ ? compound_->miniFAT() : compound_->fat();
    const std::uint64_t tableSize = table.size();
    if (chain_.empty())
        chain_.push_back(*entry_.sectorID);
    while (chain_.size() < count) {
        const std::uint32_t last = chain_.back();
        chain_.push_back(last < tableSize ? table.at(last) : sector::endOfChain);
    }
}

const std::vector<std::uint32_t> &CFBStream::chain() const {
    extendChain(chainLength_);
    return chain_;
}

std::optional<ByteView> CFBStream::readIntactMiniStream(const CompoundFile &compound, const DirEntry &entry,
                                                        std::span<std::uint8_t> dst) {
    // The most sectors a stream of the mini stream needs under the usual
    // 4096-byte cutoff; a larger cutoff's longer streams go the long way.
    constexpr std::uint64_t maxSectors = 64;
    const std::uint64_t unit = static_cast<std::uint64_t>(compound.miniSectorSize());
    if (entry.objectType == CFBObjectType::rootStorage || entry.byteSize >= compound.miniStreamCutoff() ||
        !entry.sectorID || *entry.sectorID >= sector::difat || entry.byteSize > maxSectors * unit)
        return std::nullopt;
    // The chain, up to its end: a chain that leaves the table or never ends
    // goes the long way.
    const std::uint64_t tableSize = compound.miniFATSize();
    std::uint32_t chain[maxSectors];
    std::uint64_t count = 0;
    for (std::uint32_t current = *entry.sectorID; current != sector::endOfChain;
         current = compound.miniFATAt(current)) {
        if (count == maxSectors || current >= tableSize)
            return std::nullopt;
        chain[count++] = current;
    }
    if (count * unit < entry.byteSize)
        return std::nullopt; // the size is clamped, and that is reported
    // Where each piece lies in the file, through the mini stream's own chain,
    // as readInto finds it; `pieces` stops short where that chain ends.
    // Sizes are powers of two: shifts and masks, not divisions.
    const unsigned shift = compound.sectorShift();
    const std::uint64_t withinSector = (std::uint64_t{1} << shift) - 1;
    const std::vector<std::uint32_t> &miniStream = compound.miniStreamChain();
    // The mini sector size is 64, checked when the file was opened.
    const std::uint64_t needed = (entry.byteSize + unit - 1) >> std::countr_zero(unit);
    std::uint64_t filePos[maxSectors];
    std::uint64_t pieces = 0;
    bool adjacent = true;
    for (; pieces < needed; ++pieces) {
        const std::uint64_t q = std::uint64_t{chain[pieces]} * unit;
        const std::uint64_t k = q >> shift;
        if (k >= miniStream.size())
            break;
        filePos[pieces] = ((std::uint64_t{miniStream[k]} + 1) << shift) + (q & withinSector);
        adjacent = adjacent && filePos[pieces] == filePos[0] + pieces * unit;
    }
    const std::uint64_t fileSize = compound.fileSize();
    const FileBytes &bytes = *compound.fileBytes();
    // Pieces back to back inside a file held in memory are read where they lie.
    if (pieces == needed && bytes.mapped() &&
        (needed == 0 || (adjacent && filePos[0] <= fileSize && entry.byteSize <= fileSize - filePos[0])))
        return needed == 0 ? ByteView() : ByteView(bytes.mapped() + filePos[0], entry.byteSize);
    if (entry.byteSize > dst.size())
        return std::nullopt;
    // Otherwise copied as readInto copies a mini stream. A stream that needs
    // bytes beyond the end of the file goes the long way, which reports it.
    for (std::uint64_t index = 0, done = 0; index < pieces; ++index) {
        const std::uint64_t piece = std::min(unit, entry.byteSize - done);
        if (filePos[index] >= fileSize || piece > fileSize - filePos[index])
            return std::nullopt;
        done += piece;
    }
    std::uint64_t done = 0;
    for (std::uint64_t index = 0; index < pieces; ++index) {
        const std::uint64_t piece = std::min(unit, entry.byteSize - done);
        const std::uint64_t inside =
            filePos[index] < fileSize ? std::min(piece, fileSize - filePos[index]) : 0;
        bytes.copy(filePos[index], inside, dst.data() + done);
        std::fill_n(dst.data() + done + inside, piece - inside, std::uint8_t{0});
        done += piece;
    }
    return ByteView(dst.data(), done);
}

void CFBStream::noteReadPastEnd(std::uint64_t filePos) const {
    if (notedPastEnd_)
        return;
    notedPastEnd_ = true;
    auto sink = compound_->diagnostics();
    if (!sink)
        return;
    // A stream whose sectors the file's own tables place beyond its end: the
    // file stops earlier than it says it should, wherever the cut landed.
    const std::string name = entry_.name();
    const std::string chainName = isMiniStream_ ? "MINIFAT" : "FAT";
    const std::uint64_t ss = static_cast<std::uint64_t>(compound_->sectorSize());
    const std::string sector = std::to_string(filePos / ss - 1);
    const std::string fileBytes = std::to_string(compound_->fileSize());
    sink->record(diagnostic_codes::containerChainTruncated, name,
                 "stream " + name + " reads sector " + sector + " beyond the end of the file (" + fileBytes +
                     " bytes)",
                 {{"chain", chainName}, {"sector", sector}, {"file_bytes", fileBytes}});
}

void CFBStream::copyFromFile(std::uint64_t filePos, std::uint64_t length, std::uint8_t *dst) const {
    // Bytes beyond the end of the file read as zeros.
    const std::uint64_t fileSize = compound_->fileSize();
    const std::uint64_t inside = filePos < fileSize ? std::min(length, fileSize - filePos) : 0;
    if (inside < length)
        noteReadPastEnd(filePos + inside);
    compound_->fileBytes()->copy(filePos, inside, dst);
    std::fill_n(dst + inside, length - inside, std::uint8_t{0});
}

std::uint64_t CFBStream::readInto(std::span<std::uint8_t> dst) {
    const std::uint64_t n = std::min<std::uint64_t>(size_ - position_, dst.size());
    if (n == 0)
        return 0;
    const std::uint64_t ss = static_cast<std::uint64_t>(compound_->sectorSize());
    const std::uint64_t unit = isMiniStream_ ? static_cast<std::uint64_t>(compound_->miniSectorSize()) : ss;
    const std::vector<std::uint32_t> &miniStream = compound_->miniStreamChain();
    extendChain((position_ + n + unit - 1) / unit);
    std::uint64_t index = position_ / unit;
    std::uint64_t offset = position_ % unit;
    std::uint64_t done = 0;
    while (done < n && index < chain_.size()) {
        const std::uint32_t s = chain_[index];
        std::uint64_t piece = std::min(unit - offset, n - done);
        if (!isMiniStream_) {
            // Contiguous sectors are copied as one slice.
            std::uint64_t run = 1;
            while (piece < n - done && index + run < chain_.size() && chain_[index + run] == s + run) {
                piece = std::min(piece + unit, n - done);
                ++run;
            }
            copyFromFile((std::uint64_t{s} + 1) * ss + offset, piece, dst.data() + done);
            index += run;
        } else {
            const std::uint64_t q = std::uint64_t{s} * unit + offset;
            const std::uint64_t k = q / ss;
            if (k >= miniStream.size())
                break; // the mini stream's own chain ends before this piece
            copyFromFile((std::uint64_t{miniStream[k]} + 1) * ss + q % ss, piece, dst.data() + done);
            ++index;
        }
        done += piece;
        offset = 0;
    }
    position_ += done;
    return done;
}

std::uint64_t CFBStream::wantedReadLimit() const {
    return std::min(size_, compound_->fileSize());
}

CFBStream::Ends CFBStream::ends() const {
    const std::uint64_t ss = static_cast<std::uint64_t>(compound_->sectorSize());
    const std::uint64_t unit = isMiniStream_ ? static_cast<std::uint64_t>(compound_->miniSectorSize()) : ss;
    const std::uint64_t fileSize = compound_->fileSize();
    const std::vector<std::uint32_t> &miniStream = compound_->miniStreamChain();
    extendChain((size_ + unit - 1) / unit);
    Ends out{0, size_};
    for (std::uint64_t index = 0; index < chain_.size() && index * unit < size_; ++index) {
        std::uint64_t filePos = 0;
        if (!isMiniStream_) {
            filePos = (std::uint64_t{chain_[index]} + 1) * ss;
        } else {
            const std::uint64_t q = std::uint64_t{chain_[index]} * unit;
            if (q / ss >= miniStream.size()) {
                out.readable = index * unit; // readInto stops before this piece
                break;
            }
            filePos = (std::uint64_t{miniStream[q / ss]} + 1) * ss + q % ss;
        }
        if (filePos < fileSize)
            out.stored = std::min(size_, index * unit + std::min(unit, fileSize - filePos));
    }
    return out;
}

Bytes CFBStream::read(std::optional<std::uint64_t> count) {
    if (!count) {
        // Zeros past the last byte the file holds are read without being materialised.
        const Ends e = ends();
        if (e.stored < e.readable && e.readable > position_)
            noteReadPastEnd(compound_->fileSize());
        Bytes out(e.stored > position_ ? e.stored - position_ : 0);
        out.resize(readInto(out));
        position_ = std::max(position_, e.readable);
        return out;
    }
    const std::uint64_t n = std::min(size_ - position_, *count);
    Bytes out(n);
    out.resize(readInto(out));
    return out;
}

void CFBStream::seek(std::uint64_t offset) {
    position_ = std::min(offset, size_);
}

Bytes CFBStream::readAll() {
    position_ = 0;
    return read(std::nullopt);
}

} // namespace corvane
