/*
 * Builds a list page's child windows from its spec, keeps them at fractions of the client size and
 * turns their events into virtual calls for the derived page. OnInitDialog has to run first: until
 * it has created list 0, OnSize does nothing and SelectedRow answers -1. List 0 is described by
 * the spec itself and list i by moreLists[i - 1], an offset the column and filler lookups here
 * repeat.
 */
#include "attendance/kit/AttPageFrame.h"

#include <QPainter>

#include "attendance/db/AttDepartmentMng.h"
#include "ui/MessageBoxes.h"
#include "ui/widgets/ListCtrl.h"

namespace att {

AttPageFrame::AttPageFrame(const AttPageSpec& spec) : spec_(spec) {}

void AttPageFrame::OnInitDialog()
{
    list_ = new CMyListCtrl(this);
    Bind(spec_.listId, list_);
    StyleAttList(list_, spec_.columns, spec_.openColumns, [this](int row) { OnOpenListRow(0, row); }, spec_.look);
    lists_ = {list_};
    for (const AttMoreList& more : spec_.moreLists) {
        // The position this list is about to take in lists_, captured by value so that its
        // double-clicks carry the index List and ShowList use; the first extra list gets 1.
        const int i = static_cast<int>(lists_.size());
        auto* list = new CMyListCtrl(this);
        Bind(more.listId, list);
        StyleAttList(list, more.columns, more.openColumns, [this, i](int row) { OnOpenListRow(i, row); }, spec_.look);
        list->hide();
        lists_.push_back(list);
    }
    // The filler columns follow the lists' client widths, which change with the lists' scroll bars.
    for (int i = 0; i < ListCount(); ++i) {
        const int columns = static_cast<int>(i == 0 ? spec_.columns.size() : spec_.moreLists[i - 1].columns.size());
        const int minus = i == 0 ? spec_.fillerMinus : spec_.moreLists[i - 1].fillerMinus;
        if (minus >= 0) FollowFillerColumn(lists_[i], columns, minus);
    }
    connect(list_, &CMyListCtrl::RowSelected, this, [this](int row) { OnRowSelected(row); });
    buttons_.Create(this, spec_.buttons);
    InstallKeys();
    InitPage();
    // Sizes that came while list_ was null were ignored, so the layout is done once here, after
    // InitPage has made the controls LayoutPage places.
    if (width() > 0 && height() > 0) OnSize(width(), height());
}

void AttPageFrame::InstallKeys()
{
    FilterEnterEscapeKeys(this);
}

void AttPageFrame::OnSize(int w, int h)
{
    if (!list_) return;  // before the initialisation
    // Hidden lists are placed too, so ShowList has only the visibility and the filler left to set.
    for (CMyListCtrl* list : lists_)
        list->setGeometry(spec_.listX.Of(w), spec_.listY.Of(h), spec_.listW.Of(w), spec_.listH.Of(h));
    buttons_.Place(w, h);
    // Runs before the fillers are set, because a page may move its lists here and the fillers need
    // the final widths.
    LayoutPage(w, h);
    for (int i = 0; i < ListCount(); ++i) Filler(i);
}

void AttPageFrame::Filler(int i)
{
    const int columns = static_cast<int>(i == 0 ? spec_.columns.size() : spec_.moreLists[i - 1].columns.size());
    const int minus = i == 0 ? spec_.fillerMinus : spec_.moreLists[i - 1].fillerMinus;
    if (minus >= 0) SetFillerColumn(lists_[i], columns, minus);
}

CMyListCtrl* AttPageFrame::List(int i) const
{
    return i >= 0 && i < ListCount() ? lists_[i] : nullptr;
}

void AttPageFrame::ShowList(int i)
{
    if (i < 0 || i >= ListCount()) return;
    shown_ = i;
    for (int k = 0; k < ListCount(); ++k) lists_[k]->setVisible(k == i);
    Filler(i);  // at the width the list has now
}

void AttPageFrame::OnPaint(QPainter& p)
{
    PaintPageBackground(*this, p);
    PaintPage(p);
}

void AttPageFrame::OnCommand(int id, int code)
{
    if (const ui::ListButton* b = buttons_.Find(id)) OnAction(b->action, id);
}

void AttPageFrame::customEvent(QEvent* e)
{
    // The department cache's notices come as their own events.
    if (e->type() == CAttNoticeEvent::EventType()) {
        auto* n = static_cast<CAttNoticeEvent*>(e);
        OnMessage(static_cast<int>(n->msg), static_cast<intptr_t>(n->wParam), n->lParam);
        return;
    }
    plat::Window::customEvent(e);
}

int AttPageFrame::SelectedRow() const
{
    return list_ ? list_->m_nSelectedRow : -1;
}

void AttPageFrame::ClearSelection()
{
    if (list_) list_->SelectRow(-1);
}

void AttPageFrame::Message(LangKey key)
{
    ShowTipBox(this, key);
}

bool AttPageFrame::Confirm(LangKey key)
{
    return ShowQuestionBox(this, key) == plat::IDOK;
}

bool AttPageFrame::Confirm(const std::string& ansiText)
{
    return ShowQuestionBox(this, ansiText) == plat::IDOK;
}

int AttPageFrame::RunPopup(QWidget& popup)
{
    // Called without flags, setParent would turn the pop-up into a plain child widget inside the
    // page; its own flags keep it a window.
    popup.setParent(this, popup.windowFlags());
    return plat::DoModal(&popup);
}

}  // namespace att
