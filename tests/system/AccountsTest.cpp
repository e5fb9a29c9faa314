// The account page, its editor and controller over a platform database of their own: the editor's
// checks and what it saves (a salted hash the log-on check accepts, never a password shown again),
// the three search kinds and their keyword rules, 16 to a page with ticks kept by account, the delete
// of the ticked accounts, store failures, and two saves of one new account at once.
#include <atomic>
#include <thread>

#include "SystemFixture.h"
#include "store/Password.h"
#include "system/AccountInfoMngDlg.h"
#include "system/SetupAccountDlg.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

namespace {

// The page's clicks act on this same instance, so a test can tick boxes on the page and read the
// resulting selection here.
CAccountInfoMngControl* Control() { return TSingleton<CAccountInfoMngControl>::GetInstance(); }

// What the operator types into the editor; a field left null is not touched.
struct Typed {
    // Null and "" differ: null leaves the field as the editor filled it, while "" clears it. The
    // edit tests need both.
    const char* account = nullptr;
    const char* name = nullptr;
    const char* password = nullptr;
    const char* confirm = nullptr;
    const char* contact = nullptr;
    // A negative role leaves the chooser at the entry the editor opened with.
    int role = -1;
};

// Drives the real account page and its editor without an operator. A test puts the input into
// typed and clicks; the onModal hook then records what the editor showed in seen, fills it in,
// presses OK and waits for the save. Message box texts are collected in messages, which a test
// clears before the step it wants to check.
class Accounts : public SystemPageTest {
protected:
    void SetUp() override
    {
        SystemPageTest::SetUp();
        page = TSingleton<CAccountInfoMngDlg>::GetInstance();
        // The page is a singleton that outlives a single test, so it is created and shown the
        // first time and reused afterwards.
        if (!page->IsInitialised()) {
            page->Create(nullptr);
            page->resize(1756, 906);
            page->show();
        }
        onModal = [this](QWidget* w) {
            auto* editor = dynamic_cast<CSetupAccountDlg*>(w);
            // Dialogs other than the account editor, such as message boxes, are simply answered
            // with OK.
            if (!editor) return plat::IDOK;
            // Has to happen before Fill, because seen is meant to hold what the editor showed on
            // opening, such as empty password fields.
            seen = Seen{editor->Edit(CSetupAccountDlg::IDC_ACCOUNT)->text().toStdString(),
                        editor->Edit(CSetupAccountDlg::IDC_ACCOUNT)->isEnabled(),
                        editor->Edit(CSetupAccountDlg::IDC_NAME)->text().toStdString(),
                        editor->Edit(CSetupAccountDlg::IDC_PASSWORD)->text().toStdString(),
                        editor->Edit(CSetupAccountDlg::IDC_CONFIRM)->text().toStdString(),
                        editor->Combo(CSetupAccountDlg::IDC_ROLE)->GetCurSel(),
                        editor->Edit(CSetupAccountDlg::IDC_CONTACT)->text().toStdString()};
            Fill(editor, typed);
            // Runs after the fields are filled and before OK, so a screenshot taken here shows the
            // entered values.
            if (onEditor) onEditor(editor);
            editor->OnCommand(editor->Spec().okId, plat::BN_CLICKED);
            // The save goes on after the OK command returns. Events are pumped until it ends,
            // because its outcome arrives through them and the editor must stay alive until then.
            EXPECT_TRUE(PumpUntil([&] { return !editor->Saving(); }));
            return plat::IDCANCEL;  // what remains when OK was refused
        };
    }

    // Typing by code point lets the field's limits and filters act on each character, as with a
    // keyboard; setting the whole text at once could bypass them. toUcs4 keeps an emoji, two
    // UTF-16 units in a QString, in one piece.
    static void Type(ColorEdit* edit, const char* text)
    {
        if (!text) return;
        edit->clear();
        edit->setFocus();
        const QString s = QString::fromUtf8(text);
        for (char32_t c : s.toUcs4()) edit->insert(QString::fromUcs4(&c, 1));  // one by one, as typed
    }
    static void Fill(CSetupAccountDlg* e, const Typed& t)
    {
        Type(e->Edit(CSetupAccountDlg::IDC_ACCOUNT), t.account);
        Type(e->Edit(CSetupAccountDlg::IDC_NAME), t.name);
        Type(e->Edit(CSetupAccountDlg::IDC_PASSWORD), t.password);
        Type(e->Edit(CSetupAccountDlg::IDC_CONFIRM), t.confirm);
        Type(e->Edit(CSetupAccountDlg::IDC_CONTACT), t.contact);
        if (t.role >= 0) Pick(e->Combo(CSetupAccountDlg::IDC_ROLE), t.role);
    }

    // Accounts written straight into the table (all with the password "Passw0rd"), oldest first.
    void Seed(const std::vector<std::array<const char*, 3>>& rows, int role = 0)
    {
        // Static, so one hash is computed and shared by all seeded rows. Writing by SQL skips the
        // editor's and the store's checks, which lets a test create accounts that could not be
        // added any more.
        static const std::string hash = store::HashPassword("Passw0rd");
        store::Db raw;
        ASSERT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/" +
                           CDataBaseOperation::FileName(CDataBaseOperation::TB_ACCOUNTINFO)),
                  0);
        for (const auto& r : rows) {
            store::Stmt s = raw.Prepare(
                "INSERT INTO AccountInfoTable(szAccount, szName, szPassword, dwRoleType, szPhone) VALUES(?1, ?2, ?3, ?4, ?5)");
            s.Bind(1, r[0]).Bind(2, r[1]).Bind(3, hash).Bind(4, role).Bind(5, r[2]);
            // A failed ASSERT leaves this helper, not the test that called it; the test goes on
            // with fewer rows.
            ASSERT_TRUE(s.Run());
        }
    }
    // Reads the table directly because the store hands accounts out with an empty password. The
    // dwbDelete condition matters when a deleted account's name is used again: two rows then share
    // the name and the live one is wanted. The answer is "" when there is none.
    std::string StoredPassword(const char* account)
    {
        store::Db raw;
        raw.Open(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_ACCOUNTINFO));
        store::Stmt s = raw.Prepare("SELECT szPassword FROM AccountInfoTable WHERE szAccount = ?1 AND dwbDelete = 0");
        s.Bind(1, account);
        return s.Next() ? s.Text(0) : "";
    }
    // The live account as the store hands it out (texts UTF-8), found through an account search.
    bool Stored(const char* account, _stAccountInfo& out)
    {
        // The search also finds parts of account names, "op1" for instance finds "op17", hence the
        // exact comparison in the callback. When nothing matches, out keeps its former content.
        bool found = false;
        Store()->QueryAccountInfos(account, ACCOUNT_SEARCH_ACCOUNT, 0, 100, [&](unsigned, const _stAccountInfo& a) {
            if (std::string(a.szAccount) == account) found = true, out = a;
        });
        return found;
    }
    // True needs both a call that worked and a match, so a store failure counts as not logged on.
    static bool LogsOn(const char* account, const char* password)
    {
        _stAccountInfo entered{};
        CopyToField(entered.szAccount, sizeof entered.szAccount, account, true);
        CopyToField(entered.szPassword, sizeof entered.szPassword, password, true);
        int match = 0;
        return Store()->CheckAccountLogon(entered, match) == 1 && match == 1;
    }
    // Soft-deleted accounts are not counted, so a delete lowers this number although the rows
    // remain in the table.
    static unsigned LiveAccounts()
    {
        unsigned n = 0;
        Store()->QueryAccountInfoCount("", ACCOUNT_SEARCH_ALL, n);
        return n;
    }

    // A search as the operator makes it: chooser, keyword, SEARCH.
    void Search(int kind = ACCOUNT_SEARCH_ALL, const char* keyword = nullptr)
    {
        // The chooser comes first: picking "all" empties and disables the keyword field, which
        // would wipe a text set earlier. A null keyword leaves the field as it is.
        Pick(page->SearchCombo(), kind);
        if (keyword) page->SearchEdit()->setText(QString::fromUtf8(keyword));
        page->Button(CAccountInfoMngDlg::IDC_SEARCH)->click();
        Settle();
    }
    void Add(const Typed& t)
    {
        // Must be set before the click, as the editor opens from the click and the hook reads
        // typed at that moment.
        typed = t;
        page->Button(CAccountInfoMngDlg::IDC_ADD)->click();
        Settle();
    }
    // Box 0 is select-all and boxes 1 to 16 belong to the rows, hence 17 in all. isHidden asks
    // about the box itself, whether or not its parent is on screen.
    std::vector<int> VisibleBoxes()
    {
        std::vector<int> out;
        for (int i = 0; i <= 16; ++i)
            if (!page->m_checkBoxes[i]->isHidden()) out.push_back(i);
        return out;
    }
    std::vector<int> TickedBoxes()
    {
        std::vector<int> out;
        for (int i = 0; i <= 16; ++i)
            if (page->m_checkStates[i]) out.push_back(i);
        return out;
    }

    // The editor's fields as they stood on opening. Resetting it to {} before a step and finding
    // account still empty afterwards proves that no editor was opened.
    struct Seen {
        std::string account;
        bool accountEnabled = true;
        std::string name, password, confirm;
        int role = -1;
        std::string contact;
    };
    CAccountInfoMngDlg* page = nullptr;
    Typed typed;
    Seen seen;
    // Optional extra step between filling in the editor and pressing OK; left empty by most tests.
    std::function<void(CSetupAccountDlg*)> onEditor;
};

}  // namespace

TEST_F(Accounts, TheEditorChecksInOrderAndAddsAHashedAccount)
{
    Seed({{"ann", "Ann Lee", ""}, {"gone", "Gone", ""}});
    // Ids start at 1 in the order seeded, so 2 is "gone". Its row stays behind as soft-deleted and
    // lets a later case use the name again.
    ASSERT_EQ(Store()->DeleteAccountInfos({2}), 1);
    Search();
    const std::string rowsBefore = Column(*page, 1045)[0];

    // A refused case breaks one rule and passes those checked before it. Lengths count CP936
    // bytes, two to a Chinese character: 账号 plus 17 letters is 4 + 17 = 21 and refused, 操作员 plus
    // 14 letters is 6 + 14 = 20 and accepted. "bob" can be used repeatedly because none of its
    // cases gets as far as being saved.
    struct Case {
        const char* what;
        Typed typed;
        const char* message;  // nullptr: added
    } cases[] = {
        {"no account", {"", "x", "pw", "pw"}, "Account cannot be empty"},
        {"21 bytes with a double-byte character", {"账号abcdefghijklmnopq", "", "pw", "pw"},
         "Chinese account longer than 10 characters"},
        {"a live account's name", {"ann", "", "pw", "pw"}, "The account exists already, please change it"},
        {"a name longer than 20 bytes with a double-byte character", {"bob", "张三abcdefghijklmnopq", "pw", "pw"},
         "Chinese name longer than 10 characters"},
        {"a character without a CP936 form", {"bob", "Bob 😀", "pw", "pw"},
         "The entry has characters that cannot be saved"},
        {"no password", {"bob", "", "", "pw"}, "Password cannot be empty"},
        {"no confirmation", {"bob", "", "pw", ""}, "Please enter the password again"},
        {"a confirmation in another letter case", {"bob", "", "Secret1", "secret1"}, "The two passwords differ"},
        {"a soft-deleted account's name is free", {"gone", "Back", "pw#1", "pw#1"}, nullptr},
        {"quotes everywhere", {"o'neil", "D'Arcy O'Neil", "it's'1", "it's'1", "13800138000", 1}, nullptr},
        {"20 bytes with double-byte characters, contact digits only", {"操作员abcdefghijklmn", "", "pw#2", "pw#2", "86-10 5555"},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        const unsigned before = LiveAccounts();
        Add(c.typed);
        if (c.message) {
            // Exactly one message is expected, so the checks have to stop at the first rule
            // broken. The empty account and the missing password are thus reported by themselves.
            EXPECT_EQ(messages, std::vector<std::string>{c.message});
            EXPECT_EQ(LiveAccounts(), before);
            continue;
        }
        EXPECT_TRUE(messages.empty()) << messages.front();
        EXPECT_EQ(LiveAccounts(), before + 1);
        EXPECT_TRUE(page->IsTipShown(TIP_SUCCESS));
        _stAccountInfo a{};
        ASSERT_TRUE(Stored(c.typed.account, a));
        // The record handed out carries no password at all, not even the hash; that is why the
        // hash is read from the table below.
        EXPECT_STREQ(a.szPassword, "");
        const std::string hash = StoredPassword(c.typed.account);
        EXPECT_TRUE(store::IsPasswordHash(hash)) << hash;
        // The typed passwords hold a character base64 never writes, so a hit means the text itself was stored.
        EXPECT_EQ(hash.find(c.typed.password), std::string::npos);
        EXPECT_TRUE(LogsOn(c.typed.account, c.typed.password));
        EXPECT_FALSE(LogsOn(c.typed.account, "wrong"));
        if (std::string(c.what) == "quotes everywhere") {
            EXPECT_STREQ(a.szName, "D'Arcy O'Neil");
            EXPECT_EQ(a.dwRoleType, 1);
            EXPECT_STREQ(a.szPhone, "13800138000");
        }
        // The dash and the space never get into the field, so "86-10 5555" is stored as 86105555.
        if (c.typed.contact && std::string(c.typed.contact) == "86-10 5555") {
            EXPECT_STREQ(a.szPhone, "86105555");
        }
    }
    // The list is not searched again after an add.
    EXPECT_EQ(RowsShown(*page), 1);
    EXPECT_EQ(Column(*page, 1045)[0], rowsBefore);
}

TEST_F(Accounts, EditingShowsNoPasswordAndKeepsWhatIsLeftEmpty)
{
    Seed({{"ann", "Ann Lee", "13800000001"}, {"bob", "Bob", "13800000002"}});
    // An account stored by an older version, longer than a new one may be (21 bytes with double-byte
    // characters): shown in its disabled field, not checked again.
    Seed({{"管理员管理员管理员管1", "Legacy", ""}}, 1);
    Search();
    ASSERT_EQ(RowsShown(*page), 3);
    EXPECT_EQ(Column(*page, 1047)[0], "Administrator");
    EXPECT_EQ(Column(*page, 1047)[2], "Super administrator");

    // Name, contact and both passwords cleared, another role: only the role changes.
    typed = {.name = "", .password = "", .confirm = "", .contact = "", .role = 1};
    // For this message the first number is the row counted from 0, so 0 opens ann.
    page->OnMessage(WM_LBUTTONDBLCLK, 0, 0);
    Settle();
    EXPECT_EQ(seen.account, "ann");
    EXPECT_FALSE(seen.accountEnabled);
    EXPECT_EQ(seen.name, "Ann Lee");
    EXPECT_EQ(seen.password, "");
    EXPECT_EQ(seen.confirm, "");
    EXPECT_EQ(seen.role, 0);
    EXPECT_EQ(seen.contact, "13800000001");
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(page->IsTipShown(TIP_SUCCESS));
    _stAccountInfo a{};
    ASSERT_TRUE(Stored("ann", a));
    // An emptied name or contact field means "leave as stored", just as two empty password fields
    // do; the role is the one value that changed.
    EXPECT_STREQ(a.szName, "Ann Lee");
    EXPECT_STREQ(a.szPhone, "13800000001");
    EXPECT_EQ(a.dwRoleType, 1);
    EXPECT_TRUE(LogsOn("ann", "Passw0rd"));

    // One password field alone is refused; both set the new password.
    struct Case {
        Typed typed;
        const char* message;
    } cases[] = {{{.password = "n3w", .confirm = ""}, "Please enter the password again"},
                 {{.password = "", .confirm = "n3w"}, "Password cannot be empty"},
                 {{.password = "n3w", .confirm = "N3w"}, "The two passwords differ"},
                 {{.name = "Ann Smith", .password = "n3w", .confirm = "n3w"}, nullptr}};
    // All four cases edit ann in turn. Since the first three are refused, "Passw0rd" stays valid
    // until the last one replaces it and changes the name along with it.
    for (const Case& c : cases) {
        messages.clear();
        typed = c.typed;
        page->OnMessage(WM_LBUTTONDBLCLK, 0, 0);
        Settle();
        if (c.message) {
            EXPECT_EQ(messages, std::vector<std::string>{c.message});
        } else {
            EXPECT_TRUE(messages.empty());
        }
    }
    EXPECT_TRUE(LogsOn("ann", "n3w"));
    EXPECT_FALSE(LogsOn("ann", "Passw0rd"));
    ASSERT_TRUE(Stored("ann", a));
    EXPECT_STREQ(a.szName, "Ann Smith");

    // The legacy account saves although its name is longer than a new one may be.
    messages.clear();
    typed = {.name = "Legacy 2"};
    // Row 2 is the legacy account: ten Chinese characters and one digit make 2 * 10 + 1 = 21
    // bytes, one more than a new account may have. Checking the disabled field again would make
    // such an account impossible to edit.
    page->OnMessage(WM_LBUTTONDBLCLK, 2, 0);
    Settle();
    EXPECT_TRUE(messages.empty());
    ASSERT_TRUE(Stored("管理员管理员管理员管1", a));
    EXPECT_STREQ(a.szName, "Legacy 2");

    // A double-click below the last account, or one the page itself gets, opens nothing.
    seen = {};
    page->OnMessage(WM_LBUTTONDBLCLK, 3, 0);
    // The second number packs a mouse position, y in the upper and x in the lower 16 bits, here 5
    // and 5. With it the message counts as a click on the page itself, not as row 0.
    page->OnMessage(WM_LBUTTONDBLCLK, 0, 5 << 16 | 5);
    Settle();
    EXPECT_EQ(seen.account, "");
}

TEST_F(Accounts, SearchKindsAndKeywords)
{
    Seed({{"ann", "Ann Lee", ""}, {"bob", "Bob 100%", ""}, {"o'neil", "D'Arcy", ""}, {"eve", "Eve Lee", ""},
          {"账号", "张三", ""}});
    Pick(page->SearchCombo(), ACCOUNT_SEARCH_NAME);
    EXPECT_TRUE(page->SearchEdit()->isEnabled());
    page->SearchEdit()->setText("kept?");
    // Switching to "all" must drop the keyword as well as disable the field, or a text nobody can
    // edit would stay behind.
    Pick(page->SearchCombo(), ACCOUNT_SEARCH_ALL);
    EXPECT_FALSE(page->SearchEdit()->isEnabled());
    EXPECT_EQ(page->SearchEdit()->text(), "");

    struct Case {
        int kind;
        const char* keyword;
        const char* message;                  // nullptr: searched
        std::vector<std::string> accounts;  // the accounts listed
    } cases[] = {
        {ACCOUNT_SEARCH_ALL, nullptr, nullptr, {"ann", "bob", "o'neil", "eve", "账号"}},
        {ACCOUNT_SEARCH_NAME, "lee", nullptr, {"ann", "eve"}},
        {ACCOUNT_SEARCH_NAME, "%", nullptr, {"bob"}},
        {ACCOUNT_SEARCH_NAME, "'", nullptr, {"o'neil"}},
        {ACCOUNT_SEARCH_ACCOUNT, "n", nullptr, {"ann", "o'neil"}},
        {ACCOUNT_SEARCH_ACCOUNT, "账", nullptr, {"账号"}},
        {ACCOUNT_SEARCH_ACCOUNT, "", "Please enter a search text first", {}},
        {ACCOUNT_SEARCH_NAME, "abcdefghijklmnopqrstuvwxy", nullptr, {}},  // 25 plain bytes
        {ACCOUNT_SEARCH_NAME, "张abcdefghijklmnopqr", nullptr, {}},        // 20 bytes, one double-byte character
        {ACCOUNT_SEARCH_NAME, "张abcdefghijklmnopqrs", "Chinese search text longer than 10 characters", {}},
    };
    // The length limit applies once a double-byte character is present: 25 plain letters are
    // searched, 张 plus 18 letters is 2 + 18 = 20 bytes and passes, and one letter more is refused.
    // The signs % and ' have to be found as ordinary characters.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + (c.keyword ? c.keyword : ""));
        messages.clear();
        // A refused keyword must not leave a log line, while a search that runs adds one even when
        // it finds nothing.
        const unsigned logged = LogLines(LOG_ACCOUNT_SEARCH);
        Search(c.kind, c.keyword);
        if (c.message) {
            EXPECT_EQ(messages, std::vector<std::string>{c.message});
            EXPECT_EQ(LogLines(LOG_ACCOUNT_SEARCH), logged);
            continue;
        }
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(LogLines(LOG_ACCOUNT_SEARCH), logged + 1);
        std::vector<std::string> shown = Column(*page, 1045);
        // Cut to one row more than expected, with "" required in the last place. For "lee" that is
        // ann, eve and an empty row, so a third hit would be noticed.
        shown.resize(c.accounts.size() + 1);
        std::vector<std::string> expected = c.accounts;
        expected.push_back("");
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(page->IsTipShown(TIP_NO_DATA), c.accounts.empty());
    }
}

TEST_F(Accounts, SeventeenAccountsTicksKeptAcrossPagesAndTheTickedOnesDeleted)
{
    std::vector<std::array<const char*, 3>> rows;
    // rows holds bare pointers into these strings. They are all added before the first c_str() is
    // taken, because a growing vector moves its strings and the pointers would be left dangling.
    static std::vector<std::string> names;
    names.clear();
    for (int i = 1; i <= 17; ++i) names.push_back("op" + std::to_string(i));
    for (const std::string& n : names) rows.push_back({n.c_str(), n.c_str(), ""});
    Seed(rows);
    const unsigned logged = LogLines(LOG_ACCOUNT_SEARCH);
    Search();
    // At 16 to a page, 17 accounts need two pages, the second with one row. Page one shows all 16
    // row boxes and select-all, which makes the 17 visible boxes.
    EXPECT_EQ(page->m_pager.pageCount, 2);
    EXPECT_FALSE(page->m_pageButtons[1]->isHidden());
    EXPECT_TRUE(page->m_pageButtons[2]->isHidden());
    EXPECT_EQ(VisibleBoxes().size(), 17u);

    Press(page->m_checkBoxes[1]);
    Press(page->m_checkBoxes[2]);
    EXPECT_EQ(Control()->GetSelectedCount(), 2);
    page->m_pageButtons[1]->click();
    EXPECT_FALSE(page->IsTipShown(TIP_PLEASE_WAIT));  // only searches show it on this page
    Settle();
    // The number column runs on across pages instead of starting again at 1.
    EXPECT_EQ(Column(*page, 1044)[0], "17");
    EXPECT_EQ(Column(*page, 1045)[0], "op17");
    EXPECT_EQ(RowsShown(*page), 1);
    EXPECT_EQ(VisibleBoxes(), (std::vector<int>{0, 1}));
    // Box 1 was ticked for op1 and now stands for op17. It must be clear here, since ticks belong
    // to accounts and not to positions, and be back when page one returns.
    EXPECT_TRUE(TickedBoxes().empty());
    page->m_pageButtons[0]->click();
    Settle();
    EXPECT_EQ(TickedBoxes(), (std::vector<int>{1, 2}));
    EXPECT_EQ(LogLines(LOG_ACCOUNT_SEARCH), logged + 1);  // page switches write none

    // Select-all on and off again unticks a row ticked before.
    Press(page->m_checkBoxes[0]);
    // Select-all covers the 16 rows of the shown page; op17 on the other page is left out. Of
    // these, op1 and op2 were already ticked and must not be counted twice.
    EXPECT_EQ(Control()->GetSelectedCount(), 16);
    Press(page->m_checkBoxes[0]);
    EXPECT_EQ(Control()->GetSelectedCount(), 0);
    // A new search clears the ticks.
    Press(page->m_checkBoxes[3]);
    Search();
    EXPECT_EQ(Control()->GetSelectedCount(), 0);
    EXPECT_TRUE(TickedBoxes().empty());

    // Delete with nothing ticked asks for ticks and leaves the store alone.
    messages.clear();
    page->Button(CAccountInfoMngDlg::IDC_DELETE)->click();
    Settle();
    EXPECT_EQ(messages, std::vector<std::string>{"Please tick the accounts first"});
    EXPECT_EQ(LiveAccounts(), 17u);

    // Ticked on two pages, deleted at once without a question, then the list searched again.
    Press(page->m_checkBoxes[2]);
    // op2 is ticked on page one and op17 on page two, so the delete has to take its accounts from
    // the kept selection and not from the boxes in view.
    page->m_pageButtons[1]->click();
    Settle();
    Press(page->m_checkBoxes[1]);
    const unsigned before = LogLines(LOG_ACCOUNT_SEARCH);
    messages.clear();
    page->Button(CAccountInfoMngDlg::IDC_DELETE)->click();
    Settle();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(LiveAccounts(), 15u);
    // The delete searches again by itself, which writes one log line, goes back to page one and
    // clears the ticks. 17 - 2 = 15 accounts now fit on a single page.
    EXPECT_EQ(LogLines(LOG_ACCOUNT_SEARCH), before + 1);
    EXPECT_EQ(page->m_pager.currentPage, 1);
    EXPECT_EQ(page->m_pager.pageCount, 1);
    // The second row has moved up from op3, as op2 is gone.
    EXPECT_EQ(Column(*page, 1045)[1], "op3");
    EXPECT_EQ(Control()->GetSelectedCount(), 0);
    _stAccountInfo a{};
    EXPECT_FALSE(Stored("op2", a));
    EXPECT_FALSE(Stored("op17", a));
}

TEST_F(Accounts, AStoreFailureChangesNothingShown)
{
    Seed({{"ann", "Ann", ""}, {"bob", "Bob", ""}});
    Search();
    Press(page->m_checkBoxes[1]);
    // Closing the database under the open page makes the calls that follow fail, without any
    // special hook in the store.
    Store()->CloseDataBase();

    messages.clear();
    page->Button(CAccountInfoMngDlg::IDC_DELETE)->click();
    Settle();
    EXPECT_EQ(messages, std::vector<std::string>{"The accounts could not be deleted"});
    EXPECT_EQ(Column(*page, 1045)[0], "ann");
    EXPECT_EQ(Column(*page, 1045)[1], "bob");
    // The tick survives the failed delete, so the operator can try again without choosing anew.
    EXPECT_EQ(Control()->GetSelectedCount(), 1);

    messages.clear();
    Add({"cat", "Cat", "pw", "pw"});
    EXPECT_TRUE(messages.empty());
    // A failed save is reported by the tip and not by a message box, unlike the failed delete
    // above.
    EXPECT_TRUE(page->IsTipShown(TIP_FAILED));
    EXPECT_EQ(RowsShown(*page), 2);

    // A search that cannot count shows No Data.
    Search();
    EXPECT_TRUE(page->IsTipShown(TIP_NO_DATA));
    // Has to be open again before the count, which then shows that neither the delete nor the add
    // reached the table.
    ASSERT_EQ(Store()->OpenDataBase(), 1);
    EXPECT_EQ(LiveAccounts(), 2u);
}

// Calls the controller directly, without the editor, from four threads. Looking for the account
// and inserting it must act as one step; otherwise two threads could both find the name free and
// both add it.
TEST_F(Accounts, TwoSavesOfOneNewAccountAddOneRow)
{
    _stAccountInfo a{};
    CopyToField(a.szAccount, sizeof a.szAccount, "twin");
    CopyToField(a.szPassword, sizeof a.szPassword, "pw");
    std::atomic<int> added{0}, refused{0};
    std::vector<std::thread> savers;
    // The threads share a, which stays alive until they are joined. The conditional picks one of
    // the two atomic counters and the ++ applies to that one, so the four results add up to 1 + 3.
    for (int i = 0; i < 4; ++i)
        savers.emplace_back([&] { (Control()->SaveAccount(a) == 1 ? added : refused)++; });
    for (std::thread& t : savers) t.join();
    EXPECT_EQ(added, 1);
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(LiveAccounts(), 1u);
}

TEST_F(Accounts, Screenshots)
{
    Seed({{"admin", "System administrator", "13800138000"}, {"zhang.wei", "张伟", "13912345678"},
          {"li.na", "李娜", "13698765432"}, {"reception", "Front desk", "075586001234"},
          {"security", "Security office", "075586005678"}, {"hr.chen", "陈静", "13587654321"},
          {"it.support", "IT support", "075586009999"}});
    Seed({{"owner", "Site owner", "13800000000"}}, 1);
    Search();
    // Ticked for the picture alone and unticked again after it, so the selection does not carry
    // over into the steps below.
    Press(page->m_checkBoxes[3]);
    HideTips(*page);
    EXPECT_TRUE(SaveShot(page, "system-accounts"));
    Press(page->m_checkBoxes[3]);

    typed = {"wang.fang", "王芳", "Secret#1", "Secret#1", "13700001111", 0};
    onEditor = [](CSetupAccountDlg* e) { EXPECT_TRUE(SaveShot(e, "system-account-editor")); };
    // The save really happens here: OK is pressed once the picture is taken, so an account is
    // added as well.
    Add(typed);
    // With nothing typed, the editor keeps the stored values for the second picture. Row 1 in the
    // message below is the second account, zhang.wei.
    typed = {};
    onEditor = [](CSetupAccountDlg* e) { EXPECT_TRUE(SaveShot(e, "system-account-editor-edit")); };
    page->OnMessage(WM_LBUTTONDBLCLK, 1, 0);
    Settle();
}
