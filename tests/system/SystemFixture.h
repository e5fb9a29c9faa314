#pragma once
// What the system pages' tests share: a platform database in a folder of the test's own, the
// program's English texts, message boxes read and closed (their texts kept), and helpers that let
// the workers end and read a page's rows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "common/QtApp.h"
#include "common/TempDir.h"
#include "platform/text/Text.h"
#include "platform/win/Workers.h"
#include "store/DataBaseOperation.h"
#include "ui/ListPage.h"
#include "ui/MessageBoxes.h"
#include "ui/UiTestEnv.h"
#include "ui/widgets/ComboBoxEx.h"

class SystemPageTest : public ::testing::Test {
protected:
    static CDataBaseOperation* Store() { return TSingleton<CDataBaseOperation>::GetInstance(); }

    void SetUp() override
    {
        TestApp();
        UseEnglishTexts();  // reads the language files of the build's program folder
        plat::SetProgramFolder(dir.Path());
        ASSERT_EQ(Store()->OpenDataBase(), 1);
        plat::SetModalResponder([this](QWidget* w) { return Answer(w); });
    }
    void TearDown() override
    {
        plat::SetModalResponder({});
        plat::WaitWorkers(testwait::kBoundMs);
        QCoreApplication::processEvents();
        Store()->CloseDataBase();
        store::SetClock({});
        plat::SetProgramFolder("");
    }

    // A modal window: an editor goes to onEditor (which answers it), a message box is read and closed.
    virtual int Answer(QWidget* w)
    {
        if (auto* box = dynamic_cast<CMessageInfoBox*>(w)) messages.push_back(ToUtf8(box->GetText()));
        else if (onModal) return onModal(w);
        return plat::IDOK;
    }
    // Until no worker runs and nothing is posted: a result may start the next query.
    static void Settle() { ASSERT_TRUE(PumpUntilSettled([] { return plat::LiveWorkers() == 0; })); }
    // The texts of one cell (1044-1051) of every row view, as shown (UTF-8).
    static std::vector<std::string> Column(const CMyDialog& page, int cell)
    {
        std::vector<std::string> out;
        for (CShowInfo* r : page.m_rows) out.push_back(r ? r->CellText(cell).toStdString() : "");
        return out;
    }
    // The rows that show something in their first cell.
    static int RowsShown(const CMyDialog& page)
    {
        int n = 0;
        for (const std::string& s : Column(page, 1044)) n += !s.empty();
        return n;
    }
    // A pick in a chooser's drop-down, as the mouse makes it: opened, the row under the mouse, released.
    static void Pick(CComboboxEx* combo, int index)
    {
        combo->ShowDropDown();
        CMyListBox* list = combo->DropDown()->List();
        list->setCurrentRow(index);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(index)).center());
        QCoreApplication::processEvents();
    }
    // A click on a check box or button, the mouse leaving it afterwards.
    static void Press(QWidget* w)
    {
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(3, 3));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w, &leave);
        QCoreApplication::processEvents();
    }
    // The tips of earlier steps hidden (they hide themselves two seconds after showing).
    static void HideTips(CMyDialog& page)
    {
        for (int kind : {TIP_SUCCESS, TIP_FAILED, TIP_NO_DATA, TIP_PLEASE_WAIT, TIP_FINISH}) page.HideTip(kind);
    }
    // Today's log lines of a type.
    static unsigned LogLines(unsigned type)
    {
        const store::LocalTime now = store::Now();
        _stDateTime day{static_cast<uint16_t>(now.year), static_cast<uint8_t>(now.month),
                        static_cast<uint8_t>(now.day), 0, 0, 0, 0};
        _stLogQuery query{day, day, 0};
        unsigned n = 0;
        Store()->QueryLogItems(query, {0, 0, 0, 100000}, 0,
                               [&](unsigned, const _stLogItem& line) { n += line.dwLogType == type; });
        return n;
    }

    TempDir dir;
    std::vector<std::string> messages;
    std::function<int(QWidget*)> onModal;
};
