// CRedundance converters of the person, terminal, pass-record and search records: the texts the
// tables hold are switched between ANSI (memory) and UTF-8 in place, each bounded by its field and
// cut at a character boundary.
#include "store/Redundance.h"

// The records themselves change, so a caller that still needs the ANSI texts afterwards must work
// on a copy or call PersonFromUTF8. Characters cut to fit a field do not come back that way.
void CRedundance::PersonToUTF8(_stPersonItem& person, _stPersonExtraItem& extra)
{
    // sizeof gives the right bound only while the member is a char array; for a pointer it would
    // be the pointer's own size.
    FieldToUTF8(person.szName, sizeof person.szName);
    FieldToUTF8(person.szNative, sizeof person.szNative);
    FieldToUTF8(person.szAddress, sizeof person.szAddress);
    FieldToUTF8(person.szNotes, sizeof person.szNotes);
    FieldToUTF8(extra.szLeading, sizeof extra.szLeading);
    // Chinese characters mostly take two bytes in CP936 but three in UTF-8, so a text can outgrow
    // its field. Fifteen of them fill 30 of these 32 bytes, need 45 in UTF-8 and are cut to ten,
    // 30 bytes, which leaves room for the terminator.
    FieldToUTF8(extra.szOwnerName, sizeof extra.szOwnerName);
    FieldToUTF8(extra.szText2, sizeof extra.szText2);
    FieldToUTF8(extra.szText3, sizeof extra.szText3);
    FieldToUTF8(extra.szText4, sizeof extra.szText4);
    FieldToUTF8(extra.szGroupInfo, sizeof extra.szGroupInfo);
}

void CRedundance::PersonFromUTF8(_stPersonItem& person, _stPersonExtraItem& extra)
{
    FieldFromUTF8(person.szName, sizeof person.szName);
    FieldFromUTF8(person.szNative, sizeof person.szNative);
    FieldFromUTF8(person.szAddress, sizeof person.szAddress);
    FieldFromUTF8(person.szNotes, sizeof person.szNotes);
    FieldFromUTF8(extra.szLeading, sizeof extra.szLeading);
    FieldFromUTF8(extra.szOwnerName, sizeof extra.szOwnerName);
    FieldFromUTF8(extra.szText1, sizeof extra.szText1);
    FieldFromUTF8(extra.szText2, sizeof extra.szText2);
    FieldFromUTF8(extra.szText3, sizeof extra.szText3);
    FieldFromUTF8(extra.szText4, sizeof extra.szText4);
    FieldFromUTF8(extra.szGroupInfo, sizeof extra.szGroupInfo);
}

// The login name and password are converted along with the display name, so comparing them with
// stored values needs both sides in the same encoding.
void CRedundance::DeviceToUTF8(_stDeviceInfo& device)
{
    FieldToUTF8(device.szDeviceName, sizeof device.szDeviceName);
    FieldToUTF8(device.szUserName, sizeof device.szUserName);
    FieldToUTF8(device.szPassword, sizeof device.szPassword);
}

void CRedundance::DeviceFromUTF8(_stDeviceInfo& device)
{
    FieldFromUTF8(device.szDeviceName, sizeof device.szDeviceName);
    FieldFromUTF8(device.szUserName, sizeof device.szUserName);
    FieldFromUTF8(device.szPassword, sizeof device.szPassword);
}

// The other texts of the embedded person stay in ANSI, so the record holds mixed encodings after
// this call.
void CRedundance::RecordToUTF8(_stRecordItem& record)
{
    // The two texts the record table keeps of the person.
    FieldToUTF8(record.stPersonItem.szName, sizeof record.stPersonItem.szName);
    FieldToUTF8(record.stPersonItem.szNotes, sizeof record.stPersonItem.szNotes);
}

// Converts more fields than RecordToUTF8, so it is not its plain inverse: native, address, owner
// and group must also hold UTF-8 on entry.
void CRedundance::RecordFromUTF8(_stRecordItem& record, _stPersonExtraItem& extra)
{
    // A reference, so the conversions land in the caller's record and not in a copy.
    _stPersonItem& person = record.stPersonItem;
    FieldFromUTF8(person.szName, sizeof person.szName);
    FieldFromUTF8(person.szNative, sizeof person.szNative);
    FieldFromUTF8(person.szAddress, sizeof person.szAddress);
    FieldFromUTF8(person.szNotes, sizeof person.szNotes);
    FieldFromUTF8(extra.szOwnerName, sizeof extra.szOwnerName);
    FieldFromUTF8(extra.szGroupInfo, sizeof extra.szGroupInfo);
}

// The caller's condition is rewritten in place, and fields the kind does not use keep their ANSI
// bytes.
void CRedundance::SearchTextToUTF8(int kind, _stSearchCondition& cond, _stSearchConditionEx& condEx)
{
    // Only the free texts the kind's statement matches; numbers, ID and telephone numbers are ASCII.
    switch (kind) {
    case ST_PERSON_NAME:
    case ST_VISITOR_NAME:
    case ST_RECORD_NAME:
    // The advanced record kinds belong here because their query matches no address, department or
    // host, unlike the advanced person kinds.
    case ST_RECORD_ADVANCED:
    case ST_VISITOR_RECORD_NAME:
    case ST_VISITOR_RECORD_ADVANCED:
        FieldToUTF8(cond.szName, sizeof cond.szName);
        break;
    case ST_PERSON_GROUP:
        FieldToUTF8(condEx.szGroupInfo, sizeof condEx.szGroupInfo);
        break;
    case ST_PERSON_ADVANCED:
        FieldToUTF8(cond.szName, sizeof cond.szName);
        FieldToUTF8(cond.szAddress, sizeof cond.szAddress);
        FieldToUTF8(condEx.szGroupInfo, sizeof condEx.szGroupInfo);
        break;
    // Kind 20 has the same low four bits as ST_PERSON_GROUP (4), but the query builder matches the
    // host for visitors and the department for staff.
    case ST_VISITOR_OWNER:
        FieldToUTF8(condEx.szOwnerName, sizeof condEx.szOwnerName);
        break;
    case ST_VISITOR_ADVANCED:
        FieldToUTF8(cond.szName, sizeof cond.szName);
        FieldToUTF8(cond.szAddress, sizeof cond.szAddress);
        FieldToUTF8(condEx.szOwnerName, sizeof condEx.szOwnerName);
        break;
    default: break;
    }
}
