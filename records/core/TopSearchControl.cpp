/*
 * Fills the lists of a search dialog on a worker, reloading the terminals before it hands the
 * department names to done.
 */
#include "records/core/TopSearchControl.h"

#include "platform/text/Text.h"
#include "platform/win/Workers.h"
#include "store/DataBaseOperation.h"

CTopSearchControl::Lists CTopSearchControl::ReadLists()
{
    Lists lists;
    std::vector<_stGroupItem> groups;
    // A failed query leaves the list empty, which the caller cannot tell from a table without
    // groups.
    if (CDataBaseOperation::GetInstance()->QueryGroupItems(groups) == 1)
        for (const _stGroupItem& g : groups)
            lists.departments.push_back(ToAnsi(FieldText(g.szGroupInfo, sizeof g.szGroupInfo)));
    return lists;
}

bool CTopSearchControl::StartFillLists(std::function<void(Lists)> done)
{
    return plat::StartWorker("advanced search lists", [this, done = std::move(done)] {
        m_terminals.Load();
        done(ReadLists());
    });
}
