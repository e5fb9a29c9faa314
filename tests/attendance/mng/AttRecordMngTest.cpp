// The leave, replenishment and overtime managers: searches, the rows posted to their windows, and
// edits and deletes of the results.
#include <thread>

#include "attendance/mng/AttAskForLeaveMng.h"
#include "attendance/mng/AttMngFixture.h"
#include "attendance/mng/AttOvertimeMng.h"
#include "attendance/mng/AttSupplementNewMng.h"

class AttRecordMng : public AttMngTest {
protected:
    void SetUp() override
    {
        AttMngTest::SetUp();
        AddDept("1", "Sales");
        ann = AddUser("7", "Ann", "1");
        bob = AddUser("10", "Bob", "1");
    }
    _stAttUserSpeday Leave(const _stAttUser& who, const char* start, const char* end, const char* cls = "2")
    {
        _stAttUserSpeday l{"", who.UID, start, end, cls, "reason"};
        EXPECT_EQ(db->InsertUserSpeday(l), 0);
        return l;
    }
    _stAttUserOvertime Overtime(const _stAttUser& who, const char* start, const char* end)
    {
        _stAttUserOvertime o;
        o.USERUID = who.UID;
        o.STARTTIME = start;
        o.ENDTIME = end;
        o.WORKMINS = 60;
        EXPECT_EQ(db->InsertUserOvertime(o), 0);
        return o;
    }
    _stAttPunch Replenish(const _stAttUser& who, const char* time)
    {
        _stAttCheckExact ce{0, "2024-04-30 10:00:00", "forgot", 1};
        _stAttPunch p{0, who.USERID, time};
        EXPECT_EQ(db->InsertCheckExact(ce, p), 0);
        return p;
    }
    _stAttUser ann, bob;
};

TEST_F(AttRecordMng, LeaveSearchesPostEachRowToEveryWindow)
{
    CAttAskForLeaveMng* leave = CAttAskForLeaveMng::GetInstance();
    ASSERT_EQ(leave->LoadLeaveClasses(), 0);
    std::vector<_stAttLeaveClass> classes;
    leave->GetLeaveClasses(classes);
    EXPECT_EQ(classes.size(), 11u);
    EXPECT_EQ(leave->FindLeaveClass("2"), 1);
    EXPECT_EQ(leave->GetLeaveClassName("99"), "");
    EXPECT_FALSE(leave->GetLeaveClassName("3").empty());

    RowWindow<_stAttUserSpeday> w1, w2;
    leave->RegisterWindow(&w1);
    leave->RegisterWindow(&w2);
    Leave(bob, "2024-04-02 09:00:00", "2024-04-02 18:00:00");
    Leave(ann, "2024-04-01 09:00:00", "2024-04-01 12:00:00");
    Leave(ann, "2024-03-31 20:00:00", "2024-04-01 08:00:00");  // reaches into the range
    Leave(ann, "2024-03-30 09:00:00", "2024-03-30 18:00:00");  // before it

    EXPECT_EQ(leave->SearchLeaves({"2024-04-01", "2024-04-30", true, {ann.UID, bob.UID}}), 0);
    std::vector<_stAttUserSpeday> found;
    leave->GetLeaves(found);
    std::vector<std::string> starts;
    for (const auto& l : found) starts.push_back(l.STARTSPECDAY);
    EXPECT_EQ(starts, (std::vector<std::string>{"2024-03-31 20:00:00", "2024-04-01 09:00:00", "2024-04-02 09:00:00"}));
    EXPECT_TRUE(w1.rows.empty());  // posted, not yet delivered
    Deliver();
    for (auto* w : {&w1, &w2}) {
        ASSERT_EQ(w->rows.size(), 3u);
        EXPECT_EQ(w->msgs[0], WM_ATT_LEAVE_ROW);
        EXPECT_EQ(w->rows[2].UID, found[2].UID);
    }

    // A search for another purpose keeps the page's results and tells no window.
    EXPECT_EQ(leave->SearchLeaves({"2024-04-01", "2024-04-30", false, {bob.UID}}), 0);
    Deliver();
    std::vector<_stAttUserSpeday> internal;
    leave->GetInternalLeaves(internal);
    EXPECT_EQ(internal.size(), 1u);
    leave->GetLeaves(found);
    EXPECT_EQ(found.size(), 3u);
    EXPECT_EQ(w1.rows.size(), 3u);

    EXPECT_EQ(leave->SearchLeaves({"2024-04-01", "2024-04-30", true, {}}), 0);
    Deliver();
    leave->GetLeaves(found);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(w1.rows.size(), 3u);
}

TEST_F(AttRecordMng, LeaveEditsAndDeletes)
{
    CAttAskForLeaveMng* leave = CAttAskForLeaveMng::GetInstance();
    _stAttUserSpeday a = Leave(ann, "2024-04-01 09:00:00", "2024-04-01 12:00:00");
    _stAttUserSpeday b = Leave(ann, "2024-04-03 09:00:00", "2024-04-03 12:00:00");
    _stAttUserSpeday other = Leave(bob, "2024-04-03 09:00:00", "2024-04-03 12:00:00");
    leave->SearchLeaves({"2024-04-01", "2024-04-30", true, {ann.UID}});

    _stAttUserSpeday changed = a, cached;
    changed.YUANYING = "it's changed";
    ASSERT_EQ(leave->UpdateLeave(changed), 0);
    ASSERT_TRUE(leave->GetLeave(0, cached));
    EXPECT_EQ(cached.YUANYING, "it's changed");
    other.YUANYING = "not listed";  // changed in the database only
    ASSERT_EQ(leave->UpdateLeave(other), 0);
    EXPECT_FALSE(leave->FindLeave(other.UID.c_str(), cached));
    EXPECT_EQ(Column("SELECT YUANYING FROM tb_USER_SPEDAY WHERE UID = '" + other.UID + "'"), std::vector<std::string>{"not listed"});

    {
        StatementCounter sql(db->Connection());
        EXPECT_EQ(leave->DeleteLeave(2), -1);
        EXPECT_EQ(leave->DeleteLeave(-1), -1);
        EXPECT_FALSE(leave->GetLeave(2, cached));
        EXPECT_EQ(sql.count, 0);
    }
    EXPECT_EQ(leave->DeleteLeave(0), 0);
    ASSERT_TRUE(leave->GetLeave(0, cached));
    EXPECT_EQ(cached.UID, b.UID);
    EXPECT_EQ(leave->DeleteLeaveByUid(a.UID.c_str()).kind, AttChange::kNoSuchRow);

    // A range without records still succeeds and empties the results.
    EXPECT_EQ(leave->DeleteLeavesInRange(ann.UID.c_str(), ParseAttDate("2025-01-01"), ParseAttDate("2025-01-31")), 0);
    std::vector<_stAttUserSpeday> rest;
    leave->GetLeaves(rest);
    EXPECT_TRUE(rest.empty());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_SPEDAY"), 2);
    EXPECT_EQ(leave->DeleteLeavesInRange(ann.UID.c_str(), ParseAttDate("2024-04-03"), ParseAttDate("2024-04-03")), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_SPEDAY"), 1);
}

TEST_F(AttRecordMng, ReplenishmentsArePostedInOrderAndDeletedWithTheirPunches)
{
    CAttSupplementNewMng* sup = CAttSupplementNewMng::GetInstance();
    ASSERT_EQ(sup->LoadSupplementTypes(), 0);
    std::vector<_stAttCheckExactType> types;
    sup->GetSupplementTypes(types);
    EXPECT_FALSE(types.empty());

    RowWindow<_stAttCheckExactView> w1, w2;
    sup->RegisterWindow(&w1);
    sup->RegisterWindow(&w2);
    Replenish(ann, "2024-04-02 09:00:00");
    Replenish(bob, "2024-04-03 09:00:00");
    Replenish(ann, "2024-04-01 09:00:00");
    AddPunch("7", "2024-04-01 18:00:00");  // a terminal punch: no replenishment
    ASSERT_EQ(sup->SearchSupplements({ann.UID, bob.UID}, "2024-04-01 00:00:00", "2024-04-30 23:59:59"), 0);
    Deliver();
    std::vector<std::string> order;
    for (const auto& r : w1.rows) order.push_back(r.USERID + " " + r.ACCTIME);
    EXPECT_EQ(order, (std::vector<std::string>{"10 2024-04-03 09:00:00", "7 2024-04-01 09:00:00", "7 2024-04-02 09:00:00"}));
    EXPECT_EQ(w2.rows.size(), 3u);

    {
        StatementCounter sql(db->Connection());
        EXPECT_FALSE(sup->DeleteSupplement(3));
        EXPECT_EQ(sql.count, 0);
    }
    EXPECT_TRUE(sup->DeleteSupplement(0));
    EXPECT_TRUE(sup->DeleteSupplement(0));
    std::vector<_stAttCheckExactView> rest;
    sup->GetSupplements(rest);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].ACCTIME, "2024-04-02 09:00:00");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_acc_monitor_log"), 2);  // the last replenishment and the terminal punch
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_CHECKEXACT"), 1);
}

TEST_F(AttRecordMng, AReplenishmentListedBeforeAClearanceNeverDeletesAPunchThatTookItsNumber)
{
    CAttSupplementNewMng* sup = CAttSupplementNewMng::GetInstance();
    Replenish(ann, "2024-04-02 09:00:00");
    ASSERT_EQ(sup->SearchSupplements({ann.UID}, "2024-04-01 00:00:00", "2024-04-30 23:59:59"), 0);
    _stAttCheckExactView listed;
    ASSERT_TRUE(sup->GetSupplement(0, listed));

    ASSERT_EQ(db->ClearAttendanceRecords(), 0);  // punch numbers start again at 1
    _stAttPunch terminal = AddPunch("10", "2024-04-05 08:00:00");
    _stAttPunch other = Replenish(bob, "2024-04-06 08:00:00");
    ASSERT_TRUE(terminal.id == listed.acc_log_id || other.id == listed.acc_log_id);

    EXPECT_FALSE(sup->DeleteSupplement(0));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_acc_monitor_log"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_CHECKEXACT"), 1);
}

TEST_F(AttRecordMng, AReplenishmentIsLinkedToItsOwnPunchWhileTerminalsPunch)
{
    std::atomic<bool> stop{false};
    std::atomic<int> failed{0};
    std::thread terminals([&] {
        for (int i = 0; i < 2000 && !stop; ++i) {
            _stAttPunch p{0, "10", "2024-04-10 08:00:00"};
            if (CVXAttendanceDB::GetInstance()->InsertAccMonitorLog(p) != 0) ++failed;
        }
    });
    for (int i = 0; i < 200; ++i) {
        char time[32];
        std::snprintf(time, sizeof time, "2024-04-01 %02d:%02d:00", i / 60, i % 60);
        Replenish(ann, time);
    }
    stop = true;
    terminals.join();
    EXPECT_EQ(failed, 0);
    CAttSupplementNewMng* sup = CAttSupplementNewMng::GetInstance();
    ASSERT_EQ(sup->SearchSupplements({ann.UID, bob.UID}, "2024-04-01 00:00:00", "2024-04-30 23:59:59"), 0);
    std::vector<_stAttCheckExactView> rows;
    sup->GetSupplements(rows);
    ASSERT_EQ(rows.size(), 200u);
    for (const auto& r : rows) ASSERT_EQ(r.USERID, "7") << r.acc_log_id;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_acc_monitor_log a JOIN tb_CHECKEXACT c ON c.acc_log_id = a.id WHERE a.USERID = '7'"), 200);
}

TEST_F(AttRecordMng, OvertimeSearchesUpdatesAndDeletes)
{
    CAttOvertimeMng* ot = CAttOvertimeMng::GetInstance();
    RowWindow<_stAttUserOvertime> w1, w2;
    ot->RegisterWindow(&w1);
    ot->RegisterWindow(&w2);
    _stAttUserOvertime night = Overtime(ann, "2024-03-31 22:00:00", "2024-04-01 02:00:00");
    Overtime(ann, "2024-03-30 22:00:00", "2024-03-30 23:59:59");  // ends before the range
    _stAttUserOvertime evening = Overtime(ann, "2024-04-02 18:00:00", "2024-04-02 20:00:00");
    _stAttUserOvertime bobs = Overtime(bob, "2024-04-02 18:00:00", "2024-04-02 20:00:00");

    EXPECT_EQ(ot->SearchOvertimes("2024-04-01", "2024-04-30", {}), 0);
    std::vector<_stAttUserOvertime> found;
    ot->GetOvertimes(found);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(ot->SearchOvertimes("2024-04-01", "2024-04-30", {bob.UID, ann.UID}), 0);
    ot->GetOvertimes(found);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].UID, bobs.UID);  // person by person in the order asked
    std::vector<std::string> anns = {found[1].UID, found[2].UID};
    EXPECT_TRUE(std::is_sorted(anns.begin(), anns.end()));  // each person's by record UID
    Deliver();
    EXPECT_EQ(w1.rows.size(), 3u);
    EXPECT_EQ(w2.rows.size(), 3u);
    EXPECT_EQ(w2.msgs.back(), WM_ATT_OVERTIME_ROW);

    // Moving the evening onto the night overlaps it (ends included): refused, list unchanged.
    _stAttUserOvertime moved = evening;
    moved.STARTTIME = "2024-04-01 02:00:00";
    EXPECT_EQ(ot->UpdateOvertime(moved), 1);
    _stAttUserOvertime cached;
    ASSERT_TRUE(ot->FindOvertime(evening.UID.c_str(), cached));
    EXPECT_EQ(cached.STARTTIME, evening.STARTTIME);
    moved.STARTTIME = "2024-04-02 17:00:00";
    EXPECT_EQ(ot->UpdateOvertime(moved), 0);
    ASSERT_TRUE(ot->FindOvertime(evening.UID.c_str(), cached));
    EXPECT_EQ(cached.STARTTIME, "2024-04-02 17:00:00");

    EXPECT_EQ(ot->DeleteOvertime(3), -1);
    EXPECT_EQ(ot->DeleteOvertime(0), 0);
    ot->GetOvertimes(found);
    EXPECT_EQ(found.size(), 2u);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_OVERTIME WHERE UID = '" + bobs.UID + "'"), 0);
    EXPECT_EQ(ot->DeleteOvertimeByUid(night.UID.c_str()).kind, AttChange::kOk);
    EXPECT_EQ(ot->DeleteOvertimeByUid(night.UID.c_str()).kind, AttChange::kNoSuchRow);
}
