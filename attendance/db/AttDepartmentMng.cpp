/*
 * Keeps a copy of the departments beside the attendance database, and answers questions about
 * users from the database itself. A change goes to the database first and reaches the copy only
 * afterwards; additions and removals are then announced to the registered windows. Because the
 * lock is released during database calls, entries can move or vanish between two locked sections,
 * and positions or iterators from the first must not be used unchecked in the second. Load
 * replaces the whole copy, and runs at construction, through the database's reload hook, and when
 * a user's department turns out to be unknown.
 */
#include "attendance/db/AttDepartmentMng.h"

#include <QCoreApplication>

#include <algorithm>

#include "attendance/db/AttLists.h"
#include "attendance/db/AttSql.h"
#include "platform/post/Post.h"

namespace {

std::mutex g_posterMutex;
// While this is empty, notices travel to the UI thread as CAttNoticeEvent; once set, it is called
// on the notifying thread instead.
AttNoticePoster g_poster;

// For department numbers, which the interface passes as int. A user number such as 4294967295
// would not fit, hence the 64-bit function below.
int Number(const std::string& text) { return static_cast<int>(att::ParseDecimal(text)); }
// A user number (USERID) by its value: customize ids go up to 4294967295.
int64_t UserNumber(const std::string& text) { return att::ParseDecimal(text); }

}  // namespace

QEvent::Type CAttNoticeEvent::EventType()
{
    // Registered once, on first use, so all notices share one type. Receivers must compare with
    // EventType(), as the number is only known at run time.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Compares by value, so "9" comes before "10", which text order would reverse.
bool LessAttUserByUserId(const _stAttUser& a, const _stAttUser& b) { return UserNumber(a.USERID) < UserNumber(b.USERID); }

CAttDepartmentMng* CAttDepartmentMng::GetInstance()
{
    // The constructor, with its Load, runs inside this initialisation. Other threads' first calls
    // wait for it, and nothing it calls may come back to GetInstance, since re-entering the
    // initialisation is undefined.
    static CAttDepartmentMng* instance = new CAttDepartmentMng;  // never destroyed, not even by exit()
    return instance;
}

CAttDepartmentMng::CAttDepartmentMng()
{
    Load();
    // A newly opened database, or a clearance, changes users behind the cache's back: read
    // everything again and tell the pages.
    CVXAttendanceDB::GetInstance()->SetReloadHook([this] {
        // Loading precedes the notices, so a page that reads the departments on being told finds
        // the new ones.
        Load();
        Notify(false);
        Notify(true);
    });
}

// The hook captured this object, so it has to be taken off before the members are destroyed.
CAttDepartmentMng::~CAttDepartmentMng() { CVXAttendanceDB::GetInstance()->SetReloadHook(nullptr); }

int CAttDepartmentMng::Load()
{
    // The list is gathered outside the lock and moved in as a whole, so a reader sees the old list
    // or the new one, never a mixture.
    std::vector<_stAttDepartmentEntry> fresh;
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    const int rc = db->ListDepartments(3, true, [&fresh](const _stAttDepartment& d) { fresh.push_back({d}); });
    int64_t users = INT64_MAX, departments = INT64_MAX;  // unknown: nothing counts as added later
    if (sqlite3* c = db->Connection()) {
        // An empty table gives 0, so each row inserted later counts as added. Without a connection
        // or a result row, both marks keep INT64_MAX.
        att::Stmt q(c, "SELECT (SELECT IFNULL(MAX(rowid), 0) FROM tb_USERINFO), (SELECT IFNULL(MAX(rowid), 0) FROM tb_DEPARTMENTS)");
        if (q.Next()) users = q.Int64(0), departments = q.Int64(1);
    }
    std::lock_guard lock(m_mutex);
    m_departments = std::move(fresh);  // emptied even when the database holds nothing (or failed)
    m_usersLoadedUpTo = users;
    m_departmentsLoadedUpTo = departments;
    return rc;
}

void CAttDepartmentMng::LoadedUpTo(int64_t& users, int64_t& departments) const
{
    std::lock_guard lock(m_mutex);
    users = m_usersLoadedUpTo;
    departments = m_departmentsLoadedUpTo;
}

int CAttDepartmentMng::DepartmentCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_departments.size());
}

bool CAttDepartmentMng::GetDepartments(std::vector<_stAttDepartmentEntry>& out) const
{
    std::lock_guard lock(m_mutex);
    // The caller gets its own copy and may walk it while other threads change the cache. An empty
    // list also returns true.
    out = m_departments;
    return true;
}

bool CAttDepartmentMng::FindDepartmentByNumber(int deptId, _stAttDepartment& out) const
{
    std::lock_guard lock(m_mutex);
    // Should two entries carry the same number, the first one is returned.
    for (const auto& entry : m_departments)
        if (Number(entry.dept.DEPTID) == deptId) {
            out = entry.dept;
            return true;
        }
    return false;
}

bool CAttDepartmentMng::FindDepartmentOfUser(const char* userId, _stAttDepartment& out) const
{
    bool found = false;
    // False means either that nothing was found or that the look-up failed. A null id is searched
    // for as an empty text.
    return FindAttDepartmentOfUser(userId ? userId : "", found, out) == SQLITE_OK && found;
}

bool CAttDepartmentMng::FindUserByUserId(int64_t userId, _stAttUser& out) const
{
    bool found = false;
    return FindAttUserByNumber(userId, found, out) == SQLITE_OK && found;
}

bool CAttDepartmentMng::FindUserByUid(const char* uid, _stAttUser& out) const
{
    bool found = false;
    return FindAttUserByUid(uid ? uid : "", found, out) == SQLITE_OK && found;
}

int CAttDepartmentMng::AddDepartment(_stAttDepartment& dept)
{
    // The database, not the cache, says which numbers are taken: another program (platform-data)
    // may have added one since the cache was read.
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    bool held = false;
    if (int rc = db->IsDepartmentNumberHeld(dept.DEPTID, held); rc != SQLITE_OK) return rc;
    if (held) {
        // No statement has failed at this point, so the failure is recorded by hand for callers
        // that read the last error text.
        store::SetLastFailure(SQLITE_CONSTRAINT, "department number " + dept.DEPTID + " is held already");
        return SQLITE_CONSTRAINT;
    }
    int rc = db->InsertDepartment(dept);
    if (rc != SQLITE_OK) return rc;
    {
        std::lock_guard lock(m_mutex);
        // Appended at the end, whatever its name; the next Load brings the list back into the
        // database's order.
        m_departments.push_back({dept});
    }
    Notify(false);
    return rc;
}

int CAttDepartmentMng::ModifyDepartment(int index, const _stAttDepartment& dept)
{
    {
        std::lock_guard lock(m_mutex);
        // Refuses a bad index before anything is written.
        if (index < 0 || index >= static_cast<int>(m_departments.size())) return -1;
    }
    int rc = CVXAttendanceDB::GetInstance()->UpdateDepartment(dept);
    if (rc != SQLITE_OK) return rc;
    std::lock_guard lock(m_mutex);
    if (index < static_cast<int>(m_departments.size())) m_departments[index].dept = dept;
    return rc;
}

int CAttDepartmentMng::ModifyDepartmentByUid(const _stAttDepartment& dept)
{
    // Must be called with m_mutex held. It is run afresh in each locked section, because an
    // iterator from before the database call could be stale after it.
    auto find = [this, &dept] {
        return std::find_if(m_departments.begin(), m_departments.end(),
                            [&](const _stAttDepartmentEntry& e) { return e.dept.UID == dept.UID; });
    };
    {
        std::lock_guard lock(m_mutex);
        // An empty UID is refused outright, as it could otherwise match an entry that has none.
        if (dept.UID.empty() || find() == m_departments.end()) return -1;
    }
    int rc = CVXAttendanceDB::GetInstance()->UpdateDepartment(dept);
    if (rc != SQLITE_OK) return rc;
    std::lock_guard lock(m_mutex);
    if (auto it = find(); it != m_departments.end()) it->dept = dept;
    return rc;
}

store::AsReadAnswer CAttDepartmentMng::ReadDepartment(const std::string& uid, _stAttDepartment& out, std::string& stamp) const
{
    return CVXAttendanceDB::GetInstance()->ReadDepartment(uid, out, stamp);
}

store::AsReadAnswer CAttDepartmentMng::WriteDepartmentSchedule(const _stAttDepartment& edited, const _stAttDepartment& shown,
                                                               const std::string& asRead)
{
    const store::AsReadAnswer written = CVXAttendanceDB::GetInstance()->WriteDepartmentSchedule(edited, shown, asRead);
    // Any answer but kDone leaves the copy as it was and goes back to the caller unchanged.
    if (written.kind != store::AsReadAnswer::kDone) return written;
    std::lock_guard lock(m_mutex);
    // Only the schedule is copied over, so the entry's other fields are not overwritten with what
    // the page held. The entry is found by the UID of the department as shown.
    for (_stAttDepartmentEntry& e : m_departments)
        if (e.dept.UID == shown.UID) e.dept.DefaultSchUID = edited.DefaultSchUID;
    return written;
}

int CAttDepartmentMng::DeleteDepartment(int deptId)
{
    _stAttDepartment dept;
    // The database, not the cache, says which departments exist: another program (platform-data)
    // may have added this one since the cache was read.
    if (!FindDepartmentByNumber(deptId, dept)) {
        bool found = false;
        const int listed = CVXAttendanceDB::GetInstance()->ListDepartments(3, true, [&](const _stAttDepartment& d) {
            // The first match wins, as in FindDepartmentByNumber.
            if (!found && Number(d.DEPTID) == deptId) dept = d, found = true;
        });
        // A failed listing returns its own code, so that it is not mistaken for a department that
        // does not exist (-1).
        if (listed != SQLITE_OK) return listed;
        if (!found) return -1;
    }
    int rc = CVXAttendanceDB::GetInstance()->DeleteDepartment(dept);
    if (rc != SQLITE_OK) return rc;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_departments.begin(), m_departments.end(),
                               [&](const _stAttDepartmentEntry& e) { return e.dept.DEPTID == dept.DEPTID; });
        // A department that was found only in the database has no entry here to erase.
        if (it != m_departments.end()) m_departments.erase(it);
    }
    Notify(false);
    return rc;
}

int CAttDepartmentMng::DeleteAllDepartments()
{
    std::vector<_stAttDepartmentEntry> all;
    // Works from a copy, so the lock is not held during the deletions. With no department cached,
    // the loop does not run and the result is -1.
    GetDepartments(all);
    int rc = -1;
    for (const auto& entry : all) rc = CVXAttendanceDB::GetInstance()->DeleteDepartment(entry.dept);
    {
        std::lock_guard lock(m_mutex);
        m_departments.clear();
    }
    Notify(false);
    return rc;
}

int CAttDepartmentMng::AddUser(_stAttUser& user)
{
    // The department's default schedule. A department the cache lacks (another program, platform-data,
    // added it since the cache was read) makes the cache read again.
    auto schedule = [this, &user](std::string& uid) {
        // The lock lasts for one call of this lambda. Load takes the same non-recursive mutex, so
        // holding it across the reload below would deadlock.
        std::lock_guard lock(m_mutex);
        for (const auto& entry : m_departments)
            if (entry.dept.DEPTID == user.DEFAULTDEPTID) {
                uid = entry.dept.DefaultSchUID;
                return true;
            }
        return false;
    };
    std::string scheduleUid;
    // The answer says whether the department is known, not whether it has a schedule: an empty
    // DefaultSchUID causes no reload. If the department is still unknown after Load, the user is
    // inserted with an empty schedule UID.
    if (!schedule(scheduleUid)) {
        Load();
        schedule(scheduleUid);
    }
    // The user and her assignment in one commit: no end between them leaves her without one.
    int rc = CVXAttendanceDB::GetInstance()->InsertUserAndRun(user, scheduleUid);
    if (rc != SQLITE_OK) return rc;
    Notify(true);
    return SQLITE_OK;
}

int CAttDepartmentMng::ModifyUser(const _stAttUser& user)
{
    _stAttUser cached;
    if (!FindUserByUserId(UserNumber(user.USERID), cached)) return -1;
    // The stored row is the base and takes over just these three fields, so whatever else the
    // caller left unset cannot overwrite stored values.
    cached.NAME = user.NAME;
    cached.DEFAULTDEPTID = user.DEFAULTDEPTID;
    cached.ISLEAVE = user.ISLEAVE;
    int rc = CVXAttendanceDB::GetInstance()->UpdateUserInfo(cached);
    // Runs whether or not the update succeeded; the update's code is what the caller gets. No
    // notice is sent.
    Load();
    return rc;
}

int CAttDepartmentMng::FollowUser(const _stAttUser& user, CVXAttendanceDB::MendStep::Outcome& outcome)
{
    const int rc = CVXAttendanceDB::GetInstance()->FollowUser(user.USERID, user.NAME, user.DEFAULTDEPTID, outcome);
    // When nothing was written, neither a reload nor a notice is needed.
    if (rc != SQLITE_OK || outcome == CVXAttendanceDB::MendStep::Unchanged) return rc;
    // A department the cache lacks (another program, platform-data, added it) makes it read again.
    _stAttDepartment department;
    if (!FindDepartmentByNumber(Number(user.DEFAULTDEPTID), department)) Load();
    // A new user is told of; a changed one is not: the pages see her when they next read her.
    if (outcome == CVXAttendanceDB::MendStep::Added) Notify(true);
    return SQLITE_OK;
}

int CAttDepartmentMng::DeleteUser(int64_t userId)
{
    _stAttUser user;
    // Turns the number into the stored row, because the deletion goes by UID. A look-up that fails
    // also gives -1.
    if (!FindUserByUserId(userId, user)) return -1;
    // Removes the assignment together with every other row of the user, in one transaction.
    int rc = CVXAttendanceDB::GetInstance()->DeleteUserInfo(user.UID.c_str());
    if (rc != SQLITE_OK) return rc;
    Notify(true);
    return SQLITE_OK;
}

void CAttDepartmentMng::RegisterDepartmentObserver(QObject* window)
{
    std::lock_guard lock(m_mutex);
    // The QPointer becomes null when the window is destroyed, so there is no call to unregister. A
    // window registered twice is told twice.
    m_deptObservers.emplace_back(window);
}

void CAttDepartmentMng::RegisterUserObserver(QObject* window)
{
    std::lock_guard lock(m_mutex);
    m_userObservers.emplace_back(window);
}

void CAttDepartmentMng::SetNoticePoster(AttNoticePoster poster)
{
    std::lock_guard lock(g_posterMutex);
    // Installing an empty function brings back the normal delivery through the UI thread.
    g_poster = std::move(poster);
}

void CAttDepartmentMng::Notify(bool users)
{
    // Targets and poster are copied under their locks and used after release, so a receiver may
    // call back into this class, even to register a window, without deadlocking.
    std::vector<QPointer<QObject>> targets;
    {
        std::lock_guard lock(m_mutex);
        targets = users ? m_userObservers : m_deptObservers;
    }
    AttNoticePoster poster;
    {
        std::lock_guard lock(g_posterMutex);
        poster = g_poster;
    }
    uintptr_t wParam = users ? 1 : 0;
    for (const auto& target : targets) {
        if (poster) {
            if (target) poster(target.data(), WM_ATT_DEPT_USER_CHANGED, wParam, 0);
            continue;
        }
        // The window is tested on the UI thread, where it is destroyed, never on a worker.
        plat::RunOnUiIfAlive(target, [wParam](QObject* window) {
            // The event can live on the stack because sendEvent delivers it before returning and
            // does not take ownership; postEvent would need one on the heap.
            CAttNoticeEvent ev(WM_ATT_DEPT_USER_CHANGED, wParam, 0);
            QCoreApplication::sendEvent(window, &ev);
        });
    }
}

int AttSearchMode(const std::string& t)
{
    // Must come first: an empty text contains no foreign character, so it would pass the digits
    // test below and count as a USERID.
    if (t.empty()) return -1;
    auto all = [&t](const char* set) { return t.find_first_not_of(set) == std::string::npos; };
    // For example "1024" gives 1, "zs" gives 0, and "zs1" gives 2 because it mixes both sets. A
    // name in Chinese characters also gives 2, as its bytes are in neither set.
    if (all("0123456789")) return 1;
    if (all("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) return 0;
    return 2;
}

int SearchAttUsers(const char* text, const AttRowCallback<_stAttUserView>& cb, AttCancel* cancel)
{
    // A null text is treated as an empty one, which gets mode -1 and so filters nobody out.
    std::string t = text ? text : "";
    return CVXAttendanceDB::GetInstance()->QueryUserInfos("", AttSearchMode(t), t.c_str(), cb, cancel);
}
