#pragma once
// What the terminal link needs of the subsystems above it: the home page, the record, snapshot, live
// video and playback controllers, synchronisation and the system log, personnel and attendance.
//
// The main controller calls these on the terminal library's threads (and on its own workers) with
// copies of its entries, never while it holds its own lock. The subsystems install their
// implementation with COrvantisMngPlateformControl::SetServices; until then CStoreLinkServices does
// the part that keeps data: records, snapshots, reported persons and punches reach the store and the
// attendance database, and nothing that arrives is dropped.
#include <mutex>
#include <string>
#include <vector>

#include "platform/orvantis/OrvantisTypes.h"
#include "store/DataBaseOperation.h"
#include "store/SearchCondition.h"

class IDeviceLinkServices {
public:
    virtual ~IDeviceLinkServices() = default;

    // An accepted status report (1 online, 0 offline) for the home page, live video, playback and
    // synchronisation, in this order (the centre-link controller is told between the first two).
    virtual void HomeDeviceStatus(int status, const _stDeviceInfo& device) = 0;
    virtual void VideoDeviceStatus(int status, const _stDeviceInfo& device) = 0;
    virtual void PlaybackDeviceStatus(int status, const _stDeviceInfo& device) = 0;
    virtual void SyncDeviceStatus(int status, const _stDeviceInfo& device) = 0;

    // A terminal first seen: the record, visitor-record, snapshot and log controllers' AddDevice.
    virtual void DeviceAdded(const _stDeviceInfo& device) = 0;
    // A terminal's name changed: the terminal-list refresh callbacks of those four controllers.
    virtual void DeviceNamesChanged() = 0;
    // A terminal was added or renamed or moved: the entrance and exit controller reloads its list.
    virtual void AccessReloadDevices() = 0;
    // An online terminal's name or address was edited: home page and synchronisation reload their lists.
    virtual void OnlineDevicesEdited() = 0;

    // Live pass record (texts ANSI): home-page handling, then the store (1/2 stored, 0 no known person).
    virtual void HomePassRecord(const _stRecordItem& record, void* handle, const char* picture) = 0;
    virtual int SavePassRecord(const _stRecordItem& record, const char* picture, int deviceId, int withPicture) = 0;
    virtual void SaveSnapshot(const _stSnapItem& snap, const char* picture, int deviceId) = 0;
    // One attendance punch: user id (customize id in decimal) and "%04d-%02d-%02d %02d:%02d:%02d".
    virtual int InsertPunch(const std::string& userId, const std::string& time) = 0;

    // Synchronisation: running (event times then leave the watermark alone); pulled pages 18/19/20 of
    // the terminal with that id (0 when the handle is not online).
    virtual bool IsSynchronising() = 0;
    virtual void SyncSearchData(void* handle, int deviceId, int type, const char* data, int length) = 0;

    // Personnel: the departments (texts ANSI), and the save of a person reported by a terminal
    // (platform only, no terminal written, no result shown). Called by one worker, one at a time.
    virtual void GetGroupList(std::vector<_stGroupItem>& groups) = 0;
    virtual int SaveReportedPerson(const _stPersonItem& person, const _stPersonExtraItem& extra,
                                   const std::string& picture) = 0;
};

// The store-backed services: records and snapshots with their pictures in the blob store, punches
// in the attendance database, reported persons in the person table; the home page's share is a
// count of the passes and the list of online terminals; page refreshes are no-ops.
class CStoreLinkServices : public IDeviceLinkServices {
public:
    void HomeDeviceStatus(int status, const _stDeviceInfo& device) override;
    void VideoDeviceStatus(int, const _stDeviceInfo&) override {}
    void PlaybackDeviceStatus(int, const _stDeviceInfo&) override {}
    void SyncDeviceStatus(int, const _stDeviceInfo&) override {}
    void DeviceAdded(const _stDeviceInfo&) override {}
    void DeviceNamesChanged() override {}
    void AccessReloadDevices() override {}
    void OnlineDevicesEdited() override {}

    void HomePassRecord(const _stRecordItem& record, void* handle, const char* picture) override;
    int SavePassRecord(const _stRecordItem& record, const char* picture, int deviceId, int withPicture) override;
    void SaveSnapshot(const _stSnapItem& snap, const char* picture, int deviceId) override;
    int InsertPunch(const std::string& userId, const std::string& time) override;

    bool IsSynchronising() override { return false; }
    void SyncSearchData(void* handle, int deviceId, int type, const char* data, int length) override;

    void GetGroupList(std::vector<_stGroupItem>& groups) override;
    int SaveReportedPerson(const _stPersonItem& person, const _stPersonExtraItem& extra,
                           const std::string& picture) override;

    // The home page's counts of this run.
    int PassCount() const;
    int OnlineCount() const;

private:
    mutable std::mutex m_lock;
    int m_passes = 0;
    std::vector<void*> m_online;  // handles, in report order
};
