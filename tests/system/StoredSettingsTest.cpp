// The editors and forms of a stored settings record, one row each (tests/common/StoredEditors.h): the
// settings window's system-parameters and home-page rules forms, the attendance rules page and the
// account editor, each against another writer.
#include <memory>

#include "SystemFixture.h"
#include "attendance/AttRuleMngDlg.h"
#include "attendance/db/VXAttendanceDB.h"
#include "common/StoredEditors.h"
#include "system/AccountInfoMngDlg.h"
#include "system/SPFirstPageUpdate.h"
#include "system/SPSysParam.h"
#include "system/SetupAccountDlg.h"
#include "system/SystemParamDlg.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

namespace {

using stored::Opening;

// The operator's hands and what she is told (the fixture's).
struct Operator {
    std::function<void(CComboboxEx*, int)> pick;
    std::function<void(QWidget*)> press;
    // A reference to the fixture's own list, so a message shown during a save is visible here at
    // once; a copy would stay at its first length.
    std::vector<std::string>& messages;
    // Both halves are needed: the list must have grown since `before`, and its last entry must be
    // `text`. With before = 2, an old matching message at index 1 does not count, while the same
    // text arriving as a third entry does.
    bool Told(size_t before, const char* text) const { return messages.size() > before && messages.back() == text; }
};

std::string DataFile(const char* name) { return CDataBaseOperation::DataFolder() + "/" + name; }

// A form: shown again (another page shown between), edited, saved; saved again, untouched, when the
// save was told a change elsewhere.
class FormRow : public stored::EditorRow {
public:
    explicit FormRow(Operator& op) : op_(op) {}
    // The order sets up the conflict: the form is opened and its values noted, the edit is typed,
    // and then `meanwhile` changes the stored record before the save. `meanwhile` may be empty, in
    // which case nobody else writes.
    void Edit(bool typeEdit, const std::function<void()>& meanwhile) override
    {
        ShowAgain();
        Opened(Shown());
        if (typeEdit) MakeEdit();
        if (meanwhile) meanwhile();
        // Counted directly before the save, so that messages from opening or typing are not taken
        // for its answer.
        const size_t before = op_.messages.size();
        Save();
        // kChanged alone leads to a second round. The values now on the form are noted before the
        // second save, and nothing is typed again, so the operator's edit must have outlived the
        // refresh. After another message the row stops here.
        if (op_.Told(before, stored::kChanged)) {
            Opened(Shown());
            Save();
        }
    }

protected:
    virtual void ShowAgain() = 0;
    virtual void MakeEdit() = 0;
    virtual void Save() = 0;
    // The first value is the field that Change() writes from elsewhere, the second the one
    // MakeEdit() alters. Seeded() and ChangedAndEdited() use the same order, so a new form has to
    // keep it.
    virtual Opening Shown() const = 0;
    Operator& op_;
};

// The settings window's forms, shown again when their tab is chosen again.
class SysParamRow final : public FormRow {
public:
    SysParamRow(Operator& op, CSystemParamDlg& window) : FormRow(op), window_(window) {}
    const char* Name() const override { return "CSPSysParam"; }
    std::string File() const override { return DataFile("SysParamEx.db"); }
    std::string Table() const override { return "SysParamTable"; }
    std::string Seed() const override
    {
        // 1.5 and '1 (on)' are values that a form holding whole numbers cannot give back
        // unaltered, so a save that rewrites untouched columns shows up in Bytes().
        return "INSERT INTO SysParamTable(dwLanguage, dwIDCardReader, dwbTEnable, dwFPInterface) VALUES(1.5, 2, '1 (on)', 0)";
    }
    std::string Change() const override { return "UPDATE SysParamTable SET dwIDCardReader = 0"; }
    std::string Remove() const override { return "DELETE FROM SysParamTable"; }
    std::string Bytes() const override
    {
        // quote() yields SQL literals, which keeps the text '1' apart from the number 1 and turns
        // NULL into a word instead of making the whole row NULL. Rows are joined with ';', so an
        // extra row changes the result too.
        return "SELECT group_concat(quote(dwLanguage) || '|' || quote(dwIDCardReader) || '|' || quote(dwbTEnable) || '|' || "
               "quote(dwFPInterface) || '|' || dwbDelete, ';') FROM SysParamTable";
    }
    // Traced from the seed: 1.5 and '1 (on)' stay, the reader goes from 2 to 0 by Change(), the
    // style's dwFPInterface from 0 to 1 by MakeEdit(), and the last 0 is dwbDelete, which the seed
    // leaves out.
    std::string Written() const override { return "1.5|0|'1 (on)'|1|0"; }
    Opening Seeded() const override { return {"2", "0"}; }            // reader, style
    Opening ChangedAndEdited() const override { return {"0", "1"}; }

private:
    CSPSysParam* Page() const { return window_.ParamPage(); }
    void ShowAgain() override
    {
        // Going through tab 1 makes the choice of tab 2 a real change even when tab 2 is already
        // in front.
        window_.ShowTab(1);
        window_.ShowTab(2);
    }
    void MakeEdit() override { op_.pick(Page()->Combo(CSPSysParam::IDC_STYLE), 1); }
    void Save() override { Page()->Save(); }
    Opening Shown() const override
    {
        return {std::to_string(Page()->Combo(CSPSysParam::IDC_READER)->GetCurSel()),
                std::to_string(Page()->Combo(CSPSysParam::IDC_STYLE)->GetCurSel())};
    }
    CSystemParamDlg& window_;
};

class FPUpdateRow final : public FormRow {
public:
    FPUpdateRow(Operator& op, CSystemParamDlg& window) : FormRow(op), window_(window) {}
    const char* Name() const override { return "CSPFirstPageUpdate"; }
    std::string File() const override { return DataFile("FPUpdateEx.db"); }
    std::string Table() const override { return "FPUpdateTable"; }
    std::string Seed() const override
    {
        // '0 (daily)' is text that the form shows as 0, and 1.5 sits in a column nobody edits
        // here. The first must survive an untouched save, the second an edited one as well.
        return "INSERT INTO FPUpdateTable(dwIPResetDaily, dwVResetDaily, dwGPResetDaily, dwIPStaRulePesl, dwVStaRulePesl, "
               "dwGPStaRulePesl) VALUES(1, '0 (daily)', 1.5, 0, 1, 0)";
    }
    std::string Change() const override { return "UPDATE FPUpdateTable SET dwVResetDaily = 1"; }
    std::string Remove() const override { return "DELETE FROM FPUpdateTable"; }
    std::string Bytes() const override
    {
        return "SELECT group_concat(quote(dwIPResetDaily) || '|' || quote(dwVResetDaily) || '|' || quote(dwGPResetDaily) || '|' "
               "|| quote(dwIPStaRulePesl) || '|' || quote(dwVStaRulePesl) || '|' || quote(dwGPStaRulePesl) || '|' || dwbDelete, "
               "';') FROM FPUpdateTable";
    }
    // In the order of Bytes(): the second figure is the other writer's 1 in place of '0 (daily)',
    // the fourth the operator's 1 in place of 0. 1.5 and the remaining figures are as seeded, with
    // dwbDelete last.
    std::string Written() const override { return "1|1|1.5|1|1|0|0"; }
    Opening Seeded() const override { return {"0", "0"}; }  // visitors reset daily, staff counted as persons
    Opening ChangedAndEdited() const override { return {"1", "1"}; }

private:
    CSPFirstPageUpdate* Page() const { return window_.RulesPage(); }
    void ShowAgain() override
    {
        window_.ShowTab(1);
        window_.ShowTab(0);
    }
    // Staff counted as persons: the first box of the fourth pair.
    void MakeEdit() override { op_.press(Page()->Box(CSPFirstPageUpdate::IDC_FIRST_BOX + 6)); }
    void Save() override { Page()->Save(); }
    Opening Shown() const override
    {
        // Rules() is read from the page and not from the database, so this gives what the operator
        // sees, unsaved edits included.
        const _stFPUpdate r = Page()->Rules();
        return {std::to_string(r.dwVResetDaily), std::to_string(r.dwIPStaRulePesl)};
    }
    CSystemParamDlg& window_;
};

// The attendance rules page: shown again after it was hidden (another page shown), Edit, Save.
class RulesRow final : public FormRow {
public:
    RulesRow(Operator& op, CAttRuleMngDlg& page) : FormRow(op), page_(page) {}
    const char* Name() const override { return "CAttRuleMngDlg"; }
    std::string File() const override { return DataFile("vxattendance.db"); }
    std::string Table() const override { return "tb_SETTING_2"; }
    std::string Seed() const override
    {
        // The values go in by column position, so a change to the table's column order breaks this
        // row. '5 min' opens as 5 and 10.5 as 10, and '1_1_60 ' ends in a blank that would be lost
        // if the text were rebuilt from its parts.
        return "INSERT INTO tb_SETTING_2 VALUES('00000000000000000000000000000001', '5 min', 10.5, '1_0_60', '1_1_60 ', "
               "'1_120', '0_100')";
    }
    std::string Change() const override { return "UPDATE tb_SETTING_2 SET signout_advance_how_minute_record_early = 15"; }
    std::string Remove() const override { return "DELETE FROM tb_SETTING_2"; }
    std::string Bytes() const override
    {
        // The seed's first value is left out of the comparison, and there is no dwbDelete here:
        // Remove() takes the row away, leaving group_concat nothing to join.
        return "SELECT group_concat(quote(signin_excee_how_minute_record_late) || '|' || "
               "quote(signout_advance_how_minute_record_early) || '|' || quote(no_signin_record_set) || '|' || "
               "quote(no_signout_record_set) || '|' || quote(once_late_greater_than_how_minute_record_absent) || '|' || "
               "quote(once_early_greater_than_how_minute_record_absent), ';') FROM tb_SETTING_2";
    }
    // '5 min' has become the typed 7 and 10.5 the other writer's 15, both as numbers without
    // quotes. The four texts are untouched, trailing blank included.
    std::string Written() const override { return "7|15|'1_0_60'|'1_1_60 '|'1_120'|'0_100'"; }
    Opening Seeded() const override { return {"10", "5"}; }  // early-leave grace, late grace
    Opening ChangedAndEdited() const override { return {"15", "7"}; }

private:
    void ShowAgain() override
    {
        // Qt does nothing on show() for a widget that is already visible, so the page has to be
        // hidden first to be shown anew.
        page_.hide();
        page_.show();
        page_.OnCommand(CAttRuleMngDlg::IDC_EDIT, plat::BN_CLICKED);
    }
    void MakeEdit() override
    {
        // Keys go into the text already there; without clearing, the 7 would join the 5 to make a
        // two-digit figure.
        page_.Edit(CAttRuleMngDlg::IDC_LATE)->clear();
        QTest::keyClicks(page_.Edit(CAttRuleMngDlg::IDC_LATE), "7");
    }
    void Save() override { page_.OnCommand(CAttRuleMngDlg::IDC_SAVE, plat::BN_CLICKED); }
    Opening Shown() const override
    {
        return {page_.Edit(CAttRuleMngDlg::IDC_EARLY)->text().toStdString(),
                page_.Edit(CAttRuleMngDlg::IDC_LATE)->text().toStdString()};
    }
    CAttRuleMngDlg& page_;
};

// The account editor, opened by a double-click on the account page's first row (searched when the
// account is stored anew).
class AccountRow final : public stored::EditorRow {
public:
    // onModal is held by reference because Edit() installs its handler in the fixture's own
    // variable; a copy would not reach the fixture.
    AccountRow(CAccountInfoMngDlg& page, std::function<int(QWidget*)>& onModal) : page_(page), onModal_(onModal) {}
    const char* Name() const override { return "CSetupAccountDlg"; }
    std::string File() const override { return DataFile("AccountInfoEx.db"); }
    std::string Table() const override { return "AccountInfoTable"; }
    std::string Seed() const override
    {
        return "INSERT INTO AccountInfoTable(szAccount, szName, szPassword, dwRoleType, szPhone) "
               "VALUES('clerk', 'Früh ✓', 'pbkdf2-as-stored', 1.5, '0123')";
    }
    std::string Change() const override { return "UPDATE AccountInfoTable SET szPhone = '555'"; }
    // The account is marked deleted and its row stays, so Bytes() still returns it, with 1 at the
    // end. A save that revived or altered it would show.
    std::string Remove() const override { return "UPDATE AccountInfoTable SET dwbDelete = 1"; }
    std::string Bytes() const override
    {
        return "SELECT group_concat(quote(szAccount) || '|' || quote(szName) || '|' || quote(szPassword) || '|' || "
               "quote(dwRoleType) || '|' || quote(szPhone) || '|' || dwbDelete, ';') FROM AccountInfoTable";
    }
    // The name is the operator's, the phone the other writer's '555'. The password text and the
    // role 1.5 must come through both saves as seeded.
    std::string Written() const override { return "'clerk'|'Anna'|'pbkdf2-as-stored'|1.5|'555'|0"; }
    // The editor shows the check mark as '?', so writing back a name nobody edited would destroy
    // the stored character.
    Opening Seeded() const override { return {"0123", "Früh ?"}; }  // contact, name
    Opening ChangedAndEdited() const override { return {"555", "Anna"}; }
    void Edit(bool typeEdit, const std::function<void()>& meanwhile) override
    {
        // The editor is modal, so the work is done in this handler while the double-click below is
        // being dealt with. It can run more than once: when the editor opens again after a told
        // change, the handler notes the new values and presses OK without typing.
        onModal_ = [&, typeEdit](QWidget* w) {
            auto* e = dynamic_cast<CSetupAccountDlg*>(w);
            // Another window than the account editor is answered with OK and is not counted as an
            // opening.
            if (!e) return int(plat::IDOK);
            Opened({e->Edit(CSetupAccountDlg::IDC_CONTACT)->text().toStdString(),
                    e->Edit(CSetupAccountDlg::IDC_NAME)->text().toStdString()});
            // Typing and the other writer's change belong to the first opening; repeating them
            // would cause a fresh conflict on the second.
            if (openings.size() == 1) {
                if (typeEdit) {
                    e->Edit(CSetupAccountDlg::IDC_NAME)->clear();
                    QTest::keyClicks(e->Edit(CSetupAccountDlg::IDC_NAME), "Anna");
                }
                if (meanwhile) meanwhile();
            }
            e->OnCommand(e->Spec().okId, plat::BN_CLICKED);
            // The save goes on after the OK command returns, so the handler waits for its end
            // before it lets go of the editor.
            EXPECT_TRUE(PumpUntil([&] { return !e->Saving(); }));
            return int(plat::IDCANCEL);
        };
        page_.OnMessage(WM_LBUTTONDBLCLK, 0, 0);
        // The handler stays installed until the workers are done, since their results may still
        // bring up a window.
        EXPECT_TRUE(PumpUntilSettled([] { return plat::LiveWorkers() == 0; }));
        // The lambda refers to this call's parameters and must not outlive it.
        onModal_ = {};
    }

private:
    CAccountInfoMngDlg& page_;
    std::function<int(QWidget*)>& onModal_;
};

class StoredSettings : public SystemPageTest {
protected:
    void SetUp() override
    {
        SystemPageTest::SetUp();
        // Opened before the rules page is built; it is the same file that RulesRow seeds and
        // compares.
        ASSERT_EQ(CVXAttendanceDB::GetInstance()->Open(DataFile("vxattendance.db").c_str()), 0);
        window = std::make_unique<CSystemParamDlg>();
        window->Create(nullptr);
        window->resize(1756, 906);
        window->show();
        rules = std::make_unique<CAttRuleMngDlg>();
        rules->EnsureInitialised();
        rules->resize(1756, 906);
        rules->show();
        accounts = TSingleton<CAccountInfoMngDlg>::GetInstance();
        // The account page is a singleton that outlives a test, so a later test in the same
        // process finds it created and just shows it again.
        if (!accounts->IsInitialised()) {
            accounts->Create(nullptr);
            accounts->resize(1756, 906);
        }
        accounts->show();
        QCoreApplication::processEvents();
        // The rows keep references to the windows, so they are made once these exist.
        rows.push_back(std::make_unique<SysParamRow>(op, *window));
        rows.push_back(std::make_unique<FPUpdateRow>(op, *window));
        rows.push_back(std::make_unique<RulesRow>(op, *rules));
        rows.push_back(std::make_unique<AccountRow>(*accounts, onModal));
    }
    void TearDown() override
    {
        // Taken down in reverse: the rows before the windows they refer to, and the windows before
        // the attendance database closes. The shared account page is hidden, not destroyed.
        rows.clear();
        rules.reset();
        window.reset();
        accounts->hide();
        CVXAttendanceDB::GetInstance()->Close();
        SystemPageTest::TearDown();
    }

    Operator op{&SystemPageTest::Pick, &SystemPageTest::Press, messages};
    std::unique_ptr<CSystemParamDlg> window;
    std::unique_ptr<CAttRuleMngDlg> rules;
    CAccountInfoMngDlg* accounts = nullptr;
    stored::Rows rows;
    // The seed step empties the messages so that `told` judges one row's editing without what an
    // earlier row left behind.
    stored::Table table{.seed =
                            [this](stored::EditorRow& row) {
                                messages.clear();
                                // The forms load their record when shown, but the account editor
                                // is opened from a list row, so the list has to be searched again
                                // or the double-click would meet old contents.
                                if (dynamic_cast<AccountRow*>(&row)) {  // the list shows the account
                                    Pick(accounts->SearchCombo(), ACCOUNT_SEARCH_ALL);
                                    accounts->Button(CAccountInfoMngDlg::IDC_SEARCH)->click();
                                    Settle();
                                }
                            },
                        .told = [this] { return stored::ToldOfStored(messages); }};
};

TEST_F(StoredSettings, AnOKWithoutAnEditKeepsEveryStoredByte) { table.AnOKWithoutAnEditKeepsEveryStoredByte(rows); }
TEST_F(StoredSettings, AnEditorOpensOnAChangeMadeBeforeIt) { table.AnEditorOpensOnAChangeMadeBeforeIt(rows); }
TEST_F(StoredSettings, AChangeMadeWhileTheEditorIsOpenIsToldAndHerEditKept)
{
    table.AChangeMadeWhileTheEditorIsOpenIsToldAndHerEditKept(rows);
}
TEST_F(StoredSettings, ARecordDeletedWhileTheEditorIsOpenIsToldAndNothingWritten)
{
    table.ARecordDeletedWhileTheEditorIsOpenIsToldAndNothingWritten(rows);
}

}  // namespace
