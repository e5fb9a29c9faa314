#pragma once
// CAttReportMng: runs the report worker of the attendance report page and relays what it produces.
// A run has two steps on one worker thread, each on its own copy of the query: the computation of
// the seven report tables (ComputeReports), then the count of the five lists the page shows (the
// original punches of the chosen persons, the details, the daily list, the summary and the
// exceptions). The page reads the rows of a list a block at a time as it shows them (AttLists.h), so
// a month of tens of thousands of persons is never held by the page nor handed over by the worker.
//
// The page's slots run on the worker thread, with copies: progress (current, total) at most ten times
// a second but always the last step; finished (6) with the computation's last step, before the
// count; lists, with the lists' numbers of rows and how to read them; and ended, once per run on
// every path, after everything else. Only one worker runs at a time: a start is refused until the
// running worker has ended (the page's buttons come back at "finished", before that).
//
// Interrupt stops the step running at that moment (the computation between two whole persons: the
// person under way is not written); the lists are still counted on whatever the report tables hold,
// as the page expects. The run's stop token is its own and stops nothing else; besides it only the
// program's stop (its close) ends a step, and the run then ends without counting.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "attendance/db/AttLists.h"
#include "attendance/db/AttRecords.h"
#include "attendance/db/AttReport.h"

// The five lists of a run: the originals' query and number, and the report lists' ranges.
struct _stAttReportLists {
    _stAttReportQuery query;
    int originals = 0;
    std::shared_ptr<const AttRowIds> originalIds{};  // the originals' punches, in the list's order (AttLists.h)
    AttReportRange details{1, false}, daily{7, false}, summary{6, false}, exceptions{7, true};
    uint64_t generation = 0;  // the report tables' when counted (ReportTablesGeneration; 0: none)
};
using ReportListsCallback = std::function<void(const _stAttReportLists& lists)>;
using ReportFinishedCallback = std::function<void(int code)>;
using ReportProgressCallback = std::function<void(int current, int total)>;

// How a report run ended.
struct _stAttReportOutcome {
    bool bStarted = true;        // false: no worker could be started, nothing ran
    bool bInterrupted = false;   // Interrupt (or shutdown) stopped a step
    int nComputeResult = 0;      // ComputeReports: 0 (also when stopped), SQLITE_ERROR when report rows were lost
    int nFetchResult = 0;        // the first count of a list that failed, 0 when every list was counted
};
using ReportEndedCallback = std::function<void(const _stAttReportOutcome& outcome)>;

class CAttReportMng {
public:
    static CAttReportMng* GetInstance();
    static void DestroyInstance() {}

    struct Slots {
        ReportFinishedCallback m_pfnFinished;
        ReportProgressCallback m_pfnProgress;
        ReportListsCallback m_pfnLists;
        ReportEndedCallback m_pfnEnded;
    };
    // Set by the page in its initialisation; a run uses the slots set when it started.
    void SetSlots(Slots page);

    enum StartResult { kStarted, kBusy, kNotStarted };
    // kBusy (nothing happens) while a worker runs; kNotStarted when no thread could be created (ended
    // has then been called here with bStarted false).
    StartResult StartReport(const _stAttReportQuery& query);
    bool IsRunning() const;
    void Interrupt();
    // Stops the running worker's step and every step after it (the run then ends without counting);
    // does not wait. The next start runs in full again.
    void Stop();
    // Stop, then waits (at most timeoutMs) until the worker's thread has ended.
    bool WaitIdle(int timeoutMs);

    // The query of the last start.
    _stAttReportQuery GetQuery() const;

private:
    CAttReportMng() = default;
    ~CAttReportMng() = default;
    CAttReportMng(const CAttReportMng&) = delete;
    CAttReportMng& operator=(const CAttReportMng&) = delete;

    // The worker body: the three steps.
    _stAttReportOutcome RunReport(const _stAttReportQuery& query, const Slots& page);
    int CountLists(const _stAttReportQuery& query, const Slots& page);
    // Before each step: a fresh stop token, unless the run is being stopped for good.
    bool BeginStep();

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    _stAttReportQuery m_query;
    Slots m_slots;
    bool m_running = false;  // a run is under way (cleared just before ended is called)
    int m_alive = 0;         // worker threads that have not returned yet
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_interrupted{false};
    std::atomic<bool> m_stopping{false};
};
