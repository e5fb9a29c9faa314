#include "attendance/mng/AttOvertimeMng.h"

#include <climits>

namespace {
auto SameUid(const std::string& uid)
{
    return [uid](const _stAttUserOvertime& r) { return r.UID == uid; };
}
}  // namespace

CAttOvertimeMng* CAttOvertimeMng::GetInstance()
{
    static CAttOvertimeMng* instance = new CAttOvertimeMng;  // never destroyed, not even by exit()
    return instance;
}

int CAttOvertimeMng::SearchOvertimes(const char* startDate, const char* endDate, std::vector<std::string> userUids,
                                     AttCancel* cancel)
{
    m_records.Clear();
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    for (const auto& user : userUids) {
        if (cancel && cancel->load()) break;
        db->QueryUserOvertimes(user.c_str(), startDate, endDate, [this](const _stAttUserOvertime& row) { OnOvertimeRow(row); },
                               cancel);
    }
    return 0;
}

int CAttOvertimeMng::SearchEverybodysOvertimes(const char* startDate, const char* endDate, AttCancel* cancel)
{
    m_records.Clear();
    CVXAttendanceDB::GetInstance()->QueryEveryOvertimes(startDate, endDate,
                                                       [this](const _stAttUserOvertime& row) { OnOvertimeRow(row); }, cancel);
    return 0;
}

void CAttOvertimeMng::OnOvertimeRow(const _stAttUserOvertime& row)
{
    m_records.Append(row);
    m_windows.PostRow(WM_ATT_OVERTIME_ROW, row);
}

bool CAttOvertimeMng::GetOvertimes(std::vector<_stAttUserOvertime>& out) const
{
    out = m_records.Copy();
    return true;
}

bool CAttOvertimeMng::GetOvertime(int index, _stAttUserOvertime& out) const { return m_records.At(index, out); }

bool CAttOvertimeMng::FindOvertime(const char* uid, _stAttUserOvertime& out) const
{
    return uid && m_records.Find(SameUid(uid), out);
}

int CAttOvertimeMng::UpdateOvertime(const _stAttUserOvertime& overtime, int* overlaps)
{
    int rc = CVXAttendanceDB::GetInstance()->UpdateUserOvertime(overtime, overlaps);
    if (rc != 0) return rc;
    m_records.ReplaceFirst(SameUid(overtime.UID), overtime);
    return 0;
}

int CAttOvertimeMng::DeleteOvertime(unsigned index)
{
    _stAttUserOvertime row;
    if (index > INT_MAX || !m_records.At(static_cast<int>(index), row)) return -1;
    return DeleteOvertimeByUid(row.UID.c_str()).Legacy();
}

AttChange CAttOvertimeMng::DeleteOvertimeByUid(const char* uid)
{
    _stAttUserOvertime row;
    if (!FindOvertime(uid, row)) return AttChange::NoSuchRow();
    int rc = CVXAttendanceDB::GetInstance()->DeleteUserOvertime(uid);
    if (rc != 0) return AttChange::FromCode(rc);
    m_records.EraseFirst(SameUid(uid));
    return {};
}
