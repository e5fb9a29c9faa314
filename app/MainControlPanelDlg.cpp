/*
 * Builds the navigation column from one table of buttons and runs it as an accordion. OnCommand
 * sorts a press by id: home and items post their page code to the panel, whose OnMessage leads it
 * to NavigatePage, while a group press flips that group's flag in m_bOpen and lets UpdateAccordion
 * move the group buttons and show or hide items. Setting a highlight does not clear the previous
 * one, so ResetHighlights has to come first. OnInitDialog must have bound the buttons before these
 * steps; PrepareBackground needs none of them.
 */
#include "app/MainControlPanelDlg.h"

#include <QPainter>

#include "app/PageTable.h"
#include "platform/text/Language.h"
#include "platform/win/Pictures.h"
#include "ui/MyDialog.h"
#include "ui/widgets/MyButton.h"

namespace {
constexpr const char* kSection = "Main Interface";
const QColor kGroupText(0, 191, 255);
const QColor kHighlightText(250, 240, 230);
constexpr int kGroupFace = 628;
constexpr int kItemFace = 241;
constexpr int kHomeId = 1013;
// Group n's button has the id kFirstGroupId + n - 1; moving, highlighting and the range test in
// OnCommand all count on the six ids being consecutive.
constexpr int kFirstGroupId = 1015;  // 1015 .. 1020

enum Kind { HOME, GROUP, ITEM };
struct NavButton {
    int id;
    const char* key;
    Kind kind;
    int group;  // 1..6 for groups and items
    int code;   // page code of home and items
    int y;      // position at creation
};

// Home, groups and items, top to bottom; items sit at x 31, home and groups at x 13.
const NavButton kButtons[] = {
    {1013, LANG_KEY("PART1", "Main Interface"), HOME, 0, PAGE_HOME, 5},
    {1015, LANG_KEY("PART3", "Main Interface"), GROUP, 1, 0, 48},
    {1036, LANG_KEY("DEVICE CENTERLINK", "Main Interface"), ITEM, 1, PAGE_DEVICE_CENTERLINK, 81},
    {1023, LANG_KEY("DEVICE INFO", "Main Interface"), ITEM, 1, PAGE_DEVICE_INFO, 108},
    {1021, LANG_KEY("ACCESS INFO", "Main Interface"), ITEM, 1, PAGE_ACCESS_INFO, 135},
    {1016, LANG_KEY("PART4", "Main Interface"), GROUP, 2, 0, 91},
    {1022, LANG_KEY("DEPARTMENT INFO", "Main Interface"), ITEM, 2, PAGE_DEPARTMENT, 124},
    {1024, LANG_KEY("PERSONNEL INFO", "Main Interface"), ITEM, 2, PAGE_PERSONNEL, 151},
    {1025, LANG_KEY("VISITOR INFO", "Main Interface"), ITEM, 2, PAGE_VISITOR, 178},
    {1017, LANG_KEY("PART5", "Main Interface"), GROUP, 3, 0, 134},
    {1026, LANG_KEY("OPEN RECORD", "Main Interface"), ITEM, 3, PAGE_OPEN_RECORD, 167},
    {1027, LANG_KEY("VISITOR RECORD", "Main Interface"), ITEM, 3, PAGE_VISITOR_RECORD, 194},
    {1028, LANG_KEY("SNAP RECORD", "Main Interface"), ITEM, 3, PAGE_SNAP_RECORD, 221},
    {1018, LANG_KEY("PART6", "Main Interface"), GROUP, 4, 0, 177},
    {1029, LANG_KEY("VIDEO REALTIME", "Main Interface"), ITEM, 4, PAGE_VIDEO_REALTIME, 210},
    {1030, LANG_KEY("VIDEO PLAYBACK", "Main Interface"), ITEM, 4, PAGE_VIDEO_PLAYBACK, 237},
    {1019, LANG_KEY("PART7", "Main Interface"), GROUP, 5, 0, 177},
    {1079, LANG_KEY("ATTENDANCE RULES", "Main Interface"), ITEM, 5, PAGE_ATT_RULES, 210},
    {1086, LANG_KEY("HOLIDAY", "Main Interface"), ITEM, 5, PAGE_ATT_HOLIDAY, 237},
    {1087, LANG_KEY("TIME PERIOD", "Main Interface"), ITEM, 5, PAGE_ATT_TIME_PERIOD, 264},
    {1088, LANG_KEY("SCHEDULE PERIOD", "Main Interface"), ITEM, 5, PAGE_ATT_SCHEDULE, 291},
    {1089, LANG_KEY("PERSONNEL SCHEDULE", "Main Interface"), ITEM, 5, PAGE_ATT_PERSON_SCHEDULE, 318},
    {1131, LANG_KEY("PERSONNEL OVERTIME", "Main Interface"), ITEM, 5, PAGE_ATT_OVERTIME, 345},
    {1129, LANG_KEY("PERSONNEL LEAVE", "Main Interface"), ITEM, 5, PAGE_ATT_LEAVE, 372},
    {1130, LANG_KEY("REPLENISHMENT", "Main Interface"), ITEM, 5, PAGE_ATT_SUPPLEMENT, 399},
    {1084, LANG_KEY("ATTENDANCE REPORT", "Main Interface"), ITEM, 5, PAGE_ATT_REPORT, 426},
    {1020, LANG_KEY("PART8", "Main Interface"), GROUP, 6, 0, 220},
    {1035, LANG_KEY("ACCOUNT INFO", "Main Interface"), ITEM, 6, PAGE_ACCOUNT, 253},
    {1038, LANG_KEY("SYSTEM PARAM", "Main Interface"), ITEM, 6, PAGE_SYSTEM_PARAM, 280},
    {1037, LANG_KEY("DATA CLEARANCE", "Main Interface"), ITEM, 6, PAGE_DATA_CLEARANCE, 307},
    {1034, LANG_KEY("SYSTEM LOG", "Main Interface"), ITEM, 6, PAGE_SYSTEM_LOG, 334},
};

// Accordion rows: the y of group buttons G1..G6 after opening or closing a group (-1: unchanged).
struct AccordionRow {
    int code;
    bool open;
    int y[CMainControlPanelDlg::kGroups];
};
// An open row also places the groups above, since another group may have been open before; a
// closed row moves only those below. An open group takes 27 pixels per item: the first group's
// three items push the second group from 91 to 172. Items keep their creation y, so an opened
// group's button must land 33 pixels above its first item in kButtons.
const AccordionRow kAccordion[] = {
    {300000, true, {48, 172, 215, -1, 258, 301}},  {300000, false, {-1, 91, 134, -1, 177, 220}},
    {400000, true, {48, 91, 215, -1, 258, 301}},   {400000, false, {-1, -1, 134, -1, 177, 220}},
    {500000, true, {48, 91, 134, -1, 258, 301}},   {500000, false, {-1, -1, -1, -1, 177, 220}},
    {600000, true, {48, 91, 134, 177, 274, 317}},  {600000, false, {-1, -1, -1, -1, 220, 263}},
    {700000, true, {48, 91, 134, -1, 177, 463}},   {700000, false, {-1, -1, -1, -1, -1, 220}},
    {800000, true, {48, 91, 134, -1, 177, 220}},   {800000, false, {-1, -1, -1, -1, -1, -1}},
};
const int kHomeRow[CMainControlPanelDlg::kGroups] = {48, 91, 134, -1, 177, 220};

}  // namespace

CMyButton* CMainControlPanelDlg::Button(int id) const { return Ctrl<CMyButton>(id); }

void CMainControlPanelDlg::OnInitDialog()
{
    for (const NavButton& b : kButtons) {
        auto* button = new CMyButton(this);
        Bind(b.id, button);
        const int x = b.kind == ITEM ? 31 : 13;
        const std::string text = GetLangText(b.key, kSection);
        if (b.kind == ITEM) {
            InitPageButton(button, text.c_str(), 15, kItemFace, false, 1.8);
        } else {
            button->SetTextAndFont(AnsiToQString(text), 17, 700, QString::fromUtf8("宋体"));
            button->SetTextColor(kGroupText, true);
            button->SetImage(kGroupFace);
        }
        button->MoveTo(x, b.y);
        // The fourth group's button is hidden, and the fifth is created in the same place at y
        // 177. Home has group 0, so it is shown.
        if (b.kind != ITEM) button->setVisible(b.group != 4);
    }
    Highlight(Button(kHomeId), true);
}

// Home and group buttons pass true and have their text recoloured; items pass false and keep their
// text colour, which is why ResetHighlights restores the text colour of the former only.
void CMainControlPanelDlg::Highlight(CMyButton* button, bool keepTextColour)
{
    if (!button) return;
    button->SetActiveLook(true);
    if (keepTextColour) button->SetTextColor(kHighlightText, false);
}

bool CMainControlPanelDlg::IsHighlighted(int id) const
{
    CMyButton* b = Button(id);
    return b && b->IsMarked();
}

void CMainControlPanelDlg::ResetHighlights(int flags)
{
    for (const NavButton& b : kButtons) {
        CMyButton* button = Button(b.id);
        // flags is a bit set, so one call can clear both sorts: items are skipped without
        // RESET_ITEMS, home and groups without RESET_GROUPS.
        if (b.kind == ITEM ? !(flags & RESET_ITEMS) : !(flags & RESET_GROUPS)) continue;
        button->SetActiveLook(false);
        if (b.kind != ITEM) button->SetTextColor(kGroupText, true);
    }
}

// The flag of the group itself is the caller's to set: this method only clears the flags of the
// other groups, or of all six for home.
void CMainControlPanelDlg::UpdateAccordion(int code, bool open)
{
    const int* ys = nullptr;
    int group = 0;  // the group whose items are shown (open) or hidden (closed)
    if (code == PAGE_HOME) {
        ys = kHomeRow;
        open = false;
    } else {
        for (const AccordionRow& row : kAccordion)
            if (row.code == code && row.open == open) ys = row.y;
        // A code without a row leaves here, before anything has been changed.
        if (!ys) return;
        // The hundred-thousands digit is the group number plus 2, so 700000 gives group 5.
        group = code / 100000 - 2;
    }

    for (int g = 0; g < kGroups; ++g)
        if (ys[g] >= 0) Button(kFirstGroupId + g)->move(13, ys[g]);
    for (const NavButton& b : kButtons) {
        if (b.kind != ITEM) continue;
        // Opening hides the items of the other groups; closing touches only the group's own items.
        if (code == PAGE_HOME || (open && b.group != group))
            Button(b.id)->hide();
        else if (b.group == group)
            Button(b.id)->setVisible(open);
    }
    if (code == PAGE_HOME) {
        for (bool& flag : m_bOpen) flag = false;
        Highlight(Button(kHomeId), true);
    } else if (open) {
        for (int g = 0; g < kGroups; ++g)
            if (g != group - 1) m_bOpen[g] = false;
        Highlight(Button(kFirstGroupId + group - 1), true);
    }
    update();
}

void CMainControlPanelDlg::OnCommand(int id, int code)
{
    if (id == kHomeId) {
        ResetHighlights(RESET_GROUPS | RESET_ITEMS);
        plat::PostMsg(this, WM_USER_NAVIGATE, PAGE_HOME);
        UpdateAccordion(PAGE_HOME);
        return;
    }
    if (id >= kFirstGroupId && id < kFirstGroupId + kGroups) {
        const int g = id - kFirstGroupId + 1;
        // Items keep their highlight, because a group press does not change the page shown.
        ResetHighlights(RESET_GROUPS);
        m_bOpen[g - 1] = !m_bOpen[g - 1];
        // Reverses the arithmetic in UpdateAccordion. Button 1017 is group 3 and gives 500000;
        // when its press turns m_bOpen[2] true, the items at y 167 to 221 appear and the fifth
        // group moves down to 258.
        UpdateAccordion(g * 100000 + 200000, m_bOpen[g - 1]);
        return;
    }
    for (const NavButton& b : kButtons) {
        if (b.id != id || b.kind != ITEM) continue;
        // Only the items are reset, so the group button above the pressed item stays highlighted.
        ResetHighlights(RESET_ITEMS);
        plat::PostMsg(this, WM_USER_NAVIGATE, b.code);
        Highlight(Button(b.id), false);
        return;
    }
}

void CMainControlPanelDlg::OnMessage(int msg, intptr_t wParam, intptr_t)
{
    if (msg == WM_USER_NAVIGATE) OnNavigatePage(static_cast<int>(wParam));
}

void CMainControlPanelDlg::OnNavigatePage(int code) { NavigatePage(code); }

void CMainControlPanelDlg::PrepareBackground(int w, int h)
{
    // Scaling is done once per size: an OnSize with the size prepared earlier returns here and
    // keeps the image.
    if (!m_background.isNull() && m_background.size() == QSize(w, h)) return;
    QImage bitmap = plat::Bitmap(613);
    // With no picture or an empty size the image becomes null, so OnPaint shows plain white and
    // the next call tries again.
    m_background = bitmap.isNull() || w <= 0 || h <= 0
                       ? QImage()
                       : bitmap.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void CMainControlPanelDlg::OnSize(int w, int h) { PrepareBackground(w, h); }

void CMainControlPanelDlg::OnPaint(QPainter& p)
{
    p.fillRect(rect(), Qt::white);
    if (!m_background.isNull()) p.drawImage(0, 0, m_background);
}
