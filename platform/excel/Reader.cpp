// The workbook reader: our own checks of a file's size, container and records, then FreeXL.
#include <freexl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>

#include "platform/excel/Biff.h"
#include "platform/excel/Cfb.h"
#include "platform/excel/Xls.h"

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

private:
    uint32_t left_ = 0;   // strings not yet begun
    size_t chars_ = 0;    // characters of a cut string still to come
    size_t extra_ = 0;    // its formatting bytes
    size_t skip_ = 0;     // formatting bytes still to pass
    int carried_ = 0;
};

// The outcome of the checks of a workbook stream, made before FreeXL sees the file.
struct Verdict {
    ReadStatus status = ReadStatus::Ok;
    std::string why;
};

// The cells FreeXL will reserve for the sheets: the size a sheet's DIMENSIONS record declares, or,
// for a sheet without one, the extent of its cell records.
class CellBudget {
public:
    // False with `why` set once the sheets together pass the limits.
    bool Take(uint16_t id, std::string_view b, std::string& why)
    {
        if (id == biff::kBof) {
            inSheet_ = b.size() >= 4 && biff::Get16(b.data() + 2) != 0x0005;  // not the globals
            declared_ = extent_ = false;
            maxRow_ = maxCol_ = 0;
        } else if (id == biff::kDimensions) {
            uint64_t rows = 0, cols = 0;
            if (b.size() >= 14) rows = biff::Get32(b.data() + 4), cols = biff::Get16(b.data() + 10);
            else if (b.size() >= 10) rows = biff::Get16(b.data() + 2), cols = biff::Get16(b.data() + 6);
            declared_ = true;
            return Add(rows, cols, why);
        } else if (inSheet_ && IsCell(id) && b.size() >= 6) {
            const bool multi = id == kMulRk || id == kMulBlank;
            maxRow_ = std::max<uint64_t>(maxRow_, biff::Get16(b.data()));
            maxCol_ = std::max<uint64_t>(maxCol_, biff::Get16(b.data() + (multi ? b.size() - 2 : 2)));
            extent_ = true;
        } else if (id == biff::kEof && inSheet_) {
            inSheet_ = false;
            if (!declared_ && extent_) return Add(maxRow_ + 1, maxCol_ + 1, why);
        }
        return true;
    }

private:
    static constexpr uint16_t kMulRk = 0x00BD, kMulBlank = 0x00BE;
    static bool IsCell(uint16_t id)
    {
        switch (id) {
        case biff::kLabelSst: case biff::kNumber: case biff::kRk: case biff::kLabel: case biff::kFormula:
        case kMulRk: case kMulBlank: case 0x0201 /* BLANK */: case 0x0205 /* BOOLERR */: case 0x00D6 /* RSTRING */:
            return true;
        default: return false;
        }
    }
    bool Add(uint64_t rows, uint64_t cols, std::string& why)
    {
        cells_ += rows * cols;
        if (rows <= Reader::kMaxRows && cols <= Reader::kMaxColumns && cells_ <= Reader::kMaxCells) return true;
        why = "a sheet takes " + std::to_string(rows) + " rows and " + std::to_string(cols) + " columns";
        return false;
    }
    bool inSheet_ = false, declared_ = false, extent_ = false;
    uint64_t maxRow_ = 0, maxCol_ = 0, cells_ = 0;
};

Verdict CheckRecords(std::string_view stream)
{
    biff::RecordWalker w(stream);
    SstCheck sst;
    CellBudget budget;
    std::string why;
    bool inSst = false;
    while (w.Next()) {
        const std::string_view b = w.Body();
        const uint16_t id = w.Id();
        if (id == biff::kFilePass) return {ReadStatus::Encrypted, "it is protected by a password"};
        inSst = (id == biff::kSst) || (inSst && id == biff::kContinue);
        if (inSst && !sst.Take(b, id == biff::kSst))
            return {ReadStatus::Damaged, "a text is too long for this reader (over 4,000 characters) or broken"};
        if (id == biff::kSst && b.size() >= 8 && biff::Get32(b.data() + 4) > stream.size() / 3)
            return {ReadStatus::TooManyCells, "its string table claims more strings than the file holds"};
        if (!budget.Take(id, b, why)) return {ReadStatus::TooManyCells, why};
    }
    if (w.Damaged()) return {ReadStatus::Damaged, "a record runs past the end of the workbook"};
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

ReadStatus Reader::open(const std::string& path)
{
    close();
    errorText_.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Fail(ReadStatus::Missing, "no file " + path);
    if (uint64_t(st.st_size) > kMaxFileBytes)
        return Fail(ReadStatus::TooLarge, path + " is larger than " + std::to_string(kMaxFileBytes >> 20) + " MB");

    std::string file(size_t(st.st_size), '\0');
    {
        std::ifstream in(path, std::ios::binary);
        if (!in.read(file.data(), std::streamsize(file.size()))) return Fail(ReadStatus::Missing, "cannot read " + path);
    }
    std::string stream;
    switch (cfb::ReadStream(file, {u"Workbook", u"Book"}, stream)) {
    case cfb::ReadResult::Ok: break;
    case cfb::ReadResult::NotContainer: return Fail(ReadStatus::NotWorkbook, path + " is not an .xls workbook");
    case cfb::ReadResult::NoStream: return Fail(ReadStatus::NotWorkbook, path + " holds no workbook");
    case cfb::ReadResult::Damaged: return Fail(ReadStatus::Damaged, path + " is damaged");
    }
    file.clear();
    file.shrink_to_fit();
    if (stream.size() < 4 || biff::Get16(stream.data()) != biff::kBof)
        return Fail(ReadStatus::NotWorkbook, path + " holds no workbook of a known version");
    const Verdict verdict = CheckRecords(stream);
    if (verdict.status != ReadStatus::Ok) return Fail(verdict.status, path + ": " + verdict.why);
    stream.clear();

    // FreeXL can give up half way with FREEXL_OK and no handle.
    if (freexl_open(path.c_str(), &handle_) != FREEXL_OK || !handle_) {
        handle_ = nullptr;
        return Fail(ReadStatus::Damaged, path + " cannot be read as a workbook");
    }
    unsigned int value = 0;
    if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &value) == FREEXL_OK && value != FREEXL_BIFF_PLAIN)
        return Fail(ReadStatus::Encrypted, path + " is protected by a password");
    unsigned int count = 0;
    if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        return Fail(ReadStatus::Damaged, path + " has no sheet list");
    for (unsigned int i = 0; i < count && i < 0xFFFF; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name)
            return Fail(ReadStatus::Damaged, path + " has a sheet without a name");
        sheets_.push_back(name);
    }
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
