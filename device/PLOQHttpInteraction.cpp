/*
 * Sends stored person operations that failed earlier to their terminals again, on a worker started
 * by the main controller's timer. A pass copies the online terminal list, collects the rows to
 * retry, loads the persons they name in one query, and then sends row by row. Each result goes
 * back to the store under the row's operation, terminal and customize id. One lock keeps passes
 * from overlapping, and another guards the copied list and is not held while a terminal is called.
 */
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

// The live stored persons (staff and visitors) with the given customize ids, with their photo references.
std::map<unsigned, StoredPerson> LoadPersons(const std::vector<unsigned>& wanted)
{
    std::map<unsigned, StoredPerson> found;
    Db()->QueryLivePersonsByCustomizeIds(
        wanted, [&](unsigned, const _stPersonItem& p, const _stPersonExtraItem&, const char* picRef, const char*) {
            // A null photo reference becomes an empty one, which later means no picture. An id
            // without a live person gets no entry, and ResendAll relies on that.
            found[p.dwCustomizeID] = StoredPerson{p, picRef ? picRef : ""};
        });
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
    std::lock_guard<std::mutex> run(m_run);
    std::vector<_stDeviceInfo> online;
    COrvantisMngPlateformControl::Active()->GetOnlineDeviceList(online);
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // The list was fetched before m_lock was taken, so the main controller's lock is never
        // requested while this one is held.
        m_vecDevices = std::move(online);
    }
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
            // A copy for each row, because ResendOperation converts the text and sets the picture
            // size in place. Two rows for one person would otherwise convert the same text twice.
            person = it->second.person;
            picRef = it->second.picRef.c_str();
        } else if (r.dwOperationType != 3) {
            continue;  // the person is gone: nothing to add or edit
        } else {
            // A deletion needs only the customize id, so it is still sent when the person is no
            // longer stored.
            person.dwCustomizeID = r.dwCustomerID;
        }
        ResendOperation(&person, r.dwOperationType, r.dwDeviceID, picRef);
    }
}

void CPLOQHttpInteraction::ResendOperation(_stPersonItem* person, int operation, int terminalId, const char* pictureRef)
{
    if (!person) return;
    std::vector<void*> handles;  // the terminal's sessions
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        for (const _stDeviceInfo& d : m_vecDevices)
            if (d.dwDeviceID == terminalId) handles.push_back(d.hHandle);
    }
    // Past this check the last branch of the choice below can only mean 3, a deletion.
    if (operation < 1 || operation > 3) return;
    _stPersonExtraItem scratch{};
    CRedundance::PersonFromUTF8(*person, scratch);
    auto picture = std::make_unique<char[]>(blob::kPictureBufferSize);
    std::memset(picture.get(), 0, blob::kPictureBufferSize);
    int length = 0;
    if (pictureRef && *pictureRef)
        CRedundance::ReadPicture(pictureRef, blob::kPersonPicture, picture.get(), length, blob::kPictureBufferSize);
    person->dwPicSize = length;
    // A terminal with several sessions gets the operation on each. With none online the loop is
    // empty and no result is recorded.
    for (void* handle : handles) {
        const int result = operation == 1   ? ORVANTIS_AddPerson(handle, person, picture.get())
                           : operation == 2 ? ORVANTIS_EditPerson(handle, person, picture.get())
                                            : ORVANTIS_DelPerson(handle, person->dwCustomizeID, 1);
        Db()->UpdateOperationErrorInfo(operation, terminalId, result, person->dwCustomizeID);
    }
}
