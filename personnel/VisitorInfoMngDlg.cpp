/*
 * Fits the shared person list to visitors. PageSpec builds the layout, which the constructor hands
 * to the base with the controller singleton and the editor modes. ShowRow turns a stored person
 * into the record the card view takes, and OnPageCommand handles the export button, the only one
 * given no list action.
 */
#include "personnel/VisitorInfoMngDlg.h"

#include <algorithm>

#include "personnel/PersonInfoWndDlg.h"
#include "platform/text/Text.h"

namespace {
ui::ListPageSpec PageSpec()
{
    const ui::Coord bandY{0.086, -29};
    ui::ListPageSpec spec = personnel::PersonCardSpec(true, 200, 340, CVisitorInfoMngDlg::IDC_SEARCH_EDIT);
    spec.columns = {{1030, LANG_KEY("STAVMGLabel1", "Person Management"), {0.104}, {0.085}},
                    {1031, LANG_KEY("STAVMGLabel2", "Person Management"), {0.197}, {0.112}},
                    {1032, LANG_KEY("STAVMGLabel3", "Person Management"), {0.317}, {0.191}},
                    {1033, LANG_KEY("STAVMGLabel4", "Person Management"), {0.515}, {0.135}},
                    {1034, LANG_KEY("STAVMGLabel5", "Person Management"), {0.658}, {0.132}},
                    {1035, LANG_KEY("STAVMGLabel6", "Person Management"), {0.798}, {0.122}}};
    spec.separators = {{0.188}, {0.308}, {0.507}, {0.649}, {0.789}};
    spec.buttons = {
        {CVisitorInfoMngDlg::IDC_ADD, LANG_KEY("Add list", "PERSONNEL INFO"), 629, {0.072}, bandY, ui::ListAction::Add},
        {CVisitorInfoMngDlg::IDC_EXPORT, LANG_KEY("Export list", "PERSONNEL INFO"), 629, {0.072, 97}, bandY},
        {CVisitorInfoMngDlg::IDC_SEARCH, LANG_KEY("SEARCH", "TIPS"), 630, {0.072, 487}, bandY, ui::ListAction::Search}};
    // The order matters and is not ascending: 1020 stands third, ahead of 1018, and sorting the
    // ids would put them in other slots.
    const int pageButtons[5] = {1016, 1017, 1020, 1018, 1019};
    std::copy(pageButtons, pageButtons + 5, spec.pageButtonIds);
    return spec;
}
}  // namespace

// The closing 2 is the advanced search dialog's mode, after the add and edit modes.
CVisitorInfoMngDlg::CVisitorInfoMngDlg()
    : PersonListPage(PageSpec(), *TSingleton<CVisitorInfoMngControl>::GetInstance(),
                     {CPersonInfoWndDlg::MODE_ADD_VISITOR, CPersonInfoWndDlg::MODE_EDIT_VISITOR, 2})
{
}

void CVisitorInfoMngDlg::ShowRow(CShowInfo& view, const personnel::PersonCard& card, int itemNumber)
{
    const _stPersonItem& p = card.person;
    // Zeroed first, so whatever is not set below stays zero.
    _stVisitorCard shown{};
    // Each copy passes the size of both fields, as the stored one and the shown one may differ in
    // length.
    CopyToField(shown.szName, sizeof shown.szName, FieldText(p.szName, sizeof p.szName));
    CopyToField(shown.szIDNumber, sizeof shown.szIDNumber, FieldText(p.szIDCard, sizeof p.szIDCard));
    CopyToField(shown.szPhone, sizeof shown.szPhone, FieldText(p.szTelNum1, sizeof p.szTelNum1));
    shown.stVisitTime = p.ValidBeginTime;
    CopyToField(shown.szVisited, sizeof shown.szVisited, FieldText(card.extra.szOwnerName, sizeof card.extra.szOwnerName));
    // The length comes from the person's record, not from the picture buffer handed over below, so
    // the two must describe the same picture.
    shown.nPicLen = p.dwPicSize;
    view.ShowVisitorCard(&shown, card.picture.data());
}

void CVisitorInfoMngDlg::OnPageCommand(int id)
{
    if (id == IDC_EXPORT) Export();
}
