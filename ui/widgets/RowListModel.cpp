/*
 * Answers a view's questions by calling the functions it was given, and caches only the total
 * number of rows. SetRows, SetTexts and Reload drop that total inside a model reset, so views ask
 * again. Text functions count rows after the head, while check functions get the full row number.
 */
#include "ui/widgets/RowListModel.h"

#include <algorithm>

namespace widgets {

void RowListModel::SetRows(std::vector<QString> head, Counter count, Texter text)
{
    beginResetModel();
    head_ = std::move(head);
    count_ = std::move(count);
    text_ = std::move(text);
    texts_.clear();
    counted_ = false;
    endResetModel();
}

void RowListModel::SetTexts(std::vector<QString> texts)
{
    beginResetModel();
    texts_ = std::move(texts);
    head_.clear();
    // These functions read the model's own texts_ through this, so the vector must stay filled as
    // long as they are in use.
    count_ = [this] { return static_cast<int>(texts_.size()); };
    text_ = [this](int row) { return texts_[static_cast<size_t>(row)]; };
    counted_ = false;
    endResetModel();
}

void RowListModel::SetChecks(Checker checked, CheckSetter setChecked)
{
    checked_ = std::move(checked);
    setChecked_ = std::move(setChecked);
    ChecksChanged();
}

void RowListModel::Reload()
{
    beginResetModel();
    counted_ = false;
    endResetModel();
}

void RowListModel::ChecksChanged()
{
    // When the rows have not been counted yet, no signal goes out, and the counter is not called
    // just to repaint boxes.
    const int n = counted_ ? total_ : 0;
    if (n > 0) emit dataChanged(index(0), index(n - 1), {Qt::CheckStateRole});
}

int RowListModel::Count() const
{
    if (!counted_) {
        counted_ = true;
        // A negative count is taken as no rows. One head text and a count of 5 give a total of 6.
        total_ = HeadRows() + (count_ ? std::max(0, count_()) : 0);
    }
    return total_;
}

QString RowListModel::Text(int row) const
{
    if (row >= 0 && row < HeadRows()) return head_[static_cast<size_t>(row)];
    if (row < 0 || row >= Count() || !text_) return QString();
    // With one head text, row 3 of the view asks for text_(2).
    return text_(row - HeadRows());
}

int RowListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

QVariant RowListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= Count()) return {};
    if (role == Qt::DisplayRole) return Text(index.row());
    if (role == Qt::CheckStateRole && checked_) return checked_(index.row()) ? Qt::Checked : Qt::Unchecked;
    return {};
}

Qt::ItemFlags RowListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (checked_) f |= Qt::ItemIsUserCheckable;
    return f;
}

bool RowListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !setChecked_ || !index.isValid() || index.row() >= Count()) return false;
    setChecked_(index.row(), value.toInt() == Qt::Checked);
    // Sent after the setter has run, so a view that reads the state again gets the new one.
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

}  // namespace widgets
