#pragma once
// The UI side of a ui::BulkTask: its reports reach a page on the UI thread, as copies. onRow and
// onDone run there, in the order the worker reported, and never once the page is gone. The page
// owns the task (as a member) so the task's destructor has waited for its worker before the page's
// windows go.
#include <QObject>
#include <QPointer>

#include <functional>

#include "platform/win/Window.h"
#include "ui/core/BulkTask.h"

namespace ui {

template <class Row>
void PostBulkTo(BulkTask<Row>& task, QObject* page, std::function<void(size_t index, const Row& row)> onRow,
                std::function<void(const BulkOutcome& outcome)> onDone)
{
    QPointer<QObject> guard(page);
    task.SetSinks(
        [guard, onRow](size_t index, const Row& row) {
            plat::RunOnUi(guard, [guard, onRow, index, row] {
                if (guard && onRow) onRow(index, row);
            });
        },
        [guard, onDone](const BulkOutcome& outcome) {
            plat::RunOnUi(guard, [guard, onDone, outcome] {
                if (guard && onDone) onDone(outcome);
            });
        });
}

}  // namespace ui
