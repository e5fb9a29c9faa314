/*
 * Implements a searchable page of record cards that two dialogs share, each passing in its
 * controller and its look. CardSpec describes the fixed layout to the list frame, and InitPage
 * adds two choosers that take the name field's place for some searches. A search runs from the
 * chosen kind through PrepareSearch into the controller's SetQuery, and Export later reads that
 * same query back. The temperature setting decides the seventh column, the card width and whether
 * the epidemic search is offered, so ShowTemperature has to run after each change of m_sysParam.
 */
#include "records/RecordListPage.h"

#include "platform/text/Text.h"
#include "records/RecordInfoMngDlg.h"
#include "records/TopSearchDlg.h"
#include "records/VisitorRecordMngDlg.h"
#include "records/core/DoorModes.h"
#include "ui/MessageBoxes.h"
#include "ui/RecordExport.h"
#include "ui/ShowInfo.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"

namespace records {
namespace {
constexpr double kX0 = 0.072;
// A fraction of the height plus a pixel offset, shared by the controls of the search band so that
// they stay on one line.
const ui::Coord kBandY{0.086, -29};
// Not among the fixed search items in CardSpec; ShowTemperature appends it while the temperature
// is on.
const LangKey kEpidemic = LANG_KEY("Epiedmic alert", "COMPARISON RECORD");

ui::ListPageSpec CardSpec(const RecordPageLook& look)
{
    // Each separator in the specification stands 0.009 before the next column: column 1 starts at
    // 0.181 and its line is at 0.172. Move both together.
    const double xs[7] = {0.074, 0.181, 0.288, 0.383, 0.526, 0.668, 0.81};
    const double ws[7] = {0.099, 0.099, 0.087, 0.135, 0.134, 0.134, 0.11};
    ui::ListPageSpec spec{
        .rowType = ROW_RECORD,
        .rowsPerPage = 5,
        .rowX = {0.074},
        .rowY = {0.143},
        .rowPitch = {0.14},
        .rowW = {0.846},
        .rowH = {0.136},
        .separators = {{0.172}, {0.279}, {0.374}, {0.517}, {0.659}, {0.801}},
        .buttons = {{RecordListPage<CRecordInfoMngDlg>::IDC_EXPORT, look.exportText, 629, {kX0}, kBandY},
                    {RecordListPage<CRecordInfoMngDlg>::IDC_SEARCH, LANG_KEY("SEARCH", "TIPS"), 630, {kX0, 390},
                     kBandY, ui::ListAction::Search}},
        .search = ui::ListSearchBand{.items = {LANG_KEY("All", "ADVANCED SEARCH"), LANG_KEY("Name", "COMPARISON RECORD"),
                                               LANG_KEY("Door opening mode", "COMPARISON RECORD"),
                                               LANG_KEY("Device", "COMPARISON RECORD"),
                                               LANG_KEY("Advance Search", "COMPARISON RECORD")},
                                     .comboX = {kX0, 103},
                                     .comboY = kBandY,
                                     .visibleRows = 4,
                                     .editId = RecordListPage<CRecordInfoMngDlg>::IDC_NAME,
                                     .prompt = LANG_KEY("Please enter name and click search", "TIPS"),
                                     .editX = {kX0, 243},
                                     .editY = kBandY,
                                     .maxBytes = 31},
        .pageButtonIds = {1015, 1016, 1017, 1018, 1019},
        .grid = {.lines = 4, .lineFirst = 0.28, .linePitch = 0.14},
        .total = ui::ListTotal{LANG_KEY("Total", "TIPS")},
    };
    // The seven headings get the ids 1030 to 1036 in column order.
    for (int i = 0; i < 7; ++i) spec.columns.push_back({1030 + i, look.headings[i], {xs[i]}, {ws[i]}});
    return spec;
}

bool TemperatureOn(const _stSysParam& p) { return p.dwbTEnable != 0; }
}  // namespace

template <class Page>
RecordListPage<Page>::RecordListPage(RecordListControl& control, const RecordPageLook& look)
    : ui::ListPage<Page, RecordCard>(CardSpec(look), control), list_(control), look_(look)
{
}

template <class Page>
void RecordListPage<Page>::InitPage()
{
    // If the settings can't be read the page goes on with zeros, which also means without the
    // temperature.
    if (TSingleton<CDataBaseOperation>::GetInstance()->QuerySysParam(m_sysParam) != 1) m_sysParam = {};
    // Both choosers start hidden; ShowPickControls brings up the one that fits the search kind.
    auto combo = [this](int id, int rows, LangKey prompt) {
        auto* c = new CComboboxEx(this);
        this->Bind(id, c);
        c->SetStyle(140, 3);
        c->SetVisibleRows(rows);
        c->SetFaceText(GetLangText(prompt).c_str());
        c->hide();
        return c;
    };
    m_pDoorMode = combo(IDC_DOOR_MODE, 6, LANG_KEY("Select door opening mode", "COMPARISON RECORD"));
    // The row number is what PrepareSearch passes to DoorModeCode, so the rows must stay in the
    // order of the door mode index.
    for (int p = 0; p < kDoorModeCount; ++p) m_pDoorMode->AddString(DoorModeText(p).c_str());
    m_pDoorMode->SetCurSel(0);
    m_pDevice = combo(IDC_DEVICE, 4, LANG_KEY("Select device", "COMPARISON RECORD"));
    // Row 0 stands for all terminals; PrepareSearch passes the row number to GetDeviceIdAt, so
    // this entry has to remain first.
    m_pDevice->AddString(GetLangText(LANG_KEY("All", "ADVANCED SEARCH")).c_str());
    m_pDevice->SetCurSel(0);
    m_following = device::FollowKnownTerminals(this, m_pDevice, list_.Terminals(), LANG_KEY("All", "ADVANCED SEARCH"));
    ShowTemperature();
    list_.ReloadDevices();
}

template <class Page>
void RecordListPage<Page>::ShowTemperature()
{
    const bool on = TemperatureOn(m_sysParam);
    CComboboxEx* kinds = this->SearchCombo();
    // Deleted before it is added, so that running this again doesn't leave two epidemic entries.
    kinds->DeleteString(PICK_EPIDEMIC);
    if (on) kinds->AddString(GetLangText(kEpidemic).c_str());
    // The entry just removed may have been the selected one, so the choice returns to all and
    // OnSearchPick brings the band's controls into line.
    kinds->SetCurSel(PICK_ALL);
    OnSearchPick(PICK_ALL);
    for (int i = 0; i < this->m_nRowsPerPage; ++i)
        if (CShowInfo* row = this->m_rows[i]) row->SetSysParam(&m_sysParam);
    if (CColorStatic* last = this->Label(6))
        last->setText(AnsiToQString(GetLangText(on ? LANG_KEY("Temerature", "Record Management") : look_.headings[6])));
    this->ShowColumns(on ? 7 : 6);  // the cards have no seventh column without the temperature
    // The card width depends on the temperature setting, so the layout is repeated, unless the
    // page has no size yet.
    if (this->width() > 0) LayoutPage(this->width(), this->height());
}

template <class Page>
void RecordListPage<Page>::ApplySysParam(const _stSysParam& param)
{
    m_sysParam = param;
    // Before initialisation there are no rows or choosers to update, and InitPage reads the
    // settings itself.
    if (!this->IsInitialised()) return;
    ShowTemperature();
    for (int i = 0; i < this->m_nRowsPerPage; ++i)
        if (CShowInfo* row = this->m_rows[i]) row->show();
    this->RefreshRows();  // the cards laid out again show their pictures, with or without the temperature
}

template <class Page>
void RecordListPage<Page>::LayoutPage(int w, int h)
{
    // The cards leave the temperature column out while the temperature is not shown.
    const int cardW = plat::Trunc((TemperatureOn(m_sysParam) ? 0.846 : 0.728) * w);
    // With the temperature a card ends at 0.074 + 0.846 = 0.92, the end of the seventh column;
    // without it at 0.802, next to the last separator.
    for (int i = 0; i < this->m_nRowsPerPage; ++i)
        if (CShowInfo* row = this->m_rows[i])
            row->MoveWindow(plat::Trunc(0.074 * w), plat::Trunc((0.143 + 0.14 * i) * h), cardW, plat::Trunc(0.136 * h));
    // The same offset as editX in CardSpec: the choosers lie where the name field is, which is why
    // ShowPickControls never shows one together with the field.
    const int x = plat::Trunc(kX0 * w) + 243, y = kBandY.Of(h);
    m_pDoorMode->move(x, y);
    m_pDevice->move(x, y);
}

template <class Page>
void RecordListPage<Page>::OnSearchPick(int index)
{
    // The advanced search opens its dialog and searches as soon as it is picked. Other kinds only
    // change the controls and wait for the search button.
    if (index == PICK_ADVANCED) {
        _stSearchCondition cond;
        _stSearchConditionEx condEx;
        if (!CTopSearchDlg::Run(this, look_.advancedMode, cond, condEx)) {
            // Cancelled: the chooser goes back to the choice whose controls stand in the band.
            this->SearchCombo()->SetCurSel(m_nShownPick);
            return;
        }
        ShowPickControls(PICK_ADVANCED);
        // The list is searched again only if the controller accepts the query.
        if (list_.SetQuery(cond, condEx, list_.Kind(PICK_ADVANCED))) this->SearchAgain();
        return;
    }
    ShowPickControls(index);
}

template <class Page>
void RecordListPage<Page>::ShowPickControls(int index)
{
    // Remembered so that a cancelled advanced search can restore the choice.
    m_nShownPick = index;
    ColorEdit* name = this->SearchEdit();
    // Text typed for a name search is dropped on leaving that kind. For all, advanced and epidemic
    // the field stays visible but disabled.
    if (index != PICK_NAME) name->clear();
    name->setEnabled(index == PICK_NAME);
    name->setVisible(index != PICK_DOOR_MODE && index != PICK_DEVICE);
    m_pDoorMode->setVisible(index == PICK_DOOR_MODE);
    m_pDevice->setVisible(index == PICK_DEVICE);
}

// Turns the chosen kind and its control into a query for the controller. False stops the search,
// after a tip box when the name is empty or fails its check.
template <class Page>
bool RecordListPage<Page>::PrepareSearch()
{
    const int pick = this->SearchPick();
    const std::string name = this->SearchText();
    if (pick == PICK_NAME && name.empty()) {
        ShowTipBox(this, LANG_KEY("Please enter the query criteria", "TIPS"));
        return false;
    }
    _stSearchCondition cond{};
    _stSearchConditionEx condEx{};
    int kind = 0;  // "Advance Search" selected: an empty query, which finds nothing
    switch (pick) {
    case PICK_ALL: kind = list_.Kind(PICK_ALL); break;
    case PICK_NAME: {
        ui::TextLimits limits{31, 20, false};
        // The check is made on the UTF-8 form, while the query receives the text as SearchText
        // returned it.
        if (ui::CheckFieldText(ToUtf8(name), limits) != ui::TextCheck::Ok) {
            ShowTipBox(this, LANG_KEY("Name length exceeds maximum character", "TIPS"));
            return false;
        }
        CopyToField(cond.szName, sizeof cond.szName, name);
        kind = list_.Kind(PICK_NAME);
        break;
    }
    case PICK_DOOR_MODE:
        // A negative selection counts as row 0, the first door mode; the terminal chooser is
        // treated alike, where row 0 is all terminals.
        condEx.dwVerfyType = DoorModeCode(std::max(m_pDoorMode->GetCurSel(), 0));
        kind = list_.Kind(PICK_DOOR_MODE);
        break;
    case PICK_DEVICE:
        condEx.dwDeviceID = list_.GetDeviceIdAt(std::max(m_pDevice->GetCurSel(), 0));
        kind = list_.Kind(PICK_DEVICE);
        break;
    // The conditions stay empty; the kind alone selects these records.
    case PICK_EPIDEMIC: kind = list_.Kind(PICK_EPIDEMIC); break;
    default: break;
    }
    return list_.SetQuery(cond, condEx, kind);
}

template <class Page>
void RecordListPage<Page>::OnPageCommand(int id)
{
    if (id == IDC_EXPORT) Export();
}

template <class Page>
void RecordListPage<Page>::Export()
{
    if (!this->SearchStarted()) {
        ShowTipBox(this, LANG_KEY("Please search first", "TIPS"));
        return;
    }
    // Takes the query the controller holds, not the band's present contents, so choosing another
    // kind after a search doesn't change what is exported.
    const RecordSearch search = list_.Query();
    ui::RecordExportRequest request;
    request.kind = look_.exportKind;
    request.total = list_.GetItemCount();
    request.searchKind = search.kind;
    request.cond = search.cond;
    request.condEx = search.condEx;
    request.settings = m_sysParam;
    ui::RunRecordExport(this, request);
}

template <class Page>
void RecordListPage<Page>::ShowRow(CShowInfo& view, const RecordCard& card, int)
{
    const _stRecordItem& r = card.record;
    _stRecordRow row{};
    CopyToField(row.szName, sizeof row.szName, FieldText(r.stPersonItem.szName, sizeof r.stPersonItem.szName));
    row.nVerifyType = r.dwVerfyType;
    CopyToField(row.szDeviceName, sizeof row.szDeviceName, FieldText(card.szDeviceName, sizeof card.szDeviceName));
    row.stTime = r.stCreateTime;
    // The lengths come from the picture bytes actually held by the card, not from the sizes noted
    // in the record, so they match the pointers passed below.
    row.nPicLen = static_cast<int>(card.picture1.size());
    row.nPicLen2 = static_cast<int>(card.picture2.size());
    // Passed as 0 while the display is off, even if the record has a temperature.
    row.nTemperature = TemperatureOn(m_sysParam) ? r.dwTemperature : 0;
    view.ShowRecordRow(&row, card.picture1.data(), card.picture2.data(), &m_sysParam);
}

// The member definitions are in this source file, so each page type needs its instantiation here;
// a new one without it would fail to link.
template class RecordListPage<CRecordInfoMngDlg>;
template class RecordListPage<CVisitorRecordMngDlg>;

}  // namespace records
