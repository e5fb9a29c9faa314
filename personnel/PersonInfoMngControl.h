#pragma once
// Person list controller: the save of a staff member (personnel/PersonSave.h), also of a person that
// a terminal reports and the platform lacks.
#include <string>

#include "personnel/PersonSave.h"
#include "platform/win/Singleton.h"

class CPersonInfoMngControl : public personnel::PersonSaver, public TSingleton<CPersonInfoMngControl> {
public:
    CPersonInfoMngControl() : PersonSaver(personnel::SaveKind::Staff) {}

    // A person a terminal reported (texts ANSI, the picture after its record): saved as a new staff
    // member, silently, on the calling thread, under the customize id the terminal knows it by (the
    // key of its pass records; the next free one when it has none). Nothing is saved when a live
    // person already has that id. Returns the save's result (1 also when nothing was to be saved).
    int SaveReportedPerson(const _stPersonItem& person, const _stPersonExtraItem& extra, const std::string& picture);

    // After a window restore: calls the person page's card callback again for every filled card of the current page.
    void RefreshPageCards();
    int m_nRefreshCalls = 0;  // calls so far
};
