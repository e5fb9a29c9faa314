/*
 * Runs the import dialog on the editor frame, with an import as the frame's save job. Picking a
 * mode asks for a workbook or a folder and stores it in the import control. Collect starts the
 * control's task and returns a job that waits for its end; OnJobDone then turns the job's status
 * into a message. Meanwhile the task's progress reaches ShowRow. Ticks, counts and source belong
 * to the control, so LoadCurrentPage can rebuild the page from it at any time.
 */
#include "personnel/PersonImportDlg.h"

#include <QPainter>
#include <QPointer>

#include "platform/text/Text.h"
#include "platform/win/Workers.h"
#include "ui/BulkTaskView.h"
#include "ui/FileDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/ShowInfo.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/Notify.h"
#include "ui/widgets/PngButton.h"

namespace {

constexpr int kRows = CPersonImportControl::kRowsPerPage;
constexpr int kBoxOff = 637, kBoxOn = 638;

ui::EditorSpec ImportSpec()
{
    auto label = [](int id, LangKey text, QRect where) {
        return ui::EditorField{.id = id, .kind = ui::FieldKind::Label, .label = text, .labelRect = where};
    };
    // The header labels lie on the bars that OnPaint fills, 21 high at y 124 and 212, so the two
    // must move together. The widths add up to the rows' 689: 3 x 172 + 173 for the database, 4 x
    // 138 + 137 for the devices.
    auto header = [&](int id, LangKey text, int x, int y, int w) {
        ui::EditorField f = label(id, text, {x, y, w, 21});
        f.labelFontPx = 14;
        return f;
    };
    ui::EditorSpec spec{
        .width = 900,
        .height = 620,
        .title = LANG_KEY("List import", "IMPORT INFO"),
        .titleRect = {15, 0, 300, 50},
        .ruleY = 560,
        .okId = CPersonImportDlg::IDC_IMPORT,
        .cancelId = 0,
        .closeId = CPersonImportDlg::IDC_CLOSE,
        .ok = {780, 575},
        .close = {870, 15},
        .labelAlign = Qt::AlignCenter,
        .fields =
            {label(CPersonImportDlg::IDC_TEMPLATE_LABEL, LANG_KEY("List template", "IMPORT INFO"), {60, 84, 105, 29}),
             {.id = CPersonImportDlg::IDC_TEMPLATE, .kind = ui::FieldKind::Button,
              .label = LANG_KEY("Download the template", "IMPORT INFO"), .rect = {170, 84, 0, 0}},
             label(CPersonImportDlg::IDC_MODE_LABEL, LANG_KEY("Import mode", "IMPORT INFO"), {260, 84, 105, 29}),
             {.id = CPersonImportDlg::IDC_MODE, .kind = ui::FieldKind::Combo, .rect = {370, 84, 140, 29},
              .items = {LANG_KEY("Excel import", "IMPORT INFO"), LANG_KEY("Picture import", "IMPORT INFO")},
              .prompt = LANG_KEY("Select import mode", "IMPORT INFO")},
             {.id = CPersonImportDlg::IDC_DATABASE, .kind = ui::FieldKind::Check, .rect = {105, 125, 0, 0}},
             {.id = CPersonImportDlg::IDC_STOP, .kind = ui::FieldKind::Button, .label = LANG_KEY("Stop", "IMPORT INFO"),
              .rect = {680, 575, 0, 0}},
             header(CPersonImportDlg::IDC_DB_HEADER, LANG_KEY("Database", "IMPORT INFO"), 124, 124, 172),
             header(CPersonImportDlg::IDC_DB_HEADER + 1, LANG_KEY("Import quantity", "IMPORT INFO"), 296, 124, 172),
             header(CPersonImportDlg::IDC_DB_HEADER + 2, LANG_KEY("Success", "IMPORT INFO"), 468, 124, 172),
             header(CPersonImportDlg::IDC_DB_HEADER + 3, LANG_KEY("Failure", "IMPORT INFO"), 640, 124, 173),
             header(CPersonImportDlg::IDC_DEVICE_HEADER, LANG_KEY("Device name", "IMPORT INFO"), 124, 212, 138),
             header(CPersonImportDlg::IDC_DEVICE_HEADER + 1, LANG_KEY("IP address", "IMPORT INFO"), 262, 212, 138),
             header(CPersonImportDlg::IDC_DEVICE_HEADER + 2, LANG_KEY("Import quantity", "IMPORT INFO"), 400, 212, 138),
             header(CPersonImportDlg::IDC_DEVICE_HEADER + 3, LANG_KEY("Success", "IMPORT INFO"), 538, 212, 138),
             header(CPersonImportDlg::IDC_DEVICE_HEADER + 4, LANG_KEY("Failure", "IMPORT INFO"), 676, 212, 137)},
        .okText = LANG_KEY("Import", "IMPORT INFO"),
        .stayOpen = true,
        .tips = {375, 290},
        .jobName = "person import's end",
    };
    return spec;
}

}  // namespace

CPersonImportDlg::CPersonImportDlg() : EditorFrame(ImportSpec()) {}

CPersonImportDlg::~CPersonImportDlg()
{
    // The task belongs to the shared control and outlives the dialog, so the progress sink that
    // captures this must go first.
    Imports()->ImportTask().SetSinks({}, {});
}

void CPersonImportDlg::InitEditor()
{
    m_pDatabaseRow = new CShowInfo(-1, 16);
    m_pDatabaseRow->Create(this);
    m_pDatabaseRow->setGeometry(124, 145, 689, 40);
    m_pDatabaseRow->show();
    m_nRowsPerPage = kRows;
    for (int r = 0; r < kRows; ++r) {
        m_rows[r] = new CShowInfo(r, 17);
        m_rows[r]->Create(this);
        // Row 0 covers y 233 to 272 and row 1 starts at 275; OnPaint's first line, at 274, falls
        // in the gap.
        m_rows[r]->setGeometry(124, 233 + 42 * r, 689, 40);
        m_rows[r]->show();
    }
    for (int b = 0; b <= kRows; ++b) {
        // Box 0 ticks the whole page and box b belongs to row b - 1. OnCommand gets the box back
        // as id - IDC_SELECT_ALL, which needs the row ids to follow directly: row 2 has
        // IDC_ROW_FIRST + 2 and must come out as box 3.
        const int id = b == 0 ? IDC_SELECT_ALL : IDC_ROW_FIRST + b - 1;
        auto* box = new PNGButton;
        box->Create(105, b == 0 ? 213 : 242 + 43 * (b - 1), this, id, kBoxOff, kBoxOn, kBoxOff, kBoxOn);
        Bind(id, box);
        m_pBoxes[b] = box;
    }
    CreatePager({1072, 1073, 1074, 1075, 1076});
    m_stopNote.Create(this, [] { return Imports()->OwedAnswers(); });
    SetChecked(IDC_DATABASE, true);
    // Makes this window the receiver of the combo's CBEX_SELECT, which OnMessage turns into
    // OnPickMode.
    Combo(IDC_MODE)->SetNotifyWindow(this, 0);

    // The outcome sink stays empty, because the job made by Collect waits for the task's end
    // itself.
    ui::PostBulkTo<_stDeviceProgress>(
        Imports()->ImportTask(), this, [this](size_t index, const _stDeviceProgress& row) { ShowRow(index, row); }, {});
    // Reloaded before the pager gets its total, which is the number of these devices.
    Imports()->ReloadDevices();
    m_pager.SetTotal(Imports()->GetItemCount(), kRows);
    UpdatePageNumbers();
    LayoutPagerFixed();
    LoadCurrentPage();
}

void CPersonImportDlg::LoadCurrentPage()
{
    const int first = m_pager.FirstItem(kRows);
    const int count = Imports()->GetItemCount();
    m_pDatabaseRow->ClearRow();
    const _stDeviceProgress db = Imports()->DatabaseRow();
    m_pDatabaseRow->ShowImportDatabaseRow(&db);
    // Starts false on a page with no device (count 0, first 0), so the box for all is not ticked
    // over nothing; after that one unticked device clears it.
    bool all = count > first;
    for (int r = 0; r < kRows; ++r) {
        m_rows[r]->ClearRow();
        const bool exists = first + r < count;
        m_pBoxes[r + 1]->setVisible(exists);
        const bool chosen = exists && Imports()->IsItemSelected(first + r);
        SetBox(r + 1, chosen);
        if (exists && !chosen) all = false;
        if (!exists) continue;
        const _stDeviceProgress row = Imports()->DeviceRow(first + r);
        m_rows[r]->ShowImportDeviceRow(&row);
    }
    m_pBoxes[0]->setVisible(count > 0);
    SetBox(0, all);
}

void CPersonImportDlg::ShowRow(size_t index, const _stDeviceProgress& row)
{
    // Index 0 is the database's row. The others are devices, placed by dwOwn2 and not by the
    // index.
    if (index == 0) {
        m_pDatabaseRow->ClearRow();
        m_pDatabaseRow->ShowImportDatabaseRow(&row);
        return;
    }
    // A device on another page gives a row outside 0 to kRows - 1 and is not drawn; its counts are
    // read with DeviceRow when that page is loaded.
    const int r = static_cast<int>(row.dwOwn2) - m_pager.FirstItem(kRows);
    if (r < 0 || r >= kRows) return;
    m_rows[r]->ClearRow();
    m_rows[r]->ShowImportDeviceRow(&row);
}

void CPersonImportDlg::SetBox(int box, bool checked)
{
    // OnBox reads m_bChecked to decide between ticking and unticking, so it and the picture are
    // changed together.
    m_bChecked[box] = checked;
    m_pBoxes[box]->SetCheck(checked);
}

void CPersonImportDlg::OnBox(int box)
{
    const int first = m_pager.FirstItem(kRows);
    if (box == 0) {
        // Ticks or unticks the devices of this page only; those on other pages keep their state.
        const bool select = !m_bChecked[0];
        for (int r = 1; r <= kRows; ++r) {
            // A hidden box has no device behind it, as on a last page that is not full.
            if (!m_pBoxes[r]->isVisible()) continue;
            const bool done = select ? Imports()->SelectItem(first + r - 1) : Imports()->UnselectItem(first + r - 1);
            if (done) SetBox(r, select);
        }
        SetBox(0, select);
    } else {
        const int index = first + box - 1;
        // The box as shown decides the direction, and it flips only when the control took the
        // change.
        if (m_bChecked[box] ? Imports()->UnselectItem(index) : Imports()->SelectItem(index)) SetBox(box, !m_bChecked[box]);
    }
    // Redraws from the control, so the box for all also follows a single tick, and goes off again
    // if a device was refused.
    LoadCurrentPage();
}

void CPersonImportDlg::OnCommand(int id, int code)
{
    // The range takes in the box for all and the kRows row boxes as one run of ids.
    if (id >= IDC_SELECT_ALL && id < IDC_ROW_FIRST + kRows) return OnBox(id - IDC_SELECT_ALL);
    switch (id) {
    case IDC_TEMPLATE: return OnDownloadTemplate();
    // Both ways out return, so the frame does not see this button. With no import running the note
    // stays hidden and only StopImport is called.
    case IDC_STOP:
        // Pressed again while the stopped import waits: the answers owed are waited for no more.
        if (m_stopNote.Shown()) return Imports()->StopImportAgain();
        // Until the run's end: the terminals' answers for what they took are waited for.
        if (Saving()) m_stopNote.Show(true);
        return Imports()->StopImport();
    case IDC_CLOSE:
        // Close does nothing during an import. Otherwise the lists are emptied first and the frame
        // then gets the command.
        if (Imports()->Running()) return;
        Imports()->ClearLists();
        break;
    default: break;
    }
    EditorFrame::OnCommand(id, code);
}

void CPersonImportDlg::OnMessage(int msg, intptr_t wParam, intptr_t lParam)
{
    if (msg == widgets::CBEX_SELECT) return OnPickMode(static_cast<int>(lParam));
    EditorFrame::OnMessage(msg, wParam, lParam);
}

void CPersonImportDlg::OnPickMode(int item)
{
    ui::FileDialogRequest request{.owner = this};
    // Items follow the order in ImportSpec: 0 is the workbook, a single file; the other is
    // pictures, a whole folder.
    if (item == 0) {
        request.kind = ui::FileDialogKind::Open;
        request.filter = "xls Files (*.xls);;All File (*.*)";
    } else {
        request.kind = ui::FileDialogKind::Folder;
        request.title = AnsiToQString(GetLangText(LANG_KEY("Please select a directory", "TIPS")));
    }
    const std::string path = ui::ChooseFile(request);
    // An empty path stores nothing, so a source chosen earlier stays in force.
    if (!path.empty()) Imports()->SetImportSource(path, item == 0 ? IMPORT_MODE_WORKBOOK : IMPORT_MODE_PICTURES);
}

void CPersonImportDlg::OnDownloadTemplate()
{
    const std::string path = ui::ChooseFile({.kind = ui::FileDialogKind::Save,
                                             .owner = this,
                                             .filter = "xls Files (*.xls);;All File (*.*)",
                                             .defaultSuffix = "xls",
                                             .initialPath = ToUtf8(GetLangText(LANG_KEY("List import template", "IMPORT INFO"))) + ".xls"});
    if (path.empty()) return;
    ShowTipBox(this, CPersonImportControl::CopyTemplate(path) == 1 ? LANG_KEY("List template download completed", "TIPS")
                                                                     : LANG_KEY("List template download failed", "TIPS"));
}

void CPersonImportDlg::EnableDuringImport(bool enabled)
{
    // The boxes are used without a null test, so InitEditor must have made them all. Stop is not
    // in this method because an import needs it; Close is held back in OnCommand.
    for (PNGButton* box : m_pBoxes) box->setEnabled(enabled);
    if (QWidget* w = Control(IDC_TEMPLATE)) w->setEnabled(enabled);
    Combo(IDC_MODE)->EnableCombo(enabled);
    if (m_pPrevious) m_pPrevious->setEnabled(enabled);
    if (m_pNext) m_pNext->setEnabled(enabled);
    for (QWidget* b : m_pageButtons)
        if (b) b->setEnabled(enabled);
}

CPersonImportDlg::SaveJob CPersonImportDlg::Collect()
{
    // An empty job means that no import was started. It returns before the controls are disabled,
    // so nothing has to be undone.
    if (!Imports()->StartImport(Checked(IDC_DATABASE))) return {};
    LoadCurrentPage();  // the counts of this import, from 0
    EnableDuringImport(false);
    // The job takes the hold time by value and the dialog as a QPointer, so it does not depend on
    // the dialog's life; it touches the dialog only through RunOnUiIfAlive.
    return [self = QPointer<CPersonImportDlg>(this), hold = m_nFinishHoldMs] {
        CPersonImportControl* control = Imports();
        // The status is read after this wait, when the import has ended.
        control->ImportTask().Wait();
        const int status = control->LastStatus();
        // Only a finished import shows the tip and holds. OnJobDone restores the controls after
        // the job returns, so they stay disabled through the hold; other statuses go on to their
        // message at once.
        if (status == IMPORT_FINISHED) {
            plat::RunOnUiIfAlive(self, [](CPersonImportDlg* dialog) {
                dialog->m_stopNote.Show(false);
                dialog->RunTip(TIP_FINISH);
            });
            plat::SleepUnlessStopped(hold);  // the program's close cuts it short
        }
        return status;
    };
}

namespace {
// A message box shows 126 bytes of a text whole.
constexpr size_t kBoxBytes = 126;

// The limit counts bytes, and an ANSI character may take two, so the cut is taken from
// AnsiPrefixLength and not set at 126 outright.
std::string BoxText(std::string text) { return text.substr(0, AnsiPrefixLength(text, kBoxBytes)); }

// "<n> row(s) refused: see the system log. First: <its log line>".
std::string RefusedText(const ImportOutcome& outcome)
{
    // The count comes first and the log line last, so a cut shortens the log line.
    return BoxText(std::to_string(outcome.refused) + " " + GetLangText(LANG_KEY("Import rows refused", "TIPS")) + " " +
                   outcome.firstRefusal);
}

// "The import failed: <why>".
std::string FailedText(const ImportOutcome& outcome)
{
    std::string text = GetLangText(LANG_KEY("Imports error", "TIPS"));
    // Reason and detail are each optional: with both the text reads "error: reason detail", with
    // neither just the error.
    if (!outcome.reason.Empty()) text += ": " + GetLangText(outcome.reason);
    if (!outcome.reasonDetail.empty()) text += " " + outcome.reasonDetail;
    return BoxText(text);
}
}  // namespace

void CPersonImportDlg::OnJobDone(int status)
{
    // The job hides the note only for a finished import; this covers the other endings.
    m_stopNote.Show(false);
    EnableDuringImport(true);
    // Once an import has stored someone this stays true, even if a later import in the same dialog
    // stores nobody.
    m_bStored = m_bStored || Imports()->DatabaseRow().dwSuccess > 0;
    const ImportOutcome outcome = Imports()->LastOutcome();
    switch (status) {
    case IMPORT_FINISHED:
        // A finished import may still have refused rows; without them no box appears, as the tip
        // has already told the end.
        if (outcome.refused > 0) ShowTextBox(this, RefusedText(outcome));
        return;
    case 12:
    case IMPORT_LIST_FULL:
        ShowTipBox(this, LANG_KEY("The list is full, continue to add the list, please delete first", "TIPS"));
        return;
    case IMPORT_COUNT_FAILED: ShowTipBox(this, LANG_KEY("Gets the number of imports failed", "TIPS")); return;
    case IMPORT_NO_DRIVER: ShowTipBox(this, LANG_KEY("No Excel driver installed", "TIPS")); return;
    case IMPORT_NO_SOURCE: ShowTipBox(this, LANG_KEY("Please select the import method first", "TIPS")); return;
    // Any other status is explained by the outcome's own reason.
    default: ShowTextBox(this, FailedText(outcome)); return;
    }
}

void CPersonImportDlg::OnPaint(QPainter& p)
{
    // The frame paints first, so that the header bars and lines lie on top of its background.
    EditorFrame::OnPaint(p);
    p.fillRect(124, 124, 689, 21, QColor(25, 99, 125));
    p.fillRect(124, 212, 689, 21, QColor(25, 99, 125));
    p.setPen(QColor(14, 57, 85));
    // Six lines, from 274 to 484 with both ends drawn; the step of 42 has to match the rows' pitch
    // in InitEditor.
    for (int y = 274; y <= 484; y += 42) p.drawLine(124, y, 813, y);
}
