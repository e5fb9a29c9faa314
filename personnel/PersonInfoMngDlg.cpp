#include "personnel/PersonInfoMngDlg.h"

#include "personnel/PersonInfoWndDlg.h"
#include "platform/text/Text.h"

namespace {
const ui::Coord kBandY{0.086, -29};

const ui::ListPageSpec kSpec{
    .rowType = ROW_PERSON,
    .rowsPerPage = 5,
    .rowX = {0.104},
    .rowY = {0.143},
    .rowPitch = {0.14},
    .rowW = {0.816},
    .rowH = {0.136},
    .columns = {{1030, LANG_KEY("STAPMGLabel1", "Person Management"), {0.104}, {0.086}},
                {1031, LANG_KEY("STAPMGLabel2", "Person Management"), {0.198}, {0.093}},
                {1032, LANG_KEY("STAPMGLabel3", "Person Management"), {0.299}, {0.076}},
                {1033, LANG_KEY("STAPMGLabel4", "Person Management"), {0.383}, {0.192}},
                {1034, LANG_KEY("STAPMGLabel5", "Person Management"), {0.583}, {0.15}},
                {1035, LANG_KEY("STAPMGLabel6", "Person Management"), {0.741}, {0.179}}},
    .separators = {{0.189}, {0.29}, {0.374}, {0.574}, {0.732}},
    .buttons = {{CPersonInfoMngDlg::IDC_DELETE, LANG_KEY("DELETE", "TIPS"), 629, {0.072}, kBandY, ui::ListAction::Delete},
                {CPersonInfoMngDlg::IDC_ADD, LANG_KEY("Add list", "PERSONNEL INFO"), 629, {0.072, 97}, kBandY,
                 ui::ListAction::Add},
                {CPersonInfoMngDlg::IDC_DISTRIBUTE, LANG_KEY("Distribution list", "PERSONNEL INFO"), 629, {0.072, 194},
                 kBandY},
                {CPersonInfoMngDlg::IDC_IMPORT, LANG_KEY("Import list", "PERSONNEL INFO"), 629, {0.072, 291}, kBandY},
                {CPersonInfoMngDlg::IDC_EXPORT, LANG_KEY("Export list", "PERSONNEL INFO"), 629, {0.072, 388}, kBandY},
                {CPersonInfoMngDlg::IDC_SEARCH, LANG_KEY("SEARCH", "TIPS"), 630, {0.072, 778}, kBandY,
                 ui::ListAction::Search}},
    .search = ui::ListSearchBand{.items = {LANG_KEY("All", "SEARCH CONDITION"), LANG_KEY("Name", "SEARCH CONDITION"),
                                           LANG_KEY("Telephone number", "SEARCH CONDITION"),
                                           LANG_KEY("ID number", "SEARCH CONDITION"),
                                           LANG_KEY("Department", "SEARCH CONDITION"),
                                           LANG_KEY("Advanced search", "SEARCH CONDITION")},
                                 .comboX = {0.072, 491},
                                 .comboY = kBandY,
                                 .visibleRows = 4,
                                 .editId = CPersonInfoMngDlg::IDC_SEARCH_EDIT,
                                 .prompt = LANG_KEY("Please enter search criteria and click search", "TIPS"),
                                 .editX = {0.072, 631},
                                 .editY = kBandY,
                                 .maxBytes = 64},
    .checkBoxes = {.layout = 0,
                   .x = {0.087},
                   .allY = {0.133, -18},
                   .rowY = {0, -18},
                   .rowYs = {0.228, 0.368, 0.508, 0.648, 0.788}},
    .pageButtonIds = {1065, 1066, 1067, 1068, 1069},
    .grid = {.lines = 4, .lineFirst = 0.28, .linePitch = 0.14},
    .deleteFlow = {.searchFirst = LANG_KEY("Please search first", "TIPS"),
                   .noData = LANG_KEY("No data to delete", "TIPS"),
                   .failureBoxes = {{2, LANG_KEY("Database list deletion failed", "TIPS")},
                                    {3, LANG_KEY("Device list deletion failed", "TIPS")}}},
    .total = ui::ListTotal{LANG_KEY("Total", "TIPS")},
};
}  // namespace

CPersonInfoMngDlg::CPersonInfoMngDlg()
    : PersonListPage(kSpec, *TSingleton<CPersonInfoMngControl>::GetInstance(),
                     {CPersonInfoWndDlg::MODE_ADD_STAFF, CPersonInfoWndDlg::MODE_EDIT_STAFF, 1})
{
}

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
    // The distribution and export dialogs open here once a search ran; the import dialog at once.
    if (id == IDC_DISTRIBUTE || id == IDC_EXPORT) SearchedFirst();
}
