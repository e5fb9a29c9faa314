#pragma once
// widgets::RowListModel: the model of a list view (a check list, a combo's drop-down) whose rows are
// read on demand: the number of rows and the text of row r come from functions (a page's
// ui::RowWindow over a database, or a few texts it keeps), and so may the check state of a row. The
// model holds no row: a view asks for the rows it paints, so a list of every person holds only the
// rows in view. The number is read on first need and again after Reload.
// UI thread only.
#include <QAbstractListModel>

#include <functional>
#include <vector>

namespace widgets {

class RowListModel : public QAbstractListModel {
public:
    using Counter = std::function<int()>;
    using Texter = std::function<QString(int row)>;
    using Checker = std::function<bool(int row)>;
    using CheckSetter = std::function<void(int row, bool checked)>;

    explicit RowListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    // The rows (the number read again on next need): the head's texts first (rows known without
    // reading anything: a combo's "All"), then count() rows, row r's text text(r).
    void SetRows(std::vector<QString> head, Counter count, Texter text);
    void SetRows(Counter count, Texter text) { SetRows({}, std::move(count), std::move(text)); }
    // A few texts kept by the model itself.
    void SetTexts(std::vector<QString> texts);
    // Rows with check boxes: their state from checked, a click on a box goes to setChecked.
    void SetChecks(Checker checked, CheckSetter setChecked);
    // The rows changed: counted again, views laid out again.
    void Reload();
    // The check states changed (every row painted again).
    void ChecksChanged();

    int Count() const;
    bool Counted() const { return counted_; }
    int HeadRows() const { return static_cast<int>(head_.size()); }
    QString Text(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    Counter count_;
    Texter text_;
    Checker checked_;
    CheckSetter setChecked_;
    std::vector<QString> texts_;
    std::vector<QString> head_;
    mutable bool counted_ = false;
    mutable int total_ = 0;
};

}  // namespace widgets
