#pragma once
// CAttDepartmentMng: the in-memory copy of the attendance departments, kept in step with the
// platform's groups, the look-ups of their users, and the change notices to the pages that show them.
// The users themselves are not held: a site's tens of thousands of users stay in the database, and
// the look-ups and the pages' lists of users read them from there (AttLists.h: the cache's users are
// those whose department the database holds, in the order a copy of them had: departments by
// DEPTNAME, a department's users by numeric USERID, then NAME). What the cache holds grows with the
// departments alone.
//
// Threads: every member may be called from any thread. The cache is guarded by one mutex, never
// held across a database call or a notice. Readers get copies. Notices are always posted (queued):
// a CAttNoticeEvent to each registered QObject that still exists when the UI thread delivers it, or
// whatever the poster installed with SetNoticePoster (tests) does.
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "attendance/db/AttRecords.h"
#include "attendance/db/VXAttendanceDB.h"

// Posted with wParam 0 when departments changed, 1 when users changed; lParam 0.
constexpr unsigned WM_ATT_DEPT_USER_CHANGED = 0x0400 + 1010;

// A cached department (its users are listed from the database: AttLists.h, AttUserList).
struct _stAttDepartmentEntry {
    _stAttDepartment dept;
};

// The event a registered QObject receives for a notice.
class CAttNoticeEvent : public QEvent {
public:
    CAttNoticeEvent(unsigned msg, uintptr_t wParam, intptr_t lParam)
        : QEvent(EventType()), msg(msg), wParam(wParam), lParam(lParam) {}
    static QEvent::Type EventType();
    unsigned msg;
    uintptr_t wParam;
    intptr_t lParam;
};

using AttNoticePoster = std::function<void(QObject* target, unsigned msg, uintptr_t wParam, intptr_t lParam)>;

class CAttDepartmentMng {
public:
    // The first call loads the cache.
    static CAttDepartmentMng* GetInstance();

    bool GetDepartments(std::vector<_stAttDepartmentEntry>& out) const;
    bool FindDepartmentByNumber(int deptId, _stAttDepartment& out) const;
    bool FindDepartmentOfUser(const char* userId, _stAttDepartment& out) const;
    // The last user whose USERID has that numeric value (user numbers go up to 4294967295).
    bool FindUserByUserId(int64_t userId, _stAttUser& out) const;
    bool FindUserByUid(const char* uid, _stAttUser& out) const;

    // Results: the database's code; -1 for an unknown number or index. A department number the
    // database holds already (a department's, or a user's department) is refused with
    // SQLITE_CONSTRAINT: its users would show twice, or a stranger's users would join it.
    int AddDepartment(_stAttDepartment& dept);
    int ModifyDepartment(int index, const _stAttDepartment& dept);
    // The same for the cached department with dept.UID, wherever it stands now: -1 when it is gone.
    int ModifyDepartmentByUid(const _stAttDepartment& dept);
    // The department with that UID as stored now and its stamp, and the edit of its default schedule
    // as it was read (CVXAttendanceDB::ReadDepartment, WriteDepartmentSchedule); the cache follows what
    // was written.
    store::AsReadAnswer ReadDepartment(const std::string& uid, _stAttDepartment& out, std::string& stamp) const;
    store::AsReadAnswer WriteDepartmentSchedule(const _stAttDepartment& edited, const _stAttDepartment& shown,
                                                const std::string& asRead);
    // The department with that number, cached or only in the database (added by another program):
    // -1 when the database does not hold it.
    int DeleteDepartment(int deptId);
    int DeleteAllDepartments();
    // A new user also gets its schedule assignment: its department's default schedule (or none)
    // from 2019-01-02 to 2099-12-30. A department the cache lacks (another program added it) makes
    // the cache read again.
    int AddUser(_stAttUser& user);
    // Changes NAME, DEFAULTDEPTID and ISLEAVE of the user with that USERID, then reloads.
    int ModifyUser(const _stAttUser& user);
    // A platform person's user follows her row (CVXAttendanceDB::FollowUser: added when her number
    // has none, else her name and department, not on leave); the pages are told of an added user,
    // not of a changed one (as ModifyUser).
    int FollowUser(const _stAttUser& user, CVXAttendanceDB::MendStep::Outcome& outcome);
    int DeleteUser(int64_t userId);

    // Reads every department again (the cache is emptied first). Returns the SQLite code.
    int Load();
    // The number of departments cached, and what the cache holds (its departments).
    int DepartmentCount() const;
    // The last user and department rows of the last load: users and departments added since stand
    // after the others (of their department) until the next load (AttUserList::loadedUpTo).
    void LoadedUpTo(int64_t& users, int64_t& departments) const;

    void RegisterDepartmentObserver(QObject* window);
    void RegisterUserObserver(QObject* window);
    static void SetNoticePoster(AttNoticePoster poster);

private:
    CAttDepartmentMng();
    ~CAttDepartmentMng();
    void Notify(bool users);

    mutable std::mutex m_mutex;
    std::vector<_stAttDepartmentEntry> m_departments;
    int64_t m_usersLoadedUpTo = INT64_MAX, m_departmentsLoadedUpTo = INT64_MAX;
    std::vector<QPointer<QObject>> m_deptObservers;
    std::vector<QPointer<QObject>> m_userObservers;
};

// A search over every user: digits match the start of USERID, ASCII letters the start of the
// initials (any case), other texts the start of NAME; an empty text matches everybody. By NAME.
int SearchAttUsers(const char* text, const AttRowCallback<_stAttUserView>& cb, AttCancel* cancel = nullptr);
// The text filter of that search: the column's mode (0 initials, 1 USERID, 2 NAME; -1 none).
int AttSearchMode(const std::string& text);

bool LessAttUserByUserId(const _stAttUser& a, const _stAttUser& b);
