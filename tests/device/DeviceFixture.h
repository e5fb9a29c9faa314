#pragma once
// A main controller of its own over a platform database in a temporary program folder, with the
// services of the other subsystems recorded (RecordingServices) and the alarm played by a stand-in
// that holds the sound until the test releases it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "attendance/db/VXAttendanceDB.h"
#include "common/TempDir.h"
#include "device/DeviceCenterLinkControl.h"
#include "device/OrvantisMngPlateformControl.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Workers.h"
#include "store/DataBaseOperation.h"
#include "store/Redundance.h"

// Every call the controller makes to the other subsystems, recorded; the data-keeping calls go on
// to the store-backed services so that what is stored can be checked too.
class RecordingServices : public CStoreLinkServices {
public:
    struct Call {
        std::string what;
        int status = 0;
        int deviceId = 0;
        std::string name;
        int accessType = 0;
    };
    void HomeDeviceStatus(int s, const _stDeviceInfo& d) override { Add("home", s, d); }
    void VideoDeviceStatus(int s, const _stDeviceInfo& d) override { Add("video", s, d); }
    void PlaybackDeviceStatus(int s, const _stDeviceInfo& d) override { Add("playback", s, d); }
    void SyncDeviceStatus(int s, const _stDeviceInfo& d) override { Add("sync", s, d); }
    void DeviceAdded(const _stDeviceInfo& d) override { Add("added", 0, d); }
    void DeviceNamesChanged() override { Add("names", 0, {}); }
    void AccessReloadDevices() override { Add("access", 0, {}); }
    void OnlineDevicesEdited() override { Add("edited", 0, {}); }
    void HomePassRecord(const _stRecordItem& r, void* h, const char* p) override
    {
        Add("homePass", int(r.stPersonItem.dwCustomizeID), {});
        CStoreLinkServices::HomePassRecord(r, h, p);
    }
    int InsertPunch(const std::string& userId, const std::string& time) override
    {
        Add("punch " + userId + " " + time, 0, {});
        return CStoreLinkServices::InsertPunch(userId, time);
    }
    bool IsSynchronising() override { return synchronising; }
    int SaveReportedPerson(const _stPersonItem& p, const _stPersonExtraItem& e, const std::string& pic) override
    {
        Add(std::string("person ") + p.szIDCard + " " + e.szGroupInfo, int(pic.size()), {});
        if (saveDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(saveDelayMs));
        return CStoreLinkServices::SaveReportedPerson(p, e, pic);
    }

    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> lock(mu);
        return calls;
    }
    int Count(const std::string& what)
    {
        int n = 0;
        for (const Call& c : Calls()) n += c.what == what;
        return n;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mu);
        calls.clear();
    }
    bool synchronising = false;
    int saveDelayMs = 0;

private:
    void Add(const std::string& what, int status, const _stDeviceInfo& d)
    {
        std::lock_guard<std::mutex> lock(mu);
        calls.push_back({what, status, d.dwDeviceID, d.szDeviceName, d.nAccessType});
    }
    std::mutex mu;
    std::vector<Call> calls;
};

// An alarm stand-in: each play waits until Release (or a stop).
class GatedPlayer {
public:
    int Play(const std::atomic<bool>* stop)
    {
        std::unique_lock<std::mutex> lock(mu);
        ++started;
        cv.notify_all();
        cv.wait(lock, [&] { return open || (stop && stop->load()); });
        return 1;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mu);
        open = true;
        cv.notify_all();
    }
    bool WaitStarted(int n, int ms = 5000)
    {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return started >= n; });
    }
    int Started()
    {
        std::lock_guard<std::mutex> lock(mu);
        return started;
    }

private:
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    int started = 0;
};

// A 260-byte terminal description.
inline std::string Description(int deviceId, const std::string& name, const std::string& ip, int accessType = 0)
{
    _stDeviceDesc d{};
    std::strncpy(d.szDeviceName, name.c_str(), sizeof d.szDeviceName - 1);
    std::strncpy(d.szIPAddr, ip.c_str(), sizeof d.szIPAddr - 1);
    d.dwPort = 9876;
    std::strcpy(d.szUserName, "admin");
    std::strcpy(d.szPassword, "secret");
    d.dwDeviceID = deviceId;
    d.nAccessType = accessType;
    return std::string(reinterpret_cast<const char*>(&d), sizeof d);
}

inline void* Handle(int n) { return reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + n)); }

inline _stDateTime Time(int h, int m, int s)
{
    return _stDateTime{2024, 5, 6, 0, uint8_t(h), uint8_t(m), uint8_t(s)};
}

// A pass event of the person with the customize id (0: stranger) and its picture.
inline _stDeviceEvent PassEvent(unsigned customizeId, int temperature, int pictureSize)
{
    _stDeviceEvent e{};
    e.dwEventType = kEventPass;
    e.stRecord.stCreateTime = Time(8, 30, 15);
    e.stRecord.dwStatus = 1;
    e.stRecord.dwVerfyType = 1;
    e.stRecord.stPersonItem.dwCustomizeID = customizeId;
    std::strcpy(e.stRecord.stPersonItem.szName, customizeId ? "O'Brien" : "Stranger");
    e.stRecord.dwImageSize1 = uint32_t(pictureSize);
    e.stRecord.dwTemperature = temperature;
    return e;
}

class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::SetProgramFolder(dir.Path());
        plat::ResetStopForTests();
        control = std::make_unique<COrvantisMngPlateformControl>();
        control->SetServices(&services);
        control->SetAlarmPlayer([this](const std::string&, const std::atomic<bool>* stop) { return player.Play(stop); });
        ASSERT_EQ(control->Init(), 1);
        CDeviceCenterLinkControl::GetInstance()->ReloadDevices();  // empty, as the new controller's list
        ASSERT_EQ(CVXAttendanceDB::GetInstance()->Open((dir.Path() + "/Data/data/vxattendance.db").c_str()), 0);
    }
    void TearDown() override
    {
        player.Release();
        control->SetClosing(true);
        control->Close();
        plat::WaitWorkers(5000);
        control.reset();
        CVXAttendanceDB::GetInstance()->Close();
        CDeviceCenterLinkControl::GetInstance()->SetListChangedCallback(nullptr);
        CDeviceCenterLinkControl::GetInstance()->SetRowCallback(nullptr);
        store::SetClock(nullptr);
        plat::SetProgramFolder("");
    }
    CDataBaseOperation* Db() { return CDataBaseOperation::GetInstance(); }
    int Online(int deviceId, const std::string& name, int handle, int accessType = 0)
    {
        const std::string d = Description(deviceId, name, "127.0.80." + std::to_string(10 + deviceId), accessType);
        return control->OnDeviceStatus(1, Handle(handle), d.data());
    }
    int Offline(int deviceId, int handle)
    {
        const std::string d = Description(deviceId, "", "");
        return control->OnDeviceStatus(0, Handle(handle), d.data());
    }
    std::vector<_stDeviceInfo> OnlineList()
    {
        std::vector<_stDeviceInfo> out;
        control->GetOnlineDeviceList(out);
        return out;
    }
    std::vector<_stDeviceInfo> KnownList()
    {
        std::vector<_stDeviceInfo> out;
        control->GetDeviceList(out);
        return out;
    }
    // Adds a live staff person with the customize id; returns its row id.
    unsigned AddPerson(unsigned customizeId, const char* idNumber = "")
    {
        _stPersonItem p{};
        _stPersonExtraItem e{};
        p.dwCustomizeID = customizeId;
        std::snprintf(p.szName, sizeof p.szName, "Person %u", customizeId);
        std::snprintf(p.szIDCard, sizeof p.szIDCard, "%s", idNumber);
        EXPECT_EQ(Db()->InsertPersonItem("", "", p, e), 1);
        return p.dwID;
    }
    // The first value of a statement of the test's own on a table's file.
    std::string Value(CDataBaseOperation::Table table, const std::string& sql)
    {
        return FileValue(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(table), sql);
    }
    std::string Punches() { return FileValue(dir.Path() + "/Data/data/vxattendance.db", "SELECT group_concat(USERID || '@' || TIME, ';') FROM tb_acc_monitor_log"); }
    static std::string FileValue(const std::string& file, const std::string& sql)
    {
        store::Db raw;
        EXPECT_EQ(raw.Open(file), 0);
        store::Stmt s = raw.PrepareOnce(sql);
        return s.Next() ? s.Text(0) : std::string();
    }

    TempDir dir;
    RecordingServices services;
    GatedPlayer player;
    std::unique_ptr<COrvantisMngPlateformControl> control;
};
