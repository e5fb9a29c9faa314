// A row held on screen acts on its record as it is stored now: Modify, a double-click and Delete read
// the chosen record again first. A record changed by another hand opens as it is stored (OK without
// an edit writes nothing old back); one deleted by another hand, before the action or while its
// editor is open, empties its row and is told, and nothing is stored; a row already empty is no
// record to modify. Judged by the records stored, the rows shown and the messages.
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "RecordsFixture.h"
#include "attendance/AttAskForLeaveDlg.h"
#include "attendance/AttOvertimeDlg.h"
#include "attendance/AttSupplementNew.h"
#include "attendance/kit/AttRecordEditor.h"
#include "ui/widgets/ColorEdit.h"

namespace {
constexpr int IDC_SEARCH = 1013, IDC_REASON = 9061;
const std::string kGoneText = "The record was deleted elsewhere";
const std::string kChangedText = "The record was changed elsewhere";


// What differs between the pages: their buttons, the reason's and the end's columns, and their records.
struct PageWays {
    int modify = 0, remove = 0;  // modify 0: the page has none
    int reasonColumn = 7;
    const char* table;         // where the records are stored, with YUANYING their reason
    const char* endColumn;     // a column another hand changes, besides the reason ("": none)
    std::function<void(const _stAttUser& person, const std::string& reason)> store;
    // Deletes the record with that reason, as another hand would.
    std::function<void(const std::string& reason)> removeElsewhere;
};

template <class Page>
class HeldRow : public RecordPageTest<Page> {
protected:
    using Base = RecordPageTest<Page>;
    using Base::List;
    using Base::page;

    enum class Action { Modify, DoubleClick, Delete };

    // One record each of persons 12, 2 and 10 ("Of 12", ...), searched for All; `chosen` is the row
    // of 2's record (after another row), `other` another row.
    void Seed()
    {
        for (const char* table : {"tb_USER_SPEDAY", "tb_USER_OVERTIME", "tb_CHECKEXACT", "tb_acc_monitor_log"})
            this->Exec((std::string("DELETE FROM ") + table).c_str());
        for (const char* id : {"12", "2", "10"}) ways.store(this->User(id), std::string("Of ") + id);
        page->PersonCombo()->SetCurSel(0);
        this->Press(*page, IDC_SEARCH);
        shown = Reasons();
        ASSERT_EQ(shown.size(), 3u);
        chosen = static_cast<int>(std::find(shown.begin(), shown.end(), "Of 2") - shown.begin());
        ASSERT_GT(chosen, 0);
        ASSERT_LT(chosen, 3);
        other = chosen == 1 ? 2 : 1;
        this->TakeMessages();
    }
    // The rows as seeded, with the chosen one's reason `reason` ("": an empty row).
    std::vector<std::string> ShownWith(const std::string& reason)
    {
        std::vector<std::string> out = shown;
        out[chosen] = reason;
        return out;
    }
    std::vector<std::string> Reasons()
    {
        std::vector<std::string> out;
        for (int r = 0; r < List()->GetItemCount(); ++r) out.push_back(List()->GetItemText(r, ways.reasonColumn).toStdString());
        return out;
    }
    int Stored(const std::string& where) { return this->Count(std::string("SELECT COUNT(*) FROM ") + ways.table + " WHERE " + where); }
    // The reasons stored, in row order of their persons' rows.
    std::vector<std::string> StoredReasons()
    {
        std::vector<std::string> out;
        for (const char* reason : {"Of 12", "Of 2", "Of 10", "Edited"})
            if (Stored(std::string("YUANYING = '") + reason + "'") > 0) out.push_back(reason);
        return out;
    }
    void Act(Action action, int row)
    {
        List()->SelectRow(row);
        switch (action) {
        case Action::Modify: page->OnCommand(ways.modify, 0); break;
        case Action::Delete: page->OnCommand(ways.remove, 0); break;
        case Action::DoubleClick: {
            QRect cell;
            List()->GetCellRect(row, 3, &cell);
            QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, cell.center());
            break;
        }
        }
        this->Settle(*page);
    }
    // Editors opened; each answers OK, with the reason "Edited" when edit is set, after `meanwhile`.
    void AnswerEditors(bool edit, std::function<void()> meanwhile = {})
    {
        opened = 0;
        this->onModal = [this, edit, meanwhile](QWidget* w) {
            auto* editor = dynamic_cast<att::AttRecordEditor*>(w);
            if (!editor) return plat::IDCANCEL;
            ++opened;
            shownReason = editor->Edit(IDC_REASON)->text().toStdString();
            if (edit) editor->Edit(IDC_REASON)->setText("Edited");
            if (meanwhile) meanwhile();
            editor->OnCommand(plat::IDOK, 0);
            return plat::IDCANCEL;
        };
    }

    // A record changed by another hand while its row is held: Modify (or a double-click) opens it as
    // stored, and OK without an edit keeps the change.
    void ChangedElsewhere()
    {
        for (Action action : {Action::Modify, Action::DoubleClick}) {
            SCOPED_TRACE(static_cast<int>(action));
            Seed();
            this->Exec((std::string("UPDATE ") + ways.table + " SET YUANYING = 'Changed', " + ways.endColumn +
                        " = '2024-05-29 23:00:00' WHERE YUANYING = 'Of 2'")
                           .c_str());
            ASSERT_EQ(Reasons()[chosen], "Of 2") << "the row held shows its copy";
            AnswerEditors(false);
            Act(action, chosen);
            EXPECT_EQ(opened, 1);
            EXPECT_EQ(shownReason, "Changed") << "the editor shows the record as stored";
            EXPECT_EQ(Stored(std::string("YUANYING = 'Changed' AND ") + ways.endColumn + " = '2024-05-29 23:00:00'"), 1)
                << "the change survives";
            EXPECT_EQ(Stored("YUANYING = 'Of 2'"), 0);
            EXPECT_EQ(Reasons(), ShownWith("Changed"));
            EXPECT_EQ(this->TakeMessages(), std::vector<std::string>{});
        }
    }

    // A record deleted by another hand while its row is held, found by the action or while the
    // editor is open: its row empties, the operator is told, nothing is stored or deleted.
    void DeletedElsewhere()
    {
        struct Case {
            Action action;
            bool whileEditing;
        };
        std::vector<Case> cases = {{Action::Delete, false}};
        if (ways.modify)
            for (Action action : {Action::Modify, Action::DoubleClick}) {
                cases.push_back({action, false});
                cases.push_back({action, true});
            }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.action)) + (c.whileEditing ? " while editing" : ""));
            Seed();
            if (!c.whileEditing) ways.removeElsewhere("Of 2");
            ASSERT_EQ(Reasons()[chosen], "Of 2") << "the row held shows its copy";
            AnswerEditors(true, c.whileEditing ? std::function<void()>([this] { ways.removeElsewhere("Of 2"); }) : nullptr);
            Act(c.action, chosen);
            EXPECT_EQ(opened, c.whileEditing ? 1 : 0) << "no editor over a record gone";
            EXPECT_EQ(this->TakeMessages(), std::vector<std::string>{kGoneText});
            EXPECT_EQ(Reasons(), ShownWith("")) << "its row empties, the others stay";
            EXPECT_EQ(StoredReasons(), (std::vector<std::string>{"Of 12", "Of 10"})) << "nothing stored, nothing else deleted";
            if (shoot && c.action == Action::Delete) SaveShot(page.get(), "attendance-leave-deleted-elsewhere");
        }
    }

    // The box that tells of a record gone, shot where `shoot` is set (one page does).
    int Answer(QWidget* w) override
    {
        if (auto* box = dynamic_cast<CMessageInfoBox*>(w); shoot && box && ToUtf8(box->GetText()) == kGoneText)
            SaveShot(box, "attendance-record-deleted-elsewhere");
        if (auto* box = dynamic_cast<CMessageInfoBox*>(w); shoot && box && ToUtf8(box->GetText()) == kChangedText) {
            SaveShot(box, "attendance-record-changed-elsewhere");
            // The page as the operator sees it: the row already shows what is stored, the box over it.
            QPixmap view = page->grab();
            const QPixmap told = box->grab();
            QPainter(&view).drawPixmap((view.width() - told.width()) / 2, (view.height() - told.height()) / 2, told);
            if (const char* shots = std::getenv("ORV_SHOTS_DIR")) view.save(QString::fromUtf8(shots) + "/attendance-leave-changed-elsewhere.png");
        }
        return Base::Answer(w);
    }

    // A row left empty by a record deleted elsewhere is no record to modify; Delete takes it out.
    void EmptyRow()
    {
        Seed();
        ways.removeElsewhere("Of 2");
        AnswerEditors(false);
        Act(Action::Modify, other);  // another row's modify reads the rows again: the chosen one empties
        ASSERT_EQ(Reasons(), ShownWith(""));
        for (Action action : {Action::Modify, Action::DoubleClick}) {
            Act(action, chosen);
            EXPECT_EQ(this->TakeMessages(), std::vector<std::string>{"Please choose a record"}) << static_cast<int>(action);
        }
        EXPECT_EQ(opened, 1) << "only the other row's editor";
        Act(Action::Delete, chosen);
        EXPECT_EQ(this->TakeMessages(), std::vector<std::string>{});
        std::vector<std::string> rest = shown;
        rest.erase(rest.begin() + chosen);
        EXPECT_EQ(Reasons(), rest);
        EXPECT_EQ(StoredReasons(), (std::vector<std::string>{"Of 12", "Of 10"}));
    }

    void Other(const std::string& sql) { this->OtherWrites(sql); }
    static std::string Text(const std::string& sql)
    {
        att::Stmt q(CVXAttendanceDB::GetInstance()->Connection(), sql);
        return q.Next() ? q.Text(0) : std::string();
    }
    void Search()
    {
        this->Press(*page, IDC_SEARCH);
        shown = Reasons();
    }

    // The editor's OK after another hand changed the record while it was open: nothing is written,
    // the operator is told, and the editor opens again on what is stored with her edit (the reason)
    // kept; OK there writes the edit beside what is stored then (the other's end stays), Cancel keeps
    // the other's change whole.
    void ChangedWhileEditing()
    {
        for (bool okAgain : {true, false}) {
            SCOPED_TRACE(okAgain ? "OK again" : "Cancel");
            Seed();
            std::vector<std::string> seen, ends;
            this->onModal = [&](QWidget* w) {
                auto* editor = dynamic_cast<att::AttRecordEditor*>(w);
                if (!editor) return plat::IDCANCEL;
                seen.push_back(editor->Edit(IDC_REASON)->text().toStdString());
                const plat::Date end = editor->Dates()->DateOf(1);
                ends.push_back(std::to_string(end.day) + " " + editor->Times()->Box(1)->Text().toStdString());
                if (shoot && seen.size() == 2) SaveShot(editor, "attendance-leave-editor-opened-again");
                if (seen.size() == 2 && !okAgain) return plat::IDCANCEL;
                editor->Edit(IDC_REASON)->setText("Edited");
                if (seen.size() == 1)
                    Other(std::string("UPDATE ") + ways.table + " SET YUANYING = 'Changed', " + ways.endColumn +
                          " = '2024-05-29 23:00:00' WHERE YUANYING = 'Of 2'");
                editor->OnCommand(plat::IDOK, 0);
                return plat::IDCANCEL;
            };
            Act(Action::Modify, chosen);
            EXPECT_EQ(seen, (std::vector<std::string>{"Of 2", "Edited"})) << "opened again with her edit";
            EXPECT_EQ(ends[1], "29 23:00:00") << "opened again on what is stored";
            EXPECT_EQ(this->TakeMessages(), std::vector<std::string>{kChangedText});
            const std::string reason = okAgain ? "Edited" : "Changed";
            EXPECT_EQ(Stored("YUANYING = '" + reason + "' AND " + ways.endColumn + " = '2024-05-29 23:00:00'"), 1);
            EXPECT_EQ(Stored("1"), 3);
            EXPECT_EQ(Reasons(), ShownWith(reason));
        }
    }

    // Every record can be changed and deleted from its row, whatever its UID (NULL or empty), and a
    // record deleted and stored again under its own UID (at a new row) is still that record. The
    // other rows' records stay.
    void AnyIdentity()
    {
        const std::string table = ways.table;
        const std::vector<std::pair<const char*, std::string>> cases = {
            {"UID NULL", "UPDATE " + table + " SET UID = NULL WHERE YUANYING = 'Of 2'"},
            {"UID empty", "UPDATE " + table + " SET UID = '' WHERE YUANYING = 'Of 2'"},
            {"stored again under its UID", "CREATE TEMP TABLE k AS SELECT * FROM " + table + " WHERE YUANYING = 'Of 2'; DELETE FROM " +
                                               table + " WHERE YUANYING = 'Of 2'; INSERT INTO " + table +
                                               " SELECT * FROM k; DROP TABLE k"}};
        for (const auto& [name, change] : cases) {
            SCOPED_TRACE(name);
            Seed();
            const bool again = std::string(name) == "stored again under its UID";
            const std::string uid = Text("SELECT quote(UID) FROM " + table + " WHERE YUANYING = 'Of 2'");
            if (!again) Other(change), Search();  // shown as stored
            const int rowid = this->Count("SELECT rowid FROM " + table + " WHERE YUANYING = 'Of 2'");
            if (again) Other(change);  // under the row shown
            ASSERT_EQ(this->Count("SELECT COUNT(*) FROM " + table + " WHERE YUANYING = 'Of 2' AND rowid <> " + std::to_string(rowid)),
                      again ? 1 : 0);
            const std::string uidNow = again ? uid : std::string(name) == "UID NULL" ? "NULL" : "''";
            AnswerEditors(true);
            Act(Action::Modify, chosen);
            EXPECT_EQ(opened, 1);
            EXPECT_EQ(this->TakeMessages(), std::vector<std::string>{});
            EXPECT_EQ(Stored("YUANYING = 'Edited' AND UID IS " + uidNow), 1) << "changed as stored";
            EXPECT_EQ(Reasons(), ShownWith("Edited"));
            Act(Action::Delete, chosen);
            EXPECT_EQ(this->TakeMessages(), std::vector<std::string>{});
            EXPECT_EQ(StoredReasons(), (std::vector<std::string>{"Of 12", "Of 10"})) << "deleted, and no other";
            std::vector<std::string> rest = shown;
            rest.erase(rest.begin() + chosen);
            EXPECT_EQ(Reasons(), rest);
        }
    }

    PageWays ways;
    bool shoot = false;
    std::vector<std::string> shown;
    int chosen = 0, other = 0;
    int opened = 0;
    std::string shownReason;
};

// Another hand's statement.
void Elsewhere(const std::string& sql)
{
    ASSERT_EQ(sqlite3_exec(CVXAttendanceDB::GetInstance()->Connection(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
}

std::function<void(const std::string&)> DeleteWithReason(const char* table)
{
    return [table](const std::string& reason) { Elsewhere(std::string("DELETE FROM ") + table + " WHERE YUANYING = '" + reason + "'"); };
}

class LeaveHeld : public HeldRow<CAttAskForLeaveDlg> {
protected:
    void SetUp() override
    {
        HeldRow::SetUp();
        shoot = true;
        ways = {.modify = 1015, .remove = 1016, .reasonColumn = 7, .table = "tb_USER_SPEDAY", .endColumn = "ENDSPECDAY",
                .store = [](const _stAttUser& person, const std::string& reason) {
                    _stAttUserSpeday l{"", person.UID, "2024-05-06 09:00:00", "2024-05-06 18:00:00", "2", reason};
                    ASSERT_EQ(Db()->InsertUserSpeday(l), 0);
                },
                .removeElsewhere = DeleteWithReason("tb_USER_SPEDAY")};
    }
};

class OvertimeHeld : public HeldRow<CAttOvertimeDlg> {
protected:
    void SetUp() override
    {
        HeldRow::SetUp();
        ways = {.modify = 1016, .remove = 1017, .reasonColumn = 6, .table = "tb_USER_OVERTIME", .endColumn = "ENDTIME",
                .store = [](const _stAttUser& person, const std::string& reason) {
                    _stAttUserOvertime o;
                    o.USERUID = person.UID;
                    o.STARTTIME = "2024-05-06 19:00:00";
                    o.ENDTIME = "2024-05-06 21:00:00";
                    o.YUANYING = reason;
                    for (int i = 0; i < 5; ++i) o.SLEEPTIME_START[i] = "00:00:00", o.SLEEPTIME_END[i] = "23:00:00";
                    ASSERT_EQ(Db()->InsertUserOvertime(o), 0);
                },
                .removeElsewhere = DeleteWithReason("tb_USER_OVERTIME")};
    }
};

class ReplenishmentHeld : public HeldRow<CAttSupplementNew> {
protected:
    void SetUp() override
    {
        HeldRow::SetUp();
        ways = {.remove = 1015, .reasonColumn = 6, .table = "tb_CHECKEXACT", .endColumn = "",
                .store = [](const _stAttUser& person, const std::string& reason) {
                    _stAttCheckExact e{0, "2024-05-20 17:45:12", reason, 1};
                    _stAttPunch p{0, person.USERID, "2024-05-06 10:00:00"};
                    ASSERT_EQ(Db()->InsertCheckExact(e, p), 0);
                },
                .removeElsewhere = [](const std::string& reason) {  // the replenishment with its punch
                    Elsewhere("DELETE FROM tb_acc_monitor_log WHERE id IN (SELECT acc_log_id FROM tb_CHECKEXACT WHERE YUANYING = '" +
                              reason + "')");
                    Elsewhere("DELETE FROM tb_CHECKEXACT WHERE YUANYING = '" + reason + "'");
                }};
    }
};

TEST_F(LeaveHeld, ARecordChangedElsewhereOpensAsStored) { ChangedElsewhere(); }
TEST_F(OvertimeHeld, ARecordChangedElsewhereOpensAsStored) { ChangedElsewhere(); }
TEST_F(LeaveHeld, ARecordDeletedElsewhereEmptiesItsRowAndIsTold) { DeletedElsewhere(); }
TEST_F(OvertimeHeld, ARecordDeletedElsewhereEmptiesItsRowAndIsTold) { DeletedElsewhere(); }
TEST_F(ReplenishmentHeld, ARecordDeletedElsewhereEmptiesItsRowAndIsTold) { DeletedElsewhere(); }
TEST_F(LeaveHeld, AnEmptyRowIsNoRecordToModify) { EmptyRow(); }
TEST_F(OvertimeHeld, AnEmptyRowIsNoRecordToModify) { EmptyRow(); }
TEST_F(LeaveHeld, AnEditorsOKAfterAChangeElsewhereIsToldAndOpensAgainOnTheStoredRecord) { ChangedWhileEditing(); }
TEST_F(OvertimeHeld, AnEditorsOKAfterAChangeElsewhereIsToldAndOpensAgainOnTheStoredRecord) { ChangedWhileEditing(); }
TEST_F(LeaveHeld, ARecordOfAnyUidOrStoredAgainUnderItsUidIsChangedAndDeletedFromItsRow) { AnyIdentity(); }
TEST_F(OvertimeHeld, ARecordOfAnyUidOrStoredAgainUnderItsUidIsChangedAndDeletedFromItsRow) { AnyIdentity(); }

}  // namespace
