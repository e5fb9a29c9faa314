/*
 * Serves a list of users by row number while holding only a window of them. Show, Clear and Reload
 * just drop the old state; the next Count or At makes window_ call CountRows, which fills ids_,
 * and blocks of rows are then read by those identities. With a callback set, a long list offers
 * its head first and gets its full ids_ from a worker, posted back to the UI thread. ForEach
 * bypasses the window and reads from the database itself.
 */
#include "attendance/kit/UserRows.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>

#include "attendance/db/AttDepartmentMng.h"
#include "platform/post/Post.h"
#include "platform/win/Workers.h"
#include "ui/widgets/AnsiText.h"

namespace att {
namespace {
_stAttUser UserOf(const _stAttUserView& v) { return {v.USERUID, v.USERID, v.NAME, v.DEFAULTDEPTID, v.ISLEAVE, v.PINYINSHOU}; }

// Rows first .. first + n - 1 of the users counted into ids.
bool ReadUsers(const AttRowIds& ids, int first, int n, std::vector<std::optional<_stAttUser>>& rows)
{
    AttBoundRows<_stAttUserView> read;
    if (ReadAttUsers(ids, first, n, read) != SQLITE_OK) return false;
    // A missing user still adds an empty element, so the rows after her keep their positions.
    for (const auto& v : read) rows.push_back(v ? std::optional<_stAttUser>(UserOf(*v)) : std::nullopt);
    return true;
}
}  // namespace

UserRows::UserRows()
{
    window_.SetSource({[this](int& total) { return CountRows(total); },
                       [this](int first, int n, std::vector<std::optional<_stAttUser>>& rows) {
                           return empty_ || ReadUsers(ids_, first, n, rows);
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
    if (!whole_ && !counting_) {
        if (!counted_) {
            if (CountAttUsers(list_, ids_) != SQLITE_OK) return false;
            whole_ = true;
        } else {
            // A look at the list's head: a short list is counted by it, a long one offers that much of
            // itself until the worker's count is in.
            if (CountAttUsers(list_, ids_, kQuickRows + 1) != SQLITE_OK) return false;
            // One row more than the limit was asked for, to tell the cases apart: 1024 ids are the
            // whole list, 1025 mean there is more to count.
            whole_ = static_cast<int>(ids_.Size()) <= kQuickRows;
            if (!whole_) StartCount();
        }
    }
    // If StartCount had to count on this thread, whole_ is already true and the full size is
    // offered at once.
    total = std::min(static_cast<int>(ids_.Size()), whole_ ? INT_MAX : kQuickRows);
    return true;
}

void UserRows::StartCount()
{
    ids_.Truncate(kQuickRows);
    counting_ = true;
    std::weak_ptr<int> life = life_;
    auto handBack = [this, life, generation = generation_](int rc, std::shared_ptr<AttRowIds> ids) {
        plat::RunOnUi(nullptr, [this, life, generation, rc, ids] {
            // life is tested first, because generation_ is a member and must not be read once the
            // object is gone.
            if (life.expired() || generation != generation_) return;  // gone, or another list shown since
            counting_ = false;
            whole_ = true;
            ids_ = rc == SQLITE_OK ? std::move(*ids) : AttRowIds{};
            // The window is reset before counted_ runs, so the owner lays out its view with the
            // full total.
            window_.Reset();
            if (counted_) counted_();
        });
    };
    // The worker counts from its own copy of list_ and leaves the members alone; they are changed
    // only in the posted part.
    if (!plat::StartWorker("person count", [list = list_, handBack] {
            auto ids = std::make_shared<AttRowIds>();
            const int rc = plat::StopRequested() ? SQLITE_ABORT : CountAttUsers(list, *ids);
            handBack(rc, ids);
        })) {
        counting_ = false;  // no worker: counted here
        if (CountAttUsers(list_, ids_) != SQLITE_OK) ids_ = {};
        whole_ = true;
    }
}

void UserRows::Forget()
{
    // A count still running is not stopped; the new number makes its result be dropped when it
    // arrives.
    ++generation_;
    counting_ = false;
    whole_ = false;
    ids_ = {};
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
    const std::optional<_stAttUser>* user = window_.At(row);
    return user && *user ? &**user : nullptr;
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
    const AttRowCallback<_stAttUserView> each = [&](const _stAttUserView& v) {
        if (!stop && !fn(UserOf(v))) stop = true;
    };
    int rc = SQLITE_OK;
    if (whole_) {
        // The rows counted, as they are read now.
        constexpr int kPart = 1024;
        // With 2500 ids there are three reads, at 0, 1024 and 2048. Once fn has answered false,
        // the rest of the part is passed over without calling it.
        for (int at = 0; at < static_cast<int>(ids_.Size()) && !stop && rc == SQLITE_OK; at += kPart) {
            AttBoundRows<_stAttUserView> rows;
            rc = ReadAttUsers(ids_, at, kPart, rows);
            for (const auto& v : rows)
                if (v) each(*v);
        }
        return rc;
    }
    rc = ListAttUsers(list_, 0, -1, each, &stop);
    // An abort that fn asked for is a normal end; any other abort keeps its code.
    return rc == SQLITE_ABORT && stop ? SQLITE_OK : rc;
}

}  // namespace att
