#pragma once
// A platform database of its own in a temporary program folder, opened for the test.
#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "platform/win/ProgramFolder.h"
#include "store/DataBaseOperation.h"

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::SetProgramFolder(dir.Path());
        ASSERT_EQ(db.OpenDataBase(), 1);
    }
    void TearDown() override
    {
        db.CloseDataBase();
        store::SetClock(nullptr);
        plat::SetProgramFolder("");
    }
    // Stops the clock at a fixed local time.
    static void SetTime(int y, int mo, int d, int h, int mi, int s)
    {
        store::SetClock([=] { return store::LocalTime{y, mo, d, h, mi, s}; });
    }
    TempDir dir;
    CDataBaseOperation db;
};
