// Settings, centre link and the home page's statistics tables.
// The single-row tables are read row by row in stored order into one record (the last live row wins);
// saves UPDATE row 1 once any live row exists, INSERT otherwise.
#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "store/DataBaseOperation.h"

namespace {

// Reads every live row of a single-row table into `out` (decoded in stored order). Returns 2 on
// failure (out untouched), otherwise 1; `found` tells whether a row was there.
template <class Record, class Decode>
int ReadSingleRow(store::Db* db, const char* sql, Record& out, bool& found, Decode decode)
{
    // Cleared before the null check, so a caller that gets 2 for a missing connection also sees
    // false here and not a stale value.
    found = false;
    if (!db) return 2;
    store::Stmt stmt = db->Prepare(sql);
    // Decoding goes into a copy, so an error after some rows have been decoded cannot leave the
    // caller with a half-updated record. The copy starts from the caller's values, which is why an
    // empty table hands back exactly what was passed in. With live rows 1 and 3, decode runs twice
    // and the values of row 3 remain.
    Record rec = out;
    while (stmt.Next()) {
        decode(stmt, rec);
        found = true;
    }
    // The loop ends in the same way on the last row and on an error, so this check has to come
    // before the copy is published.
    if (stmt.Failed()) return 2;
    out = rec;
    return 1;
}

}  // namespace

// Reads the row through ReadSingleRow but treats an empty table as a failure, unlike
// QueryCenterLink. On a return of 2 the record keeps whatever the caller put in it.
int CDataBaseOperation::QuerySysParam(_stSysParam& param)
{
    Lock lock(m_lock);
    bool found = false;
    int r = ReadSingleRow(Conn(TB_SYSPARAM),
                          "SELECT dwLanguage, dwIDCardReader, dwbTEnable, dwFPInterface FROM SysParamTable "
                          "WHERE dwbDelete = 0 ORDER BY dwID",
                          param, found, [](store::Stmt& s, _stSysParam& p) {
                              // The indexes follow the order of the SELECT list above, so a column
                              // added in the middle shifts every index after it.
                              p.dwLanguage = s.Int(0);
                              p.dwIDCardReader = s.Int(1);
                              p.dwbTEnable = s.Int(2);
                              p.dwFPInterface = s.Int(3);
                          });
    return r == 1 && found ? 1 : 2;
}

// Loads the settings and applies their language in one step. The language is set on both paths:
// the stored one when a live row was read, otherwise LANGUAGE_AUTO. The result of the query is
// passed on, so the caller can still tell defaults from stored values.
int CDataBaseOperation::ChooseStoredLanguage(_stSysParam& param)
{
    const int rc = QuerySysParam(param);
    // QuerySysParam leaves the record untouched when it returns 2, so the defaults have to be put
    // in here or the caller's old values would survive.
    if (rc != 1) param = _stSysParam{};
    CLanguage::GetInstance()->SetLanguage(rc == 1 ? param.dwLanguage : LANGUAGE_AUTO);
    return rc;
}

int CDataBaseOperation::SaveSysParam(const _stSysParam& param)
{
    // The INSERT and the UPDATE number their placeholders alike, ?1 to ?4 for the same columns,
    // which lets one binding function serve whichever statement is run. Change both texts and the
    // binder together.
    return SaveSingleRow(TB_SYSPARAM,
                         "INSERT INTO SysParamTable(dwLanguage, dwIDCardReader, dwbTEnable, dwFPInterface) "
                         "VALUES(?1, ?2, ?3, ?4)",
                         "UPDATE SysParamTable SET dwLanguage = ?1, dwIDCardReader = ?2, dwbTEnable = ?3, "
                         "dwFPInterface = ?4 WHERE dwID = 1",
                         [&](store::Stmt& s) {
                             s.Bind(1, param.dwLanguage).Bind(2, param.dwIDCardReader);
                             s.Bind(3, param.dwbTEnable).Bind(4, param.dwFPInterface);
                         });
}

namespace {

// A single-row table's record: its live row, the last of them as the queries read it.
store::RecordKey SettingsRowKey(CDataBaseOperation::Table table)
{
    // The same condition serves as the record's key and as the filter of the SELECT in
    // ReadSettingsRow, so the two cannot come to disagree about which rows are live.
    return {CDataBaseOperation::TableName(table), "dwbDelete = 0"};
}

// WriteSysParam runs both the shown and the edited record through this function, so the two lists
// have the same columns in the same order and differ only in their values. The names must match
// the table's columns.
store::Columns SysParamColumns(const _stSysParam& p)
{
    return {{"dwLanguage", store::Int(p.dwLanguage)},
            {"dwIDCardReader", store::Int(p.dwIDCardReader)},
            {"dwbTEnable", store::Int(p.dwbTEnable)},
            {"dwFPInterface", store::Int(p.dwFPInterface)}};
}

store::Columns FPUpdateColumns(const _stFPUpdate& u)
{
    return {{"dwIPResetDaily", store::Int(u.dwIPResetDaily)},   {"dwVResetDaily", store::Int(u.dwVResetDaily)},
            {"dwGPResetDaily", store::Int(u.dwGPResetDaily)},   {"dwIPStaRulePesl", store::Int(u.dwIPStaRulePesl)},
            {"dwVStaRulePesl", store::Int(u.dwVStaRulePesl)},   {"dwGPStaRulePesl", store::Int(u.dwGPStaRulePesl)}};
}

store::Columns CenterLinkColumns(const _stCenterLink& l)
{
    return {{"szIPAddr", FieldText(l.szIPAddr, sizeof l.szIPAddr)}, {"dwPort", store::Int(l.dwPort)}};
}

}  // namespace

// Common path of the three stamped reads. The caller supplies the column list and a decoder whose
// indexes follow that list; the table name and the live-row condition come from the key. The
// decoder runs at most once per query, and only when a row was found.
store::AsReadAnswer CDataBaseOperation::ReadSettingsRow(Table table, const char* columns, std::string& stamp,
                                                        const std::function<void(store::Stmt&)>& decode)
{
    Lock lock(m_lock);
    // Cleared before anything can fail, so a missing connection leaves an empty stamp and not one
    // from an earlier read.
    stamp.clear();
    store::Db* db = Conn(table);
    if (!db) return store::AsReadAnswer::Failed(SQLITE_CANTOPEN);
    const store::RecordKey key = SettingsRowKey(table);
    return store::ReadAsRead(db->Handle(), key, stamp, [&] {
        // Descending order with a limit of one picks the same row that the ascending loop of
        // ReadSingleRow ends on: with live rows 1 and 3, both give row 3.
        store::Stmt q = db->Prepare(std::string("SELECT ") + columns + " FROM " + key.table + " WHERE " + key.where +
                                    " ORDER BY dwID DESC LIMIT 1");
        // A false Next means either an error or no row. The error keeps its own SQLite code, while
        // an empty table is reported as SQLITE_NOTFOUND, so the two stay distinct.
        if (!q.Next()) return q.Failed() ? q.Code() : SQLITE_NOTFOUND;
        decode(q);
        return SQLITE_OK;
    });
}

// Common path of the three stamped writes, the counterpart of ReadSettingsRow. It takes the record
// twice, as shown and as edited, together with the text handed in as asRead, and holds the lock
// until the store call has returned.
store::AsReadAnswer CDataBaseOperation::WriteSettingsRow(Table table, const std::string& asRead, const store::Columns& shown,
                                                         const store::Columns& edited)
{
    Lock lock(m_lock);
    store::Db* db = Conn(table);
    if (!db) return store::AsReadAnswer::Failed(SQLITE_CANTOPEN);
    return store::WriteAsReadOrInsert(db->Handle(), SettingsRowKey(table), asRead, {}, shown, edited);
}

store::AsReadAnswer CDataBaseOperation::ReadSysParam(_stSysParam& param, std::string& stamp)
{
    // Reset first, so a failed read or an empty table leaves the defaults and not the caller's
    // earlier values. QuerySysParam behaves differently and keeps them.
    param = _stSysParam{};
    return ReadSettingsRow(TB_SYSPARAM, "dwLanguage, dwIDCardReader, dwbTEnable, dwFPInterface", stamp,
                           [&](store::Stmt& s) { param = {s.Int(0), s.Int(1), s.Int(2), s.Int(3)}; });
}

store::AsReadAnswer CDataBaseOperation::WriteSysParam(const _stSysParam& edited, const _stSysParam& shown,
                                                      const std::string& asRead)
{
    return WriteSettingsRow(TB_SYSPARAM, asRead, SysParamColumns(shown), SysParamColumns(edited));
}

store::AsReadAnswer CDataBaseOperation::ReadFPUpdate(_stFPUpdate& rules, std::string& stamp)
{
    rules = _stFPUpdate{};
    return ReadSettingsRow(TB_FPUPDATE,
                           "dwIPResetDaily, dwVResetDaily, dwGPResetDaily, dwIPStaRulePesl, dwVStaRulePesl, dwGPStaRulePesl",
                           stamp, [&](store::Stmt& s) {
                               // Six values assigned by position; swapping two columns in the list
                               // would still compile and silently exchange two rules.
                               rules = {s.Int(0), s.Int(1), s.Int(2), s.Int(3), s.Int(4), s.Int(5)};
                           });
}

store::AsReadAnswer CDataBaseOperation::WriteFPUpdate(const _stFPUpdate& edited, const _stFPUpdate& shown,
                                                      const std::string& asRead)
{
    return WriteSettingsRow(TB_FPUPDATE, asRead, FPUpdateColumns(shown), FPUpdateColumns(edited));
}

store::AsReadAnswer CDataBaseOperation::ReadCenterLink(_stCenterLink& link, std::string& stamp)
{
    link = _stCenterLink{};
    return ReadSettingsRow(TB_CENTERLINK, "szIPAddr, dwPort", stamp, [&](store::Stmt& s) {
        CopyToField(link.szIPAddr, sizeof(link.szIPAddr), s.Text(0), true);
        link.dwPort = s.Int(1);
    });
}

store::AsReadAnswer CDataBaseOperation::WriteCenterLink(const _stCenterLink& edited, const _stCenterLink& shown,
                                                        const std::string& asRead)
{
    return WriteSettingsRow(TB_CENTERLINK, asRead, CenterLinkColumns(shown), CenterLinkColumns(edited));
}

// An empty table counts as success here: the result is 1 and the link keeps the caller's values,
// since the found flag is not passed on. Fill in the defaults before calling.
int CDataBaseOperation::QueryCenterLink(_stCenterLink& link)
{
    Lock lock(m_lock);
    bool found = false;
    return ReadSingleRow(Conn(TB_CENTERLINK),
                         "SELECT szIPAddr, dwPort FROM CenterLinkTable WHERE dwbDelete = 0 ORDER BY dwID", link,
                         found, [](store::Stmt& s, _stCenterLink& l) {
                             CopyToField(l.szIPAddr, sizeof(l.szIPAddr), s.Text(0), true);
                             l.dwPort = s.Int(1);
                         });
}

int CDataBaseOperation::SaveCenterLink(const _stCenterLink& link)
{
    return SaveSingleRow(TB_CENTERLINK, "INSERT INTO CenterLinkTable(szIPAddr, dwPort) VALUES(?1, ?2)",
                         "UPDATE CenterLinkTable SET szIPAddr = ?1, dwPort = ?2 WHERE dwID = 1",
                         [&](store::Stmt& s) {
                             s.Bind(1, FieldText(link.szIPAddr, sizeof(link.szIPAddr))).Bind(2, link.dwPort);
                         });
}

namespace {
// Shared by two readers: QueryFPStaInfo takes columns 0 to 5 and QueryFPStaUpdateTime takes column
// 6. A change to the list must be carried into both.
const char* const kFPStaSelect =
    "SELECT dwIPAP, dwIPEP, dwIPLP, dwVAP, dwVEP, dwVLP, szUpdateTime FROM FPStaInfoTable "
    "WHERE dwbDelete = 0 ORDER BY dwID";
}

int CDataBaseOperation::QueryFPStaInfo(_stFPStaInfo& info)
{
    Lock lock(m_lock);
    bool found = false;
    return ReadSingleRow(Conn(TB_FPSTAINFO), kFPStaSelect, info, found, [](store::Stmt& s, _stFPStaInfo& i) {
        // Read as 64 bits and then narrowed, because an unsigned counter can exceed the signed
        // 32-bit range: 3000000000 is above 2147483647 but still fits in uint32_t.
        i.dwIPAP = static_cast<uint32_t>(s.Int64(0));
        i.dwIPEP = static_cast<uint32_t>(s.Int64(1));
        i.dwIPLP = static_cast<uint32_t>(s.Int64(2));
        i.dwVAP = static_cast<uint32_t>(s.Int64(3));
        i.dwVEP = static_cast<uint32_t>(s.Int64(4));
        i.dwVLP = static_cast<uint32_t>(s.Int64(5));
    });
}

// Fetches only the stored day that belongs to the counters. With no live row the result is still 1
// and the string stays as the caller passed it.
int CDataBaseOperation::QueryFPStaUpdateTime(std::string& day)
{
    Lock lock(m_lock);
    bool found = false;
    return ReadSingleRow(Conn(TB_FPSTAINFO), kFPStaSelect, day, found,
                         [](store::Stmt& s, std::string& d) { d = s.Text(6); });
}

// The counters and their day go out in one statement, so a stored day cannot belong to a different
// set of counters.
int CDataBaseOperation::SaveFPStaInfo(const _stFPStaInfo& info, const _stDateTime& day)
{
    return SaveSingleRow(TB_FPSTAINFO,
                         "INSERT INTO FPStaInfoTable(dwIPAP, dwIPEP, dwIPLP, dwVAP, dwVEP, dwVLP, szUpdateTime) "
                         "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                         "UPDATE FPStaInfoTable SET dwIPAP = ?1, dwIPEP = ?2, dwIPLP = ?3, dwVAP = ?4, dwVEP = ?5, "
                         "dwVLP = ?6, szUpdateTime = ?7 WHERE dwID = 1",
                         [&](store::Stmt& s) {
                             s.Bind(1, info.dwIPAP).Bind(2, info.dwIPEP).Bind(3, info.dwIPLP);
                             s.Bind(4, info.dwVAP).Bind(5, info.dwVEP).Bind(6, info.dwVLP);
                             // Only year, month and day are passed on; any time of day in the
                             // argument is dropped.
                             s.Bind(7, store::DateText(day.wYear, day.byMonth, day.byDay));
                         });
}

int CDataBaseOperation::QueryFPUpdate(_stFPUpdate& rules)
{
    Lock lock(m_lock);
    bool found = false;
    int r = ReadSingleRow(Conn(TB_FPUPDATE),
                          "SELECT dwIPResetDaily, dwVResetDaily, dwGPResetDaily, dwIPStaRulePesl, dwVStaRulePesl, "
                          "dwGPStaRulePesl FROM FPUpdateTable WHERE dwbDelete = 0 ORDER BY dwID",
                          rules, found, [](store::Stmt& s, _stFPUpdate& u) {
                              u.dwIPResetDaily = s.Int(0);
                              u.dwVResetDaily = s.Int(1);
                              u.dwGPResetDaily = s.Int(2);
                              u.dwIPStaRulePesl = s.Int(3);
                              u.dwVStaRulePesl = s.Int(4);
                              u.dwGPStaRulePesl = s.Int(5);
                          });
    // An empty table gives 2, as in QuerySysParam, and the rules then keep the caller's values.
    return r == 1 && found ? 1 : 2;
}

int CDataBaseOperation::SaveFPUpdate(const _stFPUpdate& rules)
{
    return SaveSingleRow(TB_FPUPDATE,
                         "INSERT INTO FPUpdateTable(dwIPResetDaily, dwVResetDaily, dwGPResetDaily, dwIPStaRulePesl, "
                         "dwVStaRulePesl, dwGPStaRulePesl) VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                         "UPDATE FPUpdateTable SET dwIPResetDaily = ?1, dwVResetDaily = ?2, dwGPResetDaily = ?3, "
                         "dwIPStaRulePesl = ?4, dwVStaRulePesl = ?5, dwGPStaRulePesl = ?6 WHERE dwID = 1",
                         [&](store::Stmt& s) {
                             s.Bind(1, rules.dwIPResetDaily).Bind(2, rules.dwVResetDaily).Bind(3, rules.dwGPResetDaily);
                             s.Bind(4, rules.dwIPStaRulePesl).Bind(5, rules.dwVStaRulePesl).Bind(6, rules.dwGPStaRulePesl);
                         });
}

// Streams the live rows to the sink in dwID order instead of collecting them. The sink runs while
// the lock is held, so it should stay short. An error partway gives 2 after earlier rows have
// already been delivered, so the caller must be ready to discard them.
int CDataBaseOperation::LoadFPVtInfo(const FPVtInfoSink& sink)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_FPVTINFO);
    if (!db) return 2;
    store::Stmt stmt = db->Prepare("SELECT dwType, dwUserID FROM FPVtInfoTable WHERE dwbDelete = 0 ORDER BY dwID");
    while (stmt.Next())
        if (sink) sink(stmt.Int(0), static_cast<unsigned>(stmt.Int64(1)));
    return stmt.Failed() ? 2 : 1;
}

// Tells whether a live row exists for this pair. The answer is in the flag and the return value
// only reports success, so the flag must not be read after a 2, when it has not been written.
int CDataBaseOperation::QueryFPVtInfo(int type, unsigned userId, bool& counted)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_FPVTINFO);
    if (!db) return 2;
    store::Stmt stmt = db->Prepare(
        "SELECT EXISTS(SELECT 1 FROM FPVtInfoTable WHERE dwType = ?1 AND dwUserID = ?2 AND dwbDelete = 0)");
    stmt.Bind(1, type).Bind(2, static_cast<uint32_t>(userId));
    // EXISTS yields exactly one row, holding 0 or 1, even when nothing matches. Getting no row
    // here therefore means an error and not an absent pair.
    if (!stmt.Next()) return 2;
    counted = stmt.Int(0) != 0;
    return 1;
}

// Adds the pair without looking for an existing one; what happens to a duplicate is left to the
// table's own constraints.
int CDataBaseOperation::InsertFPVtInfo(int type, unsigned userId)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_FPVTINFO);
    if (!db) return 2;
    store::Stmt stmt = db->Prepare("INSERT INTO FPVtInfoTable(dwType, dwUserID) VALUES(?1, ?2)");
    stmt.Bind(1, type).Bind(2, static_cast<uint32_t>(userId));
    return RunResult(stmt);
}

// Removes the rows outright instead of marking them through dwbDelete. As that column is not
// tested, rows already marked as deleted go too, and so do all duplicates of the pair.
int CDataBaseOperation::DeleteFPVtInfo(int type, unsigned userId)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_FPVTINFO);
    if (!db) return 2;
    store::Stmt stmt = db->Prepare("DELETE FROM FPVtInfoTable WHERE dwType = ?1 AND dwUserID = ?2");
    stmt.Bind(1, type).Bind(2, static_cast<uint32_t>(userId));
    return RunResult(stmt);
}

// Clears one type for every user in a single statement, again including rows marked as deleted;
// rows of other types stay.
int CDataBaseOperation::DeleteFPVtInfoByType(int type)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_FPVTINFO);
    if (!db) return 2;
    store::Stmt stmt = db->Prepare("DELETE FROM FPVtInfoTable WHERE dwType = ?1");
    stmt.Bind(1, type);
    return RunResult(stmt);
}
