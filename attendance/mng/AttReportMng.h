#pragma once
// CAttReportMng: runs the report worker of the attendance report page and relays what it produces.
// A run has three steps on one worker thread, each on its own copy of the query: the computation of
// the seven report tables (ComputeReports), the original punches of the chosen persons, and the three
// report views the page shows (details, summary, daily list).
//
// The page's slots run on the worker thread, with copies: progress (current, total) at most ten times
// a second but always the last step; finished (6) with the computation's last step, before the
// fetches; rows in batches of at most kAttReportBatch; and ended, once per run on every path, after
// everything else. Only one worker runs at a time: a start is refused until the running worker has
// ended (the page's buttons come back at "finished", long before that).
//
// Interrupt stops the step running at that moment (the computation at its next person or day, a
// fetch at its next row); the remaining fetches still run on whatever the report tables hold, as
// the page expects. The run's stop token is its own: nothing else in the program can stop it, and
// it stops nothing else.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "attendance/db/AttRecords.h"
#include "attendance/db/AttReport.h"

constexpr size_t kAttReportBatch = 1000;

template <class Row>
using AttRowsCallback = std::function<void(const std::vector<Row>& rows)>;
using ReportFinishedCallback = std::function<void(int code)>;
using ReportProgressCallback = std::function<void(int current, int total)>;

// How a report run ended.
struct _stAttReportOutcome {
    bool bStarted = true;        // false: no worker could be started, nothing ran
    bool bInterrupted = false;   // Interrupt (or shutdown) stopped a step
    int nComputeResult = 0;      // ComputeReports: 0 (also when stopped), SQLITE_ERROR when report rows were lost
    int nFetchResult = 0;        // the first listing that failed, 0 when every listing ran to its end
};
using ReportEndedCallback = std::function<void(const _stAttReportOutcome& outcome)>;

class CAttReportMng {
public:
    static CAttReportMng* GetInstance();
    static void DestroyInstance() {}

    struct Slots {
        ReportFinishedCallback m_pfnFinished;
        ReportProgressCallback m_pfnProgress;
        AttRowsCallback<_stAttReport1Row> m_pfnDetailRow;
        AttRowsCallback<_stAttReport6Row> m_pfnSummaryRow;
        AttRowsCallback<_stAttReport7Row> m_pfnDailyRow;
        AttRowsCallback<_stAttMonitorLogView> m_pfnOriginalRow;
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
    // Stops the running worker's step and every step after it (the run then ends without fetching);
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
    int FetchReportViews(const Slots& page);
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
