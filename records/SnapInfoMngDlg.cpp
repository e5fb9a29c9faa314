/*
 * Runs the snapshot page: the search band becomes a query for the controller, and each snapshot
 * shown gets its picture, time, terminal and temperature. PrepareSearch reads the date boxes and
 * both choosers and passes the result on through SetQuery. The settings copy in m_sysParam decides
 * whether the temperature condition and the temperatures appear, so ApplySysParam refreshes the
 * chooser and the tiles together. Opening a tile hands its picture to the person editor, whose
 * save reports back through OnSaveResult.
 */
#include "records/SnapInfoMngDlg.h"

#include <QPainter>

#include <cstdio>

#include "platform/text/Text.h"
#include "platform/win/Fonts.h"
#include "records/SnapshotPerson.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ImageWnd.h"
#include "ui/widgets/MyButton.h"

namespace {
// The search band: x0 = 0.072 w, its line y1 = 0.086 h.
constexpr double kX0 = 0.072, kY1 = 0.086;
// Lifts the buttons 29 pixels above the band's line, in step with the boxes LayoutPage places at
// y1 - 29.
const ui::Coord kBandY{kY1, -29};

ui::ListPageSpec PageSpec()
{
    return {
        .rowsPerPage = CSnapInfoMngControl::kTilesPerPage,
        .tiles = ui::ListTiles{.columns = 6, .x = {0.113}, .y = {0.139}, .pitchX = {0.141}, .pitchY = {0.178}},
        .buttons = {{CSnapInfoMngDlg::IDC_UPLOAD, LANG_KEY("Upload image", "SNAP RECORD"), 629, {kX0, 677}, kBandY},
                    {CSnapInfoMngDlg::IDC_SEARCH, LANG_KEY("SEARCH", "TIPS"), 630, {kX0, 777}, kBandY,
                     ui::ListAction::Search}},
        .pageButtonIds = {1015, 1016, 1017, 1018, 1019},
        .grid = {.bandY1 = 0.103, .lines = 0},
        .total = ui::ListTotal{LANG_KEY("Total", "TIPS")},
    };
}

// Positions in the condition chooser, so FillConditions must add its items in this order. The
// optional item is last: leaving it out moves no other.
enum { PICK_ALL, PICK_DEVICE, PICK_ABNORMAL };

CSnapInfoMngControl* Snaps() { return TSingleton<CSnapInfoMngControl>::GetInstance(); }

_stDateTime DayOf(const ui::DateBox* box, int h, int m, int s)
{
    return {static_cast<uint16_t>(box->Year()), static_cast<uint8_t>(box->Month()), static_cast<uint8_t>(box->Day()),
            0, static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s)};
}
}  // namespace

CSnapInfoMngDlg::CSnapInfoMngDlg() : ListPage(PageSpec(), *Snaps()) {}

void CSnapInfoMngDlg::InitPage()
{
    // A failed read leaves every setting zero, which keeps the temperature condition and the
    // temperatures off.
    if (CDataBaseOperation::GetInstance()->QuerySysParam(m_sysParam) != 1) m_sysParam = {};
    if (CMyButton* upload = Button(IDC_UPLOAD)) upload->setEnabled(false);  // no function
    auto combo = [this](int id) {
        auto* c = new CComboboxEx(this);
        Bind(id, c);
        c->SetStyle(140, 3);
        return c;
    };
    m_pCondition = combo(IDC_CONDITION);
    // Runs before the signal is connected and before the terminal chooser exists; OnConditionPick
    // therefore tests m_pDevice, and the chooser is disabled by hand below.
    FillConditions();
    QObject::connect(m_pCondition, &CComboboxEx::Selected, this, [this](int index) { OnConditionPick(index); });
    m_pDevice = combo(IDC_DEVICE);
    m_pDevice->SetFaceText(GetLangText(LANG_KEY("SELECT DEVICE", "SNAP RECORD")).c_str());
    m_pDevice->AddString(GetLangText(LANG_KEY("ALL", "SNAP RECORD")).c_str());
    m_pDevice->SetCurSel(0);
    m_pDevice->setEnabled(false);
    m_following = device::FollowKnownTerminals(this, m_pDevice, Snaps()->Terminals(), LANG_KEY("ALL", "SNAP RECORD"));

    const store::LocalTime today = store::Now();
    // Both boxes start on today, so an untouched search covers today from 00:00:00 to 23:59:59.
    for (auto [box, id] : {std::pair{&m_pBegin, int(IDC_BEGIN)}, std::pair{&m_pEnd, int(IDC_END)}}) {
        *box = new ui::DateBox(this, {});
        Bind(id, *box);
        (*box)->SetPopupBelow(true);
        (*box)->SetDate(today.year, today.month, today.day);
    }
    Snaps()->LoadDevices();
}

void CSnapInfoMngDlg::FillConditions()
{
    m_pCondition->ResetContent();
    m_pCondition->AddString(GetLangText(LANG_KEY("All", "ADVANCED SEARCH")).c_str());
    m_pCondition->AddString(GetLangText(LANG_KEY("Device", "COMPARISON RECORD")).c_str());
    if (m_sysParam.dwbTEnable) m_pCondition->AddString(GetLangText(LANG_KEY("Epiedmic alert", "COMPARISON RECORD")).c_str());
    m_pCondition->SetVisibleRows(m_pCondition->GetCount());
    m_pCondition->SetCurSel(PICK_ALL);
    // Called directly so that the terminal chooser is disabled again whatever was picked before
    // the refill.
    OnConditionPick(PICK_ALL);
}

void CSnapInfoMngDlg::OnConditionPick(int index)
{
    if (m_pDevice) m_pDevice->setEnabled(index == PICK_DEVICE);
}

void CSnapInfoMngDlg::ApplySysParam(const _stSysParam& param)
{
    m_sysParam = param;
    // Until the page is built there are no controls to refill, and InitPage reads the settings
    // itself.
    if (!IsInitialised()) return;
    FillConditions();
    RefreshRows();  // the tiles shown again, with or without their temperatures
}

void CSnapInfoMngDlg::LayoutPage(int w, int h)
{
    // DrawGrid works out the same two anchors, and both must agree or the captions drift from
    // their boxes. With w = 1100 and h = 800, x0 is 79 and y1 is 68, so the first date box starts
    // at 176, 39.
    const int x0 = plat::Trunc(kX0 * w), y1 = plat::Trunc(kY1 * h);
    m_pCondition->move(x0 + 305, y1 - 29);
    m_pDevice->move(x0 + 445, y1 - 29);
    m_pBegin->setGeometry(x0 + 97, y1 - 29, 90, 29);
    m_pEnd->setGeometry(x0 + 199, y1 - 29, 90, 29);
}

void CSnapInfoMngDlg::DrawGrid(QPainter& p)
{
    ListPage::DrawGrid(p);
    const int x0 = plat::Trunc(kX0 * width()), y1 = plat::Trunc(kY1 * height());
    p.setPen(QColor(40, 116, 160));
    // Each label ends before the box or button it names.
    auto text = [&](int x, int y, int right, const QString& s) { ui::DrawBandCaption(p, x, y, right, s); };
    const int language = CLanguage::GetInstance()->GetLanguageType();
    const int shift = language == LANGUAGE_CHINESE || language == LANGUAGE_BIG5 ? 0 : 5;  // Latin texts run longer
    text(x0 - shift, y1 - 23, x0 + 97 - 4, AnsiToQString(GetLangText(LANG_KEY("Time period search", "SNAP RECORD"))));
    text(x0 + 191, y1 - 25, x0 + 199, "-");
    text(x0 + 597, y1 - 23, x0 + 677 - 4, AnsiToQString(GetLangText(LANG_KEY("Face search", "SNAP RECORD"))));
}

bool CSnapInfoMngDlg::PrepareSearch()
{
    _stSearchCondition cond{};
    _stSearchConditionEx condEx{};
    cond.stBeginTime = DayOf(m_pBegin, 0, 0, 0);
    cond.stEndTime = DayOf(m_pEnd, 23, 59, 59);
    int kind = ST_SNAP_ALL;
    // A negative index, as with no selection, counts as the first item, All.
    switch (std::max(m_pCondition->GetCurSel(), 0)) {
    case PICK_DEVICE:
        kind = ST_SNAP_DEVICE;
        condEx.dwDeviceID = Snaps()->GetDeviceIDAt(std::max(m_pDevice->GetCurSel(), 0));
        break;
    case PICK_ABNORMAL: kind = ST_SNAP_ABNORMAL; break;
    default: break;
    }
    Snaps()->SetQuery(cond, condEx, kind);
    return true;
}

void CSnapInfoMngDlg::ShowTile(CImageWnd& tile, CColorStatic& caption, const _stSnapTile& snap)
{
    tile.SetPicture(snap.picture.data(), static_cast<int>(snap.picture.size()));
    const _stDateTime& t = snap.snap.stCreateTime;
    char time[32];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.byHour, t.byMinute, t.bySecond);
    tile.SetCaption(AnsiToQString(time));
    // With the switch off the tile gets 0 in place of the stored temperature.
    tile.SetTemperature(m_sysParam.dwbTEnable ? snap.snap.dwTemperature : 0, &m_sysParam);
    tile.show();
    caption.setText(AnsiToQString(FieldText(snap.szDeviceName, sizeof snap.szDeviceName)));
}

void CSnapInfoMngDlg::OnOpenRow(int row)
{
    _stSnapTile snap;
    if (!RowItem(row, snap)) return;
    // The wait tip goes up only when a save really started, since only then will OnSaveResult come
    // to take it down.
    if (records::RunSnapshotPersonEditor(this, snap.picture,
                                         &ui::PageTrampoline<CSnapInfoMngDlg, &CSnapInfoMngDlg::OnSaveResult>::Call))
        RunTip(TIP_PLEASE_WAIT);
}

void CSnapInfoMngDlg::OnSaveResult(int result)
{
    // The save reports on its worker, so the tips are touched only after the hop to the UI thread.
    // Result 1 is success; 2 and 3 both show the failure tip.
    plat::RunOnUi(this, [this, result] {
        HideTip(TIP_PLEASE_WAIT);
        RunTip(result == 1 ? TIP_SUCCESS : TIP_FAILED);
    });
}
