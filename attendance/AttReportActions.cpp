// What the report page does with its lists: the handling of an exception row (a forgotten punch or
// leave added through the replenishment and leave editors), its note, and the export of a list.
#include "attendance/AttLeaveDialogs.h"
#include "attendance/AttReportDialogs.h"
#include "attendance/AttReportDlg.h"
#include "attendance/AttReportExport.h"
#include "attendance/AttSupplementDialogs.h"
#include "attendance/db/AttReport.h"
#include "attendance/db/AttSql.h"
#include "attendance/mng/AttAskForLeaveMng.h"
#include "attendance/mng/AttSupplementNewMng.h"
#include "platform/text/Text.h"
#include "platform/win/Workers.h"
#include "ui/FileDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/StoredEdit.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ListCtrl.h"
#include "ui/widgets/PngButton.h"

namespace {
constexpr int kFinishTimer = 1;

std::string AnsiCell(const QString& row, int column) { return QStringToAnsi(att::CellOf(row, column)); }

// The note of an exception row (its person and day) as its edit knows it: read under the row's key as
// stored now, its editor on it, and its write as it was read.
class NoteRecord final : public ui::StoredRecord {
public:
    NoteRecord(std::string key, std::string name, std::string date)
        : key_(std::move(key)), name_(std::move(name)), date_(std::move(date))
    {
    }
    store::AsReadAnswer Read() override { return ReadReport5Remark(key_, note_, stamp_); }
    std::unique_ptr<ui::EditorFrame> Editor() override { return std::make_unique<CAttReport5EditRemarkDlg>(name_, date_, note_); }
    std::optional<store::AsReadAnswer> Write(ui::EditorFrame& editor) override
    {
        return WriteReport5Remark(key_, static_cast<const CAttReport5EditRemarkDlg&>(editor).m_strNote, note_, stamp_);
    }

private:
    const std::string key_, name_, date_;
    std::string note_, stamp_;
};
}  // namespace

// ---- exception rows ------------------------------------------------------------------------------

void CAttReportDlg::OnExceptionRowDblClick(int row)
{
    const QString* shown = Row(att::kTabExceptions, row);
    if (!shown) return;
    const QString cells = *shown;
    CAttExceptionHandling choice;
    if (RunPopup(choice) != plat::IDOK) return;
    AttTime day = 0;
    if (!TryParseAttDate(AnsiCell(cells, att::kExceptionDateColumn).c_str(), day)) return;
    const std::string userId = AnsiCell(cells, att::kExceptionIdColumn);
    if (choice.m_bAddClock) AddClock(userId, AnsiCell(cells, att::kExceptionNameColumn), SplitAttTime(day));
    else if (choice.m_bAddLeave) AddLeave(userId, SplitAttTime(day));
}

void CAttReportDlg::AddClock(const std::string& userId, const std::string& name, const AttCivil& day)
{
    _stAttUser person;
    person.USERID = userId;
    person.NAME = name;
    CAttAddSuppmentNewDlg editor(person, day.year, day.month, day.day);
    if (RunPopup(editor) != plat::IDOK) return;
    _stAttPunch punch = editor.Punch(userId);
    _stAttCheckExact exact = editor.Exact();
    CAttSupplementNewMng::GetInstance();
    // The punch and its replenishment row go in together or not at all.
    const bool added = CVXAttendanceDB::GetInstance()->InsertCheckExact(exact, punch) == 0;
    Message(added ? LANG_KEY("Added successfully", "ATTENDANCE REPORT") : LANG_KEY("Added failed", "ATTENDANCE REPORT"));
}

void CAttReportDlg::AddLeave(const std::string& userId, const AttCivil& day)
{
    _stAttUser person;
    if (!CAttDepartmentMng::GetInstance()->FindUserByUserId(att::ParseDecimal(userId), person)) {
        Message(LANG_KEY("The person is no longer in the attendance list", "ATTENDANCE REPORT"));
        return;
    }
    CAttAddLeave editor({person}, day.year, day.month, day.day, day.year, day.month, day.day);
    if (RunPopup(editor) != plat::IDOK) return;
    _stAttUserSpeday leave = editor.Leave(person.UID);
    CAttAskForLeaveMng::GetInstance();
    if (CVXAttendanceDB::GetInstance()->InsertUserSpeday(leave) == 0) {
        Message(LANG_KEY("Added successfully", "ATTENDANCE REPORT"));
        return;
    }
    const std::string error = CVXAttendanceDB::Utf8ToAnsi(CVXAttendanceDB::GetLastErrorText());
    if (error.empty()) Message(LANG_KEY("Added failed", "ATTENDANCE REPORT"));
    else ShowTextBox(this, error);
}

void CAttReportDlg::OnSetNotes()
{
    const int row = List(att::kTabExceptions)->m_nSelectedRow;
    const QString* shown = Row(att::kTabExceptions, row);
    if (!shown) {
        Message(LANG_KEY("Please choose a record", "ATTENDANCE REPORT"));
        return;
    }
    const QString cells = *shown;
    // The note belongs to the person and day, and comes back with later computations of that day. Its
    // editor opens on it as stored, and writes it only as it was read.
    NoteRecord note(AnsiCell(cells, att::kExceptionKeyColumn), AnsiCell(cells, att::kExceptionNameColumn),
                    AnsiCell(cells, att::kExceptionDateColumn));
    const ui::StoredEditEnd end = ui::EditStored(this, note, [this](ui::EditorFrame& e) { return RunPopup(e); });
    // The lists show the note as the report tables give it now.
    for (int tab = 0; tab < att::kReportTabs; ++tab) {
        rows_[tab].Forget();
        List(tab)->RepaintRows();
    }
    if (end.kind == ui::StoredEditEnd::kFailed) Message(LANG_KEY("Modify failed", "ATTENDANCE REPORT"));
    else if (end.kind == ui::StoredEditEnd::kWritten) Message(LANG_KEY("Modify successfully", "ATTENDANCE REPORT"));
}

// ---- export --------------------------------------------------------------------------------------

void CAttReportDlg::OnExport()
{
    ExportCurrentTab();  // the dialogs here on the UI thread; only the writing goes to a worker
}

void CAttReportDlg::ExportCurrentTab()
{
    const int tab = CurrentTab();
    if (tab < 0 || tab >= att::kReportTabs) return;
    // The list's own columns from 1 on; never the exception list's hidden key.
    const std::vector<att::AttColumn> columns = att::ReportColumns(tab, CLanguage::GetInstance()->GetLanguageType());
    const int last = tab == att::kTabExceptions ? att::kExceptionKeyColumn - 1 : static_cast<int>(columns.size()) - 1;
    std::vector<std::string> names;
    for (int c = 1; c <= last; ++c) names.push_back(GetLangText(columns[c].caption));
    CAttReportExportColumnSelDlg chooser(names);
    if (RunPopup(chooser) != plat::IDOK) return;
    WriteXlsFile(tab, chooser.m_vecChosenNames, chooser.m_vecChosenColumns);
}

void CAttReportDlg::WriteXlsFile(int tab, const std::vector<std::string>& names, const std::vector<int>& columns)
{
    ui::FileDialogRequest request;
    request.kind = ui::FileDialogKind::Save;
    request.owner = this;
    request.filter = QStringLiteral("xls Files (*.xls);;All File (*.*)");
    request.defaultSuffix = QStringLiteral("xls");
    request.initialPath = ToUtf8(GetLangText(att::ReportName(tab))) + ".xls";
    const std::string chosen = ui::ChooseFile(request);
    if (chosen.empty()) return;

    // The rows as the list shows them now, read on the worker from the report tables of the run the
    // list shows (a query started meanwhile empties them: the export then fails rather than write
    // the next run's rows).
    att::ReportExportJob job{att::ReportExportPath(chosen), {}, columns, {}};
    job.read = [lists = lists_, tab](const std::function<bool(const QString&)>& each) {
        // An empty row is a punch deleted since the list was counted: it is not written.
        const auto written = [&each](const QString& row) { return row.isEmpty() || each(row); };
        return ReadReportSnapshot(lists.generation, [&] { return ReadRows(lists, tab, 0, -1, written); });
    };
    for (const std::string& name : names) job.names.push_back(ToUtf8(name));
    ++exports_;
    const int number = ++exportsStarted_;
    OnExportProgress(number, 0);
    wait_->show();
    wait_->raise();
    auto post = Poster();
    const bool started = plat::StartWorker("report export", [job = std::move(job), post, number] {
        const att::ReportExportResult result = att::WriteReportXls(
            job, [] { return plat::StopRequested(); },
            [&post, number](int rows) { post([=](CAttReportDlg* page) { page->OnExportProgress(number, rows); }); });
        post([result, number](CAttReportDlg* page) { page->OnExportEnded(number, result); });
    });
    if (!started) OnExportEnded(number, {});
}

void CAttReportDlg::OnExportProgress(int exportNo, int rows)
{
    if (exportNo == exportsStarted_ && !busy_) progress_->setText(RowsWrittenText(rows));
}

void CAttReportDlg::OnExportEnded(int exportNo, const att::ReportExportResult& result)
{
    --exports_;
    wait_->setVisible(busy_ || exports_ > 0);
    // The count stays with a written workbook; a failed one leaves no file, and no count.
    if (result.ok) OnExportProgress(exportNo, result.rows);
    else if (exportNo == exportsStarted_ && !busy_) progress_->clear();
    if (result.ok) {
        finish_->show();
        finish_->raise();
        SetTimer(kFinishTimer, kFinishTipMs);  // FinishTipThreadProc
        return;
    }
    if (result.cancelled) return;  // the program is closing
    switch (result.error) {
    case xls::WriteError::NotCreated: Message(LANG_KEY("The folder cannot be written", "ATTENDANCE REPORT")); break;
    case xls::WriteError::ReadOnlyTarget: Message(LANG_KEY("The file is read-only", "ATTENDANCE REPORT")); break;
    default: Message(LANG_KEY("Export failed", "ATTENDANCE REPORT")); break;
    }
}

void CAttReportDlg::OnTimer(int id)
{
    if (id != kFinishTimer) return;
    KillTimer(kFinishTimer);
    finish_->hide();
}
