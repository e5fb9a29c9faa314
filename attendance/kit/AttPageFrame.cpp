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
    StyleAttList(list_, spec_.columns, spec_.openColumns, [this](int row) { OnOpenRow(row); }, spec_.look);
    if (spec_.fillerMinus >= 0) FollowFillerColumn(list_, static_cast<int>(spec_.columns.size()), spec_.fillerMinus);
    buttons_.Create(this, spec_.buttons);
    InstallKeys();
    InitPage();
    if (width() > 0 && height() > 0) OnSize(width(), height());
}

void AttPageFrame::InstallKeys()
{
    FilterEnterEscapeKeys(this);
}

void AttPageFrame::OnSize(int w, int h)
{
    if (!list_) return;  // before the initialisation
    list_->setGeometry(spec_.listX.Of(w), spec_.listY.Of(h), spec_.listW.Of(w), spec_.listH.Of(h));
    buttons_.Place(w, h);
    LayoutPage(w, h);
}

void AttPageFrame::OnPaint(QPainter& p)
{
    PaintPageBackground(*this, p, background_);
    PaintPage(p);
}

void AttPageFrame::OnCommand(int id, int code)
{
    if (const ui::ListButton* b = buttons_.Find(id)) OnAction(b->action, id);
}

void AttPageFrame::customEvent(QEvent* e)
{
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

int AttPageFrame::Message(LangKey key)
{
    return ShowTipBox(this, key);
}

}  // namespace att
