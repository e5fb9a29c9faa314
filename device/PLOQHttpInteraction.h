#pragma once
// CPLOQHttpInteraction: sends person operations (add, edit, delete) again to the online terminals
// that had failed them, from the pending rows of the failed-operation table. Started only by timer
// 12001 of the main controller, which the platform does not arm.
//
// Threads: ResendAll runs on the job's worker; m_run serialises the resends (a second run waits).
// It copies the main controller's online list (never holding the main controller's lock itself);
// m_lock guards that copy only for moments, never across a store or terminal call.
#include <mutex>
#include <vector>

#include "platform/orvantis/OrvantisTypes.h"
#include "platform/win/Singleton.h"
#include "store/DataBaseOperation.h"

class CPLOQHttpInteraction : public TSingleton<CPLOQHttpInteraction> {
public:
    virtual ~CPLOQHttpInteraction() = default;

    void ResendAll();
    // Operation 1 add, 2 edit, 3 delete of the person (texts UTF-8, as stored) to the listed
    // terminals with that id; each result is stored with UpdateOperationErrorInfo.
    void ResendOperation(_stPersonItem* person, int operation, int terminalId, const char* pictureRef);

private:
    std::mutex m_run;
    std::recursive_mutex m_lock;
    std::vector<_stDeviceInfo> m_vecDevices;
};

unsigned ResendThreadProc(void* object);
