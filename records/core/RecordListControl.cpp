/*
 * Serves a paged record list: SetQuery keeps one search, Count gives its total and Page builds the
 * cards of one page. Both readers work on a copy taken through Query, so a search set meanwhile
 * affects the next call, not the one under way. Page first collects plain rows in the store's
 * callback, then reads pictures and terminal names into the cards. A search of kind 0 succeeds
 * with nothing found.
 */
#include "records/core/RecordListControl.h"

#include <algorithm>
#include <climits>

#include "platform/text/Text.h"
#include "store/Redundance.h"

namespace records {
namespace {
CDataBaseOperation* Store() { return TSingleton<CDataBaseOperation>::GetInstance(); }

// One row of a page as the table gave it, before its pictures are read.
struct PageRow {
    _stRecordItem record;
    _stPersonExtraItem extra;
    std::string picRef, photoRef;
    int deviceId;
};

}  // namespace

RecordListControl::RecordListControl(bool visitors) : visitors_(visitors) {}

RecordListControl::~RecordListControl()
{
    // The list workers call this class's Count and Page, which use query_ and terminals_, so they
    // must end before those members are destroyed.
    WaitIdle();
}

bool RecordListControl::SetQuery(const _stSearchCondition& cond, const _stSearchConditionEx& condEx, int kind)
{
    if (kind != 0 && !IsOwnKind(kind)) return false;
    RecordSearch s{cond, condEx, kind};
    // Converted in the copy and before the lock, so the caller's pair keeps its texts and
    // queryLock_ covers only the assignment.
    CRedundance::SearchTextToUTF8(kind, s.cond, s.condEx);
    std::lock_guard lock(queryLock_);
    query_ = s;
    return true;
}

RecordSearch RecordListControl::Query() const
{
    std::lock_guard lock(queryLock_);
    return query_;
}

void RecordListControl::RefreshPageCards()
{
    ++m_nRefreshCalls;
    RefreshPageRows();
}

int RecordListControl::Count(int& total)
{
    const RecordSearch s = Query();
    if (visitors_)
        CRedundance::WriteSystemLog(LANG_KEY("Visitor record search", "SYSTEM LOG"), LOG_VISITOR_RECORD_SEARCH, 0, 0);
    else CRedundance::WriteSystemLog(LANG_KEY("Comparison record search", "SYSTEM LOG"), LOG_RECORD_SEARCH, 0, 0);
    if (s.kind == 0) {  // no query: nothing is found
        total = 0;
        return 1;
    }
    _stPageInfo page{};
    const int rc = Store()->QueryRecordItemCount(s.cond, s.condEx, s.kind, page);
    // The count comes back in dwFirstRow and is capped to fit the signed total: 3,000,000,000
    // becomes 2,147,483,647 instead of a negative number.
    total = static_cast<int>(std::min<uint32_t>(page.dwFirstRow, INT32_MAX));
    return rc;
}

int RecordListControl::Page(int first, int perPage, std::vector<RecordCard>& rows)
{
    const RecordSearch s = Query();
    if (s.kind == 0) return 1;
    std::vector<PageRow> found;
    const _stPageInfo page{0, 0, static_cast<uint32_t>(first), static_cast<uint32_t>(perPage)};
    const int rc = Store()->QueryRecordItems(
        [&](unsigned slot, const _stRecordItem& record, const _stPersonExtraItem& extra, const char* picRef,
            const char* photoRef, int deviceId) {
            if (static_cast<int>(slot) >= perPage) return;
            // The references are copied, null becoming empty, because they are used after the
            // callback has returned.
            found.push_back({record, extra, picRef ? picRef : "", photoRef ? photoRef : "", deviceId});
        },
        s.kind, s.cond, s.condEx, page);
    if (rc != 1) return rc;
    // Outside the store's lock: two pictures a card, one file read each.
    for (PageRow& r : found) {
        RecordCard& card = rows.emplace_back();
        card.record = r.record;
        card.extra = r.extra;
        card.picture1 = CRedundance::ReadPicture(r.picRef.c_str(), blob::kRecordPicture);
        card.picture2 = CRedundance::ReadPicture(r.photoRef.c_str(), blob::kPersonPicture);
        // The sizes follow the bytes read, so a picture that could not be read counts as 0
        // whatever its row says.
        card.record.dwImageSize1 = static_cast<uint32_t>(card.picture1.size());
        card.record.dwImageSize2 = static_cast<uint32_t>(card.picture2.size());
        CopyToField(card.szDeviceName, sizeof card.szDeviceName, terminals_.NameOf(r.deviceId));
        CRedundance::RecordFromUTF8(card.record, card.extra);
    }
    return 1;
}

}  // namespace records
