#include "attendance/mng/AttHolidayMng.h"

#include <algorithm>
#include <limits>

#include "attendance/db/VXAttendanceDB.h"

namespace {
AttTime StartKey(const _stAttHoliday& h)
{
    AttTime t = 0;
    return TryParseAttDate(h.STARTTIME.c_str(), t) ? t : std::numeric_limits<AttTime>::max();
}
}  // namespace

AttHolidaySpans::AttHolidaySpans(const std::vector<_stAttHoliday>& holidays)
{
    for (const auto& h : holidays) {
        AttTime start = 0, end = 0;
        if (TryParseAttDate(h.STARTTIME.c_str(), start) && TryParseAttDate(h.ENDTIME.c_str(), end) && start <= end)
            m_spans.emplace_back(start, end);
    }
    std::sort(m_spans.begin(), m_spans.end());
    AttTime latest = std::numeric_limits<AttTime>::min();
    for (const auto& s : m_spans) m_maxEnd.push_back(latest = std::max(latest, s.second));
}

bool AttHolidaySpans::Covers(AttTime t) const
{
    // The spans starting at or before t; one of them covers t when the latest end reaches t.
    auto after = std::upper_bound(m_spans.begin(), m_spans.end(), t,
                                  [](AttTime v, const std::pair<AttTime, AttTime>& s) { return v < s.first; });
    if (after == m_spans.begin()) return false;
    return m_maxEnd[after - m_spans.begin() - 1] >= t;
}

bool CAttHolidayMng::IsStartEarlier(const _stAttHoliday& a, const _stAttHoliday& b)
{
    const AttTime ka = StartKey(a), kb = StartKey(b);
    return ka != kb ? ka < kb : a.UID < b.UID;
}

CAttHolidayMng* CAttHolidayMng::GetInstance()
{
    static CAttHolidayMng instance;
    return &instance;
}

CAttHolidayMng::CAttHolidayMng() { Load(); }

void CAttHolidayMng::Rebuild()
{
    std::stable_sort(m_holidays.begin(), m_holidays.end(), IsStartEarlier);
    m_spans = AttHolidaySpans(m_holidays);
}

int CAttHolidayMng::Load()
{
    std::vector<_stAttHoliday> fresh;
    int rc = CVXAttendanceDB::GetInstance()->ListHolidays(3, true, [&fresh](const _stAttHoliday& h) { fresh.push_back(h); });
    std::lock_guard lock(m_mutex);
    m_holidays = std::move(fresh);
    Rebuild();
    return rc;
}

bool CAttHolidayMng::GetHolidays(std::vector<_stAttHoliday>& out) const
{
    std::lock_guard lock(m_mutex);
    out = m_holidays;
    return true;
}

bool CAttHolidayMng::GetHolidayAt(int index, _stAttHoliday& out) const
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_holidays.size())) return false;
    out = m_holidays[index];
    return true;
}

bool CAttHolidayMng::FindHoliday(const char* uid, _stAttHoliday& out) const
{
    if (!uid) return false;
    std::lock_guard lock(m_mutex);
    for (const auto& h : m_holidays)
        if (h.UID == uid) {
            out = h;
            return true;
        }
    return false;
}

bool CAttHolidayMng::UidAt(int index, std::string& uid) const
{
    _stAttHoliday h;
    if (!GetHolidayAt(index, h)) return false;
    uid = h.UID;
    return true;
}

int CAttHolidayMng::AddHoliday(_stAttHoliday& holiday)
{
    int rc = CVXAttendanceDB::GetInstance()->InsertHoliday(holiday);
    if (rc != 0) return rc;
    std::lock_guard lock(m_mutex);
    m_holidays.push_back(holiday);
    Rebuild();
    return 0;
}

int CAttHolidayMng::ModifyHoliday(int index, _stAttHoliday& holiday)
{
    std::string uid;
    if (!UidAt(index, uid)) return -1;
    holiday.UID = uid;  // the caller cannot change a UID
    return ModifyHolidayByUid(holiday).Legacy();
}

AttChange CAttHolidayMng::ModifyHolidayByUid(const _stAttHoliday& holiday)
{
    _stAttHoliday cached;
    if (!FindHoliday(holiday.UID.c_str(), cached)) return AttChange::NoSuchRow();
    int rc = CVXAttendanceDB::GetInstance()->UpdateHoliday(holiday);
    if (rc != 0) return AttChange::FromCode(rc);
    std::lock_guard lock(m_mutex);
    for (auto& h : m_holidays)
        if (h.UID == holiday.UID) {
            h = holiday;
            break;
        }
    Rebuild();
    return {};
}

int CAttHolidayMng::DeleteHoliday(int index)
{
    std::string uid;
    if (!UidAt(index, uid)) return -1;
    return DeleteHolidayByUid(uid.c_str()).Legacy();
}

AttChange CAttHolidayMng::DeleteHolidayByUid(const char* uid)
{
    _stAttHoliday cached;
    if (!FindHoliday(uid, cached)) return AttChange::NoSuchRow();
    int rc = CVXAttendanceDB::GetInstance()->DeleteHoliday(uid);
    if (rc != 0) return AttChange::FromCode(rc);
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_holidays.begin(), m_holidays.end(), [&](const _stAttHoliday& h) { return h.UID == uid; });
    if (it != m_holidays.end()) m_holidays.erase(it);
    Rebuild();
    return {};
}

int CAttHolidayMng::ClearHolidays()
{
    int rc = CVXAttendanceDB::GetInstance()->DeleteAllHolidays();
    if (rc != 0) return rc;
    std::lock_guard lock(m_mutex);
    m_holidays.clear();
    Rebuild();
    return 0;
}

bool CAttHolidayMng::IsHoliday(AttTime t) const
{
    std::lock_guard lock(m_mutex);
    return m_spans.Covers(t);
}

AttHolidaySpans CAttHolidayMng::GetHolidaySpans() const
{
    std::lock_guard lock(m_mutex);
    return m_spans;
}
