#pragma once
// The platform's and the attendance database side by side: the helpers that read both, the mirrors that
// forward, pause or watch the attendance writes, and the fixture over databases of its own.
#include <QProcess>
#include <QProcessEnvironment>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <tuple>

#include "common/ChildTest.h"
#include "common/FillPersons.h"
#include "common/TestHome.h"
#include "personnel/core/ImportSources.h"
#include "personnel/core/PersonImportControl.h"
#include "personnel/core/PersonInfoMngControl.h"
#include "personnel/core/PersonSave.h"
#include "personnel/core/VisitorInfoMngControl.h"
#include "platform/excel/Xls.h"
#include "tests/personnel/PersonnelFixture.h"

// Named, so that a fixture is one class in every file of its tests.
namespace agreetest {

namespace fs = std::filesystem;

inline CPersonInfoMngControl* Persons() { return TSingleton<CPersonInfoMngControl>::GetInstance(); }

inline std::string Face(const std::string& label)
{
    const std::vector<uint8_t> jpeg = sim::MakeJpeg(64, 80, label);
    return std::string(jpeg.begin(), jpeg.end());
}

// A person as the editor hands her to the save: name and department in UTF-8, no terminal.
inline personnel::PersonSaveTask Task(const std::string& name, const std::string& department, int kind = 0)
{
    personnel::PersonSaveTask t;
    CopyToField(t.person.szName, sizeof t.person.szName, ToAnsi(name));
    personnel::SetDepartment(t.person, t.extra, ToAnsi(department));
    t.person.bUserValidList = kind;
    t.picture = Face(name);
    t.person.dwPicSize = int32_t(t.picture.size());
    return t;
}

// Statements of the test's own on a file of a program folder: its first value, or a whole column.
inline std::vector<std::string> SqlColumn(const std::string& file, const std::string& sql)
{
    store::Db raw;
    EXPECT_EQ(raw.Open(file), 0) << file;
    store::Stmt s = raw.PrepareOnce(sql);
    std::vector<std::string> out;
    while (s.Next()) out.push_back(s.Text(0));
    return out;
}
inline std::string SqlValue(const std::string& file, const std::string& sql)
{
    const std::vector<std::string> c = SqlColumn(file, sql);
    return c.empty() ? std::string() : c.front();
}
inline void SqlRun(const std::string& file, const std::string& sql)
{
    store::Db raw;
    ASSERT_EQ(raw.Open(file), 0) << file;
    ASSERT_TRUE(raw.Exec(sql.c_str())) << sql;
}

inline std::string DataFile(const std::string& home, CDataBaseOperation::Table table)
{
    return home + "/Data/data/" + CDataBaseOperation::FileName(table);
}
inline std::string AttendanceFile(const std::string& home) { return home + "/Data/data/vxattendance.db"; }

// The attendance users a program folder's platform database says there are: every live person whose
// department is live, "id|name|department" (UTF-8).
inline std::vector<std::string> UsersThePlatformHolds(const std::string& home)
{
    std::vector<std::string> users;
    store::Db groups;
    EXPECT_EQ(groups.Open(DataFile(home, CDataBaseOperation::TB_GROUPITEM)), 0);
    store::Db persons;
    EXPECT_EQ(persons.Open(DataFile(home, CDataBaseOperation::TB_PERSONITEM)), 0);
    store::Stmt p = persons.PrepareOnce("SELECT dwCustomizeID, szName, szGroupInfo FROM PersonItemTable WHERE dwbDelete = 0");
    while (p.Next()) {
        store::Stmt g = groups.PrepareOnce(
            "SELECT dwID FROM GroupItemTable WHERE szGroupInfo = ?1 AND dwbDelete = 0 ORDER BY dwID LIMIT 1");
        g.Bind(1, p.Text(2));
        if (!p.Text(2).empty() && g.Next()) users.push_back(p.Text(0) + "|" + p.Text(1) + "|" + g.Text(0));
    }
    std::sort(users.begin(), users.end());
    return users;
}
// The departments of each database, "id|name" (UTF-8): the platform's live ones, the attendance's.
inline std::vector<std::string> DepartmentsThePlatformHolds(const std::string& home)
{
    std::vector<std::string> d = SqlColumn(DataFile(home, CDataBaseOperation::TB_GROUPITEM),
                                           "SELECT dwID || '|' || szGroupInfo FROM GroupItemTable WHERE dwbDelete = 0");
    std::sort(d.begin(), d.end());
    return d;
}
inline std::vector<std::string> DepartmentsTheAttendanceHolds(const std::string& home)
{
    std::vector<std::string> d = SqlColumn(AttendanceFile(home), "SELECT DEPTID || '|' || DEPTNAME FROM tb_DEPARTMENTS");
    std::sort(d.begin(), d.end());
    return d;
}
// The attendance users the attendance database holds, each as present with her schedule assignment.
inline std::vector<std::string> UsersTheAttendanceHolds(const std::string& home)
{
    std::vector<std::string> users = SqlColumn(
        AttendanceFile(home),
        "SELECT USERID || '|' || NAME || '|' || DEFAULTDEPTID || "
        "CASE WHEN ISLEAVE = 0 AND (SELECT COUNT(*) FROM tb_USER_OF_RUN r WHERE r.USERUID = u.UID) = 1 THEN '' "
        "ELSE ' (on leave or without one assignment)' END FROM tb_USERINFO u");
    std::sort(users.begin(), users.end());
    return users;
}

// A mirror that forwards every call to the program's own, for a test to watch or stop some of them.
class ForwardingMirror : public personnel::AttendanceMirror {
public:
    explicit ForwardingMirror(personnel::AttendanceMirror& real) : real_(real) {}
    bool HighestDepartmentId(unsigned& id, std::string& why) override { return real_.HighestDepartmentId(id, why); }
    bool AddDepartment(unsigned id, const char* name, std::string& why) override { return real_.AddDepartment(id, name, why); }
    bool DeleteDepartment(unsigned id, std::string& why) override { return real_.DeleteDepartment(id, why); }
    bool HighestUserId(unsigned& id, std::string& why) override { return real_.HighestUserId(id, why); }
    bool HoldsUserId(unsigned id, bool& held, std::string& why) override { return real_.HoldsUserId(id, held, why); }
    bool FollowUser(unsigned customizeId, const char* name, unsigned departmentId) override
    {
        return real_.FollowUser(customizeId, name, departmentId);
    }
    bool DeleteUser(unsigned customizeId) override { return real_.DeleteUser(customizeId); }
    bool ApplyMend(std::vector<personnel::MendStep>& steps, std::string& why) override { return real_.ApplyMend(steps, why); }
    void MendOver() override { real_.MendOver(); }
    bool HoldsNothing(bool& bare, std::string& why) override { return real_.HoldsNothing(bare, why); }
    bool FileMadeByThisRun() override { return real_.FileMadeByThisRun(); }
    std::string File() override { return real_.File(); }

private:
    personnel::AttendanceMirror& real_;
};

// Stops the process's work for good at its pauseAt-th write (a department's or a user's), after
// saying "between": what a process killed there has done, and nothing more.
class PausingMirror : public ForwardingMirror {
public:
    PausingMirror(personnel::AttendanceMirror& real, int pauseAt, std::function<void()> between)
        : ForwardingMirror(real), pauseAt_(pauseAt), between_(std::move(between))
    {
    }
    bool AddDepartment(unsigned id, const char* name, std::string& why) override
    {
        Written();
        return ForwardingMirror::AddDepartment(id, name, why);
    }
    bool DeleteDepartment(unsigned id, std::string& why) override
    {
        Written();
        return ForwardingMirror::DeleteDepartment(id, why);
    }
    bool FollowUser(unsigned customizeId, const char* name, unsigned departmentId) override
    {
        Written();
        return ForwardingMirror::FollowUser(customizeId, name, departmentId);
    }
    bool DeleteUser(unsigned customizeId) override
    {
        Written();
        return ForwardingMirror::DeleteUser(customizeId);
    }

private:
    void Written()
    {
        if (++writes_ < pauseAt_) return;
        between_();
        for (;;) ::pause();
    }
    const int pauseAt_;
    std::function<void()> between_;
    std::atomic<int> writes_{0};
};

// Hands every page of the mend's steps to `seen` before the program's mirror makes them.
class WatchingMirror : public ForwardingMirror {
public:
    WatchingMirror(personnel::AttendanceMirror& real, std::function<void(const std::vector<personnel::MendStep>&)> seen)
        : ForwardingMirror(real), seen_(std::move(seen))
    {
    }
    bool ApplyMend(std::vector<personnel::MendStep>& steps, std::string& why) override
    {
        seen_(steps);
        return ForwardingMirror::ApplyMend(steps, why);
    }

private:
    std::function<void(const std::vector<personnel::MendStep>&)> seen_;
};

// Counts the rows that the statements of every SQLite connection opened after it step through, on any
// thread: what the code under test reads, seen from outside it.
class RowsRead {
public:
    RowsRead() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&RowsRead::Watch)); }
    ~RowsRead() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&RowsRead::Watch)); }
    RowsRead(const RowsRead&) = delete;
    RowsRead& operator=(const RowsRead&) = delete;
    void Reset() { rows_ = 0; }
    size_t Count() const { return rows_; }

private:
    static int Watch(sqlite3* db, char**, const sqlite3_api_routines*)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_ROW, &RowsRead::Row, nullptr);
        return SQLITE_OK;
    }
    static int Row(unsigned, void*, void*, void*)
    {
        ++rows_;
        return 0;
    }
    static inline std::atomic<size_t> rows_{0};
};

class BothDatabases : public PersonnelFixture {
protected:
    std::string Attendance() const { return AttendanceFile(dir.Path()); }
    std::string PersonFile() const { return DataFile(dir.Path(), CDataBaseOperation::TB_PERSONITEM); }
    static personnel::MendCounts Mend()
    {
        personnel::MendCounts counts;
        std::string why;
        EXPECT_TRUE(personnel::MendAttendance(counts, why)) << why;
        return counts;
    }
    static std::string Counts(const personnel::MendCounts& c)
    {
        return "users +" + std::to_string(c.usersAdded.count) + " ~" + std::to_string(c.usersChanged.count) + " -" +
               std::to_string(c.usersDeleted.count) + ", departments +" + std::to_string(c.departmentsAdded.count) +
               " -" + std::to_string(c.departmentsDeleted.count);
    }
    // A person's row as a save's first commit writes it, with the save's intent (null: none) and the
    // mark of a snapshot's person (kept); her customize id.
    unsigned Inserted(const std::string& name, const std::string& department, const CDataBaseOperation::Intent* intent,
                      int kind = 0, bool kept = false)
    {
        _stPersonItem p{};
        _stPersonExtraItem x{};
        CopyToField(p.szName, sizeof p.szName, name);
        CopyToField(x.szGroupInfo, sizeof x.szGroupInfo, department);
        p.bUserValidList = kind;
        EXPECT_EQ(Db()->InsertPersonItem("", "", p, x, {}, intent, kept), 1) << name;
        return p.dwCustomizeID;
    }
    // An edit's first commit.
    void Updated(unsigned customizeId, const std::string& name, const std::string& department,
                 const CDataBaseOperation::Intent* intent)
    {
        _stPersonItem p{};
        _stPersonExtraItem x{};
        p.dwCustomizeID = customizeId;
        CopyToField(p.szName, sizeof p.szName, name);
        CopyToField(x.szGroupInfo, sizeof x.szGroupInfo, department);
        EXPECT_EQ(Db()->UpdatePersonItem("", "", p, x, intent), 1) << name;
    }
    static CDataBaseOperation::Intent Owes(CDataBaseOperation::IntentKind kind) { return CDataBaseOperation::NewIntent(kind); }
    size_t Punches(unsigned id)
    {
        return std::stoul(SqlValue(Attendance(), "SELECT COUNT(*) FROM tb_acc_monitor_log WHERE USERID = '" + std::to_string(id) + "'"));
    }
    std::string User(unsigned id)
    {
        return SqlValue(Attendance(), "SELECT NAME || '|' || DEFAULTDEPTID FROM tb_USERINFO WHERE USERID = '" +
                                       std::to_string(id) + "'");
    }
};

}  // namespace agreetest

using namespace agreetest;  // NOLINT: the tests use its names as their own
