/*
 * Turns records into bytes and back by walking each record's field list with a small visitor
 * object. Encode, Decode and WireSize each create a visitor and call it on the record; the visitor
 * hands the record to its Io overload, which calls the visitor back once per field, and a nested
 * record goes round the same loop. The only state is the visitor's running offset, so the order of
 * the calls in Io is the order on the wire. No length is checked here: the caller must supply
 * buffers of at least WireSize bytes. The helpers at the end copy between the terminal description
 * and the platform's entry and build event buffers.
 */
#pragma once
// Explicit little-endian codec of the library's records: each record lists its fields once (Io
// below) and the same list drives encoding and decoding, so the wire form never depends on the
// host's layout. Encode writes exactly WireSize<T>() bytes; Decode reads as many.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/orvantis/LittleEndian.h"
#include "platform/orvantis/OrvantisTypes.h"

namespace orv::codec {

// Each overload writes at the current offset and then moves it by the field's wire width. A new
// scalar field type needs an overload here and in Reader; without one the call falls to the record
// template, finds no Io for it and does not compile.
class Writer {
public:
    explicit Writer(uint8_t* out) : p_(out) {}
    void operator()(const uint8_t& v) { p_[off_++] = v; }
    void operator()(const int8_t& v) { p_[off_++] = uint8_t(v); }
    void operator()(const uint16_t& v) { le::Put16(p_ + off_, v), off_ += 2; }
    void operator()(const uint32_t& v) { le::Put32(p_ + off_, v), off_ += 4; }
    void operator()(const int32_t& v) { le::Put32(p_ + off_, uint32_t(v)), off_ += 4; }
    void operator()(const float& v) { le::PutF32(p_ + off_, v), off_ += 4; }
    void operator()(const double& v) { le::PutF64(p_ + off_, v), off_ += 8; }
    template <size_t N> void operator()(const char (&a)[N]) { std::memcpy(p_ + off_, a, N), off_ += N; }
    template <size_t N> void operator()(const uint8_t (&a)[N]) { std::memcpy(p_ + off_, a, N), off_ += N; }
    // Taken for nested records only, since the scalar and byte-array overloads match better. Io is
    // declared further down and is found through the visitor's namespace, so new field lists
    // belong in orv::codec. The const_cast lets one list serve Reader too, which needs writable
    // fields; the overloads above only read them.
    template <class T> void operator()(const T& v) { Io(*this, const_cast<T&>(v)); }
    size_t Offset() const { return off_; }

private:
    uint8_t* p_;
    size_t off_ = 0;
};

// Must mirror Writer's overloads width for width, or every field after the differing one is read
// from the wrong offset. Texts are copied whole, and no terminator is added if the sender left it
// out.
class Reader {
public:
    explicit Reader(const uint8_t* in) : p_(in) {}
    void operator()(uint8_t& v) { v = p_[off_++]; }
    void operator()(int8_t& v) { v = int8_t(p_[off_++]); }
    void operator()(uint16_t& v) { v = le::Get16(p_ + off_), off_ += 2; }
    void operator()(uint32_t& v) { v = le::Get32(p_ + off_), off_ += 4; }
    void operator()(int32_t& v) { v = le::GetI32(p_ + off_), off_ += 4; }
    void operator()(float& v) { v = le::GetF32(p_ + off_), off_ += 4; }
    void operator()(double& v) { v = le::GetF64(p_ + off_), off_ += 8; }
    template <size_t N> void operator()(char (&a)[N]) { std::memcpy(a, p_ + off_, N), off_ += N; }
    template <size_t N> void operator()(uint8_t (&a)[N]) { std::memcpy(a, p_ + off_, N), off_ += N; }
    template <class T> void operator()(T& v) { Io(*this, v); }
    size_t Offset() const { return off_; }

private:
    const uint8_t* p_;
    size_t off_ = 0;
};

// A counter with the interface of Writer, used for WireSize.
class Sizer {
public:
    template <class T> void operator()(const T& v)
    {
        // Scalars and arrays count as their own size, which is what Writer emits for them; a
        // record is counted through its list, so padding the host might add is not included.
        if constexpr (std::is_arithmetic_v<T>) off_ += sizeof(T);
        else if constexpr (std::is_array_v<T>) off_ += sizeof(T);
        else Io(*this, const_cast<T&>(v));
    }
    size_t Offset() const { return off_; }

private:
    size_t off_ = 0;
};

// The comma operator evaluates left to right, which is what fixes the byte order of every list
// below.
template <class IO> void Io(IO& f, _stDate& v) { f(v.wYear), f(v.byMonth), f(v.byDay); }
template <class IO> void Io(IO& f, _stDateTime& v)
{
    f(v.wYear), f(v.byMonth), f(v.byDay), f(v.byWeek), f(v.byHour), f(v.byMinute), f(v.bySecond);
}
// A field added to the struct must also be added here at the same position: one left out is
// neither sent nor read, and all later offsets shift. The reserved fields are listed for that
// reason, as they hold the later fields in place.
template <class IO> void Io(IO& f, _stPersonItem& v)
{
    f(v.dwID), f(v.dwPersonType), f(v.szName), f(v.dwGender), f(v.dwNation), f(v.dwCardType);
    f(v.szIDCard), f(v.stBirthday), f(v.szTelNum1), f(v.szTelNum2), f(v.szNative), f(v.szAddress);
    f(v.szNotes), f(v.dwMjCardFrom), f(v.dwMjCardNo), f(v.dwPicSize), f(v.bUserValidList);
    f(v.dwCustomizeID), f(v.ValidBeginTime), f(v.ValidEndTime), f(v.stUpdateTime);
    f(v.bAllChannelEnable), f(v.dwChn), f(v.dwEffectNumber), f(v.szIdCardId), f(v.szAccessId);
    f(v.szWardenId), f(v.szRoomInfo), f(v.byRes0), f(v.szRFIDCard), f(v.dwRes1), f(v.byRes2);
}
template <class IO> void Io(IO& f, _stDeviceDesc& v)
{
    f(v.szDeviceName), f(v.szIPAddr), f(v.dwPort), f(v.szUserName), f(v.szPassword);
    f(v.dwDeviceID), f(v.nType), f(v.nDatabaseType), f(v.byRes), f(v.nAccessType), f(v.byRest);
}
// The nested person takes 512 bytes, starting at 4 + 8 + 4 * 4 = 28, so dwImageSize1 lands at 540.
template <class IO> void Io(IO& f, _stRecordItem& v)
{
    f(v.dwID), f(v.stCreateTime), f(v.fSimilarity1), f(v.fSimilarity2), f(v.dwStatus);
    f(v.dwVerfyType), f(v.stPersonItem), f(v.dwImageSize1), f(v.dwImageSize2), f(v.dwTemperature);
    f(v.byRes);
}
template <class IO> void Io(IO& f, _stSnapItem& v)
{
    f(v.dwID), f(v.stCreateTime), f(v.dwImageType), f(v.dwImageSize), f(v.FacePictureType);
    f(v.dwTemperature), f(v.byRes);
}
// byRes2 starts at 28 and its 32 bytes bring nParam60 to offset 60.
template <class IO> void Io(IO& f, _stSearchAllCond& v)
{
    f(v.nType), f(v.stBeginTime), f(v.stEndTime), f(v.dwRes1), f(v.nSearchFlag), f(v.byRes2);
    f(v.nParam60), f(v.dwRes3), f(v.nParam68), f(v.byRes4);
}
template <class IO> void Io(IO& f, _stSearchAllResult& v) { f(v.dwSearchID), f(v.dwSearchWord), f(v.nCount), f(v.byRes); }
template <class IO> void Io(IO& f, _stReadDataItemReq& v)
{
    f(v.dwSearchID), f(v.dwSearchWord), f(v.dwFirstIndex), f(v.dwCount), f(v.byRes);
}
template <class IO> void Io(IO& f, _stRecFileQuery& v)
{
    f(v.dwRes0), f(v.dwRes1), f(v.stBeginTime), f(v.stEndTime), f(v.byRes);
}
template <class IO> void Io(IO& f, _stRecFileItem& v)
{
    f(v.dwRes0), f(v.wYear), f(v.byMonth), f(v.byDay), f(v.byMap), f(v.byRes);
}
template <class IO> void Io(IO& f, _stPlayBackRequest& v)
{
    f(v.dwRes0), f(v.dwRes1), f(v.dwValue), f(v.dwRes2), f(v.stBeginTime), f(v.stEndTime), f(v.byRes);
}
// Covers the 12-byte header only; the payload of dwLength bytes that follows is left to the
// caller.
template <class IO> void Io(IO& f, _stStreamBlock& v) { f(v.wFlags), f(v.byMarker), f(v.byKind), f(v.dwLength), f(v.dwRes); }
template <class IO> void Io(IO& f, _stVerifyParam& v)
{
    f(v.dwListThreshold), f(v.dwIDThreshold), f(v.dwDoorMode), f(v.dwWiegandProtocol), f(v.dwPublicCard);
    f(v.dwCardRangeStart), f(v.dwCardRangeEnd), f(v.dwControlInterface), f(v.dwOpenAction);
    f(v.dwOpenDuration), f(v.dwOpeningMode), f(v.dwResetTime), f(v.dwWiegandByteOrder), f(v.byRes0);
    f(v.cChecks), f(v.byRes1);
}
template <class IO> void Io(IO& f, _stSoundParam& v)
{
    f(v.dwSuccessSound), f(v.dwFailedSound), f(v.dwVolume), f(v.dwSuccessTips), f(v.dwFailedTips);
    f(v.dwUnregisteredTips), f(v.dwPictureAfterSuccess), f(v.dwDisplayBits), f(v.dwRemoteSound);
    f(v.byRes0), f(v.dwIPHide), f(v.byRes1), f(v.byICHide), f(v.byRes2);
}
// The three ints and byRes0 take 16 bytes, which puts the 8-byte double at offset 16.
template <class IO> void Io(IO& f, _stDeviceSystemParam& v)
{
    f(v.dwLanguage), f(v.dwRecordSwitch), f(v.dwIDReadingType), f(v.byRes0), f(v.dbHumanThreshold);
    f(v.dwHumanFrames), f(v.byRes1), f(v.dwLedMode), f(v.dwDaySwitch), f(v.dwNightSwitch);
    f(v.dwLedBrightness), f(v.byRes2), f(v.dwFaceFrame), f(v.byRes3), f(v.dwScreenType);
    f(v.dwScreenOffDelay), f(v.dwLightOffDelay), f(v.dwHumanDetectMode), f(v.dwHumanDetectStart);
    f(v.dwHumanDetectEnd), f(v.dwHelmetCheck), f(v.byRes4);
}
// Comes to 4 + 4 + 40 = 48 bytes for a set too, although the set's block size is 40, so a buffer
// given to Encode or Decode must hold 48.
template <class IO> void Io(IO& f, _stAutoMaintainParam& v) { f(v.dwRebootDay), f(v.dwRebootHour), f(v.byRes); }
template <class IO> void Io(IO& f, _stUserParam& v) { f(v.szUserName), f(v.byRes0), f(v.szPassword), f(v.byRes1); }
template <class IO> void Io(IO& f, _stNetParam& v)
{
    f(v.szDeviceName), f(v.szIPAddr), f(v.szNetMask), f(v.szGateway), f(v.dwWebPort), f(v.dwDeviceID);
    f(v.szVersion), f(v.szDNS1), f(v.szDNS2), f(v.dwbDHCP), f(v.byRes);
}
template <class IO> void Io(IO& f, _stNtpParam& v)
{
    f(v.dwbNtpEnable), f(v.szNtpServer), f(v.dwNtpPort), f(v.nTimeZone), f(v.dwInterval), f(v.byRes);
}
template <class IO> void Io(IO& f, _stCenterParam& v)
{
    f(v.dwbEnable), f(v.szServerIP), f(v.dwPort), f(v.szUserName), f(v.szPassword), f(v.dwbUploadSnap);
    f(v.dwbUploadVerify), f(v.byRes);
}
template <class IO> void Io(IO& f, _stFactoryDefaultParam& v) { f(v.byGroup); }

// Number of bytes a record takes on the wire (equal to sizeof for every packed record).
template <class T> size_t WireSize()
{
    Sizer s;
    // The values do not matter, as every field has a fixed width; the object only gives Sizer
    // something to walk.
    T v{};
    s(v);
    return s.Offset();
}

// The caller provides WireSize<T>() writable bytes at `out`; the overload below allocates them
// itself.
template <class T> void Encode(const T& v, uint8_t* out)
{
    Writer w(out);
    w(v);
}
template <class T> std::vector<uint8_t> Encode(const T& v)
{
    std::vector<uint8_t> out(WireSize<T>());
    Encode(v, out.data());
    return out;
}
// The caller guarantees WireSize<T>() readable bytes at `in`.
template <class T> T Decode(const uint8_t* in)
{
    T v{};
    Reader r(in);
    r(v);
    return v;
}
// Lets a char buffer, such as the data of a library callback, be decoded without a cast; the same
// length rule applies.
template <class T> T Decode(const void* in) { return Decode<T>(static_cast<const uint8_t*>(in)); }

// The description's fields into a platform entry (handle and begin time untouched) and back.
inline void DescToInfo(const uint8_t* desc, _stDeviceInfo& info)
{
    // Reads 260 bytes at `desc`, whatever the texts' lengths.
    _stDeviceDesc d = Decode<_stDeviceDesc>(desc);
    std::memcpy(info.szDeviceName, d.szDeviceName, 64);
    std::memcpy(info.szIPAddr, d.szIPAddr, 60);
    info.dwPort = d.dwPort;
    std::memcpy(info.szUserName, d.szUserName, 32);
    std::memcpy(info.szPassword, d.szPassword, 32);
    info.dwDeviceID = d.dwDeviceID;
    info.nType = d.nType;
    info.nDatabaseType = d.nDatabaseType;
    std::memcpy(info.byRes, d.byRes, 2);
    info.nAccessType = d.nAccessType;
    std::memcpy(info.byRest, d.byRest, 56);
}
// Writes 260 bytes at `desc`. The handle and szBeginTime have no place in the description and are
// left out.
inline void InfoToDesc(const _stDeviceInfo& info, uint8_t* desc)
{
    _stDeviceDesc d{};
    std::memcpy(d.szDeviceName, info.szDeviceName, 64);
    std::memcpy(d.szIPAddr, info.szIPAddr, 60);
    d.dwPort = info.dwPort;
    std::memcpy(d.szUserName, info.szUserName, 32);
    std::memcpy(d.szPassword, info.szPassword, 32);
    d.dwDeviceID = info.dwDeviceID;
    d.nType = info.nType;
    d.nDatabaseType = info.nDatabaseType;
    std::memcpy(d.byRes, info.byRes, 2);
    d.nAccessType = info.nAccessType;
    std::memcpy(d.byRest, info.byRest, 56);
    Encode(d, desc);
}

// A 580-byte event buffer: type, then the record (pass) or the snapshot header followed by zeros.
inline std::vector<uint8_t> EncodeEvent(int type, const _stRecordItem* rec, const _stSnapItem* snap)
{
    // Zero-filling matters for a snapshot: it covers 4 + 64 = 68 bytes, and the other 512 stay
    // zero. A pass record fills all 4 + 576 = 580.
    std::vector<uint8_t> out(kDeviceEventSize, 0);
    le::Put32(out.data(), uint32_t(type));
    // `rec` wins when both are given, and with neither only the type is set. `type` is not
    // compared with the record passed, so the caller must keep the two in step.
    if (rec) Encode(*rec, out.data() + offsetof(_stDeviceEvent, stRecord));
    else if (snap) Encode(*snap, out.data() + offsetof(_stDeviceEvent, stSnap));
    return out;
}

}  // namespace orv::codec
