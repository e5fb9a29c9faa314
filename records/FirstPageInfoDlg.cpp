/*
 * Builds the home page in one of two fixed styles and keeps its clock, counters, department rows
 * and pass panels current. OnInitDialog creates the windows, registers the callbacks and then
 * starts the load worker, so that the load's results find a receiver. Data comes in through the
 * callbacks, which fill m_pending by way of Hand; Flush swaps that view into m_applying on the UI
 * thread and passes the changed parts to ShowPass, ShowCounters and ShowGroups. Both styles share
 * one set of label ids, so several ids mean different things depending on IsNeutral, and code that
 * writes such a label must check the style.
 */
#include "records/FirstPageInfoDlg.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/Fonts.h"
#include "platform/win/Log.h"
#include "platform/win/MainFrame.h"
#include "platform/win/Pictures.h"
#include "platform/win/Process.h"
#include "platform/win/Workers.h"
#include "store/Redundance.h"
#include "ui/ShowInfo.h"
#include "ui/core/ShowInfoModel.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ImageWnd.h"
#include "ui/widgets/PngButton.h"

namespace {

const char* const kSection = "FirstPage Info";
const QColor kValueText(65, 173, 236), kBody(19, 60, 91), kTitleBack(27, 79, 115), kHeadingBack(23, 96, 119);
const QColor kWhite(255, 255, 255);
constexpr int kExpandCollapsed = 674, kExpandExpanded = 673, kMarkerPicture = 726;
// Lower limit handed to SetShrinkToFit for the page's labels.
constexpr int kSmallestFont = 12;

// The static texts of the page by id, in creation order.
constexpr int kStaticIds[] = {1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032, 1033, 1034, 1035, 1036, 1037,
                              1038, 1039, 1040, 1041, 1042, 1043, 1044, 1045, 1046, 1047, 1048, 1049, 1050,
                              1051, 1052, 1053, 1054, 1055, 1056, 1057, 1058, 1064, 1065, 1066, 1067, 1068};

// "FPLabel%d" with 1..6 and 15..19.
const LangKey kCaptions[6] = {
    LANG_KEY("FPLabel1", "FirstPage Info"), LANG_KEY("FPLabel2", "FirstPage Info"), LANG_KEY("FPLabel3", "FirstPage Info"),
    LANG_KEY("FPLabel4", "FirstPage Info"), LANG_KEY("FPLabel5", "FirstPage Info"), LANG_KEY("FPLabel6", "FirstPage Info"),
};
// Column headings over the pass panels, for both styles. Index 2 is shown only while the
// temperature display is off; ShowTemperatureHeading replaces it otherwise.
const LangKey kHeadings[5] = {
    LANG_KEY("FPLabel15", "FirstPage Info"), LANG_KEY("FPLabel16", "FirstPage Info"),
    LANG_KEY("FPLabel17", "FirstPage Info"), LANG_KEY("FPLabel18", "FirstPage Info"),
    LANG_KEY("FPLabel19", "FirstPage Info"),
};
// Minimalistic captions of the newest pass: name, gender, department.
const LangKey kNewestCaptions[3] = {
    LANG_KEY("CSTFPTLabel1", "FirstPage Info"), LANG_KEY("CSTFPTLabel4", "FirstPage Info"),
    LANG_KEY("CSTFPTLabel3", "FirstPage Info"),
};

std::string Number(uint32_t v) { return std::to_string(v); }

// Abnormal temperature: the tens digit of the word is 1.
bool Abnormal(int word) { return word > 0 && (word / 10) % 10 == 1; }

}  // namespace

// The style is settled here, before a window exists, because OnInitDialog, OnSize and OnPaint
// branch on it. A stored 2 or more becomes 0 in m_dwFPInterface, while m_stSysParam keeps the
// stored number, so later code has to ask IsNeutral and not the settings row.
CFirstPageInfoDlg::CFirstPageInfoDlg()
{
    setAttribute(Qt::WA_OpaquePaintEvent);  // the background is painted whole
    CFirstPageInfoControl::GetInstance()->LoadSysParam(m_stSysParam);
    m_dwFPInterface = unsigned(m_stSysParam.dwFPInterface);
    if (m_dwFPInterface > 1) {
        plat::Log("home page: the stored page style %u is unknown; the neutral page is shown", m_dwFPInterface);
        m_dwFPInterface = 0;
    }
}

CFirstPageInfoDlg::~CFirstPageInfoDlg()
{
    // No callback may reach a page that is gone (the controller lives on).
    if (IsInitialised()) {
        // The callbacks capture this and are registered in OnInitDialog, so a page that was never
        // initialised has nothing to withdraw. The four setters mirror RegisterCallbacks; a
        // callback added there must be cleared here too.
        CFirstPageInfoControl* control = CFirstPageInfoControl::GetInstance();
        control->SetFPGroupPanelCallback(nullptr);
        control->SetFPStaInfoCallback(nullptr);
        control->SetFPPassPanelCallback(nullptr);
        control->SetFPGroupPageCallback(nullptr);
    }
}

// The order of the steps counts: labels are bound before InitLabels looks them up by id, the
// panels exist before OnSize places them, and the callbacks stand before the load worker runs.
void CFirstPageInfoDlg::OnInitDialog()
{
    SetOwner(this);
    // A label's index is its position in kStaticIds, not its id minus 1025: the ids jump from 1058
    // to 1064, so index 33 is 1058 and index 34 is 1064.
    for (size_t i = 0; i < std::size(kStaticIds); ++i) Bind(kStaticIds[i], Label(int(i)));
    const int type = IsNeutral() ? ROW_PASS_PANEL_A : ROW_PASS_PANEL_B;
    for (int i = 0; i < PanelCount(); ++i) {
        m_panels[i] = new CShowInfo(i, type);
        m_panels[i]->Create(this);
        m_panels[i]->show();
    }
    if (IsNeutral()) {
        for (PNGStatic*& marker : m_markers) {
            marker = new PNGStatic;
            // The loop variable is a reference to the member, so a marker that can't be created
            // leaves a null entry in m_markers. OnSize and ShowPass test for it and the page works
            // without that marker.
            if (!marker->Create(0, 0, this, IDC_MARKER, kMarkerPicture)) {
                delete marker;
                marker = nullptr;
                continue;
            }
            marker->hide();
        }
        // Only the neutral style shows departments, so only it needs the three-second rotation.
        SetTimer(TIMER_PANEL_PAGING, 3000);
    } else {
        // Stays hidden until ShowPass gets a pass with a picture for slot 0.
        m_pLargePicture = new CImageWnd(0, this);
        m_pLargePicture->hide();
        // The labels are created from one table in both styles; these are the ones that only the
        // neutral layout places. Ids such as 1036 to 1040 stay visible because this style uses
        // them for its headings.
        for (int id : {1026, 1027, 1058, 1041, 1042, 1043, 1064, 1065, 1066, 1067, 1068, 1050, 1051, 1052, 1053, 1054,
                       1055, 1056, 1057})
            Control(id)->hide();
    }
    InitLabels();
    m_pExpand = new PNGButton;
    // The same picture serves for the four button states. If creation fails the pointer goes back
    // to null, which OnSize and OnCommand check, and the page simply has no expand button.
    if (m_pExpand->Create(5, 0, this, IDC_EXPAND, kExpandCollapsed, kExpandCollapsed, kExpandCollapsed, kExpandCollapsed)) {
        Bind(IDC_EXPAND, m_pExpand);
        m_pExpand->show();
    } else {
        delete m_pExpand;
        m_pExpand = nullptr;
    }
    // Fills the clock now; otherwise its labels would stay empty until the first timer tick a
    // second later.
    ShowClock();
    RegisterCallbacks();
    CFirstPageInfoControl* control = CFirstPageInfoControl::GetInstance();
    // The worker captures the controller alone, not the page. What it loads comes back through the
    // callbacks registered just above.
    if (!plat::StartWorker("home-page statistics load", [control] { CFirstPageInfoControl::LoadThreadProc(control); }))
        plat::Log("home page: the statistics could not be loaded (no worker)");
    SetTimer(TIMER_CLOCK, 1000);
    SetTimer(TIMER_HOURLY_RESET, 3600 * 1000);
    // A size event that came before the panels existed was ignored by OnSize, so the layout is
    // done here for the size the window already has.
    if (width() > 0 && height() > 0) OnSize(width(), height());
}

// Sets fonts, colours and fixed texts by id range. The ranges differ by style: 1036 to 1040 are
// department names on the neutral page but column headings on the minimalistic one, and 1033 to
// 1035 caption either the visitor counters or the newest pass.
void CFirstPageInfoDlg::InitLabels()
{
    const QSize display = plat::DisplaySize();
    // Displays exactly 1366 pixels wide get the smaller size for titles and captions; the value
    // and clock fonts stay the same.
    const int small = display.width() == 1366 ? -14 : -20;
    m_fonts[0] = plat::MakeFont("Arial", small, 700);           // titles and captions
    m_fonts[1] = plat::MakeFont("Arial", -24, 700);             // values
    m_fonts[2] = plat::MakeFont("Arial", -20, 700);             // the minimalistic title and headings
    const QFont clockFont = plat::MakeFont("Arial", -62, 700), dateFont = plat::MakeFont("Arial", -42, 700);
    // Expects the id to be bound already, since it uses the label without a null check.
    auto look = [this](int id, const QFont& font, QColor text, QColor back) {
        auto* l = Ctrl<CColorStatic>(id);
        l->setFont(font);
        l->SetColors(text, back);
        l->setAlignment(Qt::AlignCenter);
        l->SetShrinkToFit(kSmallestFont);  // the panels shrink with the window; their texts follow
    };
    look(1028, clockFont, kValueText, kBody);
    look(1029, dateFont, kValueText, kBody);
    if (IsNeutral()) {
        for (int id : {1025, 1026, 1027, 1058}) look(id, m_fonts[0], kWhite, kTitleBack);
        for (int id = 1030; id <= 1043; ++id) look(id, m_fonts[0], kWhite, kBody);
        for (int id = 1064; id <= 1068; ++id) look(id, m_fonts[0], kWhite, kHeadingBack);
        // Fourteen values in one range: the six counters 1044 to 1049, then the eight department
        // counts 1050 to 1057.
        for (int id = 1044; id <= 1057; ++id) look(id, m_fonts[1], kValueText, kBody);
        SetText(1025, GetLangText(LANG_KEY("FPTitle1", "FirstPage Info")));
        SetText(1026, GetLangText(LANG_KEY("FPTitle2", "FirstPage Info")));
        SetText(1027, GetLangText(LANG_KEY("FPTitle3", "FirstPage Info")));
        SetText(1058, GetLangText(LANG_KEY("FPTitle7", "FirstPage Info")));
        for (int i = 0; i < 6; ++i) SetText(1030 + i, GetLangText(kCaptions[i]));
        for (int i = 0; i < 5; ++i) SetText(1064 + i, GetLangText(kHeadings[i]));
    } else {
        look(1025, m_fonts[2], kWhite, kTitleBack);
        for (int id = 1036; id <= 1040; ++id) look(id, m_fonts[2], kWhite, kHeadingBack);
        for (int id = 1030; id <= 1032; ++id) look(id, m_fonts[0], kWhite, kBody);
        for (int id = 1033; id <= 1035; ++id) look(id, m_fonts[1], kWhite, kBody);
        for (int id = 1044; id <= 1049; ++id) look(id, m_fonts[1], kValueText, kBody);
        SetText(1025, GetLangText(LANG_KEY("CSTFPTitle1", "FirstPage Info")));
        // Only the first three captions are used here; the ids of the other three take the newest
        // pass's captions in the next loop.
        for (int i = 0; i < 3; ++i) SetText(1030 + i, GetLangText(kCaptions[i]));
        for (int i = 0; i < 3; ++i) SetText(1033 + i, GetLangText(kNewestCaptions[i]));
        for (int i = 0; i < 5; ++i) SetText(1036 + i, GetLangText(kHeadings[i]));
    }
    // Has to come last: both branches have just written kHeadings[2] into the third heading, and
    // this call replaces it when the temperature display is on.
    ShowTemperatureHeading();
}

void CFirstPageInfoDlg::ShowTemperatureHeading()
{
    // The third heading is the first heading id plus 2: 1064 + 2 = 1066 on the neutral page, 1036
    // + 2 = 1038 on the minimalistic one.
    const int id = IsNeutral() ? 1066 : 1038;
    SetText(id, m_stSysParam.dwbTEnable != 0 ? GetLangText(LANG_KEY("Temperature", "FirstPage Info"))
                                             : GetLangText(kHeadings[2]));
}

void CFirstPageInfoDlg::SetText(int id, const std::string& ansi)
{
    // Takes ANSI text, whereas Text returns UTF-8, so the two can't be compared directly for
    // non-ASCII texts. An id without a label is ignored.
    if (auto* l = Ctrl<CColorStatic>(id)) l->setText(AnsiToQString(ansi));
}

std::string CFirstPageInfoDlg::Text(int id) const
{
    auto* l = Ctrl<CColorStatic>(id);
    return l ? l->text().toStdString() : std::string();
}

// ---- layout and painting ----------------------------------------------------------------------------

void CFirstPageInfoDlg::Place(int id, double x, double y, double w, double h)
{
    // Position and size are cut to whole pixels separately: at a width of 1920, x = 0.066 * 1920 =
    // 126.72 becomes 126. Ids that aren't bound are skipped.
    if (QWidget* c = Control(id)) c->setGeometry(plat::Trunc(x), plat::Trunc(y), plat::Trunc(w), plat::Trunc(h));
}

// Coordinates are fractions of the window size, with a few fixed pixel offsets. The fractions for
// panels, headings and marks are repeated in OnPaint and Flush, so a change here usually needs one
// there.
void CFirstPageInfoDlg::OnSize(int w, int h)
{
    // A size event can arrive before OnInitDialog has made the panels; OnInitDialog calls this
    // again at its end.
    if (!m_panels[0]) return;
    const double W = w, H = h;
    if (IsNeutral()) {
        Place(1025, 0.066 * W, 0.029 * H, 0.103 * W, 0.035 * H);
        Place(1026, 0.066 * W, 0.283 * H, 0.103 * W, 0.035 * H);
        Place(1027, 0.066 * W, 0.56 * H, 0.103 * W, 0.035 * H);
        Place(1058, 0.513 * W, 0.234 * H, 0.078 * W, 0.035 * H);
        // Caption and value columns are both moved 20 pixels left, so they keep their distance. At
        // W = 1920 the first caption runs from 114 to 261 and its value starts at 266.
        const double cx[3] = {0.07 * W - 20, 0.204 * W - 20, 0.326 * W - 20};
        const double vx[3] = {0.149 * W - 20, 0.283 * W - 20, 0.405 * W - 20};
        for (int i = 0; i < 3; ++i) {
            Place(1030 + i, cx[i], 0.206 * H, 0.077 * W, 0.035 * H);
            Place(1033 + i, cx[i], 0.485 * H, 0.077 * W, 0.035 * H);
            Place(1044 + i, vx[i], 0.206 * H, 0.04 * W, 0.035 * H);
            Place(1047 + i, vx[i], 0.485 * H, 0.04 * W, 0.035 * H);
        }
        const double gx[4] = {0.08 * W, 0.173 * W, 0.267 * W, 0.355 * W};
        // Department i has its name in 1036 + i and its count in 1050 + i, four to a row.
        // Department 5 is thus 1041 and 1055, second column of the second row, the numbering that
        // ShowGroups relies on.
        for (int i = 0; i < 4; ++i) {
            Place(1036 + i, gx[i], 0.68 * H, 0.076 * W, 0.035 * H);
            Place(1040 + i, gx[i], 0.829 * H, 0.076 * W, 0.035 * H);
            Place(1050 + i, gx[i], 0.715 * H, 0.076 * W, 0.035 * H);
            Place(1054 + i, gx[i], 0.864 * H, 0.076 * W, 0.035 * H);
        }
        const double hx[5] = {0.502, 0.603, 0.665, 0.745, 0.819}, hw[5] = {0.096, 0.057, 0.076, 0.069, 0.121};
        for (int i = 0; i < 5; ++i) Place(1064 + i, hx[i] * W, 0.304 * H, hw[i] * W, 0.029 * H);
        // my holds the vertical centres of the panels: 0.336 plus half the height 0.123 gives
        // about 0.397. The 60-pixel marker is therefore shifted up by 30, and its right edge ends
        // 5 pixels before the panel.
        const double py[4] = {0.336, 0.478, 0.625, 0.776}, my[4] = {0.397, 0.539, 0.686, 0.837};
        for (int i = 0; i < 4; ++i) {
            m_panels[i]->MoveWindow(plat::Trunc(0.5 * W), plat::Trunc(py[i] * H), plat::Trunc(0.44 * W), plat::Trunc(0.123 * H));
            m_panels[i]->show();
            if (m_markers[i]) m_markers[i]->setGeometry(plat::Trunc(0.5 * W - 65), plat::Trunc(my[i] * H - 30), 60, 60);
        }
        Place(IDC_CLOCK_TIME, 0.5 * W, 0.05 * H, 0.295 * W, 0.079 * H);
        Place(IDC_CLOCK_DATE, 0.5 * W, 0.129 * H, 0.295 * W, 0.074 * H);
    } else {
        Place(1025, 0.613 * W, 0.513 * H, 0.077 * W, 0.034 * H);
        // The caption at 0.6 W is 95 pixels wide and its value starts 100 pixels along, so the gap
        // stays 5 pixels whatever the window width.
        const double cx[3] = {0.595, 0.706, 0.817}, vx[3] = {0.674, 0.785, 0.896}, ry[3] = {0.63, 0.722, 0.814};
        for (int i = 0; i < 3; ++i) {
            Place(1030 + i, cx[i] * W, 0.405 * H, 0.076 * W, 0.035 * H);
            Place(1044 + i, vx[i] * W, 0.405 * H, 0.04 * W, 0.035 * H);
            Place(1033 + i, 0.6 * W, ry[i] * H, 95, 0.035 * H);
            Place(1047 + i, 0.6 * W + 100, ry[i] * H, 0.1 * W, 0.035 * H);
        }
        // The last heading ends at 0.416 + 0.157 = 0.573, which is also the right edge of the
        // panels (0.058 + 0.515) and of the separators in OnPaint.
        const double hx[5] = {0.058, 0.176, 0.246, 0.344, 0.416}, hw[5] = {0.112, 0.064, 0.093, 0.066, 0.157};
        for (int i = 0; i < 5; ++i) Place(1036 + i, hx[i] * W, 0.046 * H, hw[i] * W, 0.037 * H);
        for (int i = 0; i < 5; ++i) {
            m_panels[i]->MoveWindow(plat::Trunc(0.058 * W), plat::Trunc((0.105 + i * 0.165) * H), plat::Trunc(0.515 * W),
                                    plat::Trunc(0.142 * H));
            m_panels[i]->show();
        }
        m_pLargePicture->setGeometry(plat::Trunc(0.8 * W), plat::Trunc(0.63 * H), plat::Trunc(0.104 * W),
                                     plat::Trunc(0.219 * H));
        Place(IDC_CLOCK_TIME, 0.71 * W, 0.061 * H, 0.245 * W, 0.076 * H);
        Place(IDC_CLOCK_DATE, 0.71 * W, 0.134 * H, 0.245 * W, 0.074 * H);
    }
    if (m_pExpand) m_pExpand->setGeometry(5, plat::Trunc(0.5 * H), 20, 23);
}

int CFirstPageInfoDlg::PageMarks() const
{
    // Eight departments make a page, rounded up: 17 give (17 + 7) / 8 = 3 marks and 0 give none.
    // With 81 or more the result stays at kMaxPageMarks.
    return std::min((m_nGroupCount + 7) / 8, kMaxPageMarks);
}

// The page number counts from 0. Pages from the tenth on share the last mark, so page 12 yields 9.
// The number of departments isn't consulted; a page past the last mark highlights none.
int CFirstPageInfoDlg::CurrentMark() const { return std::clamp(m_nGroupPage, 0, kMaxPageMarks - 1); }

void CFirstPageInfoDlg::OnPaint(QPainter& p)
{
    const int w = width(), h = height();
    // The window is marked opaque, so Qt doesn't clear it beforehand. This fill covers it even
    // when the background picture can't be loaded.
    p.fillRect(rect(), kWhite);
    const QImage background = plat::Bitmap(IsNeutral() ? 618 : 617);
    if (!background.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), background);
    }
    if (IsNeutral()) {
        // One mark a department page, 20 px apart, centred on 0.258 W; the current one wider and white.
        const int marks = PageMarks(), current = CurrentMark();
        const double y = 0.899 * h + 15, centre = 0.258 * w, first = centre - (marks - 1) * 10.0;
        for (int i = 0; i < marks; ++i) {
            const bool now = i == current;
            p.setPen(QPen(now ? kWhite : QColor(147, 147, 147), now ? 7 : 5));
            const double x = first + i * 20.0;
            p.drawLine(QPointF(x - 5, y), QPointF(x + 5, y));
        }
    } else {
        p.setPen(QPen(QColor(11, 37, 58), 3));
        // Four separators for five panels, each within the gap between two. Panel 0 ends at 0.105
        // + 0.142 = 0.247 and panel 1 starts at 0.270; the first line is at 0.257.
        for (int i = 0; i < 4; ++i) {
            const double y = 0.257 * h + i * 0.165 * h;
            p.drawLine(QPointF(0.058 * w, y), QPointF(0.573 * w, y));
        }
    }
}

// ---- commands and timers ----------------------------------------------------------------------------

void CFirstPageInfoDlg::OnCommand(int id, int)
{
    if (id != IDC_EXPAND) return;
    m_bExpanded = !m_bExpanded;
    const int picture = m_bExpanded ? kExpandExpanded : kExpandCollapsed;
    if (m_pExpand) m_pExpand->SetImages(picture, picture, picture, picture);
    // The main window is told first and the controller is asked to refresh the pass panels
    // afterwards, so the request follows the change of size.
    if (g_pMainDlg) g_pMainDlg->ExpandHomePage(m_bExpanded);
    CFirstPageInfoControl::GetInstance()->RefreshPassPanels();
    update();
}

void CFirstPageInfoDlg::OnTimer(int id)
{
    switch (id) {
    case TIMER_CLOCK:
        ShowClock();
        break;
    case TIMER_PANEL_PAGING: {
        // One rotation at a time: a tick while the last still waits for the controller is skipped.
        if (m_bRotating.exchange(true)) break;
        CFirstPageInfoControl* control = CFirstPageInfoControl::GetInstance();
        // The worker lowers the flag itself once the page change has returned; until then further
        // ticks start nothing.
        std::atomic<bool>* rotating = &m_bRotating;
        // If no worker starts, nothing else would lower the flag and the rotation would stop for
        // good, so the failure branch resets it.
        if (!plat::StartWorker("home-page department page", [control, rotating] {
                CFirstPageInfoControl::GroupPageThreadProc(control);
                rotating->store(false);
            }))
            m_bRotating = false;
        break;
    }
    case TIMER_HOURLY_RESET:
        // Goes out once an hour, counted from the moment the page was built, and so at other hours
        // than midnight too. This method doesn't check the time.
        CFirstPageInfoControl::GetInstance()->ResetAtMidnight();
        break;
    default:
        break;
    }
}

void CFirstPageInfoDlg::ShowClock()
{
    // One reading of the time serves both labels, so the time and the date can't come from
    // different sides of midnight. Values are padded with zeros: 9:05:03 is shown as 09:05:03.
    const store::LocalTime now = store::Now();
    char time[16], date[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    std::snprintf(date, sizeof date, "%04d/%02d/%02d", now.year, now.month, now.day);
    SetText(IDC_CLOCK_TIME, time);
    SetText(IDC_CLOCK_DATE, date);
}

void CFirstPageInfoDlg::ApplySysParam(const _stSysParam& param)
{
    // Fields are copied one by one so that dwFPInterface is left out: the windows were built for
    // the current style and can't change to another.
    m_stSysParam.dwLanguage = param.dwLanguage;
    m_stSysParam.dwIDCardReader = param.dwIDCardReader;
    m_stSysParam.dwbTEnable = param.dwbTEnable;
    // Before initialisation storing the values is enough, because InitLabels reads them when it
    // sets the third heading.
    if (!IsInitialised()) return;
    ShowTemperatureHeading();
    // The second texts of the panels follow the heading at once.
    CFirstPageInfoControl::GetInstance()->RefreshPassPanels();
}

// ---- view callbacks -----------------------------------------------------------------------------------

void CFirstPageInfoDlg::RegisterCallbacks()
{
    CFirstPageInfoControl* control = CFirstPageInfoControl::GetInstance();
    // Dropped in the minimalistic style, where ShowGroups would write department names over the
    // column headings 1036 to 1040.
    control->SetFPGroupPanelCallback([this](const _stFPGroupPanel& panel) {
        if (!IsNeutral()) return;
        Hand([&](View& v) {
            v.groups = panel;
            v.groupsDirty = true;
        });
    });
    control->SetFPStaInfoCallback([this](const _stFPStaInfo& counters) {
        Hand([&](View& v) {
            v.counters = counters;
            v.countersDirty = true;
        });
    });
    control->SetFPPassPanelCallback(
        [this](int slot, const _stRecordItem& record, const char* picture, int accessType, const char* text) {
            // The slot indexes v.passes and later m_panels, so it is limited to the panels of this
            // style: 0 to 3 neutral, 0 to 4 minimalistic.
            if (slot < 0 || slot >= PanelCount()) return;
            Hand([&](View& v) {
                View::Pass& pass = v.passes[slot];
                pass.record = record;
                // The picture pointer comes without a length; the record's dwImageSize1 supplies
                // it. A missing, empty or oversized picture also sets the copied size to 0, so
                // that ShowPass, which tests only the size, never announces bytes that aren't
                // held.
                const uint32_t size = record.dwImageSize1;
                if (picture && size > 0 && size <= uint32_t(rowview::kMaxPicture)) {
                    pass.picture.assign(picture, size);
                } else {
                    pass.picture.clear();
                    pass.record.dwImageSize1 = 0;
                }
                pass.accessType = accessType;
                pass.text = text ? FieldText(text, 64) : std::string();
                pass.dirty = true;
            });
        });
    control->SetFPGroupPageCallback([this](int page, int count) {
        if (!IsNeutral()) return;
        Hand([&](View& v) {
            v.groupPage = page;
            v.groupCount = count;
            v.pageDirty = true;
        });
    });
}

// Any thread: the copy goes into the pending view; one flush is posted when none is on its way.
template <class Fill>
void CFirstPageInfoDlg::Hand(Fill fill)
{
    {
        // The fill functions capture the callback's arguments by reference. That works because
        // they run here, before Hand returns, and copy what they need into m_pending.
        std::lock_guard<std::mutex> lock(m_viewLock);
        fill(m_pending);
        // The flush already on its way will pick up this change as well, so a later value for the
        // same part simply replaces the earlier one.
        if (m_bFlushPosted) return;
        m_bFlushPosted = true;
    }
    // Called after the lock is released, since Flush takes the same lock.
    plat::RunOnUi(this, [this] { Flush(); });
}

void CFirstPageInfoDlg::Flush()
{
    // Too soon after the last flush, this one comes back for the rest of the gap: after 30 ms it
    // waits 70 more. m_bFlushPosted stays set meanwhile, so Hand adds no second flush.
    if (m_lastFlush.isValid() && m_lastFlush.elapsed() < kMinFlushGapMs) {
        QTimer::singleShot(int(kMinFlushGapMs - m_lastFlush.elapsed()), this, [this] { Flush(); });
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_viewLock);
        // The lock is held for the swap only, not while widgets are updated. m_applying had its
        // flags lowered at the end of the previous flush, so callbacks continue with a view in
        // which nothing is marked.
        std::swap(m_pending, m_applying);
        // Lowered under the same lock as the swap: a change handed over later goes into the new
        // m_pending and posts its own flush.
        m_bFlushPosted = false;
    }
    m_lastFlush.start();
    ++m_nViewUpdates;
    View& v = m_applying;
    for (int i = 0; i < PanelCount(); ++i) {
        if (!v.passes[i].dirty) continue;
        ShowPass(i, v.passes[i]);
        v.passes[i].dirty = false;
    }
    if (v.countersDirty) ShowCounters(v.counters);
    if (v.groupsDirty) ShowGroups(v.groups);
    if (v.pageDirty) {
        m_nGroupPage = v.groupPage;
        m_nGroupCount = v.groupCount;
        // Repaints just the strip with the page marks. They are drawn at 0.899 of the height plus
        // 15, the middle of the 20 pixels that start at plus 5.
        update(QRect(plat::Trunc(0.08 * width()), plat::Trunc(0.899 * height() + 5), plat::Trunc(0.351 * width()) + 1,
                     20));
    }
    // Must be lowered before the next swap. Otherwise these old copies would return to m_pending
    // still marked and be shown again over newer ones.
    v.countersDirty = v.groupsDirty = v.pageDirty = false;
}

void CFirstPageInfoDlg::ShowCounters(const _stFPStaInfo& s)
{
    SetText(1044, Number(s.dwIPAP));
    SetText(1045, Number(s.dwIPEP));
    SetText(1046, Number(s.dwIPLP));
    // In the minimalistic style 1047 to 1049 hold the newest pass's name, gender and department,
    // which the visitor counters would overwrite.
    if (!IsNeutral()) return;
    SetText(1047, Number(s.dwVAP));
    SetText(1048, Number(s.dwVEP));
    SetText(1049, Number(s.dwVLP));
}

void CFirstPageInfoDlg::ShowGroups(const _stFPGroupPanel& g)
{
    // Writes the eight places on each update, so names from the previous department page don't
    // remain.
    for (int i = 0; i < 8; ++i) {
        SetText(1036 + i, FieldText(g.szGroupName[i], sizeof g.szGroupName[i]));
        SetText(1050 + i, Number(g.dwCount[i]));
    }
}

void CFirstPageInfoDlg::ShowPass(int slot, const View::Pass& pass)
{
    const _stRecordItem& r = pass.record;
    const _stPersonItem& person = r.stPersonItem;
    const bool hasPicture = r.dwImageSize1 > 0;
    const bool temperatureOn = m_stSysParam.dwbTEnable != 0;
    // Slot 0 feeds the newest-pass block of the minimalistic page in addition to its own panel.
    if (!IsNeutral() && slot == 0) {
        SetText(1047, FieldText(person.szName, sizeof person.szName));
        // Gender 0 gives the male text and other values the female one.
        SetText(1048, GetLangText(person.dwGender == 0 ? LANG_KEY("Male", "FirstPage Info")
                                                       : LANG_KEY("Female", "FirstPage Info")));
        // The block shows the handed-over text even with the temperature on, when the panel's
        // second text is the temperature instead.
        SetText(1049, pass.text);
        if (hasPicture && m_pLargePicture) {
            m_pLargePicture->SetPicture(pass.picture.data(), int(pass.picture.size()));
            m_pLargePicture->show();
        }
    }
    _stPassPanel panel{};
    CopyToField(panel.szName, sizeof panel.szName, FieldText(person.szName, sizeof person.szName));
    std::string second;
    // The second text is either the handed-over text or the temperature. With the display on, a
    // temperature that is 0 or can't be turned into text leaves it empty.
    if (!temperatureOn) second = pass.text;
    else if (r.dwTemperature > 0 && (!IsNeutral() || hasPicture))
        second = rowview::TemperatureText(r.dwTemperature).value_or("");
    CopyToField(panel.szText, sizeof panel.szText, second);
    panel.nAccessType = pass.accessType;
    panel.stTime = r.stCreateTime;
    panel.nPicLen = int(r.dwImageSize1);
    panel.nPicLen2 = int(r.dwImageSize2);
    // Set for each pass, so a marker left by the slot's previous pass is hidden again. A word of
    // 3712 gives 371 and then tens digit 1, which shows the marker; 3702 gives 0 and hides it.
    if (IsNeutral() && m_markers[slot])
        m_markers[slot]->setVisible(temperatureOn && hasPicture && Abnormal(r.dwTemperature));
    CShowInfo* row = m_panels[slot];
    // A pass without a picture hides its panel, so the slot doesn't keep showing the person
    // before.
    if (!hasPicture) {
        row->hide();
        return;
    }
    row->ShowPassPanel(&panel, pass.picture.data());
    row->show();
}
