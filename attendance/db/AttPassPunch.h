#pragma once
// CAttPassPunch: the attendance punch of a pass. The terminal link calls it for every pass record it
// stores, live or synchronised (its pass-stored hook); app/ installs it at start-up. A pass of a
// known person gives one row in tb_ACC_MONITOR_LOG: the customize id in decimal and the pass time
// "%04d-%02d-%02d %02d:%02d:%02d". The row is written only when no punch of that person at that
// time is there yet, so a pass stored again (a terminal's resend, a second synchronisation of the
// same days) never punches twice, and a punch whose record failed is completed by the resend.
// Stateless: any thread (each thread has its own attendance connection; punching keeps that
// connection's page cache small).
#include <vector>

#include "device/DeviceLinkServices.h"

class CAttPassPunch : public IPassStoredHook {
public:
    // saveResult 1 (stored) or 3 (stored before) punches; 0 (no known person) and 2 (not stored:
    // it comes again) do not. False when the punch could not be written.
    bool OnPassStored(const _stRecordItem& record, int terminalId, int saveResult) override;
    // The punches of a group of live passes in one transaction, synced before it returns (each
    // confirmation to a terminal waits for it); a failure leaves bPunched false on all of them and
    // is reported (store/WriteFailures.h).
    void OnPassesStored(const std::vector<CLiveEvent*>& events) override;
    // Deletes those rows in one transaction; a failure is reported and leaves them.
    void OnPassesNotStored(const std::vector<CLiveEvent*>& events) override;
};
