#pragma once
// The records subsystem's controllers over the platform database and the attendance database of a
// temporary program folder, with the program's English texts, a stoppable clock and the reports of
// write failures recorded. Helpers make files read-only (also for root, where the file system
// allows it) and undo it before the folder goes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "attendance/db/VXAttendanceDB.h"
#include "common/DateTime.h"
#include "common/TempDir.h"
#include "common/TestHome.h"
#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/ProgramFolder.h"
#include "store/DataBaseOperation.h"
#include "store/Redundance.h"
#include "store/WriteFailures.h"

class RecordsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::SetProgramFolder(testhome::LanguageFolder());
        CLanguage::GetInstance()->SetLanguage(0);  // English, read once
        plat::SetProgramFolder(dir.Path());
        ASSERT_EQ(Db()->OpenDataBase(), 1);
        ASSERT_EQ(CVXAttendanceDB::GetInstance()->Open((dir.Path() + "/Data/data/vxattendance.db").c_str()), 0);
        store::SetWriteFailureNotifier([this](const std::string& file, const std::string& message, store::RefusedEvents refused) {
            std::lock_guard<std::mutex> lock(reportsLock);
            reports.push_back(file + ": " + message);
            refusedKinds.push_back(refused);
        });
    }
    void TearDown() override
    {
        store::SetWriteFailureNotifier(nullptr);
        for (const std::string& path : lockedFiles) Unlock(path);
        CVXAttendanceDB::GetInstance()->Close();
        Db()->CloseDataBase();
        store::SetClock(nullptr);
        plat::SetProgramFolder("");
    }

    static CDataBaseOperation* Db() { return CDataBaseOperation::GetInstance(); }
    static void SetTime(int y, int mo, int d, int h = 12, int mi = 0, int s = 0)
    {
        store::SetClock([=] { return store::LocalTime{y, mo, d, h, mi, s}; });
    }
    static std::string DataFile(CDataBaseOperation::Table table)
    {
        return CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(table);
    }

    // A live person: kind 0 staff, 1/2 visitor, 3 count-limited; notes = its department text (ANSI).
    unsigned AddPerson(unsigned customizeId, int kind = 0, const std::string& notes = "", const std::string& name = "")
    {
        _stPersonItem p{};
        _stPersonExtraItem e{};
        p.dwCustomizeID = customizeId;
        p.bUserValidList = kind;
        CopyToField(p.szName, sizeof p.szName, name.empty() ? "Person " + std::to_string(customizeId) : name);
        CopyToField(p.szNotes, sizeof p.szNotes, notes);
        CRedundance::PersonToUTF8(p, e);
        EXPECT_EQ(Db()->InsertPersonItem("", "", p, e), 1);
        return p.dwID;
    }
    // A pass of the person (the record as a terminal sends it, texts ANSI).
    static _stRecordItem Pass(unsigned customizeId, const _stDateTime& time, int temperature = 0, int kind = 0,
                              const std::string& notes = "", uint32_t pictureSize = 0)
    {
        _stRecordItem r{};
        r.stCreateTime = time;
        r.fSimilarity1 = 0.93f;
        r.dwStatus = 1;
        r.dwVerfyType = 1;
        r.dwTemperature = temperature;
        r.stPersonItem.dwCustomizeID = customizeId;
        r.stPersonItem.bUserValidList = kind;
        CopyToField(r.stPersonItem.szName, sizeof r.stPersonItem.szName, "Person " + std::to_string(customizeId));
        CopyToField(r.stPersonItem.szNotes, sizeof r.stPersonItem.szNotes, notes);
        r.dwImageSize1 = pictureSize;
        return r;
    }

    // One value of a statement of the test's own on a file of the data folder ("" when no row).
    static std::string FileValue(const std::string& file, const std::string& sql)
    {
        store::Db raw;
        EXPECT_EQ(raw.Open(file), 0);
        store::Stmt s = raw.PrepareOnce(sql);
        return s.Next() ? s.Text(0) : std::string();
    }
    static std::string Value(CDataBaseOperation::Table table, const std::string& sql)
    {
        return FileValue(DataFile(table), sql);
    }
    static int Rows(CDataBaseOperation::Table table)
    {
        return std::atoi(Value(table, std::string("SELECT COUNT(*) FROM ") + CDataBaseOperation::TableName(table)).c_str());
    }
    std::string Punches() const
    {
        return FileValue(dir.Path() + "/Data/data/vxattendance.db",
                         "SELECT group_concat(USERID || '@' || TIME, ';') FROM tb_acc_monitor_log");
    }
    std::vector<std::string> Reports()
    {
        std::lock_guard<std::mutex> lock(reportsLock);
        return reports;
    }
    // What each report refused, in the order of Reports().
    std::vector<store::RefusedEvents> RefusedKinds()
    {
        std::lock_guard<std::mutex> lock(reportsLock);
        return refusedKinds;
    }

    // Makes a file read-only for this process, also for root (immutable flag); false when the file
    // system cannot (the test then skips).
    bool MakeReadOnly(const std::string& path)
    {
        if (::chmod(path.c_str(), 0400) != 0) return false;
        lockedFiles.push_back(path);
        if (::geteuid() != 0) return true;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        const bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                        (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (fd >= 0) ::close(fd);
        return ok;
    }
    static void Unlock(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) ::close(fd);
        ::chmod(path.c_str(), 0600);
    }
    // Overwrites every page but the first (header and schema) of a closed database file.
    static void Damage(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        const std::string junk(4096, '\xA5');
        for (off_t at = 4096; at < st.st_size; at += 4096) ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), at), 4096);
        ::close(fd);
    }

    TempDir dir;
    std::mutex reportsLock;
    std::vector<std::string> reports;
    std::vector<store::RefusedEvents> refusedKinds;
    std::vector<std::string> lockedFiles;
};
