#pragma once
// att::CheckList: a list of check boxes with the "All / All Not" box beside it (a PNGButton drawn as
// a check box, 637 unchecked and 638 checked). A press on the box checks or unchecks every item;
// checking items one by one leaves the box as it is; new items start unchecked with the box reset.
// The persons of the batch dialogs and the dates of the temporary schedules are chosen with it.
//
// UI thread only; the list belongs to its host pop-up.
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

class PNGButton;
class QListWidget;
namespace plat {
class Window;
}

namespace att {

class CheckList : public QObject {
public:
    CheckList(plat::Window* host, int listId, QRect rect, int toggleId, QPoint toggleAt);

    void SetItems(const std::vector<QString>& texts);
    void ToggleAll();
    bool AllChecked() const { return allChecked_; }
    void SetChecked(int item, bool checked);
    // The checked items' indices, in list order.
    std::vector<int> Checked() const;

    QListWidget* List() const { return list_; }
    PNGButton* Toggle() const { return toggle_; }

private:
    QListWidget* list_ = nullptr;
    PNGButton* toggle_ = nullptr;
    bool allChecked_ = false;
};

}  // namespace att
