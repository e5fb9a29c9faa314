/*
 * Keeps the replenishment types in a cached list, loaded when the instance is built, and passes
 * deletes straight to the database. A delete leaves that list alone, since it holds types and no
 * replenishments.
 */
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
    // Drops rows that came before the failure, so readers get an empty list and not part of one.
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
    const int rc = CVXAttendanceDB::GetInstance()->DeleteCheckExact(row);
    return rc == SQLITE_NOTFOUND ? AttChange::NoSuchRow() : AttChange::FromCode(rc);
}
