/*
 * Gives each test an attendance database of its own, with short helpers to fill and query it.
 * SetUp opens the shared database object on a file inside a temporary folder and TearDown closes
 * it, so tests share the instance but not its rows. The Add helpers write straight through that
 * object, not through the department cache, and return the record as the insert left it; tests
 * take the UID from there. Column and Count read the stored rows back with plain SQL.
 */
#pragma once
// A fresh attendance database in a temporary folder for each test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attendance/db/AttSql.h"
#include "attendance/db/VXAttendanceDB.h"
#include "common/TempDir.h"
#include "platform/text/Text.h"

class AttDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body; TearDown still runs.
        ASSERT_EQ(db->Open(dir.File("Data/data/vxattendance.db").c_str()), 0) << CVXAttendanceDB::GetLastErrorText();
    }
    void TearDown() override { db->Close(); }

    // The first column of every row of a query, as texts.
    std::vector<std::string> Column(const std::string& sql)
    {
        std::vector<std::string> out;
        att::Stmt q(db->Connection(), sql);
        while (att::Step(q) == SQLITE_ROW) out.push_back(q.Text(0));
        // The loop ends on a failure as well as after the last row; only the code tells them
        // apart.
        EXPECT_EQ(q.Code(), 0) << sql << ": " << store::LastFailure().text;
        return out;
    }
    // The query must give a number in its first row: no row throws from at(), other text from
    // stoi().
    int Count(const std::string& sql) { return std::stoi(Column(sql).at(0)); }

    _stAttDepartment AddDept(const std::string& deptId, const std::string& nameUtf8)
    {
        _stAttDepartment d;
        d.DEPTID = deptId;
        d.DEPTNAME = ToAnsi(nameUtf8);
        EXPECT_EQ(db->InsertDepartment(d), 0);
        return d;
    }
    _stAttUser AddUser(const std::string& userId, const std::string& nameUtf8, const std::string& deptId, int isLeave = 0)
    {
        _stAttUser u;
        u.USERID = userId;
        u.NAME = ToAnsi(nameUtf8);
        u.DEFAULTDEPTID = deptId;
        u.ISLEAVE = isLeave;
        EXPECT_EQ(db->InsertUserInfo(u), 0);
        return u;
    }
    // Users of these UIDs, without a department, for the writes of a person's records (which need
    // her user stored).
    void AddUsersOfUids(const std::vector<std::string>& uids)
    {
        for (const std::string& uid : uids)
            EXPECT_EQ(att::Done(att::Stmt(db->Connection(), "INSERT INTO tb_USERINFO VALUES(?, ?, ?, '', 0, '')")
                                    .Bind(1, uid)
                                    .Bind(2, "U-" + uid)
                                    .Bind(3, uid)),
                      0);
    }
    _stAttPunch AddPunch(const std::string& userId, const std::string& time)
    {
        _stAttPunch p;
        p.USERID = userId;
        p.TIME = time;
        EXPECT_EQ(db->InsertAccMonitorLog(p), 0);
        return p;
    }
    _stAttSchClass AddPeriod(const std::string& nameUtf8, const std::string& start = "09:00:00",
                             const std::string& end = "18:00:00")
    {
        _stAttSchClass s;
        s.SCHNAME = ToAnsi(nameUtf8);
        s.STARTTIME = start;
        s.ENDTIME = end;
        s.WORKMINS = 480;
        s.COLOR = 0xFF8000u;
        EXPECT_EQ(db->InsertSchClass(s), 0);
        return s;
    }

    // Destroyed after TearDown, so the database is closed before its folder goes.
    TempDir dir;
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
};
