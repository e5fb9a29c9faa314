/*
 * Describes the staff page to the shared list frame and adds what is particular to staff: the
 * contents of a card and the commands for distribution, export and import. PageSpec is built once,
 * in the constructor, and goes to the base class with the controller singleton and the editor
 * modes for adding and editing. Delete, Add and Search carry a ListAction in that description; the
 * other three buttons carry none and are answered by id in OnPageCommand.
 */
#include "personnel/PersonInfoMngDlg.h"

#include "personnel/PersonDistributeDlg.h"
#include "personnel/PersonImportDlg.h"
#include "personnel/PersonInfoWndDlg.h"
#include "platform/text/Text.h"

namespace {
ui::ListPageSpec PageSpec()
{
    const ui::Coord bandY{0.086, -29};
    ui::ListPageSpec spec = personnel::PersonCardSpec(false, 491, 631, CPersonInfoMngDlg::IDC_SEARCH_EDIT);
    spec.columns = {{1030, LANG_KEY("STAPMGLabel1", "Person Management"), {0.104}, {0.086}},
                    {1031, LANG_KEY("STAPMGLabel2", "Person Management"), {0.198}, {0.093}},
                    {1032, LANG_KEY("STAPMGLabel3", "Person Management"), {0.299}, {0.076}},
                    {1033, LANG_KEY("STAPMGLabel4", "Person Management"), {0.383}, {0.192}},
                    {1034, LANG_KEY("STAPMGLabel5", "Person Management"), {0.583}, {0.15}},
                    {1035, LANG_KEY("STAPMGLabel6", "Person Management"), {0.741}, {0.179}}};
    spec.separators = {{0.189}, {0.29}, {0.374}, {0.574}, {0.732}};
    // The five buttons on the left are spaced by 97: 0, 97, 194, 291, 388. One put in between
    // moves all those after it.
    spec.buttons = {
        {CPersonInfoMngDlg::IDC_DELETE, LANG_KEY("DELETE", "TIPS"), 629, {0.072}, bandY, ui::ListAction::Delete},
        {CPersonInfoMngDlg::IDC_ADD, LANG_KEY("Add list", "PERSONNEL INFO"), 629, {0.072, 97}, bandY, ui::ListAction::Add},
        {CPersonInfoMngDlg::IDC_DISTRIBUTE, LANG_KEY("Distribution list", "PERSONNEL INFO"), 629, {0.072, 194}, bandY},
        {CPersonInfoMngDlg::IDC_IMPORT, LANG_KEY("Import list", "PERSONNEL INFO"), 629, {0.072, 291}, bandY},
        {CPersonInfoMngDlg::IDC_EXPORT, LANG_KEY("Export list", "PERSONNEL INFO"), 629, {0.072, 388}, bandY},
        {CPersonInfoMngDlg::IDC_SEARCH, LANG_KEY("SEARCH", "TIPS"), 630, {0.072, 778}, bandY, ui::ListAction::Search}};
    for (int i = 0; i < 5; ++i) spec.pageButtonIds[i] = 1065 + i;
    spec.deleteFlow = {.searchFirst = LANG_KEY("Please search first", "TIPS"),
                       .noData = LANG_KEY("No data to delete", "TIPS"),
                       .failureBoxes = {{2, LANG_KEY("Database list deletion failed", "TIPS")},
                                        {3, LANG_KEY("Device list deletion failed", "TIPS")}}};
    return spec;
}
}  // namespace

CPersonInfoMngDlg::CPersonInfoMngDlg()
    : PersonListPage(PageSpec(), *TSingleton<CPersonInfoMngControl>::GetInstance(),
                     {CPersonInfoWndDlg::MODE_ADD_STAFF, CPersonInfoWndDlg::MODE_EDIT_STAFF, 1})
{
}

// Copies the record field by field into a zeroed card, passing the size of each field for source
// and target. The picture length comes from the record and not from card.picture, so the two must
// agree.
void CPersonInfoMngDlg::ShowRow(CShowInfo& view, const personnel::PersonCard& card, int itemNumber)
{
    const _stPersonItem& p = card.person;
    _stPersonCard shown{};
    CopyToField(shown.szName, sizeof shown.szName, FieldText(p.szName, sizeof p.szName));
    shown.nGender = p.dwGender;
    CopyToField(shown.szIDNumber, sizeof shown.szIDNumber, FieldText(p.szIDCard, sizeof p.szIDCard));
    CopyToField(shown.szPhone, sizeof shown.szPhone, FieldText(p.szTelNum1, sizeof p.szTelNum1));
    CopyToField(shown.szDepartment, sizeof shown.szDepartment,
                FieldText(card.extra.szGroupInfo, sizeof card.extra.szGroupInfo));
    shown.nPicLen = p.dwPicSize;
    view.ShowPersonCard(&shown, card.picture.data());
}

void CPersonInfoMngDlg::OnPageCommand(int id)
{
    if (id == IDC_DISTRIBUTE) Distribute();
    if (id == IDC_EXPORT) Export();
    if (id == IDC_IMPORT) {
        // The dialog stays in scope after RunEditor returns, because StoredPersons is asked of it
        // once it has closed.
        CPersonImportDlg dialog;
        RunEditor(dialog);
        // The persons it stored show at once: the search shown runs again (all staff when none ran).
        if (dialog.StoredPersons()) SearchAgain();
    }
}

void CPersonInfoMngDlg::Distribute()
{
    if (!SearchedFirst()) return;
    CPersonDistributeDlg dialog;
    // Passing the dialog's own flags keeps it a window; setParent with the parent alone would
    // reset them and embed it in the page.
    dialog.setParent(this, dialog.windowFlags());
    plat::DoModal(&dialog);
    // Whatever happened: the ticks go.
    Control().ClearSelection();
    // The controller's selection and the boxes on the page are separate states, so both are reset.
    ResetCheckBoxes(m_checkLayout);
    ShowCheckBoxes();
}
