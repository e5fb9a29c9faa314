#include "attendance/mng/AttSupplementNewMng.h"

CAttSupplementNewMng* CAttSupplementNewMng::GetInstance()
{
    static CAttSupplementNewMng* instance = new CAttSupplementNewMng;  // never destroyed, not even by exit()
    return instance;
}

CAttSupplementNewMng::CAttSupplementNewMng() { LoadSupplementTypes(); }

int CAttSupplementNewMng::LoadSupplementTypes()
{
    std::vector<_stAttCheckExactType> fresh;
    int rc = CVXAttendanceDB::GetInstance()->ListCheckExactTypes([&fresh](const _stAttCheckExactType& t) { fresh.push_back(t); });
    if (rc != 0) fresh.clear();
    m_types.Assign(std::move(fresh));
    return rc;
}

bool CAttSupplementNewMng::GetSupplementTypes(std::vector<_stAttCheckExactType>& out) const
{
    out = m_types.Copy();
    return true;
}

AttChange CAttSupplementNewMng::DeleteSupplement(const _stAttCheckExactView& row)
{
    // Punch numbers start again at 1 after a clearance: delete only while the number still names
    // this person's replenishment at this time, never a punch that took the number since.
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    bool current = false;
    int rc = db->QueryCheckExacts({row.USERUID}, row.ACCTIME.c_str(), row.ACCTIME.c_str(),
                                  [&](const _stAttCheckExactView& r) { current = current || r.acc_log_id == row.acc_log_id; });
    if (rc != 0) return AttChange::FromCode(rc);
    if (!current) return AttChange::NoSuchRow();
    rc = db->DeleteCheckExact(row.acc_log_id);
    return rc == SQLITE_NOTFOUND ? AttChange::NoSuchRow() : AttChange::FromCode(rc);
}
