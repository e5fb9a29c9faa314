// The workbook reader: our own checks of a file's size, container and records, then FreeXL.
#include <freexl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/excel/Biff.h"
#include "platform/excel/Cfb.h"
#include "platform/excel/Xls.h"
#include "platform/win/Files.h"

namespace xls {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string_view TrimEnd(std::string_view s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Follows the shared strings through the SST record and its CONTINUE records. FreeXL copies the
// rest of a string that goes on in a CONTINUE record from that one record, so a string spread over
// more than two records, a string header cut by a record end, or formatting data that runs past the
// next record would make it read beyond its buffer; such tables are refused.
class SstCheck {
public:
    // Takes the body of the SST record (first) or of a CONTINUE record after it; false on a table
    // FreeXL cannot read safely.
    bool Take(std::string_view b, bool first)
    {
        size_t p = first ? 8 : 0;
        if (first && b.size() < 8) return false;
        if (first) left_ = biff::Get32(b.data() + 4);
        if (chars_ > 0) {  // the string cut at the end of the record before
            if (b.empty()) return false;
            const size_t unit = (b[0] & 1) ? 2 : 1;
            p = 1;
            const size_t take = std::min<size_t>(chars_, (b.size() - p) / unit);
            p += take * unit;
            chars_ -= take;
            if (chars_ > 0) return false;
            skip_ += extra_;
        }
        for (;;) {
            if (skip_ > 0) {  // formatting data after a string; it may run into the next record only
                const size_t n = std::min(skip_, b.size() - p);
                p += n;
                skip_ -= n;
                if (skip_ > 0) return carried_++ == 0;
            }
            carried_ = 0;
            if (p == b.size() || left_ == 0) return true;
            if (b.size() - p < 3) return false;
            const size_t cch = biff::Get16(b.data() + p);
            const uint8_t flags = static_cast<uint8_t>(b[p + 2]);
            p += 3;
            size_t extra = 0;
            if (flags & 0x08) {
                if (b.size() - p < 2) return false;
                extra += size_t(biff::Get16(b.data() + p)) * 4;
                p += 2;
            }
            if (flags & 0x04) {
                if (b.size() - p < 4) return false;
                extra += biff::Get32(b.data() + p);
                p += 4;
            }
            --left_;
            const size_t unit = (flags & 1) ? 2 : 1;
            const size_t take = std::min(cch, (b.size() - p) / unit);
            p += take * unit;
            if (take < cch) {
                chars_ = cch - take;
                extra_ = extra;
                return true;
            }
            skip_ = extra;
        }
    }

    // Every string the table declares was found in it.
    bool Complete() const { return left_ == 0 && chars_ == 0; }

private:
    uint32_t left_ = 0;   // strings not yet begun
    size_t chars_ = 0;    // characters of a cut string still to come
    size_t extra_ = 0;    // its formatting bytes
    size_t skip_ = 0;     // formatting bytes still to pass
    int carried_ = 0;
};

// The bytes of one character of a BOUNDSHEET record's name: in BIFF8 FreeXL takes any flags byte but
// 0 for UTF-16, not only the flag 1 the format defines.
size_t SheetNameUnit(std::string_view b, bool biff8) { return biff8 && b[7] != 0 ? 2 : 1; }

// How many bytes of a record's body FreeXL reads, for the records it reads that these checks look at
// (0 for the others). FreeXL copies each record into one buffer and reads the fields there whatever
// the record's length, so the fields a short record lacks are those the records before left in the
// buffer: the place and name of the sheet listed before (the cells of a sheet reserved twice, once
// lost), the row, column and value of the cell before (a cell filled twice), a sheet's size, or a
// text read on past the buffer. `biff8`: a BIFF8 workbook, else BIFF5.
size_t FieldBytes(uint16_t id, std::string_view b, bool biff8)
{
    switch (id) {
    case biff::kBof: return 4;  // version, kind
    case biff::kBoundSheet: {   // place, visibility, kind, name length, (BIFF8) flags, name
        const size_t head = biff8 ? 8 : 7;
        if (b.size() < head) return head;
        return head + size_t(static_cast<uint8_t>(b[6])) * SheetNameUnit(b, biff8);
    }
    case biff::kCodePage: return 2;
    case biff::kDimensions: return biff8 ? 12 : 8;  // up to the end of the last column
    case biff::kLabel: {  // row, column, format, text length, (BIFF8) flags, run count, extension size, text
        const size_t head = biff8 ? 9 : 8, chars = b.size() < head ? 0 : biff::Get16(b.data() + 6);
        if (b.size() < head || !biff8) return head + chars;
        const uint8_t flags = static_cast<uint8_t>(b[8]);
        return 9 + (flags & 0x08 ? 2 : 0) + (flags & 0x04 ? 4 : 0) + chars * (flags & 1 ? 2 : 1);
    }
    case biff::kNumber: return 14;
    case biff::kLabelSst:
    case biff::kRk: return 10;
    case biff::kBoolErr: return 8;
    case biff::kFormula:  // FreeXL keeps no value of these, and of a MULRK the whole entries only;
    case biff::kMulRk:    // the checks below read their row and columns
    case biff::kMulBlank:
    case biff::kBlank:
    case biff::kRString: return 6;
    default: return 0;
    }
}

// The outcome of the checks of a workbook stream, made before FreeXL sees the file.
struct Verdict {
    ReadStatus status = ReadStatus::Ok;
    std::string why;
};

// The cells FreeXL will reserve for the sheets: the size a sheet's DIMENSIONS record declares (read
// where FreeXL reads it, which depends on the workbook's version and not on the record's length), or,
// for a sheet without one, the extent of its cell records. Besides the reader's limits, the sheets
// together may declare no more cells than the workbook's records could fill, so that the memory a
// workbook takes stays in proportion to the file: kCellsPerByte for each byte of the stream, and
// kMinCells whatever its size. A sheet that does not declare its size, declares it twice, or fills
// one cell twice, or is listed twice, is refused too: FreeXL would reserve cells again (for an
// undeclared sheet, those of the sheet it read last), or overwrite a cell's text, and lose the memory
// it had taken.
class SheetCells {
public:
    static constexpr uint64_t kCellsPerByte = 4;
    static constexpr uint64_t kMinCells = 65536;

    SheetCells(size_t streamBytes, bool biff8)
        : budget_(std::min(Reader::kMaxCells, std::max(kMinCells, kCellsPerByte * streamBytes))), bytes_(streamBytes),
          biff8_(biff8)
    {
    }

    // A record at `offset` in the stream, at least FieldBytes long: Ok, or the status of a refusal
    // with `why` set.
    ReadStatus Take(size_t offset, uint16_t id, std::string_view b, std::string& why)
    {
        if (id == biff::kBoundSheet) listed_.push_back(biff::Get32(b.data()));
        if (id == biff::kBof) {
            if (std::exchange(open_, true)) {  // FreeXL would take the records after it for the sheet before
                why = "a sheet begins before the one before it ends";
                return ReadStatus::Damaged;
            }
            const ReadStatus before = EndSheet(why);
            inSheet_ = biff::Get16(b.data() + 2) != 0x0005;  // not the globals
            declared_ = extent_ = false;
            maxRow_ = maxCol_ = 0;
            sheetAt_ = offset;
            return before;
        }
        if (id == biff::kDimensions) {
            sized_.push_back(sheetAt_);
            // The last row and column, each plus one; FreeXL ignores the first ones.
            const uint64_t rows = biff8_ ? biff::Get32(b.data() + 4) : biff::Get16(b.data() + 2);
            const uint64_t cols = biff::Get16(b.data() + (biff8_ ? 10 : 6));
            if (declared_) {
                why = "a sheet declares its size twice";
                return ReadStatus::Damaged;
            }
            declared_ = true;
            return Add(rows, cols, why);
        }
        if (id == biff::kEof) {
            open_ = false;
            return EndSheet(why);
        }
        if (!inSheet_ || !IsCell(id)) return ReadStatus::Ok;
        const bool multi = id == biff::kMulRk || id == biff::kMulBlank;
        const uint32_t row = biff::Get16(b.data()), col = biff::Get16(b.data() + 2);
        maxRow_ = std::max<uint64_t>(maxRow_, row);
        maxCol_ = std::max<uint64_t>(maxCol_, biff::Get16(b.data() + (multi ? b.size() - 2 : 2)));
        extent_ = true;
        if (IsValue(id)) {
            const uint32_t count = id == biff::kMulRk ? uint32_t((b.size() - 6) / 6) : 1;  // as FreeXL counts them
            for (uint32_t k = 0; k < count && col + k <= 0xFFFF; ++k) filled_.push_back(row << 16 | (col + k));
        }
        return ReadStatus::Ok;
    }
    // The end of the records.
    ReadStatus Finish(std::string& why)
    {
        if (const ReadStatus st = EndSheet(why); st != ReadStatus::Ok) return st;
        std::sort(sized_.begin(), sized_.end());
        std::sort(listed_.begin(), listed_.end());
        if (std::adjacent_find(listed_.begin(), listed_.end()) != listed_.end()) {
            why = "the sheet list names one sheet twice";
            return ReadStatus::Damaged;
        }
        for (uint32_t at : listed_) {
            if (std::binary_search(sized_.begin(), sized_.end(), at)) continue;
            why = "a sheet does not declare its size";
            return ReadStatus::Damaged;
        }
        return ReadStatus::Ok;
    }

private:
    static bool IsCell(uint16_t id)
    {
        switch (id) {
        case biff::kLabelSst: case biff::kNumber: case biff::kRk: case biff::kLabel: case biff::kFormula:
        case biff::kMulRk: case biff::kMulBlank: case biff::kBlank: case biff::kBoolErr: case biff::kRString:
            return true;
        default: return false;
        }
    }
    // The cell records whose values FreeXL keeps.
    static bool IsValue(uint16_t id)
    {
        return id == biff::kLabelSst || id == biff::kNumber || id == biff::kRk || id == biff::kLabel ||
               id == biff::kMulRk || id == biff::kBoolErr;
    }
    ReadStatus EndSheet(std::string& why)
    {
        const bool wasSheet = std::exchange(inSheet_, false);
        std::sort(filled_.begin(), filled_.end());
        const bool twice = std::adjacent_find(filled_.begin(), filled_.end()) != filled_.end();
        filled_.clear();
        if (twice) {
            why = "a sheet fills one cell twice";
            return ReadStatus::Damaged;
        }
        if (wasSheet && !declared_ && extent_) return Add(maxRow_ + 1, maxCol_ + 1, why);
        return ReadStatus::Ok;
    }
    ReadStatus Add(uint64_t rows, uint64_t cols, std::string& why)
    {
        cells_ += rows * cols;
        if (rows <= Reader::kMaxRows && cols <= Reader::kMaxColumns && cells_ <= budget_) return ReadStatus::Ok;
        why = "a sheet takes " + std::to_string(rows) + " rows and " + std::to_string(cols) + " columns";
        if (cells_ <= Reader::kMaxCells)
            why += ", more than the " + std::to_string(bytes_) + " bytes of its records could fill";
        return ReadStatus::TooManyCells;
    }
    const uint64_t budget_;
    const size_t bytes_;
    const bool biff8_;
    bool open_ = false;  // between a BOF and its EOF
    bool inSheet_ = false, declared_ = false, extent_ = false;
    uint64_t maxRow_ = 0, maxCol_ = 0, cells_ = 0;
    std::vector<uint32_t> filled_;  // row << 16 | column of the current sheet's values
    size_t sheetAt_ = 0;            // where the current substream's BOF is
    std::vector<uint32_t> listed_;  // where the sheet list says the sheets are
    std::vector<size_t> sized_;     // where the substreams with a DIMENSIONS record are
};

// The character set, by its iconv name, that FreeXL converts the texts of a code page from (a BIFF5
// workbook's texts are in the code page its CODEPAGE record names); empty for a code page it does not
// know, which it refuses.
std::string CodePageCharset(uint16_t codePage)
{
    static constexpr uint16_t kNumbered[] = {437, 720, 737, 775, 850, 852, 855, 857, 858, 860, 861, 862, 863,
                                             864, 865, 866, 869, 874, 932, 936, 949, 950, 1250, 1251, 1252,
                                             1253, 1254, 1255, 1256, 1257, 1258, 1361};
    if (codePage == 367) return "ASCII";
    if (codePage == 1200) return "UTF-16LE";
    if (codePage == 10000 || codePage == 32768) return "MacRoman";
    if (codePage == 32769) codePage = 1252;
    if (std::find(std::begin(kNumbered), std::end(kNumbered), codePage) == std::end(kNumbered)) return {};
    return "CP" + std::to_string(codePage);
}

// The sheet list as FreeXL makes it: a sheet for each BOUNDSHEET record, in the records' order
// wherever they stand, named as FreeXL names it. FreeXL keeps its sheets in a list that it walks
// from the start for each sheet's BOF record and for each name or selection asked of it, so its work
// grows with the square of the sheet count; the list is held to Reader::kMaxSheets before FreeXL sees
// the file, and the reader takes the names from here in one pass rather than one by one from FreeXL.
class SheetList {
public:
    explicit SheetList(bool biff8) : biff8_(biff8) {}

    // A record at least FieldBytes long: Ok, or the status of a refusal with `why` set.
    ReadStatus Take(uint16_t id, std::string_view b, std::string& why)
    {
        if (id == biff::kCodePage) codePage_ = biff::Get16(b.data());
        if (id != biff::kBoundSheet) return ReadStatus::Ok;
        if (names_.size() == Reader::kMaxSheets) {
            why = "it has more than " + std::to_string(Reader::kMaxSheets) + " sheets";
            return ReadStatus::TooManyCells;
        }
        std::string name;
        if (!Name(b, name)) {
            why = "a sheet's name is empty or not text";
            return ReadStatus::Damaged;
        }
        names_.push_back(std::move(name));
        return ReadStatus::Ok;
    }
    std::vector<std::string> Names() && { return std::move(names_); }

private:
    // FreeXL converts a BIFF8 name from UTF-16 (one byte a character with the flags 0), a BIFF5 name
    // from the code page of the last CODEPAGE record, both through iconv, and gives up on the
    // workbook where that fails or the name has no characters. It keeps the name as a C string: the
    // name ends at its first NUL.
    bool Name(std::string_view b, std::string& name) const
    {
        const size_t chars = static_cast<uint8_t>(b[6]), at = biff8_ ? 8 : 7;
        if (chars == 0) return false;
        if (biff8_) {
            std::u16string units;
            const bool wide = SheetNameUnit(b, biff8_) == 2;
            for (size_t i = 0; i < chars; ++i)
                units.push_back(wide ? biff::Get16(b.data() + at + 2 * i) : static_cast<uint8_t>(b[at + i]));
            for (size_t i = 0; i < units.size(); ++i) {  // iconv refuses an unpaired surrogate
                const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF, low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
                if (low || (high && (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF))) return false;
                i += high;
            }
            name = biff::Utf8FromUtf16(units);
        } else {
            const std::string charset = CodePageCharset(codePage_);
            const iconv_t cd = charset.empty() ? iconv_t(-1) : iconv_open("UTF-8", charset.c_str());
            if (cd == iconv_t(-1)) return false;
            std::string in(b.substr(at, chars));
            name.assign(chars * 4, '\0');
            char *src = in.data(), *dst = name.data();
            size_t srcLeft = in.size(), dstLeft = name.size();
            const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1) && srcLeft == 0;
            iconv_close(cd);
            if (!ok) return false;
            name.resize(name.size() - dstLeft);
        }
        name.resize(std::min(name.size(), name.find('\0')));
        return true;
    }

    const bool biff8_;
    uint16_t codePage_ = 0;  // none yet
    std::vector<std::string> names_;
};

// `names` receives the sheet names of a workbook that passes.
Verdict CheckRecords(std::string_view stream, bool biff8, std::vector<std::string>& names)
{
    biff::RecordWalker w(stream);
    SstCheck sst;
    SheetList sheets(biff8);
    SheetCells cells(stream.size(), biff8);
    std::string why;
    bool inSst = false;
    const Verdict unfilled {ReadStatus::TooManyCells, "its string table claims more strings than it holds"};
    while (w.Next()) {
        const std::string_view b = w.Body();
        const uint16_t id = w.Id();
        if (id == 0 && b.empty()) break;  // FreeXL ends the workbook here
        if (b.size() > biff::kMaxRecordData) return {ReadStatus::Damaged, "a record is longer than the format allows"};
        if (id == biff::kFilePass) return {ReadStatus::Encrypted, "it is protected by a password"};
        if (b.size() < FieldBytes(id, b, biff8))
            return {ReadStatus::Damaged, std::string("a ") + biff::RecordName(id) + " record is shorter than its fields"};
        const bool wasSst = inSst;
        inSst = (id == biff::kSst) || (inSst && id == biff::kContinue);
        if (wasSst && (!inSst || id == biff::kSst) && !sst.Complete()) return unfilled;
        if (inSst && !sst.Take(b, id == biff::kSst))
            return {ReadStatus::Damaged, "a text is too long for this reader (over 4,000 characters) or broken"};
        if (const ReadStatus st = sheets.Take(id, b, why); st != ReadStatus::Ok) return {st, why};
        if (const ReadStatus st = cells.Take(w.Offset(), id, b, why); st != ReadStatus::Ok) return {st, why};
    }
    if (w.Damaged()) return {ReadStatus::Damaged, "a record runs past the end of the workbook"};
    if (inSst && !sst.Complete()) return unfilled;
    if (const ReadStatus st = cells.Finish(why); st != ReadStatus::Ok) return {st, why};
    names = std::move(sheets).Names();
    return {};
}

}  // namespace

Reader::Reader() = default;

Reader::~Reader() { close(); }

void Reader::close()
{
    if (handle_) freexl_close(handle_);
    handle_ = nullptr;
    sheets_.clear();
    selected_ = -1;
    rows_ = columns_ = 0;
}

ReadStatus Reader::Fail(ReadStatus s, std::string text)
{
    close();
    errorText_ = std::move(text);
    return s;
}

ReadStatus CheckWorkbook(std::string_view file, std::string& stream, std::string& why, cfb::Info* info,
                         std::vector<std::string>* sheets)
{
    why.clear();
    switch (cfb::ReadStream(file, {u"Workbook", u"Book"}, stream, info)) {
    case cfb::ReadResult::Ok: break;
    case cfb::ReadResult::NotContainer: why = "not an .xls workbook"; return ReadStatus::NotWorkbook;
    case cfb::ReadResult::NoStream: why = "no workbook inside"; return ReadStatus::NotWorkbook;
    case cfb::ReadResult::Damaged: why = "the container is damaged"; return ReadStatus::Damaged;
    }
    // FreeXL takes the version from the first BOF record and opens BIFF5 and BIFF8 workbooks only.
    const uint16_t version = stream.size() >= 8 && biff::Get16(stream.data() + 2) >= 4 ? biff::Get16(stream.data() + 4) : 0;
    if ((version != 0x0500 && version != 0x0600) || biff::Get16(stream.data()) != biff::kBof) {
        why = "no workbook of a known version";
        return ReadStatus::NotWorkbook;
    }
    std::vector<std::string> names;
    const Verdict verdict = CheckRecords(stream, version == 0x0600, names);
    why = verdict.why;
    if (sheets) *sheets = std::move(names);
    return verdict.status;
}

ReadStatus Reader::open(const std::string& path)
{
    close();
    errorText_.clear();
    uint64_t size = 0;
    plat::OutsideFile opened;
    const int fd = plat::OpenOutsideFile(path, kMaxFileBytes, size, opened);
    if (opened == plat::OutsideFile::TooLarge)
        return Fail(ReadStatus::TooLarge, path + " is larger than " + std::to_string(kMaxFileBytes >> 20) + " MB");
    if (fd < 0) return Fail(ReadStatus::Missing, path + ": " + plat::OutsideFileText(opened));
    // FreeXL opens the file by the descriptor's name, so it reads the file checked here even if the
    // path is changed meanwhile.
    struct Descriptor {
        int fd;
        ~Descriptor() { ::close(fd); }
    } held {fd};
    std::string file(size_t(size), '\0');
    if (::pread(fd, file.data(), file.size(), 0) != ssize_t(file.size()))
        return Fail(ReadStatus::Missing, "cannot read " + path);
    std::string stream, why;
    std::vector<std::string> sheets;
    const ReadStatus checked = CheckWorkbook(file, stream, why, nullptr, &sheets);
    if (checked != ReadStatus::Ok) return Fail(checked, path + ": " + why);
    file.clear();
    file.shrink_to_fit();
    stream.clear();
    stream.shrink_to_fit();

    // FreeXL can give up half way with FREEXL_OK and no handle, or fail and leave its handle open.
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd);
    if (freexl_open(byDescriptor.c_str(), &handle_) != FREEXL_OK || !handle_)
        return Fail(ReadStatus::Damaged, path + " cannot be read as a workbook");
    unsigned int value = 0;
    if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &value) == FREEXL_OK && value != FREEXL_BIFF_PLAIN)
        return Fail(ReadStatus::Encrypted, path + " is protected by a password");
    // The names are the check's (FreeXL hands them out one by one, each from the start of its list);
    // FreeXL's sheet i is the check's sheet i.
    unsigned int count = 0;
    if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count != sheets.size())
        return Fail(ReadStatus::Damaged, path + " has a sheet list that cannot be followed");
    sheets_ = std::move(sheets);
    return ReadStatus::Ok;
}

bool Reader::findSheet(std::string_view name)
{
    for (size_t i = 0; handle_ && i < sheets_.size(); ++i) {
        if (!EqualsNoCase(sheets_[i], name)) continue;
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_select_active_worksheet(handle_, static_cast<unsigned short>(i)) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle_, &rows, &cols) != FREEXL_OK)
            return false;
        selected_ = int(i);
        rows_ = rows;
        columns_ = cols;
        return true;
    }
    return false;
}

std::vector<std::string> Reader::header() const
{
    std::vector<std::string> h;
    for (uint32_t c = 0; rows_ > 0 && c < columns_; ++c) h.push_back(text(0, c));
    return h;
}

int Reader::column(std::string_view name) const
{
    const std::string_view wanted = TrimEnd(name);
    for (uint32_t c = 0; rows_ > 0 && c < columns_; ++c)
        if (EqualsNoCase(TrimEnd(text(0, c)), wanted)) return int(c);
    return -1;
}

std::string Reader::text(uint32_t row, uint32_t col) const
{
    if (selected_ < 0 || row >= rows_ || col >= columns_) return {};
    FreeXL_CellValue v;
    if (freexl_get_cell_value(handle_, row, static_cast<unsigned short>(col), &v) != FREEXL_OK) return {};
    switch (v.type) {
    case FREEXL_CELL_INT: return std::to_string(v.value.int_value);
    case FREEXL_CELL_DOUBLE: {
        const double d = v.value.double_value;
        char buf[64];
        // Integral values below 2^53 print whole ("4294967295"), others with 15 significant digits;
        // to_chars keeps the point a point whatever the process locale.
        std::to_chars_result r = std::floor(d) == d && std::fabs(d) < 9007199254740992.0
                                     ? std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 0)
                                     : std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
        return std::string(buf, r.ptr);
    }
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: return v.value.text_value ? v.value.text_value : "";
    default: return {};
    }
}

}  // namespace xls
