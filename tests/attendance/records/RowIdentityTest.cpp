// A record page's rows name the records its Search found, for good: a record stored afterwards to which
// SQLite gives the rowid of a record deleted since (the table's last, deleted by another hand or with its
// person) never shows in a row, and Delete on that row leaves it stored. Judged by the reasons shown and
// stored.
#include <functional>

#include "RecordsFixture.h"
#include "attendance/AttAskForLeaveDlg.h"
#include "attendance/AttOvertimeDlg.h"

namespace {
constexpr int IDC_SEARCH = 1013;

template <class Page>
class RowIdentity : public RecordPageTest<Page> {
protected:
    using Base = RecordPageTest<Page>;
    using Base::List;
    using Base::page;

    std::vector<std::string> Reasons()
    {
        std::vector<std::string> out;
        for (int r = 0; r < List()->GetItemCount(); ++r) out.push_back(List()->GetItemText(r, reasonColumn).toStdString());
        return out;
    }
    int Stored(const std::string& reason)
    {
        return this->Count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE YUANYING = '" + reason + "'");
    }
    void Delete(int row)
    {
        List()->SelectRow(row);
        page->OnCommand(remove, 0);
        this->Settle(*page);
    }

    void Run()
    {
        for (bool withPerson : {false, true}) {
            SCOPED_TRACE(withPerson ? "deleted with its person" : "deleted elsewhere");
            this->Exec((std::string("DELETE FROM ") + table).c_str());
            store(this->User("12"), "2024-05-02", "A");
            store(this->User("2"), "2024-05-03", "B");
            page->PersonCombo()->SetCurSel(0);
            this->Press(*page, IDC_SEARCH);
            ASSERT_EQ(Reasons(), (std::vector<std::string>{"A", "B"}));  // Sales: 12, then 2

            if (withPerson) ASSERT_EQ(this->Cache()->DeleteUser(2), 0);
            else this->Exec((std::string("DELETE FROM ") + table + " WHERE YUANYING = 'B'").c_str());
            store(this->User("9"), "2024-06-03", "C");  // another page's write, outside the range
            ASSERT_EQ(this->Count(std::string("SELECT rowid FROM ") + table + " WHERE YUANYING = 'C'"), 2) << "B's rowid";

            Delete(0);  // A: the rows are read again
            EXPECT_EQ(Stored("A"), 0);
            EXPECT_EQ(Reasons(), std::vector<std::string>{""}) << "B's row stays empty";
            Delete(0);
            EXPECT_EQ(Stored("C"), 1) << "the record no row showed is kept";
            this->TakeMessages();
        }
    }

    int remove = 0, reasonColumn = 0;
    const char* table = "";
    std::function<void(const _stAttUser& person, const std::string& day, const char* reason)> store;
};

class LeaveRowIdentity : public RowIdentity<CAttAskForLeaveDlg> {
protected:
    void SetUp() override
    {
        RowIdentity::SetUp();
        remove = 1016, reasonColumn = 7, table = "tb_USER_SPEDAY";
        store = [](const _stAttUser& person, const std::string& day, const char* reason) {
            _stAttUserSpeday l{"", person.UID, day + " 09:00:00", day + " 18:00:00", "2", reason};
            ASSERT_EQ(Db()->InsertUserSpeday(l), 0);
        };
    }
};

class OvertimeRowIdentity : public RowIdentity<CAttOvertimeDlg> {
protected:
    void SetUp() override
    {
        RowIdentity::SetUp();
        remove = 1017, reasonColumn = 6, table = "tb_USER_OVERTIME";
        store = [](const _stAttUser& person, const std::string& day, const char* reason) {
            _stAttUserOvertime o;
            o.USERUID = person.UID;
            o.STARTTIME = day + " 19:00:00";
            o.ENDTIME = day + " 21:00:00";
            o.YUANYING = reason;
            ASSERT_EQ(Db()->InsertUserOvertime(o), 0);
        };
    }
};

}  // namespace

TEST_F(LeaveRowIdentity, ARecordStoredUnderADeletedRecordsRowidNeverShows) { Run(); }
TEST_F(OvertimeRowIdentity, ARecordStoredUnderADeletedRecordsRowidNeverShows) { Run(); }
