#include "attendance/kit/CheckList.h"

#include <QListWidget>

#include "platform/win/Fonts.h"
#include "platform/win/Window.h"
#include "ui/widgets/PngButton.h"

namespace att {

CheckList::CheckList(plat::Window* host, int listId, QRect rect, int toggleId, QPoint toggleAt) : QObject(host)
{
    list_ = new QListWidget(host);
    host->Bind(listId, list_);
    list_->setGeometry(rect);
    list_->show();
    list_->setFont(plat::MakeFont("Arial", -14, 400));
    list_->setStyleSheet(QStringLiteral("QListWidget { background: rgb(5,62,92); color: white;"
                                        " border: 1px solid rgb(50,147,203); }"
                                        "QListWidget::item:selected { background: rgb(40,115,160); }"
                                        "QListWidget::indicator { width: 11px; height: 11px; border: 1px solid rgb(65,173,236);"
                                        " background: rgb(4,34,58); }"
                                        "QListWidget::indicator:checked { background: rgb(5,215,161); }"));
    toggle_ = new PNGButton;
    toggle_->Create(toggleAt.x(), toggleAt.y(), host, toggleId, 637, 638, 637, 638);
    host->Bind(toggleId, toggle_);
    QObject::connect(toggle_, &PNGButton::Command, this, [this] { ToggleAll(); });
}

void CheckList::SetItems(const std::vector<QString>& texts)
{
    list_->clear();
    for (const QString& text : texts) {
        auto* item = new QListWidgetItem(text, list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    allChecked_ = false;
    toggle_->SetCheck(false);
}

void CheckList::ToggleAll()
{
    allChecked_ = !allChecked_;
    toggle_->SetCheck(allChecked_);
    for (int i = 0; i < list_->count(); ++i) list_->item(i)->setCheckState(allChecked_ ? Qt::Checked : Qt::Unchecked);
}

void CheckList::SetChecked(int item, bool checked)
{
    if (item >= 0 && item < list_->count()) list_->item(item)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

std::vector<int> CheckList::Checked() const
{
    std::vector<int> out;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->checkState() == Qt::Checked) out.push_back(i);
    return out;
}

}  // namespace att
