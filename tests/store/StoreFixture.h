#pragma once
// A platform database of its own in a temporary program folder, opened for the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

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
    // A second connection to a table's file, for looking at what was stored.
    std::unique_ptr<store::Db> Raw(CDataBaseOperation::Table table) const
    {
        auto raw = std::make_unique<store::Db>();
        EXPECT_EQ(raw->Open(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(table)), 0);
        return raw;
    }
    // One text or number of a statement on a table's file ("" when there is no row).
    std::string RawValue(CDataBaseOperation::Table table, const std::string& sql) const
    {
        auto raw = Raw(table);
        store::Stmt s = raw->PrepareOnce(sql);
        return s.Next() ? s.Text(0) : std::string();
    }
    TempDir dir;
    CDataBaseOperation db;
};
