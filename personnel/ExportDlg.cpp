/*
 * Builds the export dialog for one of four kinds and carries an export from the file prompt to the
 * closing message. Collect passes the kind, path, picture choice and row count to the shared
 * CExportControl, starts a progress timer and returns the job that does the writing. The timer and
 * OnJobDone read progress and outcome back from that same singleton, so its settings must be in
 * place before the job starts. For the record kinds, RunRecordExportDialog also sets the settings
 * and the search first.
 */
#include "personnel/ExportDlg.h"

#include <QPointer>

#include <algorithm>

#include "platform/text/Text.h"
#include "platform/win/Workers.h"
#include "ui/FileDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/widgets/ColorEdit.h"

namespace {

// The texts of a kind: title, the two lines above the count, the default file name; the name of its
// worker.
struct KindTexts {
    LangKey title, question, count, fileName;
    const char* job;
};
// Rows stand in the order of the kinds 1 to 4; TextsOf finds them by position, so moving a row
// gives a kind the wrong texts.
const KindTexts kKinds[] = {
    {LANG_KEY("List export", "EXPORT INFO"), LANG_KEY("Whether to export list information", "EXPORT INFO"),
     LANG_KEY("Will export list", "EXPORT INFO"), LANG_KEY("List library", "EXPORT INFO"), "staff list export"},
    {LANG_KEY("Visitor export", "EXPORT INFO"), LANG_KEY("Whether to export visitor information", "EXPORT INFO"),
     LANG_KEY("Will export visitor", "EXPORT INFO"), LANG_KEY("Visitor list", "EXPORT INFO"), "visitor list export"},
    {LANG_KEY("Comparison record export", "EXPORT INFO"),
     LANG_KEY("Whether to export the comparison record information", "EXPORT INFO"),
     LANG_KEY("Will export the comparison record", "EXPORT INFO"), LANG_KEY("Comparison record", "EXPORT INFO"),
     "pass record export"},
    {LANG_KEY("Visitor record export", "EXPORT INFO"), LANG_KEY("Whether to export visitor record information", "EXPORT INFO"),
     LANG_KEY("Will export visitor record", "EXPORT INFO"), LANG_KEY("Visitor record", "EXPORT INFO"),
     "visitor record export"},
};

// A kind out of range takes the nearest row: 3 reads kKinds[2], 0 reads the first row and 9 the
// last.
const KindTexts& TextsOf(int kind) { return kKinds[std::clamp(kind, 1, 4) - 1]; }

// The picture check box's pictures in the interface language (cleared, its hover, ticked, its
// hover); false for a language that has none.
bool CheckPictures(int language, int (&pictures)[4])
{
    // The language value itself picks the row, so widening the range checked below needs a row
    // here too. A number given twice means that state has no separate hover picture.
    static const int kPictures[3][4] = {{663, 663, 664, 664}, {659, 660, 661, 662}, {739, 739, 740, 740}};
    if (language < LANGUAGE_ENGLISH || language > LANGUAGE_BIG5) return false;
    std::copy(kPictures[language], kPictures[language] + 4, pictures);
    return true;
}

ui::EditorSpec SpecOf(int kind)
{
    const KindTexts& t = TextsOf(kind);
    auto label = [](int id, LangKey text, QRect where) {
        return ui::EditorField{.id = id, .kind = ui::FieldKind::Label, .label = text, .labelRect = where};
    };
    // The count and progress labels start without text: InitEditor fills the first, Collect and
    // ShowProgress the second.
    ui::EditorSpec spec{
        .width = 350,
        .height = 280,
        .title = t.title,
        .titleRect = {15, 0, 210, 50},
        .ruleY = 220,
        .okId = CExportDlg::IDC_EXPORT,
        .cancelId = 0,
        .closeId = CExportDlg::IDC_CLOSE,
        .ok = {230, 235},
        .close = {320, 15},
        .fields = {label(CExportDlg::IDC_LINE1, t.question, {23, 90, 200, 29}),
                   label(CExportDlg::IDC_LINE2, t.count, {23, 130, 194, 29}),
                   label(CExportDlg::IDC_COUNT, {}, {227, 130, 50, 29}),
                   label(CExportDlg::IDC_LINE4, LANG_KEY("Whether to export images", "EXPORT INFO"), {23, 160, 194, 29}),
                   label(CExportDlg::IDC_PROGRESS, {}, {23, 235, 190, 29})},
        .okText = LANG_KEY("Export", "EXPORT INFO"),
        .stayOpen = true,
        .tips = {107, 92},
        .jobName = t.job,
    };
    ui::EditorField pictures{.id = CExportDlg::IDC_PICTURES, .kind = ui::FieldKind::Check, .rect = {227, 168, 0, 0}};
    // Without pictures for the language the field is never added, and Collect then finds no check
    // box and exports with pictures.
    if (CheckPictures(TSingleton<CLanguage>::GetInstance()->GetLanguageType(), pictures.checkPictures))
        spec.fields.push_back(pictures);
    return spec;
}

}  // namespace

// The kind is clamped here as in TextsOf, so the export run is the one whose texts are shown.
CExportDlg::CExportDlg(int kind) : EditorFrame(SpecOf(kind)), m_nKind(std::clamp(kind, 1, 4)) {}

void CExportDlg::InitEditor()
{
    if (CColorStatic* count = FieldLabel(IDC_COUNT)) count->setText(QString::number(m_nShowCount));
    SetChecked(IDC_PICTURES, true);
}

CExportDlg::SaveJob CExportDlg::Collect()
{
    // A cancelled prompt leaves before anything is changed: no export is set, no tip is shown and
    // no timer runs.
    const std::string path = ui::ChooseFile({.kind = ui::FileDialogKind::Save,
                                             .owner = this,
                                             .filter = "xls Files (*.xls);;All File (*.*)",
                                             .defaultSuffix = "xls",
                                             .initialPath = ToUtf8(GetLangText(TextsOf(m_nKind).fileName)) + ".xls"});
    if (path.empty()) return {};
    // The condition groups as (no box, or box ticked) ? 1 : 0.
    m_nPictures = !CheckBox(IDC_PICTURES) || Checked(IDC_PICTURES) ? 1 : 0;
    CExportControl::GetInstance()->SetExport(m_nKind, path, m_nPictures, m_nRowCount);
    RunTip(TIP_PLEASE_WAIT);
    // The timer first fires after 250 ms, so the starting figure, such as "0 / 1200", is written
    // by hand.
    if (CColorStatic* progress = FieldLabel(IDC_PROGRESS)) progress->setText(QStringLiteral("0 / %1").arg(m_nShowCount));
    SetTimer(TIMER_PROGRESS, 250);
    // The job runs on a worker, so it takes the hold time by value now and reaches the dialog only
    // through a guarded pointer on the UI thread.
    return [self = QPointer<CExportDlg>(this), hold = m_nFinishHoldMs] {
        const int result = CExportControl::GetInstance()->Export();
        if (result == EXPORT_FINISHED) {
            plat::RunOnUiIfAlive(self, [](CExportDlg* dialog) {
                dialog->HideTip(TIP_PLEASE_WAIT);
                dialog->RunTip(TIP_FINISH);
            });
            plat::SleepUnlessStopped(hold);  // the program's close cuts it short
        }
        return result;
    };
}

void CExportDlg::ShowProgress()
{
    if (CColorStatic* progress = FieldLabel(IDC_PROGRESS))
        progress->setText(QStringLiteral("%1 / %2").arg(CExportControl::GetInstance()->RowsWritten()).arg(m_nShowCount));
}

void CExportDlg::OnTimer(int id)
{
    if (id == TIMER_PROGRESS) ShowProgress();
    else EditorFrame::OnTimer(id);
}

// Stopping the timer comes first, then one more ShowProgress, since the last tick may be up to 250
// ms behind the final row count. After a full success the Finish tip has already told the user, so
// no box follows.
void CExportDlg::OnJobDone(int result)
{
    KillTimer(TIMER_PROGRESS);
    ShowProgress();
    HideTip(TIP_PLEASE_WAIT);
    if (result == EXPORT_FINISHED) return;
    if (result == EXPORT_PICTURES_MISSING) {
        const unsigned missing = CExportControl::GetInstance()->LastOutcome().picturesMissing;
        ShowTextBox(this, GetLangText(LANG_KEY("Export finished with pictures missing", "TIPS")) + std::to_string(missing));
        return;
    }
    // "The export failed: <why>".
    const ExportOutcome outcome = CExportControl::GetInstance()->LastOutcome();
    std::string text = GetLangText(LANG_KEY("Export error", "TIPS"));
    // Without a reason the box shows the bare error text, with no trailing colon.
    if (!outcome.reason.Empty()) text += ": " + ExportReasonText(outcome);
    ShowTextBox(this, text);
}

namespace personnel {

void RunRecordExportDialog(QWidget* owner, const ui::RecordExportRequest& request)
{
    CExportControl* control = CExportControl::GetInstance();
    control->SetSysParam(&request.settings);
    control->SetRecordSearch(request.searchKind, request.cond, request.condEx);
    // Any kind other than visitor records is run as comparison records.
    CExportDlg dialog(request.kind == EXPORT_VISITOR_RECORDS ? EXPORT_VISITOR_RECORDS : EXPORT_RECORDS);
    dialog.m_nShowCount = dialog.m_nRowCount = request.total;
    // In Qt, setParent without flags would turn the dialog into a child widget inside owner;
    // passing its own flags keeps it a window.
    dialog.setParent(owner, dialog.windowFlags());
    plat::DoModal(&dialog);
}

}  // namespace personnel
