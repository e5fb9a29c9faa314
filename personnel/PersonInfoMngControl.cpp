/*
 * Turns a person reported by a terminal into a silent save task for a new staff member.
 */
#include "personnel/PersonInfoMngControl.h"

#include "store/DataBaseOperation.h"

int CPersonInfoMngControl::SaveReportedPerson(const _stPersonItem& person, const _stPersonExtraItem& extra,
                                              const std::string& picture)
{
    // Id 0 skips the lookup, since it names no one; otherwise only the answer 1 stops the save.
    if (person.dwCustomizeID != 0 &&
        TSingleton<CDataBaseOperation>::GetInstance()->IsCustomizeIDExist(person.dwCustomizeID) == 1)
        return 1;
    personnel::PersonSaveTask task;
    task.person = person;
    task.person.dwID = 0;
    task.extra = extra;
    task.picture = picture;
    task.silent = true;
    return SavePerson(task);
}

void CPersonInfoMngControl::RefreshPageCards() { ++m_nRefreshCalls; }
