#include "device/PLOQHttpInteraction.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "device/OrvantisMngPlateformControl.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/win/Log.h"
#include "store/Redundance.h"

namespace {

CDataBaseOperation* Db() { return CDataBaseOperation::GetInstance(); }

struct StoredPerson {
    _stPersonItem person;
    std::string picRef;
};

// The stored persons (staff and visitors) with the given customize ids, with their photo references.
std::map<unsigned, StoredPerson> LoadPersons(const std::vector<unsigned>& wanted)
{
    std::map<unsigned, StoredPerson> found;
    const _stSearchCondition cond{};
    const _stSearchConditionEx condEx{};
    for (int kind : {ST_PERSON_ALL, ST_VISITOR_ALL}) {
        _stPageInfo count{};
        if (Db()->QueryPersonItemCount(count, cond, condEx, kind) != 1) continue;
        const unsigned total = count.dwFirstRow;
        for (unsigned first = 0; first < total; first += 256) {
            _stPageInfo page{0, 0, first, 256};
            Db()->QueryPersonItems(
                page,
                [&](unsigned, const _stPersonItem& p, const _stPersonExtraItem&, const char* picRef, const char*) {
                    for (unsigned id : wanted)
                        if (id == p.dwCustomizeID) found[id] = StoredPerson{p, picRef ? picRef : ""};
                },
                kind, cond, condEx);
        }
    }
    return found;
}

}  // namespace

unsigned ResendThreadProc(void* object)
{
    if (object) static_cast<CPLOQHttpInteraction*>(object)->ResendAll();
    return 0;
}

void CPLOQHttpInteraction::ResendAll()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_vecDevices.clear();
    COrvantisMngPlateformControl::Active()->GetOnlineDeviceList(m_vecDevices);
    std::vector<_stOperationErrorInfo> rows;
    Db()->RetryOperationErrors([&](const _stOperationErrorInfo& row) { rows.push_back(row); });
    if (rows.empty()) return;
    std::vector<unsigned> ids;
    for (const auto& r : rows) ids.push_back(r.dwCustomerID);
    std::map<unsigned, StoredPerson> persons = LoadPersons(ids);
    for (const auto& r : rows) {
        auto it = persons.find(r.dwCustomerID);
        _stPersonItem person{};
        const char* picRef = "";
        if (it != persons.end()) {
            person = it->second.person;
            picRef = it->second.picRef.c_str();
        } else if (r.dwOperationType != 3) {
            continue;  // the person is gone: nothing to add or edit
        } else {
            person.dwCustomizeID = r.dwCustomerID;
        }
        ResendOperation(&person, r.dwOperationType, r.dwDeviceID, picRef);
    }
}

void CPLOQHttpInteraction::ResendOperation(_stPersonItem* person, int operation, int terminalId, const char* pictureRef)
{
    if (!person) return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    _stPersonExtraItem scratch{};
    CRedundance::PersonFromUTF8(*person, scratch);
    auto picture = std::make_unique<char[]>(blob::kPictureBufferSize);
    std::memset(picture.get(), 0, blob::kPictureBufferSize);
    int length = 0;
    if (pictureRef && *pictureRef)
        CRedundance::ReadPicture(pictureRef, blob::kPersonPicture, picture.get(), length, blob::kPictureBufferSize);
    person->dwPicSize = length;
    for (const _stDeviceInfo& d : m_vecDevices) {
        if (d.dwDeviceID != terminalId) continue;
        int result;
        switch (operation) {
        case 1: result = ORVANTIS_AddPerson(d.hHandle, person, picture.get()); break;
        case 2: result = ORVANTIS_EditPerson(d.hHandle, person, picture.get()); break;
        case 3: result = ORVANTIS_DelPerson(d.hHandle, person->dwCustomizeID, 1); break;
        default: continue;
        }
        Db()->UpdateOperationErrorInfo(operation, terminalId, result, person->dwCustomizeID);
    }
}
