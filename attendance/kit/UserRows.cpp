#include "attendance/kit/UserRows.h"

#include <sqlite3.h>

#include "attendance/db/AttDepartmentMng.h"
#include "ui/widgets/AnsiText.h"

namespace att {
namespace {
_stAttUser UserOf(const _stAttUserView& v) { return {v.USERUID, v.USERID, v.NAME, v.DEFAULTDEPTID, v.ISLEAVE, v.PINYINSHOU}; }
}  // namespace

UserRows::UserRows()
{
    window_.SetSource({[this](int& total) { return empty_ ? (total = 0, true) : CountAttUsers(list_, total, &anchors_) == SQLITE_OK; },
                       [this](int first, int n, std::vector<_stAttUser>& rows) {
                           return empty_ || ListAttUsers(
                                                list_, first, n, [&rows](const _stAttUserView& v) { rows.push_back(UserOf(v)); },
                                                nullptr, &anchors_) == SQLITE_OK;
                       }});
}

AttUserList UserRows::AsCached(AttUserList list)
{
    CAttDepartmentMng::GetInstance()->LoadedUpTo(list.loadedUpTo, list.departmentsLoadedUpTo);
    return list;
}

void UserRows::Show(const AttUserList& list)
{
    list_ = AsCached(list);
    anchors_.clear();
    empty_ = false;
    window_.Reset();
}

void UserRows::Clear()
{
    list_ = {};
    anchors_.clear();
    empty_ = true;
    window_.Reset();
}

int UserRows::Count()
{
    return window_.Count();
}

const _stAttUser* UserRows::At(int row)
{
    return window_.At(row);
}

QString UserRows::Text(int row, const char* separator)
{
    const _stAttUser* u = At(row);
    return u ? AnsiToQString(u->USERID + separator + u->NAME) : QString();
}

int UserRows::ForEach(const std::function<bool(const _stAttUser&)>& fn) const
{
    if (empty_) return SQLITE_OK;
    AttCancel stop{false};
    const int rc = ListAttUsers(list_, 0, -1, [&](const _stAttUserView& v) {
        if (!fn(UserOf(v))) stop = true;
    }, &stop);
    return rc == SQLITE_ABORT && stop ? SQLITE_OK : rc;
}

}  // namespace att
