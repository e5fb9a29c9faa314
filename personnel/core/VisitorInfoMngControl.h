#pragma once
// CVisitorInfoMngControl: the visitor list controller (personnel/core/PersonListControl.h): searches
// of kinds 16-21, five cards a page, the ticked visitors and the save of a visitor. It has no delete:
// visitors leave the list when the platform retires them.
#include "personnel/core/PersonListControl.h"
#include "platform/win/Singleton.h"

class CVisitorInfoMngControl : public personnel::PersonListControl, public TSingleton<CVisitorInfoMngControl> {
public:
    CVisitorInfoMngControl() : PersonListControl(personnel::SaveKind::Visitor) {}
};
