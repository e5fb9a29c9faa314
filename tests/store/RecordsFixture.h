/*
 * Turns short test descriptions into the fixed-size structs of the store and puts persons into the
 * database. A test names the fields it needs in a PersonSpec; AddPerson has MakePerson build the
 * two person structs, inserts them and returns the customize id. That id goes into MakeRecord,
 * which ties a pass to the person. MakeRecord only builds the struct, and the test inserts it
 * itself.
 */
#pragma once
// The store fixture with builders for persons, pass records and snapshots (texts in UTF-8, as the
// store takes them) and a clock set to 2024-03-10 12:00.
#include <algorithm>
#include <cstring>
#include <string>

#include "StoreFixture.h"
#include "store/SearchCondition.h"

// Test rows are written with designated initialisers that name only the fields a case needs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

inline _stDateTime DT(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    _stDateTime t{};
    t.wYear = static_cast<uint16_t>(y);
    t.byMonth = static_cast<uint8_t>(mo);
    t.byDay = static_cast<uint8_t>(d);
    t.byHour = static_cast<uint8_t>(h);
    t.byMinute = static_cast<uint8_t>(mi);
    t.bySecond = static_cast<uint8_t>(s);
    return t;
}

// Copies at most N - 1 bytes into a zeroed field, so the text is cut rather than overrun and stays
// terminated: "abcdef" in a char[4] becomes "abc". The cut counts bytes, so it can split a UTF-8
// character.
template <size_t N>
void Put(char (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

struct PersonSpec {
    std::string name;
    int validKind = 0;  // 0 staff, 1/2 window, 3 count-limited
    int gender = 0;
    _stDate birthday{1990, 1, 1};
    std::string tel, idCard, address, group, owner;
    uint32_t cardNo = 0;
    uint32_t customizeId = 0;  // 0: the next free one
    _stDateTime begin{}, end{};
    uint32_t effect = 0;
};

class RecordsFixture : public StoreFixture {
protected:
    void SetUp() override
    {
        // The clock is set before the base set-up, so whatever runs there already sees the fixed
        // time.
        SetTime(2024, 3, 10, 12, 0, 0);
        StoreFixture::SetUp();
    }

    static _stPersonItem MakePerson(const PersonSpec& s, _stPersonExtraItem& extra)
    {
        _stPersonItem p{};
        // Clears what the caller passed in; AddPerson hands over an uninitialised struct.
        extra = _stPersonExtraItem{};
        Put(p.szName, s.name);
        p.bUserValidList = s.validKind;
        p.dwGender = s.gender;
        p.stBirthday = s.birthday;
        Put(p.szTelNum1, s.tel);
        Put(p.szIDCard, s.idCard);
        Put(p.szAddress, s.address);
        Put(p.szNotes, s.group);
        Put(extra.szGroupInfo, s.group);
        Put(extra.szOwnerName, s.owner);
        p.dwMjCardNo = s.cardNo;
        p.dwCustomizeID = s.customizeId;
        p.ValidBeginTime = s.begin;
        p.ValidEndTime = s.end;
        p.dwEffectNumber = s.effect;
        return p;
    }

    // Stores a person; returns its customize id.
    uint32_t AddPerson(const PersonSpec& s, const char* picRef = "1_0")
    {
        _stPersonExtraItem extra;
        _stPersonItem p = MakePerson(s, extra);
        EXPECT_EQ(db.InsertPersonItem(picRef, "", p, extra), 1) << s.name;
        // Read from p, not from s: with customizeId 0 the id is known only after the insert.
        return p.dwCustomizeID;
    }

    static _stRecordItem MakeRecord(const std::string& name, uint32_t customizeId, int validKind, _stDateTime when,
                                    int verify = 1, int temperature = 0)
    {
        _stRecordItem r{};
        Put(r.stPersonItem.szName, name);
        r.stPersonItem.dwCustomizeID = customizeId;
        r.stPersonItem.bUserValidList = validKind;
        r.stPersonItem.stBirthday = _stDate{1990, 1, 1};
        r.stCreateTime = when;
        r.dwVerfyType = verify;
        r.dwTemperature = temperature;
        // 0.875 is exact in binary, so it survives a float to double round trip unchanged.
        r.fSimilarity1 = 0.875f;
        return r;
    }
};
