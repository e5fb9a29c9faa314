#include "attendance/kit/UserRows.h"

#include <sqlite3.h>

#include <algorithm>

#include "attendance/db/AttDepartmentMng.h"
#include "platform/post/Post.h"
#include "platform/win/Workers.h"
#include "ui/widgets/AnsiText.h"

namespace att {
namespace {
_stAttUser UserOf(const _stAttUserView& v) { return {v.USERUID, v.USERID, v.NAME, v.DEFAULTDEPTID, v.ISLEAVE, v.PINYINSHOU}; }
}  // namespace

UserRows::UserRows()
{
    window_.SetSource({[this](int& total) { return CountRows(total); },
                       [this](int first, int n, std::vector<_stAttUser>& rows) {
                           return empty_ || ListAttUsers(
                                                list_, first, n, [&rows](const _stAttUserView& v) { rows.push_back(UserOf(v)); },
                                                nullptr, &anchors_) == SQLITE_OK;
                       }});
}

UserRows::~UserRows() = default;

void UserRows::CountOnWorker(std::function<void()> counted)
{
    counted_ = std::move(counted);
}

bool UserRows::CountRows(int& total)
{
    total = 0;
    if (empty_) return true;
    if (workerTotal_ >= 0) {
        total = workerTotal_;
        return true;
    }
    if (!counted_) return CountAttUsers(list_, total, &anchors_) == SQLITE_OK;
    // A look at the list's head: a short list is counted by it, a long one offers that much of itself
    // until the worker's count is in (no places are needed up to kQuickRows).
    int head = 0;
    if (ListAttUsers(list_, 0, kQuickRows + 1, [&head](const _stAttUserView&) { ++head; }) != SQLITE_OK) return false;
    total = std::min(head, kQuickRows);
    if (head <= kQuickRows) return true;
    counting_ = true;
    std::weak_ptr<int> life = life_;
    auto handBack = [this, life, generation = generation_](int rc, int n, std::vector<AttUserKey> places) {
        plat::RunOnUi(nullptr, [this, life, generation, rc, n, places = std::move(places)]() mutable {
            if (life.expired() || generation != generation_) return;  // gone, or another list shown since
            counting_ = false;
            workerTotal_ = rc == SQLITE_OK ? n : 0;
            anchors_ = std::move(places);
            window_.Reset();
            if (counted_) counted_();
        });
    };
    if (!plat::StartWorker("person count", [list = list_, handBack] {
            int n = 0;
            std::vector<AttUserKey> places;
            const int rc = plat::StopRequested() ? SQLITE_ABORT : CountAttUsers(list, n, &places);
            handBack(rc, n, std::move(places));
        })) {
        counting_ = false;  // no worker: counted here
        return CountAttUsers(list_, total, &anchors_) == SQLITE_OK;
    }
    return true;
}

void UserRows::Forget()
{
    ++generation_;
    counting_ = false;
    workerTotal_ = -1;
    anchors_.clear();
    window_.Reset();
}

void UserRows::Reload()
{
    Forget();
}

AttUserList UserRows::AsCached(AttUserList list)
{
    CAttDepartmentMng::GetInstance()->LoadedUpTo(list.loadedUpTo, list.departmentsLoadedUpTo);
    return list;
}

void UserRows::Show(const AttUserList& list)
{
    list_ = AsCached(list);
    empty_ = false;
    Forget();
}

void UserRows::Clear()
{
    list_ = {};
    empty_ = true;
    Forget();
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
