#include "attendance/mng/AttSupplementNewMng.h"

namespace {
auto SameLog(int id)
{
    return [id](const _stAttCheckExactView& r) { return r.acc_log_id == id; };
}
}  // namespace

CAttSupplementNewMng* CAttSupplementNewMng::GetInstance()
{
    static CAttSupplementNewMng* instance = new CAttSupplementNewMng;  // never destroyed, not even by exit()
    return instance;
}

CAttSupplementNewMng::CAttSupplementNewMng() { LoadSupplementTypes(); }

int CAttSupplementNewMng::LoadSupplementTypes()
{
    std::vector<_stAttCheckExactType> fresh;
    int rc = CVXAttendanceDB::GetInstance()->ListCheckExactTypes([&fresh](const _stAttCheckExactType& t) { fresh.push_back(t); });
    if (rc != 0) fresh.clear();
    m_types.Assign(std::move(fresh));
    return rc;
}

bool CAttSupplementNewMng::GetSupplementTypes(std::vector<_stAttCheckExactType>& out) const
{
    out = m_types.Copy();
    return true;
}

int CAttSupplementNewMng::SearchSupplements(const std::vector<std::string>& userUids, const char* start, const char* end,
                                            AttCancel* cancel)
{
    m_results.Clear();
    return CVXAttendanceDB::GetInstance()->QueryCheckExacts(
        userUids, start, end, [this](const _stAttCheckExactView& row) { OnSupplementRow(row); }, cancel);
}

int CAttSupplementNewMng::SearchEverybodysSupplements(const char* start, const char* end, AttCancel* cancel)
{
    m_results.Clear();
    return CVXAttendanceDB::GetInstance()->QueryEveryCheckExact(
        start, end, [this](const _stAttCheckExactView& row) { OnSupplementRow(row); }, cancel);
}

void CAttSupplementNewMng::OnSupplementRow(const _stAttCheckExactView& row)
{
    m_results.Append(row);
    m_windows.PostRow(WM_ATT_SUPPLEMENT_ROW, row);
}

bool CAttSupplementNewMng::GetSupplements(std::vector<_stAttCheckExactView>& out) const
{
    out = m_results.Copy();
    return true;
}

bool CAttSupplementNewMng::GetSupplement(int index, _stAttCheckExactView& out) const { return m_results.At(index, out); }

bool CAttSupplementNewMng::DeleteSupplement(int index)
{
    _stAttCheckExactView row;
    return m_results.At(index, row) && DeleteSupplementByLogId(row.acc_log_id);
}

bool CAttSupplementNewMng::DeleteSupplementByLogId(int accLogId)
{
    _stAttCheckExactView row;
    if (!m_results.Find(SameLog(accLogId), row)) return false;
    // Punch numbers start again at 1 after a clearance: delete only while the number still names
    // this person's replenishment at this time, never a punch that took the number since.
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    bool current = false;
    int rc = db->QueryCheckExacts({row.USERUID}, row.ACCTIME.c_str(), row.ACCTIME.c_str(),
                                  [&](const _stAttCheckExactView& r) { current = current || r.acc_log_id == accLogId; });
    if (rc != 0 || !current) return false;
    if (db->DeleteCheckExact(accLogId) != 0) return false;
    m_results.EraseFirst(SameLog(accLogId));
    return true;
}
