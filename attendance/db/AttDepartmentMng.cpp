#include "attendance/db/AttDepartmentMng.h"

#include <QCoreApplication>

#include <algorithm>

#include "attendance/db/AttSql.h"
#include "platform/post/Post.h"

namespace {

std::mutex g_posterMutex;
AttNoticePoster g_poster;

int Number(const std::string& text) { return static_cast<int>(att::ParseDecimal(text)); }
// A user number (USERID) by its value: customize ids go up to 4294967295.
int64_t UserNumber(const std::string& text) { return att::ParseDecimal(text); }

}  // namespace

QEvent::Type CAttNoticeEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool LessAttUserByUserId(const _stAttUser& a, const _stAttUser& b) { return UserNumber(a.USERID) < UserNumber(b.USERID); }

CAttDepartmentMng* CAttDepartmentMng::GetInstance()
{
    static CAttDepartmentMng instance;
    return &instance;
}

CAttDepartmentMng::CAttDepartmentMng()
{
    Load();
    // A newly opened database, or a clearance, changes users behind the cache's back: read
    // everything again and tell the pages.
    CVXAttendanceDB::GetInstance()->SetReloadHook([this] {
        Load();
        Notify(false);
        Notify(true);
    });
}

CAttDepartmentMng::~CAttDepartmentMng() { CVXAttendanceDB::GetInstance()->SetReloadHook(nullptr); }

int CAttDepartmentMng::Load()
{
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    std::vector<_stAttDepartmentEntry> fresh;
    int rc = db->ListDepartments(3, true, [&fresh](const _stAttDepartment& d) { fresh.push_back({d, {}}); });
    if (rc == SQLITE_OK)
        rc = db->QueryUserInfos("", -1, "", [&fresh](const _stAttUserView& v) {
            for (auto& entry : fresh)
                if (entry.dept.UID == v.DEPTUID)
                    entry.users.push_back({v.USERUID, v.USERID, v.NAME, v.DEFAULTDEPTID, v.ISLEAVE, ""});
        });
    for (auto& entry : fresh) std::stable_sort(entry.users.begin(), entry.users.end(), LessAttUserByUserId);
    std::lock_guard lock(m_mutex);
    m_departments = std::move(fresh);  // emptied even when the database holds nothing (or failed)
    return rc;
}

bool CAttDepartmentMng::GetDepartments(std::vector<_stAttDepartmentEntry>& out) const
{
    std::lock_guard lock(m_mutex);
    out = m_departments;
    return true;
}

bool CAttDepartmentMng::FindDepartmentByNumber(int deptId, _stAttDepartment& out) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_departments)
        if (Number(entry.dept.DEPTID) == deptId) {
            out = entry.dept;
            return true;
        }
    return false;
}

bool CAttDepartmentMng::FindDepartmentOfUser(const char* userId, _stAttDepartment& out) const
{
    std::string id = userId ? userId : "";
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_departments)
        for (const auto& user : entry.users)
            if (user.USERID == id) {
                out = entry.dept;
                return true;
            }
    return false;
}

bool CAttDepartmentMng::FindUserByUserId(int64_t userId, _stAttUser& out) const
{
    bool found = false;
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_departments)
        for (const auto& user : entry.users)
            if (UserNumber(user.USERID) == userId) {
                out = user;
                found = true;
            }
    return found;
}

bool CAttDepartmentMng::FindUserByUid(const char* uid, _stAttUser& out) const
{
    std::string key = uid ? uid : "";
    bool found = false;
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_departments)
        for (const auto& user : entry.users)
            if (user.UID == key) {
                out = user;
                found = true;
            }
    return found;
}

int CAttDepartmentMng::AddDepartment(_stAttDepartment& dept)
{
    // The database, not the cache, says which numbers are taken: another program (platform-data)
    // may have added one since the cache was read.
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    bool held = false;
    if (int rc = db->IsDepartmentNumberHeld(dept.DEPTID, held); rc != SQLITE_OK) return rc;
    if (held) {
        store::SetLastFailure(SQLITE_CONSTRAINT, "department number " + dept.DEPTID + " is held already");
        return SQLITE_CONSTRAINT;
    }
    int rc = db->InsertDepartment(dept);
    if (rc != SQLITE_OK) return rc;
    {
        std::lock_guard lock(m_mutex);
        m_departments.push_back({dept, {}});
    }
    Notify(false);
    return rc;
}

int CAttDepartmentMng::ModifyDepartment(int index, const _stAttDepartment& dept)
{
    {
        std::lock_guard lock(m_mutex);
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
    auto find = [this, &dept] {
        return std::find_if(m_departments.begin(), m_departments.end(),
                            [&](const _stAttDepartmentEntry& e) { return e.dept.UID == dept.UID; });
    };
    {
        std::lock_guard lock(m_mutex);
        if (dept.UID.empty() || find() == m_departments.end()) return -1;
    }
    int rc = CVXAttendanceDB::GetInstance()->UpdateDepartment(dept);
    if (rc != SQLITE_OK) return rc;
    std::lock_guard lock(m_mutex);
    if (auto it = find(); it != m_departments.end()) it->dept = dept;
    return rc;
}

int CAttDepartmentMng::DeleteDepartment(int deptId)
{
    _stAttDepartment dept;
    // The database, not the cache, says which departments exist: another program (platform-data)
    // may have added this one since the cache was read.
    if (!FindDepartmentByNumber(deptId, dept)) {
        bool found = false;
        const int listed = CVXAttendanceDB::GetInstance()->ListDepartments(3, true, [&](const _stAttDepartment& d) {
            if (!found && Number(d.DEPTID) == deptId) dept = d, found = true;
        });
        if (listed != SQLITE_OK) return listed;
        if (!found) return -1;
    }
    int rc = CVXAttendanceDB::GetInstance()->DeleteDepartment(dept);
    if (rc != SQLITE_OK) return rc;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_departments.begin(), m_departments.end(),
                               [&](const _stAttDepartmentEntry& e) { return e.dept.DEPTID == dept.DEPTID; });
        if (it != m_departments.end()) m_departments.erase(it);
    }
    Notify(false);
    return rc;
}

int CAttDepartmentMng::DeleteAllDepartments()
{
    std::vector<_stAttDepartmentEntry> all;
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
        std::lock_guard lock(m_mutex);
        for (const auto& entry : m_departments)
            if (entry.dept.DEPTID == user.DEFAULTDEPTID) {
                uid = entry.dept.DefaultSchUID;
                return true;
            }
        return false;
    };
    std::string scheduleUid;
    if (!schedule(scheduleUid)) {
        Load();
        schedule(scheduleUid);
    }
    // The user and her assignment in one commit: no end between them leaves her without one.
    int rc = CVXAttendanceDB::GetInstance()->InsertUserAndRun(user, scheduleUid);
    if (rc != SQLITE_OK) return rc;
    {
        std::lock_guard lock(m_mutex);
        for (auto& entry : m_departments)
            if (entry.dept.DEPTID == user.DEFAULTDEPTID) {
                entry.users.push_back(user);
                break;
            }
    }
    Notify(true);
    return SQLITE_OK;
}

int CAttDepartmentMng::ModifyUser(const _stAttUser& user)
{
    _stAttUser cached;
    if (!FindUserByUserId(UserNumber(user.USERID), cached)) return -1;
    cached.NAME = user.NAME;
    cached.DEFAULTDEPTID = user.DEFAULTDEPTID;
    cached.ISLEAVE = user.ISLEAVE;
    int rc = CVXAttendanceDB::GetInstance()->UpdateUserInfo(cached);
    Load();
    return rc;
}

int CAttDepartmentMng::DeleteUser(int64_t userId)
{
    _stAttUser user;
    if (!FindUserByUserId(userId, user)) return -1;
    // Removes the assignment together with every other row of the user, in one transaction.
    int rc = CVXAttendanceDB::GetInstance()->DeleteUserInfo(user.UID.c_str());
    if (rc != SQLITE_OK) return rc;
    {
        std::lock_guard lock(m_mutex);
        for (auto& entry : m_departments) {
            auto it = std::find_if(entry.users.begin(), entry.users.end(),
                                   [&](const _stAttUser& u) { return u.UID == user.UID; });
            if (it != entry.users.end()) {
                entry.users.erase(it);
                break;
            }
        }
    }
    Notify(true);
    return SQLITE_OK;
}

void CAttDepartmentMng::RegisterDepartmentObserver(QObject* window)
{
    std::lock_guard lock(m_mutex);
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
    g_poster = std::move(poster);
}

void CAttDepartmentMng::Notify(bool users)
{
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
            CAttNoticeEvent ev(WM_ATT_DEPT_USER_CHANGED, wParam, 0);
            QCoreApplication::sendEvent(window, &ev);
        });
    }
}

int SearchAttUsers(const char* text, const AttRowCallback<_stAttUserView>& cb, AttCancel* cancel)
{
    std::string t = text ? text : "";
    int mode = -1;
    if (!t.empty()) {
        auto all = [&t](const char* set) { return t.find_first_not_of(set) == std::string::npos; };
        if (all("0123456789"))
            mode = 1;
        else if (all("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
            mode = 0;
        else
            mode = 2;
    }
    return CVXAttendanceDB::GetInstance()->QueryUserInfos("", mode, t.c_str(), cb, cancel);
}
