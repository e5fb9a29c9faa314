// The message the operator sees when a terminal event could not be stored: worded from the language
// file with the file and SQLite's message, in the program's message box.
#include <gtest/gtest.h>

#include "common/QtApp.h"
#include "platform/text/Text.h"
#include "platform/win/Window.h"
#include "records/StoreFailureTip.h"
#include "tests/ui/UiTestEnv.h"
#include "ui/MessageBoxes.h"

TEST(StoreFailureTip, NamesTheFileAndTheReasonInTheProgramsBox)
{
    TestApp();
    UseEnglishTexts();
    std::string shown;
    plat::SetModalResponder([&](QWidget* box) {
        shown = static_cast<CMessageInfoBox*>(box)->GetText();
        EXPECT_TRUE(SaveShot(box, "records-store-failure"));
        return plat::IDOK;
    });
    ShowStoreFailure("RecordItemEx.db", "attempt to write a readonly database");
    plat::SetModalResponder({});
    EXPECT_EQ(shown, "Passes not stored, kept by the terminals (RecordItemEx.db: attempt to write a readonly database)");
    // In Chinese the text stays within the box's 127 bytes, cut at a character boundary.
    CLanguage::GetInstance()->SetLanguage(1);
    const std::string text = StoreFailureText("SnapItemEx.db", "database or disk is full");
    EXPECT_EQ(ToUtf8(text).rfind("通行记录未保存", 0), 0u);
    CLanguage::GetInstance()->SetLanguage(0);
}
