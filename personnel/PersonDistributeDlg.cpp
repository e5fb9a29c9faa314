/*
 * Shows the distribution control's terminals as a pop-up list and drives its run. InitPage
 * connects the bulk task to the dialog: progress redraws single rows, and the outcome hides the
 * stop note, shows the Finish tip and gives the controls back after a hold. Distribute disables
 * the controls before it starts the run. The terminals, their ticks and their counts belong to the
 * control, a singleton that outlives the dialog, which itself keeps only the running flag and the
 * note.
 */
#include "personnel/PersonDistributeDlg.h"

#include <QPainter>
#include <QTimer>

#include "platform/win/Fonts.h"
#include "ui/BulkTaskView.h"
#include "ui/MessageBoxes.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

namespace {

CPersonDistributeControl& Distribution() { return *CPersonDistributeControl::GetInstance(); }

ui::ListPageSpec DistributeSpec()
{
    return {
        .rowType = ROW_DISTRIBUTE,
        .rowsPerPage = CPersonDistributeControl::kRowsPerPage,
        .rowX = {0, 124}, .rowY = {0, 108}, .rowPitch = {0, 42}, .rowW = {0, 689}, .rowH = {0, 40},
        .columns = {{1030, LANG_KEY("Device name", "DISTRIBUTE INFO"), {0, 124}, {0, 138}},
                    {1031, LANG_KEY("IP address", "DISTRIBUTE INFO"), {0, 274}, {0, 127}},
                    {1032, LANG_KEY("Number of distribution", "DISTRIBUTE INFO"), {0, 413}, {0, 126}},
                    {1033, LANG_KEY("Success", "DISTRIBUTE INFO"), {0, 551}, {0, 126}},
                    {1034, LANG_KEY("Failure", "DISTRIBUTE INFO"), {0, 689}, {0, 125}}},
        .columnY = {0, 87}, .columnH = {0, 21},
        .separators = {{0, 262}, {0, 401}, {0, 539}, {0, 677}},
        .separatorY = {0, 85},
        .buttons = {{CPersonDistributeDlg::IDC_DISTRIBUTE, LANG_KEY("Distribute", "DISTRIBUTE INFO"), 629, {0, 780}, {0, 575}},
                    {CPersonDistributeDlg::IDC_STOP, LANG_KEY("Stop", "DISTRIBUTE INFO"), 630, {0, 680}, {0, 575}}},
        .checkBoxes = {.layout = 4, .x = {0, 105}, .allY = {0, 88}, .rowY = {0, 117}, .rowPitch = {0, 43},
                       .allWhenPageTicked = true},
        .pageButtonIds = {1014, 1016, 1017, 1018, 1019},
        .fixedPager = true,
        .pleaseWaitTip = false,
        .noDataTip = false,
        .tipX = {0, 382}, .tipY = {0, 267},
        .background = 0,
        .fixedWidth = 900, .fixedHeight = 620,
        .popup = ui::ListPopup{.title = LANG_KEY("List distribution", "DISTRIBUTE INFO"),
                               .titleId = CPersonDistributeDlg::IDC_TITLE,
                               .closeId = CPersonDistributeDlg::IDC_CLOSE},
    };
}

}  // namespace

CPersonDistributeDlg::CPersonDistributeDlg() : ListPage(DistributeSpec(), Distribution()) {}

CPersonDistributeDlg::~CPersonDistributeDlg()
{
    // The sinks capture this dialog, while the task lives on in the singleton; left in place, they
    // would reach a destroyed object.
    Distribution().Task().SetSinks({}, {});
}

void CPersonDistributeDlg::InitPage()
{
    ui::PostBulkTo<_stDeviceProgress>(
        Distribution().Task(), this, [this](size_t, const _stDeviceProgress& row) { ShowProgress(row); },
        [this](const ui::BulkOutcome&) {
            m_bRunning = false;
            m_stopNote.Show(false);
            RunTip(TIP_FINISH);
            // With the dialog as context, Qt drops the timer if the dialog is destroyed during the
            // hold. Until it fires, Close stays disabled as well.
            QTimer::singleShot(m_nFinishHoldMs, this, [this] { EnableControls(true); });
        });
    m_stopNote.Create(this, [] { return Distribution().OwedAnswers(); });
    // Loaded before the search, which pages the terminals the control holds.
    Distribution().LoadDevices();
    SearchAgain();
}

void CPersonDistributeDlg::InitLabels()
{
    ListPageFrame::InitLabels();
    for (size_t i = 0; i < Spec().columns.size(); ++i)
        if (CColorStatic* label = Label(static_cast<int>(i))) label->setFont(plat::MakeFont("Arial", -14, 700));
}

void CPersonDistributeDlg::DrawGrid(QPainter& p)
{
    p.fillRect(QRect(QPoint(86, 87), QPoint(814, 108)), QColor(25, 99, 125));
    p.setPen(QPen(QColor(40, 115, 160), 2));
    p.drawRect(QRect(QPoint(85, 86), QPoint(815, 485)));
    p.setPen(QPen(QColor(14, 57, 85), 2));
    // Eight lines, at 149, 191 and so on to 443, part the nine rows; 42 must equal the spec's
    // rowPitch. The next would be 485, the frame's lower edge, and is left out.
    for (int y = 149; y < 485; y += 42) p.drawLine(86, y, 813, y);
}

void CPersonDistributeDlg::ShowRow(CShowInfo& view, const personnel::DistributeTerminal& terminal, int)
{
    const _stDeviceProgress row = Distribution().ShownRow(terminal);
    view.ShowDistributeRow(&row);
}

void CPersonDistributeDlg::ShowProgress(const _stDeviceProgress& row)
{
    const int first = m_pager.FirstItem(m_nRowsPerPage);
    // dwOwn2 is the terminal's place in the whole list, counted from 0. With nine a page, item 11
    // on the second page gives 11 - 9 = 2, the third row. Progress for a terminal on another page
    // is dropped here.
    const int at = static_cast<int>(row.dwOwn2) - first;
    if (at < 0 || at >= m_nRowsPerPage || !m_rows[at]) return;
    m_rows[at]->ClearRow();
    m_rows[at]->ShowDistributeRow(&row);
}

void CPersonDistributeDlg::OnPageCommand(int id)
{
    if (id == IDC_DISTRIBUTE) OnClickedDistribute();
    else if (id == IDC_STOP) OnClickedStop();
}

void CPersonDistributeDlg::OnClickedStop()
{
    // Pressed again while the stopped run waits: the answers owed are waited for no more.
    if (m_stopNote.Shown()) return Distribution().StopAgain();
    // Until the run's end: the terminals' answers for what they took are waited for.
    if (m_bRunning) m_stopNote.Show(true);
    // Reached without a run too: the note then stays hidden, so the next press comes here again
    // and not to StopAgain.
    Distribution().Stop();
}

void CPersonDistributeDlg::OnClickedDistribute()
{
    if (Distribution().GetSelectedCount() == 0) {
        ShowTipBox(this, LANG_KEY("Please check the device first", "TIPS"));
        return;
    }
    ClearRows();
    LoadCurrentPage();
    // Disabled before the start, so that no tick or page can change once the run is under way.
    EnableControls(false);
    m_bRunning = Distribution().Start();
    // A refused start brings no outcome to restore the controls, so they are restored here.
    if (!m_bRunning) EnableControls(true);
}

void CPersonDistributeDlg::EnableControls(bool enable)
{
    // One box more than there are rows, since the box that ticks all is in the same array.
    for (int i = 0; i <= m_nRowsPerPage; ++i)
        if (m_checkBoxes[i]) m_checkBoxes[i]->setEnabled(enable);
    for (QWidget* w : {static_cast<QWidget*>(m_pPrevious), static_cast<QWidget*>(m_pNext)})
        if (w) w->setEnabled(enable);
    for (CMyButton* b : m_pageButtons)
        if (b) b->setEnabled(enable);
    // Stop is left out on purpose of the run: it is the one button that has to work while the
    // others are off.
    if (CMyButton* b = Button(IDC_DISTRIBUTE)) b->setEnabled(enable);
    if (CMyButton* b = CloseButton()) b->setEnabled(enable);
}

void CPersonDistributeDlg::OnClose()
{
    if (!Distribution().Clear()) return;  // a run is active
    ListPage::OnClose();
}
