#include "attendance/mng/AttAskForLeaveMng.h"

#include <algorithm>

#include "attendance/db/AttSql.h"

namespace {
auto SameUid(const std::string& uid)
{
    return [uid](const auto& r) { return r.UID == uid; };
}
}  // namespace

CAttAskForLeaveMng* CAttAskForLeaveMng::GetInstance()
{
    static CAttAskForLeaveMng* instance = new CAttAskForLeaveMng;  // never destroyed, not even by exit()
    return instance;
}

CAttAskForLeaveMng::CAttAskForLeaveMng() { LoadLeaveClasses(); }

int CAttAskForLeaveMng::LoadLeaveClasses()
{
    std::vector<_stAttLeaveClass> fresh;
    int rc = CVXAttendanceDB::GetInstance()->ListLeaveClasses([&fresh](const _stAttLeaveClass& c) { fresh.push_back(c); });
    // Class UIDs are class numbers: "2" comes before "10".
    std::stable_sort(fresh.begin(), fresh.end(), [](const _stAttLeaveClass& a, const _stAttLeaveClass& b) {
        return att::ParseDecimal(a.UID) < att::ParseDecimal(b.UID);
    });
    m_classes.Assign(std::move(fresh));
    return rc;
}

bool CAttAskForLeaveMng::GetLeaveClasses(std::vector<_stAttLeaveClass>& out) const
{
    out = m_classes.Copy();
    return true;
}

int CAttAskForLeaveMng::FindLeaveClass(const char* uid) const
{
    if (!uid) return -1;
    const std::vector<_stAttLeaveClass> classes = m_classes.Copy();
    for (size_t i = 0; i < classes.size(); ++i)
        if (classes[i].UID == uid) return static_cast<int>(i);
    return -1;
}

std::string CAttAskForLeaveMng::GetLeaveClassName(const char* uid) const
{
    _stAttLeaveClass c;
    return uid && m_classes.Find(SameUid(uid), c) ? c.name : std::string();
}

int CAttAskForLeaveMng::SearchLeaves(const _stAttLeaveQuery& query, AttCancel* cancel)
{
    (query.bPage ? m_results : m_internal).Clear();
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    const bool page = query.bPage;
    if (query.bEverybody) {
        db->QueryEverySpedays(query.startDate.c_str(), query.endDate.c_str(),
                              [this, page](const _stAttUserSpeday& row) { OnLeaveRow(row, page); }, cancel);
        return 0;
    }
    for (const auto& user : query.users) {
        if (cancel && cancel->load()) break;
        db->QueryUserSpedays(user.c_str(), query.startDate.c_str(), query.endDate.c_str(),
                             [this, page](const _stAttUserSpeday& row) { OnLeaveRow(row, page); }, cancel);
    }
    return 0;
}

void CAttAskForLeaveMng::OnLeaveRow(const _stAttUserSpeday& row, bool page)
{
    if (!page) {
        m_internal.Append(row);
        return;
    }
    m_results.Append(row);
    m_windows.PostRow(WM_ATT_LEAVE_ROW, row);
}

bool CAttAskForLeaveMng::GetLeaves(std::vector<_stAttUserSpeday>& out) const
{
    out = m_results.Copy();
    return true;
}

bool CAttAskForLeaveMng::GetLeave(int index, _stAttUserSpeday& out) const { return m_results.At(index, out); }

bool CAttAskForLeaveMng::FindLeave(const char* uid, _stAttUserSpeday& out) const
{
    return uid && m_results.Find(SameUid(uid), out);
}

bool CAttAskForLeaveMng::GetInternalLeaves(std::vector<_stAttUserSpeday>& out) const
{
    out = m_internal.Copy();
    return true;
}

int CAttAskForLeaveMng::UpdateLeave(const _stAttUserSpeday& leave)
{
    int rc = CVXAttendanceDB::GetInstance()->UpdateUserSpeday(leave);
    if (rc != 0) return rc;
    m_results.ReplaceFirst(SameUid(leave.UID), leave);
    return 0;
}

int CAttAskForLeaveMng::DeleteLeave(int index)
{
    _stAttUserSpeday leave;
    if (!m_results.At(index, leave)) return -1;
    return DeleteLeaveByUid(leave.UID.c_str()).Legacy();
}

AttChange CAttAskForLeaveMng::DeleteLeaveByUid(const char* uid)
{
    _stAttUserSpeday leave;
    if (!FindLeave(uid, leave)) return AttChange::NoSuchRow();
    int rc = CVXAttendanceDB::GetInstance()->DeleteUserSpeday(uid);
    if (rc != 0) return AttChange::FromCode(rc);
    m_results.EraseFirst(SameUid(uid));
    return {};
}

int CAttAskForLeaveMng::DeleteLeavesInRange(const char* userUid, AttTime start, AttTime end)
{
    return Deleted(CVXAttendanceDB::GetInstance()->DeleteUserSpedays(userUid, FormatAttDate(start).c_str(),
                                                                     FormatAttDate(end).c_str()));
}

int CAttAskForLeaveMng::DeleteEverybodysLeavesInRange(AttTime start, AttTime end)
{
    return Deleted(CVXAttendanceDB::GetInstance()->DeleteEverySpedays(FormatAttDate(start).c_str(), FormatAttDate(end).c_str()));
}

int CAttAskForLeaveMng::Deleted(int rc)
{
    if (rc == 0) m_results.Clear();
    return rc;
}
