// Nothing is written for a user who is gone: every write of a person's leave, overtime,
// replenishment, temporary schedule or assignment is refused (att::kUserGone, nothing stored) when
// another hand deleted her user, and stored for a user who is there. Judged by the answers and the
// rows stored.
#include <functional>

#include "AttDbFixture.h"

namespace {

// The tests write through db, which comes from the base fixture, and use Other to change the same
// database file behind its back. Whatever db holds in memory therefore cannot have been told of
// the change, and only a check against the stored rows can notice it.
class AttUserGuard : public AttDbTest {
protected:
    // A statement of another writer, on a connection of its own.
    void Other(const std::string& sql)
    {
        sqlite3* other = nullptr;
        // A fatal assertion returns from this helper only, not from the test that called it, and
        // it needs the void return type.
        ASSERT_EQ(sqlite3_open(dir.File("Data/data/vxattendance.db").c_str(), &other), SQLITE_OK);
        // Another connection may hold the lock for a moment; SQLite then retries for up to 10
        // seconds instead of answering SQLITE_BUSY at once.
        sqlite3_busy_timeout(other, 10000);
        // A failed statement is reported without leaving the function, so the connection is still
        // closed.
        EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(other);
    }
};

// One row of the table the first test walks. The same write runs for both persons, and stored
// gives the counting query, as text, that shows whether rows came of it.
struct Write {
    const char* name;
    std::function<int(CVXAttendanceDB* db, const _stAttUser& u)> write;
    // The rows the write stores for the user.
    std::function<std::string(const _stAttUser& u)> stored;
};

int StoreLeave(CVXAttendanceDB* db, const _stAttUser& u)
{
    _stAttUserSpeday l{"", u.UID, "2024-05-06 09:00:00", "2024-05-06 18:00:00", "2", "Dentist"};
    return db->InsertUserSpeday(l);
}

// Shared by two tests, as StoreLeave is: in the first it is the write under test, in the second it
// lays down the record that is changed later.
int StoreOvertime(CVXAttendanceDB* db, const _stAttUser& u)
{
    _stAttUserOvertime o;
    o.USERUID = u.UID;
    o.STARTTIME = "2024-05-06 19:00:00";
    o.ENDTIME = "2024-05-06 21:00:00";
    return db->InsertUserOvertime(o);
}

// The table name is joined into the text because SQL cannot bind a name as a parameter; the
// callers pass literals.
std::string ByUser(const char* table, const _stAttUser& u)
{
    return std::string("SELECT COUNT(*) FROM ") + table + " WHERE USERUID = '" + u.UID + "'";
}

TEST_F(AttUserGuard, AWriteForAUserDeletedElsewhereIsRefusedAndOneForAStoredUserIsStored)
{
    AddDept("1", "Sales");
    const _stAttUser ann = AddUser("1", "Ann", "1"), bob = AddUser("2", "Bob", "1");
    const std::vector<Write> writes = {
        {"leave", StoreLeave, [](const _stAttUser& u) { return ByUser("tb_USER_SPEDAY", u); }},
        {"overtime", StoreOvertime, [](const _stAttUser& u) { return ByUser("tb_USER_OVERTIME", u); }},
        {"replenishment",
         [](CVXAttendanceDB* db, const _stAttUser& u) {
             // The punch is keyed by USERID, where the other writes use UID, so the query below
             // looks for that field.
             _stAttCheckExact e{0, "2024-05-20 17:45:12", "Forgot", 1};
             _stAttPunch p{0, u.USERID, "2024-05-06 10:00:00"};
             return db->InsertCheckExact(e, p);
         },
         [](const _stAttUser& u) {
             // The join counts 1 only if both rows were stored and the replenishment's acc_log_id
             // points at its punch; either row alone gives 0.
             return "SELECT COUNT(*) FROM tb_acc_monitor_log m JOIN tb_CHECKEXACT c ON c.acc_log_id = m.id WHERE m.USERID = '" +
                    u.USERID + "'";
         }},
        {"temporary schedule",
         [](CVXAttendanceDB* db, const _stAttUser& u) { return db->SetUserTempScheduleDay({u.UID, "2024-05-06", "P1"}); },
         [](const _stAttUser& u) { return ByUser("tb_USER_TEMP_SCH", u); }},
        {"temporary schedule of many days",
         [](CVXAttendanceDB* db, const _stAttUser& u) {
             att::GroupFailures failed;
             // A person who is gone is reported in failed while the call itself can still return
             // 0, so the lambda folds both into one answer. The days start at 2024-05-07 because
             // the single-day write before it has already stored 2024-05-06 in the same table, and
             // the query's date bound keeps that row out of the count.
             const int rc = db->ApplyUserTempScheduleDays({{u.UID, "2024-05-07", "P1"}, {u.UID, "2024-05-08", "P1"}},
                                                          CVXAttendanceDB::kTempNoPeriods, failed);
             return rc != 0 ? rc : failed.firstFailure;
         },
         [](const _stAttUser& u) { return ByUser("tb_USER_TEMP_SCH", u) + " AND ONEDATE > '2024-05-07'"; }},
        {"assignment",
         [](CVXAttendanceDB* db, const _stAttUser& u) { return db->InsertUserOfRun({u.UID, "R1", "2024-05-01", "2024-05-31"}); },
         [](const _stAttUser& u) { return ByUser("tb_USER_OF_RUN", u); }},
    };
    // Bob is deleted after both users were added and before the first write, while his struct
    // keeps the UID every write will name.
    Other("DELETE FROM tb_USERINFO WHERE UID = '" + bob.UID + "'");
    for (const Write& w : writes) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(w.write(db, ann), 0);
        // The comparison counts as 1 when true, so two rows are expected of the write of many days
        // and one of each other write.
        EXPECT_EQ(Count(w.stored(ann)), 1 + (std::string(w.name) == "temporary schedule of many days")) << "an honest write";
        // Ann's success just before, by the same function, shows that the refusal comes from the
        // missing user and not from the values written.
        EXPECT_EQ(w.write(db, bob), att::kUserGone);
        EXPECT_EQ(Count(w.stored(bob)), 0);
    }
}

// A change of a record whose person went meanwhile is refused the same way; the record stays as it was.
TEST_F(AttUserGuard, AChangeOfARecordOfAUserDeletedElsewhereIsRefused)
{
    AddDept("1", "Sales");
    const _stAttUser ann = AddUser("1", "Ann", "1"), bob = AddUser("2", "Bob", "1");
    // Both records have to be stored while both users exist, as the inserts would be refused for
    // Bob afterwards.
    for (const _stAttUser& u : {ann, bob}) {
        ASSERT_EQ(StoreLeave(db, u), 0);
        ASSERT_EQ(StoreOvertime(db, u), 0);
    }
    Other("DELETE FROM tb_USERINFO WHERE UID = '" + bob.UID + "'");
    for (const _stAttUser& u : {ann, bob}) {
        SCOPED_TRACE(u.USERID);
        const int expected = u.UID == ann.UID ? 0 : att::kUserGone;
        std::vector<_stAttUserSpeday> leaves;
        db->QueryUserSpedays(u.UID.c_str(), "2024-05-01", "2024-05-31", [&](const _stAttUserSpeday& r) { leaves.push_back(r); });
        // Bob's leave is still found although his user row is gone; the fatal check also guards
        // the access to element 0.
        ASSERT_EQ(leaves.size(), 1u);
        leaves[0].YUANYING = "Changed";
        EXPECT_EQ(db->UpdateUserSpeday(leaves[0]), expected);
        std::vector<_stAttUserOvertime> overtimes;
        db->QueryUserOvertimes(u.UID.c_str(), "2024-05-01", "2024-05-31", [&](const _stAttUserOvertime& r) { overtimes.push_back(r); });
        ASSERT_EQ(overtimes.size(), 1u);
        overtimes[0].YUANYING = "Changed";
        EXPECT_EQ(db->UpdateUserOvertime(overtimes[0]), expected);
    }
    // The count runs over the whole table: Ann's changed row makes 1, and a change that got
    // through for Bob would make 2.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_SPEDAY WHERE YUANYING = 'Changed'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_OVERTIME WHERE YUANYING = 'Changed'"), 1);
}

}  // namespace

// A group for many persons writes every person still stored: Bob, deleted by another writer, is
// skipped alone, and Ann and Cat of the same group get their days, in every kind of change.
TEST_F(AttUserGuard, AGroupForManyWritesEveryPersonStoredWhenOneIsGone)
{
    AddDept("1", "Sales");
    const std::vector<_stAttUser> users = {AddUser("1", "Ann", "1"), AddUser("2", "Bob", "1"), AddUser("3", "Cat", "1")};
    // Every case starts with period A on both days and hands in rows with period B. Adding
    // therefore leaves A and B on each day, while kTempNoPeriods leaves one row a day with nothing
    // after the colon.
    const struct {
        CVXAttendanceDB::TempDayChange change;
        const char* after;  // "date:period" of a stored person's rows afterwards
    } cases[] = {
        {CVXAttendanceDB::kTempAddPeriod, "2024-05-06:A 2024-05-06:B 2024-05-07:A 2024-05-07:B"},
        {CVXAttendanceDB::kTempRemoveDay, ""},
        {CVXAttendanceDB::kTempNoPeriods, "2024-05-06: 2024-05-07:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Rows left by the case before would otherwise mix with the seeded ones.
        Other("DELETE FROM tb_USER_TEMP_SCH");
        std::vector<_stAttUserTempSch> rows;
        for (const _stAttUser& u : users)
            for (const char* day : {"2024-05-06", "2024-05-07"}) {
                Other("INSERT INTO tb_USER_TEMP_SCH VALUES('" + u.UID + "', '" + day + " 00:00:00', 'A')");
                rows.push_back({u.UID, day, "B"});
            }
        // Bob is the middle of the three, so Cat's rows show that the work goes on after a refused
        // person.
        Other("DELETE FROM tb_USERINFO WHERE UID = '" + users[1].UID + "'");
        att::GroupFailures failed;
        EXPECT_EQ(db->ApplyUserTempScheduleDays(rows, c.change, failed), 0);
        EXPECT_EQ(failed.failed, 1);
        EXPECT_EQ(failed.gone, 1);
        EXPECT_EQ(failed.firstFailure, att::kUserGone);
        // Here rows are counted, not persons: one person failed, with two rows in the group.
        EXPECT_EQ(failed.rows, 2) << "Bob's two days";
        const auto days = [&](const _stAttUser& u) {
            // The inner query sorts the rows into a fixed order for the text comparison, and
            // IFNULL is there because group_concat over no rows yields NULL.
            return Column("SELECT IFNULL(group_concat(d, ' '), '') FROM (SELECT substr(ONEDATE, 1, 10) || ':' || SCHCLASSUID d "
                          "FROM tb_USER_TEMP_SCH WHERE USERUID = '" + u.UID + "' ORDER BY d)").at(0);
        };
        EXPECT_EQ(days(users[0]), c.after) << "Ann";
        EXPECT_EQ(days(users[2]), c.after) << "Cat";
        EXPECT_EQ(days(users[1]), "2024-05-06:A 2024-05-07:A") << "nothing written for Bob";
        // Bob returns under the same UID, so the next case again starts with three stored users.
        Other("INSERT INTO tb_USERINFO VALUES('" + users[1].UID + "', '2', 'Bob', '1', 0, '')");
    }
}
