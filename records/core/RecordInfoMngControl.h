#pragma once
// CRecordInfoMngControl: the pass-record controller. Its list half serves the staff pass-record page
// (records/core/RecordListControl.h: kinds 32-37, five cards a page). Its storing half: every pass a
// terminal reports, live or pulled by a synchronisation, becomes one RecordItemTable row of its
// person with its pass picture in the record blob files.
//
// Storing uses no controller state and takes no controller lock; it runs on the terminal library's
// threads and on the synchronisation worker at once, relying on the store's and the blob files' own
// locks. A pass is stored durably or not at all: its picture is synced before the row naming it is
// committed, a failure of either leaves it "not stored" (and is reported once per cause,
// store/WriteFailures.h), and the same pass stored again (a terminal's resend, a second pull of the
// same days) is recognised by what it carries (its terminal, time, person, door-opening mode, status,
// similarities, temperature and picture) and not stored twice; when it was stored without its
// picture (a pull without pictures) and comes with it now, the row gets the picture.
// Live passes come in groups (CLiveEvent, device/DeviceLinkServices.h): PreparePass on each event's
// own thread, then CommitPasses for the whole group in one transaction.
#include <vector>

#include "device/DeviceLinkServices.h"
#include "platform/win/Singleton.h"
#include "records/core/RecordListControl.h"

class CRecordInfoMngControl : public records::RecordListControl, public TSingleton<CRecordInfoMngControl> {
public:
    CRecordInfoMngControl() : RecordListControl(false) {}

    // Stores one pass: 0 no live person has its customize id (nothing stored), 1 stored (or its
    // picture added to the row stored without it), 2 not stored, 3 stored before (nothing written). withPicture 1: the first picture (dwImageSize1
    // bytes of picture) is stored with it.
    int SavePassRecord(const _stRecordItem* record, const char* picture, int terminalId, int withPicture);

    // A live pass (pPicture the picture that came with it): its person (bKnownPerson; nStored
    // kNothing for no known person), whether it is stored before (kStoredBefore; not when the row
    // lacks the picture that came now), and its picture appended (szPicRef); kPending when
    // CommitPasses has a row to write or complete, kFailed when a step failed.
    void PreparePass(CLiveEvent& event);
    // The rows of the group's pending passes in one transaction of RecordItemEx.db, committed after
    // their pictures are synced; sets nStored of each.
    void CommitPasses(const std::vector<CLiveEvent*>& passes);
};
