/*
 * Keeps check marks without a flag per row: a row counts as checked when allChecked_ differs from
 * its key's presence in flipped_. The model reads and sets marks through two callbacks that lead
 * to IsChecked and SetChecked, and both turn the row into a key with key_ first. SetItems and
 * SetRows replace rows and key function together and then clear the marks, while RowsCounted and
 * Forget re-read the rows and leave the box's state alone.
 */
#include "attendance/kit/CheckList.h"

#include <QListView>

#include "platform/win/Fonts.h"
#include "platform/win/Window.h"
#include "ui/widgets/PngButton.h"
#include "ui/widgets/RowListModel.h"

namespace att {

CheckList::CheckList(plat::Window* host, int listId, QRect rect, int toggleId, QPoint toggleAt) : QObject(host)
{
    list_ = new QListView(host);
    rows_ = new widgets::RowListModel(list_);
    list_->setModel(rows_);
    list_->setUniformItemSizes(true);
    host->Bind(listId, list_);
    list_->setGeometry(rect);
    list_->show();
    list_->setFont(plat::MakeFont("Arial", -14, 400));
    list_->setStyleSheet(QStringLiteral("QListView { background: rgb(5,62,92); color: white;"
                                        " border: 1px solid rgb(50,147,203); }"
                                        "QListView::item:selected { background: rgb(40,115,160); }"
                                        "QListView::indicator { width: 11px; height: 11px; border: 1px solid rgb(65,173,236);"
                                        " background: rgb(4,34,58); }"
                                        "QListView::indicator:checked { background: rgb(5,215,161); }"));
    rows_->SetChecks([this](int row) { return IsChecked(row); }, [this](int row, bool checked) { SetChecked(row, checked); });
    toggle_ = new PNGButton;
    toggle_->Create(toggleAt.x(), toggleAt.y(), host, toggleId, 637, 638, 637, 638);
    host->Bind(toggleId, toggle_);
    QObject::connect(toggle_, &PNGButton::Command, this, [this] { ToggleAll(); });
}

void CheckList::SetItems(const std::vector<QString>& texts)
{
    rows_->SetTexts(texts);
    key_ = [](int row) { return std::to_string(row); };
    Unchecked();
}

void CheckList::SetRows(std::function<int()> count, std::function<QString(int row)> text,
                        std::function<std::string(int row)> key)
{
    rows_->SetRows(std::move(count), std::move(text));
    key_ = std::move(key);
    Unchecked();
}

void CheckList::RowsCounted()
{
    // The row at the view's top is noted before the reload. indexAt gives row -1 where no row
    // lies, and then, as for row 0, there is no position to restore.
    const int top = list_->indexAt(QPoint(1, 1)).row();
    rows_->Reload();
    if (top <= 0) return;
    // Lays the rows out at once, so that scrollTo works with the new positions and not with a
    // layout still pending.
    list_->doItemsLayout();
    list_->scrollTo(rows_->index(top), QAbstractItemView::PositionAtTop);
}

void CheckList::Forget(const std::vector<std::string>& keys)
{
    // Under a checked box, a forgotten key that comes back later counts as checked, since only
    // exceptions are stored.
    for (const std::string& key : keys) flipped_.erase(key);
    rows_->Reload();
}

void CheckList::Unchecked()
{
    allChecked_ = false;
    flipped_.clear();
    toggle_->SetCheck(false);
}

void CheckList::ToggleAll()
{
    allChecked_ = !allChecked_;
    flipped_.clear();
    toggle_->SetCheck(allChecked_);
    rows_->ChecksChanged();
}

int CheckList::Count() const
{
    return rows_->Count();
}

bool CheckList::IsChecked(int item) const
{
    if (item < 0 || item >= Count() || !key_) return false;
    return IsKeyChecked(key_(item));
}

void CheckList::SetChecked(int item, bool checked)
{
    if (item < 0 || item >= Count() || !key_) return;
    const std::string key = key_(item);
    // Only a departure from the box is stored. With allChecked_ true, unchecking key "7" inserts
    // it, so IsKeyChecked compares true with true and gives false; checking it again erases it.
    if (checked != allChecked_) flipped_.insert(key);
    else flipped_.erase(key);
    const QModelIndex at = rows_->index(item);
    emit rows_->dataChanged(at, at, {Qt::CheckStateRole});
}

std::vector<int> CheckList::Checked() const
{
    std::vector<int> out;
    for (int i = 0; i < Count(); ++i)
        if (IsChecked(i)) out.push_back(i);
    return out;
}

}  // namespace att
