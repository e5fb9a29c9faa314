#include "records/core/TopSearchControl.h"

#include "device/OrvantisMngPlateformControl.h"
#include "platform/text/Text.h"
#include "platform/win/Workers.h"
#include "store/DataBaseOperation.h"

CTopSearchControl::Lists CTopSearchControl::ReadLists()
{
    Lists lists;
    std::vector<_stGroupItem> groups;
    if (CDataBaseOperation::GetInstance()->QueryGroupItems(groups) == 1)
        for (const _stGroupItem& g : groups)
            lists.departments.push_back(ToAnsi(FieldText(g.szGroupInfo, sizeof g.szGroupInfo)));
    if (COrvantisMngPlateformControl* link = COrvantisMngPlateformControl::Active()) link->GetDeviceList(lists.terminals);
    return lists;
}

bool CTopSearchControl::StartFillLists(std::function<void(Lists)> done)
{
    return plat::StartWorker("advanced search lists", [done = std::move(done)] { done(ReadLists()); });
}
