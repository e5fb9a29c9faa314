#pragma once
// The defaults of the terminal link's services (DeviceLinkServices.h): what the platform keeps when
// no page subsystem has installed its own part. Records and snapshots go with their pictures to the
// store, pulled pages are stored the one way of a pass record, watermarks and reported persons go to
// the store, and the home page's share is a count. Tests and benchmarks build on these.
#include <functional>
#include <mutex>
#include <vector>

#include "device/DeviceLinkServices.h"

// The home page's share while no home page is installed: the passes of this run and the terminals
// online now.
class CHomePageCounts : public IHomePageServices {
public:
    void OnDeviceStatus(int status, _stDeviceInfo entry) override;
    void OnPassRecord(const _stRecordItem* record, void* handle, const char* picture) override;
    void ReloadOnlineDevices() override {}
    int PassCount() const;
    int OnlineCount() const;

private:
    mutable std::mutex m_lock;
    int m_passes = 0;
    std::vector<void*> m_online;  // handles, in report order
};

class CStoreRecordServices : public IRecordServices {
public:
    int SavePassRecord(const _stRecordItem* record, const char* picture, int terminalId, int withPicture) override;
    int SaveSnapshot(const _stSnapItem* header, const char* picture, int terminalId) override;
};

// Synchronisation while none is installed: never running; a live event moves the stored watermark;
// pulled pages are stored.
class CStoreSyncServices : public ISyncServices {
public:
    explicit CStoreSyncServices(COrvantisMngPlateformControl& control) : m_control(control) {}
    void OnDeviceStatus(int, _stDeviceInfo) override {}
    void ReloadOnlineDevices() override {}
    bool IsRunning() override { return false; }
    void UpdateSynchronousBeginTime(const _stDateTime& time, int terminalId) override;
    // One transaction for the group; a failure is reported (store/WriteFailures.h).
    void UpdateSynchronousBeginTimes(const std::vector<CLiveEvent*>& events) override;
    // Pages of a terminal that is not online are dropped.
    void OnSearchData(void* handle, int type, const char* data, int length) override;

private:
    COrvantisMngPlateformControl& m_control;
};

class CStorePersonnelServices : public IPersonnelServices {
public:
    void GetGroupList(std::vector<_stGroupItem>& groups) override;
    // Checked whole (plat::imaging::Check under the person pictures' limits) and kept as it came.
    const char* TakeReportedPicture(const std::string& bytes, std::string& kept) override;
    int SaveReportedPerson(const _stPersonItem& person, const _stPersonExtraItem& extra,
                           const std::string& picture) override;
};

// Splits one pulled page of type 18, 19 or 20 into its items: each record (with its pictures, pass
// picture first) to onRecord, each snapshot (with its picture) to onSnap. Every item's sizes are
// checked against the bytes left before they are used; a damaged tail is dropped and logged.
// Returns the number of bytes used (length when the page was whole).
size_t SplitSearchData(int type, const char* data, int length,
                       const std::function<void(const _stRecordItem&, const char* pictures)>& onRecord,
                       const std::function<void(const _stSnapItem&, const char* picture)>& onSnap);
