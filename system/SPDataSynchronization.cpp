/*
 * Shows a list of terminals, lets the user choose some of them with a range of days and a type of
 * data, and starts and stops a synchronization whose progress appears in the rows. Row order lives
 * in m_rowIds, while progress texts and the selection are kept by terminal id, so they outlast a
 * refill of the list. The page calls the control through the functions from SetFunctions;
 * WireSynchronization supplies these and posts the control's reports back to the UI thread. A
 * started run swaps the enabled buttons, and OnFinished swaps them back.
 */
#include "system/SPDataSynchronization.h"

#include <QDate>
#include <QHeaderView>
#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/post/Post.h"
#include "platform/text/Language.h"
#include "system/core/SystemParamControl.h"
#include "ui/EditorFrame.h"
#include "ui/MessageBoxes.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/Calendar.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ListCtrl.h"
#include "ui/widgets/MyButton.h"

using ui::FormItem;
using ui::FormKind;

namespace {

const QColor kChosen(135, 135, 135), kPlain(19, 60, 91);
// Column 0 has no width and no text, so the visible columns are 1 to 6. The filler becomes column
// 7 when OnSize first runs on the finished list.
constexpr int kColumns = 7;  // and a filler column after them
constexpr int kProgressColumn = 5, kResultColumn = 6;
constexpr int kBoxWidth = 140, kBoxHeight = 28;

QString Text(LangKey key) { return AnsiToQString(GetLangText(key)); }

ui::FormSpec Spec()
{
    auto label = [](LangKey key, int width) { return FormItem{.rect = {0, 0, width, 28}, .text = key}; };
    ui::FormSpec s;
    s.labelText = QColor(65, 173, 236);
    s.background = kPlain;
    // The five labels must stay first and in this order: the loop below numbers them by position,
    // and OnSize places them by those ids. "With pic" is item 3, so it gets 9104 and goes to (250,
    // h - 80), beside its box.
    s.items = {
        label(LANG_KEY("All select", "SPSYN DATA"), 100), label(LANG_KEY("Begin time", "SPSYN DATA"), 100),
        label(LANG_KEY("End time", "SPSYN DATA"), 100),   label(LANG_KEY("With pic", "SPSYN DATA"), 100),
        label(LANG_KEY("Syn type", "SPSYN DATA"), 100),
        {.id = CSPDataSynchronization::IDC_ALL_SELECT, .kind = FormKind::Check},
        {.id = CSPDataSynchronization::IDC_WITH_PIC, .kind = FormKind::Check},
        {.id = CSPDataSynchronization::IDC_TYPE, .kind = FormKind::Combo, .rect = {0, 0, 140, 29},
         .items = {LANG_KEY("Record info", "SPSYN DATA"), LANG_KEY("Snap info", "SPSYN DATA")}},
        {.id = CSPDataSynchronization::IDC_START, .kind = FormKind::Button, .text = LANG_KEY("Syn start", "SPSYN DATA")},
        {.id = CSPDataSynchronization::IDC_STOP, .kind = FormKind::Button, .text = LANG_KEY("Syn stop", "SPSYN DATA"),
         .disabled = true, .picture = 630},
        {.id = CSPDataSynchronization::IDC_REFRESH, .kind = FormKind::Button,
         .text = LANG_KEY("Syn fresh", "SPSYN DATA")},
    };
    // The labels' ids: 9101 and on, in the order above.
    for (int i = 0; i < 5; ++i) s.items[size_t(i)].id = 9101 + i;
    return s;
}

}  // namespace

// The selection is shared with a run instead of copied: OnStart passes on this same pointer, so it
// stays alive as long as either side holds it.
CSPDataSynchronization::CSPDataSynchronization()
    : ui::FormPage(Spec()), m_selection(std::make_shared<CSyncSelection>())
{
}

CSPDataSynchronization::~CSPDataSynchronization() = default;

// Any of the three may be left empty; the buttons test each before calling it. The start function
// answers false when it does not begin a run.
void CSPDataSynchronization::SetFunctions(std::function<void()> refresh, StartFunction start, std::function<void()> stop)
{
    m_refresh = std::move(refresh);
    m_start = std::move(start);
    m_stop = std::move(stop);
}

void CSPDataSynchronization::InitPage()
{
    BindSwitch(IDC_WITH_PIC, &m_nWithPic);
    BindSwitch(IDC_ALL_SELECT, &m_nAllSelect);
    m_pList = new CMyListCtrl(this);
    Bind(IDC_LIST, m_pList);
    // A row's index is its only tie to m_rowIds, so nothing may reorder the rows without
    // reordering the ids as well.
    m_pList->horizontalHeader()->setSectionsClickable(false);
    m_pList->SetHeaderFontSize(18);
    m_pList->SetFontSize(14);
    m_pList->SetRowHeight(30);
    const struct {
        LangKey key;
        int width;
    } columns[kColumns] = {{LangKey(), 0},
                           {LANG_KEY("Serial number", "SPSYN DATA"), 110},
                           {LANG_KEY("Device name", "SPSYN DATA"), 150},
                           {LANG_KEY("Device IP", "SPSYN DATA"), 150},
                           {LANG_KEY("Last update time", "SPSYN DATA"), 180},
                           {LANG_KEY("Progress", "SPSYN DATA"), 120},
                           {LANG_KEY("Result", "SPSYN DATA"), 120}};
    for (int c = 0; c < kColumns; ++c) {
        // Column 0 has an empty key, so it gets an empty heading and no text lookup.
        m_pList->AddColumn(columns[c].key.Empty() ? QString() : Text(columns[c].key), 2, c, columns[c].width);
        m_pList->SetColumnTextColor(c);
    }
    m_pList->SetBkColor(kPlain);
    m_pList->SetHeaderSkin();
    m_pList->SetHeaderTextWhite();
    connect(m_pList, &CMyListCtrl::RowSelected, this, [this](int row) { ClickRow(row); });
    const QDate today = QDate::currentDate();
    m_pBegin = new ui::DateBox(this, QPoint());
    m_pEnd = new ui::DateBox(this, QPoint());
    for (ui::DateBox* box : {m_pBegin, m_pEnd}) {
        box->resize(kBoxWidth, kBoxHeight);
        // Beside the field, level with its foot: the fields stand at the page's foot.
        box->SetPopupPlacer([box] {
            // Moving up by the calendar's height from the field's foot brings both feet level:
            // with a field 28 high and a calendar of 200, the top lies at 28 - 200 = -172, above
            // the field.
            return box->mapToGlobal(QPoint(box->width() + 2, box->height() - ui::DateBox::kCalendarSize.height()));
        });
    }
    // One calendar open at a time.
    m_pBegin->SetOpenHandler([this] { m_pEnd->Calendar()->hide(); });
    m_pEnd->SetOpenHandler([this] { m_pBegin->Calendar()->hide(); });
    SetRange(today.year(), today.month(), today.day(), today.year(), today.month(), today.day());
    ShowForm();
}

// Takes the dates as given and does not compare them; OnStart checks their order when a run is
// asked for.
void CSPDataSynchronization::SetRange(int by, int bm, int bd, int ey, int em, int ed)
{
    m_pBegin->SetDate(by, bm, bd);
    m_pEnd->SetDate(ey, em, ed);
}

void CSPDataSynchronization::OnSize(int w, int h)
{
    // A resize can come before InitPage has made the controls. The date boxes are used further
    // down without a test, and they are made in the same call as the list.
    if (!m_pList) return;
    // The lower 120 pixels belong to the fields and buttons; on a page less high than that the
    // list gets height 0, not a negative one.
    m_pList->setGeometry(0, 0, w, std::max(0, h - 120));
    // The filler column takes the width the columns leave, whatever the list's width and its vertical
    // scroll bar (none when they leave nothing, so the list scrolls only when its columns are wider).
    if (m_pList->columnCount() == kColumns) {
        // Happens once: afterwards the list has eight columns, so later resizes pass the block by.
        // The width of 0 is only a start, as the last section is stretched.
        m_pList->AddColumn(QString(), 2, kColumns, 0);
        m_pList->horizontalHeader()->setStretchLastSection(true);
        m_pList->SetHeaderSkin();
        m_pList->SetHeaderTextWhite();
    }
    // In the order of the labels in Spec; the offsets below for boxes, chooser and dates line up
    // with these and should move with them.
    const QPoint labels[5] = {{28, h - 120}, {0, h - 80}, {0, h - 40}, {250, h - 80}, {250, h - 40}};
    for (int i = 0; i < 5; ++i)
        if (QWidget* l = Control(9101 + i)) l->move(labels[i]);
    if (QWidget* b = Control(IDC_ALL_SELECT)) b->move(5, h - 114);
    if (QWidget* b = Control(IDC_WITH_PIC)) b->move(350, h - 74);
    if (QWidget* c = Control(IDC_TYPE)) c->move(350, h - 40);
    m_pBegin->move(100, h - 80);
    m_pEnd->move(100, h - 40);
    const int buttons[3] = {IDC_START, IDC_STOP, IDC_REFRESH};
    for (int i = 0; i < 3; ++i)
        if (auto* b = Ctrl<CMyButton>(buttons[i])) b->MoveTo(510 + 100 * i, h - 40);
}

void CSPDataSynchronization::FillList(const std::vector<_stDeviceInfo>& devices)
{
    m_pList->DeleteAllRows();
    m_rowIds.clear();
    // The ids must be complete before the rows are filled, because ShowFigures looks up a row's
    // terminal in m_rowIds. Figures and selection are left alone, so a terminal that is still
    // listed keeps its texts and colour.
    for (const _stDeviceInfo& d : devices) m_rowIds.push_back(d.dwDeviceID);
    for (size_t i = 0; i < devices.size(); ++i) {
        const int row = int(i);
        char number[16];
        std::snprintf(number, sizeof number, "%d", row + 1);
        m_pList->InsertItem(row, QString());
        m_pList->SetItemText(row, 1, QString::fromLatin1(number));
        // The device fields may fill their arrays with no closing zero, so strnlen limits the
        // length here and in the two columns below.
        m_pList->SetItemText(row, 2, AnsiToQString(std::string(devices[i].szDeviceName,
                                                               strnlen(devices[i].szDeviceName, sizeof devices[i].szDeviceName))));
        m_pList->SetItemText(row, 3, QString::fromLatin1(devices[i].szIPAddr,
                                                         int(strnlen(devices[i].szIPAddr, sizeof devices[i].szIPAddr))));
        m_pList->SetItemText(row, 4, QString::fromUtf8(devices[i].szBeginTime,
                                                       int(strnlen(devices[i].szBeginTime, sizeof devices[i].szBeginTime))));
        ShowFigures(row);
        ColourRow(row, m_selection->IsChosen(m_rowIds[i]));
    }
}

// Gives -1 for a terminal that is not in the list now, which callers must test before they use the
// row.
int CSPDataSynchronization::RowOf(int terminalId) const
{
    const auto it = std::find(m_rowIds.begin(), m_rowIds.end(), terminalId);
    return it == m_rowIds.end() ? -1 : int(it - m_rowIds.begin());
}

void CSPDataSynchronization::ShowFigures(int row)
{
    const auto it = m_figures.find(m_rowIds[size_t(row)]);
    // A named object, so that f has something to refer to when the terminal has no figures yet;
    // both cells are then blanked.
    const Figures none;
    const Figures& f = it != m_figures.end() ? it->second : none;
    m_pList->SetItemText(row, kProgressColumn, f.progress);
    m_pList->SetItemText(row, kResultColumn, f.result);
}

void CSPDataSynchronization::ColourRow(int row, bool chosen)
{
    // Starts at 1 because column 0 has no width, and runs to kColumns inclusive so that the filler
    // takes the colour too.
    for (int c = 1; c <= kColumns; ++c) m_pList->SetCellBkColor(row, c, chosen ? kChosen : kPlain);
    m_pList->viewport()->update();
}

void CSPDataSynchronization::ClickRow(int row)
{
    if (row < 0 || row >= int(m_rowIds.size())) return;
    // Toggle's answer is used as the new state, so selection and colour change in one step.
    ColourRow(row, m_selection->Toggle(m_rowIds[size_t(row)]));
}

void CSPDataSynchronization::ShowProgress(int code, int terminalId, int done, int total)
{
    if (terminalId <= 0) return;  // a page from a terminal that is not listed
    // Creates the entry if there is none, even for a terminal without a row. Its figures then
    // appear as soon as a refill lists it.
    Figures& f = m_figures[terminalId];
    if (code == CSystemParamControl::kCodeProgress) {
        char text[32];
        std::snprintf(text, sizeof text, "%d/%d", done, total);
        f.progress = QString::fromLatin1(text);
        // 200 of 1000 shows "200/1000" and leaves the result as it is; 1000 of 1000 adds "Finish".
        if (done == total) f.result = Text(LANG_KEY("Finish", "SPSYN DATA"));
    } else {
        // These codes change the result text alone, so the last progress stays visible and tells
        // how far the terminal got. An unknown code changes no text.
        LangKey key;
        switch (code) {
        case CSystemParamControl::kCodeNoData: key = LANG_KEY("No data", "SPSYN DATA"); break;
        case CSystemParamControl::kCodeBreakLink: key = LANG_KEY("Dev break link", "SPSYN DATA"); break;
        case CSystemParamControl::kCodeRecvDataError: key = LANG_KEY("Recv data err", "SPSYN DATA"); break;
        case CSystemParamControl::kCodeTimeOut: key = LANG_KEY("Time out", "SPSYN DATA"); break;
        default: return;
        }
        f.result = Text(key);
    }
    if (const int row = RowOf(terminalId); row >= 0) ShowFigures(row);
}

void CSPDataSynchronization::OnFinished()
{
    EnableItem(IDC_START, true);
    EnableItem(IDC_REFRESH, true);
    EnableItem(IDC_STOP, false);
}

// Reads m_nAllSelect, which InitPage bound to the box. The selection is given either the ids of
// the listed rows or none, and the colours follow it.
void CSPDataSynchronization::OnToggled(int id)
{
    if (id != IDC_ALL_SELECT) return;
    m_selection->Choose(m_nAllSelect ? m_rowIds : std::vector<int>());
    for (int row = 0; row < m_pList->GetItemCount(); ++row) ColourRow(row, m_nAllSelect != 0);
}

void CSPDataSynchronization::OnButton(int id)
{
    switch (id) {
    case IDC_START:
        OnStart();
        break;
    case IDC_STOP:
        // "Syn start" comes back with the finished report, once the run has ended.
        if (m_stop) m_stop();
        EnableItem(IDC_STOP, false);
        break;
    case IDC_REFRESH:
        // Everything chosen is dropped at once, before the new list is asked for: FillList colours
        // rows by the selection, so old choices would otherwise show up again. ShowForm brings the
        // "All select" box into line with the zeroed flag.
        m_nAllSelect = 0;
        ShowForm();
        m_selection->Choose({});
        for (int row = 0; row < m_pList->GetItemCount(); ++row) ColourRow(row, false);
        if (m_refresh) m_refresh();
        break;
    default:
        break;
    }
}

// Checks dates, type and selection in that order and gives up at the first that fails, before the
// old figures or the buttons are touched.
void CSPDataSynchronization::OnStart()
{
    _stSearchAllCond query;
    // Fields not set below go out as zero.
    std::memset(&query, 0, sizeof query);
    query.stBeginTime = {uint16_t(m_pBegin->Year()), uint8_t(m_pBegin->Month()), uint8_t(m_pBegin->Day()), 0, 0, 0, 0};
    query.stEndTime = {uint16_t(m_pEnd->Year()), uint8_t(m_pEnd->Month()), uint8_t(m_pEnd->Day()), 0, 23, 59, 59};
    const QDate begin(m_pBegin->Year(), m_pBegin->Month(), m_pBegin->Day());
    const QDate end(m_pEnd->Year(), m_pEnd->Month(), m_pEnd->Day());
    // Equal days pass, since the times make them one full day from 00:00:00 to 23:59:59.
    if (end < begin) {
        ShowTipBox(this, LANG_KEY("Start time cannot be greater than end time", "TIPS"));
        return;
    }
    const int type = Combo(IDC_TYPE)->GetCurSel();
    // "Record info" gives 19 with pictures and 18 without. "Snap info" gives 20 whatever the
    // picture box says, and any other pick ends here with no message.
    if (type == 0) query.nType = m_nWithPic ? 19 : 18;
    else if (type == 1) query.nType = 20;
    else return;
    query.nParam60 = 2;
    query.nParam68 = 200;
    // Looks at listed terminals only, so an id still chosen from an earlier list is not enough to
    // start.
    if (std::none_of(m_rowIds.begin(), m_rowIds.end(), [&](int id) { return m_selection->IsChosen(id); })) {
        ShowTipBox(this, LANG_KEY("Please select the device first", "TIPS"));
        return;
    }
    if (!m_start) return;
    for (int row = 0; row < int(m_rowIds.size()); ++row) {
        if (!m_selection->IsChosen(m_rowIds[size_t(row)])) continue;
        // The old figures go before the start, so that this loop cannot wipe a first report of the
        // new run. Terminals that are not chosen keep theirs.
        m_figures.erase(m_rowIds[size_t(row)]);
        ShowFigures(row);
    }
    if (!m_start(query, m_selection)) return;  // a run is still ending
    EnableItem(IDC_START, false);
    // Refresh would empty the selection that the run shares, so it stays off until OnFinished.
    EnableItem(IDC_REFRESH, false);
    EnableItem(IDC_STOP, true);
}

// FillList uses the list without testing it, so the page must have been initialised before a
// device list arrives. The guarded pointer drops reports that come after the page is gone.
void WireSynchronization(CSPDataSynchronization& page)
{
    CSystemParamControl* control = CSystemParamControl::GetInstance();
    const QPointer<CSPDataSynchronization> target(&page);
    control->SetDeviceListCallback([target](const std::vector<_stDeviceInfo>& devices) {
        // The devices are copied into the job, because the reference is good only during the
        // callback.
        plat::RunOnUiIfAlive(target, [devices](CSPDataSynchronization* p) { p->FillList(devices); });
    });
    control->SetProgressCallback([target](int code, int terminalId, int done, int total) {
        plat::RunOnUiIfAlive(target, [=](CSPDataSynchronization* p) { p->ShowProgress(code, terminalId, done, total); });
    });
    control->SetFinishedCallback(
        [target] { plat::RunOnUiIfAlive(target, [](CSPDataSynchronization* p) { p->OnFinished(); }); });
    // These functions hold the control and not the page. StartSync's answer goes back to OnStart,
    // which switches the buttons only if it is true.
    page.SetFunctions([control] { control->ReloadOnlineDevices(); },
                      [control](const _stSearchAllCond& query, std::shared_ptr<const CSyncSelection> rows) {
                          return control->StartSync(query, std::move(rows));
                      },
                      [control] { control->StopSync(); });
}
