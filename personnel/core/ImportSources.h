#pragma once
// What a person import reads: a workbook filled in from the list template (the sheet "Sheet1" with
// the fifteen columns of the staff export, so an exported staff list imports again) or a folder of
// face pictures, and how one row or one picture becomes a person, with the checks that refuse it.
//
// A refused row or picture has a system-log line (list import, terminal 0, error flag 1), which the
// person's `refusal` keeps, and the caller counts it as failed; the lines of many rows refused alike
// are told as a count (RefusalLog). A customize id that a live person already holds refuses the row
// with a line naming the id; a number cell that mixes digits with other characters refuses it with one
// naming its column; a picture refused is named as the person editor names it (missing, damaged, too
// costly to decode, over the size ...). A number cell without any digit ("-", "N/A", "none", blanks)
// is read as an empty one (no card; a new id) with a line naming its column and row (error flag 0).
//
// Rules kept here, beyond the plain conversions:
//  - "Image path" names a file inside the folder "Picture" beside the workbook; a path that leaves
//    that folder (an absolute path, "..", a link on the way that leads out) is refused like an
//    unreadable picture. A picture of a picture folder likewise lies inside that folder, links
//    resolved.
//  - Pictures are read as every picture file is (ReadPictureFile: no FIFO, checked whole whatever the
//    name); a PNG is converted to JPEG in memory; nothing is written beside the user's files.
//  - A birthday that is not a real date becomes 2000-01-01, as other bad input does.
//  - A text with characters that have no ANSI form refuses its row (the log line names the row).
//  - Customize ids given to rows without one are kept from other new persons as they are given
//    (ImportIds), so an import that stores nothing still gives every person its own id.
//  - Formula cells read as empty (the reader does not evaluate them).
//
// Threads: everything here runs on the import worker, except the reading of pictures ahead
// (PictureReadAhead), whose threads share nothing but the files they are given, the pictures they
// hand back and the memory budget of the picture checks (plat::imaging::kPictureMemoryBudget), which
// has them check large pictures one at a time.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "personnel/core/PersonRecord.h"
#include "personnel/core/PictureFile.h"
#include "platform/excel/Xls.h"
#include "platform/text/Language.h"
#include "store/DataBaseOperation.h"

namespace personnel {

constexpr int kImportColumnCount = 15;
// The workbook's columns in order (their header texts in the current language).
const std::vector<LangKey>& ImportColumnKeys();

// One person of a source, ready for the store and the terminals; texts in ANSI.
struct ImportedPerson {
    _stPersonItem person{};
    _stPersonExtraItem extra{};
    std::string picture;           // dwPicSize bytes
    bool hasDepartment = false;    // a workbook row whose department exists
    unsigned departmentId = 0;
    std::string refusal;           // a refused one: its log line's text (ANSI)
};

enum class ImportVerdict {
    Accepted,
    Refused,    // a check failed; its log line is written
    Duplicate,  // the customize id belongs to a live person; its log line is written
};

// The customize ids of one import. A row without an id gets one that no person, attendance user or
// punch holds and that nobody was given in this run (CDataBaseOperation::GiveNewCustomizeID); an id a
// row gives is kept from new persons, also when the row is refused.
class ImportIds {
public:
    // A live person holds the id. The settle function, when set, runs first with the id (the import
    // stores its persons still waiting for the table with that id).
    bool Taken(unsigned id) const;
    void SetSettle(std::function<void(unsigned id)> settle) { settle_ = std::move(settle); }
    // The id a row without one gets now (0 when the table or the attendance database cannot be read:
    // the row is refused).
    unsigned Next();
    // A row gave a person the id.
    void Keep(unsigned id);

private:
    std::optional<CDataBaseOperation::IdsElsewhere> attendance_;  // read once, at the first Next
    std::function<void(unsigned id)> settle_;
};

// The system-log lines of one import's refused rows (list import, terminal 0, error flag 1) and of its
// placeholder cells (error flag 0). The first kLinesEach rows of a reason get a line each, as they
// come; the others of that reason are counted and told once, when the import ends (Flush), in one
// line with the first of them: "<reason>:<count> <text of "Import rows more"><who>,<who>,...", as
// many as the log's line holds. A re-import of a list whose ids are all held so writes a few lines,
// not one a row. Used by the import's worker alone.
class RefusalLog {
public:
    static constexpr unsigned kLinesEach = 10;
    static constexpr size_t kLineBytes = 79;  // what a log row holds (in UTF-8)
    // line: the row's own line (ANSI); reason: what the lines of rows refused alike share; who: what
    // the line names of its row (a name, an id, a row number).
    void Note(const std::string& line, const std::string& reason, const std::string& who, int error = 1);
    // The rows counted and not told yet, a line for each reason; nothing to tell writes nothing.
    void Flush();

private:
    struct Told {
        unsigned lines = 0, more = 0;
        std::vector<std::string> first;  // of the rows beyond the lines, as many as a line could name
    };
    std::map<std::pair<std::string, int>, Told> reasons_;  // by reason and error flag
};

// What stays the same over one import: the texts the cells are compared with, the departments, the
// picture folder and the ids; and what its refused rows have told.
struct ImportContext {
    std::string whiteList, blackList, female;  // ANSI
    std::vector<std::string> nations;          // NationTexts(), ANSI
    std::vector<_stGroupItem> departments;     // names in ANSI
    std::filesystem::path pictureFolder;       // the workbook's "Picture"
    ImportIds ids;
    RefusalLog refusals;

    // The language texts and the departments of the store; pictureFolder as given.
    static ImportContext Load(const std::filesystem::path& pictureFolder);
};

// The picture of a row or a folder file as ReadSourcePicture gives it, when it was read beforehand.
struct SourcePicture {
    PictureRead read = PictureRead::Unreadable;
    PictureFault fault = PictureFault::Unreadable;  // why it was not taken (None when it was)
    std::string bytes;
};

// A workbook row: the fifteen cells (UTF-8) in column order; sheetRow is its row number as a
// spreadsheet shows it (the log line of unstorable text names it). Its picture is `picture` when
// given (read from RowPicturePath), else read here.
ImportVerdict ConvertRow(const std::vector<std::string>& cells, unsigned sheetRow, ImportContext& context,
                         ImportedPerson& out, SourcePicture* picture = nullptr);
// The file a row's picture is read from: its "Image path" in the context's picture folder.
std::filesystem::path RowPicturePath(const std::vector<std::string>& cells, const ImportContext& context);
// Whether a live person holds the customize id the row gives: ConvertRow refuses such a row before its
// picture, which is then not worth reading.
bool RowIdHeld(const std::vector<std::string>& cells);

// A picture-folder file (its name taken as the person's name); its picture as for ConvertRow.
ImportVerdict ConvertPicture(const std::filesystem::path& file, ImportContext& context, ImportedPerson& out,
                             SourcePicture* picture = nullptr);

// The picture a row or a folder names: the file's real path (every link on the way resolved) must lie
// inside the folder, and that path is opened with no link anywhere on it (ReadPictureFile with
// plat::Links::Resolved), so the file read is the file resolved. An empty file name is Unreadable.
// With `held`, the folder held open, a file whose path is the folder's and a relative path on which
// nothing is a link is read through it (ReadPictureFileIn), without resolving anything again. `fault`,
// when given, gets why the picture was not taken (Missing for a file not inside the folder), or None.
PictureRead ReadSourcePicture(const std::filesystem::path& folder, const std::filesystem::path& file, std::string& picture,
                              const plat::OutsideFolder* held = nullptr, PictureFault* fault = nullptr);

// Pictures read ahead of the rows that name them (ReadSourcePicture) on threads of their own, handed
// back in the order they were asked for: an import asks for the pictures of the next rows while it
// converts and stores the rows before them, so that reading and checking pictures does not hold up the
// rows, which are still converted and stored one by one in order. Used by one thread.
class PictureReadAhead {
public:
    // A thread for each core the calling thread may run on (its affinity), up to four: the import's own
    // thread mostly waits for the disk meanwhile. A picture no thread has started when it is taken is
    // read by the taker.
    PictureReadAhead();
    // Waits for the pictures being read; those not taken are dropped. At the program's stop (its
    // close: plat::StopRequested) it waits for none: their threads end on their own.
    ~PictureReadAhead();
    PictureReadAhead(const PictureReadAhead&) = delete;
    PictureReadAhead& operator=(const PictureReadAhead&) = delete;

    // How many pictures it is worth asking for ahead of the one taken next.
    size_t Depth() const;
    // The picture ReadSourcePicture reads; the folder is held open from its first picture asked for
    // until another folder's is, and its pictures are read through it.
    void Ask(std::filesystem::path folder, std::filesystem::path file);
    // The oldest picture asked for and not yet taken, once it is read; Unreadable when none was asked.
    // One that is still being read is waited for together with a few after it. After the program's
    // stop nothing more is read or waited for: Unreadable, unless it was read already.
    SourcePicture Take();

private:
    struct State;
    std::shared_ptr<State> state_;  // shared with its threads, which may outlive it at the stop
};

// A file the picture folder imports: its name ends in "jpg", "bmp" or "png", in that case.
bool IsImportPictureName(const std::string& fileName);
// The entries of a folder, other than folders, that IsImportPictureName takes, by name; false when it
// cannot be listed.
bool ListImportPictures(const std::filesystem::path& folder, std::vector<std::filesystem::path>& files);

// The folder a workbook's "Image path" cells are read from.
std::filesystem::path PictureFolderOf(const std::string& workbookPath);
// The file an "Image path" cell names inside the folder; empty when the cell leaves the folder (an
// absolute path, a "..") or is empty. '\' separates folders as '/' does.
std::filesystem::path PicturePathIn(const std::filesystem::path& folder, const std::string& cell);

// A birthday cell as "year-month-day"; 2000-01-01 when it is not a real date from year 1 to 9999.
_stDate ImportBirthday(const std::string& cell);
// How a workbook's number cell (the card number, the customize id) reads.
enum class NumberCell { Empty, NoDigits, Number, NotWhole, Signed, TooLarge };
// A number cell as the operator wrote it, blanks around it passed over (spaces, tabs, no-break and
// ideographic spaces) and full-width characters read as the ASCII ones they stand for ("１２３" is 123,
// as NFKC reads it): decimal digits, leading zeros too ("0012345670" is 12345670), or "0x" and
// hexadecimal digits; the value for Number. An empty cell is Empty; one with text but no digit is
// NoDigits, a placeholder to be read as empty. A cell that mixes digits with any other character is
// NotWhole, one with a sign Signed, one above 4294967295 TooLarge.
NumberCell ReadNumberCell(std::string_view cell, uint32_t& value);

// The rows of an import workbook.
class WorkbookRows {
public:
    // Opens the workbook and finds "Sheet1" and the columns (header texts as given, UTF-8). False when
    // the workbook cannot be read or lacks the sheet or a column.
    bool Open(const std::string& path, const std::vector<std::string>& columnNames);
    // The next row with any cell filled (rows of empty cells are passed over): its cells in column
    // order and its spreadsheet row number. False after the last row.
    bool Next(std::vector<std::string>& cells, unsigned& sheetRow);
    const std::string& ErrorText() const { return error_; }
    // Why Open failed, for the operator: a key of section "TIPS", and the column it lacks (UTF-8) when
    // that is why.
    LangKey Reason() const { return reason_; }
    const std::string& MissingColumn() const { return missingColumn_; }

private:
    xls::Reader reader_;
    std::vector<int> columns_;
    uint32_t next_ = 1;
    std::string error_;
    LangKey reason_{};
    std::string missingColumn_;
};

// Why a picture folder cannot be imported, for the operator (a key of section "TIPS").
LangKey FolderReason(const std::filesystem::path& folder);

// The workbook the list template download writes: "Sheet1" with the fifteen column names of the
// current language and no rows. False when it cannot be written.
bool WriteImportTemplate(const std::string& path);

}  // namespace personnel
