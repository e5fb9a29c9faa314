/*
 * Answers look-ups of time periods from a cached list and carries changes through to the database.
 * A position given by a caller is turned into a UID by UidAt; the UID forms do the work, and
 * Legacy turns their AttChange back into a plain number. ReadSchClass and WriteSchClass ask the
 * database without looking in the cache first, then fit the cache to the answer. No lock spans a
 * whole change here, so rows are found again by UID at the moment the cache is altered.
 */
#include "attendance/mng/AttSchePeriodMng.h"

#include "attendance/db/VXAttendanceDB.h"
#include "attendance/mng/AttSchedulingMng.h"
#include "platform/text/Counted.h"
#include "platform/win/Log.h"

namespace {
// The lambda holds its own copy of uid, so the test stays valid whatever becomes of the caller's
// string.
auto SameUid(const std::string& uid)
{
    return [uid](const _stAttSchClass& p) { return p.UID == uid; };
}
}  // namespace

CAttSchePeriodMng* CAttSchePeriodMng::GetInstance()
{
    static CAttSchePeriodMng* instance = new CAttSchePeriodMng;  // never destroyed, not even by exit()
    return instance;
}

CAttSchePeriodMng::CAttSchePeriodMng() { Load(); }

int CAttSchePeriodMng::Load()
{
    std::vector<_stAttSchClass> fresh;
    // Rows that arrived before a failure are cached all the same; rc is what tells a short list
    // from a whole one.
    int rc = CVXAttendanceDB::GetInstance()->ListSchClasses(2, true, [&fresh](const _stAttSchClass& p) { fresh.push_back(p); });
    m_cache.Assign(std::move(fresh));
    return rc;
}

bool CAttSchePeriodMng::GetSchClasses(std::vector<_stAttSchClass>& out) const
{
    out = m_cache.Copy();
    return true;
}

bool CAttSchePeriodMng::FindSchClass(_stAttSchClass& out, const char* uid) const
{
    if (!uid) return false;
    return m_cache.Find(SameUid(uid), out);
}

bool CAttSchePeriodMng::UidAt(int index, std::string& uid) const
{
    _stAttSchClass p;
    if (!m_cache.At(index, p)) return false;
    uid = p.UID;
    return true;
}

int CAttSchePeriodMng::AddSchClass(_stAttSchClass& period)
{
    int rc = CVXAttendanceDB::GetInstance()->InsertSchClass(period);
    if (rc != 0) return rc;
    // Appended after the insert because the insert has by then written the new UID into period,
    // and later look-ups need it.
    m_cache.Append(period);
    CAttSchedulingMng::GetInstance()->ReloadAllDays();
    return 0;
}

int CAttSchePeriodMng::ModifySchClass(int index, _stAttSchClass& period)
{
    std::string uid;
    if (!UidAt(index, uid)) return -1;
    period.UID = uid;  // the caller cannot change a UID
    return ModifySchClassByUid(period).Legacy();
}

AttChange CAttSchePeriodMng::ModifySchClassByUid(const _stAttSchClass& period)
{
    _stAttSchClass cached;
    // A UID the cache does not hold ends here, before a statement runs.
    if (!FindSchClass(cached, period.UID.c_str())) return AttChange::NoSuchRow();
    int rc = CVXAttendanceDB::GetInstance()->UpdateSchClass(period);
    if (rc != 0) return AttChange::FromCode(rc);
    m_cache.ReplaceFirst(SameUid(period.UID), period);
    CAttSchedulingMng::GetInstance()->ReloadAllDays();
    return {};
}

store::AsReadAnswer CAttSchePeriodMng::ReadSchClass(const std::string& uid, _stAttSchClass& out, std::string& stamp)
{
    const store::AsReadAnswer read = CVXAttendanceDB::GetInstance()->ReadSchClass(uid, out, stamp);
    // A row gone from the database leaves the cache too. A stored one replaces its cached copy, or
    // is appended when the cache did not hold it. Any other answer leaves the cache as it was.
    if (read.kind == store::AsReadAnswer::kGone) m_cache.EraseFirst(SameUid(uid));
    else if (read.kind == store::AsReadAnswer::kDone && !m_cache.ReplaceFirst(SameUid(uid), out)) m_cache.Append(out);
    return read;
}

store::AsReadAnswer CAttSchePeriodMng::WriteSchClass(const _stAttSchClass& edited, const _stAttSchClass& shown,
                                                     const std::string& asRead)
{
    const store::AsReadAnswer written = CVXAttendanceDB::GetInstance()->WriteSchClass(edited, shown, asRead);
    if (written.kind == store::AsReadAnswer::kGone) m_cache.EraseFirst(SameUid(shown.UID));
    if (written.kind != store::AsReadAnswer::kDone) return written;
    // edited may carry another UID, so the cached copy is given the UID of the row that was shown
    // and stays findable under it.
    _stAttSchClass cached = edited;
    cached.UID = shown.UID;
    m_cache.ReplaceFirst(SameUid(shown.UID), cached);
    CAttSchedulingMng::GetInstance()->ReloadAllDays();
    return written;
}

int CAttSchePeriodMng::DeleteSchClass(int index)
{
    std::string uid;
    if (!UidAt(index, uid)) return -1;
    return DeleteSchClassByUid(uid.c_str()).Legacy();
}

AttChange CAttSchePeriodMng::DeleteSchClassByUid(const char* uid)
{
    _stAttSchClass cached;
    if (!FindSchClass(cached, uid)) return AttChange::NoSuchRow();
    AttChange result = AttChange::FromDeleteCode(CVXAttendanceDB::GetInstance()->DeleteSchClass(uid));
    if (result.kind == AttChange::kInUse)
        plat::Log("time period %s is used by %s and stays", uid, Counted(result.count, "row", "rows").c_str());
    // A refusal or a failure leaves the cached period in place, and the schedules' days need no
    // reload.
    if (!result.Ok()) return result;
    m_cache.EraseFirst(SameUid(uid));
    CAttSchedulingMng::GetInstance()->ReloadAllDays();
    return result;
}
