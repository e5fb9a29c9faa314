#pragma once
// CPersonDistributeControl: the distribution of the staff list to terminals. When its dialog opens it
// takes a copy of the terminals online at that moment (LoadDevices); the operator ticks terminals (one
// progress row per terminal, in the order of ticking) and starts a run, which sends every person of
// the staff list's last search (only the ticked persons when some are ticked) to every ticked
// terminal through the terminal library's bulk transfer (personnel::BulkBatcher), counts per terminal
// the persons that arrived and those that failed, and adds the ticked terminals to each person's
// stored terminal list. The terminals are listed in the order of their ids. Counts add up over the runs of one dialog; a terminal unticked loses its row.
//
// A run (Start) takes copies of the search, the ticked persons and the ticked terminals, and runs on the
// bulk task's worker (ui::BulkTask, Task()): it reads the search in chunks (the store's lock is held for
// one chunk, never during a terminal call or a picture read), sends person after person, and ends the
// transfer on every terminal (ImportEnd) whatever happened before, also after Stop, so the batch that
// was open is settled. Stop is honoured before the next person: the persons not yet sent are neither
// sent nor counted (nor, on a terminal that fell behind the others, those the batcher keeps on the disk
// for it). A person whose picture cannot be read is not sent: it counts as failed on every
// ticked terminal with one log line each. Every failed person gets a log line "name:List distribution
// failed" (type 51, the terminal's id, error). The task's row sink gets each changed progress row
// (dwOwn1 the terminal id, dwOwn2 its index in the terminal list) and its done sink ends every run.
//
// Threads: LoadDevices, ticking, Start and Clear run on the UI thread (the dialog disables ticking,
// paging and close while a run is active); Stop may come from any thread; the run's work and the
// task's sinks run on the worker. The terminal list and the selection sit under the list's lock
// (ui::MemoryListControl), the progress rows under the task's, and no lock of the controller is held
// during a terminal call.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "personnel/core/BulkBatcher.h"
#include "personnel/core/PersonListControl.h"
#include "platform/win/Singleton.h"
#include "ui/core/BulkTask.h"
#include "ui/core/MemoryListControl.h"
#include "ui/core/RowRecords.h"

namespace personnel {

// One online terminal as the dialog lists it: its row (name, IP, number to send; dwOwn1 its terminal
// id, dwOwn2 its index in the list) and its connection handle.
struct DistributeTerminal {
    _stDeviceProgress row{};
    void* hHandle = nullptr;
};

}  // namespace personnel

class CPersonDistributeControl : public ui::MemoryListControl<personnel::DistributeTerminal, int32_t>,
                                 public TSingleton<CPersonDistributeControl> {
public:
    static constexpr int kRowsPerPage = 9;
    static constexpr int kLogBytes = 63;  // a failure log line's text

    CPersonDistributeControl();
    ~CPersonDistributeControl() override;

    // The online terminals now (nothing ticked, no counts) and the number to send: the staff list's
    // ticked persons when some are ticked, else the total of its last search. The list to distribute
    // is the staff list unless a test gives another.
    void LoadDevices();
    // The terminals are listed in the order of their ids.
    void LoadDevices(std::vector<_stDeviceInfo> online, personnel::PersonListControl& list);
    int NumberToSend() const { return m_nNumberToSend.load(); }

    // Ticking (by index into the terminal list): a terminal keeps one progress row however often it is
    // ticked; unticking drops the row and its counts.
    int UnselectItem(int index) override;
    // The progress rows of the ticked terminals, in the order of ticking, with their counts.
    std::vector<_stDeviceProgress> ProgressRows() const;
    // What the dialog shows for a terminal of the list: its row with the counts of its progress row.
    _stDeviceProgress ShownRow(const personnel::DistributeTerminal& terminal) const;

    // Starts a run over the ticked terminals; false when none is ticked or a run is active.
    bool Start();
    // Stop, from any thread. StopAgain (Stop pressed again): no answer the terminals owe is waited for
    // any more (personnel::BulkStop).
    void Stop() { m_task.Cancel(); }
    void StopAgain()
    {
        m_stop.StopAgain();
        m_task.Cancel();
    }
    // The terminals whose answers the stopped run waits for now.
    std::vector<personnel::OwedTerminal> OwedAnswers() const { return m_stop.Owed(); }
    bool Running() const { return m_task.Running(); }
    // Empties the terminal list, the selection and the progress rows (the dialog closes). Refused
    // (false) while a run is active.
    bool Clear();

    ui::BulkTask<_stDeviceProgress>& Task() { return m_task; }

protected:
    int32_t KeyOf(const personnel::DistributeTerminal& t) const override { return int32_t(t.row.dwOwn1); }

private:
    struct Run;
    bool IsSelectedId(int32_t id) const;
    void Distribute(ui::BulkTask<_stDeviceProgress>::Job& job, const Run& run);

    std::atomic<int> m_nNumberToSend{0};
    personnel::PersonListControl* m_pList = nullptr;  // set by LoadDevices, UI thread
    personnel::BulkStop m_stop;
    ui::BulkTask<_stDeviceProgress> m_task;
};
