/*
 * Lets the user pick a terminal and two dates, search for recordings and play one of the segments
 * found. OnSearch gives the query to the controller and starts a worker; the controller's
 * callbacks may come on other threads, so they post copies to the UI thread, where the count sets
 * up the pager and the texts fill the labels. The page shows either the segment buttons or the
 * picture: OnPlaySegment switches to the picture and OnStop back to the buttons. The flags
 * m_bPauseShown and m_bResumeShown tell both that a playback is shown and which of the two buttons
 * the control bar offers.
 */
#include "records/VideoPlayBackMngDlg.h"

#include <QMouseEvent>
#include <QPainter>

#include <ctime>

#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/Fonts.h"
#include "platform/win/Workers.h"
#include "records/VideoPlayBackMngControl.h"
#include "ui/EditorFrame.h"
#include "ui/MessageBoxes.h"
#include "ui/PageParts.h"
#include "ui/core/PageCallbacks.h"
#include "ui/widgets/Calendar.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ImageWnd.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

namespace {
using plat::Trunc;
using Page = CVideoPlayBackMngDlg;
CVideoPlayBackMngControl* PlaybackControl() { return TSingleton<CVideoPlayBackMngControl>::GetInstance(); }

const QColor kLabelText(40, 115, 160);
// How long the control bar stays up after the last mouse move over its band.
constexpr int kBarMs = 2000;

// The control bar's buttons: id, normal and hover pictures, and place (fractions of W and H plus pixels).
struct BarButton {
    int id, normal, hover, dx, dy;
};
// Pause and resume share one place because the flags let only one of them be visible at a time.
constexpr BarButton kBar[] = {
    {Page::IDC_PAUSE, 680, 681, 0, 0},    {Page::IDC_RESUME, 688, 689, 0, 0}, {Page::IDC_STOP, 684, 685, 36, 0},
    {Page::IDC_SLOWER, 682, 683, 72, 4},  {Page::IDC_FASTER, 686, 687, 105, 4},
};
}  // namespace

CVideoPlayBackMngDlg::CVideoPlayBackMngDlg() = default;

PNGButton* CVideoPlayBackMngDlg::Button(int id) const { return Ctrl<PNGButton>(id); }

CVideoPlayBackMngDlg::~CVideoPlayBackMngDlg()
{
    // Clearing the callbacks takes the controller's lock, so this waits for a callback running on
    // another thread, and later ones no longer reach this page.
    PlaybackControl()->SetCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Builds the controls first and connects the controller last, because the work its callbacks post
// uses the chooser, the labels and the pager.
void CVideoPlayBackMngDlg::OnInitDialog()
{
    SetOwner(this);
    m_nRowsPerPage = kSegmentsPerPage;
    // Without tracking, Qt reports mouse moves only while a button is held down, and hovering
    // would not bring up the control bar.
    setMouseTracking(true);
    const time_t now = std::time(nullptr);
    tm today{};
    ::localtime_r(&now, &today);
    m_pBegin = new ui::DateBox(this, QPoint());
    m_pEnd = new ui::DateBox(this, QPoint());
    for (ui::DateBox* box : {m_pBegin, m_pEnd}) {
        // tm_year counts from 1900 and tm_mon from 0, so 124 and 4 stand for May 2024.
        box->SetDate(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
        // Opening one calendar hides the other, so the two popups are not open together.
        ui::DateBox* other = box == m_pBegin ? m_pEnd : m_pBegin;
        box->SetOpenHandler([other] { other->Calendar()->hide(); });
        // Below the box, 9 pixels down (the end box's 2 to the right).
        const int dx = box == m_pEnd ? 2 : 0;
        box->SetPopupPlacer([box, dx] { return box->mapToGlobal(QPoint(dx, box->height() + 9)); });
    }

    m_pSearch = new CMyButton(this);
    BindClicked(IDC_SEARCH, m_pSearch);
    m_pSearch->SetTextAndFont(AnsiToQString(GetLangText(LANG_KEY("SEARCH", "TIPS"))), 15, 400, QString::fromUtf8("宋体"));
    m_pSearch->SetTextColor(QColor(250, 240, 230), true);
    m_pSearch->SetTextColors(QColor(250, 240, 230), QColor(250, 240, 230));
    m_pSearch->SetHoverAlpha(1.5);
    m_pSearch->SetImage(630);
    m_pSearch->show();

    auto button = [this](int id, int normal, int hover) {
        auto* b = new PNGButton;
        // A button that cannot be created is deleted and not bound to its id, which is why the
        // loops over the buttons test what Button returns.
        if (!b->Create(0, 0, this, id, normal, hover, normal, hover)) {
            delete b;
            return;
        }
        b->hide();
        Bind(id, b);
    };
    // The segment buttons have consecutive ids, from which OnCommand gets the place back by
    // subtraction.
    for (int k = 0; k < kSegmentsPerPage; ++k) button(IDC_SEGMENT_FIRST + k, 668, 669);
    for (const BarButton& b : kBar) button(b.id, b.normal, b.hover);
    InitLabels();  // after the segment buttons: each label lies over the foot of its button

    m_pPicture = new CImageWnd(0, this);
    m_pPicture->hide();

    m_pCombo = new CComboboxEx(this);
    Bind(IDC_COMBO, m_pCombo);
    m_pCombo->SetStyle(140, 3);
    m_pCombo->SetFaceText(GetLangText(LANG_KEY("SELECT DEVICE", "VIDEO PLAYBACK")).c_str());
    m_pCombo->InitVisibleRows(3);

    CreatePager({1015, 1016, 1017, 1018, 1019});
    CreateTipWindows();
    PlaybackControl()->SetCallbacks(&ui::PageTrampoline<Page, &Page::OnDeviceCount>::Call,
                                    &ui::PageTrampoline<Page, &Page::OnDeviceName>::Call,
                                    &ui::PageTrampoline<Page, &Page::OnSearchStatus>::Call,
                                    &ui::PageTrampoline<Page, &Page::OnSegmentCount>::Call,
                                    &ui::PageTrampoline<Page, &Page::OnSegmentText>::Call);
    // The player port draws on the picture window, so that window has to exist before this call.
    PlaybackControl()->Init(m_pPicture);
    FilterEnterEscapeKeys(this);
    // OnSize returns early while the chooser does not exist, so a size set before this point is
    // applied now.
    if (width() > 0 && height() > 0) OnSize(width(), height());
}

void CVideoPlayBackMngDlg::InitLabels()
{
    // This is the full-size font of the segment labels. OnSegmentText shrinks a copy of it, so the
    // original must stay unchanged.
    m_fonts[0] = plat::MakeFont("Arial", -20, 700);
    for (int k = 0; k < kSegmentsPerPage; ++k) {
        CColorStatic* label = Label(k);
        label->setFont(m_fonts[0]);
        label->SetColors(Qt::white, QColor(19, 60, 91));
        label->setAlignment(Qt::AlignCenter);
        label->setText(QString());
        label->hide();
        Bind(IDC_LABEL_FIRST + k, label);
    }
}

// ---- terminals and search ------------------------------------------------------------------------

void CVideoPlayBackMngDlg::OnDeviceCount(int count)
{
    plat::RunOnUi(this, [this, count] {
        // The list shows at most three rows: one terminal gives one row, five give three. Emptying
        // it here makes room for the names that the controller sends next.
        m_pCombo->SetVisibleRows(std::min(count, 3));
        m_pCombo->ResetContent();
    });
}

void CVideoPlayBackMngDlg::OnDeviceName(const char* name)
{
    // The controller passes a pointer into a temporary string, so the text is copied before the
    // work is posted.
    const std::string copy = name ? name : "";
    plat::RunOnUi(this, [this, copy] { m_pCombo->AddString(copy.c_str()); });
}

void CVideoPlayBackMngDlg::OnSearch()
{
    // The dates are checked before anything of the last search is given up.
    const auto date = [](const ui::DateBox* b) { return b->Year() * 10000 + b->Month() * 100 + b->Day(); };
    // Dates compare as plain numbers: 3 May 2024 becomes 20240503. Equal dates pass and search
    // that one day from 00:00:00 to 23:59:59.
    if (date(m_pEnd) < date(m_pBegin)) {
        ShowTipBox(this, LANG_KEY("Start time cannot be greater than end time", "TIPS"));
        return;
    }
    // The chooser position is used as the index into the controller's terminals; a position
    // outside that list gives a null handle.
    void* handle = PlaybackControl()->GetDeviceHandle(m_pCombo->GetCurSel());
    if (!handle) {
        RefuseWithoutTerminal();
        return;
    }
    // This has to come before SetSearch: StopPlayback goes to the stored terminal, which SetSearch
    // replaces with the newly chosen one.
    if (!m_pPicture->isHidden()) OnStop();  // a new search ends the playback shown
    _stRecFileQuery query{};
    query.stBeginTime = {uint16_t(m_pBegin->Year()), uint8_t(m_pBegin->Month()), uint8_t(m_pBegin->Day()), 0, 0, 0, 0};
    query.stEndTime = {uint16_t(m_pEnd->Year()), uint8_t(m_pEnd->Month()), uint8_t(m_pEnd->Day()), 0, 23, 59, 59};
    const unsigned generation = PlaybackControl()->SetSearch(query, handle);
    BeginQuery();  // after the controller's: what the older search still posts is dropped
    m_nSegments = 0;
    m_pager.pageCount = 0;
    m_pager.currentPage = 1;
    HideSegments();
    HidePager();
    ClearPageMarks();
    // The worker gets the controller and the generation but not the page, so it does not depend on
    // the dialog staying open.
    CVideoPlayBackMngControl* control = PlaybackControl();
    // If no worker starts, the controller has nothing to report for this search, so the failure is
    // shown from here.
    if (!plat::StartWorker("recording search", [control, generation] { SearchRecFileThreadProc(control, generation); }))
        RunTip(TIP_FAILED);
}

void CVideoPlayBackMngDlg::OnSearchStatus(int status) { PostStatus(status); }

void CVideoPlayBackMngDlg::OnSegmentCount(int count)
{
    PostToPage([this, count] {
        // The count must be stored before the buttons are shown, since ShowSegmentButtons compares
        // each place with it.
        m_nSegments = count;
        ApplyCount(count);  // page count, page 1, pager placed and numbered
        ShowSegmentButtons();
    });
}

void CVideoPlayBackMngDlg::OnSegmentText(int label, const char* text)
{
    const QString copy = AnsiToQString(text ? text : "");
    PostToPage([this, label, copy] {
        if (label < 0 || label >= kSegmentsPerPage) return;
        // Both times in full: the label's font shrinks until they fit its width.
        CColorStatic* l = SegmentLabel(label);
        // Each text starts again from the full-size font, so a short text after a long one is not
        // left small. With a label 304 wide the text may take 298 pixels; shrinking stops at 10
        // pixels even if it is still wider.
        QFont font = m_fonts[0];
        while (font.pixelSize() > 10 && QFontMetrics(font).horizontalAdvance(copy) > l->width() - 6)
            font.setPixelSize(font.pixelSize() - 1);
        l->setFont(font);
        l->setText(copy);
    });
}

// Blanks the old texts before asking for the new ones, so that the blanking cannot erase them.
// BuildSegmentPage also refills the controller's texts, which makes button k play the segment
// shown on this page; page 3 starts at segment 12.
void CVideoPlayBackMngDlg::LoadCurrentPage()
{
    HideSegments();
    ShowSegmentButtons();
    PlaybackControl()->BuildSegmentPage((m_pager.currentPage - 1) * kSegmentsPerPage);
}

void CVideoPlayBackMngDlg::ShowSegmentButtons()
{
    for (int k = 0; k < kSegmentsPerPage; ++k) {
        // With 8 segments, page 2 uses places 0 and 1 (segments 6 and 7); place 2 would be segment
        // 8 and stays hidden.
        const bool used = (m_pager.currentPage - 1) * kSegmentsPerPage + k < m_nSegments;
        if (PNGButton* b = Button(IDC_SEGMENT_FIRST + k)) b->setVisible(used);
        SegmentLabel(k)->setVisible(used);
    }
}

void CVideoPlayBackMngDlg::HideSegments()
{
    for (int k = 0; k < kSegmentsPerPage; ++k) {
        if (PNGButton* b = Button(IDC_SEGMENT_FIRST + k)) b->hide();
        // The text is cleared as well as hidden, so a label shown again before its new text
        // arrives does not carry an old time.
        SegmentLabel(k)->setText(QString());
        SegmentLabel(k)->hide();
    }
}

void CVideoPlayBackMngDlg::RefuseWithoutTerminal()
{
    ShowTipBox(this, LANG_KEY("Please select the device first", "TIPS"));
}

// ---- playing -------------------------------------------------------------------------------------

void CVideoPlayBackMngDlg::OnPlaySegment(int k)
{
    const int result = PlaybackControl()->PlaySegment(k);
    if (result == 2) RefuseWithoutTerminal();
    // Result 3, a place without a valid segment, leaves the page as it is without a message.
    if (result != 1) return;
    for (int i = 0; i < kSegmentsPerPage; ++i) {
        if (PNGButton* b = Button(IDC_SEGMENT_FIRST + i)) b->hide();
        // The labels are hidden with their texts kept, because OnStop shows them again without
        // asking the controller for the page.
        SegmentLabel(i)->hide();
    }
    HidePager();  // no paging under the picture
    m_pPicture->show();
    // This only selects the button for the bar; the bar itself appears with the next mouse move
    // over its band.
    m_bPauseShown = 1;
    m_bResumeShown = 0;
}

// Returns to the segment list whatever StopPlayback answers. The segment count and page number
// were not touched by playing, so the same page comes back.
void CVideoPlayBackMngDlg::OnStop()
{
    PlaybackControl()->StopPlayback();
    m_pPicture->hide();
    m_pPicture->ClearFrame();
    // With both flags at 0, mouseMoveEvent no longer brings up the bar.
    m_bPauseShown = m_bResumeShown = 0;
    ShowControlBar(false);
    KillTimer(TIMER_PLAYBACK);
    ShowSegmentButtons();
    LayoutPager(0, 0, width(), height());
}

void CVideoPlayBackMngDlg::OnCommand(int id, int)
{
    if (id >= IDC_SEGMENT_FIRST && id < IDC_SEGMENT_FIRST + kSegmentsPerPage) {
        OnPlaySegment(id - IDC_SEGMENT_FIRST);
        return;
    }
    switch (id) {
    case IDC_SEARCH:
        OnSearch();
        break;
    case IDC_STOP:
        OnStop();
        break;
    case IDC_PAUSE:
    case IDC_RESUME: {
        const bool pause = id == IDC_PAUSE;
        // Code 1 pauses and code 0 resumes. The flags and buttons change only after the request
        // has gone out.
        if (PlaybackControl()->ControlPlayback(pause ? 1 : 0, 0) == 2) return RefuseWithoutTerminal();
        m_bPauseShown = !pause;
        m_bResumeShown = pause;
        Button(IDC_PAUSE)->setVisible(!pause);
        Button(IDC_RESUME)->setVisible(pause);
        break;
    }
    case IDC_SLOWER:
    case IDC_FASTER: {
        const SpeedStep next = NextSpeedStep(m_nSpeed, id == IDC_FASTER);
        if (PlaybackControl()->ControlPlayback(next.code, next.value) == 2) return RefuseWithoutTerminal();
        // The step is kept only once the request was sent, so the next press starts from the last
        // step sent. Slower from 0 sends code 4 with value 2 and stores -2.
        m_nSpeed = next.step;
        break;
    }
    default:
        break;
    }
}

// ---- control bar ---------------------------------------------------------------------------------

QRect CVideoPlayBackMngDlg::ControlBand() const
{
    const double W = width(), H = height();
    // The band starts at 0.871 of the height, below the picture, which ends at 0.103 + 0.744 =
    // 0.847, so the picture does not cover it.
    return QRect(QPoint(Trunc(0.072 * W), Trunc(0.871 * H)), QPoint(Trunc(0.922 * W), Trunc(0.931 * H)));
}

void CVideoPlayBackMngDlg::mouseMoveEvent(QMouseEvent* e)
{
    if (!ControlBand().contains(e->position().toPoint()) || (!m_bPauseShown && !m_bResumeShown)) return;
    ShowControlBar(true);
    // The timer is restarted on each move, so the delay counts from the last one.
    KillTimer(TIMER_PLAYBACK);
    SetTimer(TIMER_PLAYBACK, kBarMs);
}

void CVideoPlayBackMngDlg::ShowControlBar(bool show)
{
    for (const BarButton& b : kBar) {
        PNGButton* button = Button(b.id);
        if (!button) continue;
        // Pause and resume follow their flags; the other buttons follow show alone.
        const bool visible = show && (b.id == IDC_PAUSE ? m_bPauseShown : b.id == IDC_RESUME ? m_bResumeShown : true);
        button->setVisible(visible);
        if (visible) button->raise();
    }
}

void CVideoPlayBackMngDlg::OnTimer(int id)
{
    if (id != TIMER_PLAYBACK) return;
    ShowControlBar(false);
    // The timer is stopped on its first tick, as the next mouse move sets it again.
    KillTimer(TIMER_PLAYBACK);
}

// ---- layout and painting -------------------------------------------------------------------------

void CVideoPlayBackMngDlg::OnSize(int w, int h)
{
    // The chooser is created after the date boxes, the search button and the picture, so once it
    // exists they can be placed too.
    if (!m_pCombo) return;
    const double W = w, H = h;
    const int left = Trunc(0.072 * W), top = Trunc(0.086 * H);
    m_pCombo->move(Trunc(0.072 * W + 44), Trunc(0.086 * H - 29));
    m_pSearch->MoveTo(Trunc(0.072 * W + 499), Trunc(0.086 * H - 29));
    m_pBegin->move(Trunc(0.072 * W + 289), top - 29);
    m_pEnd->move(Trunc(0.072 * W + 394), top - 29);
    static const double kColumns[3] = {0.104, 0.37, 0.636};
    for (int k = 0; k < kSegmentsPerPage; ++k) {
        // Three columns by two rows: place 4 gives c = 1 and g = 1, the middle of the lower row.
        const int c = k % 3, g = k / 3;
        if (PNGButton* b = Button(IDC_SEGMENT_FIRST + k))
            b->setGeometry(Trunc(kColumns[c] * W), Trunc((g == 0 ? 0.167 : 0.507) * H), 304, 207);
        // The steps of 0.266 and 0.34 reproduce the buttons' columns and rows. The label starts
        // 182 below the button's top and is 25 high, so it ends level with the button at 207.
        SegmentLabel(k)->setGeometry(Trunc(0.104 * W + c * 0.266 * W), Trunc(0.167 * H + g * 0.34 * H + 182), 304, 25);
    }
    for (const BarButton& b : kBar)
        if (PNGButton* button = Button(b.id))
            button->move(Trunc(0.072 * W + b.dx), Trunc(0.871 * H + b.dy));
    for (PNGStatic* tip : m_tips)
        if (tip) tip->move(Trunc(0.5 * W - 152), Trunc(0.5 * H - 74));
    m_pPicture->setGeometry(left, Trunc(0.103 * H), Trunc(0.848 * W), Trunc(0.744 * H));
    LayoutPager(0, 0, w, h);
}

void CVideoPlayBackMngDlg::OnPaint(QPainter& p)
{
    ui::PaintPageBackground(p, *this, 611, QColor(19, 60, 91));
    DrawGrid(p);
}

void CVideoPlayBackMngDlg::DrawGrid(QPainter& p)
{
    const int language = TSingleton<CLanguage>::GetInstance()->GetLanguageType();
    // For a language type outside 0 to 2 the captions are left out.
    if (language < 0 || language > 2) return;
    const double W = width(), H = height();
    const QFont font = plat::MakeFont("Arial", -16, 700);
    p.setFont(font);
    p.setPen(kLabelText);
    // drawText takes the baseline, so the ascent is added to positions that give the top of the
    // text.
    const int ascent = QFontMetrics(font).ascent();
    const int shift = language == 0 ? -15 : 0, second = language == 0 ? 192 : 194;
    p.drawText(Trunc(0.072 * W + shift), Trunc(0.086 * H - 23) + ascent,
               AnsiToQString(GetLangText(LANG_KEY("DEVICE", "VIDEO PLAYBACK"))));
    p.drawText(Trunc(0.072 * W + second), Trunc(0.086 * H - 23) + ascent,
               AnsiToQString(GetLangText(LANG_KEY("Time period search", "VIDEO PLAYBACK"))));
    p.drawText(Trunc(0.072 * W + 384), Trunc(0.086 * H - 25) + ascent, QStringLiteral("-"));
}
