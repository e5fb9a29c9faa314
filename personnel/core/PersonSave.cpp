#include "personnel/core/PersonSave.h"

#include <memory>
#include <utility>

#include "personnel/core/AttendanceMirror.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/text/Text.h"
#include "platform/win/Log.h"
#include "platform/win/Workers.h"
#include "store/Redundance.h"

namespace personnel {
namespace {
CDataBaseOperation* Store() { return TSingleton<CDataBaseOperation>::GetInstance(); }
}  // namespace

bool AttendanceHeldIds(CDataBaseOperation::IdsElsewhere& ids, std::string& why)
{
    if (!Attendance().HighestUserId(ids.highest, why)) return false;
    ids.holds = [](unsigned id) {
        bool held = false;
        std::string why;
        if (Attendance().HoldsUserId(id, held, why)) return held ? 1 : 0;
        plat::Log("new customize id: the attendance database's user numbers cannot be read: %s", why.c_str());
        return 2;
    };
    return true;
}

void PersonSaver::SetResultCallback(PageResultCallback callback)
{
    std::lock_guard lock(lock_);
    result_ = callback;
}

void PersonSaver::SetAttendanceOnlyWhenAllWritten(bool only)
{
    std::lock_guard lock(lock_);
    attendanceOnlyWhenAll_ = only;
}

void PersonSaver::SetPendingPerson(const _stPersonItem& person, const _stPersonExtraItem& extra, const char* picture,
                                   std::vector<_stDeviceInfo> targets, std::optional<PersonAsRead> asRead)
{
    PersonSaveTask task;
    task.asRead = std::move(asRead);
    task.person = person;
    task.extra = extra;
    if (picture && PictureSizeValid(person.dwPicSize)) task.picture.assign(picture, size_t(person.dwPicSize));
    task.targets = std::move(targets);
    std::lock_guard lock(lock_);
    pending_ = std::move(task);
}

PersonSaveTask PersonSaver::PendingTask() const
{
    std::lock_guard lock(lock_);
    return pending_;
}

bool PersonSaver::StartSave()
{
    auto* job = new SaveJob{this, PendingTask()};
    if (plat::StartWorker("person save", [job] { SavePersonThreadProc(job); })) return true;
    std::unique_ptr<SaveJob> unused(job);  // the worker never ran
    Report(unused->task, 2);
    return false;
}

unsigned PersonSaver::SavePersonThreadProc(void* job)
{
    std::unique_ptr<SaveJob> owned(static_cast<SaveJob*>(job));
    if (owned && owned->saver) owned->saver->SavePerson(owned->task);
    return 0;
}

int PersonSaver::Report(const PersonSaveTask& task, int result)
{
    PageResultCallback callback;
    {
        std::lock_guard lock(lock_);
        callback = result_;
    }
    if (!task.silent && callback) callback(result);
    return result;
}

int PersonSaver::TableFailed(const PersonSaveTask& task)
{
    CRedundance::WriteSystemLog(LANG_KEY("List added failed", "SYSTEM LOG"), LOG_LIST_ADD_EDIT, 0, 1);
    return Report(task, 2);
}

bool PersonSaver::Admissible(const PersonSaveTask& task, CDataBaseOperation::IdsElsewhere& attendance)
{
    // A stored person always has a picture that fits the terminals' buffers, unless she is saved
    // without one on purpose, for the platform alone.
    const bool pictureFits = task.withoutPicture ? task.person.dwPicSize == 0 && task.picture.empty() && task.targets.empty()
                                                 : PictureSizeValid(task.person.dwPicSize) &&
                                                       task.picture.size() == size_t(task.person.dwPicSize);
    if (!pictureFits) {
        plat::Log("person save: a picture of %d bytes was refused", task.person.dwPicSize);
        return false;
    }
    // A new identity's id is none the attendance database holds: a person file made anew must not hand
    // an old person's user, punches and reports to a new person.
    if (task.person.dwID == 0 && task.person.dwCustomizeID == 0) {
        std::string why;
        if (!AttendanceHeldIds(attendance, why)) {
            plat::Log("person save: the attendance database's user numbers cannot be read: %s", why.c_str());
            return false;
        }
    }
    return true;
}

bool PersonSaver::StoreBlobs(const PersonSaveTask& task, char* picRef, char* devRef)
{
    // An editor's edit keeps the references her row held for what the operator did not change.
    const PersonAsRead* read = task.asRead ? &*task.asRead : nullptr;
    if (read && !read->newTargets) CopyToField(devRef, blob::kRefSize, read->devRef);
    if (read && !read->newPicture) CopyToField(picRef, blob::kRefSize, read->picRef);
    // The terminal list is kept only for the editor's preselection: a person saved without it loses
    // nothing else.
    if ((!read || read->newTargets) && !task.targets.empty()) {
        std::vector<int> ids;
        for (const _stDeviceInfo& d : task.targets) ids.push_back(d.dwDeviceID);
        if (CRedundance::AppendDevIDList(ids, devRef) != 1) plat::Log("person save: the terminal list was not stored");
    }
    // Every save but an editor's edit that kept her picture stores a fresh copy of it; without it the
    // row would name no face, so the save stops.
    if (!task.withoutPicture && (!read || read->newPicture) &&
        CRedundance::AppendPicture(task.picture.data(), picRef, blob::kPersonPicture, task.person.dwPicSize) != 1) {
        plat::Log("person save: the picture was not stored");
        return false;
    }
    return true;
}

bool PersonSaver::WriteTargets(const PersonSaveTask& task, const _stPersonItem& person)
{
    // Every target in order; a failure is logged and the rest are still written.
    const bool edited = task.person.dwID != 0;
    bool allWritten = true;
    for (const _stDeviceInfo& target : task.targets) {
        const int rc = edited ? ORVANTIS_EditPerson(target.hHandle, &person, task.picture.data())
                              : ORVANTIS_AddPerson(target.hHandle, &person, task.picture.data());
        if (rc == 1) {
            CRedundance::WriteSystemLog(edited ? LANG_KEY("List edited successfully", "SYSTEM LOG")
                                               : LANG_KEY("List added successfully", "SYSTEM LOG"),
                                        LOG_LIST_ADD_EDIT, target.dwDeviceID, 0);
            continue;
        }
        CRedundance::WriteDeviceResultLog(rc, LOG_LIST_ADD_EDIT,
                                          edited ? LANG_KEY("List edited failed", "SYSTEM LOG")
                                                 : LANG_KEY("List added failed", "SYSTEM LOG"),
                                          target.dwDeviceID);
        allWritten = false;
    }
    return allWritten;
}

void PersonSaver::SettleMirror(const PersonSaveTask& task, const _stPersonItem& row, const CDataBaseOperation::Intent& intent,
                               bool onlyWhenAll, bool allWritten)
{
    // Owed no more once the attendance database took her, or once a terminal's refusal decided she
    // gets nothing there (a new person keeps her mark); left for the next start when the attendance
    // database refused her.
    const unsigned id = row.dwCustomizeID;
    bool settled = true;
    if (allWritten || !onlyWhenAll) {
        const bool released = !onlyWhenAll || task.person.dwID != 0 || Store()->KeepPersonFromAttendance(id, false) == 1;
        if (!released) plat::Log("person save: person %u stays kept from the attendance users (her mark was not taken away)", id);
        settled = !released || MirrorAttendance(id, ToAnsi(FieldText(row.szName, sizeof row.szName)), task.extra);
    }
    if (settled && Store()->ClearIntent(intent) != 1)
        plat::Log("person save: what the save owed the attendance database for person %u stays noted; the next start finds "
                  "it done",
                  id);
}

int PersonSaver::SavePerson(const PersonSaveTask& task)
{
    const bool edited = task.person.dwID != 0;
    CDataBaseOperation::IdsElsewhere attendance;
    char devRef[blob::kRefSize] = {}, picRef[blob::kRefSize] = {};
    if (!Admissible(task, attendance) || !StoreBlobs(task, picRef, devRef)) return TableFailed(task);

    _stPersonItem row = task.person;
    _stPersonExtraItem rowExtra = task.extra;
    CRedundance::PersonToUTF8(row, rowExtra);
    bool onlyWhenAll;
    {
        std::lock_guard lock(lock_);
        onlyWhenAll = attendanceOnlyWhenAll_;
    }
    // From the row to her attendance user the save is one change of both databases: the row carries
    // its intent (her user follows her), so that the mend at start finishes it if the process ends in
    // between, and never sees it half made while it runs. An edited visitor's user is not changed. A
    // person registered with attendance only when every terminal takes her carries the mark that keeps
    // her from it from this first commit on, until they all took her.
    const bool mirrored = !(edited && kind_ == SaveKind::Visitor);
    const CDataBaseOperation::Intent intent = CDataBaseOperation::NewIntent(CDataBaseOperation::INTENT_FOLLOW_PERSON);
    const CDataBaseOperation::Intent* owed = mirrored ? &intent : nullptr;
    auto change = HoldMirrorChange();
    const int rc = WriteRow(task, row, rowExtra, picRef, devRef, owed, attendance, onlyWhenAll);
    if (rc != 1) {
        change.unlock();
        if (rc == kNothingWritten) return Report(task, 1);  // nothing to tell a terminal or attendance
        return rc == kSaveGone || rc == kSaveChanged ? Refused(task, rc) : TableFailed(task);
    }
    _stPersonItem person = task.person;
    person.dwCustomizeID = row.dwCustomizeID;
    CRedundance::WriteSystemLog(LANG_KEY("List added successfully", "SYSTEM LOG"), LOG_LIST_ADD_EDIT, 0, 0);

    const bool allWritten = WriteTargets(task, person);
    if (mirrored) SettleMirror(task, row, intent, onlyWhenAll, allWritten);
    change.unlock();
    return Report(task, allWritten ? 1 : 3);
}

int PersonSaver::WriteRow(const PersonSaveTask& task, _stPersonItem& row, const _stPersonExtraItem& rowExtra,
                          const char* picRef, const char* devRef, const CDataBaseOperation::Intent* owed,
                          const CDataBaseOperation::IdsElsewhere& attendance, bool onlyWhenAll)
{
    // A new person without an identity gets her customize id with the insert; dwID stays 0 so that the
    // terminals add it. An edit never writes a deleted person's row.
    if (task.person.dwID == 0)
        return Store()->InsertPersonItem(picRef, devRef, row, rowExtra, attendance, owed, onlyWhenAll);
    if (!task.asRead) return Store()->UpdatePersonItem(picRef, devRef, row, rowExtra, owed);
    // An editor's edit writes her row only as it was read, and only the columns the operator changed:
    // her columns as the editor was given them against those it gives back, in the same form.
    const PersonAsRead& read = *task.asRead;
    _stPersonItem shown = read.person;
    _stPersonExtraItem shownExtra = read.extra;
    CRedundance::PersonToUTF8(shown, shownExtra);
    const store::Columns shownColumns =
        CDataBaseOperation::PersonColumns(shown, shownExtra, read.picRef.c_str(), read.devRef.c_str());
    const store::AsReadAnswer answer = Store()->WritePersonAsRead(
        row.dwCustomizeID, read.stamp, shownColumns, CDataBaseOperation::PersonColumns(row, rowExtra, picRef, devRef), owed);
    switch (answer.kind) {
    case store::AsReadAnswer::kDone: return 1;
    case store::AsReadAnswer::kUnchanged: return kNothingWritten;
    case store::AsReadAnswer::kGone: return kSaveGone;
    case store::AsReadAnswer::kChanged: return kSaveChanged;
    case store::AsReadAnswer::kFailed: break;
    }
    return 2;
}

int PersonSaver::Refused(const PersonSaveTask& task, int result)
{
    if (!task.silent) {
        std::lock_guard lock(lock_);
        refused_.push_back({task.person.dwCustomizeID, result, task.asRead ? task.asRead->ticket : 0});
    }
    return Report(task, result);
}

std::vector<PersonSaver::RefusedEdit> PersonSaver::TakeRefusedEdits()
{
    std::lock_guard lock(lock_);
    return std::exchange(refused_, {});
}

bool PersonSaver::MirrorAttendance(unsigned customizeId, const std::string& name, const _stPersonExtraItem& extra)
{
    // Persons belong to a department by its exact name; without a live one there is no user.
    const std::string department = ToUtf8(FieldText(extra.szGroupInfo, sizeof extra.szGroupInfo));
    _stGroupItem group{};
    bool unread = false;
    if (department.empty() || Store()->QueryGroupItemByName(department.c_str(), group, &unread) != 1) {
        if (unread) plat::Log("person save: the departments cannot be read; person %u's user waits", customizeId);
        return !unread;
    }
    const bool written = Attendance().FollowUser(customizeId, name.c_str(), group.dwID);
    if (!written)
        plat::Log("person save: the attendance database did not take the user %u; the next start writes her", customizeId);
    return written;
}

}  // namespace personnel
