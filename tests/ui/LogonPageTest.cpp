// The sign-in page: built hidden with empty fields, laid out over the whole client, the entered
// account checked for its messages and against the account table, and a hand-over that runs once.
#include <gtest/gtest.h>

#include <QTest>

#include "UiTestEnv.h"
#include "app/LogonPageDlg.h"
#include "common/QtApp.h"
#include "common/TempDir.h"
#include "platform/text/Text.h"
#include "ui/widgets/ColorEdit.h"

namespace {
// Runs the sign-in page against a real database file in a temporary folder, so accounts are
// checked by the same table code the page calls. Each test fills the two fields through Enter,
// then calls ReadEnteredAccount or OnSignIn and reads the outcome from the message line. The
// database singleton and the program folder outlive a test, so TearDown resets both. SetUp must
// set the folder before the database is opened, and choose English before the page is created.
class LogonPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        UseEnglishTexts();  // texts are read now; the database lives in a folder of the test's own
        plat::SetProgramFolder(dir.Path());
        ASSERT_EQ(TSingleton<CDataBaseOperation>::GetInstance()->OpenDataBase(), 1);
        page.Create(&main);
        page.MoveWindow(0, 0, 1920, 1080);
    }
    void TearDown() override
    {
        TSingleton<CDataBaseOperation>::GetInstance()->CloseDataBase();
        plat::SetProgramFolder("");
    }
    void Enter(const char* account, const char* password)
    {
        page.m_pAccount->setText(QString::fromUtf8(account));
        page.m_pPassword->setText(QString::fromUtf8(password));
    }
    TempDir dir;
    plat::Window main;
    // Members are destroyed in reverse order, so page goes before main. A Qt parent destroyed
    // first would delete its children, and page is a member, not a heap object.
    CLogonPageDlg page;
};
}  // namespace

TEST_F(LogonPage, BuiltHiddenWithEmptyFields)
{
    EXPECT_TRUE(page.isHidden());
    ASSERT_EQ(page.Ctrl<ColorEdit>(9061), page.m_pAccount);
    ASSERT_EQ(page.Ctrl<ColorEdit>(9062), page.m_pPassword);
    EXPECT_TRUE(page.m_pAccount->text().isEmpty());
    EXPECT_TRUE(page.m_pPassword->text().isEmpty());
    EXPECT_EQ(page.m_pAccount->placeholderText(), "Account");
    EXPECT_EQ(page.m_pPassword->placeholderText(), "Password");
    EXPECT_EQ(page.m_pPassword->echoMode(), QLineEdit::Password);
    // 31 characters leave one byte for the terminator in a 32-byte account field.
    EXPECT_EQ(page.m_pAccount->maxLength(), 31);
    EXPECT_EQ(page.Title()->text(), "Access Management Platform");
    EXPECT_EQ(page.m_pSignIn->text(), "Sign in");
    // Layout at 1920 x 1080.
    EXPECT_EQ(page.m_pAccount->geometry(), QRect(330, 481, 380, 28));
    EXPECT_EQ(page.m_pPassword->geometry(), QRect(330, 556, 380, 28));
    EXPECT_EQ(page.m_pSignIn->geometry(), QRect(282, 637, 426, 59));
    EXPECT_EQ(page.Title()->geometry(), QRect(282, 378, 426, 59));
    EXPECT_EQ(page.MessageLine()->geometry(), QRect(282, 602, 426, 18));
    EXPECT_TRUE(SaveShot(&page, "pages-logon"));
}

TEST_F(LogonPage, EnteredAccountMessages)
{
    const std::string ten = "一二三四五六七八九十", eleven = ten + "一";
    // Result 2 is a refusal with a message, 1 an acceptance. Ten Chinese characters take 30 bytes
    // in UTF-8 and fit a 32-byte field; eleven take 33 and do not. A single Latin letter in front
    // does not lift that limit, while 31 plain letters pass.
    struct Case { std::string account, password; int result; const char* message; } cases[] = {
        {"", "pw", 2, "Account cannot be empty"},
        {eleven, "pw", 2, "Chinese account longer than 10 characters"},
        {"op", "", 2, "Password cannot be empty"},
        {"op", "a" + eleven, 2, "Chinese password longer than 10 characters"},
        {ten, ten, 1, ""},
        {std::string(31, 'a'), std::string(31, 'b'), 1, ""},
    };
    // The page is reused, so the accepted cases also prove that the message of the refusal before
    // them is cleared.
    for (const auto& c : cases) {
        Enter(c.account.c_str(), c.password.c_str());
        EXPECT_EQ(page.ReadEnteredAccount(), c.result) << c.account;
        EXPECT_EQ(page.MessageLine()->text(), c.message) << c.account;
        if (c.result == 1) {
            EXPECT_EQ(FieldText(page.m_entered.szAccount, 32), ToAnsi(c.account));
            // The controller's copy is in UTF-8.
            EXPECT_EQ(FieldText(TSingleton<CLogonPageControl>::GetInstance()->m_account.szAccount, 32), c.account);
        }
    }
}

TEST_F(LogonPage, SignInChecksTheAccountTableAndHandsOverOnce)
{
    _stAccountInfo a{};
    CopyToField(a.szAccount, sizeof a.szAccount, "op");
    CopyToField(a.szName, sizeof a.szName, "Operator");
    CopyToField(a.szPassword, sizeof a.szPassword, "s3cret");
    ASSERT_EQ(TSingleton<CDataBaseOperation>::GetInstance()->InsertAccountInfo(a), 1);
    int handovers = 0;
    page.SetLogonSucceededHandler([&] { ++handovers; });

    Enter("op", "wrong");
    page.OnSignIn();
    EXPECT_EQ(page.MessageLine()->text(), "Incorrect account or password");
    // Right password, wrong case: account names are compared case-sensitively.
    Enter("OP", "s3cret");
    page.OnSignIn();
    EXPECT_EQ(page.MessageLine()->text(), "Incorrect account or password");
    // Runs anything already posted, so that a hand-over wrongly queued by a failed sign-in would
    // be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(handovers, 0);

    Enter("op", "s3cret");
    QTest::mousePress(page.m_pSignIn, Qt::LeftButton);
    // The second press comes while the first hand-over is still queued; it must not queue another.
    QTest::mousePress(page.m_pSignIn, Qt::LeftButton);
    EXPECT_EQ(handovers, 0);  // posted: runs after the handler returns
    QCoreApplication::processEvents();
    EXPECT_EQ(handovers, 1);
    EXPECT_TRUE(page.MessageLine()->text().isEmpty());
}
