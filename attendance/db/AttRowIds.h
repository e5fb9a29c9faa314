#pragma once
// AttRowIds: the identities of a list's rows in the list's order, taken once by the list's count, so
// that the list's rows are read by identity afterwards and stay the records its search found. A row's
// identity is two parts: the rowid of its record (which finds it), and a key, a 64-bit fingerprint of
// what names the record for good (its UID; for a punch shown once for each user of its number, the
// user's UID). SQLite gives the rowid of a deleted last row to the next row it stores, so a rowid
// alone may come to name another record: a read takes the record at a rowid only when its key still
// matches, and a row whose record went reads as gone whatever took its rowid since.
//
// Memory: the rowids take four bytes a row while they fit in 32 bits (rowids of a site's tables do),
// eight otherwise, in parts of kPart rows. The first kMemoryParts parts and the one being filled are
// held in memory (a list of up to 131 072 rows, 512 KB); every later part, once full, goes to a file
// without a name beside the attendance database (gone when the list goes), so that a list of millions
// costs memory no more than that, and a read of a range of rows reads its bytes from the file. The
// keys go to a second such file kKeyChunk at a time as they come (a read of a range reads its keys
// there), so that they cost memory no more than one chunk. Where no such file can be made (no
// database open, a folder refused), or a part would take the room its file system keeps for the
// databases (platform/win/DiskReserve.h), the parts and keys stay in memory.
//
// An identity may stand in several neighbouring rows (a person shown once for each of her
// assignments): Repeat tells the k-th of them, which shows the k-th row of that identity in the
// list's order of such rows.
//
// Threads: one thread fills it (a list's count); once filled, its reads (At, Range, Repeat) may run on
// any thread at once, and Erase and Truncate on the one thread that owns it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

class AttRowIds {
public:
    static constexpr size_t kPart = size_t(1) << 16;
    static constexpr size_t kMemoryParts = 2;
    static constexpr size_t kKeyChunk = 256;

    // The key of a text that names a record (FNV-1a, 64 bits), and of a NULL in its place (a key no
    // text of up to eight bytes has, and not the empty text's).
    static uint64_t Key(std::string_view text);
    static constexpr uint64_t kNullKey = 0x4E554C4C4E554C4Cull;

    AttRowIds() = default;
    ~AttRowIds();
    AttRowIds(AttRowIds&& other) noexcept;
    AttRowIds& operator=(AttRowIds&& other) noexcept;
    AttRowIds(const AttRowIds&) = delete;
    AttRowIds& operator=(const AttRowIds&) = delete;

    void Push(int64_t id, uint64_t key);
    size_t Size() const { return rows_ - removed_.size(); }
    bool Empty() const { return Size() == 0; }
    // Row i's rowid (and key).
    int64_t At(size_t i, uint64_t* key = nullptr) const;
    // Rows first .. first + n - 1 (fewer at the end) appended to out, and their keys to keys.
    void Range(size_t first, size_t n, std::vector<int64_t>& out, std::vector<uint64_t>* keys = nullptr) const;
    // Row i leaves the list: the rows after it move up.
    void Erase(size_t i);
    // Row i's record now stands at another rowid (its key stays).
    void Move(size_t i, int64_t id);
    // Rows past n leave the list.
    void Truncate(size_t n);
    // How many rows just before row i hold the same identity (rowid and key).
    int Repeat(size_t i) const;
    // The memory the identities take, and the bytes of their rowids and of their keys in the files.
    size_t Bytes() const;
    size_t FileBytes() const { return static_cast<size_t>(fileEnd_); }
    size_t KeyFileBytes() const { return keysInFile_ * sizeof(uint64_t); }

private:
    struct Part {
        std::vector<uint32_t> narrow;
        std::vector<int64_t> wide;  // a part with an identity that does not fit in 32 bits
        int64_t offset = -1;        // in the file (-1: in memory)
        bool wideInFile = false;
        size_t rows = 0;
    };
    // The row of the pushed ones that row i of the list is (rows erased before it skipped).
    size_t Pushed(size_t i) const;
    // Pushed rows from `from` on, those erased left out, until out holds `want` more (and keys their keys).
    void ReadPushed(size_t from, size_t want, std::vector<int64_t>& out, std::vector<uint64_t>* keys) const;
    // The keys of pushed rows from .. from + n - 1.
    void ReadKeys(size_t from, size_t n, std::vector<uint64_t>& read) const;
    void SpillKeys();
    // Rows at .. end - 1 of a part.
    void ReadPart(const Part& part, size_t at, size_t end, std::vector<int64_t>& read) const;
    void Spill(Part& part);
    void Release();

    std::vector<Part> parts_;
    size_t rows_ = 0;              // rows pushed
    std::vector<size_t> removed_;  // pushed rows erased since, ascending
    std::map<size_t, int64_t> moved_;  // pushed rows whose record moved since -> its rowid now
    int fd_ = -1;
    int64_t fileEnd_ = 0;
    // The keys of pushed rows keysInFile_ on (those before them in the keys' file).
    std::vector<uint64_t> keys_;
    size_t keysInFile_ = 0, keysAllowed_ = 0;  // keys the reserve was asked about
    int keyFd_ = -1;
    bool keysStay_ = false;  // no file takes them: they stay in memory
};
