#pragma once
// Excel 97-2003 (.xls, BIFF8) workbooks: our own streaming writer and a reader over FreeXL.
// It does what a driver did for CREATE TABLE / INSERT INTO / SELECT over a sheet through a typed API: a named
// sheet, typed columns, one row per insert, cells read back by header name; no SQL text is built or parsed.
//
// Neither class is thread-safe; each is used by one worker at a time. Texts are UTF-8 both ways.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

enum class ColumnType {
    Text,  // a string cell
    Int,   // a number cell, exact for integers up to 2^53
    Date,  // a date cell ("YYYY/MM/DD" or "YYYY-MM-DD" from 1900-03-01 on)
};

struct Column {
    std::string name;  // the header text
    ColumnType type = ColumnType::Text;
};

// What appendRow did with one row.
struct RowResult {
    enum Outcome {
        Written,    // the row is in the sheet; `changes` tells what was adjusted on the way
        SheetFull,  // not written: the sheet holds kMaxDataRows rows; add the next sheet and append again
        Refused,    // not written: more values than columns, or no sheet yet; the writer stays usable
        Failed,     // not written: the writer has failed (error()); close() reports it
    };
    enum Change : unsigned {
        DateEmptied = 1,   // a Date value that is not a valid date from 1900-03-01 on: empty cell
        NumberAsText = 2,  // an Int value that is not an exact integer: written as text
        TextCut = 4,       // a text over kMaxTextChars: cut to that length
    };
    Outcome outcome = Written;
    unsigned changes = 0;  // Change bits

    bool IsWritten() const { return outcome == Written; }
};

enum class WriteError {
    None,
    NotCreated,      // the target's folder is missing or is not a folder, or the target is not a file
    ReadOnlyTarget,  // an existing target without write permission: it is left alone
    BadSheet,        // a sheet name that is empty, too long, repeated or holds : \ / ? * [ ]; bad columns
    Io,              // a write, flush or rename failed (disk full, for one)
    TooLarge,        // the workbook would pass 2 GiB
    Sequence,        // a call out of order (appendRow before create, a second close)
};

// Writes one workbook. Cells are streamed to an unnamed temporary file beside the target while the
// shared strings are collected; close() assembles the workbook in a file that takes the target's name
// only once it is whole (plat::WholeFile), so an old file at the target stays as it was until the new
// one replaces it, and a writer destroyed without close(), a failed close() or a kill at any moment
// leaves nothing behind (a hidden name the file system made it give is removed by the next start).
class Writer {
public:
    static constexpr uint32_t kMaxDataRows = 65535;  // a sheet's rows below its header row
    static constexpr uint32_t kMaxColumns = 256;
    static constexpr uint32_t kMaxTextChars = 32767;  // UTF-16 units

    Writer();
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool create(const std::string& path);
    // Starts a sheet with its header row. The sheet before it is finished.
    bool addSheet(const std::string& name, const std::vector<Column>& columns);
    // One row of values, one per column in order; missing trailing values and empty ones give no cell.
    RowResult appendRow(const std::vector<std::string>& values);
    // Assembles and renames. True when the target now holds the workbook.
    bool close();

    // The last failure. Io and TooLarge end the workbook (every later call fails, no file is left);
    // the others refuse only the call that caused them.
    WriteError error() const { return error_; }
    const std::string& errorText() const { return errorText_; }
    uint32_t sheetCount() const;
    uint32_t dataRows() const;  // data rows of the current sheet

    // The shared strings' index, which finds a text written before, takes at most this much memory
    // (about 1.5 million distinct texts); a text first met once it is full is written again each time
    // it comes, so a workbook's memory stays bounded however many distinct texts it holds.
    static constexpr size_t kStringIndexBytes = size_t(16) << 20;
    size_t stringIndexBytes() const;
    static void SetStringIndexBytesForTests(size_t bytes);  // 0: kStringIndexBytes

private:
    struct State;
    bool Fail(WriteError e, std::string text);
    RowResult AppendRow(const std::vector<std::string>& values, bool header);
    std::unique_ptr<State> s_;
    WriteError error_ = WriteError::None;
    std::string errorText_;
};

enum class ReadStatus {
    Ok,
    Missing,       // no such file, or not a regular file (a symbolic link, a FIFO ...), or unreadable
    TooLarge,      // over kMaxFileBytes
    NotWorkbook,   // not an .xls workbook (another format, or no workbook stream)
    Encrypted,     // protected by a password
    TooManyCells,  // more sheets than the limit, or sheets that claim more rows, columns or cells
    Damaged,       // a workbook that the reader cannot follow
};

namespace cfb {
struct Info;
}

// The checks the reader makes of a workbook's bytes before FreeXL sees them: its container (every
// directory entry, sector chain and table of it), its records, and the sizes they declare, held to
// the reader's limits and to what the file's records could fill. `stream` receives the workbook
// stream once the container is read (also when a record then fails), `why` the reason of a refusal,
// `sheets` the sheet names of a workbook it takes, in order, as FreeXL names them.
// The reader and the tools that look into workbooks share it.
ReadStatus CheckWorkbook(std::string_view file, std::string& stream, std::string& why, cfb::Info* info = nullptr,
                         std::vector<std::string>* sheets = nullptr);

// Reads a workbook through FreeXL. Before FreeXL sees a file, it is opened as a file from outside
// (plat::OpenOutsideFile: no waiting, a regular file of at most kMaxFileBytes, also behind a link) and
// checked (CheckWorkbook), since FreeXL trusts the lengths in a file and reserves memory for every
// cell a sheet declares when it opens it.
class Reader {
public:
    static constexpr uint64_t kMaxFileBytes = 64ull << 20;
    static constexpr uint32_t kMaxRows = 65536;
    static constexpr uint32_t kMaxColumns = 256;
    static constexpr uint64_t kMaxCells = uint64_t(kMaxRows) * kMaxColumns;  // over all sheets
    // A staff list has one sheet, and the import reads the one named Sheet1. Our exports go on in a
    // new sheet every 65,535 rows, and a file within kMaxFileBytes holds fewer than 80 full sheets
    // (each at least 0.9 MB). 256 sheets leave three times that room for workbooks put together by
    // hand, and keep FreeXL's work, which grows with the square of the sheet count, small: 256
    // one-cell sheets open in well under a millisecond.
    static constexpr uint32_t kMaxSheets = 256;

    Reader();
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    ReadStatus open(const std::string& path);
    void close();
    const std::string& errorText() const { return errorText_; }

    const std::vector<std::string>& sheetNames() const { return sheets_; }
    // Selects the first sheet whose name equals `name` in ASCII case-insensitive comparison.
    bool findSheet(std::string_view name);
    // The selected sheet's size; row 0 is the header row.
    uint32_t rows() const { return rows_; }
    uint32_t columns() const { return columns_; }
    std::vector<std::string> header() const;
    // The column whose header cell equals `name`, ASCII case-insensitive, trailing blanks of either
    // ignored; -1 when none does.
    int column(std::string_view name) const;
    // A cell as text: numbers without a needless ".0" or exponent, dates "YYYY-MM-DD", date-times
    // "YYYY-MM-DD HH:MM:SS", times "HH:MM:SS"; empty cells, formulas and cells outside the sheet "".
    std::string text(uint32_t row, uint32_t col) const;

private:
    ReadStatus Fail(ReadStatus s, std::string text);
    const void* handle_ = nullptr;
    std::vector<std::string> sheets_;
    int selected_ = -1;
    uint32_t rows_ = 0;
    uint32_t columns_ = 0;
    std::string errorText_;
};

}  // namespace xls
