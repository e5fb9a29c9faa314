#include "attendance/mng/AttReportMng.h"

#include <chrono>

#include "attendance/db/AttComputeRun.h"
#include "attendance/db/VXAttendanceDB.h"
#include "platform/win/Log.h"
#include "platform/win/Workers.h"

namespace {

using Clock = std::chrono::steady_clock;

// Hands the page the computation's progress: the first and the last step always, the others at
// most every 100 ms; "finished" with the step whose current equals the total.
class ProgressRelay {
public:
    ProgressRelay(const CAttReportMng::Slots& page, std::atomic<bool>& cancel) : slots_(page), cancel_(cancel) {}
    void ReportProgress(int total, int current, const std::string& /*text*/)
    {
        if (plat::StopRequested()) cancel_ = true;
        const auto now = Clock::now();
        const bool last = current == total;
        if (!last && !first_ && now - shown_ < std::chrono::milliseconds(100)) return;
        first_ = false;
        shown_ = now;
        if (slots_.m_pfnProgress) slots_.m_pfnProgress(current, total);
        if (last && slots_.m_pfnFinished) slots_.m_pfnFinished(6);
    }

private:
    const CAttReportMng::Slots& slots_;
    std::atomic<bool>& cancel_;
    bool first_ = true;
    Clock::time_point shown_{};
};

}  // namespace

CAttReportMng* CAttReportMng::GetInstance()
{
    static CAttReportMng* instance = new CAttReportMng;  // never destroyed, not even by exit()
    return instance;
}

void CAttReportMng::SetSlots(Slots page)
{
    std::lock_guard lock(m_mutex);
    m_slots = std::move(page);
}

_stAttReportQuery CAttReportMng::GetQuery() const
{
    std::lock_guard lock(m_mutex);
    return m_query;
}

bool CAttReportMng::IsRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

CAttReportMng::StartResult CAttReportMng::StartReport(const _stAttReportQuery& query)
{
    Slots page;
    {
        std::lock_guard lock(m_mutex);
        if (m_running) return kBusy;
        m_running = true;
        ++m_alive;
        m_query = query;
        page = m_slots;
    }
    m_interrupted = false;
    m_stopping = false;
    const bool started = plat::StartWorker("report", [this, query, page] {
        struct Alive {
            CAttReportMng* mng;
            ~Alive()
            {
                std::lock_guard lock(mng->m_mutex);
                --mng->m_alive;
                mng->m_idle.notify_all();
            }
        } alive{this};
        // On every path, an exception of any kind included: the run is over, then the page hears it.
        struct Ending {
            CAttReportMng* mng;
            const Slots& page;
            _stAttReportOutcome outcome;
            ~Ending()
            {
                {
                    std::lock_guard lock(mng->m_mutex);
                    mng->m_running = false;  // the page may start the next run as soon as it hears of this one's end
                }
                try {
                    if (page.m_pfnEnded) page.m_pfnEnded(outcome);
                } catch (...) {
                    plat::Log("report worker: the end of the run could not be told");
                }
            }
        } ending{this, page, {}};
        ending.outcome.nComputeResult = SQLITE_INTERNAL;  // until the run returns
        try {
            ending.outcome = RunReport(query, page);
        } catch (const std::exception& e) {
            plat::Log("report worker: %s", e.what());
        }
    });
    if (started) return kStarted;
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        --m_alive;
        m_idle.notify_all();
    }
    _stAttReportOutcome outcome;
    outcome.bStarted = false;
    if (page.m_pfnEnded) page.m_pfnEnded(outcome);
    return kNotStarted;
}

void CAttReportMng::Interrupt()
{
    m_interrupted = true;
    m_cancel = true;
}

void CAttReportMng::Stop()
{
    m_stopping = true;
    m_cancel = true;
}

bool CAttReportMng::WaitIdle(int timeoutMs)
{
    Stop();
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_alive == 0; });
}

bool CAttReportMng::BeginStep()
{
    if (m_stopping || plat::StopRequested()) return false;
    m_cancel = false;
    return true;
}

_stAttReportOutcome CAttReportMng::RunReport(const _stAttReportQuery& query, const Slots& page)
{
    _stAttReportOutcome outcome;

    if (BeginStep()) {
        ProgressRelay relay(page, m_cancel);
        outcome.nComputeResult = ComputeReports(
            query, [&relay](int total, int done, const std::string& text) { relay.ReportProgress(total, done, text); },
            &m_cancel);
    }
    outcome.nFetchResult = CountLists(query, page);
    outcome.bInterrupted = m_interrupted || m_stopping;
    return outcome;
}

int CAttReportMng::CountLists(const _stAttReportQuery& query, const Slots& page)
{
    if (!BeginStep())
        return SQLITE_OK;
    _stAttReportLists lists;
    lists.query = query;
    lists.generation = ReportTablesGeneration();
    // The count of the originals walks them all; it ends at the program's stop (the page's interrupt
    // leaves it to run, as the lists are counted after one).
    auto originals = std::make_shared<AttRowIds>();
    int first = CountAttOriginals(query, *originals, nullptr);
    lists.originals = static_cast<int>(originals->Size());
    lists.originalIds = std::move(originals);
    if (plat::StopRequested())
        return SQLITE_ABORT;
    for (AttReportRange* range : {&lists.details, &lists.daily, &lists.summary, &lists.exceptions}) {
        const int rc = CountReportRows(range->table, range->exceptionsOnly, *range);
        if (first == SQLITE_OK)
            first = rc;
    }
    if (page.m_pfnLists)
        page.m_pfnLists(lists);
    return first;
}
