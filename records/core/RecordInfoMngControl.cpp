#include "records/core/RecordInfoMngControl.h"

#include "records/core/EventStorage.h"
#include "store/DataBaseOperation.h"
#include "store/Redundance.h"

namespace {

CDataBaseOperation* Db() { return CDataBaseOperation::GetInstance(); }

// The picture a pass is stored with, which tells it from another pass of its second: none for a
// pass stored without one.
const char* PictureOf(const CLiveEvent& pass)
{
    return pass.bWithPicture && pass.pRecord->dwImageSize1 > 0 ? pass.pPicture : nullptr;
}

}  // namespace

int CRecordInfoMngControl::SavePassRecord(const _stRecordItem* record, const char* picture, int terminalId,
                                          int withPicture)
{
    // withPicture promises the picture's bytes.
    if (!record || (withPicture && !picture && record->dwImageSize1 > 0)) return 2;
    CLiveEvent pass;
    pass.nType = kEventPass;
    pass.pRecord = record;
    pass.pPicture = picture;
    pass.bWithPicture = withPicture != 0;
    pass.nTerminalId = terminalId;
    return records::StoreAlone(
        pass, [this](CLiveEvent& e) { PreparePass(e); }, [this](const std::vector<CLiveEvent*>& g) { CommitPasses(g); });
}

void CRecordInfoMngControl::PreparePass(CLiveEvent& event)
{
    const _stRecordItem& record = *event.pRecord;
    store::QuietFailures quiet;  // failures are reported once per cause (records::Checked)
    event.bKnownPerson = false;
    event.nStored = CLiveEvent::kFailed;
    event.bPictureSynced = false;
    bool live = false;
    if (!records::Checked(Db()->FindLivePerson(record.stPersonItem.dwCustomizeID, live),
                          CDataBaseOperation::TB_PERSONITEM, store::RefusedEvents::Passes))
        return;
    if (!live) {
        event.nStored = CLiveEvent::kNothing;
        return;
    }
    event.bKnownPerson = true;
    bool stored = false;
    int64_t lacking = 0;
    // A pass that promises a picture without its bytes is not stored.
    const bool picture = event.bWithPicture && record.dwImageSize1 > 0;
    if (picture && !event.pPicture) return;
    // Made once, here, off the store's lock: the commit finds a resend by it again.
    event.stKey = store::PassKey(record, PictureOf(event), event.nTerminalId);
    if (!records::Checked(Db()->FindRecordItem(record, PictureOf(event), event.nTerminalId, stored, &lacking,
                                               &event.stKey),
                          CDataBaseOperation::TB_RECORDITEM, store::RefusedEvents::Passes))
        return;
    // A pass stored before is written again only to give a row stored without its picture the
    // picture that came this time.
    if (stored && !(lacking && picture)) {
        event.nStored = CLiveEvent::kStoredBefore;
        return;
    }
    // A pass without picture bytes is stored without a reference; one whose picture cannot be
    // written is not stored at all (its terminal sends it again).
    if (picture && !records::AppendPicture(event.pPicture, record.dwImageSize1, blob::kRecordPicture, event.szPicRef))
        return;
    event.nStored = CLiveEvent::kPending;
}

void CRecordInfoMngControl::CommitPasses(const std::vector<CLiveEvent*>& passes)
{
    records::CommitGroup(CDataBaseOperation::TB_RECORDITEM, blob::kRecordPicture, passes, [](const CLiveEvent& e) {
        const _stRecordItem& record = *e.pRecord;
        bool stored = false;
        int64_t lacking = 0;
        if (Db()->FindRecordItem(record, PictureOf(e), e.nTerminalId, stored, &lacking, &e.stKey) != 1) return 2;
        if (stored && lacking && e.szPicRef[0])
            return Db()->CompleteRecordPicture(lacking, e.szPicRef, record.dwImageSize1, &e.stKey);
        if (stored) return 3;
        // The texts go in whole: a 31-byte name may grow to 46 bytes in UTF-8.
        return Db()->InsertTerminalRecord(e.szPicRef, "", record, e.nTerminalId, e.bWithPicture ? 1 : 0, &e.stKey);
    });
}
