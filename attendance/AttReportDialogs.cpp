/*
 * Three small modal editors ask the report page's questions: how to handle an exception row, what
 * its note says, and which columns to export. Each constructor hands a fixed layout to the
 * AttEditor base, and InitEditor then puts the starting values into the controls. What the user
 * enters is copied from the controls into public members, by OnCommand in the first editor and by
 * CheckValues in the other two. The page reads those members once the popup has ended with OK.
 */
#include "attendance/AttReportDialogs.h"

#include <QListWidget>

#include "attendance/kit/CheckList.h"
#include "platform/win/Pictures.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/SkinScrollBar.h"

namespace {
using ui::FieldKind;

// The two boxes share group 1, which makes them a pair of alternatives. Esc is set to run OK here,
// while the other two editors set it to cancel.
att::AttEditorSpec ChoiceSpec()
{
    ui::EditorSpec frame = att::AttEditorLook({
        .width = 360,
        .height = 220,
        .title = LANG_KEY("Exception type", "ATTENDANCE REPORT"),
        .titleId = 1104,
        .ok = {220, 180},
        .cancel = {70, 180},
        .close = {330, 15},
        .enterRunsOk = true,
        .escRunsOk = true,
        .fields = {{.id = CAttExceptionHandling::IDC_ADD_CLOCK,
                    .kind = FieldKind::Check,
                    .label = LANG_KEY("Add clock", "ATTENDANCE REPORT"),
                    .labelRect = {0, 100, 145, 30},
                    .rect = {155, 100, 18, 18},
                    .group = 1},
                   {.id = CAttExceptionHandling::IDC_ADD_LEAVE,
                    .kind = FieldKind::Check,
                    .label = LANG_KEY("Add leave", "ATTENDANCE REPORT"),
                    .labelRect = {175, 100, 90, 30},
                    .rect = {275, 100, 18, 18},
                    .group = 1}},
    });
    return {.frame = frame};
}

// Labels 1159 and 1024 have no caption here because their text depends on the row; InitEditor
// writes it.
att::AttEditorSpec NoteSpec()
{
    ui::EditorSpec frame = att::AttEditorLook({
        .width = 470,
        .height = 300,
        .title = LANG_KEY("Edit note", "ATTENDANCE REPORT"),
        .titleId = 1104,
        .ok = {280, 260},
        .cancel = {100, 260},
        .close = {440, 15},
        .enterRunsOk = true,
        .escCancels = true,
        .fields = {{.id = 1159, .kind = FieldKind::Label, .labelRect = {75, 80, 480, 30}},
                   {.id = 1024, .kind = FieldKind::Label, .labelRect = {75, 135, 480, 30}},
                   {.id = 1183, .kind = FieldKind::Label, .label = LANG_KEY("Note", "ATTENDANCE REPORT"),
                    .labelRect = {75, 190, 80, 30}, .colon = true},
                   {.id = CAttReport5EditRemarkDlg::IDC_NOTE, .rect = {125, 185, 265, 29}}},
    });
    // Set after AttEditorLook has returned, so that these values replace whatever the common look
    // gave the frame.
    frame.titleRect = {15, 10, 300, 35};
    frame.labelAlign = Qt::AlignLeft | Qt::AlignVCenter;
    return {.frame = frame};
}

// Holds only the caption beside the all/none box. The box itself and the list of columns are
// created in InitEditor, in the space above the buttons.
att::AttEditorSpec ColumnSpec()
{
    ui::EditorSpec frame = att::AttEditorLook({
        .width = 480,
        .height = 400,
        .title = LANG_KEY("Select exported columns", "ATTENDANCE REPORT"),
        .titleId = 1104,
        .ok = {280, 360},
        .cancel = {120, 360},
        .close = {450, 15},
        .enterRunsOk = true,
        .escCancels = true,
        .fields = {{.id = 1106, .kind = FieldKind::Label, .label = LANG_KEY("All / All Not", "ATTENDANCE REPORT"),
                    .labelRect = {55, 60, 90, 30}}},
    });
    frame.labelAlign = Qt::AlignLeft | Qt::AlignVCenter;
    return {.frame = frame};
}
}  // namespace

// ---- the choice of an exception row's handling ---------------------------------------------------

CAttExceptionHandling::CAttExceptionHandling() : AttEditor(ChoiceSpec()) {}

// The members are set along with the box, so pressing OK without touching either box still reports
// a choice: add clock.
void CAttExceptionHandling::InitEditor()
{
    SetChecked(IDC_ADD_CLOCK, true);
    m_bAddClock = 1;
    m_bAddLeave = 0;
}

void CAttExceptionHandling::OnCommand(int id, int code)
{
    // The pair's boxes have followed the press already.
    if (id == IDC_ADD_CLOCK || id == IDC_ADD_LEAVE) {
        // Both members are read again whichever box was pressed, since checking one can change the
        // other.
        m_bAddClock = Checked(IDC_ADD_CLOCK) ? 1 : 0;
        m_bAddLeave = Checked(IDC_ADD_LEAVE) ? 1 : 0;
    }
    // Every command goes on to the base class, the two boxes' included, so its own handling still
    // runs.
    AttEditor::OnCommand(id, code);
}

// ---- the note of an exception row ----------------------------------------------------------------

CAttReport5EditRemarkDlg::CAttReport5EditRemarkDlg(std::string name, std::string date, std::string note)
    : AttEditor(NoteSpec()), m_strNote(std::move(note)), m_strName(std::move(name)), m_strDate(std::move(date))
{
}

void CAttReport5EditRemarkDlg::InitEditor()
{
    // Caption and name are joined while both are still ANSI and converted once, as a whole.
    FieldLabel(1159)->setText(AnsiToQString(GetLangText(LANG_KEY("Name", "ATTENDANCE REPORT")) + ":  " + m_strName));
    FieldLabel(1024)->setText(AnsiToQString(GetLangText(LANG_KEY("Date", "ATTENDANCE REPORT")) + ":  " + m_strDate));
    SetText(IDC_NOTE, m_strNote);
}

// Takes the text into m_strNote, where NoteRecord::Write picks it up. The empty key means there is
// nothing to object to, so an empty note is accepted too.
LangKey CAttReport5EditRemarkDlg::CheckValues()
{
    m_strNote = Text(IDC_NOTE);
    return {};
}

// ---- the columns of an export --------------------------------------------------------------------

CAttReportExportColumnSelDlg::CAttReportExportColumnSelDlg(std::vector<std::string> names)
    : AttEditor(ColumnSpec()), m_vecColumnNames(std::move(names))
{
}

void CAttReportExportColumnSelDlg::InitEditor()
{
    m_pColumns = new att::CheckList(this, IDC_COLUMNS, {30, 95, 420, 250}, IDC_ALL, {30, 60});
    widgets::AttachSkinScrollBars(m_pColumns->List(), plat::Bitmap(723));
    std::vector<QString> texts;
    for (const std::string& name : m_vecColumnNames) texts.push_back(AnsiToQString(name));
    // The items keep the order of m_vecColumnNames, because CheckValues uses an item's index to
    // find its name. They have to be in the list before ToggleAll, which would otherwise have
    // nothing to check.
    m_pColumns->SetItems(texts);
    m_pColumns->ToggleAll();  // every column checked, the box too
}

LangKey CAttReportExportColumnSelDlg::CheckValues()
{
    // Both vectors start afresh, so an attempt that was refused leaves nothing behind for the next
    // one.
    m_vecChosenNames.clear();
    m_vecChosenColumns.clear();
    for (int item : m_pColumns->Checked()) {
        m_vecChosenNames.push_back(m_vecColumnNames[item]);
        // The list starts at report column 1, as the page leaves out hidden column 0, so item 0
        // (the number) is column 1 and item 2 (the name) is column 3. Names and columns are added
        // in pairs and share their index.
        m_vecChosenColumns.push_back(item + 1);
    }
    // With no column checked, the returned key is the message to show instead of a result.
    if (m_vecChosenNames.empty()) return LANG_KEY("Please choose a Column", "ATTENDANCE REPORT");
    return {};
}
