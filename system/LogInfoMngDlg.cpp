/*
 * Adds to the shared list page what the log page has of its own: a search band with two choosers
 * and two date boxes, the query made from them, and the text of a row. InitPage builds the
 * controls, registers callbacks with the log control and then asks it for the terminals, whose
 * names arrive as jobs on the UI thread. PrepareSearch turns the current picks into a query for
 * the control, and ShowRow formats one line. Positions in both choosers carry meaning, so the
 * order in which they are filled must match what the control expects.
 */
#include "system/LogInfoMngDlg.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPointer>

#include <cstdio>

#include "platform/text/Text.h"
#include "platform/win/Fonts.h"
#include "store/Redundance.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {
// The search band: x0 = 0.072 w, its line y1 = 0.086 h.
constexpr double kX0 = 0.072, kY1 = 0.086;

const ui::ListPageSpec kSpec{
    .rowType = ROW_LOG,
    .rowX = {0.074},
    .rowW = {0.846},
    .columns = {{1021, LANG_KEY("STALOGMGLabel1", "System Management"), {0.074}, {0.062}},
                {1022, LANG_KEY("STALOGMGLabel2", "System Management"), {0.144}, {0.148}},
                {1023, LANG_KEY("STALOGMGLabel3", "System Management"), {0.3}, {0.1}},
                {1024, LANG_KEY("STALOGMGLabel4", "System Management"), {0.408}, {0.175}},
                {1025, LANG_KEY("STALOGMGLabel5", "System Management"), {0.591}, {0.329}}},
    .separators = {{0.136}, {0.292}, {0.4}, {0.583}},
    .buttons = {{CLogInfoMngDlg::IDC_SEARCH, LANG_KEY("SEARCH", "TIPS"), 630, {kX0, 718}, {kY1, -29},
                 ui::ListAction::Search}},
    .pageButtonIds = {1014, 1017, 1018, 1019, 1020},
};

// The filter classes in the order of the log-type chooser (LogTypeClass 0..7).
const LangKey kClasses[] = {
    LANG_KEY("ALL", "SYSTEM LOG"),          LANG_KEY("Parameter setting", "SYSTEM LOG"),
    LANG_KEY("List management", "SYSTEM LOG"), LANG_KEY("Data query", "SYSTEM LOG"),
    LANG_KEY("Data export", "SYSTEM LOG"),  LANG_KEY("Video browsing", "SYSTEM LOG"),
    LANG_KEY("Wrong data", "SYSTEM LOG"),   LANG_KEY("Other types", "SYSTEM LOG"),
};

CLogInfoMngControl* Log() { return TSingleton<CLogInfoMngControl>::GetInstance(); }

// The fields are filled by position; the 0 between day and hour is one this page leaves unset. The
// casts are needed because braces do not allow an int to be narrowed silently.
_stDateTime DayOf(const ui::DateBox* box, int hour, int minute, int second)
{
    return {static_cast<uint16_t>(box->Year()), static_cast<uint8_t>(box->Month()), static_cast<uint8_t>(box->Day()), 0,
            static_cast<uint8_t>(hour), static_cast<uint8_t>(minute), static_cast<uint8_t>(second)};
}
}  // namespace

CLogInfoMngDlg::CLogInfoMngDlg() : ListPage(kSpec, *Log()) {}

// Empties the callbacks that InitPage set, so the control no longer holds functions made for this
// page.
CLogInfoMngDlg::~CLogInfoMngDlg()
{
    Log()->SetDeviceCallbacks({}, {}, {});
}

void CLogInfoMngDlg::InitPage()
{
    auto combo = [this](int id, int rows, LangKey prompt) {
        auto* c = new CComboboxEx(this);
        Bind(id, c);
        c->SetStyle(140, 3);
        c->SetVisibleRows(rows);
        c->SetFaceText(GetLangText(prompt).c_str());
        return c;
    };
    m_pLogType = combo(IDC_LOG_TYPE, 5, LANG_KEY("Select log type", "SYSTEM LOG"));
    // The position of a text is its class number, as PrepareSearch passes the chooser's position
    // on as nLogTypeClass. A new class has to take its place in the same order.
    for (LangKey c : kClasses) m_pLogType->AddString(GetLangText(c).c_str());
    m_pDevice = combo(IDC_DEVICE, 1, LANG_KEY("SELECT DEVICE", "SYSTEM LOG"));

    const store::LocalTime today = store::Now();  // the day the store stamps lines with
    // Each pair holds the address of a member, so the assignment through box sets m_pStart and
    // then m_pEnd. Both begin on today, which makes an untouched range cover that one day.
    for (auto [box, id] : {std::pair{&m_pStart, int(IDC_START_DATE)}, std::pair{&m_pEnd, int(IDC_END_DATE)}}) {
        *box = new ui::DateBox(this, {});
        Bind(id, *box);
        (*box)->SetPopupBelow(true);
        (*box)->SetDate(today.year, today.month, today.day);
    }

    // The terminal chooser follows the controller's terminals change by change (posted in order).
    QPointer<CLogInfoMngDlg> self(this);
    // The callbacks hold a guarded pointer instead of the page itself, so a job that outlives the
    // page is dropped.
    auto post = [self](std::function<void(CLogInfoMngDlg*)> fn) { plat::RunOnUiIfAlive(self, fn); };
    // The three callbacks are, in order: empty the chooser, take the number of terminals, append
    // one name. Emptying puts "ALL" back at position 0, which PrepareSearch reads as no particular
    // terminal.
    Log()->SetDeviceCallbacks(
        [post] {
            post([](CLogInfoMngDlg* page) {
                page->m_pDevice->ResetContent();
                page->m_pDevice->AddString(GetLangText(LANG_KEY("ALL", "SYSTEM LOG")).c_str());
            });
        },
        [post](int count) {
            post([count](CLogInfoMngDlg* page) {
                // One more than the terminals because of "ALL", and at most 3: one terminal opens
                // two rows, five open three.
                page->m_pDevice->SetVisibleRows(std::min(count + 1, 3));
            });
        },
        [post](const std::string& name) {
            // The name is copied into the job, because the reference may be gone by the time the
            // job runs.
            post([name](CLogInfoMngDlg* page) { page->m_pDevice->AddString(name.c_str()); });
        });
    // Comes after the callbacks are set; otherwise the terminals it reports would not reach the
    // chooser.
    Log()->LoadDevices();
}

void CLogInfoMngDlg::LayoutPage(int w, int h)
{
    // DrawGrid works out the same x0 and y1 for the captions, so an offset changed here must be
    // changed there too. The start box ends at 511 + 91 = 602, which leaves room for the dash at
    // 605 before the end box at 613.
    const int x0 = plat::Trunc(kX0 * w), y1 = plat::Trunc(kY1 * h);
    m_pLogType->move(x0 + 77, y1 - 29);
    m_pDevice->move(x0 + 267, y1 - 29);
    m_pStart->setGeometry(x0 + 511, y1 - 29, 91, 30);
    m_pEnd->setGeometry(x0 + 613, y1 - 29, 91, 30);
}

void CLogInfoMngDlg::DrawGrid(QPainter& p)
{
    // The frame's grid is drawn first so that the captions lie on top of it.
    ListPage::DrawGrid(p);
    const int x0 = plat::Trunc(kX0 * width()), y1 = plat::Trunc(kY1 * height());
    p.setPen(QColor(40, 115, 160));
    // Each label ends before the chooser or box it names; a text too wide for its place gets smaller.
    auto text = [&](int x, int y, int right, LangKey key) {
        // The limit passed as right is the left edge of the control that follows, less a gap of 4
        // pixels.
        ui::DrawBandCaption(p, x, y, right, AnsiToQString(GetLangText(key)));
    };
    text(x0, y1 - 23, x0 + 77 - 4, LANG_KEY("Log type", "SYSTEM LOG"));
    text(x0 + 224, y1 - 23, x0 + 267 - 4, LANG_KEY("DEVICE", "SYSTEM LOG"));
    text(x0 + 414, y1 - 23, x0 + 511 - 4, LANG_KEY("Time period search", "SYSTEM LOG"));
    p.setFont(plat::MakeFont("Arial", -16, 700));
    p.drawText(QRect(x0 + 605, y1 - 25, 10, 24), Qt::AlignLeft | Qt::AlignTop, "-");
}

bool CLogInfoMngDlg::PrepareSearch()
{
    _stLogQuery query{};
    // Both end days count in full, from the first second of the start day to the last second of
    // the end day.
    query.stStart = DayOf(m_pStart, 0, 0, 0);
    query.stEnd = DayOf(m_pEnd, 23, 59, 59);
    query.nLogTypeClass = m_pLogType->GetCurSel();
    const int position = m_pDevice->GetCurSel();
    // Position 0 is "ALL" and becomes id 0. Other positions go to the control as they are, with
    // "ALL" counted, so its numbering must follow the chooser's.
    Log()->SetQuery(query, position == 0 ? 0 : Log()->GetDeviceIdAt(position));
    return true;
}

// A line that names a folder is made to fit what a row shows, so that the folder's end is seen here too.
static_assert(sizeof(_stLogRow{}.szInfo) - 1 == CRedundance::kLogLineShown);

void CLogInfoMngDlg::ShowRow(CShowInfo& view, const _stLogLine& line, int itemNumber)
{
    const _stDateTime& t = line.item.stCreateTime;
    _stLogRow row{itemNumber, {}, static_cast<int>(line.item.dwLogType), {}, {}};
    // Fixed widths with leading zeros keep the times lined up down the column: month 3 is shown as
    // "03".
    std::snprintf(row.szTime, sizeof row.szTime, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.byMonth, t.byDay,
                  t.byHour, t.byMinute, t.bySecond);
    CopyToField(row.szDevice, sizeof row.szDevice, FieldText(line.szDeviceName, sizeof line.szDeviceName));
    CopyToField(row.szInfo, sizeof row.szInfo, FieldText(line.item.szInfo, sizeof line.item.szInfo));
    view.ShowLogRow(&row);
}
