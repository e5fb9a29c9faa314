/*
 * Writes staff, visitors or pass records into a workbook, one row each, optionally with a folder
 * of JPEG pictures beside it. The setters store choices under a lock; Export copies them into a
 * Job, so later setter calls do not reach a running export. Rows come from chunked queries, pass
 * through the cell builders and end in AppendRow, while pictures collect in a staging folder. With
 * pictures, the closed workbook and the picture set are renamed into place at the very end, and
 * EndStaging then settles the stage for success and failure alike. Column tables and cell builders
 * must agree in order and count.
 */
#include "personnel/core/ExportControl.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_set>

#include "device/OrvantisMngPlateformControl.h"
#include "platform/win/DiskReserve.h"
#include "personnel/core/ExportStaging.h"
#include "personnel/core/PersonInfoMngControl.h"
#include "personnel/core/SearchChunks.h"
#include "personnel/core/VisitorInfoMngControl.h"
#include "platform/text/Text.h"
#include "platform/win/Log.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/WholeFile.h"
#include "platform/win/Workers.h"
#include "store/Redundance.h"
#include "ui/core/ShowInfoModel.h"

namespace personnel {
namespace {

using xls::ColumnType;

std::string Lang(LangKey key) { return ToUtf8(GetLangText(key)); }
template <size_t N>
std::string Field(const char (&field)[N])
{
    // The parameter is a reference to an array, so N is the field's real size; a plain pointer
    // does not compile here, which keeps a wrong size from being passed.
    return ToUtf8(FieldText(field, N));
}
std::string Unsigned(uint32_t v) { return std::to_string(v); }
std::string Signed(int32_t v) { return std::to_string(v); }

// Always gives text: month 3 is padded to "03", and a date of all zeros comes out as "0000/00/00",
// not as an empty cell.
std::string DateCell(const _stDate& d)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", d.wYear, d.byMonth, d.byDay);
    return text;
}

std::string DateTimeCell(const _stDateTime& t)
{
    return rowview::DateText(t) + " " + rowview::TimeText(t);
}

// The text of `zero` for 0, of `one` for 1, else empty.
std::string OneOf(int value, LangKey zero, LangKey one)
{
    return value == 0 ? Lang(zero) : value == 1 ? Lang(one) : std::string();
}

// Nations are stored from 1 and their keys count from 0: nation 1 takes key 0 and nation
// kNationCount the last key. Zero, negative or larger numbers give an empty cell.
std::string NationCell(int nation)
{
    return nation >= 1 && nation <= kNationCount ? Lang(NationKey(nation - 1)) : std::string();
}

// The order is a contract with PersonExportCells, which fills cells by position: ten common ones,
// then department, card method and card number, then customize ID and picture, 15 in all. The
// visitor table copies the first ten, so a column inserted among them shifts both sheets.
const std::vector<ExportColumn> kStaffColumns = {
    {LANG_KEY("List type", "PERSONNEL INFO"), ColumnType::Text},
    {LANG_KEY("Name", "PERSONNEL INFO"), ColumnType::Text},
    {LANG_KEY("Gender", "PERSONNEL INFO"), ColumnType::Text},
    {LANG_KEY("Nationality", "PERSONNEL INFO"), ColumnType::Text},
    {LANG_KEY("Type of certificate", "PERSONNEL INFO"), ColumnType::Text},
    {LANG_KEY("ID card number", "PERSONNEL INFO"), ColumnType::Text},
    {LANG_KEY("Birthday", "PERSONNEL INFO"), ColumnType::Date},
    {LANG_KEY("Telephone number", "PERSONNEL INFO"), ColumnType::Text},
    {LANG_KEY("Native place", "PERSONNEL INFO"), ColumnType::Text},
    {LANG_KEY("Address", "PERSONNEL INFO"), ColumnType::Text},
    {LANG_KEY("Department", "PERSONNEL INFO"), ColumnType::Text},
    {LANG_KEY("Access card number generation method", "PERSONNEL INFO"), ColumnType::Int},
    {LANG_KEY("Access card number", "PERSONNEL INFO"), ColumnType::Int},
    {LANG_KEY("Customize ID", "PERSONNEL INFO"), ColumnType::Text},
    {LANG_KEY("Image path", "PERSONNEL INFO"), ColumnType::Text},
};

// The visitor sheet: the staff sheet's first ten columns, then the visitor's own.
const std::vector<ExportColumn> kVisitorColumns = [] {
    // Objects in one source file are initialised in the order they are defined, so kStaffColumns
    // is ready when this runs; this table has to stay below it. Nine columns are added to the ten,
    // matching the 19 cells of a visitor row.
    std::vector<ExportColumn> columns(kStaffColumns.begin(), kStaffColumns.begin() + 10);
    columns.insert(columns.end(),
                   {{LANG_KEY("Permanent list", "PERSONNEL INFO"), ColumnType::Int},
                    {LANG_KEY("Start time", "PERSONNEL INFO"), ColumnType::Text},
                    {LANG_KEY("End time", "PERSONNEL INFO"), ColumnType::Text},
                    {LANG_KEY("Temporary list 3 Effective number of times", "PERSONNEL INFO"), ColumnType::Int},
                    {LANG_KEY("Access card number generation method", "PERSONNEL INFO"), ColumnType::Int},
                    {LANG_KEY("Access card number", "PERSONNEL INFO"), ColumnType::Text},
                    {LANG_KEY("Visitor", "PERSONNEL INFO"), ColumnType::Text},
                    {LANG_KEY("Customize ID", "PERSONNEL INFO"), ColumnType::Text},
                    {LANG_KEY("Image path", "PERSONNEL INFO"), ColumnType::Text}});
    return columns;
}();

// The pass-record sheet; the visitor-record sheet is the same without "Department" (kDepartmentColumn).
const std::vector<ExportColumn> kRecordColumns = {
    {LANG_KEY("List type", "COMPARISON RECORD"), ColumnType::Text},
    {LANG_KEY("Name", "COMPARISON RECORD"), ColumnType::Text},
    {LANG_KEY("Gender", "COMPARISON RECORD"), ColumnType::Text},
    {LANG_KEY("ID number", "COMPARISON RECORD"), ColumnType::Text},
    {LANG_KEY("Telephone number", "COMPARISON RECORD"), ColumnType::Text},
    {LANG_KEY("Access card number", "COMPARISON RECORD"), ColumnType::Int},
    {LANG_KEY("Department", "COMPARISON RECORD"), ColumnType::Text},
    {LANG_KEY("Creation time", "COMPARISON RECORD"), ColumnType::Text},
    {LANG_KEY("Similarity", "COMPARISON RECORD"), ColumnType::Text},
    {LANG_KEY("Authentication type", "COMPARISON RECORD"), ColumnType::Text},
    {LANG_KEY("Gate card number", "COMPARISON RECORD"), ColumnType::Int},
    {LANG_KEY("Device IP", "COMPARISON RECORD"), ColumnType::Text},
    {LANG_KEY("Open state", "COMPARISON RECORD"), ColumnType::Text},
    {LANG_KEY("Temperature", "COMPARISON RECORD"), ColumnType::Text},
    {LANG_KEY("Capture image path", "COMPARISON RECORD"), ColumnType::Text},
    {LANG_KEY("Register image path", "COMPARISON RECORD"), ColumnType::Text},
};
// Counted from 0 in kRecordColumns. The header row and the cells of a visitor record both drop
// this position, so it must follow any change of the column order.
constexpr size_t kDepartmentColumn = 6;

// Takes the table by value, so the caller's own stays whole. The index must be below the size, as
// erasing at the end is undefined.
std::vector<ExportColumn> Without(std::vector<ExportColumn> columns, size_t index)
{
    columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(index));
    return columns;
}

// Tells which base modes may be joined with the 256 and 512 flags in a verify code. For any other
// base, 23 for instance, ExportVerifyText gives an empty text.
bool CombinesWithFlags(int base)
{
    switch (base) {
    case 1: case 2: case 3: case 4: case 21: case 22: case 24: case 25: case 26: return true;
    default: return false;
    }
}

}  // namespace

const std::vector<ExportColumn>& ExportColumns(int kind)
{
    // Never destroyed: an export may still read them during an exit().
    static const auto& none = *new std::vector<ExportColumn>;
    // Built from kRecordColumns on the first call and kept; the language makes this initialisation
    // happen once even when several threads call together.
    static const auto& visitorRecords = *new std::vector<ExportColumn>(Without(kRecordColumns, kDepartmentColumn));
    switch (kind) {
    case EXPORT_STAFF: return kStaffColumns;
    case EXPORT_VISITORS: return kVisitorColumns;
    case EXPORT_RECORDS: return kRecordColumns;
    case EXPORT_VISITOR_RECORDS: return visitorRecords;
    // An unknown kind gets the empty table, which Run takes as the sign to refuse the export.
    default: return none;
    }
}

// Builds one row in the order of ExportColumns(kind); a kind other than EXPORT_VISITORS gets the
// staff layout. The text fields have to be in the platform's code page already, as PersonFromUTF8
// leaves them, because Field converts them to UTF-8.
std::vector<std::string> PersonExportCells(int kind, const _stPersonItem& p, const _stPersonExtraItem& extra,
                                           const std::string& pictureName)
{
    // Only person type 1 reads as black list and everything else as white list. Gender,
    // nationality and certificate type behave differently: a value without a known text leaves its
    // cell empty.
    std::vector<std::string> cells = {
        Lang(p.dwPersonType == 1 ? LANG_KEY("Black list", "PERSONNEL INFO") : LANG_KEY("White list", "PERSONNEL INFO")),
        Field(p.szName),
        OneOf(p.dwGender, LANG_KEY("Male", "PERSONNEL INFO"), LANG_KEY("Female", "PERSONNEL INFO")),
        NationCell(p.dwNation),
        p.dwCardType == 0 ? Lang(LANG_KEY("ID card", "PERSONNEL INFO")) : std::string(),
        Field(p.szIDCard),
        DateCell(p.stBirthday),
        Field(p.szTelNum1),
        Field(p.szNative),
        Field(p.szAddress),
    };
    if (kind == EXPORT_VISITORS) {
        // Only the values 1 and 2 carry a time window. For the others both time cells stay empty,
        // but they are still inserted so that the cells after them keep their columns.
        const bool window = p.bUserValidList == 1 || p.bUserValidList == 2;
        cells.insert(cells.end(), {Signed(p.bUserValidList), window ? DateTimeCell(p.ValidBeginTime) : std::string(),
                                   window ? DateTimeCell(p.ValidEndTime) : std::string(), Unsigned(p.dwEffectNumber),
                                   Signed(p.dwMjCardFrom), Unsigned(p.dwMjCardNo), Field(extra.szOwnerName)});
    } else {
        cells.insert(cells.end(), {Field(extra.szGroupInfo), Signed(p.dwMjCardFrom), Unsigned(p.dwMjCardNo)});
    }
    cells.insert(cells.end(), {Unsigned(p.dwCustomizeID), pictureName});
    return cells;
}

// Builds one pass-record row, 16 cells in the order of kRecordColumns. The picture names come from
// WriteRecordRow, which passes an empty one where no file was written.
std::vector<std::string> RecordExportCells(int kind, const _stRecordItem& r, const _stPersonExtraItem& extra,
                                           const std::string& deviceIp, bool temperatureOn,
                                           const std::string& snapName, const std::string& registeredName)
{
    const _stPersonItem& p = r.stPersonItem;
    char similarity[64];
    // The better of the two similarities counts, with one decimal: 87.26 and 91.04 give "91.0".
    std::snprintf(similarity, sizeof similarity, "%0.1f", static_cast<double>(std::max(r.fSimilarity1, r.fSimilarity2)));
    // The cell stays empty in two cases: temperature is switched off in the settings, or
    // TemperatureText has no text for the stored value.
    const std::optional<std::string> temperature =
        temperatureOn ? rowview::TemperatureText(r.dwTemperature) : std::optional<std::string>();
    // Here person type 0 is white list, 1 is black list and others are empty. The open state is
    // shifted by one before the choice: status 1 gives "Open door", 2 gives "Refuse", and 0 gives
    // an empty cell.
    std::vector<std::string> cells = {
        OneOf(p.dwPersonType, LANG_KEY("White list", "COMPARISON RECORD"), LANG_KEY("Black list", "COMPARISON RECORD")),
        Field(p.szName),
        OneOf(p.dwGender, LANG_KEY("Male", "COMPARISON RECORD"), LANG_KEY("Female", "COMPARISON RECORD")),
        Field(p.szIDCard),
        Field(p.szTelNum1),
        Unsigned(p.dwMjCardNo),
        Field(extra.szGroupInfo),
        DateTimeCell(r.stCreateTime),
        similarity,
        ExportVerifyText(r.dwVerfyType),
        Unsigned(p.dwMjCardNo),
        deviceIp,
        OneOf(r.dwStatus - 1, LANG_KEY("Open door", "COMPARISON RECORD"), LANG_KEY("Refuse", "COMPARISON RECORD")),
        temperature ? ToUtf8(*temperature) : std::string(),
        snapName,
        registeredName,
    };
    // Removed after the full row is built, at the same position Without takes out of the header,
    // so 15 cells meet 15 columns.
    if (kind == EXPORT_VISITOR_RECORDS) cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(kDepartmentColumn));
    return cells;
}

// Turns a verify code into text, joining the parts of a combined code with "+". The result is
// empty for zero, negative and unsupported codes.
std::string ExportVerifyText(int code)
{
    auto text = [](int c) { return ToUtf8(rowview::VerifyTypeText(c)); };
    if (code <= 0) return {};
    if (code <= 256 || code == 512) return text(code);  // a base mode, Mask, Temperature (others have no text)
    // A code reaching this line is above 256, so at least one flag bit is set. For 259 the flags
    // are 256 and the base is 3, which gives the text of 256, "+", and the text of 3.
    const int flags = code & ~0xFF, base = code & 0xFF;
    // Flags above 768 mean a bit beyond 256 and 512 is set, as in 1024, and no text exists for
    // that.
    if (flags > 768) return {};
    // Exactly 768 is both flags without a base mode. It needs its own case because base 0 does not
    // pass CombinesWithFlags; 771, with base 3, goes on and gets three parts.
    if (flags == 768 && base == 0) return text(256) + "+" + text(512);
    if (!CombinesWithFlags(base)) return {};
    if (flags == 768) return text(256) + "+" + text(512) + "+" + text(base);
    return text(flags) + "+" + text(base);
}

// Replaces control characters and the characters Windows forbids in file names, byte for byte:
// "a/b:c" becomes "a_b_c". Bytes from 0x80 up are left alone, so multi-byte UTF-8 letters stay
// intact.
std::string SafeFileName(const std::string& utf8)
{
    std::string out = utf8;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '_';
    }
    return out;
}

// The name depends on the person alone, not on time or export: name "A/B" with ID 17 gives
// "A_B_17.jpg". WriteRecordRow relies on that to write the picture once, and a later export's
// picture replaces the older one of the same name.
std::string RegisteredPictureName(const _stPersonItem& person)
{
    return SafeFileName(Field(person.szName)) + "_" + Unsigned(person.dwCustomizeID) + ".jpg";
}

std::string SnapPictureName(const _stRecordItem& record)
{
    const _stDateTime& t = record.stCreateTime;
    char time[48];
    // Zero padding keeps each part of the time at a fixed width, 14 digits with a four-digit year,
    // so the files sort by time. Name "Li" with ID 17 then adds "Li17Snap.jpg".
    std::snprintf(time, sizeof time, "%04d%02d%02d%02d%02d%02d", t.wYear, t.byMonth, t.byDay, t.byHour, t.byMinute,
                  t.bySecond);
    return time + SafeFileName(Field(record.stPersonItem.szName)) + Unsigned(record.stPersonItem.dwCustomizeID) +
           "Snap.jpg";
}

}  // namespace personnel

namespace staging = personnel::staging;
using staging::kNewSet;
using staging::kOlderSet;
using staging::kStagedBook;
using staging::Present;
using staging::Rename;
using staging::Step;
using staging::SyncFolder;

// The export code calls Step with "row" after each written row and with "pictures", "aside" and
// "placed" during the placement.
void CExportControl::OnStepForTests(std::function<void(const char* step)> step) { staging::SetStepHook(std::move(step)); }

void CExportControl::RemoveLeftStaging() { staging::RemoveLeftovers(); }

// Starts a worker only when a staging folder is on record, so the usual start costs no thread, and
// the removal itself does not hold up the caller.
void CExportControl::StartRemovingLeftStaging()
{
    if (staging::AnyRecorded()) plat::StartWorker("export leftovers", [] { RemoveLeftStaging(); });
}

size_t CExportControl::StagingRemovals() { return staging::Removing(); }

// ---- the export ------------------------------------------------------------------------------------

// One export in progress: its copies of the settings, the workbook, the picture folder.
struct CExportControl::Job {
    Settings settings;
    // Kept for the whole export because AppendRow gives each further sheet the same header.
    std::vector<xls::Column> columns;
    xls::Writer writer;
    uint32_t sheet = 0;
    std::filesystem::path folder;                  // the workbook's folder
    std::filesystem::path pictureFolder;           // "Picture" in it
    // Empty means there is no stage to settle: an export without pictures, or one whose stage
    // could not be made.
    std::filesystem::path pictureStage;            // the staging folder while it is the export's
    std::filesystem::path newSet;                  // where its pictures are written: the stage's "new"
    std::vector<std::string> olderFolders;         // the operator's folders in the older "Picture"
    bool stageBesideDatabases = false;             // the stage is on the databases' file system
    bool reserveLogged = false;                    // a picture was left out for the databases' reserve
    int diskError = 0;                             // ENOSPC, EDQUOT or EFBIG met while writing
    std::string picture;                           // the buffer pictures are read into
    // Holds file names, not picture references; a name goes in only after its file was written
    // completely.
    std::unordered_set<std::string> registered;    // registered pictures written already
    ExportOutcome outcome;
};

namespace {
CDataBaseOperation* Store() { return TSingleton<CDataBaseOperation>::GetInstance(); }

// Why the writer failed, for the operator.
LangKey WriterReason(const xls::Writer& writer, const std::string& path)
{
    switch (writer.error()) {
    // A workbook that could not be created has two explanations, told apart by looking at its
    // folder. A bare file name has no parent and stands for the current folder; a folder that
    // cannot be examined counts as missing.
    case xls::WriteError::NotCreated: {
        std::filesystem::path folder = std::filesystem::path(path).parent_path();
        std::error_code ec;
        return std::filesystem::is_directory(folder.empty() ? "." : folder, ec) ? LANG_KEY("Export reason not writable", "TIPS")
                                                                               : LANG_KEY("Export reason folder missing", "TIPS");
    }
    case xls::WriteError::ReadOnlyTarget: return LANG_KEY("Export reason read-only", "TIPS");
    case xls::WriteError::Io: return LANG_KEY("Export reason disk", "TIPS");  // not for want of room (DiskError)
    case xls::WriteError::TooLarge: return LANG_KEY("Export reason too large", "TIPS");
    case xls::WriteError::None:
    case xls::WriteError::BadSheet:
    case xls::WriteError::Sequence: break;
    }
    return LANG_KEY("Export reason unexpected", "TIPS");
}

// A full disk (or quota) or a file grown past the system's limit, in a writer's failure: its text ends
// with the system's words for the error.
int DiskError(const xls::Writer& writer)
{
    // Only an Io failure can be a full disk. The error number is found by searching the writer's
    // text for the system's message of each candidate; 0 means none matched.
    if (writer.error() != xls::WriteError::Io) return 0;
    for (int err : {ENOSPC, EDQUOT, EFBIG})
        if (writer.errorText().find(std::strerror(err)) != std::string::npos) return err;
    return 0;
}
bool IsDiskError(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }
}  // namespace

std::string ExportReasonFolder(const ExportOutcome& outcome)
{
    return outcome.folder.empty() ? std::string() : ToAnsi(plat::PrintablePath(outcome.folder));
}

// The folder fills the placeholder of the reason's text. Fail sets it for disk errors only, so for
// other reasons an empty string is passed.
std::string ExportReasonText(const ExportOutcome& outcome)
{
    return GetLangText(outcome.reason, {ExportReasonFolder(outcome)});
}

// Any non-zero pictures value is stored as 1, and a negative row count becomes 0. The values are
// taken up by the next Export.
void CExportControl::SetExport(int kind, const std::string& path, int pictures, int rowCount)
{
    std::lock_guard lock(m_lock);
    m_settings.kind = kind;
    m_settings.path = path;
    m_settings.pictures = pictures ? 1 : 0;
    m_settings.rowCount = std::max(rowCount, 0);
}

// Null does not keep the earlier parameters but puts a freshly initialised set in their place.
void CExportControl::SetSysParam(const _stSysParam* param)
{
    std::lock_guard lock(m_lock);
    m_settings.sysParam = param ? *param : _stSysParam{};
}

void CExportControl::SetRecordSearch(int searchKind, const _stSearchCondition& cond, const _stSearchConditionEx& condEx)
{
    std::lock_guard lock(m_lock);
    m_settings.recordKind = searchKind;
    m_settings.cond = cond;
    m_settings.condEx = condEx;
}

// Returns a copy, so the caller can use it without the lock. While an export runs, this is still
// the outcome of the one before.
ExportOutcome CExportControl::LastOutcome() const
{
    std::lock_guard lock(m_lock);
    return m_outcome;
}

int CExportControl::Export()
{
    // The exchange returns the former value, so of two callers at the same moment one sees false
    // and goes on. The other gets EXPORT_FAILED at once, without a log line and without touching
    // LastOutcome.
    if (m_bRunning.exchange(true)) return EXPORT_FAILED;  // one export at a time
    m_nRowsWritten = 0;
    Job job;
    {
        std::lock_guard lock(m_lock);
        job.settings = m_settings;
    }
    int result = EXPORT_FAILED;
    // A standard exception, such as running out of memory, is turned into a failed result.
    // Otherwise the stage would not be settled below and m_bRunning would stay true, refusing
    // later exports.
    try {
        result = Run(job);
    } catch (const std::exception& e) {
        job.outcome.error = e.what();
        result = EXPORT_FAILED;
    }
    // A placed export leaves the older set of pictures to go; a failed one its own.
    try {
        EndStaging(job, result != EXPORT_FAILED);
    } catch (const std::exception& e) {
        plat::Log("export to %s: its staging folder: %s", job.settings.path.c_str(), e.what());
    }
    // Failures that do not pass through Fail, such as an exception or an unknown kind, have no
    // reason yet; this gives them one, so that the operator's text is never blank.
    if (result == EXPORT_FAILED && job.outcome.reason.Empty()) job.outcome.reason = LANG_KEY("Export reason unexpected", "TIPS");
    if (result == EXPORT_FAILED && !job.outcome.error.empty())
        plat::Log("export to %s failed: %s", job.settings.path.c_str(), job.outcome.error.c_str());
    LogResult(job, result);
    job.outcome.result = result;
    {
        std::lock_guard lock(m_lock);
        m_outcome = job.outcome;
    }
    // Cleared last: whoever sees the export ended finds its outcome already stored, and a new
    // export cannot start before this one's stage is settled and its result logged.
    m_bRunning = false;
    return result;
}

// Carries out the export in a fixed order: target and stage, header, rows with their pictures,
// closing the workbook, older pictures, placement. It does not clean up after a failure; Export
// does that through EndStaging.
int CExportControl::Run(Job& job)
{
    const Settings& s = job.settings;
    const std::vector<personnel::ExportColumn>& columns = personnel::ExportColumns(s.kind);
    if (columns.empty()) {
        job.outcome.error = "no such export kind";
        return EXPORT_FAILED;
    }
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(s.path).parent_path();
    job.folder = std::filesystem::absolute(parent.empty() ? "." : parent, ec);
    // With pictures, the workbook is made in the staging folder and placed with them (PlaceOutput),
    // once the target is known to take it.
    std::string book = s.path;
    if (s.pictures) {
        // Trying the target first reports a bad path before any rows or pictures are gathered.
        // This writer ends with the block, before the real one creates its book.
        xls::Writer target;
        if (!target.create(s.path)) return Fail(job, target, {});
        job.pictureFolder = job.folder / "Picture";
        job.pictureStage = staging::Make(job.folder);
        // An empty path is how Make reports failure. job.writer has no error of its own yet, so
        // Fail decides between a disk reason, a stop and the "not writable" text given here.
        if (job.pictureStage.empty()) {
            job.outcome.error = std::string("no staging folder: ") + std::strerror(errno);
            job.diskError = IsDiskError(errno) ? errno : 0;
            return Fail(job, job.writer, LANG_KEY("Export reason not writable", "TIPS"));
        }
        job.newSet = job.pictureStage / kNewSet;
        // Decided once per export; WritePicture checks the databases' reserve only when the stage
        // shares their file system.
        job.stageBesideDatabases = staging::SameFileSystem(job.pictureStage, CDataBaseOperation::DataFolder());
        job.picture.resize(blob::kPictureBufferSize);
        book = (job.pictureStage / kStagedBook).string();
    }
    if (!job.writer.create(book)) return Fail(job, job.writer, {});
    // The header texts are fetched once, so a language change during the export cannot give its
    // sheets different headers.
    for (const personnel::ExportColumn& c : columns) job.columns.push_back({ToUtf8(GetLangText(c.name)), c.type});
    job.sheet = 1;
    if (!job.writer.addSheet("Sheet1", job.columns)) return Fail(job, job.writer, {});
    const bool persons = s.kind == EXPORT_STAFF || s.kind == EXPORT_VISITORS;
    // Only 1 means the list was read to its end. The "list unreadable" text is a last choice, as
    // Fail prefers a disk error, the writer's error or a program stop.
    if ((persons ? ExportPersons(job) : ExportRecords(job)) != 1)
        return Fail(job, job.writer, LANG_KEY("Export reason list unreadable", "TIPS"));
    // Closed before anything is placed, since the rename must move a complete workbook.
    if (!job.writer.close()) return Fail(job, job.writer, {});
    // The older pictures are taken over only after all new ones are written. A name already
    // present in the new set then shows that the older picture is replaced.
    if (s.pictures && (!TakeOlderPictures(job) || !PlaceOutput(job)))
        return Fail(job, job.writer, LANG_KEY("Export reason unexpected", "TIPS"));
    job.outcome.sheets = job.sheet;
    // Missing pictures do not fail the export: the workbook is in place, and the result only says
    // that some are absent.
    return job.outcome.picturesMissing ? EXPORT_PICTURES_MISSING : EXPORT_FINISHED;
}

// Picks one reason for the operator, the most exact first: disk error, writer error, program stop,
// then the caller's text. A full disk met while writing a picture is thus named even though the
// writer itself has no error.
int CExportControl::Fail(Job& job, const xls::Writer& writer, LangKey otherwise)
{
    // The first error text is kept, as it is nearer to the cause than what the writer says
    // afterwards.
    if (job.outcome.error.empty()) job.outcome.error = writer.errorText();
    const int disk = job.diskError ? job.diskError : DiskError(writer);
    job.outcome.stopped = false;
    if (disk) {
        // EFBIG has its own text because freeing room would not help; ENOSPC and EDQUOT share the
        // "disk full" one.
        job.outcome.reason = disk == EFBIG ? LANG_KEY("Export reason file too large", "TIPS") : LANG_KEY("Export reason disk full", "TIPS");
        job.outcome.folder = job.folder.string();
    } else if (writer.error() != xls::WriteError::None) {
        job.outcome.reason = WriterReason(writer, job.settings.path);
    } else if (plat::StopRequested()) {
        job.outcome.reason = LANG_KEY("Export reason stopped", "TIPS");
        job.outcome.stopped = true;
    } else {
        job.outcome.reason = otherwise;
    }
    return EXPORT_FAILED;
}

int CExportControl::ExportPersons(Job& job)
{
    const Settings& s = job.settings;
    personnel::PersonListControl& list = s.kind == EXPORT_STAFF
                                             ? static_cast<personnel::PersonListControl&>(*CPersonInfoMngControl::GetInstance())
                                             : *CVisitorInfoMngControl::GetInstance();
    // The search and the ticks come from the list control as they stand when the export begins,
    // not from the Job's settings.
    const personnel::PersonSearch search = list.CurrentSearch();
    const std::vector<uint32_t> ticked = list.SelectedKeys();
    const std::unordered_set<uint32_t> selection(ticked.begin(), ticked.end());

    return personnel::ForEachPersonInChunks(search, s.rowCount, job.outcome.error, [&](personnel::PersonSearchRow& r) {
        // With nothing ticked the whole list is exported. Returning true for an unticked person
        // skips the row and lets the walk go on, whereas false would end it.
        if (!selection.empty() && !selection.count(r.person.dwCustomizeID)) return true;
        // Converted in place before the row is built, because the cell and file-name builders
        // expect the platform's code page.
        CRedundance::PersonFromUTF8(r.person, r.extra);
        return WritePersonRow(job, r.person, r.extra, r.picRef);
    });
}

int CExportControl::ExportRecords(Job& job)
{
    const Settings& s = job.settings;
    struct Row {
        _stRecordItem record;
        _stPersonExtraItem extra;
        std::string picRef, personPicRef;
        int deviceId;
    };
    // Lives outside the query lambda, so its position is carried from one chunk to the next.
    CDataBaseOperation::RecordCursor cursor;
    return personnel::InChunks<Row>(
        s.rowCount, job.outcome.error,
        [&](unsigned count, std::vector<Row>& chunk) {
            return Store()->QueryRecordItemsAfter(
                s.recordKind, s.cond, s.condEx, cursor, count,
                [&](unsigned, const _stRecordItem& record, const _stPersonExtraItem& extra, const char* picRef,
                    const char* personPicRef, int deviceId) {
                    // The row is copied into the chunk, since it is written later by the second
                    // lambda. Null references become empty strings, because a std::string cannot
                    // be made from null.
                    chunk.push_back({record, extra, picRef ? picRef : "", personPicRef ? personPicRef : "", deviceId});
                });
        },
        [&](Row& r) {
            CRedundance::RecordFromUTF8(r.record, r.extra);
            return WriteRecordRow(job, r.record, r.extra, r.picRef, r.personPicRef, r.deviceId);
        });
}

bool CExportControl::WritePersonRow(Job& job, const _stPersonItem& person, const _stPersonExtraItem& extra,
                                    const std::string& picRef)
{
    std::string name;
    if (job.settings.pictures) {
        name = personnel::RegisteredPictureName(person);
        // WritePicture also returns true when there is no picture to write, hence the second test:
        // the cell must not name a file that was not made.
        if (!WritePicture(job, picRef, blob::kPersonPicture, name) || picRef.empty()) name.clear();
        // Only a disk error ends the export here. Another picture failure leaves the cell empty,
        // is counted, and the person's row is still written.
        if (job.diskError) return false;
    }
    return AppendRow(job, personnel::PersonExportCells(job.settings.kind, person, extra, name));
}

bool CExportControl::WriteRecordRow(Job& job, const _stRecordItem& record, const _stPersonExtraItem& extra,
                                    const std::string& picRef, const std::string& personPicRef, int deviceId)
{
    std::string registered, snap;
    if (job.settings.pictures) {
        // The person's picture once per export, then the pass's own.
        registered = personnel::RegisteredPictureName(record.stPersonItem);
        // Three cases: without a reference the cell stays empty and nothing is counted as missing;
        // a name written earlier in this export is reused; otherwise the picture is written now.
        if (personPicRef.empty()) {
            registered.clear();
        } else if (!job.registered.count(registered)) {
            // A failed picture is not remembered, so the person's next record tries it again.
            if (WritePicture(job, personPicRef, blob::kPersonPicture, registered)) job.registered.insert(registered);
            else registered.clear();
        }
        snap = personnel::SnapPictureName(record);
        if (!WritePicture(job, picRef, blob::kRecordPicture, snap) || picRef.empty()) snap.clear();
        if (job.diskError) return false;
    }
    // Stays all zeros, and the cell empty, when there is no active link to ask.
    char ip[64] = {};
    if (COrvantisMngPlateformControl* link = COrvantisMngPlateformControl::Active()) link->GetDeviceIP(deviceId, ip);
    const bool temperatureOn = job.settings.sysParam.dwbTEnable != 0;
    return AppendRow(job, personnel::RecordExportCells(job.settings.kind, record, extra, FieldText(ip, sizeof ip),
                                                       temperatureOn, snap, registered));
}

// Writes one picture into the new set. True means nothing went wrong, which includes an empty
// reference; false means the picture was counted as missing, and job.diskError tells whether the
// export can go on.
bool CExportControl::WritePicture(Job& job, const std::string& ref, int pictureKind, const std::string& fileName)
{
    if (ref.empty()) return true;
    int length = 0;
    bool ok = CRedundance::ReadPicture(ref.c_str(), pictureKind, job.picture.data(), length,
                                       static_cast<int>(job.picture.size())) == 1 &&
              length > 0;
    if (ok && job.stageBesideDatabases && !plat::KeepsReserve(job.pictureStage, uint64_t(length))) {
        // The databases' file system keeps its reserve: the picture is left out (and counted).
        if (!job.reserveLogged)
            plat::Log("export: pictures are left out: %s would take the room the databases keep on their disk",
                      plat::PrintablePath(job.pictureStage.string()).c_str());
        // Set after the first message, so thousands of left-out pictures give one log line.
        job.reserveLogged = true;
        ok = false;
    }
    if (ok) {
        const std::string path = (job.newSet / fileName).string();
        FILE* f = std::fopen(path.c_str(), "wb");
        ok = f && std::fwrite(job.picture.data(), 1, size_t(length), f) == size_t(length);
        // The close is checked as well, because buffered bytes may reach the file system only
        // then, and a full disk can first show up here.
        if (f && std::fclose(f) != 0) ok = false;
        if (!ok && IsDiskError(errno)) job.diskError = errno;
        // A partial file must not stay: it would be placed with the set, and its name would keep
        // the older, whole picture from being taken over.
        if (!ok) std::remove(path.c_str());
    }
    if (!ok) ++job.outcome.picturesMissing;
    return ok;
}

void CExportControl::EndStaging(Job& job, bool placed)
{
    // Nothing to do without a stage, which is so for exports without pictures.
    if (job.pictureStage.empty()) return;
    // A stage that cannot be settled, or whose removal the program's stop cuts short, stays with its
    // record for the next start or export.
    staging::End(job.pictureStage.string(), placed);
    job.pictureStage.clear();
}

bool CExportControl::TakeOlderPictures(Job& job)
{
    Step("pictures");
    // The older pictures this export does not replace are linked into its set (copied where the file
    // system makes no links), the older folder's mode with them; its folders are moved at the placement.
    const int from = ::open(job.pictureFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // No "Picture" folder yet means there is nothing to keep, which is a success; any other error
    // stops the placement before something is lost.
    if (from < 0) return errno == ENOENT;
    const int to = ::open(job.newSet.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (to < 0 || ::fstat(from, &st) != 0 || ::fchmod(to, st.st_mode & 07777) != 0) {
        ::close(from);
        if (to >= 0) ::close(to);
        return false;
    }
    // From here the directory stream owns the descriptor, so closedir closes it. Only when
    // fdopendir fails does it have to be closed directly, which is why the end of the method has
    // two branches.
    DIR* entries = ::fdopendir(from);
    bool ok = entries != nullptr;
    size_t n = 0;
    for (dirent* e; ok && (e = ::readdir(entries));) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // A stop is looked for at entries 0, 256, 512 and so on, to keep the check cheap. Folders
        // cannot be hard-linked and are only listed for PlaceOutput; a symbolic link to a folder
        // is not followed and counts as a file. EEXIST means this export wrote a picture of that
        // name, and the new one stays.
        if (n++ % 256 == 0 && plat::StopRequested()) ok = false;
        else if (::fstatat(from, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) job.olderFolders.push_back(name);
        else if (::linkat(from, e->d_name, to, e->d_name, 0) != 0 && errno != EEXIST) ok = CopyOlderPicture(job, name);
    }
    if (entries) ::closedir(entries);
    else ::close(from);
    ::close(to);
    return ok;
}

bool CExportControl::CopyOlderPicture(Job& job, const std::string& name)
{
    // Saved first, because it is the error of the caller's linkat and later calls may overwrite
    // it.
    const int err = errno;
    std::error_code ec;
    // These errors mean that the link cannot be made here, for want of support or permission,
    // across devices or with too many links, though a copy may still work. Others, such as a full
    // disk, are passed on unchanged, as copying would not help.
    if (err == EPERM || err == EXDEV || err == EOPNOTSUPP || err == EMLINK || err == ENOSYS)
        std::filesystem::copy_file(job.pictureFolder / name, job.newSet / name, ec);
    else
        ec.assign(err, std::generic_category());
    if (!ec || ec == std::errc::file_exists) return true;
    // Noted so that Fail names the disk as the reason instead of the general text.
    if (IsDiskError(ec.value())) job.diskError = ec.value();
    plat::Log("export: the older picture %s cannot be kept: %s",
              plat::PrintablePath((job.pictureFolder / name).string()).c_str(), ec.message().c_str());
    return false;
}

// Swaps the finished set in by renames: the old "Picture" goes into the stage, the new set takes
// its name, the operator's folders move back, and the workbook comes last.
bool CExportControl::PlaceOutput(Job& job)
{
    // From here to the end the program's stop is not looked at: a few renames, whatever the site.
    const int stage = ::open(job.pictureStage.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = stage >= 0 && ::syncfs(stage) == 0;  // the pictures are on the disk before their names change
    if (stage >= 0) ::close(stage);
    if (!synced) return false;
    const std::filesystem::path older = job.pictureStage / kOlderSet;
    bool ok = !Present(job.pictureFolder) || Rename(job.pictureFolder, older);
    // Nothing has changed its name yet, so there is nothing to settle here, unlike after the later
    // steps.
    if (!ok) return false;
    Step("aside");
    ok = Rename(job.newSet, job.pictureFolder);
    // Stops at the first folder that cannot be moved; the workbook is then not placed.
    for (size_t i = 0; ok && i < job.olderFolders.size(); ++i)
        ok = Rename(older / job.olderFolders[i], job.pictureFolder / job.olderFolders[i]);
    if (ok) Step("placed");
    // The workbook goes last, after the folder is synced, so that it does not appear under its
    // name before the pictures its cells refer to.
    ok = ok && SyncFolder(job.folder.string()) && Rename(job.pictureStage / kStagedBook, job.settings.path);
    // The result of this sync is not looked at, since everything is already in place. After a
    // failure the half-placed stage is handed to Settle instead.
    if (ok) SyncFolder(job.folder.string());
    else staging::Settle(job.pictureStage.string());
    return ok;
}

// Writes the single system-log line of an export, whatever its result; a refused second call does
// not get this far.
void CExportControl::LogResult(const Job& job, int result)
{
    const bool persons = job.settings.kind == EXPORT_STAFF || job.settings.kind == EXPORT_VISITORS;
    const LangKey what = persons ? LANG_KEY("List export", "SYSTEM LOG") : LANG_KEY("Comparison record export", "SYSTEM LOG");
    const int type = persons ? LOG_LIST_EXPORT : LOG_RECORD_EXPORT;
    if (result == EXPORT_FINISHED) {
        CRedundance::WriteSystemLog(what.Key(), type, 0, 0);
        return;
    }
    // "<export>:failed:<why>", "<export>:<stopped>" or "<export>:<pictures not written><count>", with the
    // error flag.
    std::string text = GetLangText(what) + ":";
    // Tested before the failed result, because a stopped export also ends as EXPORT_FAILED and
    // would otherwise be logged as an error.
    if (job.outcome.stopped)
        text += ExportReasonText(job.outcome);
    else if (result == EXPORT_FAILED)
        text += GetLangText(LANG_KEY("Export failed", "SYSTEM LOG")) + ":" + ExportReasonText(job.outcome);
    else
        text += GetLangText(LANG_KEY("Export finished with pictures missing", "TIPS")) + std::to_string(job.outcome.picturesMissing);
    CRedundance::WriteSystemLogText(text.c_str(), type, 0, 1, ExportReasonFolder(job.outcome));
}

// Writes one row, opening a further sheet when the current one is full, and counts it. False ends
// the export, with the cause in job.outcome.error.
bool CExportControl::AppendRow(Job& job, const std::vector<std::string>& cells)
{
    xls::RowResult r = job.writer.appendRow(cells);
    // The full sheet did not take the row, so the same cells are offered again after the new sheet
    // is added; without the second call this row would be lost.
    if (r.outcome == xls::RowResult::SheetFull) {
        // The next sheet, with the same header row.
        ++job.sheet;
        if (!job.writer.addSheet("Sheet" + std::to_string(job.sheet), job.columns)) {
            job.outcome.error = job.writer.errorText();
            return false;
        }
        r = job.writer.appendRow(cells);
    }
    // Checks whichever attempt came last, so a row that even a fresh sheet refuses fails the
    // export.
    if (!r.IsWritten()) {
        job.outcome.error = job.writer.errorText().empty() ? "a row was refused" : job.writer.errorText();
        return false;
    }
    ++job.outcome.rows;
    // Counted beside the outcome's own number, which LastOutcome shows only once the export has
    // ended.
    ++m_nRowsWritten;
    Step("row");
    return true;
}
