#pragma once
// CRecordServices: the records subsystem's share of the terminal link (IRecordServices,
// device/DeviceLinkServices.h): passes to CRecordInfoMngControl, snapshots to CSnapInfoMngControl,
// live ones in groups. Stateless; app/ installs one for the whole run.
#include "device/DeviceLinkServices.h"

class CRecordServices : public IRecordServices {
public:
    int SavePassRecord(const _stRecordItem* record, const char* picture, int terminalId, int withPicture) override;
    int SaveSnapshot(const _stSnapItem* header, const char* picture, int terminalId) override;
    void PrepareEvent(CLiveEvent& event) override;
    void SyncEvents(const std::vector<CLiveEvent*>& events) override;
    void CommitEvents(const std::vector<CLiveEvent*>& events) override;
};
