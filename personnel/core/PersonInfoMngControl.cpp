#include "personnel/core/PersonInfoMngControl.h"

#include <algorithm>
#include <set>

#include "device/OrvantisMngPlateformControl.h"
#include "personnel/core/AttendanceMirror.h"
#include "personnel/core/PictureFile.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/text/Text.h"
#include "platform/win/Log.h"
#include "store/Redundance.h"

namespace {
CDataBaseOperation* Store() { return TSingleton<CDataBaseOperation>::GetInstance(); }

// A terminal's ID number in the form the platform keeps ID numbers (single-byte text, stored as it is,
// as the editor takes it): converted as every text is, each character outside printable ASCII (a
// double-byte one, bytes that are no text) made '?'.
std::string PlatformIdNumber(const char* field, size_t bound)
{
    std::string id;
    for (const char c : ToUtf8(FieldText(field, bound))) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) id += c;
        else if ((byte & 0xC0) != 0x80) id += '?';  // one for a character, none for its trailing bytes
    }
    return id;
}
}  // namespace

namespace personnel {

std::vector<std::pair<std::string, int>> BatchDeleteTexts(const std::vector<uint32_t>& ids, size_t perBatch)
{
    std::vector<std::pair<std::string, int>> batches;
    perBatch = std::max<size_t>(perBatch, 1);
    for (size_t i = 0; i < ids.size(); i += perBatch) {
        std::pair<std::string, int> batch;
        for (size_t k = i; k < ids.size() && k < i + perBatch; ++k) {
            batch.first += std::to_string(ids[k]);
            batch.first += ',';
            ++batch.second;
        }
        batches.push_back(std::move(batch));
    }
    return batches;
}

}  // namespace personnel

int CPersonInfoMngControl::SaveReportedPerson(const _stPersonItem& person, const _stPersonExtraItem& extra,
                                              const std::string& picture)
{
    if (person.dwCustomizeID != 0 && Store()->IsCustomizeIDExist(person.dwCustomizeID) == 1) return 1;
    personnel::PersonSaveTask task;
    task.person = person;
    task.person.dwID = 0;
    CopyToField(task.person.szIDCard, sizeof task.person.szIDCard, PlatformIdNumber(person.szIDCard, sizeof person.szIDCard));
    task.extra = extra;
    personnel::SetDepartment(task.person, task.extra, FieldText(extra.szGroupInfo, sizeof extra.szGroupInfo));
    // The picture is the one the link took (TakeReportedPicture: checked whole, as a picture file is,
    // before she waited). Without one she is saved without it: she keeps the id her terminal knows her
    // by, and her passes stay hers.
    task.picture = picture;
    task.withoutPicture = picture.empty();
    task.person.dwPicSize = int32_t(task.picture.size());
    task.silent = true;
    return SavePerson(task);
}

const char* CPersonInfoMngControl::ReportedPicture(const std::string& bytes, std::string& kept)
{
    return personnel::PictureRefusal(bytes, kept);
}

// The link holds a reported picture to these limits before she waits for her save.
static_assert(COrvantisMngPlateformControl::kMaxReportedPicture == personnel::kMaxPicture);

int CPersonInfoMngControl::DeletePersons()
{
    std::vector<uint32_t> ids = SelectedKeys();
    if (ids.empty()) {
        const personnel::PersonSearch s = CurrentSearch();
        std::vector<unsigned> found;
        if (Store()->QueryPersonCustomizeIDs(s.stSearchCondEx, found, s.dwSearchType, s.stSearchCond) != 1) {
            CRedundance::WriteSystemLog(LANG_KEY("Database list deletion failed", "SYSTEM LOG"), LOG_LIST_DELETE, 0, 1);
            return 2;
        }
        ids.assign(found.begin(), found.end());
    }
    if (ids.empty()) return 1;  // the search finds no one any more: nothing to delete

    const std::vector<unsigned> rows(ids.begin(), ids.end());
    // The rows and their attendance users are one change of both databases, decided by the terminals:
    // the rows carry its intent, undecided until every online terminal took the delete.
    auto change = personnel::HoldMirrorChange();
    CDataBaseOperation::Intent intent = CDataBaseOperation::NewIntent(CDataBaseOperation::INTENT_DELETE_UNDECIDED);
    const int deleted = Store()->DeletePersonItems(rows, &intent);
    Store()->DeleteRecordItems(rows);
    if (deleted != 1) {
        CRedundance::WriteSystemLog(LANG_KEY("Database list deletion failed", "SYSTEM LOG"), LOG_LIST_DELETE, 0, 1);
        return 2;
    }
    CRedundance::WriteSystemLog(LANG_KEY("List deleted successfully", "SYSTEM LOG"), LOG_LIST_DELETE, 0, 0);

    std::vector<_stDeviceInfo> online, known;
    if (COrvantisMngPlateformControl* link = COrvantisMngPlateformControl::Active()) {
        link->GetOnlineDeviceList(online);
        link->GetDeviceList(known);
    }
    const auto batches = personnel::BatchDeleteTexts(ids);
    bool allDeleted = true;
    std::set<int> told;
    for (const _stDeviceInfo& terminal : online) {
        told.insert(terminal.dwDeviceID);
        int rc = 1;
        // After a failure the terminal gets no further batch: one bounded wait per terminal at most.
        for (size_t b = 0; b < batches.size() && rc == 1; ++b)
            rc = ORVANTIS_BatchDelPerson(terminal.hHandle, batches[b].first.c_str(), batches[b].second, 1);
        if (rc == 1) {
            CRedundance::WriteSystemLog(LANG_KEY("List deleted successfully", "SYSTEM LOG"), LOG_LIST_DELETE,
                                        terminal.dwDeviceID, 0);
        } else {
            CRedundance::WriteDeviceResultLog(rc, LOG_LIST_DELETE, LANG_KEY("Device list deletion failed", "SYSTEM LOG"),
                                              terminal.dwDeviceID);
            allDeleted = false;
        }
    }
    // Only when every online terminal took the delete do the persons' attendance users go (with their
    // punches, leave and overtime): a terminal that still holds a person still lets her pass, and her
    // punches still count.
    bool settled = true;
    if (allDeleted && Store()->AdvanceIntent(intent, CDataBaseOperation::INTENT_DELETE_USER) != 1) {
        plat::Log("person delete: every terminal took it, but the platform database did not note so: the deleted "
                  "persons' attendance users stay");
    } else if (allDeleted) {
        for (size_t i = 0; settled && i < ids.size(); ++i) settled = personnel::Attendance().DeleteUser(ids[i]);
        if (!settled)
            plat::Log("person delete: the attendance database kept users of deleted persons; the next start deletes them");
    }
    if (settled && Store()->ClearIntent(intent) != 1)
        plat::Log("person delete: what the delete owed the attendance database stays noted; the next start finds it done");
    change.unlock();

    // Terminals away now keep their copies of the persons: the log says which.
    const std::string away = GetLangText(LANG_KEY("Offline, the list was not deleted", "SYSTEM LOG"));
    for (const _stDeviceInfo& terminal : known) {
        if (!told.insert(terminal.dwDeviceID).second) continue;
        const std::string name = FieldText(terminal.szDeviceName, sizeof terminal.szDeviceName);
        CRedundance::WriteSystemLogText((name + ":" + away).c_str(), LOG_LIST_DELETE, terminal.dwDeviceID, 1);
    }
    if (!allDeleted) return 3;
    ClearSelection();
    return 1;
}
