/*
 * Lets a filter row choose one person from a combo that reads its rows on demand from persons_.
 * LoadAll and RunSearch first give persons_ a new query and then call Fill, which drops the old
 * pick and ties the combo to the new result. Later picks arrive in Picked, and Chosen answers from
 * the copy kept there when it can.
 */
#include "attendance/kit/PersonChoice.h"

#include "attendance/kit/AttShell.h"
#include "platform/win/Window.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"

namespace att {

PersonChoice::PersonChoice(plat::Window* host, const PersonChoiceSpec& spec) : QObject(host), spec_(spec)
{
    combo_ = new CComboboxEx(host);
    host->Bind(spec_.comboId, combo_);
    combo_->SetStyle(140, 3);
    if (!spec_.face.Empty()) combo_->SetFaceText(GetLangText(spec_.face).c_str());
    if (spec_.notifyOffset >= 0) combo_->SetNotifyWindow(host, spec_.notifyOffset);
    combo_->show();
    edit_ = CreateAttEdit(host, spec_.editId, QRect(0, 0, 140, 29), spec_.hint);
    QObject::connect(combo_, &CComboboxEx::Selected, this, [this](int entry) { Picked(entry); });
    // The drop-down shows every row up to 5 (6 for a list of exactly five persons), counted when it opens.
    QObject::connect(combo_, &CComboboxEx::Opening, this, [this] {
        if (sized_) return;
        sized_ = true;
        const int n = persons_.Count();
        // "All" takes one row too: 3 persons give 4 rows, 5 give 6, and 6 or more give 5.
        combo_->SetVisibleRows(n < 6 ? n + 1 : 5);
    });
}

int PersonChoice::Current() const
{
    return combo_->GetCurSel();
}

void PersonChoice::Picked(int entry)
{
    picked_.reset();
    // Entry k stands for row k - 1, as entry 0 is "All". The person is copied because persons_
    // holds only a window of the rows.
    if (const _stAttUser* u = entry > 0 ? persons_.At(entry - 1) : nullptr) picked_.emplace(entry, *u);
}

bool PersonChoice::Chosen(_stAttUser& out) const
{
    const int p = Current();
    if (p < 1) return false;
    // The copy serves only while the combo still stands on the picked entry; otherwise the row is
    // asked from the list, which may have none.
    if (picked_ && picked_->first == p) {
        out = picked_->second;
        return true;
    }
    const _stAttUser* u = persons_.At(p - 1);
    if (!u) return false;
    out = *u;
    return true;
}

void PersonChoice::LoadAll()
{
    persons_.Show({.order = AttUserList::Order::ByNumber});
    Fill();
}

void PersonChoice::RunSearch()
{
    const std::string text = QStringToAnsi(edit_->text());
    persons_.Show({.mode = AttSearchMode(text), .text = text, .order = AttUserList::Order::Search});
    Fill();
    combo_->ShowDropDown();
}

void PersonChoice::Fill()
{
    // An entry number means something only within one list: entry 2 may be another person after a
    // search, so the old copy must go.
    picked_.reset();
    sized_ = false;
    combo_->SetRowSource({AnsiToQString(GetLangText(spec_.allText))}, [this] { return persons_.Count(); },
                         [this](int row) { return persons_.Text(row, "  "); });
    combo_->SetCurSel(0);
    combo_->SetVisibleRows(5);
}

void PersonChoice::Place(int comboX, int editX, int y)
{
    combo_->move(comboX, y);
    edit_->setGeometry(editX, y, 140, 29);
}

}  // namespace att
