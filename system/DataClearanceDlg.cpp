/*
 * Turns the ticks of nine boxes into an array of flags and hands it to the clearance control,
 * which answers through a callback. The ticks live in m_nFlags: InitPage ties each box to its
 * slot, and code that changes a flag calls ShowForm afterwards to bring the boxes into line.
 * OnClear checks the ticks, puts up the waiting tip and starts the run; OnClearanceResult moves to
 * the UI thread, swaps the tips, announces the restart and calls the installed handler.
 */
#include "system/DataClearanceDlg.h"

#include <QPainter>

#include "platform/post/Post.h"
#include "store/DataBaseOperation.h"
#include "system/core/DataClearanceControl.h"
#include "ui/MessageBoxes.h"
#include "ui/PageParts.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

using ui::FormItem;
using ui::FormKind;

namespace {

constexpr int kFirstLabel = 9121;  // the label of box 9021 + n is 9121 + n
// The box labels take up 9121 to 9129 ("All" and eight kinds), so these two ids stay clear of
// them.
constexpr int kTipsLabel = 9131, kVersionLabel = 9132;
constexpr int kKinds = CDataClearanceControl::kKindCount;

// Made on first use, so a handler can be installed before a page exists. It is empty until then,
// which is why the result path tests it before the call.
std::function<void()>& RestartHandler()
{
    static auto& handler = *new std::function<void()>;  // never destroyed, not even by exit()
    return handler;
}

ui::FormSpec Spec()
{
    // The order must be the controller's, because position k links text, box and flag. "Person
    // info" has k = 3: box 9022 + 3 = 9025, label 9125, m_nFlags[4], and flags[3] in the call to
    // Start.
    const LangKey kinds[kKinds] = {
        LANG_KEY("First page statistic info", "DATA CLEARANCE"), LANG_KEY("Access info", "DATA CLEARANCE"),
        LANG_KEY("Group info", "DATA CLEARANCE"),                LANG_KEY("Person info", "DATA CLEARANCE"),
        LANG_KEY("Record info", "DATA CLEARANCE"),               LANG_KEY("Snap info", "DATA CLEARANCE"),
        LANG_KEY("Attandence info", "DATA CLEARANCE"),           LANG_KEY("Log info", "DATA CLEARANCE"),
    };
    ui::FormSpec s;
    s.labelText = QColor(255, 255, 255);
    s.background = QColor(19, 60, 91);
    s.items.push_back({.id = CDataClearanceDlg::IDC_CLEAR, .kind = FormKind::Button,
                       .text = LANG_KEY("Data clear", "DATA CLEARANCE")});
    s.items.push_back({.id = CDataClearanceDlg::IDC_ALL, .kind = FormKind::Check});
    s.items.push_back({.id = kFirstLabel, .rect = {0, 0, 40, 18}, .text = LANG_KEY("All", "DATA CLEARANCE")});
    for (int k = 0; k < kKinds; ++k) {
        s.items.push_back({.id = CDataClearanceDlg::IDC_FIRST_KIND + k, .kind = FormKind::Check});
        s.items.push_back({.id = kFirstLabel + 1 + k, .rect = {0, 0, 200, 18}, .text = kinds[k]});
    }
    s.items.push_back({.id = kTipsLabel, .kind = FormKind::Warning, .rect = {0, 0, 400, 18},
                       .text = LANG_KEY("Tips", "DATA CLEARANCE")});
    s.items.push_back({.id = kVersionLabel, .rect = {0, 0, 400, 18},
                       .text = LANG_KEY("Product name and version", "Main Interface")});
    return s;
}

}  // namespace

CDataClearanceDlg::CDataClearanceDlg() : ui::FormPage(Spec()) {}

void CDataClearanceDlg::SetRestartHandler(std::function<void()> handler) { RestartHandler() = std::move(handler); }

void CDataClearanceDlg::InitPage()
{
    // Relies on the nine box ids being consecutive from IDC_ALL, in the order of the flags.
    for (int i = 0; i < 9; ++i) BindSwitch(IDC_ALL + i, &m_nFlags[i]);
    CreateTipWindows();
    CDataClearanceControl::GetInstance()->SetResultCallback([this](int result) { OnClearanceResult(result); });
    ShowForm();
}

void CDataClearanceDlg::OnSize(int w, int h)
{
    // A place is a share of the page plus a pixel offset, cut to a whole number: 0.18 of a width
    // of 1000 plus 230 gives 410.
    auto at = [](double f, int extent, int px) { return plat::Trunc(f * extent + px); };
    if (auto* b = Ctrl<CMyButton>(IDC_CLEAR)) b->MoveTo(at(0.072, w, 0), at(0.086, h, -29));
    // Finds the label from the box id, so a box and its label move together, the label 25 pixels
    // to the right.
    auto place = [&](int box, int x, int y) {
        if (QWidget* c = Control(box)) c->move(x, y);
        if (QWidget* l = Control(box - IDC_ALL + kFirstLabel)) l->move(x + 25, y);
    };
    place(IDC_ALL, at(0.15, w, 0), at(0.2, h, 0));
    const double rows[4] = {0.28, 0.34, 0.4, 0.46};
    // Two kinds to a row: k / 2 picks the row and an odd k the right-hand column, so k = 5 lands
    // in the third row, 230 pixels in. The four row heights are enough for eight kinds; more would
    // need another entry.
    for (int k = 0; k < kKinds; ++k) place(IDC_FIRST_KIND + k, at(0.18, w, k % 2 ? 230 : 0), at(rows[k / 2], h, 0));
    if (QWidget* t = Control(kTipsLabel)) t->move(at(0.15, w, -5), at(0.55, h, -20));
    if (QWidget* v = Control(kVersionLabel)) v->move(at(0.074, w, 0), at(0.85, h, -20));
    for (auto* tip : m_tips)
        if (tip) tip->move(at(0.5, w, -52), at(0.5, h, -74));
}

void CDataClearanceDlg::PaintPage(QPainter& p)
{
    ui::PaintPageBackground(p, *this, 611, QColor(19, 60, 91));
    // The frame around the kinds, open at the top where the "All" box and its label stand.
    const int w = width(), h = height();
    // These figures depend on OnSize and must change with it. The top edge runs 9 pixels below the
    // "All" label's top, half its height of 18. On the right, 465 is the second column's 230, plus
    // 25 to the label, plus its width of 200, plus a margin of 10.
    const int left = plat::Trunc(0.15 * w - 10), top = plat::Trunc(0.2 * h + 9);
    const int right = plat::Trunc(0.18 * w + 465), bottom = plat::Trunc(0.55 * h);
    p.setPen(QPen(QColor(11, 37, 58), 2));
    p.drawLine(left, top, plat::Trunc(0.15 * w - 2), top);
    // The line resumes past the "All" label, which starts at 25 and is 40 wide, so it ends at 65;
    // 67 leaves 2 pixels.
    p.drawLine(plat::Trunc(0.15 * w + 67), top, right, top);
    p.drawLine(right, top, right, bottom);
    p.drawLine(left, bottom, right, bottom);
    p.drawLine(left, top, left, bottom);
}

void CDataClearanceDlg::OnToggled(int id)
{
    if (id != IDC_ALL) return;  // a kind's box changes only its own flag
    // Slot 0 is copied onto itself first, so its value holds for the whole loop. Unticking "All"
    // therefore clears the kinds as well.
    for (int& flag : m_nFlags) flag = m_nFlags[0];
    ShowForm();
}

void CDataClearanceDlg::OnButton(int id)
{
    if (id == IDC_CLEAR) OnClear();
}

void CDataClearanceDlg::OnClear()
{
    // Skips the "All" flag: what is cleared depends on the eight kinds alone, even if "All" is
    // still ticked after a kind was unticked.
    int* kinds = m_nFlags + 1;
    bool any = false;
    for (int k = 0; k < kKinds; ++k) any = any || kinds[k];
    if (!any) {
        ShowTipBox(this, LANG_KEY("Please check the information you want to delete first", "TIPS"));
        return;
    }
    // The database is asked only when groups are to go and persons are to stay. Ticking both
    // passes, since the persons are then deleted too.
    if (kinds[CDataClearanceControl::kGroup] && !kinds[CDataClearanceControl::kPerson] &&
        CDataBaseOperation::GetInstance()->IsAnyPersonInGroup() == 1) {
        ShowTipBox(this, LANG_KEY("There are people in this department,Please delete them first", "TIPS"));
        return;
    }
    CDataClearanceControl* control = CDataClearanceControl::GetInstance();
    if (control->IsRunning()) return;  // one clearance at a time; its tip is on screen
    // The array is a local copy, so Start must have taken what it needs from it by the time it
    // returns.
    int flags[kKinds];
    for (int k = 0; k < kKinds; ++k) flags[k] = kinds[k];
    // Goes up before Start, so that the HideTip(4) of a quick result cannot come ahead of it and
    // leave the tip standing.
    RunTip(4);
    if (!control->Start(flags)) {
        HideTip(4);
        RunTip(2);
        return;
    }
    // Reached only after a successful start; when Start refuses, the ticks stay for another try.
    for (int& flag : m_nFlags) flag = 0;
    ShowForm();
}

void CDataClearanceDlg::OnClearanceResult(int result)
{
    plat::RunOnUi(this, [this, result] {
        HideTip(4);
        // Any result other than 1 shows tip 2, the same one as a refused start. The restart
        // message follows in both cases.
        RunTip(result == 1 ? 1 : 2);
        // The stores are closed and the terminal link stopped: the program carries on only after a
        // new start, which makes the deleted tables again.
        ShowTipBox(this, LANG_KEY("The program will now restart to finish the data clearance", "TIPS"));
        // The first pair of parentheses fetches the handler, the last one calls it.
        if (RestartHandler()) RestartHandler()();
    });
}
