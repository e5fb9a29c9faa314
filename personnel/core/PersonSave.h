#pragma once
// personnel::PersonSaver: the one save of a person or visitor, shared by the person and the visitor
// list controllers (CPersonInfoMngControl, CVisitorInfoMngControl). A save stores the picture and the
// list of target terminals in the blob store, writes the person row, adds or edits the person on each
// target terminal in order with one log line per terminal, mirrors the person as an attendance user
// and reports 1 (saved everywhere), 2 (the table write failed; nothing else was done) or 3 (the row is
// written but a terminal failed).
//
// The caller fills the controller's pending slot (SetPendingPerson) and starts the save (StartSave);
// the worker gets a copy of the slot, so a second SetPendingPerson while a save runs changes nothing
// of it. A person that a terminal reports is saved silently (no result to the page) on the caller's
// thread (CPersonInfoMngControl::SaveReportedPerson).
//
// A new person without a customize id gets one that neither the person table (deleted rows too) nor
// the attendance database holds (a person file made anew must not reuse an old person's number) and
// that no terminal or workbook gave anyone in this run (CDataBaseOperation::GiveNewCustomizeID); when
// the attendance database's numbers cannot be read, the save stops with 2 before anything is written.
//
// The texts the person table and the attendance user hold are the same: the attendance user takes
// the name as the row holds it (cut where the row's field cut it, at a whole character).
//
// The attendance user follows the table, not the terminals: whenever the row was written the user is
// added or changed (added when missing), also when a terminal failed. Staff and new visitors are
// mirrored; an edited visitor is not. A user the attendance database refuses is logged; the result
// stays that of the table and the terminals. A save that registers with attendance only when every
// terminal took the person (a person made from a snapshot) inserts her marked as kept from the
// attendance users (KeepPersonFromAttendance) and takes the mark away once every terminal took her:
// a terminal's refusal, or an end before the terminals answered, leaves her without a user. The row
// and the user are two commits: the row carries the save's intent (CDataBaseOperation::Intent), which
// the save clears once the user is written (or owed no more), and the save holds HoldMirrorChange from
// the first commit to the last.
//
// An editor's edit names her row as it was read (PersonSaveTask::asRead: the stamp of
// CDataBaseOperation::QueryLivePerson and the person the editor was given): a row changed since is not
// written over (kSaveChanged), a person deleted since is not written at all (kSaveGone); either way
// nothing is stored, no terminal and no attendance user is told, and the page takes the refusal
// (TakeRefusedEdits) to tell the operator and open her editor again. Otherwise only the columns the
// operator changed are written (CDataBaseOperation::WritePersonAsRead), her picture and her terminal
// list are appended only when she took another picture or chose other terminals, and an edit that
// changed nothing writes nothing at all: no row, no blob, no terminal, no attendance user (result 1).
// A person saved without asRead (a terminal's report, an import, a tool, a test) has her whole row
// written as before.
//
// Threads: SetPendingPerson and StartSave on any thread (the UI thread as a rule); the save runs on a
// plat::StartWorker worker and calls the result function there. The save takes no lock of its own;
// the store, the blob store, the terminal library and the attendance mirror guard themselves.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "personnel/core/PersonRecord.h"
#include "store/DataBaseOperation.h"
#include "ui/core/MyControl.h"

namespace personnel {

// An editor's edit of a stored person: her row as the editor read it.
struct PersonAsRead {
    std::string stamp;           // the stamp of her row (CDataBaseOperation::QueryLivePerson)
    _stPersonItem person{};      // as the editor was given her (texts ANSI)
    _stPersonExtraItem extra{};  // texts ANSI
    std::string picRef, devRef;  // her row's blob references then
    bool newPicture = false;     // the operator took another picture
    bool newTargets = false;     // the operator chose other terminals
    unsigned ticket = 0;         // the page's number for the edit, which its refusal carries
};

// One save with copies of everything it writes.
struct PersonSaveTask {
    _stPersonItem person{};
    _stPersonExtraItem extra{};
    std::string picture;                 // the picture bytes; their number must equal person.dwPicSize
    std::vector<_stDeviceInfo> targets;  // in the order they are written
    bool silent = false;                 // no result to the page (a person a terminal reported)
    // Stored with no picture (empty, dwPicSize 0) and written to no terminal: a person a terminal
    // reported whose picture was refused keeps her identity and her passes without it.
    bool withoutPicture = false;
    // An editor's edit: her row as it was read; none: her live row whatever it holds now.
    std::optional<PersonAsRead> asRead;
};

// The results of an edit that wrote nothing, besides 1 (saved), 2 (failed) and 3 (a terminal failed):
// she was deleted since she was read, or her row was changed since.
constexpr int kSaveGone = CDataBaseOperation::kPersonGone;
constexpr int kSaveChanged = CDataBaseOperation::kPersonChanged;

enum class SaveKind { Staff, Visitor };

// The customize ids the attendance database holds, as the ids of new identities pass them over: false,
// with the reason, when its highest cannot be read (a number it cannot answer for later is logged).
bool AttendanceHeldIds(CDataBaseOperation::IdsElsewhere& ids, std::string& why);

class PersonSaver {
public:
    explicit PersonSaver(SaveKind kind) : kind_(kind) {}
    virtual ~PersonSaver() = default;
    PersonSaver(const PersonSaver&) = delete;
    PersonSaver& operator=(const PersonSaver&) = delete;

    // The page's result function; it runs on the save's worker. Null: results go nowhere.
    void SetResultCallback(PageResultCallback callback);
    // With true, a person is registered with attendance only when every target took it (a person made
    // from a snapshot); by default the user follows the table.
    void SetAttendanceOnlyWhenAllWritten(bool only);

    // Fills the pending slot: copies of the person, its companion, dwPicSize bytes of the picture
    // (nothing when dwPicSize is outside 1..524 287) and the targets in order.
    void SetPendingPerson(const _stPersonItem& person, const _stPersonExtraItem& extra, const char* picture,
                          std::vector<_stDeviceInfo> targets, std::optional<PersonAsRead> asRead = std::nullopt);
    PersonSaveTask PendingTask() const;
    // Saves a copy of the pending slot on a worker. False when the worker could not start (the
    // result function then gets 2).
    bool StartSave();
    // The worker's body: job is a heap SaveJob, which it deletes.
    static unsigned SavePersonThreadProc(void* job);
    // The save on the calling thread. Returns the result, which also goes to the result function
    // unless the task is silent.
    int SavePerson(const PersonSaveTask& task);

    // The edits saved so far that wrote nothing (kSaveGone, kSaveChanged), oldest first; taken once.
    struct RefusedEdit {
        uint32_t customizeId = 0;
        int result = 0;
        unsigned ticket = 0;  // PersonAsRead::ticket
    };
    std::vector<RefusedEdit> TakeRefusedEdits();

private:
    struct SaveJob {
        PersonSaver* saver;
        PersonSaveTask task;
    };
    int Report(const PersonSaveTask& task, int result);
    int TableFailed(const PersonSaveTask& task);
    int Refused(const PersonSaveTask& task, int result);
    // The parts of a save: the task's picture and new id checked, the blobs stored, the targets
    // written, the attendance user settled.
    bool Admissible(const PersonSaveTask& task, CDataBaseOperation::IdsElsewhere& attendance);
    bool StoreBlobs(const PersonSaveTask& task, char* picRef, char* devRef);
    // Her row (texts UTF-8) inserted, rewritten, or written as it was read: 1, 2, kSaveGone,
    // kSaveChanged, or kNothingWritten for an edit that changed nothing.
    static constexpr int kNothingWritten = 0;
    int WriteRow(const PersonSaveTask& task, _stPersonItem& row, const _stPersonExtraItem& rowExtra, const char* picRef,
                 const char* devRef, const CDataBaseOperation::Intent* owed,
                 const CDataBaseOperation::IdsElsewhere& attendance, bool onlyWhenAll);
    bool WriteTargets(const PersonSaveTask& task, const _stPersonItem& person);
    void SettleMirror(const PersonSaveTask& task, const _stPersonItem& row, const CDataBaseOperation::Intent& intent,
                      bool onlyWhenAll, bool allWritten);
    // Adds or changes her user when her department is live: true when the attendance database holds
    // what her row says (or she is owed no user), false when it refused her or the departments could
    // not be read.
    bool MirrorAttendance(unsigned customizeId, const std::string& name, const _stPersonExtraItem& extra);

    const SaveKind kind_;
    mutable std::mutex lock_;
    PersonSaveTask pending_;
    PageResultCallback result_ = nullptr;
    std::vector<RefusedEdit> refused_;
    bool attendanceOnlyWhenAll_ = false;
};

}  // namespace personnel
