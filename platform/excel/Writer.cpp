// The workbook writer: cells are spooled to an unnamed file, and the shared strings to others as they
// come; close() writes the container header, the workbook globals (which need every sheet's size and
// every string) with the strings copied through, the sheets with their spooled cells copied through,
// and the container's tables.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/excel/Biff.h"
#include "platform/excel/Cfb.h"
#include "platform/excel/Xls.h"
#include "platform/win/Files.h"
#include "platform/win/WholeFile.h"

namespace xls {

using biff::Bytes;

namespace {

// Cell formats: XF 0-14 are the style records every workbook carries, 15 the default cell format.
constexpr uint16_t kXfGeneral = 15;
constexpr uint16_t kXfDate = 16;
constexpr uint16_t kXfText = 17;
constexpr uint16_t kDateFormat = 164;  // the first number format id a workbook may define
constexpr uint32_t kRowsPerBlock = 32;
constexpr uint64_t kMaxStream = 0x7FFFFFFF;
constexpr size_t kSinkBuffer = 1 << 20;

std::atomic<size_t> g_indexBytesForTests{0};
size_t IndexBytesAtMost()
{
    const size_t bytes = g_indexBytesForTests.load(std::memory_order_relaxed);
    return bytes ? bytes : Writer::kStringIndexBytes;
}

std::string Describe(const char* what, const std::string& path, int err)
{
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

// A file written through a buffer (of `buffer` bytes); the first error is kept and every later call
// fails.
class Sink {
public:
    explicit Sink(size_t buffer = kSinkBuffer) : bufferSize_(buffer) {}
    ~Sink() { Close(); }
    void Attach(int fd) { fd_ = fd; }
    uint64_t Size() const { return written_ + buf_.size(); }
    int Error() const { return err_; }

    bool Put(std::string_view bytes)
    {
        if (err_) return false;
        buf_.append(bytes);
        return buf_.size() < bufferSize_ || Flush();
    }
    bool Flush()
    {
        size_t done = 0;
        while (!err_ && done < buf_.size()) {
            const ssize_t n = ::write(fd_, buf_.data() + done, buf_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) err_ = n < 0 ? errno : ENOSPC;
            else done += size_t(n);
        }
        written_ += done;
        buf_.erase(0, done);
        return !err_;
    }
    // n bytes from offset `at` of what was put (flushed first when they are not all on disk yet).
    bool ReadAt(uint64_t at, char* out, size_t n)
    {
        if (at + n > written_ && !Flush()) return false;
        for (size_t done = 0; done < n;) {
            const ssize_t r = ::pread(fd_, out + done, n - done, off_t(at + done));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return Failed(r < 0 ? errno : EIO);
            done += size_t(r);
        }
        return true;
    }
    // Overwrites bytes already put, at offset `at`.
    bool WriteAt(uint64_t at, std::string_view bytes)
    {
        if (!Flush()) return false;
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t r = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(at + done));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return Failed(r < 0 ? errno : EIO);
            done += size_t(r);
        }
        return true;
    }
    // Everything put, from offset `from` to `to`, appended to out.
    bool CopyTo(Sink& out, uint64_t from, uint64_t to)
    {
        if (!Flush()) return false;
        std::string chunk;
        for (uint64_t at = from; at < to;) {
            chunk.resize(size_t(std::min<uint64_t>(kSinkBuffer, to - at)));
            const ssize_t n = ::pread(fd_, chunk.data(), chunk.size(), off_t(at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Failed(n < 0 ? errno : EIO);
            chunk.resize(size_t(n));
            if (!out.Put(chunk)) return false;
            at += uint64_t(n);
        }
        return true;
    }
    // Forgets the descriptor, which stays its owner's.
    void Release() { fd_ = -1; }
    void Close()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    bool Failed(int err)
    {
        err_ = err;
        return false;
    }
    size_t bufferSize_;
    int fd_ = -1;
    int err_ = 0;
    uint64_t written_ = 0;
    std::string buf_;
};

// A spool: an unnamed file in the folder, gone once its descriptor is closed; -1 (errno) when none can
// be made.
int MakeSpool(const std::string& dir) { return plat::OpenUnnamedFile(dir, 0600); }

bool ParseInt(std::string_view v, double& out)
{
    size_t i = v[0] == '-' ? 1 : 0;
    if (i == v.size() || v.size() - i > 16) return false;
    uint64_t n = 0;
    for (; i < v.size(); ++i) {
        if (v[i] < '0' || v[i] > '9') return false;
        n = n * 10 + uint64_t(v[i] - '0');
    }
    if (n > (uint64_t(1) << 53)) return false;
    out = v[0] == '-' && n ? -double(n) : double(n);
    return true;
}

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// "YYYY/MM/DD" or "YYYY-MM-DD" (one or two digit month and day) to a date serial: days since
// 1899-12-30, the count spreadsheets use from 1900-03-01 on. Earlier and invalid dates are refused.
bool ParseDate(std::string_view v, double& out)
{
    unsigned part[3] = {0, 0, 0};
    size_t digits[3] = {0, 0, 0};
    int k = 0;
    for (char c : v) {
        if (c >= '0' && c <= '9') {
            part[k] = part[k] * 10 + unsigned(c - '0');
            if (++digits[k] > (k == 0 ? 4u : 2u)) return false;
        } else if ((c == '/' || c == '-') && k < 2 && digits[k] > 0) {
            ++k;
        } else {
            return false;
        }
    }
    if (k != 2 || digits[2] == 0) return false;
    const unsigned y = part[0], m = part[1], d = part[2];
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1900 || m < 1 || m > 12 || d < 1) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
    if (y == 1900 && m < 3) return false;
    out = double(DaysFromCivil(y, m, d) - DaysFromCivil(1899, 12, 30));
    return true;
}

// The display width of a text in characters, counting East Asian characters twice.
uint32_t DisplayWidth(std::u16string_view s)
{
    uint32_t w = 0;
    for (char16_t c : s) w += c >= 0x2E80 && (c < 0xD800 || c > 0xDFFF) ? 2 : 1;
    return w;
}

bool ValidSheetName(std::u16string_view n)
{
    if (n.empty() || n.size() > 31 || n.front() == u'\'' || n.back() == u'\'') return false;
    return n.find_first_of(u":\\/?*[]") == std::u16string_view::npos;
}

std::u16string AsciiLower(std::u16string s)
{
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return s;
}

// The shared strings, kept on disk as they come so that a workbook of a million distinct texts (a
// time stamp on every row) costs the writer a few bytes a string: the SST and CONTINUE records are
// written to a spool as each string is added (split exactly as one pass over them all would split
// them), each string's place in them to a second spool for the EXTSST index, and its text to a third
// for the lookups. In memory stay an open-addressing index of eight bytes a slot (a piece of the
// string's hash and where its text is; fewer than three slots a string once there are many), which
// stops growing at Writer::kStringIndexBytes (a text first met after that is added again each time it
// comes: the file grows a little, the memory not at all), and, within a fixed budget, the short texts
// met again, so that the texts that repeat on many rows (a person, a department, a terminal) are read
// back from the disk once.
class StringTable {
public:
    // Makes the spools in the folder; false with errno when one cannot be made.
    bool Open(const std::string& dir)
    {
        for (Sink* sink : {&records_, &places_, &texts_}) {
            const int fd = MakeSpool(dir);
            if (fd < 0) return false;
            sink->Attach(fd);
        }
        current_.U32(0).U32(0);  // the reference and string counts, written by Seal
        return true;
    }
    // The index of the string, added when it is new; false when a spool cannot be written or read
    // (Error()).
    bool Intern(std::u16string_view s, uint32_t& index)
    {
        const uint64_t h = Hash(s);
        if (FindKnown(h, s, index)) return true;
        Segment& seg = segments_[h >> 56];
        bool full = 4 * (seg.count + 1) > 3 * seg.slots.size();
        if (full && seg.slots.size() * 2 <= SegmentSlotsAtMost()) {
            seg.Grow();
            full = false;
        }
        const size_t mask = seg.slots.size() - 1;
        const uint64_t piece = Piece(h);
        size_t i = piece & mask;
        for (; seg.slots[i] != 0; i = (i + 1) & mask) {
            if (seg.slots[i] >> kOffsetBits != piece) continue;
            bool same = false;
            if (!SameText(Offset(seg.slots[i]), s, same, index)) return false;
            if (same) {
                Know(h, s, index);
                return true;
            }
        }
        index = uint32_t(count_);
        if (!full) {
            const uint64_t at = texts_.Size();
            if (at + 1 >= (uint64_t(1) << kOffsetBits)) return Fail(EFBIG);
            Bytes text;
            text.U32(index).U32(uint32_t(s.size())).Utf16(s);
            if (!texts_.Put(text.data)) return false;
            seg.slots[i] = piece << kOffsetBits | (at + 1);
            ++seg.count;
        }
        if (!Add(s)) return false;
        ++count_;
        units_ += s.size();
        return true;
    }
    size_t Count() const { return count_; }
    size_t IndexBytes() const
    {
        size_t slots = 0;
        for (const Segment& seg : segments_) slots += seg.slots.size();
        return slots * sizeof(uint64_t);
    }
    uint64_t Units() const { return units_; }
    int Error() const
    {
        for (const Sink* sink : {&records_, &places_, &texts_})
            if (sink->Error()) return sink->Error();
        return err_;
    }

    // After the last string: the last record written and the counts put in the SST record (refs:
    // the cells that name a string). The SST and CONTINUE records then take SstSize() bytes.
    bool Seal(uint32_t refs)
    {
        Emit();
        Bytes counts;
        counts.U32(refs).U32(uint32_t(count_));
        return records_.Flush() && places_.Flush() && records_.WriteAt(4, counts.data);
    }
    uint64_t SstSize() const { return records_.Size(); }
    // The SST and CONTINUE records, to out.
    bool CopySst(Sink& out) { return records_.CopyTo(out, 0, records_.Size()); }
    // The EXTSST record of the strings, the SST record starting at stream offset sstStart: a bucket
    // of max(8, count / 128) strings, the place of each bucket's first string.
    bool ExtSst(uint32_t sstStart, Bytes& out)
    {
        const uint32_t bucket = std::max<uint32_t>(8, uint32_t((count_ + 127) / 128));
        Bytes ext;
        ext.U16(uint16_t(bucket));
        for (uint64_t i = 0; i < count_; i += bucket) {
            char place[8];
            if (!places_.ReadAt(i * 8, place, sizeof place)) return false;
            ext.U32(sstStart + biff::Get32(place)).U16(biff::Get16(place + 4)).U16(0);
        }
        out.Record(biff::kExtSst, ext.data);
        return true;
    }
    static uint32_t ExtSstSize(size_t count)
    {
        const size_t bucket = std::max<size_t>(8, (count + 127) / 128);
        return uint32_t(4 + 2 + 8 * ((count + bucket - 1) / bucket));
    }

private:
    // A slot: the hash's bits 28 to 55 (where it goes in its segment, and a check) above the text's
    // place in its spool plus one (0: a free slot). The top eight bits choose the segment, which grows
    // on its own, so that a growth needs the old and the new slots of one segment only, and no text.
    static constexpr int kOffsetBits = 36;
    static constexpr size_t kSegments = 256;
    struct Segment {
        std::vector<uint64_t> slots = std::vector<uint64_t>(64, 0);
        size_t count = 0;
        void Grow()
        {
            std::vector<uint64_t> grown(slots.size() * 2, 0);
            const size_t mask = grown.size() - 1;
            for (const uint64_t slot : slots) {
                if (slot == 0) continue;
                size_t i = (slot >> kOffsetBits) & mask;
                while (grown[i] != 0) i = (i + 1) & mask;
                grown[i] = slot;
            }
            slots.swap(grown);
        }
    };
    static uint64_t Piece(uint64_t h) { return (h >> 28) & ((uint64_t(1) << 28) - 1); }
    // A segment's share of the index's bound, in slots: a power of two, at least its first size.
    static size_t SegmentSlotsAtMost()
    {
        const size_t share = IndexBytesAtMost() / sizeof(uint64_t) / kSegments;
        size_t slots = 64;
        while (slots * 2 <= share) slots *= 2;
        return slots;
    }
    // The texts met again, kept in memory: at most kKnownSlots / 2 of them, of at most kKnownUnits
    // units each and kKnownArena units in all (about 8 MB).
    static constexpr size_t kKnownSlots = size_t(1) << 18;
    static constexpr size_t kKnownUnits = 64;
    static constexpr size_t kKnownArena = size_t(1) << 21;
    struct Known {
        uint64_t hash = 0;
        uint32_t index = 0;
        uint32_t at = 0;  // its length's place in the arena, plus one (0: a free slot)
    };

    static uint64_t Hash(std::u16string_view s)
    {
        uint64_t h = 14695981039346656037ull;
        for (char16_t c : s) h = (h ^ c) * 1099511628211ull;
        return h ^ (h >> 29);
    }
    static uint64_t Offset(uint64_t slot) { return (slot & ((uint64_t(1) << kOffsetBits) - 1)) - 1; }
    bool FindKnown(uint64_t h, std::u16string_view s, uint32_t& index) const
    {
        if (known_.empty()) return false;
        const size_t mask = known_.size() - 1;
        for (size_t i = h & mask; known_[i].at != 0; i = (i + 1) & mask) {
            const Known& k = known_[i];
            if (k.hash != h || arena_[k.at - 1] != s.size() || arena_.compare(k.at, s.size(), s) != 0) continue;
            index = k.index;
            return true;
        }
        return false;
    }
    // A text found again on disk is kept while the budget lasts (texts that repeat on many rows come
    // back soon and often).
    void Know(uint64_t h, std::u16string_view s, uint32_t index)
    {
        if (s.size() > kKnownUnits || arena_.size() + 1 + s.size() > kKnownArena || 2 * (knownCount_ + 1) > kKnownSlots)
            return;
        if (2 * (knownCount_ + 1) > known_.size()) {
            std::vector<Known> grown(std::max<size_t>(1024, known_.size() * 2));
            for (const Known& k : known_)
                if (k.at != 0) Place(grown, k);
            known_.swap(grown);
        }
        arena_.push_back(char16_t(s.size()));
        Place(known_, {h, index, uint32_t(arena_.size())});
        arena_.append(s);
        ++knownCount_;
    }
    static void Place(std::vector<Known>& table, const Known& k)
    {
        const size_t mask = table.size() - 1;
        size_t i = k.hash & mask;
        while (table[i].at != 0) i = (i + 1) & mask;
        table[i] = k;
    }
    bool Fail(int err)
    {
        err_ = err;
        return false;
    }

    // Whether the text stored at `at` is s (and its index): one read of as many bytes as s would take
    // there, clipped to the spool's end.
    bool SameText(uint64_t at, std::u16string_view s, bool& same, uint32_t& index)
    {
        same = false;
        read_.resize(size_t(std::min<uint64_t>(8 + s.size() * 2, texts_.Size() - at)));
        if (read_.size() < 8 || !texts_.ReadAt(at, read_.data(), read_.size())) return Fail(ReadError());
        if (biff::Get32(read_.data() + 4) != s.size()) return true;
        if (read_.size() < 8 + s.size() * 2) return Fail(EIO);  // a text cut short: the spool is damaged
        for (size_t k = 0; k < s.size(); ++k)
            if (biff::Get16(read_.data() + 8 + 2 * k) != s[k]) return true;
        same = true;
        index = biff::Get32(read_.data());
        return true;
    }
    int ReadError() const { return texts_.Error() ? texts_.Error() : EIO; }

    // The string into the records, always as UTF-16. A string's 3-byte header never straddles two
    // records; when its characters go on in a CONTINUE record, that record starts with a fresh flags
    // byte. Its place (stream offset from the SST record's start, and in the record that holds its
    // header) goes to the places' spool.
    bool Add(std::u16string_view s)
    {
        if (current_.Size() + 3 + (s.empty() ? 0 : 2) > biff::kMaxRecordData && !Emit()) return false;
        Bytes place;
        place.U32(uint32_t(records_.Size() + 4 + current_.Size())).U16(uint16_t(4 + current_.Size())).U16(0);
        if (!places_.Put(place.data)) return false;
        current_.U16(uint16_t(s.size())).U8(1);
        size_t pos = 0;
        while (pos < s.size()) {
            size_t room = (biff::kMaxRecordData - current_.Size()) / 2;
            if (room == 0) {
                if (!Emit()) return false;
                current_.U8(1);
                room = (biff::kMaxRecordData - 1) / 2;
            }
            const size_t take = std::min(room, s.size() - pos);
            current_.Utf16(s.substr(pos, take));
            pos += take;
        }
        return true;
    }
    bool Emit()
    {
        Bytes record;
        record.Record(recordId_, current_.data);
        current_.data.clear();
        recordId_ = biff::kContinue;
        return records_.Put(record.data);
    }

    static constexpr size_t kSpoolBuffer = 1 << 18;
    Sink records_{kSpoolBuffer}, places_{kSpoolBuffer}, texts_{kSpoolBuffer};
    std::string read_;  // texts read back
    Bytes current_;  // the record being filled
    uint16_t recordId_ = biff::kSst;
    std::vector<Segment> segments_ = std::vector<Segment>(kSegments);
    std::vector<Known> known_;
    std::u16string arena_;
    size_t knownCount_ = 0;
    size_t count_ = 0;
    uint64_t units_ = 0;
    int err_ = 0;
};

struct Sheet {
    std::u16string name;
    std::vector<ColumnType> types;
    std::vector<uint32_t> widths;  // in characters
    uint64_t bodyBegin = 0, bodyEnd = 0;  // its cells in the spool
    uint32_t rows = 0;                    // the header row included
};

struct BlockRow {
    uint16_t row, firstCol, endCol;
};

}  // namespace

struct Writer::State {
    std::string path;
    Sink spool;
    std::vector<Sheet> sheets;
    std::vector<BlockRow> blockRows;  // rows of the current block of up to 32, and their cells
    Bytes blockCells;
    StringTable strings;
    uint32_t sstRefs = 0;
    bool failed = false, closed = false;

    // One row's cells into the current block; a row without cells needs no ROW record.
    void AddRow(uint16_t row, const Bytes& cells, uint16_t firstCol, uint16_t endCol)
    {
        if (endCol > firstCol) {
            blockRows.push_back({row, firstCol, endCol});
            blockCells.Raw(cells.data);
        }
    }

    bool FlushBlock()
    {
        if (blockRows.empty()) return true;
        Bytes rows;
        for (const BlockRow& r : blockRows) {
            Bytes body;
            body.U16(r.row).U16(r.firstCol).U16(r.endCol).U16(0x00FF).U16(0).U16(0).U16(0x0100).U16(kXfGeneral);
            rows.Record(biff::kRow, body.data);
        }
        blockRows.clear();
        const bool ok = spool.Put(rows.data) && spool.Put(blockCells.data);
        blockCells.data.clear();
        return ok;
    }
};

Writer::Writer() = default;

size_t Writer::stringIndexBytes() const { return s_ ? s_->strings.IndexBytes() : 0; }

void Writer::SetStringIndexBytesForTests(size_t bytes) { g_indexBytesForTests.store(bytes); }

Writer::~Writer() = default;

bool Writer::Fail(WriteError e, std::string text)
{
    error_ = e;
    errorText_ = std::move(text);
    if (s_ && (e == WriteError::Io || e == WriteError::TooLarge)) s_->failed = true;
    return false;
}

uint32_t Writer::sheetCount() const { return s_ ? uint32_t(s_->sheets.size()) : 0; }

uint32_t Writer::dataRows() const
{
    return s_ && !s_->sheets.empty() ? s_->sheets.back().rows - 1 : 0;
}

bool Writer::create(const std::string& path)
{
    if (s_) return Fail(WriteError::Sequence, "the writer already has a workbook");
    error_ = WriteError::None;
    errorText_.clear();
    const std::string dir = plat::FolderOf(path);
    const std::string name = path.substr(path.find_last_of('/') + 1);
    struct stat st {};
    if (name.empty() || name == "." || name == "..") return Fail(WriteError::NotCreated, "no file name in " + path);
    if (::stat(dir.c_str(), &st) != 0) return Fail(WriteError::NotCreated, Describe("cannot use the folder", dir, errno));
    if (!S_ISDIR(st.st_mode)) return Fail(WriteError::NotCreated, Describe("cannot use the folder", dir, ENOTDIR));
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return Fail(WriteError::NotCreated, path + " exists and is not a file");
        // The permission bits count even for an administrator: a file made read-only (its owner may not
        // write it, as plat::WholeFile judges it) stays as it is.
        if ((st.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0)
            return Fail(WriteError::ReadOnlyTarget, path + " is read-only");
    }
    // The spools live only as long as their descriptors.
    auto state = std::make_unique<State>();
    const int fd = MakeSpool(dir);
    if (fd < 0) return Fail(WriteError::NotCreated, Describe("cannot write in the folder", dir, errno));
    state->spool.Attach(fd);
    if (!state->strings.Open(dir)) return Fail(WriteError::NotCreated, Describe("cannot write in the folder", dir, errno));
    s_ = std::move(state);
    s_->path = path;
    return true;
}

bool Writer::addSheet(const std::string& name, const std::vector<Column>& columns)
{
    if (!s_ || s_->closed) return Fail(WriteError::Sequence, "no workbook is open");
    if (s_->failed) return false;
    const std::u16string n = biff::Utf16FromUtf8(name);
    if (!ValidSheetName(n)) return Fail(WriteError::BadSheet, "not a sheet name: \"" + name + "\"");
    for (const Sheet& other : s_->sheets)
        if (AsciiLower(other.name) == AsciiLower(n)) return Fail(WriteError::BadSheet, "a second sheet " + name);
    if (columns.empty() || columns.size() > kMaxColumns)
        return Fail(WriteError::BadSheet, "a sheet takes 1 to 256 columns, not " + std::to_string(columns.size()));

    if (!s_->sheets.empty()) {
        if (!s_->FlushBlock()) return Fail(WriteError::Io, "cannot write the cell spool: " + std::string(std::strerror(s_->spool.Error())));
        s_->sheets.back().bodyEnd = s_->spool.Size();
    }
    Sheet sheet;
    sheet.name = n;
    sheet.bodyBegin = s_->spool.Size();
    for (const Column& c : columns) sheet.types.push_back(c.type);
    sheet.widths.assign(columns.size(), 0);
    s_->sheets.push_back(std::move(sheet));

    std::vector<std::string> header;
    for (const Column& c : columns) header.push_back(c.name);
    return AppendRow(header, true).IsWritten();
}

RowResult Writer::appendRow(const std::vector<std::string>& values) { return AppendRow(values, false); }

RowResult Writer::AppendRow(const std::vector<std::string>& values, bool header)
{
    RowResult r;
    if (!s_ || s_->closed || s_->sheets.empty()) {
        Fail(WriteError::Sequence, "appendRow without a sheet");
        r.outcome = RowResult::Refused;
        return r;
    }
    if (s_->failed) {
        r.outcome = RowResult::Failed;
        return r;
    }
    Sheet& sheet = s_->sheets.back();
    if (values.size() > sheet.types.size()) {
        Fail(WriteError::Sequence, std::to_string(values.size()) + " values for " + std::to_string(sheet.types.size()) + " columns");
        r.outcome = RowResult::Refused;
        return r;
    }
    if (sheet.rows > kMaxDataRows) {
        r.outcome = RowResult::SheetFull;
        return r;
    }
    const uint16_t row = static_cast<uint16_t>(sheet.rows);
    Bytes cells;
    uint16_t first = 0xFFFF, end = 0;
    for (size_t c = 0; c < values.size(); ++c) {
        const std::string& v = values[c];
        if (v.empty()) continue;
        const uint16_t col = static_cast<uint16_t>(c);
        double number = 0;
        uint32_t width = 0;
        ColumnType type = header ? ColumnType::Text : sheet.types[c];
        if (type == ColumnType::Int && !ParseInt(v, number)) {
            type = ColumnType::Text;
            r.changes |= RowResult::NumberAsText;
        }
        if (type == ColumnType::Date && !ParseDate(v, number)) {
            r.changes |= RowResult::DateEmptied;
            continue;
        }
        if (type == ColumnType::Text) {
            std::u16string text = biff::Utf16FromUtf8(v);
            if (text.size() > kMaxTextChars) {
                text.resize(kMaxTextChars);
                if (text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
                r.changes |= RowResult::TextCut;
            }
            width = DisplayWidth(text);
            ++s_->sstRefs;
            uint32_t index = 0;
            if (!s_->strings.Intern(text, index)) {
                Fail(WriteError::Io, "cannot write the string spool: " + std::string(std::strerror(s_->strings.Error())));
                r.outcome = RowResult::Failed;
                return r;
            }
            if (s_->strings.Units() > kMaxStream / 2) {
                Fail(WriteError::TooLarge, "the workbook's texts would pass 2 GiB");
                r.outcome = RowResult::Failed;
                return r;
            }
            Bytes body;
            body.U16(row).U16(col).U16(header ? kXfGeneral : kXfText).U32(index);
            cells.Record(biff::kLabelSst, body.data);
        } else {
            width = type == ColumnType::Date ? 10 : uint32_t(v.size());
            Bytes body;
            body.U16(row).U16(col).U16(type == ColumnType::Date ? kXfDate : kXfGeneral).F64(number);
            cells.Record(biff::kNumber, body.data);
        }
        sheet.widths[c] = std::max(sheet.widths[c], width);
        first = std::min(first, col);
        end = static_cast<uint16_t>(col + 1);
    }
    s_->AddRow(row, cells, first, end);
    ++sheet.rows;
    if (sheet.rows % kRowsPerBlock == 0 && !s_->FlushBlock()) {
        Fail(WriteError::Io, "cannot write the cell spool: " + std::string(std::strerror(s_->spool.Error())));
        r.outcome = RowResult::Failed;
    }
    return r;
}

namespace {

// The workbook globals up to the shared strings, which follow them (then EXTSST and EOF).
Bytes Globals(const std::vector<Sheet>& sheets, std::vector<size_t>& sheetOffsetFields)
{
    Bytes g;
    const auto rec = [&](uint16_t id, const Bytes& body) { g.Record(id, body.data); };
    rec(biff::kBof, Bytes().U16(0x0600).U16(0x0005).U16(0x0DBB).U16(0x07CD).U32(0).U32(6));
    rec(biff::kCodePage, Bytes().U16(1200));
    rec(biff::kWindowProtect, Bytes().U16(0));
    rec(biff::kProtect, Bytes().U16(0));
    rec(biff::kPassword, Bytes().U16(0));
    rec(biff::kWindow1, Bytes().U16(0).U16(0).U16(0x4000).U16(0x2000).U16(0x0038).U16(0).U16(0).U16(1).U16(600));
    rec(biff::kBackup, Bytes().U16(0));
    rec(biff::kHideObj, Bytes().U16(0));
    rec(biff::kDateMode, Bytes().U16(0));
    rec(biff::kPrecision, Bytes().U16(1));
    rec(biff::kBookBool, Bytes().U16(0));
    for (int i = 0; i < 5; ++i)  // font index 4 is never used, so five records give fonts 0-3 and 5
        rec(biff::kFont, Bytes().U16(200).U16(0).U16(0x7FFF).U16(400).U16(0).U8(0).U8(0).U8(0).U8(0).U8(5).U8(0).Raw("Arial"));
    const std::u16string dateFormat = u"yyyy/mm/dd";
    rec(biff::kFormat, Bytes().U16(kDateFormat).U16(uint16_t(dateFormat.size())).U8(1).Utf16(dateFormat));
    for (int i = 0; i < 15; ++i)  // style formats
        rec(biff::kXf, Bytes().U16(0).U16(0).U16(0xFFF5).U8(0x20).U8(0).U8(0).U8(0xF4).U32(0).U32(0).U16(0x20C0));
    for (uint16_t format : {uint16_t(0), kDateFormat, uint16_t(49)})  // general, date, text ("@")
        rec(biff::kXf, Bytes().U16(0).U16(format).U16(0x0001).U8(0x20).U8(0).U8(0).U8(format ? 0x04 : 0).U32(0).U32(0).U16(0x20C0));
    rec(biff::kStyle, Bytes().U16(0x8000).U8(0).U8(0xFF));  // the built-in "Normal" style on XF 0
    for (const Sheet& s : sheets) {
        sheetOffsetFields.push_back(g.Size() + 4);
        rec(biff::kBoundSheet, Bytes().U32(0).U8(0).U8(0).U8(uint8_t(s.name.size())).U8(1).Utf16(s.name));
    }

    return g;
}

Bytes SheetHead(const Sheet& s)
{
    Bytes h;
    h.Record(biff::kBof, Bytes().U16(0x0600).U16(0x0010).U16(0x0DBB).U16(0x07CD).U32(0).U32(6).data);
    h.Record(biff::kDefColWidth, Bytes().U16(8).data);
    for (size_t c = 0; c < s.types.size(); ++c) {
        const uint32_t chars = std::clamp<uint32_t>(s.widths[c] + 2, 8, 80);
        const uint16_t xf = s.types[c] == ColumnType::Text ? kXfText : s.types[c] == ColumnType::Date ? kXfDate : kXfGeneral;
        h.Record(biff::kColInfo, Bytes().U16(uint16_t(c)).U16(uint16_t(c)).U16(uint16_t(chars * 256)).U16(xf).U16(0).U16(0).data);
    }
    h.Record(biff::kDimensions, Bytes().U32(0).U32(s.rows).U16(0).U16(uint16_t(s.types.size())).U16(0).data);
    return h;
}

Bytes SheetTail(bool first)
{
    Bytes t;
    const uint16_t flags = first ? 0x06B6 : 0x00B6;  // grid, headers, zeros, outline; the first sheet selected
    t.Record(biff::kWindow2, Bytes().U16(flags).U16(0).U16(0).U16(64).U16(0).U16(0).U16(0).U32(0).data);
    t.Record(biff::kEof, {});
    return t;
}

}  // namespace

bool Writer::close()
{
    if (!s_ || s_->closed) return Fail(WriteError::Sequence, "no workbook is open");
    State& s = *s_;
    s.closed = true;
    if (s.failed) return false;
    if (s.sheets.empty()) return Fail(WriteError::BadSheet, "a workbook needs a sheet");
    if (!s.FlushBlock() || !s.spool.Flush())
        return Fail(WriteError::Io, "cannot write the cell spool: " + std::string(std::strerror(s.spool.Error())));
    s.sheets.back().bodyEnd = s.spool.Size();

    if (!s.strings.Seal(s.sstRefs))
        return Fail(WriteError::Io, "cannot write the string spool: " + std::string(std::strerror(s.strings.Error())));
    std::vector<size_t> offsetFields;
    Bytes globals = Globals(s.sheets, offsetFields);
    // The globals' end: the shared strings, their index and EOF.
    const uint64_t sstStart = globals.Size();
    Bytes globalsEnd;
    if (sstStart + s.strings.SstSize() > kMaxStream) return Fail(WriteError::TooLarge, "the workbook would pass 2 GiB");
    if (!s.strings.ExtSst(uint32_t(sstStart), globalsEnd))
        return Fail(WriteError::Io, "cannot read the string spool back: " + std::string(std::strerror(s.strings.Error())));
    globalsEnd.Record(biff::kEof, {});
    std::vector<Bytes> heads, tails;
    uint64_t pos = sstStart + s.strings.SstSize() + globalsEnd.Size();
    for (size_t i = 0; i < s.sheets.size(); ++i) {
        const Sheet& sheet = s.sheets[i];
        if (pos > kMaxStream) break;
        const uint32_t at = uint32_t(pos);
        std::memcpy(globals.data.data() + offsetFields[i], Bytes().U32(at).data.data(), 4);
        heads.push_back(SheetHead(sheet));
        tails.push_back(SheetTail(i == 0));
        pos += heads.back().Size() + (sheet.bodyEnd - sheet.bodyBegin) + tails.back().Size();
    }
    if (pos > kMaxStream) return Fail(WriteError::TooLarge, "the workbook would pass 2 GiB");
    const cfb::Layout layout = cfb::PlanLayout(uint32_t(pos));

    // Made with no name beside the target, and named once whole.
    plat::WholeFile file;
    if (!file.Open(s.path, 0666)) return Fail(WriteError::Io, Describe("cannot write in the folder of", s.path, errno));
    Sink out;
    out.Attach(file.Fd());
    bool ok = out.Put(cfb::Header(layout)) && out.Put(globals.data) && s.strings.CopySst(out) &&
              out.Put(globalsEnd.data);
    for (size_t i = 0; ok && i < s.sheets.size(); ++i)
        ok = out.Put(heads[i].data) && s.spool.CopyTo(out, s.sheets[i].bodyBegin, s.sheets[i].bodyEnd) &&
             out.Put(tails[i].data);
    ok = ok && out.Put(std::string(size_t(layout.streamSectors) * cfb::kSectorSize - pos, '\0'));
    ok = ok && out.Put(cfb::Trailer(layout));
    ok = out.Flush() && ok;
    out.Release();
    if (!ok) {
        if (const int err = s.spool.Error() ? s.spool.Error() : s.strings.Error())
            return Fail(WriteError::Io, "cannot read the spools back: " + std::string(std::strerror(err)));
        return Fail(WriteError::Io, Describe("cannot write", s.path, out.Error()));
    }
    if (!file.Place()) return Fail(WriteError::Io, Describe("cannot replace", s.path, errno));
    s.spool.Close();
    return true;
}

}  // namespace xls
