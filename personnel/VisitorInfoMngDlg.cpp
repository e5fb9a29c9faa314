#include "personnel/VisitorInfoMngDlg.h"

#include "personnel/PersonInfoWndDlg.h"
#include "platform/text/Text.h"

namespace {
const ui::Coord kBandY{0.086, -29};

const ui::ListPageSpec kSpec{
    .rowType = ROW_VISITOR,
    .rowsPerPage = 5,
    .rowX = {0.104},
    .rowY = {0.143},
    .rowPitch = {0.14},
    .rowW = {0.816},
    .rowH = {0.136},
    .columns = {{1030, LANG_KEY("STAVMGLabel1", "Person Management"), {0.104}, {0.085}},
                {1031, LANG_KEY("STAVMGLabel2", "Person Management"), {0.197}, {0.112}},
                {1032, LANG_KEY("STAVMGLabel3", "Person Management"), {0.317}, {0.191}},
                {1033, LANG_KEY("STAVMGLabel4", "Person Management"), {0.515}, {0.135}},
                {1034, LANG_KEY("STAVMGLabel5", "Person Management"), {0.658}, {0.132}},
                {1035, LANG_KEY("STAVMGLabel6", "Person Management"), {0.798}, {0.122}}},
    .separators = {{0.188}, {0.308}, {0.507}, {0.649}, {0.789}},
    .buttons = {{CVisitorInfoMngDlg::IDC_ADD, LANG_KEY("Add list", "PERSONNEL INFO"), 629, {0.072}, kBandY,
                 ui::ListAction::Add},
                {CVisitorInfoMngDlg::IDC_EXPORT, LANG_KEY("Export list", "PERSONNEL INFO"), 629, {0.072, 97}, kBandY},
                {CVisitorInfoMngDlg::IDC_SEARCH, LANG_KEY("SEARCH", "TIPS"), 630, {0.072, 487}, kBandY,
                 ui::ListAction::Search}},
    .search = ui::ListSearchBand{.items = {LANG_KEY("All", "SEARCH CONDITION"), LANG_KEY("Name", "SEARCH CONDITION"),
                                           LANG_KEY("Telephone number", "SEARCH CONDITION"),
                                           LANG_KEY("ID number", "SEARCH CONDITION"),
                                           LANG_KEY("Visitor", "SEARCH CONDITION"),
                                           LANG_KEY("Advanced search", "SEARCH CONDITION")},
                                 .comboX = {0.072, 200},
                                 .comboY = kBandY,
                                 .visibleRows = 4,
                                 .editId = CVisitorInfoMngDlg::IDC_SEARCH_EDIT,
                                 .prompt = LANG_KEY("Please enter search criteria and click search", "TIPS"),
                                 .editX = {0.072, 340},
                                 .editY = kBandY,
                                 .maxBytes = 32},
    .checkBoxes = {.layout = 0,
                   .x = {0.087},
                   .allY = {0.133, -18},
                   .rowY = {0, -18},
                   .rowYs = {0.228, 0.368, 0.508, 0.648, 0.788}},
    .pageButtonIds = {1016, 1017, 1020, 1018, 1019},
    .grid = {.lines = 4, .lineFirst = 0.28, .linePitch = 0.14},
    .total = ui::ListTotal{LANG_KEY("Total", "TIPS")},
};
}  // namespace

CVisitorInfoMngDlg::CVisitorInfoMngDlg()
    : PersonListPage(kSpec, *TSingleton<CVisitorInfoMngControl>::GetInstance(),
                     {CPersonInfoWndDlg::MODE_ADD_VISITOR, CPersonInfoWndDlg::MODE_EDIT_VISITOR, 2})
{
}

void CVisitorInfoMngDlg::ShowRow(CShowInfo& view, const personnel::PersonCard& card, int itemNumber)
{
    const _stPersonItem& p = card.person;
    _stVisitorCard shown{};
    CopyToField(shown.szName, sizeof shown.szName, FieldText(p.szName, sizeof p.szName));
    CopyToField(shown.szIDNumber, sizeof shown.szIDNumber, FieldText(p.szIDCard, sizeof p.szIDCard));
    CopyToField(shown.szPhone, sizeof shown.szPhone, FieldText(p.szTelNum1, sizeof p.szTelNum1));
    shown.stVisitTime = p.ValidBeginTime;
    CopyToField(shown.szVisited, sizeof shown.szVisited, FieldText(card.extra.szOwnerName, sizeof card.extra.szOwnerName));
    shown.nPicLen = p.dwPicSize;
    view.ShowVisitorCard(&shown, card.picture.data());
}

void CVisitorInfoMngDlg::OnPageCommand(int id)
{
    // The export dialog opens here once a search ran.
    if (id == IDC_EXPORT) SearchedFirst();
}
