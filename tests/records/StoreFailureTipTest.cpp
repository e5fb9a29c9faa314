// The message the operator sees when a terminal event could not be stored: worded from the language
// file with what was refused (passes, snapshots or both), the file and SQLite's message, in the
// program's box.
#include <gtest/gtest.h>

#include "common/QtApp.h"
#include "platform/text/Text.h"
#include "platform/win/Window.h"
#include "records/StoreFailureTip.h"
#include "tests/ui/UiTestEnv.h"
#include "ui/MessageBoxes.h"

TEST(StoreFailureTip, NamesWhatWasRefusedTheFileAndTheReasonInTheProgramsBox)
{
    TestApp();
    // The expected texts in the table are English, so the language has to be set before the first
    // box is built.
    UseEnglishTexts();
    using store::RefusedEvents;
    const struct {
        RefusedEvents refused;
        const char* file;
        const char* message;
        const char* shown;
        const char* shot;
    } cases[] = {
        {RefusedEvents::Passes, "RecordItemEx.db", "attempt to write a readonly database",
         "Passes not stored, kept by the terminals (RecordItemEx.db: attempt to write a readonly database)",
         "records-store-failure"},
        {RefusedEvents::Snapshots, "SnapItemEx.db", "database is locked",
         "Snapshots not stored, kept by the terminals (SnapItemEx.db: database is locked)", "records-store-failure-snapshots"},
        {RefusedEvents::Both, "SynchronousEx.db", "database or disk is full",
         "Passes and snapshots not stored, kept by the terminals (SynchronousEx.db: database or disk is full)",
         "records-store-failure-both"},
    };
    for (const auto& c : cases) {
        std::string shown;
        // Stands in for the operator: it reads the text off the box, saves a screenshot and
        // answers IDOK. It holds `shown` and `c` by reference, so it must be cleared before this
        // pass of the loop ends.
        plat::SetModalResponder([&](QWidget* box) {
            shown = static_cast<CMessageInfoBox*>(box)->GetText();
            EXPECT_TRUE(SaveShot(box, c.shot));
            return plat::IDOK;
        });
        ShowStoreFailure(c.file, c.message, c.refused);
        plat::SetModalResponder({});
        // `shown` starts empty for each case, so a box that does not come up fails here as well.
        EXPECT_EQ(shown, c.shown);
    }
    // In Chinese likewise.
    CLanguage::GetInstance()->SetLanguage(1);
    // `rfind(prefix, 0)` looks at position 0 alone, so the result is 0 exactly when the text
    // begins with the prefix.
    EXPECT_EQ(ToUtf8(StoreFailureText("SnapItemEx.db", "database or disk is full", RefusedEvents::Snapshots)).rfind("抓拍未保存", 0), 0u);
    EXPECT_EQ(ToUtf8(StoreFailureText("RecordItemEx.db", "database or disk is full", RefusedEvents::Passes)).rfind("通行记录未保存", 0),
              0u);
    // The language belongs to a singleton that outlives this test, so later tests in the process
    // would otherwise run in Chinese.
    CLanguage::GetInstance()->SetLanguage(0);
}
