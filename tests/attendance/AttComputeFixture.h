/*
 * Each building method fills a row struct, runs the matching insert and hands its return code to
 * Check, so a failed statement is counted and building goes on. Methods whose row is referred to
 * later return its UID, read from the struct after the insert, and that string links the rows. So
 * the calls run from the referred to the referring: department before user, period before
 * schedule, user and schedule before Assign. The test looks at failures at the end.
 */
#pragma once
// Builds attendance data for computation tests and benchmarks through the database's own
// statements. Names are given in UTF-8 and stored as the program stores them.
#include "attendance/db/VXAttendanceDB.h"
#include "platform/text/Text.h"

#include <cstdio>
#include <initializer_list>
#include <string>

class AttComputeFixture {
public:
    // Not owned: the fixture neither opens nor closes it, so a test opens it before the first
    // building call.
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    int failures = 0;  // statements that failed while building

    std::string Dept(const std::string& deptId, const char* name)
    {
        _stAttDepartment d{"", deptId, ToAnsi(name), ""};
        Check(db->InsertDepartment(d));
        return d.UID;
    }
    // A person has two keys. Punch and Replenish take the userId given here; Assign, Leave,
    // Overtime and Temp take the returned UID.
    std::string User(const std::string& userId, const char* name, const std::string& deptId, int isLeave = 0)
    {
        _stAttUser u{"", userId, ToAnsi(name), deptId, isLeave, ""};
        Check(db->InsertUserInfo(u));
        return u.UID;
    }
    // A period record (name in UTF-8).
    static _stAttSchClass SchClass(const char* name, const char* start, const char* end, const char* in1,
                                   const char* in2, const char* out1, const char* out2, int workMins = 0,
                                   int useSleep = 0, const char* s1 = "", const char* s2 = "")
    {
        _stAttSchClass p;
        p.SCHNAME = ToAnsi(name);
        p.STARTTIME = start;
        p.ENDTIME = end;
        p.CHECKINTIME1 = in1;
        p.CHECKINTIME2 = in2;
        p.CHECKOUTTIME1 = out1;
        p.CHECKOUTTIME2 = out2;
        p.WORKMINS = workMins;
        p.USED_SLEEPTIME = useSleep;
        p.SLEEPTIME1 = s1;
        p.SLEEPTIME2 = s2;
        return p;
    }
    std::string Period(const char* name, const char* start, const char* end, const char* in1, const char* in2,
                       const char* out1, const char* out2, int workMins = 0, int useSleep = 0, const char* s1 = "",
                       const char* s2 = "")
    {
        _stAttSchClass p = SchClass(name, start, end, in1, in2, out1, out2, workMins, useSleep, s1, s2);
        Check(db->InsertSchClass(p));
        return p.UID;
    }
    // A schedule (unit week, cycle 1 unless given) with the same periods on each of the days.
    std::string Schedule(const char* from, const char* to, std::initializer_list<std::string> periods,
                         std::initializer_list<int> days, int units = 1, int cycle = 1)
    {
        _stAttNumRun r;
        r.NAME = "S";
        r.STARTDATE = from;
        r.ENDDATE = to;
        r.CYLE = cycle;
        r.UNITS = units;
        Check(db->InsertNumRun(r));
        // One row for each pair of day and period: days {1, 2, 3, 4, 5} with a single period give
        // five rows, all tied to the schedule by r.UID.
        for (int day : days)
            for (const std::string& p : periods)
                Check(db->InsertNumRunDeil(_stAttNumRunDeil{r.UID, day, p, "", "", 0}));
        return r.UID;
    }
    void Assign(const std::string& userUid, const std::string& runUid, const char* from, const char* to)
    {
        Check(db->InsertUserOfRun(_stAttUserOfRun{userUid, runUid, from, to}));
    }
    void Punch(const std::string& userId, const std::string& time)
    {
        _stAttPunch p{0, userId, time};
        Check(db->InsertAccMonitorLog(p));
    }
    // A replenished punch is a punch plus the record that explains it; both carry the same time
    // and go in through one call.
    void Replenish(const std::string& userId, const std::string& time)
    {
        _stAttPunch p{0, userId, time};
        _stAttCheckExact e{0, time, "x", 1};
        Check(db->InsertCheckExact(e, p));
    }
    std::string Leave(const std::string& userUid, const std::string& from, const std::string& to, const char* cls)
    {
        _stAttUserSpeday l{"", userUid, from, to, cls, ""};
        Check(db->InsertUserSpeday(l));
        return l.UID;
    }
    void Overtime(const std::string& userUid, const std::string& from, const std::string& to)
    {
        _stAttUserOvertime o;
        o.USERUID = userUid;
        o.STARTTIME = from;
        o.ENDTIME = to;
        Check(db->InsertUserOvertime(o));
    }
    void Holiday(const char* from, const char* to, const std::string& periodUid)
    {
        _stAttHoliday h{"", "H", from, to, periodUid};
        Check(db->InsertHoliday(h));
    }
    // An empty periodUid makes the date a free day for this person.
    void Temp(const std::string& userUid, const char* date, const std::string& periodUid)
    {
        Check(db->InsertUserTempSchedules({_stAttUserTempSch{userUid, date, periodUid}}));
    }

private:
    void Check(int rc)
    {
        // The order of the operands matters: failures++ is reached only for a failed statement,
        // and its old value is 0 just once. So the first failure is printed, and later ones are
        // only counted.
        if (rc != 0 && failures++ == 0)
            std::fprintf(stderr, "fixture statement failed (%d): %s\n", rc, CVXAttendanceDB::GetLastErrorText());
    }
};
