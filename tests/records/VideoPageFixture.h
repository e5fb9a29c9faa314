#pragma once
// Shared set-up of the video page tests: a temporary program folder with its platform database (the
// pages write system-log lines), the English texts, message boxes answered and their texts kept,
// and the log lines of today read back in the order they were written.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <vector>

#include "common/QtApp.h"
#include "common/TempDir.h"
#include "platform/text/Text.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Window.h"
#include "platform/win/Workers.h"
#include "store/DataBaseOperation.h"
#include "ui/MessageBoxes.h"
#include "ui/UiTestEnv.h"

class VideoPageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        UseEnglishTexts();
        plat::SetProgramFolder(dir.Path());
        ASSERT_EQ(CDataBaseOperation::GetInstance()->OpenDataBase(), 1);
        plat::SetModalResponder([this](QWidget* w) {
            if (auto* box = dynamic_cast<CMessageInfoBox*>(w)) messages.push_back(ToUtf8(box->GetText()));
            return plat::IDOK;
        });
    }
    void TearDown() override
    {
        plat::SetModalResponder({});
        plat::WaitWorkers(testwait::kBoundMs);
        QCoreApplication::processEvents();
        CDataBaseOperation::GetInstance()->CloseDataBase();
        plat::SetProgramFolder("");
    }
    // Today's log lines as (type, terminal id) in the order they were written; terminal id of a
    // line is known only when asked for: lines of that terminal carry it, others 0.
    std::vector<unsigned> LogTypes(int terminalId = 0)
    {
        const store::LocalTime now = store::Now();
        _stDateTime day{uint16_t(now.year), uint8_t(now.month), uint8_t(now.day), 0, 0, 0, 0};
        std::vector<unsigned> newestFirst;
        CDataBaseOperation::GetInstance()->QueryLogItems({day, day, 0}, {0, 0, 0, 100000}, terminalId,
                                                         [&](unsigned, const _stLogItem& l) { newestFirst.push_back(l.dwLogType); });
        return {newestFirst.rbegin(), newestFirst.rend()};
    }

    TempDir dir;
    std::vector<std::string> messages;
};
