#pragma once
// Records exchanged with the terminal library. Every record that crosses the library is a packed
// little-endian byte layout whose size and key offsets are asserted below; texts are NUL-terminated
// CP936 ("ANSI") bytes in fixed fields and are never converted by the library. The platform may
// copy these structs as bytes (they are packed and asserted); the explicit field codec in
// OrvantisCodec.h is what the terminal simulator and the tests use to build and read them.
#include <cstddef>
#include <cstdint>

#include "platform/orvantis/DateTime.h"

#pragma pack(push, 1)

// ---- persons -------------------------------------------------------------------------------------

struct _stPersonItem {
    uint32_t dwID;            // platform row id, 0 for a person not stored yet
    int32_t dwPersonType;     // 0 white list, 1 black list
    char szName[32];
    int32_t dwGender;
    int32_t dwNation;
    int32_t dwCardType;
    char szIDCard[32];
    _stDate stBirthday;
    char szTelNum1[32];
    char szTelNum2[32];
    char szNative[32];
    char szAddress[72];
    char szNotes[64];         // department text as the terminals see it
    int32_t dwMjCardFrom;
    uint32_t dwMjCardNo;
    int32_t dwPicSize;        // bytes of the face picture travelling with the record
    int32_t bUserValidList;   // 0 staff, 1/2 validity window, 3 count-limited
    uint32_t dwCustomizeID;
    _stDateTime ValidBeginTime;
    _stDateTime ValidEndTime;
    _stDateTime stUpdateTime;
    int32_t bAllChannelEnable;
    int32_t dwChn;
    uint32_t dwEffectNumber;
    char szIdCardId[24];
    char szAccessId[24];
    char szWardenId[24];
    char szRoomInfo[24];
    uint8_t byRes0[8];
    char szRFIDCard[18];
    uint8_t dwRes1;           // "Pic check" flag
    uint8_t byRes2[13];
};

// ---- terminal description and the platform's terminal entry -------------------------------------

constexpr int kDeviceDescSize = 260;

// The 260-byte terminal description handed to the status callback. _stDeviceInfo embeds the same
// fields at the same relative offsets, right after the connection handle.
struct _stDeviceDesc {
    char szDeviceName[64];
    char szIPAddr[60];
    uint32_t dwPort;
    char szUserName[32];
    char szPassword[32];
    int32_t dwDeviceID;
    uint8_t nType;
    uint8_t nDatabaseType;
    uint8_t byRes[2];
    int32_t nAccessType;      // 0 none, 1 entrance, 2 exit (the platform's setting)
    uint8_t byRest[56];
};

#pragma pack(pop)

// One terminal as the platform holds it in memory (never sent on the wire). Copy the description
// in and out with OrvDescToInfo / OrvInfoToDesc (OrvantisCodec.h).
struct _stDeviceInfo {
    void* hHandle;            // connection handle of the status report while online; 0 from the store
    char szDeviceName[64];
    char szIPAddr[60];
    uint32_t dwPort;
    char szUserName[32];
    char szPassword[32];
    int32_t dwDeviceID;
    uint8_t nType;
    uint8_t nDatabaseType;
    uint8_t byRes[2];
    int32_t nAccessType;
    uint8_t byRest[56];
    char szBeginTime[32];     // synchronisation begin "%04d-%02d-%02d %02d:%02d:%02d", else empty
};

#pragma pack(push, 1)

// ---- events --------------------------------------------------------------------------------------

struct _stRecordItem {
    uint32_t dwID;            // not read from terminals; the store's decoder writes the row id here
    _stDateTime stCreateTime; // pass time
    float fSimilarity1;
    float fSimilarity2;
    int32_t dwStatus;         // 1 opened, 2 refused
    int32_t dwVerfyType;      // base code + 256 mask + 512 temperature
    _stPersonItem stPersonItem;
    uint32_t dwImageSize1;    // picture 1 (capture)
    uint32_t dwImageSize2;    // picture 2 (registered photo)
    int32_t dwTemperature;    // temperature word
    uint8_t byRes[24];
};

struct _stSnapItem {
    uint32_t dwID;
    _stDateTime stCreateTime;
    int32_t dwImageType;
    uint32_t dwImageSize;
    uint32_t FacePictureType;
    int32_t dwTemperature;
    uint8_t byRes[36];
};

constexpr int kEventPass = 0;
constexpr int kEventSnap = 1;
constexpr int kDeviceEventSize = 580;

// Argument of DeviceEventCallback: always a 580-byte buffer; a snapshot fills the first 4 + 64.
struct _stDeviceEvent {
    int32_t dwEventType;      // 0 pass record, 1 snapshot, other values ignored
    union {
        _stRecordItem stRecord;
        _stSnapItem stSnap;
        uint8_t byData[576];
    };
};

// ---- stored-data search --------------------------------------------------------------------------

struct _stSearchAllCond {
    int32_t nType;            // 0 persons, 18 records, 19 records with pictures, 20 snapshots
    _stDateTime stBeginTime;
    _stDateTime stEndTime;
    uint32_t dwRes1;
    int32_t nSearchFlag;      // 2 for the person pull, 0 from the synchronisation page
    uint8_t byRes2[32];
    int32_t nParam60;         // always 2
    uint32_t dwRes3;
    int32_t nParam68;         // always 200
    uint8_t byRes4[184];
};

struct _stSearchAllResult {
    uint32_t dwSearchID;
    uint32_t dwSearchWord;
    int32_t nCount;
    uint8_t byRes[20];
};

struct _stReadDataItemReq {
    uint32_t dwSearchID;
    uint32_t dwSearchWord;
    uint32_t dwFirstIndex;
    uint32_t dwCount;
    uint8_t byRes[16];
};

// Page limits of ORVANTIS_ReadDataItem by search type.
constexpr int kPageLimitPersons = 10;   // type 0
constexpr int kPageLimitRecords = 5120; // type 18
constexpr int kPageLimitRecordsWithPictures = 8;  // type 19
constexpr int kPageLimitSnaps = 10;     // type 20

// ---- recorded video ------------------------------------------------------------------------------

struct _stRecFileQuery {
    uint32_t dwRes0;
    uint32_t dwRes1;
    _stDateTime stBeginTime;
    _stDateTime stEndTime;
    uint8_t byRes[8];
};

struct _stRecFileItem {
    uint32_t dwRes0;
    uint16_t wYear;
    uint8_t byMonth;
    uint8_t byDay;
    uint8_t byMap[720];       // 24 hours x 30 two-minute slots; byte 30 h + s
    uint8_t byRes[24];
};

struct _stPlayBackRequest {
    uint32_t dwRes0;
    uint32_t dwRes1;
    uint32_t dwValue;         // 6021
    uint32_t dwRes2;
    _stDateTime stBeginTime;
    _stDateTime stEndTime;
    uint8_t byRes[32];
};

// Header of one block of stream data; the payload follows it.
struct _stStreamBlock {
    uint16_t wFlags;          // recorded video: 0
    uint8_t byMarker;         // recorded video: 1
    uint8_t byKind;           // recorded video: 11, 13, 14 are played
    uint32_t dwLength;        // payload bytes
    uint32_t dwRes;
};

// ---- parameter blocks (ORVANTIS_GetServerConfig / ORVANTIS_SetServerConfig) ---------------------

struct _stVerifyParam {
    int32_t dwListThreshold;     // 50..100
    int32_t dwIDThreshold;       // 50..100
    int32_t dwDoorMode;          // 1..4, 21..27, 0 none
    int32_t dwWiegandProtocol;   // 0..3
    uint32_t dwPublicCard;
    uint32_t dwCardRangeStart;
    uint32_t dwCardRangeEnd;
    int32_t dwControlInterface;  // 0..2
    int32_t dwOpenAction;        // 0..1
    int32_t dwOpenDuration;      // ms
    int32_t dwOpeningMode;       // 0..2
    int32_t dwResetTime;         // 1..10 s
    int32_t dwWiegandByteOrder;  // 0..1
    uint8_t byRes0[4];
    int8_t cChecks;              // 2/4/6 (mode 27: 3/5/7)
    uint8_t byRes1[71];
};

struct _stSoundParam {
    int32_t dwSuccessSound;
    int32_t dwFailedSound;
    int32_t dwVolume;            // 1..100
    int32_t dwSuccessTips;
    int32_t dwFailedTips;
    int32_t dwUnregisteredTips;
    int32_t dwPictureAfterSuccess;  // 0 snap, 1 registration
    uint32_t dwDisplayBits;      // bit 0 title, 1 version, 2 date, 3 time
    int32_t dwRemoteSound;
    uint8_t byRes0[8];
    int32_t dwIPHide;
    uint8_t byRes1;
    uint8_t byICHide;
    uint8_t byRes2[14];
};

struct _stDeviceSystemParam {
    int32_t dwLanguage;          // 0..3
    int32_t dwRecordSwitch;
    int32_t dwIDReadingType;     // 0..2
    uint8_t byRes0[4];
    double dbHumanThreshold;     // 1.0..100.0
    int32_t dwHumanFrames;       // 0..200
    uint8_t byRes1[16];
    int32_t dwLedMode;           // 0..5
    uint32_t dwDaySwitch;        // seconds since midnight
    uint32_t dwNightSwitch;
    int32_t dwLedBrightness;     // 1..100
    uint8_t byRes2[8];
    int32_t dwFaceFrame;
    uint8_t byRes3[8];
    int32_t dwScreenType;        // 0..1
    int32_t dwScreenOffDelay;    // 10..600 s
    int32_t dwLightOffDelay;
    int32_t dwHumanDetectMode;   // 0..2
    uint32_t dwHumanDetectStart;
    uint32_t dwHumanDetectEnd;
    int32_t dwHelmetCheck;
    uint8_t byRes4[20];
};

struct _stAutoMaintainParam {
    int32_t dwRebootDay;         // 0 never, 1 daily, 2 Monday .. 8 Sunday
    int32_t dwRebootHour;        // 0..23
    uint8_t byRes[40];           // a set sends only the first 40 bytes of the block
};

struct _stUserParam {
    char szUserName[32];
    uint8_t byRes0[36];
    char szPassword[64];
    uint8_t byRes1[28];
};

struct _stNetParam {
    char szDeviceName[64];
    char szIPAddr[64];
    char szNetMask[32];
    char szGateway[36];
    int32_t dwWebPort;
    int32_t dwDeviceID;
    char szVersion[64];
    char szDNS1[32];
    char szDNS2[32];
    int32_t dwbDHCP;
    uint8_t byRes[48];
};

struct _stNtpParam {
    int32_t dwbNtpEnable;
    char szNtpServer[64];
    int32_t dwNtpPort;
    int32_t nTimeZone;           // seconds east of UTC
    uint32_t dwInterval;         // hours
    uint8_t byRes[48];
};

struct _stCenterParam {
    int32_t dwbEnable;
    char szServerIP[64];
    int32_t dwPort;
    char szUserName[32];
    char szPassword[32];
    int32_t dwbUploadSnap;
    int32_t dwbUploadVerify;
    uint8_t byRes[112];
};

// One byte per group, 1 = restore.
struct _stFactoryDefaultParam {
    uint8_t byGroup[40];
};

#pragma pack(pop)

// Groups of _stFactoryDefaultParam by byte index.
enum FactoryDefaultGroup {
    FD_OPEN_CONDITION = 0,
    FD_NOTIFY_SOUND = 1,
    FD_TITLE_AND_IP = 2,
    FD_CENTER_CONNECTION = 3,
    FD_CAPTURE_LOG = 4,
    FD_LOG = 5,
    FD_LIST_REGISTRATION_LOG = 6,
    FD_CONTROL_LOG = 7,
    FD_MAINTENANCE_TIME = 8,
    FD_SYSTEM_PARAMS = 9,
    FD_HTTP_SUBSCRIPTION = 13,
    FD_RTST = 14,
    FD_VIDEO_PARAMS = 15,
};

// Command codes of ORVANTIS_GetServerConfig / ORVANTIS_SetServerConfig.
enum ServerConfigCommand {
    SCC_SHUTDOWN = 4,
    SCC_GET_SYSTEM_PARAM = 5,
    SCC_SET_SYSTEM_PARAM = 6,
    SCC_GET_AUTO_MAINTAIN = 8,
    SCC_SET_AUTO_MAINTAIN = 9,
    SCC_GET_VERIFY_PARAM = 16,
    SCC_SET_VERIFY_PARAM = 17,
    SCC_GET_SOUND_PARAM = 18,
    SCC_SET_SOUND_PARAM = 19,
    SCC_GET_USER_PARAM = 20,
    SCC_SET_USER_PARAM = 21,
    SCC_GET_NET_PARAM = 22,
    SCC_SET_NET_PARAM = 23,
    SCC_GET_NTP_PARAM = 24,
    SCC_SET_NTP_PARAM = 25,
    SCC_GET_TIME = 26,
    SCC_SET_TIME = 27,
    SCC_GET_CENTER_PARAM = 28,
    SCC_SET_CENTER_PARAM = 29,
    SCC_FACTORY_DEFAULT = 30,
    SCC_REBOOT = 31,
};

// Block size of a command code: the size to pass with a get (capacity) or set. -1 for a code that
// is not a command. Set 21 sends the size get 20 returned (160 from our terminals).
constexpr int ServerConfigBlockSize(int command)
{
    switch (command) {
    case SCC_SHUTDOWN: case SCC_REBOOT: return 0;
    case SCC_GET_SYSTEM_PARAM: case SCC_SET_SYSTEM_PARAM: return 128;
    case SCC_GET_AUTO_MAINTAIN: return 48;
    case SCC_SET_AUTO_MAINTAIN: return 40;
    case SCC_GET_VERIFY_PARAM: case SCC_SET_VERIFY_PARAM: return 128;
    case SCC_GET_SOUND_PARAM: case SCC_SET_SOUND_PARAM: return 64;
    case SCC_GET_USER_PARAM: case SCC_SET_USER_PARAM: return 160;
    case SCC_GET_NET_PARAM: case SCC_SET_NET_PARAM: return 384;
    case SCC_GET_NTP_PARAM: case SCC_SET_NTP_PARAM: return 128;
    case SCC_GET_TIME: case SCC_SET_TIME: return 8;
    case SCC_GET_CENTER_PARAM: case SCC_SET_CENTER_PARAM: return 256;
    case SCC_FACTORY_DEFAULT: return 40;
    default: return -1;
    }
}

// Result codes of the library calls and of the terminals.
enum OrvantisResult {
    ORV_OK = 1,
    ORV_ERROR = 2,
    ORV_NO_FACE = 9,
    ORV_IMPORTING = 11,
    ORV_PERSON_MAX = 12,
    ORV_CUSTOMER_ID_EXIST = 16,
    ORV_FACE_EXIST = 33,
    ORV_WG_CARD_EXIST = 34,
    ORV_IC_CARD_EXIST = 35,
    ORV_BREAK_LINK = 84,
    ORV_RECV_DATA_ERROR = 85,
    ORV_UPGRADE_FILE_LENGTH = 100,
    ORV_UPGRADE_SUCCESS = 103,
    ORV_CONNECT_ERROR = 105,
    ORV_USER_PASSWORD_ERROR = 106,
    ORV_UPGRADE_FILE_PATH = 108,
    ORV_UPGRADE_IN_PROGRESS = 109,
    ORV_TIMEOUT = 500,
    ORV_UPGRADE_REFUSED = 502,
};

// What the platform made of an event; sent back to its terminal as the confirmation.
enum OrvantisEventAnswer {
    ORV_EVENT_NOT_ONLINE = 0,  // the connection is not an online terminal
    ORV_EVENT_STORED = 1,      // durably stored: the terminal may forget it
    ORV_EVENT_NOT_STORED = 2,  // not stored: the terminal keeps it and sends it again later
    ORV_EVENT_LATER = -2,      // from the callback only: the answer follows by ORVANTIS_ext_ConfirmEvent
};

// Why the library ended a terminal's connection, told with its offline report (ORVANTIS_ext_OfflineCause).
enum OrvantisOfflineCause {
    ORV_OFFLINE_NO_CAUSE = 0,    // the terminal, the platform or the link's stop ended it, or the link broke
    ORV_OFFLINE_FRAME_SLOW = 1,  // a frame came so slowly, while another frame waited for room, that it was cut
    ORV_OFFLINE_FRAME_LATE = 2,  // a frame did not come whole within the frame deadline (frame_ms)
};

// ---- platform-only records -----------------------------------------------------------------------

// One terminal found by LAN discovery.
struct _stDiscoveryItem {
    char szName[64];
    char szIPAddr[32];
    char szMac[32];           // "%02X-%02X-%02X-%02X-%02X-%02X"
    int nPushResult;          // 0 until a centre push ran, then the write's result
    int nIndex;               // entries in the list when this one was added
};

// ---- size and offset checks ----------------------------------------------------------------------

static_assert(sizeof(_stDate) == 4);
static_assert(sizeof(_stDateTime) == 8 && offsetof(_stDateTime, byHour) == 5);
static_assert(sizeof(_stPersonItem) == 512);
static_assert(offsetof(_stPersonItem, szIDCard) == 52 && offsetof(_stPersonItem, stBirthday) == 84);
static_assert(offsetof(_stPersonItem, szAddress) == 184 && offsetof(_stPersonItem, szNotes) == 256);
static_assert(offsetof(_stPersonItem, dwPicSize) == 328 && offsetof(_stPersonItem, dwCustomizeID) == 336);
static_assert(offsetof(_stPersonItem, ValidBeginTime) == 340 && offsetof(_stPersonItem, stUpdateTime) == 356);
static_assert(offsetof(_stPersonItem, dwEffectNumber) == 372 && offsetof(_stPersonItem, szRoomInfo) == 448);
static_assert(offsetof(_stPersonItem, szRFIDCard) == 480 && offsetof(_stPersonItem, dwRes1) == 498);
static_assert(sizeof(_stDeviceDesc) == kDeviceDescSize);
static_assert(offsetof(_stDeviceDesc, dwPort) == 124 && offsetof(_stDeviceDesc, dwDeviceID) == 192);
static_assert(offsetof(_stDeviceDesc, nType) == 196 && offsetof(_stDeviceDesc, nAccessType) == 200);
static_assert(offsetof(_stDeviceInfo, byRest) + 56 - offsetof(_stDeviceInfo, szDeviceName) == kDeviceDescSize);
static_assert(offsetof(_stDeviceInfo, dwDeviceID) - offsetof(_stDeviceInfo, szDeviceName) == 192);
static_assert(sizeof(_stRecordItem) == 576);
static_assert(offsetof(_stRecordItem, stPersonItem) == 28 && offsetof(_stRecordItem, dwImageSize1) == 540);
static_assert(offsetof(_stRecordItem, dwTemperature) == 548);
static_assert(sizeof(_stSnapItem) == 64 && offsetof(_stSnapItem, dwImageSize) == 16);
static_assert(offsetof(_stSnapItem, dwTemperature) == 24);
static_assert(sizeof(_stDeviceEvent) == kDeviceEventSize);
static_assert(sizeof(_stSearchAllCond) == 256 && offsetof(_stSearchAllCond, nSearchFlag) == 24);
static_assert(offsetof(_stSearchAllCond, nParam60) == 60 && offsetof(_stSearchAllCond, nParam68) == 68);
static_assert(sizeof(_stSearchAllResult) == 32 && sizeof(_stReadDataItemReq) == 32);
static_assert(sizeof(_stRecFileQuery) == 32 && offsetof(_stRecFileQuery, stEndTime) == 16);
static_assert(sizeof(_stRecFileItem) == 752 && offsetof(_stRecFileItem, byMap) == 8);
static_assert(sizeof(_stPlayBackRequest) == 64 && offsetof(_stPlayBackRequest, stBeginTime) == 16);
static_assert(sizeof(_stStreamBlock) == 12);
static_assert(sizeof(_stVerifyParam) == 128 && offsetof(_stVerifyParam, cChecks) == 56);
static_assert(sizeof(_stSoundParam) == 64 && offsetof(_stSoundParam, dwIPHide) == 44);
static_assert(offsetof(_stSoundParam, byICHide) == 49);
static_assert(sizeof(_stDeviceSystemParam) == 128 && offsetof(_stDeviceSystemParam, dbHumanThreshold) == 16);
static_assert(offsetof(_stDeviceSystemParam, dwLedMode) == 44 && offsetof(_stDeviceSystemParam, dwFaceFrame) == 68);
static_assert(offsetof(_stDeviceSystemParam, dwScreenType) == 80 && offsetof(_stDeviceSystemParam, dwHelmetCheck) == 104);
static_assert(sizeof(_stAutoMaintainParam) == 48);
static_assert(sizeof(_stUserParam) == 160 && offsetof(_stUserParam, szPassword) == 68);
static_assert(sizeof(_stNetParam) == 384 && offsetof(_stNetParam, szGateway) == 160);
static_assert(offsetof(_stNetParam, dwWebPort) == 196 && offsetof(_stNetParam, szDNS1) == 268);
static_assert(offsetof(_stNetParam, dwbDHCP) == 332);
static_assert(sizeof(_stNtpParam) == 128 && offsetof(_stNtpParam, nTimeZone) == 72);
static_assert(sizeof(_stCenterParam) == 256 && offsetof(_stCenterParam, dwbUploadVerify) == 140);
static_assert(sizeof(_stFactoryDefaultParam) == 40);
