#pragma once
// A main controller of its own over a platform database in a temporary program folder, with the
// services of the other subsystems recorded (RecordingServices) and the alarm played by a stand-in
// that holds the sound until the test releases it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "attendance/db/AttPassPunch.h"
#include "attendance/db/VXAttendanceDB.h"
#include "common/TempDir.h"
#include "common/Wait.h"
#include "device/DeviceCenterLinkControl.h"
#include "device/OrvantisMngPlateformControl.h"
#include "device/StoreLinkServices.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Workers.h"
#include "store/DataBaseOperation.h"
#include "store/Redundance.h"

// Every call the controller makes to the other subsystems, recorded in one list; the data-keeping
// calls go on to the defaults and to the attendance punch, so that what is stored can be checked too.
class RecordingServices {
public:
    struct Call {
        std::string what;
        int status = 0;
        int deviceId = 0;
        std::string name;
        int accessType = 0;
    };
    // Installs a recorder for every seam of the controller.
    void InstallInto(COrvantisMngPlateformControl& control)
    {
        sync_ = std::make_unique<Sync>(*this, control);
        CDeviceLinkServices& s = control.Services();
        s.SetHomePage(&home_);
        s.SetLiveVideo(&video_);
        s.SetPlayback(&playback_);
        s.SetSync(sync_.get());
        s.SetPersonnel(&personnel_);
        s.SetPassStored(&passStored_);
        s.AddDeviceListFollower(&follower_);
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
    int PassCount() const { return home_.PassCount(); }
    std::atomic<bool> synchronising{false};
    int saveDelayMs = 0;
    std::function<void()> beforeSave;  // runs on the person worker before each reported person's save
    std::atomic<bool> refuseSaves{false};  // the store refuses each reported person's save

private:
    void Add(const std::string& what, int status, const _stDeviceInfo& d)
    {
        std::lock_guard<std::mutex> lock(mu);
        calls.push_back({what, status, d.dwDeviceID, d.szDeviceName, d.nAccessType});
    }
    struct Home : CHomePageCounts {
        explicit Home(RecordingServices& r) : r(r) {}
        void OnDeviceStatus(int s, _stDeviceInfo d) override
        {
            r.Add("home", s, d);
            CHomePageCounts::OnDeviceStatus(s, d);
        }
        void OnPassRecord(const _stRecordItem* rec, void* h, const char* p) override
        {
            r.Add("homePass", int(rec->stPersonItem.dwCustomizeID), {});
            CHomePageCounts::OnPassRecord(rec, h, p);
        }
        void ReloadOnlineDevices() override { r.Add("homeReload", 0, {}); }
        RecordingServices& r;
    };
    struct Video : ILiveVideoServices {
        explicit Video(RecordingServices& r) : r(r) {}
        void OnDeviceStatus(int s, _stDeviceInfo d) override { r.Add("video", s, d); }
        RecordingServices& r;
    };
    struct Playback : IPlaybackServices {
        explicit Playback(RecordingServices& r) : r(r) {}
        void OnDeviceStatus(int s, _stDeviceInfo d) override { r.Add("playback", s, d); }
        RecordingServices& r;
    };
    struct Sync : CStoreSyncServices {
        Sync(RecordingServices& r, COrvantisMngPlateformControl& c) : CStoreSyncServices(c), r(r) {}
        void OnDeviceStatus(int s, _stDeviceInfo d) override { r.Add("sync", s, d); }
        void ReloadOnlineDevices() override { r.Add("syncReload", 0, {}); }
        bool IsRunning() override { return r.synchronising; }
        RecordingServices& r;
    };
    struct Personnel : CStorePersonnelServices {
        explicit Personnel(RecordingServices& r) : r(r) {}
        int SaveReportedPerson(const _stPersonItem& p, const _stPersonExtraItem& e, const std::string& pic) override
        {
            r.Add(std::string("person ") + p.szIDCard + " " + e.szGroupInfo, int(pic.size()), {});
            if (r.saveDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(r.saveDelayMs));
            if (r.beforeSave) r.beforeSave();
            return r.refuseSaves ? 2 : CStorePersonnelServices::SaveReportedPerson(p, e, pic);
        }
        RecordingServices& r;
    };
    // "stored <customize id> <SavePassRecord's result>" for every pulled pass, "punched <customize id>"
// for every live pass of a known person, then the real punch.
    struct PassStored : CAttPassPunch {
        explicit PassStored(RecordingServices& r) : r(r) {}
        bool OnPassStored(const _stRecordItem& rec, int terminalId, int saveResult) override
        {
            r.Add("stored " + std::to_string(rec.stPersonItem.dwCustomizeID) + " " + std::to_string(saveResult), 0, {});
            return CAttPassPunch::OnPassStored(rec, terminalId, saveResult);
        }
        // Live passes: "punched <customize id>" for each known person's pass of a group.
        void OnPassesStored(const std::vector<CLiveEvent*>& events) override
        {
            for (CLiveEvent* e : events)
                if (e->bKnownPerson) r.Add("punched " + std::to_string(e->pRecord->stPersonItem.dwCustomizeID), 0, {});
            CAttPassPunch::OnPassesStored(events);
        }
        RecordingServices& r;
    };
    struct Follower : IDeviceListFollower {
        explicit Follower(RecordingServices& r) : r(r) {}
        void AddDevice(_stDeviceInfo d) override { r.Add("added", 0, d); }
        void OnDeviceListChanged(bool names) override { r.Add(names ? "names" : "moved", 0, {}); }
        RecordingServices& r;
    };

    std::mutex mu;
    std::vector<Call> calls;
    Home home_{*this};
    Video video_{*this};
    Playback playback_{*this};
    std::unique_ptr<Sync> sync_;
    Personnel personnel_{*this};
    PassStored passStored_{*this};
    Follower follower_{*this};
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
    bool WaitStarted(int n, int ms = testwait::kBoundMs)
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

// Waits for what a test judges, within the tests' common bound.
inline bool WaitUntil(const std::function<bool()>& pred, int ms = testwait::kBoundMs) { return WaitFor(pred, ms); }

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
        services.InstallInto(*control);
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
        plat::WaitWorkers(testwait::kBoundMs);
        control.reset();
        CVXAttendanceDB::GetInstance()->Close();
        CDeviceCenterLinkControl::GetInstance()->SetPageCallbacks({});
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
