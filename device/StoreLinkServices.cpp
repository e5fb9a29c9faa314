// The store-backed share of the services the terminal link calls (see DeviceLinkServices.h).
#include <algorithm>
#include <cstring>

#include "attendance/db/VXAttendanceDB.h"
#include "device/DeviceLinkServices.h"
#include "platform/win/Log.h"
#include "store/Redundance.h"

namespace {

CDataBaseOperation* Db() { return CDataBaseOperation::GetInstance(); }

// Stores a punch for the record's person when a live person has its customize id.
void PunchIfKnown(IDeviceLinkServices& services, const _stRecordItem& record)
{
    const unsigned id = record.stPersonItem.dwCustomizeID;
    if (Db()->IsCustomizeIDExist(id) != 1) return;
    services.InsertPunch(std::to_string(id), store::DateTimeText(record.stCreateTime));
}

}  // namespace

void CStoreLinkServices::HomeDeviceStatus(int status, const _stDeviceInfo& device)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (status == 1) {
        m_online.push_back(device.hHandle);
    } else if (status == 0) {
        auto it = std::find(m_online.begin(), m_online.end(), device.hHandle);
        if (it != m_online.end()) m_online.erase(it);
    }
}

void CStoreLinkServices::HomePassRecord(const _stRecordItem&, void*, const char*)
{
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_passes;
}

int CStoreLinkServices::PassCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_passes;
}

int CStoreLinkServices::OnlineCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return int(m_online.size());
}

int CStoreLinkServices::SavePassRecord(const _stRecordItem& record, const char* picture, int deviceId, int withPicture)
{
    if (Db()->IsCustomizeIDExist(record.stPersonItem.dwCustomizeID) != 1) return 0;
    char picRef[blob::kRefSize] = {};
    const int size = int(record.dwImageSize1);
    if (withPicture && picture && size > 0 && CRedundance::AppendPicture(picture, picRef, blob::kRecordPicture, size) != 1)
        plat::Log("a pass record's picture (%d bytes) could not be stored", size);
    // The terminal's texts go to the store whole (a field converted in place would be cut).
    return Db()->InsertTerminalRecord(picRef, "", record, deviceId, withPicture);
}

void CStoreLinkServices::SaveSnapshot(const _stSnapItem& snap, const char* picture, int deviceId)
{
    char picRef[blob::kRefSize] = {};
    const int size = int(snap.dwImageSize);
    if (picture && size > 0 && CRedundance::AppendPicture(picture, picRef, blob::kSnapPicture, size) != 1)
        plat::Log("a snapshot picture (%d bytes) could not be stored", size);
    if (Db()->InsertSnapItem(snap, deviceId, picRef) != 1) plat::Log("a snapshot of terminal %d was not stored", deviceId);
}

int CStoreLinkServices::InsertPunch(const std::string& userId, const std::string& time)
{
    _stAttPunch punch;
    punch.USERID = userId;
    punch.TIME = time;
    return CVXAttendanceDB::GetInstance()->InsertAccMonitorLog(punch);
}

void CStoreLinkServices::SyncSearchData(void*, int deviceId, int type, const char* data, int length)
{
    if (!data || length <= 0 || deviceId == 0) return;
    const size_t total = size_t(length);
    size_t at = 0;
    // Every item's sizes are checked against the bytes left before they are used.
    while (at < total) {
        if (type == 18 || type == 19) {
            _stRecordItem record;
            if (total - at < sizeof record) break;
            std::memcpy(&record, data + at, sizeof record);
            const size_t pictures = size_t(record.dwImageSize1) + size_t(record.dwImageSize2);
            if (total - at - sizeof record < pictures) break;
            const char* picture = data + at + sizeof record;
            SavePassRecord(record, type == 19 ? picture : nullptr, deviceId, type == 19 ? 1 : 0);
            PunchIfKnown(*this, record);
            at += sizeof record + pictures;
        } else if (type == 20) {
            _stSnapItem snap;
            if (total - at < sizeof snap) break;
            std::memcpy(&snap, data + at, sizeof snap);
            if (total - at - sizeof snap < snap.dwImageSize) break;
            SaveSnapshot(snap, data + at + sizeof snap, deviceId);
            at += sizeof snap + snap.dwImageSize;
        } else {
            return;
        }
    }
    if (at != total) plat::Log("search data of type %d: %zu damaged bytes at the end were dropped", type, total - at);
}

void CStoreLinkServices::GetGroupList(std::vector<_stGroupItem>& groups)
{
    std::vector<_stGroupItem> rows;
    if (Db()->QueryGroupItems(rows) != 1) return;
    for (_stGroupItem& g : rows) CRedundance::TextFromUTF8(g.szGroupInfo);
    groups.insert(groups.end(), rows.begin(), rows.end());
}

int CStoreLinkServices::SaveReportedPerson(const _stPersonItem& person, const _stPersonExtraItem& extra,
                                           const std::string& picture)
{
    _stPersonItem p = person;
    _stPersonExtraItem e = extra;
    char picRef[blob::kRefSize] = {};
    if (!picture.empty() &&
        CRedundance::AppendPicture(picture.data(), picRef, blob::kPersonPicture, int(picture.size())) != 1)
        plat::Log("the photo of a person reported by a terminal could not be stored");
    CRedundance::PersonToUTF8(p, e);
    const int rc = Db()->InsertPersonItem(picRef, "", p, e);
    if (rc != 1) plat::Log("a person reported by a terminal (customize id %u) was not stored", person.dwCustomizeID);
    return rc;
}
