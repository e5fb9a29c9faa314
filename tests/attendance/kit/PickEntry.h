#pragma once
// The operator's pick of a combo's entry, for the kit's tests and the attendance walk of bench_site.
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QTest>

#include "ui/widgets/ComboBoxEx.h"

// The operator picks entry `item` from the combo's drop-down (scrolled to it first).
inline void PickEntry(CComboboxEx* combo, int item)
{
    combo->ShowDropDown();
    QAbstractItemView* list = combo->DropDown()->Shown();
    const QModelIndex at = list->model()->index(item, 0);
    list->scrollTo(at);
    QTest::mouseMove(list->viewport(), list->visualRect(at).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
    QCoreApplication::processEvents();
}
