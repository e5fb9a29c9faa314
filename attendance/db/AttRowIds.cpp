#include "attendance/db/AttRowIds.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "attendance/db/VXAttendanceDB.h"
#include "platform/win/DiskReserve.h"
#include "platform/win/WholeFile.h"

namespace {
// The folder of the attendance database ("" when none is open).
std::string DatabaseFolder()
{
    const std::string path = CVXAttendanceDB::GetInstance()->GetPath();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

AttRowIds::~AttRowIds() { Release(); }

AttRowIds::AttRowIds(AttRowIds&& other) noexcept
    : parts_(std::move(other.parts_)),
      rows_(std::exchange(other.rows_, 0)),
      removed_(std::move(other.removed_)),
      fd_(std::exchange(other.fd_, -1)),
      fileEnd_(std::exchange(other.fileEnd_, 0))
{
    other.parts_.clear();
    other.removed_.clear();
}

AttRowIds& AttRowIds::operator=(AttRowIds&& other) noexcept
{
    if (this != &other) {
        Release();
        parts_ = std::move(other.parts_);
        rows_ = std::exchange(other.rows_, 0);
        removed_ = std::move(other.removed_);
        fd_ = std::exchange(other.fd_, -1);
        fileEnd_ = std::exchange(other.fileEnd_, 0);
        other.parts_.clear();
        other.removed_.clear();
    }
    return *this;
}

void AttRowIds::Release()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    fileEnd_ = 0;
    parts_.clear();
    removed_.clear();
    rows_ = 0;
}

void AttRowIds::Push(int64_t id)
{
    if (parts_.empty() || parts_.back().rows == kPart) parts_.emplace_back();
    Part& part = parts_.back();
    if (part.wide.empty() && id >= 0 && id <= UINT32_MAX) {
        part.narrow.push_back(static_cast<uint32_t>(id));
    } else {
        if (part.wide.empty()) part.wide.assign(part.narrow.begin(), part.narrow.end()), std::vector<uint32_t>().swap(part.narrow);
        part.wide.push_back(id);
    }
    ++part.rows;
    ++rows_;
    if (part.rows == kPart && parts_.size() > kMemoryParts) Spill(part);
}

void AttRowIds::Spill(Part& part)
{
    const bool wide = !part.wide.empty();
    const size_t bytes = wide ? part.wide.size() * sizeof(int64_t) : part.narrow.size() * sizeof(uint32_t);
    // The parts stay in memory without a database's folder, a file there, or room beside the reserve
    // its file system keeps for the databases.
    const std::string folder = DatabaseFolder();
    if (folder.empty() || !plat::KeepsReserve(folder, bytes)) return;
    if (fd_ < 0 && (fd_ = plat::OpenUnnamedFile(folder, 0600)) < 0) return;
    if (!plat::WriteAllAt(fd_, wide ? static_cast<const void*>(part.wide.data()) : part.narrow.data(), bytes, fileEnd_)) return;
    part.offset = fileEnd_;
    part.wideInFile = wide;
    fileEnd_ += static_cast<int64_t>(bytes);
    std::vector<uint32_t>().swap(part.narrow);  // its memory goes
    std::vector<int64_t>().swap(part.wide);
}

size_t AttRowIds::Pushed(size_t i) const
{
    size_t p = i;
    for (size_t r : removed_) {
        if (r > p) break;
        ++p;
    }
    return p;
}

void AttRowIds::ReadPart(const Part& part, size_t at, size_t end, std::vector<int64_t>& read) const
{
    read.clear();
    if (part.offset < 0) {
        if (part.wide.empty()) read.assign(part.narrow.begin() + at, part.narrow.begin() + end);
        else read.assign(part.wide.begin() + at, part.wide.begin() + end);
        return;
    }
    // In the file: a row that cannot be read there (the disk failed under it) names no record.
    if (part.wideInFile) {
        read.resize(end - at);
        if (!plat::ReadAllAt(fd_, read.data(), read.size() * sizeof(int64_t), part.offset + static_cast<int64_t>(at * sizeof(int64_t))))
            read.assign(end - at, 0);
        return;
    }
    std::vector<uint32_t> narrow(end - at);
    if (!plat::ReadAllAt(fd_, narrow.data(), narrow.size() * sizeof(uint32_t), part.offset + static_cast<int64_t>(at * sizeof(uint32_t))))
        narrow.assign(end - at, 0);
    read.assign(narrow.begin(), narrow.end());
}

void AttRowIds::ReadPushed(size_t from, size_t want, std::vector<int64_t>& out) const
{
    auto erased = std::lower_bound(removed_.begin(), removed_.end(), from);
    std::vector<int64_t> read;
    for (size_t p = from; want > 0 && p < rows_;) {
        const Part& part = parts_[p / kPart];
        const size_t at = p % kPart;
        // As much of the part as is wanted, and as many more as rows erased may stand among them.
        const size_t end = std::min(part.rows, at + want + static_cast<size_t>(removed_.end() - erased));
        ReadPart(part, at, end, read);
        if (read.empty()) break;
        for (int64_t id : read) {
            if (erased != removed_.end() && *erased == p) {
                ++erased;
            } else if (want > 0) {
                out.push_back(id);
                --want;
            }
            ++p;
        }
    }
}

void AttRowIds::Range(size_t first, size_t n, std::vector<int64_t>& out) const
{
    if (first >= Size()) return;
    ReadPushed(Pushed(first), std::min(n, Size() - first), out);
}

int64_t AttRowIds::At(size_t i) const
{
    std::vector<int64_t> one;
    Range(i, 1, one);
    return one.empty() ? 0 : one[0];
}

void AttRowIds::Erase(size_t i)
{
    if (i >= Size()) return;
    const size_t p = Pushed(i);
    removed_.insert(std::lower_bound(removed_.begin(), removed_.end(), p), p);
}

void AttRowIds::Truncate(size_t n)
{
    if (n >= Size()) return;
    const size_t keep = Pushed(n);  // the pushed rows before it stay
    removed_.erase(std::lower_bound(removed_.begin(), removed_.end(), keep), removed_.end());
    while (rows_ > keep) {
        Part& part = parts_.back();
        const size_t drop = std::min(part.rows, rows_ - keep);
        if (part.offset >= 0 && drop < part.rows) {
            // The part that stays the last is filled again in memory.
            std::vector<int64_t> kept;
            ReadPart(part, 0, part.rows - drop, kept);
            part = Part{};
            for (int64_t id : kept) {
                if (part.wide.empty() && id >= 0 && id <= UINT32_MAX) {
                    part.narrow.push_back(static_cast<uint32_t>(id));
                    continue;
                }
                if (part.wide.empty()) part.wide.assign(part.narrow.begin(), part.narrow.end()), std::vector<uint32_t>().swap(part.narrow);
                part.wide.push_back(id);
            }
            part.rows = kept.size();
            rows_ -= drop;
            continue;
        }
        part.rows -= drop;
        rows_ -= drop;
        if (part.offset < 0) {
            if (part.wide.empty()) part.narrow.resize(part.rows);
            else part.wide.resize(part.rows);
        }
        if (part.rows == 0) parts_.pop_back();
    }
}

int AttRowIds::Repeat(size_t i) const
{
    int k = 0;
    const int64_t id = At(i);
    while (i > static_cast<size_t>(k) && At(i - k - 1) == id) ++k;
    return k;
}

size_t AttRowIds::Bytes() const
{
    size_t n = removed_.capacity() * sizeof(size_t);
    for (const Part& part : parts_) n += part.narrow.capacity() * sizeof(uint32_t) + part.wide.capacity() * sizeof(int64_t);
    return n;
}
