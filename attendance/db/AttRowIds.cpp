/*
 * Stores rowids and keys in the order they were pushed and lays later edits over them instead of
 * rewriting them. Push fills the last part and the key buffer, and hands full ones to Spill and
 * SpillKeys, which move them to files when they can. Erase and Move only note a pushed position in
 * removed_ or moved_. Reads turn a list index into a pushed position with Pushed, then ReadPushed
 * joins the stored ids with those notes and fetches the keys. Truncate is the one edit that cuts
 * the stored data itself.
 */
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
    // An empty folder, also the result for a path without a slash, tells both spill methods to
    // keep their data in memory.
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

uint64_t AttRowIds::Key(std::string_view text)
{
    uint64_t h = 14695981039346656037ull;
    // The bytes are taken unsigned so that those above 0x7F are not sign-extended into the upper
    // bits; the product wraps modulo 2^64.
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

AttRowIds::~AttRowIds() { Release(); }

// The member initializers have already set both descriptors to -1, so the Release inside the
// assignment closes nothing.
AttRowIds::AttRowIds(AttRowIds&& other) noexcept { *this = std::move(other); }

AttRowIds& AttRowIds::operator=(AttRowIds&& other) noexcept
{
    if (this != &other) {
        Release();
        parts_ = std::move(other.parts_);
        rows_ = std::exchange(other.rows_, 0);
        removed_ = std::move(other.removed_);
        moved_ = std::move(other.moved_);
        // The source gives up its descriptors here, so each file is closed by one object only.
        fd_ = std::exchange(other.fd_, -1);
        fileEnd_ = std::exchange(other.fileEnd_, 0);
        keys_ = std::move(other.keys_);
        keysInFile_ = std::exchange(other.keysInFile_, 0);
        keysAllowed_ = std::exchange(other.keysAllowed_, 0);
        keyFd_ = std::exchange(other.keyFd_, -1);
        keysStay_ = std::exchange(other.keysStay_, false);
        // A moved-from container may still hold elements; the source's must be empty to agree with
        // its rows_ of 0, since Size() subtracts removed_.size().
        other.parts_.clear();
        other.removed_.clear();
        other.moved_.clear();
        other.keys_.clear();
    }
    return *this;
}

void AttRowIds::Release()
{
    if (fd_ >= 0) ::close(fd_);
    if (keyFd_ >= 0) ::close(keyFd_);
    fd_ = keyFd_ = -1;
    fileEnd_ = 0;
    parts_.clear();
    removed_.clear();
    moved_.clear();
    rows_ = 0;
    // Swapping with a temporary gives the memory back, which clear() would not.
    std::vector<uint64_t>().swap(keys_);
    keysInFile_ = keysAllowed_ = 0;
    keysStay_ = false;
}

void AttRowIds::Push(int64_t id, uint64_t key)
{
    keys_.push_back(key);
    // Once keysStay_ is set the buffer grows past kKeyChunk and no further write is tried.
    if (keys_.size() == kKeyChunk && !keysStay_) SpillKeys();
    // A new part starts only when the last holds kPart rows, so pushed row p is found by division:
    // row 70000 is in parts_[1] at 4464.
    if (parts_.empty() || parts_.back().rows == kPart) parts_.emplace_back();
    Part& part = parts_.back();
    if (part.wide.empty() && id >= 0 && id <= UINT32_MAX) {
        part.narrow.push_back(static_cast<uint32_t>(id));
    } else {
        // The first id outside 0..UINT32_MAX turns the whole part wide: the ids so far are copied
        // over, and the later ones follow them there.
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
    // Each early return leaves offset at -1 and the vectors untouched, so the part goes on being
    // read from memory.
    if (folder.empty() || !plat::KeepsReserve(folder, bytes)) return;
    if (fd_ < 0 && (fd_ = plat::OpenUnnamedFile(folder, 0600)) < 0) return;
    if (!plat::WriteAllAt(fd_, wide ? static_cast<const void*>(part.wide.data()) : part.narrow.data(), bytes, fileEnd_)) return;
    // Set only after the write succeeded. The offset is kept per part because narrow and wide
    // parts take different numbers of bytes in the file.
    part.offset = fileEnd_;
    part.wideInFile = wide;
    fileEnd_ += static_cast<int64_t>(bytes);
    std::vector<uint32_t>().swap(part.narrow);  // its memory goes
    std::vector<int64_t>().swap(part.wide);
}

void AttRowIds::SpillKeys()
{
    // The reserve is asked about a part's worth of keys at a time.
    const size_t bytes = keys_.size() * sizeof(uint64_t);
    // The first chunk finds keysAllowed_ at 0 and so passes through here, where the file is opened
    // before the write below needs it. The next question comes after 65536 keys, that is 256
    // chunks later.
    if (keysInFile_ + keys_.size() > keysAllowed_) {
        const std::string folder = DatabaseFolder();
        if (folder.empty() || !plat::KeepsReserve(folder, kPart * sizeof(uint64_t))) {
            keysStay_ = true;
            return;
        }
        keysAllowed_ = keysInFile_ + kPart;
        if (keyFd_ < 0 && (keyFd_ = plat::OpenUnnamedFile(folder, 0600)) < 0) {
            keysStay_ = true;
            return;
        }
    }
    if (!plat::WriteAllAt(keyFd_, keys_.data(), bytes, keysInFile_ * sizeof(uint64_t))) {
        keysStay_ = true;
        return;
    }
    keysInFile_ += keys_.size();
    keys_.clear();
}

void AttRowIds::ReadKeys(size_t from, size_t n, std::vector<uint64_t>& read) const
{
    read.assign(n, 0);
    // The range may straddle file and buffer: with 256 keys in the file, from 200 and n 100 give
    // 56 keys from the file and 44 from the start of keys_.
    const size_t inFile = from < keysInFile_ ? std::min(n, keysInFile_ - from) : 0;
    // A key that cannot be read in the file (the disk failed under it) matches no record.
    if (inFile > 0 && !plat::ReadAllAt(keyFd_, read.data(), inFile * sizeof(uint64_t), from * sizeof(uint64_t)))
        std::fill(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(inFile), 0);
    for (size_t i = inFile; i < n; ++i) {
        const size_t at = from + i - keysInFile_;
        if (at < keys_.size()) read[i] = keys_[at];
    }
}

size_t AttRowIds::Pushed(size_t i) const
{
    size_t p = i;
    // Relies on removed_ being ascending. With rows 2 and 5 erased, i = 4 steps to 5 past the
    // first and to 6 past the second; i = 2 steps to 3 and stops there.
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
    // Narrow parts lie in the file as four-byte values, so they are read into a buffer of that
    // width and widened afterwards.
    std::vector<uint32_t> narrow(end - at);
    if (!plat::ReadAllAt(fd_, narrow.data(), narrow.size() * sizeof(uint32_t), part.offset + static_cast<int64_t>(at * sizeof(uint32_t))))
        narrow.assign(end - at, 0);
    read.assign(narrow.begin(), narrow.end());
}

void AttRowIds::ReadPushed(size_t from, size_t want, std::vector<int64_t>& out, std::vector<uint64_t>* keys) const
{
    // Points at the next erased row at or after p and moves along with p, so no row needs a search
    // of its own.
    auto erased = std::lower_bound(removed_.begin(), removed_.end(), from);
    std::vector<int64_t> read;
    std::vector<size_t> pushed;  // the rows given, when their keys are asked for
    for (size_t p = from; want > 0 && p < rows_;) {
        const Part& part = parts_[p / kPart];
        const size_t at = p % kPart;
        // As much of the part as is wanted, and as many more as rows erased may stand among them.
        const size_t end = std::min(part.rows, at + want + static_cast<size_t>(removed_.end() - erased));
        ReadPart(part, at, end, read);
        // An empty read would leave p where it is and the loop would not end.
        if (read.empty()) break;
        for (int64_t id : read) {
            if (erased != removed_.end() && *erased == p) {
                ++erased;
            } else if (want > 0) {
                // A moved row's new rowid overrides the stored one, which may already lie in the
                // file.
                const auto moved = moved_.find(p);
                out.push_back(moved == moved_.end() ? id : moved->second);
                if (keys) pushed.push_back(p);
                --want;
            }
            ++p;
        }
    }
    if (!keys || pushed.empty()) return;
    // The keys of the rows given: one read from the first to the last (rows erased among them skipped).
    std::vector<uint64_t> span;
    // Pushed rows 3, 4 and 6 cause one read of four keys, of which those at 0, 1 and 3 are given.
    ReadKeys(pushed.front(), pushed.back() - pushed.front() + 1, span);
    for (size_t p : pushed) keys->push_back(span[p - pushed.front()]);
}

void AttRowIds::Range(size_t first, size_t n, std::vector<int64_t>& out, std::vector<uint64_t>* keys) const
{
    // Also keeps Size() - first below from wrapping around.
    if (first >= Size()) return;
    ReadPushed(Pushed(first), std::min(n, Size() - first), out, keys);
}

int64_t AttRowIds::At(size_t i, uint64_t* key) const
{
    std::vector<int64_t> one;
    std::vector<uint64_t> keys;
    Range(i, 1, one, key ? &keys : nullptr);
    // An index past the end gives key 0 and rowid 0.
    if (key) *key = keys.empty() ? 0 : keys[0];
    return one.empty() ? 0 : one[0];
}

void AttRowIds::Erase(size_t i)
{
    if (i >= Size()) return;
    const size_t p = Pushed(i);
    // Pushed never lands on an erased row, so no position enters twice and Size() stays right. The
    // insertion keeps the order that Pushed and ReadPushed need.
    removed_.insert(std::lower_bound(removed_.begin(), removed_.end(), p), p);
}

void AttRowIds::Move(size_t i, int64_t id)
{
    // Filed under the pushed position, so the note stays with its row when earlier rows are
    // erased.
    if (i < Size()) moved_[Pushed(i)] = id;
}

void AttRowIds::Truncate(size_t n)
{
    if (n >= Size()) return;
    // Must be worked out before removed_ is cut below, as Pushed reads it.
    const size_t keep = Pushed(n);  // the pushed rows before it stay
    moved_.erase(moved_.lower_bound(keep), moved_.end());
    if (keep >= keysInFile_) {
        keys_.resize(keep - keysInFile_);
    } else {
        keysInFile_ = keep;  // the keys after it in the file are written over
        keys_.clear();
    }
    removed_.erase(std::lower_bound(removed_.begin(), removed_.end(), keep), removed_.end());
    while (rows_ > keep) {
        Part& part = parts_.back();
        const size_t drop = std::min(part.rows, rows_ - keep);
        // Push appends to the vectors of the last part, so one cut in the middle has to come back
        // from the file. Cutting 200000 rows to 150000 drops the last 3392, then 46608 of the
        // third part, whose remaining 18928 are reloaded if it was spilled.
        if (part.offset >= 0 && drop < part.rows) {
            // The part that stays the last is filled again in memory.
            std::vector<int64_t> kept;
            ReadPart(part, 0, part.rows - drop, kept);
            // Resets offset to -1, which marks the part as held in memory.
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
    // For three neighbouring rows of one identity the answers are 0, 1 and 2. The test of i
    // against k ends the walk at row 0, before i - k - 1 could wrap.
    int k = 0;
    uint64_t key = 0, before = 0;
    const int64_t id = At(i, &key);
    while (i > static_cast<size_t>(k) && At(i - k - 1, &before) == id && before == key) ++k;
    return k;
}

size_t AttRowIds::Bytes() const
{
    // Capacities are counted, since vectors hold that memory whether filled or not; for moved_
    // only the keys and values count, not the map's nodes.
    size_t n = removed_.capacity() * sizeof(size_t) + keys_.capacity() * sizeof(uint64_t) +
               moved_.size() * (sizeof(size_t) + sizeof(int64_t));
    for (const Part& part : parts_) n += part.narrow.capacity() * sizeof(uint32_t) + part.wide.capacity() * sizeof(int64_t);
    return n;
}
