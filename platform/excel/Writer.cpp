// The workbook writer: cells are spooled to an unnamed file while the shared strings are collected;
// close() writes the container header, the workbook globals (which need every sheet's size and every
// string), the sheets with their spooled cells copied through, and the container's tables.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/excel/Biff.h"
#include "platform/excel/Cfb.h"
#include "platform/excel/Xls.h"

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

std::string Describe(const char* what, const std::string& path, int err)
{
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

// A file written through a buffer; the first error is kept and every later call fails.
class Sink {
public:
    ~Sink() { Close(); }
    void Attach(int fd) { fd_ = fd; }
    int Fd() const { return fd_; }
    uint64_t Size() const { return written_ + buf_.size(); }
    int Error() const { return err_; }

    bool Put(std::string_view bytes)
    {
        if (err_) return false;
        buf_.append(bytes);
        return buf_.size() < kSinkBuffer || Flush();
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
    // Flushes, syncs and closes; false (with Error()) when any of them failed.
    bool Finish()
    {
        if (Flush() && ::fsync(fd_) != 0) err_ = errno;
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && !err_) err_ = errno;
        return !err_;
    }
    void Close()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    int err_ = 0;
    uint64_t written_ = 0;
    std::string buf_;
};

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

// The shared strings: their UTF-16 units end to end in one buffer, found again through an
// open-addressing index. About twelve bytes a string besides its text, since an export can hold a
// distinct time stamp and picture name on every row.
class StringTable {
public:
    // The index of the string, added when it is new.
    uint32_t Intern(std::u16string_view s)
    {
        if (2 * (spans_.size() + 1) > slots_.size()) Grow();
        const size_t mask = slots_.size() - 1;
        for (size_t i = Hash(s) & mask;; i = (i + 1) & mask) {
            if (slots_[i] == 0) {
                spans_.push_back({uint32_t(text_.size()), uint32_t(s.size())});
                text_.append(s);
                slots_[i] = uint32_t(spans_.size());
                return slots_[i] - 1;
            }
            if (At(slots_[i] - 1) == s) return slots_[i] - 1;
        }
    }
    size_t Count() const { return spans_.size(); }
    size_t Units() const { return text_.size(); }
    std::u16string_view At(size_t i) const { return std::u16string_view(text_).substr(spans_[i].begin, spans_[i].length); }

private:
    struct Span {
        uint32_t begin, length;
    };
    static size_t Hash(std::u16string_view s)
    {
        uint64_t h = 14695981039346656037ull;
        for (char16_t c : s) h = (h ^ c) * 1099511628211ull;
        return size_t(h ^ (h >> 29));
    }
    void Grow()
    {
        slots_.assign(std::max<size_t>(1024, slots_.size() * 2), 0);
        const size_t mask = slots_.size() - 1;
        for (size_t k = 0; k < spans_.size(); ++k) {
            size_t i = Hash(At(k)) & mask;
            while (slots_[i]) i = (i + 1) & mask;
            slots_[i] = uint32_t(k + 1);
        }
    }
    std::u16string text_;
    std::vector<Span> spans_;
    std::vector<uint32_t> slots_;  // string index + 1; 0 is a free slot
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
    std::string path, tmpPath;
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
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat st {};
    if (name.empty() || name == "." || name == "..") return Fail(WriteError::NotCreated, "no file name in " + path);
    if (::stat(dir.c_str(), &st) != 0) return Fail(WriteError::NotCreated, Describe("cannot use the folder", dir, errno));
    if (!S_ISDIR(st.st_mode)) return Fail(WriteError::NotCreated, Describe("cannot use the folder", dir, ENOTDIR));
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return Fail(WriteError::NotCreated, path + " exists and is not a file");
        // The permission bits count even for an administrator: a file made read-only stays as it is.
        if ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)
            return Fail(WriteError::ReadOnlyTarget, path + " is read-only");
    }
    std::string spoolName = dir + "/.xls-cells-XXXXXX";
    const int fd = ::mkostemp(spoolName.data(), O_CLOEXEC);
    if (fd < 0) return Fail(WriteError::NotCreated, Describe("cannot write in the folder", dir, errno));
    ::unlink(spoolName.c_str());  // the spool lives only as long as the descriptor
    s_ = std::make_unique<State>();
    s_->spool.Attach(fd);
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
            const uint32_t index = s_->strings.Intern(text);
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

Bytes Globals(const std::vector<Sheet>& sheets, const StringTable& strings, uint32_t sstRefs,
              std::vector<size_t>& sheetOffsetFields)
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

    // The shared strings, always as UTF-16. A string's 3-byte header never straddles two records;
    // when its characters go on in a CONTINUE record, that record starts with a fresh flags byte.
    const uint32_t bucket = std::max<uint32_t>(8, uint32_t((strings.Count() + 127) / 128));
    Bytes ext;
    ext.U16(uint16_t(bucket));
    Bytes rec2;
    uint16_t recId = biff::kSst;
    rec2.U32(sstRefs).U32(uint32_t(strings.Count()));
    const auto emit = [&] {
        g.Record(recId, rec2.data);
        rec2.data.clear();
        recId = biff::kContinue;
    };
    for (size_t i = 0; i < strings.Count(); ++i) {
        const std::u16string_view s = strings.At(i);
        if (rec2.Size() + 3 + (s.empty() ? 0 : 2) > biff::kMaxRecordData) emit();
        if (i % bucket == 0) ext.U32(uint32_t(g.Size() + 4 + rec2.Size())).U16(uint16_t(4 + rec2.Size())).U16(0);
        rec2.U16(uint16_t(s.size())).U8(1);
        size_t pos = 0;
        while (pos < s.size()) {
            size_t room = (biff::kMaxRecordData - rec2.Size()) / 2;
            if (room == 0) {
                emit();
                rec2.U8(1);
                room = (biff::kMaxRecordData - 1) / 2;
            }
            const size_t take = std::min(room, s.size() - pos);
            rec2.Utf16(s.substr(pos, take));
            pos += take;
        }
    }
    emit();
    g.Record(biff::kExtSst, ext.data);
    g.Record(biff::kEof, {});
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

    std::vector<size_t> offsetFields;
    Bytes globals = Globals(s.sheets, s.strings, s.sstRefs, offsetFields);
    std::vector<Bytes> heads, tails;
    uint64_t pos = globals.Size();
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

    s.tmpPath = s.path + ".tmp";
    const int fd = ::open(s.tmpPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return Fail(WriteError::Io, Describe("cannot create", s.tmpPath, errno));
    Sink out;
    out.Attach(fd);
    bool ok = out.Put(cfb::Header(layout)) && out.Put(globals.data);
    std::string chunk;
    for (size_t i = 0; ok && i < s.sheets.size(); ++i) {
        ok = out.Put(heads[i].data);
        for (uint64_t at = s.sheets[i].bodyBegin; ok && at < s.sheets[i].bodyEnd;) {
            chunk.resize(std::min<uint64_t>(kSinkBuffer, s.sheets[i].bodyEnd - at));
            const ssize_t n = ::pread(s.spool.Fd(), chunk.data(), chunk.size(), off_t(at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const int err = n < 0 ? errno : EIO;
                out.Close();
                ::unlink(s.tmpPath.c_str());
                return Fail(WriteError::Io, "cannot read the cell spool back: " + std::string(std::strerror(err)));
            }
            chunk.resize(size_t(n));
            ok = out.Put(chunk);
            at += uint64_t(n);
        }
        ok = ok && out.Put(tails[i].data);
    }
    ok = ok && out.Put(std::string(size_t(layout.streamSectors) * cfb::kSectorSize - pos, '\0'));
    ok = ok && out.Put(cfb::Trailer(layout));
    ok = out.Finish() && ok;
    if (!ok) {
        const int err = out.Error();
        ::unlink(s.tmpPath.c_str());
        return Fail(WriteError::Io, Describe("cannot write", s.tmpPath, err));
    }
    if (::rename(s.tmpPath.c_str(), s.path.c_str()) != 0) {
        const int err = errno;
        ::unlink(s.tmpPath.c_str());
        return Fail(WriteError::Io, Describe("cannot replace", s.path, err));
    }
    s.spool.Close();
    return true;
}

}  // namespace xls
