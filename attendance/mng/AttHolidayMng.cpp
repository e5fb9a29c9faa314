/*
 * Keeps the holidays in memory as a sorted list and, derived from it, the day spans that answer
 * the in-holiday test. Each change runs its database statement first, then goes through Apply,
 * which changes the list, sorts it and rebuilds the spans, so no path may change m_cache directly.
 * The list and the spans have separate locks, taken one after the other. Since no lock is held
 * during a statement, a row is looked up again by UID afterwards instead of by a remembered
 * position.
 */
#include "attendance/mng/AttHolidayMng.h"

#include <algorithm>
#include <limits>

#include "attendance/db/VXAttendanceDB.h"

namespace {
AttTime StartKey(const _stAttHoliday& h)
{
    // The largest time stands in for a start date that does not parse, which puts such holidays at
    // the end of the order.
    AttTime t = 0;
    return TryParseAttDate(h.STARTTIME.c_str(), t) ? t : std::numeric_limits<AttTime>::max();
}

auto SameUid(const std::string& uid)
{
    return [uid](const _stAttHoliday& h) { return h.UID == uid; };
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
    // m_maxEnd[i] is the latest end among spans 0 to i. It needs the sort above, because Covers
    // asks about all spans starting up to a given time.
    for (const auto& s : m_spans) m_maxEnd.push_back(latest = std::max(latest, s.second));
}

bool AttHolidaySpans::Covers(AttTime t) const
{
    // The spans starting at or before t; one of them covers t when the latest end reaches t.
    auto after = std::upper_bound(m_spans.begin(), m_spans.end(), t,
                                  [](AttTime v, const std::pair<AttTime, AttTime>& s) { return v < s.first; });
    if (after == m_spans.begin()) return false;
    // The span before `after` may be short while an earlier one is still running. With spans 1-10
    // and 3-4 and t = 6, the last start at or before 6 is 3, but m_maxEnd[1] is 10, so 6 is
    // covered.
    return m_maxEnd[after - m_spans.begin() - 1] >= t;
}

bool CAttHolidayMng::IsStartEarlier(const _stAttHoliday& a, const _stAttHoliday& b)
{
    const AttTime ka = StartKey(a), kb = StartKey(b);
    // UIDs are compared as text, so "10" comes before "9"; what matters is only that equal start
    // dates get a fixed order.
    return ka != kb ? ka < kb : a.UID < b.UID;
}

CAttHolidayMng* CAttHolidayMng::GetInstance()
{
    static CAttHolidayMng* instance = new CAttHolidayMng;  // never destroyed, not even by exit()
    return instance;
}

CAttHolidayMng::CAttHolidayMng() { Load(); }

template <class Fn>
void CAttHolidayMng::Apply(Fn change)
{
    // The new spans are built under the cache's lock, from exactly the list just sorted, and
    // carried out in this local so that the second lock is taken after the first is released.
    // `change` runs under the cache's lock too and must not call back into m_cache.
    AttHolidaySpans spans;
    m_cache.Update([&](std::vector<_stAttHoliday>& all) {
        change(all);
        std::stable_sort(all.begin(), all.end(), IsStartEarlier);
        spans = AttHolidaySpans(all);
    });
    std::lock_guard lock(m_spansMutex);
    m_spans = std::move(spans);
}

int CAttHolidayMng::Load()
{
    std::vector<_stAttHoliday> fresh;
    int rc = CVXAttendanceDB::GetInstance()->ListHolidays(3, true, [&fresh](const _stAttHoliday& h) { fresh.push_back(h); });
    // The list is replaced in one step whatever rc is: readers see the old list or the new one,
    // and after a failed read it holds just the rows delivered before the failure.
    Apply([&fresh](std::vector<_stAttHoliday>& all) { all = std::move(fresh); });
    return rc;
}

bool CAttHolidayMng::GetHolidays(std::vector<_stAttHoliday>& out) const
{
    out = m_cache.Copy();
    return true;
}

bool CAttHolidayMng::GetHolidayAt(int index, _stAttHoliday& out) const { return m_cache.At(index, out); }

bool CAttHolidayMng::FindHoliday(const char* uid, _stAttHoliday& out) const { return uid && m_cache.Find(SameUid(uid), out); }

int CAttHolidayMng::AddHoliday(_stAttHoliday& holiday)
{
    int rc = CVXAttendanceDB::GetInstance()->InsertHoliday(holiday);
    if (rc != 0) return rc;
    // InsertHoliday has written the new UID into the holiday by now, so the cached copy can be
    // found by it.
    Apply([&holiday](std::vector<_stAttHoliday>& all) { all.push_back(holiday); });
    return 0;
}

int CAttHolidayMng::ModifyHoliday(int index, _stAttHoliday& holiday)
{
    _stAttHoliday cached;
    if (!m_cache.At(index, cached)) return -1;
    holiday.UID = cached.UID;  // the caller cannot change a UID
    return ModifyHolidayByUid(holiday).Legacy();
}

AttChange CAttHolidayMng::ModifyHolidayByUid(const _stAttHoliday& holiday)
{
    _stAttHoliday cached;
    if (!FindHoliday(holiday.UID.c_str(), cached)) return AttChange::NoSuchRow();
    int rc = CVXAttendanceDB::GetInstance()->UpdateHoliday(holiday);
    if (rc != 0) return AttChange::FromCode(rc);
    Apply([&holiday](std::vector<_stAttHoliday>& all) {
        // Another thread may have moved or removed the row while the statement ran; a row that has
        // gone is not put back.
        auto it = std::find_if(all.begin(), all.end(), SameUid(holiday.UID));
        if (it != all.end()) *it = holiday;
    });
    return {};
}

store::AsReadAnswer CAttHolidayMng::ReadHoliday(const std::string& uid, _stAttHoliday& out, std::string& stamp)
{
    const store::AsReadAnswer read = CVXAttendanceDB::GetInstance()->ReadHoliday(uid, out, stamp);
    if (read.kind == store::AsReadAnswer::kFailed) return read;
    // A failed read has left already, since it says nothing about what is stored. A holiday the
    // cache did not know is added, and Apply sorts it into place.
    Apply([&](std::vector<_stAttHoliday>& all) {
        auto it = std::find_if(all.begin(), all.end(), SameUid(uid));
        if (read.kind == store::AsReadAnswer::kGone) {
            if (it != all.end()) all.erase(it);
        } else if (it != all.end()) {
            *it = out;
        } else {
            all.push_back(out);
        }
    });
    return read;
}

store::AsReadAnswer CAttHolidayMng::WriteHoliday(const _stAttHoliday& edited, const _stAttHoliday& shown,
                                                 const std::string& asRead)
{
    const store::AsReadAnswer written = CVXAttendanceDB::GetInstance()->WriteHoliday(edited, shown, asRead);
    // With any other answer the edit was not stored, so the cache stays as it is.
    if (written.kind == store::AsReadAnswer::kDone || written.kind == store::AsReadAnswer::kGone)
        Apply([&](std::vector<_stAttHoliday>& all) {
            auto it = std::find_if(all.begin(), all.end(), SameUid(shown.UID));
            if (it == all.end()) return;
            if (written.kind == store::AsReadAnswer::kGone) all.erase(it);
            else *it = edited, it->UID = shown.UID;
        });
    return written;
}

int CAttHolidayMng::DeleteHoliday(int index)
{
    _stAttHoliday cached;
    if (!m_cache.At(index, cached)) return -1;
    return DeleteHolidayByUid(cached.UID.c_str()).Legacy();
}

AttChange CAttHolidayMng::DeleteHolidayByUid(const char* uid)
{
    _stAttHoliday cached;
    // A null uid finds nothing here, so it does not reach the statement.
    if (!FindHoliday(uid, cached)) return AttChange::NoSuchRow();
    int rc = CVXAttendanceDB::GetInstance()->DeleteHoliday(uid);
    if (rc != 0) return AttChange::FromCode(rc);
    Apply([&cached](std::vector<_stAttHoliday>& all) {
        auto it = std::find_if(all.begin(), all.end(), SameUid(cached.UID));
        if (it != all.end()) all.erase(it);
    });
    return {};
}

int CAttHolidayMng::ClearHolidays()
{
    int rc = CVXAttendanceDB::GetInstance()->DeleteAllHolidays();
    if (rc != 0) return rc;
    Apply([](std::vector<_stAttHoliday>& all) { all.clear(); });
    return 0;
}

bool CAttHolidayMng::IsHoliday(AttTime t) const
{
    std::lock_guard lock(m_spansMutex);
    return m_spans.Covers(t);
}

AttHolidaySpans CAttHolidayMng::GetHolidaySpans() const
{
    // The caller gets a copy and can test many days without taking the lock again, unaffected by
    // later changes.
    std::lock_guard lock(m_spansMutex);
    return m_spans;
}
