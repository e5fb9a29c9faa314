/*
 * Sends the persons of a list's search to the ticked terminals in the background. LoadDevices
 * fixes the person list and the terminal rows, Start copies the search, the ticked ids and the
 * handles into a Run, and Distribute works through that copy on the bulk task's worker. The
 * terminal id in dwOwn1 ties the terminal list, the selection and the task's progress rows
 * together. LoadDevices has to come before Start, which refuses to run without a person list.
 */
#include "personnel/core/PersonDistributeControl.h"

#include <algorithm>
#include <unordered_set>

#include "device/OrvantisMngPlateformControl.h"
#include "personnel/core/BulkBatcher.h"
#include "personnel/core/PersonInfoMngControl.h"
#include "personnel/core/SearchChunks.h"
#include "platform/text/Text.h"
#include "platform/win/Log.h"
#include "store/Redundance.h"

using personnel::DistributeTerminal;

namespace {

// "name:List distribution failed", cut to kLogBytes at a character boundary.
void LogFailedPerson(const std::string& name, int32_t deviceId)
{
    std::string text = name + ":" + GetLangText(LANG_KEY("List distribution failed", "SYSTEM LOG"));
    text.resize(AnsiPrefixLength(text, CPersonDistributeControl::kLogBytes));
    CRedundance::WriteSystemLogText(text.c_str(), LOG_LIST_DISTRIBUTION, deviceId, 1);
}

}  // namespace

// What one run works on: copies taken when it starts.
struct CPersonDistributeControl::Run {
    personnel::PersonSearch search;
    int rows = 0;                              // the persons the search is read for
    std::unordered_set<uint32_t> selection;    // the ticked persons (empty: all found)
    std::vector<void*> handles;                // of the targets, in the task's order
};

CPersonDistributeControl::CPersonDistributeControl() = default;

CPersonDistributeControl::~CPersonDistributeControl()
{
    // Cancelled first, so that a run still going stops at its next person instead of working
    // through the whole list. The job captures this and uses m_stop, so it must not outlive the
    // members.
    m_task.Cancel();
    WaitIdle();
}

void CPersonDistributeControl::LoadDevices()
{
    std::vector<_stDeviceInfo> online;
    // Without an active link the list is loaded empty; the ticks and the old progress rows are
    // dropped all the same.
    if (COrvantisMngPlateformControl* link = COrvantisMngPlateformControl::Active()) link->GetOnlineDeviceList(online);
    LoadDevices(online, *CPersonInfoMngControl::GetInstance());
}

void CPersonDistributeControl::LoadDevices(std::vector<_stDeviceInfo> online, personnel::PersonListControl& list)
{
    if (m_task.Running()) return;
    m_pList = &list;
    const int selected = list.GetSelectedCount();
    // With 3 persons ticked out of 200 found this is 3, with none ticked it is 200.
    m_nNumberToSend = selected > 0 ? selected : list.GetItemCount();
    // In the order of their ids, not of their connections: a terminal whose link a stop ended comes back
    // last, and keeps its place all the same.
    std::stable_sort(online.begin(), online.end(),
                     [](const _stDeviceInfo& a, const _stDeviceInfo& b) { return a.dwDeviceID < b.dwDeviceID; });
    std::vector<DistributeTerminal> items;
    for (const _stDeviceInfo& d : online) {
        DistributeTerminal t;
        CopyToField(t.row.szDeviceName, sizeof t.row.szDeviceName, FieldText(d.szDeviceName, sizeof d.szDeviceName));
        CopyToField(t.row.szIP, sizeof t.row.szIP, FieldText(d.szIPAddr, sizeof d.szIPAddr));
        t.row.dwOwn1 = static_cast<uint32_t>(d.dwDeviceID);
        t.row.dwCount = static_cast<uint32_t>(m_nNumberToSend.load());
        // Taken before the push, so it equals the terminal's position after sorting: terminals 7
        // and 3 get index 1 and 0.
        t.row.dwOwn2 = static_cast<uint32_t>(items.size());
        t.hHandle = d.hHandle;
        items.push_back(t);
    }
    SetItems(std::move(items));
    ClearSelection();
    m_task.SetTargets({});
}

int CPersonDistributeControl::UnselectItem(int index)
{
    // The base class drops the tick first; the filter below asks the selection, so it then finds
    // the id gone and removes its row.
    if (!MemoryListControl::UnselectItem(index)) return 0;
    // The terminal's progress row goes with the tick.
    std::vector<_stDeviceProgress> rows = m_task.Rows();
    std::erase_if(rows, [this](const _stDeviceProgress& r) { return !IsSelectedId(int32_t(r.dwOwn1)); });
    m_task.SetTargets(std::move(rows));
    return 1;
}

bool CPersonDistributeControl::IsSelectedId(int32_t id) const
{
    const std::vector<int32_t> keys = SelectedKeys();
    return std::find(keys.begin(), keys.end(), id) != keys.end();
}

std::vector<_stDeviceProgress> CPersonDistributeControl::ProgressRows() const
{
    // The task holds rows only for terminals that were in the last Start. One ticked since then
    // falls back to its list row with zero counts: after a run on terminal 3 with 10 arrived,
    // ticking 7 gives 3 with 10 and 7 with 0.
    const std::vector<_stDeviceProgress> counted = m_task.Rows();
    std::vector<_stDeviceProgress> out;
    for (const DistributeTerminal& t : SelectedItems()) {
        auto it = std::find_if(counted.begin(), counted.end(),
                               [&](const _stDeviceProgress& r) { return r.dwOwn1 == t.row.dwOwn1; });
        out.push_back(it != counted.end() ? *it : t.row);
    }
    return out;
}

_stDeviceProgress CPersonDistributeControl::ShownRow(const DistributeTerminal& terminal) const
{
    _stDeviceProgress row = terminal.row;
    // An unticked terminal is shown without counts, and a ticked one takes only the two counters
    // from the task.
    if (!IsSelectedId(KeyOf(terminal))) return row;
    for (const _stDeviceProgress& r : m_task.Rows())
        if (r.dwOwn1 == row.dwOwn1) {
            row.dwSuccess = r.dwSuccess;
            row.dwFailed = r.dwFailed;
        }
    return row;
}

bool CPersonDistributeControl::Start()
{
    if (m_task.Running() || !m_pList) return false;
    const std::vector<_stDeviceProgress> rows = ProgressRows();
    if (rows.empty()) return false;
    Run run;
    run.search = m_pList->CurrentSearch();
    // The size of the whole search, not the number to send: ticked persons are picked out while
    // all rows are read, and a smaller number could end the reading before the last of them.
    run.rows = m_pList->GetItemCount();
    for (uint32_t id : m_pList->SelectedKeys()) run.selection.insert(id);
    const std::vector<DistributeTerminal> ticked = SelectedItems();
    // Both the handles and the progress rows follow the order of SelectedItems, so handles[i]
    // belongs to row i. Distribute pairs them by index alone, so the selection must not change
    // between the two reads.
    for (const DistributeTerminal& t : ticked) run.handles.push_back(t.hHandle);
    if (!m_task.SetTargets(rows)) return false;
    // Reset before the worker starts, so that a stop pressed during the new run is not wiped out.
    m_stop.Reset();
    return m_task.Start("distribution", [this, run = std::move(run)](ui::BulkTask<_stDeviceProgress>::Job& job) {
        Distribute(job, run);
    });
}

// The person list pointer is kept; a Start after this is refused because no terminal is ticked.
bool CPersonDistributeControl::Clear()
{
    if (m_task.Running()) return false;
    SetItems({});
    ClearSelection();
    m_task.SetTargets({});
    return true;
}

void CPersonDistributeControl::Distribute(ui::BulkTask<_stDeviceProgress>::Job& job, const Run& run)
{
    std::vector<personnel::BulkTerminal> terminals;
    std::vector<int> tickedIds;
    std::vector<std::string> names;
    for (size_t i = 0; i < job.Targets(); ++i) {
        const _stDeviceProgress row = job.RowOf(i);
        names.push_back(FieldText(row.szDeviceName, sizeof row.szDeviceName));
        // The batcher starts from the counts the rows already have, so runs add up: 10 arrived
        // before and 5 now show as 15.
        terminals.push_back({i < run.handles.size() ? run.handles[i] : nullptr, int32_t(row.dwOwn1), row.dwSuccess,
                             row.dwFailed});
        tickedIds.push_back(int(row.dwOwn1));
    }
    personnel::BulkHooks hooks;
    hooks.changed = [&job](size_t i, const personnel::BulkTerminal& t) {
        // An update that changes neither count is dropped here, before it reaches the task's row.
        if (job.RowOf(i).dwSuccess == t.success && job.RowOf(i).dwFailed == t.failure) return;
        job.Update(i, [&t](_stDeviceProgress& row) {
            row.dwSuccess = t.success;
            row.dwFailed = t.failure;
        });
    };
    hooks.failedName = [](size_t, const personnel::BulkTerminal& t, const std::string& name, int, bool) {
        LogFailedPerson(name, t.deviceId);
    };
    // Why the terminal's persons fail from here on (their own lines name no reason).
    hooks.cut = [](size_t, const personnel::BulkTerminal& t, int result) {
        CRedundance::WriteDeviceResultLog(result, LOG_LIST_DISTRIBUTION,
                                          LANG_KEY("List distribution failed", "SYSTEM LOG"), t.deviceId);
    };
    // A stop hands a terminal that fell behind nothing more it would read back from the spill file.
    hooks.stopped = [&job] { return job.Cancelled(); };
    // Wired before the hooks are moved into the batcher, since they are out of reach afterwards.
    // They refer to job, so the batcher must not live longer than this function.
    m_stop.Wire(hooks, std::move(names), LOG_LIST_DISTRIBUTION);
    personnel::BulkBatcher batcher(std::move(terminals), std::move(hooks));

    std::vector<char> picture(blob::kPictureBufferSize);
    std::string error;
    personnel::ForEachPersonInChunks(run.search, run.rows, error, [&](personnel::PersonSearchRow& r) {
        // Returning false ends the reading, while returning true goes on to the next person.
        if (job.Cancelled()) return false;
        if (!run.selection.empty() && !run.selection.count(r.person.dwCustomizeID)) return true;
        // Converted before the name is used, because the failure line is cut at ANSI character
        // boundaries.
        CRedundance::PersonFromUTF8(r.person, r.extra);
        int length = 0;
        if (CRedundance::ReadPicture(r.picRef.c_str(), blob::kPersonPicture, picture.data(), length,
                                     static_cast<int>(picture.size())) != 1 ||
            length <= 0) {
            // Never sent with a stale or empty face: failed everywhere.
            batcher.FailEverywhere(FieldText(r.person.szName, sizeof r.person.szName));
            return true;
        }
        // Push gets the picture without a length, so the size has to be in the record by then. The
        // buffer is reused for the next person.
        r.person.dwPicSize = length;
        batcher.Push(r.person, picture.data());
        // The person's terminal list: the stored one with the ticked terminals added (each id once).
        std::vector<int> ids;
        // With 4 and 7 stored and 7 and 9 ticked, the list becomes 4, 7, 9. A person without a
        // stored list starts from an empty one.
        if (!r.devRef.empty()) CRedundance::ReadDevIDList(r.devRef.c_str(), ids);
        for (int id : tickedIds)
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
        char ref[32] = {};
        // The record is pointed at the new list only once that list has been written; otherwise it
        // keeps its old reference.
        if (CRedundance::AppendDevIDList(ids, ref) == 1)
            CDataBaseOperation::GetInstance()->UpdatePersonDevPath(r.person.dwID, ref);
        return true;
    });
    // A read error ends the run early and is only logged; persons not reached are not counted as
    // failed.
    if (!error.empty() && !job.Cancelled()) plat::Log("distribution: %s", error.c_str());
    // Always: the open batch is settled and no terminal stays in its transfer.
    batcher.End();
    // Read after End, which may still change the counts while it settles the open batch. Failures
    // carried over from earlier runs of the dialog weigh in here too.
    for (const personnel::BulkTerminal& t : batcher.Terminals()) job.Count(t.failure == 0);
}
