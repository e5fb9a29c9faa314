#pragma once
// CAttPassPunch: the attendance punch of a pass. The terminal link calls it after every pass record
// it stored, live or synchronised (its pass-stored hook); app/ installs it at start-up. A pass of a
// known person (SavePassRecord's result 1 or 2) gives one row in tb_ACC_MONITOR_LOG: the customize
// id in decimal and the pass time "%04d-%02d-%02d %02d:%02d:%02d". Stateless: any thread.
#include "device/DeviceLinkServices.h"

class CAttPassPunch : public IPassStoredHook {
public:
    bool OnPassStored(const _stRecordItem& record, int terminalId, int saveResult) override;
};
