#pragma once
// CVisitorRecordMngControl: the visitor pass-record controller (records/core/RecordListControl.h):
// searches of kinds 48-53 over the visitors' passes, five cards a page. It stores nothing: the one
// store operation (CRecordInfoMngControl::SavePassRecord) serves both lists.
#include "platform/win/Singleton.h"
#include "records/core/RecordListControl.h"

class CVisitorRecordMngControl : public records::RecordListControl, public TSingleton<CVisitorRecordMngControl> {
public:
    CVisitorRecordMngControl() : RecordListControl(true) {}
};
