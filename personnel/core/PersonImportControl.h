#pragma once
// CPersonImportControl: the person import. The import dialog chooses a source (a workbook filled in
// from the list template, or a folder of face pictures: personnel/core/ImportSources.h), the online
// terminals the persons go to and whether they are stored in the platform too, and starts the import.
// The worker then asks every chosen terminal how many persons it still takes (the import admits at
// most the smallest answer, 65 536 without terminals), turns the source into persons one at a time (the
// pictures of the next rows are read and checked ahead on threads of their own:
// personnel::PictureReadAhead) and
// hands each accepted person to the store (with its picture and the chosen terminals' ids), the
// attendance users (workbook rows with a known department) and the terminals' bulk transfer
// (personnel::BulkBatcher). A stop ends the reading at the next row; the terminals' transfer is always
// ended once it started, so every person sent is settled and counted.
//
// The store takes the persons in groups: a person's picture and terminal list go to the blob store
// as it is read, and its row waits for its group, which is handed to the store once it holds
// kGroupRows persons, its first person waited kGroupAge, its pictures reach kGroupBytes, or the
// reading ends (a stop too): the group's blob files are synced once, then its rows are inserted in one
// transaction (CDataBaseOperation::InsertPersonItems). Only then is each person counted stored or
// failed, in the order read, mirrored and sent to the terminals; so a crash, a stop or a full disk
// never loses a person the page counted as stored. A person the table refuses fails alone; a group
// whose transaction fails as a whole is stored again person by person. A group is stored on the
// import's committer thread while the worker reads the rows of the next one, so the import does not
// wait for the disk; the next group is handed over once the one before it is stored.
//
// Progress rows (ui::BulkTask rows): row 0 is the database, rows 1.. the chosen terminals in the
// order they were chosen (dwOwn1 the terminal id, dwOwn2 its position in the online list). Every row
// counts the persons read (a row of the source that reached the conversion), succeeded and failed; a
// refused row counts as failed on every row; a person the table refuses is neither sent nor counted
// on the terminals' rows beyond "read". The counts add up over the imports of one opening; opening
// the dialog (ReloadDevices) starts them afresh. A terminal is chosen once, whatever the clicks.
//
// Status at the end of every run (LastStatus): 19 finished (also after a stop, and at once with
// nothing to do), 17 a chosen terminal's list is full, 16 a chosen terminal gave no free count, 20 the
// workbook or the folder could not be read, 21 no source chosen. LastOutcome tells the operator's box
// why: the rows refused with the first one's log line, or what could not be read.
//
// Threads: the selection, the source and the template run on the UI thread; the import runs on the
// task's worker, which takes copies of the chosen terminals and the source when it starts, with a
// committer thread of its own while persons are stored (it stores, counts, mirrors and sends; the
// worker ends the terminals' transfer once the committer has ended). The selection is refused while
// an import runs. The row and done reports go wherever the task's sinks
// send them (the dialog: ui::PostBulkTo).
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "personnel/core/BulkBatcher.h"
#include "platform/orvantis/OrvantisTypes.h"
#include "platform/text/Language.h"
#include "platform/win/Singleton.h"
#include "ui/core/BulkTask.h"
#include "ui/core/MyControl.h"
#include "ui/core/RowRecords.h"

namespace personnel {
struct ImportedPerson;
}

enum ImportStatus {
    IMPORT_COUNT_FAILED = 16,
    IMPORT_LIST_FULL = 17,
    IMPORT_NO_DRIVER = 18,  // kept for the dialog's table: the workbook reader is built in
    IMPORT_FINISHED = 19,
    IMPORT_ERROR = 20,
    IMPORT_NO_SOURCE = 21,
};
enum ImportMode { IMPORT_MODE_NONE = 0, IMPORT_MODE_WORKBOOK = 1, IMPORT_MODE_PICTURES = 2 };

// What the last import did, beyond its counts.
struct ImportOutcome {
    unsigned refused = 0;      // rows refused by their checks, a held id or the table
    std::string firstRefusal;  // the log line of the first of them (ANSI)
    LangKey reason{};          // why the source could not be read (status 20; section "TIPS")
    std::string reasonDetail;  // what the reason names (ANSI): the column a workbook lacks
};

class CPersonImportControl : public CMyControl, public TSingleton<CPersonImportControl> {
public:
    static constexpr int kRowsPerPage = 6;
    static constexpr uint32_t kCapacityWithoutTerminals = 65536;
    static constexpr size_t kGroupRows = 100;
    static constexpr std::chrono::milliseconds kGroupAge{50};
    static constexpr size_t kGroupBytes = 8u << 20;  // pictures are kept until their persons are sent
    using Task = ui::BulkTask<_stDeviceProgress>;

    CPersonImportControl();
    ~CPersonImportControl() override;

    // CMyControl over the online terminals (an index is the position in the online list).
    int IsItemValid(int index) override;
    int GetSelectedCount() override;
    int GetItemCount() override;
    int SelectItem(int index) override;    // 1 chosen (also when it was already), 0 refused
    int UnselectItem(int index) override;  // 1 when it was chosen
    int IsItemSelected(int index) override;

    // The dialog opens: the online terminals of the link, no choice, no source, counters at 0.
    void ReloadDevices();
    // Also a list given directly (tests, and a link without terminals).
    void SetDevices(std::vector<_stDeviceInfo> devices);
    // The row of the terminal at an online position: its name and address, and its counters when
    // it is chosen.
    _stDeviceProgress DeviceRow(int index) const;
    _stDeviceProgress DatabaseRow() const;

    // The workbook file or picture folder (UTF-8) and its mode (IMPORT_MODE_*).
    void SetImportSource(const std::string& path, int mode);
    int Mode() const;

    // Starts an import; false while one runs.
    bool StartImport(bool storeToDatabase);
    // Stop, from any thread. StopImportAgain (Stop pressed again): no answer the terminals owe is waited
    // for any more (personnel::BulkStop).
    void StopImport() { task_.Cancel(); }
    void StopImportAgain()
    {
        stop_.StopAgain();
        task_.Cancel();
    }
    // The terminals whose answers the stopped import waits for now.
    std::vector<personnel::OwedTerminal> OwedAnswers() const { return stop_.Owed(); }
    bool Running() const { return task_.Running(); }
    int LastStatus() const { return status_.load(); }
    ImportOutcome LastOutcome() const;
    Task& ImportTask() { return task_; }
    // The dialog closes: nothing chosen, no terminals.
    void ClearLists();

    // The terminal calls of the transfer (tests give their own).
    void SetCalls(personnel::BulkCalls calls);
    // The bounds of a group of the store (tests; kGroupRows and kGroupAge otherwise).
    void SetGroupLimits(size_t rows, std::chrono::milliseconds age);

    // The list template of the current language written to target: 1 done, 2 failed. The template
    // lives in Data/Template of the program folder and is made there when it is missing.
    static int CopyTemplate(const std::string& target);
    // Its file in Data/Template for a language type; empty for a language without one.
    static std::string TemplateFile(int languageType);

    struct PendingPerson;  // a person of a group not stored yet

private:
    struct Run;
    int RunImport(Task::Job& job, Run& run);
    int ImportWorkbook(Task::Job& job, Run& run);
    int ImportPictures(Task::Job& job, Run& run);
    // 0 when every chosen terminal gave its free count, else the status that ends the import.
    int CheckCapacity(Run& run);
    // Whether another row may be read: fewer persons admitted and waiting than the terminals take. A
    // group waiting too long is handed to the store first; one that fills the capacity is stored first.
    bool HasRoom(Task::Job& job, Run& run);
    // One accepted person: into the group (Hand), or mirrored and sent at once when nothing is stored.
    void Admit(Task::Job& job, Run& run, personnel::ImportedPerson& person, bool workbook);
    // Hands the waiting group to the committer, once the group before it is stored.
    void Hand(Task::Job& job, Run& run);
    // Hands the waiting group and returns once every group handed is stored and settled.
    void Settle(Task::Job& job, Run& run);
    // Stores a group whose blob files were synced (synced) or not, then counts, mirrors and sends each
    // of its persons in order (the committer).
    void StoreAndSettle(Task::Job& job, Run& run, std::vector<PendingPerson>& group, bool synced);
    // A person stored (or not to be stored): mirrored, sent, admitted. False when the attendance
    // database refused her user.
    bool Deliver(Run& run, const personnel::ImportedPerson& person, bool workbook);
    void CountRow(Task::Job& job, Run& run, bool read, bool failed);
    // Every change of a progress row: the worker and the committer both change rows.
    static void UpdateRow(Task::Job& job, Run& run, size_t i, const std::function<void(_stDeviceProgress&)>& change);

    mutable std::mutex m_lock;  // the lists and the source
    std::vector<_stDeviceInfo> m_vecDevices;
    std::vector<_stDeviceInfo> m_vecSelected;  // in the order chosen; rows 1.. of the task
    std::string m_szSourcePath;
    int m_nImportMode = IMPORT_MODE_NONE;
    personnel::BulkCalls m_calls;
    size_t m_groupRows = kGroupRows;
    std::chrono::milliseconds m_groupAge = kGroupAge;
    std::atomic<int> status_{0};
    ImportOutcome m_outcome;  // under m_lock
    personnel::BulkStop stop_;
    Task task_;  // last: its destructor waits for the worker before the members above go
};
