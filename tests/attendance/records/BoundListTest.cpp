// The list of a record page is the search on screen until the next Search: whatever is written
// meanwhile (the page's own Add, a batch add for one person or for everybody, another page's write,
// a person's edit, a record deleted elsewhere), its rows are the records the search found, in its
// order, with its count, and Delete and Modify act on the record of the row chosen, also after a
// scroll to the end and back. Judged by the records' reasons (each record's own), in the list and in
// the database.
#include <QScrollBar>

#include <functional>
#include <set>

#include "RecordsFixture.h"
#include "attendance/AttAskForLeaveDlg.h"
#include "attendance/AttLeaveDialogs.h"
#include "attendance/AttOvertimeDialogs.h"
#include "attendance/AttOvertimeDlg.h"
#include "attendance/AttSupplementDialogs.h"
#include "attendance/AttSupplementNew.h"
#include "ui/widgets/ColorEdit.h"

namespace {
constexpr int IDC_SEARCH = 1013, IDC_ADD = 1014, IDC_REASON = 9061;
// Person 12's records from 2024-05-02 on (R0000 ...), and one of each other person's.
constexpr int kRecords = 600;
// The row chosen before the write (12's R0007 or so: the other persons' rows may stand before hers).
constexpr int kChosen = 10;

// What differs between the pages: their buttons and the reason's column, their records, and how the
// operator answers their pop-ups.
struct PageWays {
    int modify = 0, remove = 0, batch = 0;  // modify 0: the page has none
    int reasonColumn = 7;
    const char* table;  // where the reasons are stored
    // Stores a record of the person (another page's write), at 2024-05-01 (before every seeded one).
    std::function<void(const _stAttUser& person, const std::string& reason)> store;
    // Seeds person 12's records in one statement.
    std::function<void(const _stAttUser& person)> seed;
};

template <class Page>
class BoundList : public RecordPageTest<Page> {
protected:
    using Base = RecordPageTest<Page>;
    using Base::List;
    using Base::page;

    enum class Write { None, Add, BatchOne, BatchAll, OtherPage, PersonEdit, GoneElsewhere };
    enum class Then { Delete, Modify, ScrollThenDelete };

    void SetUp() override
    {
        Base::SetUp();
        ASSERT_EQ(this->Cache()->Load(), 0);  // as the program starts: nobody added since
    }

    // Every row's reason, as the list shows it (every row read, as a scroll over the list reads them).
    std::vector<std::string> Reasons()
    {
        std::vector<std::string> out;
        for (int r = 0; r < List()->GetItemCount(); ++r) out.push_back(List()->GetItemText(r, ways.reasonColumn).toStdString());
        return out;
    }
    int StoredWith(const std::string& reason)
    {
        return this->Count(std::string("SELECT COUNT(*) FROM ") + ways.table + " WHERE YUANYING = '" + reason + "'");
    }
    // The editor or batch dialog of a write answered: a record at 2024-05-01 with reason "Written",
    // for person 12 (one) or everybody (all).
    int AnswerWrite(QWidget* w, bool all)
    {
        auto* editor = dynamic_cast<att::AttRecordEditor*>(w);
        if (!editor) return plat::IDCANCEL;
        if (ColorEdit* reason = editor->Edit(IDC_REASON)) reason->setText("Written");
        if (att::PersonPicker* picker = editor->Picker()) {
            if (all) picker->ToggleAll();
            else picker->SetChecked(3, true);  // 2, 9, 10, 12 by number
        }
        editor->OnCommand(plat::IDOK, 0);
        return plat::IDCANCEL;
    }

    void Run(Write write, Then then)
    {
        SCOPED_TRACE("write " + std::to_string(static_cast<int>(write)) + ", then " + std::to_string(static_cast<int>(then)));
        for (const char* table : {"tb_USER_SPEDAY", "tb_USER_OVERTIME", "tb_CHECKEXACT", "tb_acc_monitor_log"})
            this->Exec((std::string("DELETE FROM ") + table).c_str());
        ways.seed(this->User("12"));
        for (const char* id : {"2", "9", "10"}) ways.store(this->User(id), std::string("Of ") + id);
        g_AttStartDate = MakeAttTime(2024, 5, 1);
        g_AttEndDate = MakeAttTime(2024, 5, 31);
        page->PersonCombo()->SetCurSel(0);
        this->Press(*page, IDC_SEARCH);
        const std::vector<std::string> before = Reasons();
        ASSERT_EQ(before.size(), static_cast<size_t>(kRecords + 3));
        const std::string chosen = before[kChosen];
        List()->SelectRow(kChosen);

        // The editors open on one day: the records they write overlap none of the seeded ones.
        g_AttEndDate = g_AttStartDate;
        this->onModal = [this, write](QWidget* w) { return AnswerWrite(w, write == Write::BatchAll); };
        std::string gone;
        switch (write) {
        case Write::Add:
            this->Choose("12");
            page->OnCommand(IDC_ADD, 0);
            break;
        case Write::BatchOne:
        case Write::BatchAll: this->Press(*page, ways.batch); break;
        case Write::OtherPage: ways.store(this->User("12"), "Written"); break;
        case Write::PersonEdit: {  // 12 moves to the other department: her rows come first in its order
            _stAttUser moved = this->User("12");
            moved.DEFAULTDEPTID = "2";
            ASSERT_EQ(this->Cache()->ModifyUser(moved), 0);
            break;
        }
        case Write::GoneElsewhere:  // a record before the chosen one, deleted by another hand
            gone = before[kChosen - 3];
            this->Exec((std::string("DELETE FROM ") + ways.table + " WHERE YUANYING = '" + gone + "'").c_str());
            break;
        case Write::None: break;
        }
        this->Settle(*page);
        this->TakeMessages();
        if (write == Write::BatchAll || write == Write::BatchOne || write == Write::Add || write == Write::OtherPage) {
            ASSERT_GE(StoredWith("Written"), 1) << "the write was stored";
        }
        EXPECT_EQ(List()->GetItemCount(), static_cast<int>(before.size())) << "the count shown";

        std::vector<std::string> expected = before;
        if (!gone.empty()) expected[kChosen - 3] = "";  // its row stays, empty: the rows after it keep theirs
        if (then == Then::ScrollThenDelete) {
            WalkList(List());
            List()->verticalScrollBar()->setValue(0);
            EXPECT_EQ(Reasons(), expected) << "scrolled to the end and back";
        }
        if (then == Then::Modify) {
            this->onModal = [](QWidget* w) {
                if (auto* editor = dynamic_cast<att::AttRecordEditor*>(w)) {
                    editor->Edit(IDC_REASON)->setText("Changed");
                    editor->OnCommand(plat::IDOK, 0);
                }
                return plat::IDCANCEL;
            };
            page->OnCommand(ways.modify, 0);
            this->Settle(*page);
            EXPECT_EQ(StoredWith("Changed"), 1);
            EXPECT_EQ(StoredWith(chosen), 0) << "the record chosen was changed";
            expected[kChosen] = "Changed";
        } else {
            page->OnCommand(ways.remove, 0);
            this->Settle(*page);
            EXPECT_EQ(StoredWith(chosen), 0) << "the record chosen was deleted";
            expected.erase(expected.begin() + kChosen);
        }
        EXPECT_EQ(this->TakeMessages(), std::vector<std::string>{});
        EXPECT_EQ(Reasons(), expected) << "the search's records, in its order";
        for (const std::string& reason : expected) {
            if (!reason.empty() && reason != "Changed") {
                EXPECT_EQ(StoredWith(reason), 1) << reason;
            }
        }
    }

    void RunTable()
    {
        for (Write write : {Write::Add, Write::BatchOne, Write::BatchAll, Write::OtherPage, Write::PersonEdit, Write::GoneElsewhere})
            for (Then then : {Then::Delete, Then::Modify, Then::ScrollThenDelete}) {
                if (then == Then::Modify && !ways.modify) continue;
                Run(write, then);
                if (this->HasFatalFailure()) return;
            }
    }

    PageWays ways;
};

// Seeds person's kRecords records of table (a UID of their own, "R%04d" reasons, ten minutes each
// from 2024-05-02 on, twenty minutes apart), columns after the first four given by rest.
std::function<void(const _stAttUser&)> SeedSql(const char* table, const char* rest)
{
    return [table, rest](const _stAttUser& person) {
        const std::string sql = std::string("WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < ") +
                                std::to_string(kRecords - 1) + ") INSERT INTO " + table + " SELECT printf('L%04d', i), '" +
                                person.UID + "', datetime('2024-05-02 00:00:00', '+' || (20 * i) || ' minutes'), " +
                                "datetime('2024-05-02 00:10:00', '+' || (20 * i) || ' minutes'), " +
                                rest + " FROM k";
        ASSERT_EQ(sqlite3_exec(CVXAttendanceDB::GetInstance()->Connection(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    };
}

class LeaveList : public BoundList<CAttAskForLeaveDlg> {
protected:
    void SetUp() override
    {
        BoundList::SetUp();
        ways = {.modify = 1015, .remove = 1016, .batch = 1017, .reasonColumn = 7, .table = "tb_USER_SPEDAY",
                .store = [](const _stAttUser& person, const std::string& reason) {
                    _stAttUserSpeday l{"", person.UID, "2024-05-01 09:00:00", "2024-05-01 18:00:00", "2", reason};
                    ASSERT_EQ(Db()->InsertUserSpeday(l), 0);
                },
                .seed = SeedSql("tb_USER_SPEDAY", "'2', printf('R%04d', i)")};
    }
};

class OvertimeList : public BoundList<CAttOvertimeDlg> {
protected:
    void SetUp() override
    {
        BoundList::SetUp();
        ways = {.modify = 1016, .remove = 1017, .batch = 1015, .reasonColumn = 6, .table = "tb_USER_OVERTIME",
                .store = [](const _stAttUser& person, const std::string& reason) {
                    _stAttUserOvertime o;
                    o.USERUID = person.UID;
                    o.STARTTIME = "2024-05-01 19:00:00";
                    o.ENDTIME = "2024-05-01 21:00:00";
                    o.YUANYING = reason;
                    ASSERT_EQ(Db()->InsertUserOvertime(o), 0);
                },
                .seed = SeedSql("tb_USER_OVERTIME",
                                "printf('R%04d', i), 0, 0, '00:00:00', '23:00:00', 0, '00:00:00', '23:00:00', 0, '00:00:00', "
                                "'23:00:00', 0, '00:00:00', '23:00:00', 0, '00:00:00', '23:00:00'")};
    }
};

class ReplenishmentList : public BoundList<CAttSupplementNew> {
protected:
    void SetUp() override
    {
        BoundList::SetUp();
        ways = {.remove = 1015, .batch = 1016, .reasonColumn = 6, .table = "tb_CHECKEXACT",
                .store = [](const _stAttUser& person, const std::string& reason) {
                    _stAttCheckExact e{0, "2024-05-20 17:45:12", reason, 1};
                    _stAttPunch p{0, person.USERID, "2024-05-01 10:00:00"};
                    ASSERT_EQ(Db()->InsertCheckExact(e, p), 0);
                },
                .seed = [](const _stAttUser& person) {
                    for (int i = 0; i < kRecords; ++i) {
                        char time[32], reason[16];
                        std::snprintf(time, sizeof time, "2024-05-02 %02d:%02d:00", 8 + i / 60, i % 60);
                        std::snprintf(reason, sizeof reason, "R%04d", i);
                        _stAttCheckExact e{0, "2024-05-20 17:45:12", reason, 1};
                        _stAttPunch p{0, person.USERID, time};
                        ASSERT_EQ(Db()->InsertCheckExact(e, p), 0);
                    }
                }};
    }
};

}  // namespace

TEST_F(LeaveList, IsTheSearchUntilTheNextWhateverIsWrittenMeanwhile) { RunTable(); }
TEST_F(OvertimeList, IsTheSearchUntilTheNextWhateverIsWrittenMeanwhile) { RunTable(); }
TEST_F(ReplenishmentList, IsTheSearchUntilTheNextWhateverIsWrittenMeanwhile) { RunTable(); }
