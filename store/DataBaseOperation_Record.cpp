// Operations on RecordItemTable: the pass records of known persons.
// A record row keeps a copy of the person's identifying data at the time of the pass; pages show
// the person's current row instead.
#include <cstring>

#include "store/DataBaseOperation.h"
#include "store/StoreRows.h"

void CDataBaseOperation::TemperatureFlags(int word, int& abnormal, int& fahrenheit)
{
    abnormal = word > 0 && (word / 10) % 10 == 1 ? 1 : 0;
    fahrenheit = word > 0 && word % 10 == 1 ? 1 : 0;
}

int CDataBaseOperation::InsertRecordItem(const char* picRef1, const char* picRef2, const _stRecordItem& record,
                                         int deviceId, int withPicture)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_RECORDITEM);
    if (!db) return 2;
    const _stPersonItem& p = record.stPersonItem;
    int abnormal = 0, fahrenheit = 0;
    TemperatureFlags(record.dwTemperature, abnormal, fahrenheit);
    store::Stmt st = db->Prepare(
        "INSERT INTO RecordItemTable(szName, dwDeviceID, stCreateTime, createTimeNO, fSimilarity1, fSimilarity2, "
        "dwStatus, dwVerfyType, dwImageSize1, dwImageSize2, dwUserType, szPicPath1, szPicPath2, szIDCard, szTelNum, "
        "birthdayNO, dwGender, dwMjCardNo, dwCustomizeID, dwbExistPic, dwChn, dwbAbnormal, dwbFahrenheit, "
        "dwPersonType, szGroupInfo) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
        "?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25)");
    int i = 0;
    st.Bind(++i, store::Field(p.szName));
    st.Bind(++i, deviceId);
    st.Bind(++i, store::DateTimeText(record.stCreateTime));
    st.Bind(++i, store::SecondNO(record.stCreateTime));
    st.Bind(++i, static_cast<double>(record.fSimilarity1));
    st.Bind(++i, static_cast<double>(record.fSimilarity2));
    st.Bind(++i, record.dwStatus);
    st.Bind(++i, record.dwVerfyType);
    st.Bind(++i, static_cast<int>(record.dwImageSize1));
    st.Bind(++i, static_cast<int>(record.dwImageSize2));
    st.Bind(++i, p.bUserValidList != 0 ? 1 : 0);
    st.Bind(++i, picRef1 ? picRef1 : "");
    st.Bind(++i, picRef2 ? picRef2 : "");
    st.Bind(++i, store::Field(p.szIDCard));
    st.Bind(++i, store::Field(p.szTelNum1));
    st.Bind(++i, store::DayNO(p.stBirthday));
    st.Bind(++i, p.dwGender);
    st.Bind(++i, p.dwMjCardNo);
    st.Bind(++i, p.dwCustomizeID);
    st.Bind(++i, withPicture);
    st.Bind(++i, record.dwTemperature);
    st.Bind(++i, abnormal);
    st.Bind(++i, fahrenheit);
    st.Bind(++i, p.dwPersonType);
    st.Bind(++i, store::Field(p.szNotes));
    return RunResult(st);
}

int CDataBaseOperation::DeleteRecordItems(const std::vector<unsigned>& customizeIds)
{
    return SoftDeleteByCustomizeIds(TB_RECORDITEM, customizeIds);
}

// The columns the record decoder reads, in this order.
const char* const CDataBaseOperation::kRecordColumns =
    "dwID, stCreateTime, fSimilarity1, fSimilarity2, dwStatus, dwVerfyType, dwChn, szPicPath1, dwDeviceID, "
    "dwCustomizeID, createTimeNO";

bool CDataBaseOperation::ParseRecordItemRow(store::Stmt& row, unsigned slot, const RecordRowSink& sink)
{
    _stRecordItem record;
    _stPersonExtraItem extra;
    std::memset(&record, 0, sizeof record);
    char picRef[32] = {};
    char personPicRef[32] = {};
    char devRef[32] = {};

    // The person's current row, soft-deleted or not (the live one first when an id was reused).
    store::Db* persons = Conn(TB_PERSONITEM);
    if (!persons) return false;
    store::Stmt lookup = persons->Prepare(std::string("SELECT ") + kPersonColumns +
                                          " FROM PersonItemTable WHERE dwCustomizeID = ?1 "
                                          "ORDER BY dwbDelete, dwID DESC LIMIT 1");
    lookup.Bind(1, static_cast<int64_t>(row.Int64(9)));
    if (lookup.Next()) {
        ParsePersonItemRow(lookup, PersonRead::Record, record.stPersonItem, extra, personPicRef, devRef);
    } else {
        if (lookup.Failed()) return false;
        std::memset(&extra, 0, sizeof extra);
    }

    record.dwID = static_cast<uint32_t>(row.Int64(0));
    store::ParseDateTime(row.Text(1), record.stCreateTime);
    record.fSimilarity1 = static_cast<float>(row.Double(2));
    record.fSimilarity2 = static_cast<float>(row.Double(3));
    record.dwStatus = row.Int(4);
    record.dwVerfyType = row.Int(5);
    record.dwTemperature = row.Int(6);
    CopyToField(picRef, sizeof picRef, row.Text(7), true);
    if (sink) sink(slot, record, extra, picRef, personPicRef, row.Int(8));
    return true;
}
