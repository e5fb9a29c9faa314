#pragma once
// CExportControl: a list written to an .xls workbook (platform/excel), with the face pictures beside
// it in the folder "Picture" when asked. Four kinds (ExportKind): the staff and the visitors of the
// person pages' last search (the ticked ones when some are ticked), the pass records and the visitor
// records of the record pages' last search, which the record page hands over when it opens the
// export (SetRecordSearch, with the settings row: SetSysParam).
//
// Export() does the whole export on the calling thread (the export dialog's worker): it writes the
// sheet "Sheet1" with the kind's header row, reads the search in chunks of kChunkRows rows after the
// last row handed (the store's lock is held for one chunk only), and between chunks reads and writes
// the pictures and appends the rows. A sheet holds xls::Writer::kMaxDataRows rows; the rows after
// them go on in "Sheet2", "Sheet3" and so on, so no row is ever left out. The workbook is assembled
// beside the chosen file and replaces it only when it is complete: a failed export leaves an old file
// at the path as it was and no new one. With pictures, the workbook and its pictures are one output:
// both are made in a hidden staging folder of the export's own beside it, the new set of pictures
// holding the export's pictures and the older ones of "Picture" it does not replace, and are placed by
// a few renames at the very end ("Picture" aside, the new set in its place, the workbook over the older
// one), which the program's stop does not cut; until the workbook's rename the older set can be put
// back. So a failed or stopped export leaves the older workbook and "Picture" as they were, a placed
// one its workbook with every picture it names. The staging folder is recorded in Data/ before it is
// made, so that a start puts back and removes what a kill or a power cut left (RemoveLeftStaging). What
// the staging folder holds at the end (the older set of a placed export, the pictures of a failed one)
// is removed on a worker after Export returned: the export ends when its output is placed, whatever
// the older set's size (personnel/core/ExportStaging.h). On the databases' file system the pictures
// leave its reserve free (platform/win/DiskReserve.h): one that would not is left out, as a picture
// that cannot be read. The system log gets one line at the
// end of every export the dialog started, telling a complete one, one with pictures missing, a
// stopped one and a failed one (with its reason) apart.
//
// Results: 16 finished; 17 failed or stopped (the workbook or a picture could not be made or written -
// a full disk named as such -, the search could not be read, or the program's stop came; LastOutcome()
// gives the reason); 18 finished, but some pictures could not be read or were left out for the
// databases' reserve (their rows are in the sheet with an empty picture cell; LastOutcome() counts them). A
// picture file is named after the person, the characters a file name cannot hold replaced by '_'.
//
// Threads: the setters run on the UI thread before Export; Export runs on one worker at a time (a
// second concurrent call fails at once) and takes copies of the settings, the search and the
// selection first. Its texts are converted to UTF-8 for the workbook; nothing of it touches a widget.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "personnel/core/SearchChunks.h"
#include "platform/excel/Xls.h"
#include "platform/text/Language.h"
#include "platform/win/Singleton.h"
#include "store/DataBaseOperation.h"

enum ExportKind { EXPORT_STAFF = 1, EXPORT_VISITORS = 2, EXPORT_RECORDS = 3, EXPORT_VISITOR_RECORDS = 4 };
enum ExportResult { EXPORT_FINISHED = 16, EXPORT_FAILED = 17, EXPORT_PICTURES_MISSING = 18 };

namespace personnel {

// One column of an export sheet: its header (a language key) and its cell type.
struct ExportColumn {
    LangKey name;
    xls::ColumnType type;
};
// The columns of a kind (15, 19, 16 and 15 of them); none for another kind.
const std::vector<ExportColumn>& ExportColumns(int kind);

// The cells of one person (kinds 1 and 2) or one pass record (kinds 3 and 4), texts of the records in
// ANSI, cells in UTF-8 in the order of ExportColumns. The picture names are the cells' texts as they
// are (empty: no picture). deviceIp: the terminal's address; temperatureOn: the settings' checking.
std::vector<std::string> PersonExportCells(int kind, const _stPersonItem& person, const _stPersonExtraItem& extra,
                                           const std::string& pictureName);
std::vector<std::string> RecordExportCells(int kind, const _stRecordItem& record, const _stPersonExtraItem& extra,
                                           const std::string& deviceIp, bool temperatureOn,
                                           const std::string& snapName, const std::string& registeredName);
// The door-opening mode as an export writes it: a base mode, "Mask", "Temperature" or their joins
// with "+"; empty for a code that names none.
std::string ExportVerifyText(int code);
// A name (UTF-8) made fit for a file name: '/', '\', ':', '*', '?', '"', '<', '>', '|' and control
// characters become '_'.
std::string SafeFileName(const std::string& utf8);
// "name_id.jpg" and "<yyyymmddhhmmss>name<id>Snap.jpg" of a person's registered picture and of a
// pass's snapshot (name in ANSI, the file name in UTF-8).
std::string RegisteredPictureName(const _stPersonItem& person);
std::string SnapPictureName(const _stRecordItem& record);

}  // namespace personnel

// What the last export did.
struct ExportOutcome {
    int result = 0;
    unsigned rows = 0;             // data rows written, over all sheets
    unsigned sheets = 0;
    unsigned picturesMissing = 0;  // pictures that could not be read or written
    std::string error;             // why an export failed (diagnostic log)
    LangKey reason{};              // why an export failed, for the operator (section "TIPS")
    std::string folder;            // the folder a full disk or a file too large names (UTF-8)
    bool stopped = false;          // the program's stop ended it
};
// The reason of an export that failed, for the operator, with its folder where it names one (ANSI).
std::string ExportReasonText(const ExportOutcome& outcome);
// The folder that reason names, as its text holds it (ANSI); empty for none.
std::string ExportReasonFolder(const ExportOutcome& outcome);

class CExportControl : public TSingleton<CExportControl> {
public:
    static constexpr unsigned kChunkRows = personnel::kSearchChunkRows;

    // UI thread, before Export. The kind, the workbook's path (UTF-8), the pictures flag (1 with
    // pictures) and the number of rows the search is read for (the list's total when it was shown).
    void SetExport(int kind, const std::string& path, int pictures, int rowCount);
    // The record pages, before a record export: the settings row (temperature checking) and their
    // last search (kind, condition pair with texts in UTF-8).
    void SetSysParam(const _stSysParam* param);
    void SetRecordSearch(int searchKind, const _stSearchCondition& cond, const _stSearchConditionEx& condEx);

    // The whole export; returns 16, 17 or 18 (above).
    int Export();
    ExportOutcome LastOutcome() const;
    // Any thread: the data rows the running export has written so far (the last one's, once it ended).
    unsigned RowsWritten() const { return m_nRowsWritten.load(); }
    // The staging folder of an export that a kill or a power cut ended is removed, with its record in
    // Data/, once the older pictures are back where its placement had begun to move them; a close
    // stops it between two files (the next start goes on). The start calls
    // StartRemovingLeftStaging: when there is a record, a worker removes what it names.
    static void RemoveLeftStaging();
    static void StartRemovingLeftStaging();
    // Any thread: the staging folders of ended exports that workers remove now.
    static size_t StagingRemovals();
    // Tests: called on the export's thread at its steps: "row" (a row appended), "pictures" (the
    // pictures an older export left are taken into the new set), "aside" (the older set moved into the
    // staging folder), "placed" (the new set in place, the workbook not yet); and on the worker that
    // removes the staging folder of an ended export, "removing" (before its first file goes).
    static void OnStepForTests(std::function<void(const char* step)> step);

private:
    struct Job;
    struct Settings {
        int kind = 0;
        std::string path;
        int pictures = 1;
        int rowCount = 0;
        _stSysParam sysParam{};
        int recordKind = 0;
        _stSearchCondition cond{};
        _stSearchConditionEx condEx{};
    };
    int Run(Job& job);
    int ExportPersons(Job& job);
    int ExportRecords(Job& job);
    // The row writers: one row each, its pictures first.
    bool WritePersonRow(Job& job, const _stPersonItem& person, const _stPersonExtraItem& extra, const std::string& picRef);
    bool WriteRecordRow(Job& job, const _stRecordItem& record, const _stPersonExtraItem& extra,
                        const std::string& picRef, const std::string& personPicRef, int deviceId);
    // A picture from the blob store written to the picture folder; false (and counted) when it cannot
    // be read or written. No reference: no picture, nothing written, true.
    bool WritePicture(Job& job, const std::string& ref, int pictureKind, const std::string& fileName);
    bool AppendRow(Job& job, const std::vector<std::string>& cells);
    // EXPORT_FAILED, with the reason: a full disk or a file too large, the writer's failure, the
    // program's stop, else `otherwise`.
    static int Fail(Job& job, const xls::Writer& writer, LangKey otherwise);
    // The older pictures that the export does not replace taken into its set; false when the stop
    // came or one could not be (logged).
    static bool TakeOlderPictures(Job& job);
    static bool CopyOlderPicture(Job& job, const std::string& name);
    // The new set of pictures put in place of the older one, then the workbook; false (the older ones
    // put back) when that cannot be.
    static bool PlaceOutput(Job& job);
    // The staging folder of a placed export (the older set) or of a failed one (its own, the older
    // set put back first) handed to a worker that removes it.
    static void EndStaging(Job& job, bool placed);
    // The system-log line of the export's end: its kind's text alone when it finished, else with what
    // went wrong and the error flag.
    static void LogResult(const Job& job, int result);

    mutable std::mutex m_lock;  // the settings and the outcome
    Settings m_settings;
    ExportOutcome m_outcome;
    std::atomic<bool> m_bRunning{false};
    std::atomic<unsigned> m_nRowsWritten{0};
};
