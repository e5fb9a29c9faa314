#pragma once
// att::CheckList: a list of check boxes with the "All / All Not" box beside it (a PNGButton drawn as
// a check box, 637 unchecked and 638 checked). A press on the box checks or unchecks every item;
// checking items one by one leaves the box as it is; new items start unchecked with the box reset.
// The persons of the batch dialogs and the dates of the temporary schedules are chosen with it.
//
// Its rows are a few texts it keeps (SetItems: the dates of a range) or rows read on demand (SetRows:
// every person, through a ui::RowWindow): the list then holds only the rows in view. Checks are kept
// as the state of the box and the rows checked or unchecked against it one by one, by key, so a
// check of every person costs nothing and a row's check stays with its person.
//
// UI thread only; the list belongs to its host pop-up.
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

class PNGButton;
class QListView;
namespace plat {
class Window;
}
namespace widgets {
class RowListModel;
}

namespace att {

class CheckList : public QObject {
public:
    CheckList(plat::Window* host, int listId, QRect rect, int toggleId, QPoint toggleAt);

    void SetItems(const std::vector<QString>& texts);
    // count: the number of rows; text and key: those of row r.
    void SetRows(std::function<int()> count, std::function<QString(int row)> text, std::function<std::string(int row)> key);
    // The rows' number changed (rows added after those shown): counted again; the checks and the rows
    // in view stay.
    void RowsCounted();
    // The rows with those keys are gone: their checks go, and the rows are read again.
    void Forget(const std::vector<std::string>& keys);
    void ToggleAll();
    bool AllChecked() const { return allChecked_; }
    void SetChecked(int item, bool checked);
    bool IsChecked(int item) const;
    bool IsKeyChecked(const std::string& key) const { return allChecked_ != (flipped_.count(key) > 0); }
    // The keys whose check differs from the box's (a copy of the checks without their rows).
    const std::unordered_set<std::string>& Flipped() const { return flipped_; }
    // The checked items' indices, in list order (walks every row: for lists of a few items).
    std::vector<int> Checked() const;
    int Count() const;

    QListView* List() const { return list_; }
    widgets::RowListModel* Rows() const { return rows_; }
    PNGButton* Toggle() const { return toggle_; }

private:
    void Unchecked();

    QListView* list_ = nullptr;
    widgets::RowListModel* rows_ = nullptr;
    PNGButton* toggle_ = nullptr;
    std::function<std::string(int row)> key_;
    bool allChecked_ = false;
    std::unordered_set<std::string> flipped_;  // keys whose check differs from the box's
};

}  // namespace att
