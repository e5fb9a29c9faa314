/*
 * Lists the online terminals as rows and opens a clicked one in the selected picture window. Row
 * clicks come in through the event filter, close buttons as commands, and selection and enlarging
 * as messages handled in OnMessage. Row and title updates come back through the controller's
 * callbacks and are applied on the UI thread. m_nSelected and m_bSingle decide the red frame and
 * the layout. The windows are made in OnInitDialog, and OnSize does nothing before that.
 */
#include "records/VideoRealTimeMngDlg.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/Fonts.h"
#include "records/VideoRealTimeMngControl.h"
#include "ui/MessageBoxes.h"
#include "ui/PageParts.h"
#include "ui/core/PageCallbacks.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ImageWnd.h"
#include "ui/widgets/PngButton.h"

namespace {
using plat::Trunc;
CVideoRealTimeMngControl* LiveControl() { return TSingleton<CVideoRealTimeMngControl>::GetInstance(); }
using Page = CVideoRealTimeMngDlg;

// Rows of one page: fifteen terminals fit; beyond that thirteen, between the two pager rows.
int PageCountFor(int terminals) { return terminals <= 15 ? (terminals > 0 ? 1 : 0) : (terminals + 12) / 13; }
}  // namespace

CVideoRealTimeMngDlg::CVideoRealTimeMngDlg() = default;

CVideoRealTimeMngDlg::~CVideoRealTimeMngDlg()
{
    // The list callback runs under the lock that SetCallbacks takes, so none starts once this
    // returns.
    LiveControl()->SetCallbacks(nullptr, nullptr, nullptr);
}

void CVideoRealTimeMngDlg::OnInitDialog()
{
    SetOwner(this);
    m_pager.pageCount = 0;
    m_pager.currentPage = 1;
    InitLabels();
    for (int n = 1; n <= 4; ++n) {
        auto* close = new PNGButton;
        if (close->Create(84, 586, this, IDC_CLOSE_FIRST + n - 1, 667, 667, 667, 667)) {
            Bind(IDC_CLOSE_FIRST + n - 1, close);
            m_pCloseButtons[n - 1] = close;
        } else {
            // The slot stays null for a button that could not be created, which is why the layout
            // code tests CloseButton(n) before using it.
            delete close;
        }
        auto* window = new CImageWnd(2, this);
        window->m_nIndex = n;
        window->show();
        m_pWindows[n - 1] = window;
    }
    // Must come before the first refresh: ShowDeviceRows delivers its rows through the row
    // callback and shows nothing without it.
    LiveControl()->SetCallbacks(&ui::PageTrampoline<Page, &Page::OnLiveDeviceListChanged>::Call,
                            &ui::PageTrampoline<Page, &Page::OnLiveDeviceRow>::Call,
                            &ui::PageTrampoline<Page, &Page::OnLiveWindowTitle>::Call);
    RefreshDeviceRows();
    // A size that arrived before the windows existed was ignored by OnSize, so the layout is made
    // up for here.
    if (width() > 0 && height() > 0) OnSize(width(), height());
}

void CVideoRealTimeMngDlg::InitLabels()
{
    m_fonts[0] = plat::MakeFont("Arial", -20, 700);
    // Labels 0 to 3 are the window titles and 4 to 18 the terminal rows, so label 4 gets
    // kRowIds[0] = 1037 and label 18 gets 1055.
    for (int i = 0; i < 4 + kRows; ++i) {
        CColorStatic* label = Label(i);
        label->setFont(m_fonts[0]);
        label->setAlignment(Qt::AlignCenter);
        label->setText(QString());
        if (i < 4) {
            label->SetColors(Qt::white, QColor(19, 60, 91));
            Bind(IDC_TITLE_FIRST + i, label);
        } else {
            label->SetColors(Qt::white, QColor(25, 99, 125));
            label->setCursor(Qt::PointingHandCursor);
            // Lets eventFilter see the presses on this row.
            label->installEventFilter(this);
            label->hide();
            Bind(kRowIds[i - 4], label);
        }
    }
}

// ---- terminal rows -------------------------------------------------------------------------------

void CVideoRealTimeMngDlg::OnLiveDeviceListChanged()
{
    // Called on the library's thread under the controller's lock: the rows are redrawn later, here.
    plat::RunOnUi(this, [this] { RefreshDeviceRows(); });
}

void CVideoRealTimeMngDlg::RefreshDeviceRows()
{
    // 15 terminals make one page, 16 make (16 + 12) / 13 = 2, and 27 make 3.
    m_pager.pageCount = PageCountFor(LiveControl()->GetDeviceCount());
    // Cleared first because ShowDeviceRows fills only rows that have a terminal; a shorter page
    // would otherwise keep old names below its end.
    for (int r = 0; r < kRows; ++r) {
        Row(r)->setText(QString());
        Row(r)->hide();
    }
    if (m_pager.pageCount == 0) return;
    if (m_pager.pageCount == 1) {
        LiveControl()->ShowDeviceRows(0, kRows);
        return;
    }
    // With several pages the first and last rows turn into pager rows, leaving rows 1 to 13 for
    // terminals.
    Row(0)->setText(AnsiToQString(GetLangText(LANG_KEY("Previous page", "VIDEO REALTIME"))));
    Row(kRows - 1)->setText(AnsiToQString(GetLangText(LANG_KEY("Next page", "VIDEO REALTIME"))));
    Row(0)->show();
    Row(kRows - 1)->show();
    // Page 2 asks for positions 13 to 25.
    LiveControl()->ShowDeviceRows((m_pager.currentPage - 1) * 13, 13);
}

void CVideoRealTimeMngDlg::OnLiveDeviceRow(int row, int position, const _stDeviceInfo* terminal)
{
    if (!terminal) return;
    // The name is copied now because the terminal points into the controller's list, which may
    // change before a posted update runs.
    const QString name = AnsiToQString(FieldText(terminal->szDeviceName, sizeof terminal->szDeviceName));
    // With several pages the terminals start one row lower, under "Previous page". OnRowClicked
    // undoes this shift.
    const int r = m_pager.pageCount == 1 ? row : row + 1;
    auto apply = [this, r, name] {
        if (r < 0 || r >= kRows) return;
        Row(r)->setText(name);
        Row(r)->show();
    };
    // During RefreshDeviceRows this already runs on the UI thread, so the rows are filled before
    // ShowDeviceRows returns.
    if (plat::IsUiThread()) apply();
    else plat::RunOnUi(this, apply);
}

void CVideoRealTimeMngDlg::OnRowClicked(int r)
{
    if (m_pager.pageCount == 1) {
        // On a single page the row number is the list position.
        OpenInSelectedWindow(r);
    } else if (m_pager.pageCount >= 2) {
        if (r == 0) {
            // Both pager rows stay visible on the first and last page, so a press that would leave
            // the range is ignored here.
            if (m_pager.currentPage <= 1) return;
            --m_pager.currentPage;
            RefreshDeviceRows();
        } else if (r == kRows - 1) {
            if (m_pager.currentPage >= m_pager.pageCount) return;
            ++m_pager.currentPage;
            RefreshDeviceRows();
        } else {
            // Row 1 of page 2 gives 13 + 1 - 1 = 13, the fourteenth terminal.
            OpenInSelectedWindow((m_pager.currentPage - 1) * 13 + r - 1);
        }
    }
}

bool CVideoRealTimeMngDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int r = 0; r < kRows; ++r) {
            if (watched == Row(r)) {
                OnRowClicked(r);
                // Consuming the press keeps it from passing on to the page, where a plain press
                // selects window 1.
                return true;
            }
        }
    }
    return plat::Window::eventFilter(watched, event);
}

// ---- streams -------------------------------------------------------------------------------------

void CVideoRealTimeMngDlg::OpenInSelectedWindow(int position)
{
    // Cleared before opening, since a successful open sets the new title through OnLiveWindowTitle
    // before OpenVideoStream returns.
    Title(m_nSelected)->setText(QString());
    if (LiveControl()->OpenVideoStream(PictureWindow(m_nSelected), position, m_nSelected) != 0)
        ShowTipBox(this, LANG_KEY("Open video stream failed", "TIPS"));
}

void CVideoRealTimeMngDlg::OnLiveWindowTitle(const char* name)
{
    // At most 64 bytes of the name are read; a null name gives an empty title.
    const QString text = AnsiToQString(name ? FieldText(name, 64) : std::string());
    auto apply = [this, text] { Title(m_nSelected)->setText(text); };
    if (plat::IsUiThread()) apply();
    else plat::RunOnUi(this, apply);
}

void CVideoRealTimeMngDlg::OnCommand(int id, int)
{
    // Button 11818 gives window 1 and 11821 window 4; other command ids are ignored.
    const int n = id - IDC_CLOSE_FIRST + 1;
    if (n < 1 || n > 4) return;
    LiveControl()->CloseVideoStream(n);
    Title(n)->setText(QString());
    PictureWindow(n)->repaint();
}

// ---- window selection and layout -----------------------------------------------------------------

void CVideoRealTimeMngDlg::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    // Shift makes the value 5, Ctrl 9 and both 13, all outside the window numbers 1 to 4 that
    // OnMessage accepts.
    int flags = MK_LBUTTON;
    if (e->modifiers() & Qt::ShiftModifier) flags |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) flags |= MK_CONTROL;
    const QPoint at = e->position().toPoint();
    // y goes in the high 16 bits and x in the low: (300, 200) becomes 200 * 65536 + 300 =
    // 13107500. The mask keeps a negative x from overwriting y.
    plat::PostMsg(this, WM_LBUTTONDOWN, flags, (at.y() << 16) | (at.x() & 0xFFFF));
}

void CVideoRealTimeMngDlg::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    // The packed position is 0 only at the page's top left corner, so OnMessage, which toggles on
    // 0, ignores double-clicks elsewhere on the page.
    plat::PostMsg(this, WM_LBUTTONDBLCLK, MK_LBUTTON, (at.y() << 16) | (at.x() & 0xFFFF));
}

void CVideoRealTimeMngDlg::OnMessage(int msg, intptr_t wParam, intptr_t lParam)
{
    if (msg == WM_LBUTTONDOWN) {
        // A window's number, or the mouse-key flags of a press on the page itself: a plain press
        // (1) selects window 1; with Shift or Ctrl held the value is no window.
        if (wParam < 1 || wParam > 4 || wParam == m_nSelected) return;
        m_nSelected = int(wParam);
        const int W = width(), H = height();
        // The area encloses all four grid places, so the old frame is erased and the new one drawn
        // in one repaint.
        repaint(QRect(QPoint(Trunc(0.2 * W), Trunc(0.06 * H)), QPoint(Trunc(0.95 * W), Trunc(0.89 * H))));
    } else if (msg == WM_LBUTTONDBLCLK && lParam == 0) {
        m_bSingle = !m_bSingle;
        if (m_bSingle) {
            PlaceLarge();
        } else {
            PlaceGrid();
            update();
        }
    }
}

QRect CVideoRealTimeMngDlg::GridRect(int n) const
{
    const double W = width(), H = height();
    // Column and row of the window: window 4 has c = 1 and g = 1, which puts its left edge at
    // 0.568 W and its top at 0.481 H.
    const int c = (n - 1) % 2, g = (n - 1) / 2;
    return {Trunc(0.208 * W + c * 0.36 * W), Trunc(0.069 * H + g * 0.412 * H), Trunc(0.354 * W), Trunc(0.377 * H)};
}

void CVideoRealTimeMngDlg::PlaceGrid()
{
    for (int n = 1; n <= 4; ++n) {
        PictureWindow(n)->setGeometry(GridRect(n));
        // Brings back the windows and buttons that PlaceLarge hid.
        PictureWindow(n)->show();
        if (CloseButton(n)) CloseButton(n)->show();
    }
}

void CVideoRealTimeMngDlg::PlaceLarge()
{
    const double W = width(), H = height();
    for (int n = 1; n <= 4; ++n) {
        PictureWindow(n)->hide();
        // The close buttons start inside the area the enlarged window takes, so they are hidden
        // with the grid.
        if (CloseButton(n)) CloseButton(n)->hide();
    }
    CImageWnd* w = PictureWindow(m_nSelected);
    // The width spans both columns, 0.36 + 0.354 = 0.714. The extra pixel on each side covers the
    // line where a frame around that area would run.
    w->setGeometry(Trunc(0.208 * W) - 1, Trunc(0.069 * H) - 1, Trunc(0.714 * W) + 2, Trunc(0.822 * H) + 2);
    w->raise();
    w->show();
    update();
}

void CVideoRealTimeMngDlg::RelayoutLargeWindow()
{
    ++m_nRelayouts;
    // Does nothing before OnInitDialog has made the windows.
    if (m_bSingle && m_pWindows[0]) PlaceLarge();
}

void CVideoRealTimeMngDlg::OnSize(int w, int h)
{
    if (!m_pWindows[0]) return;
    const double W = w, H = h;
    for (int n = 1; n <= 4; ++n) {
        const QRect place = GridRect(n);
        const int g = (n - 1) / 2;
        // 0.446 H is the lower edge of the upper pictures, 0.069 + 0.377, so the title sits
        // directly beneath its picture.
        Title(n)->setGeometry(place.x(), Trunc(0.446 * H + g * 0.412 * H) + 1, Trunc(0.33 * W), Trunc(0.035 * H) - 2);
        // The button moves with its picture but keeps a fixed size of 28 by 20 pixels.
        if (CloseButton(n))
            CloseButton(n)->setGeometry(Trunc(place.x() + 0.331 * W), Trunc(place.y() + 0.379 * H), 28, 20);
    }
    for (int k = 0; k < kRows; ++k)
        Row(k)->setGeometry(Trunc(0.072 * W), Trunc(0.156 * H + k * 0.048 * H), Trunc(0.11 * W), Trunc(0.041 * H));
    PlaceGrid();
    // A resize shows the grid; an enlarged window is enlarged again at once.
    if (m_bSingle) PlaceLarge();
}

void CVideoRealTimeMngDlg::OnPaint(QPainter& p)
{
    const int language = TSingleton<CLanguage>::GetInstance()->GetLanguageType();
    ui::PaintPageBackground(p, *this, language == 0 ? 610 : 609, Qt::white);
    DrawGrid(p);
}

void CVideoRealTimeMngDlg::DrawGrid(QPainter& p)
{
    // An enlarged window needs no selection frame, as it is the selected one.
    if (m_bSingle) return;
    p.setPen(QColor(255, 0, 0));
    p.setBrush(Qt::NoBrush);
    // Drawn one pixel outside the picture, because the child window would cover a line inside its
    // own area.
    p.drawRect(GridRect(m_nSelected).adjusted(-1, -1, 0, 0));
}
