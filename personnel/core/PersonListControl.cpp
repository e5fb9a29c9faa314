/*
 * Answers a list search with cards. The condition is checked against the list's kinds, turned to
 * UTF-8 and held under a lock; counting and paging each work on a copy of it. Rows are first
 * gathered from the store's callback into owned copies, then FillPersonCard reads each picture and
 * turns the texts to ANSI. Rereading a single card takes the same path, so both give cards of one
 * form.
 */
#include "personnel/core/PersonListControl.h"

#include <algorithm>
#include <optional>

#include "platform/text/Text.h"
#include "store/Redundance.h"

namespace personnel {
namespace {
CDataBaseOperation* Store() { return TSingleton<CDataBaseOperation>::GetInstance(); }

// Both tests accept every value between the two ends, so a kind of the other list must not be
// numbered inside the range.
bool IsStaffKind(int kind) { return kind >= ST_PERSON_ALL && kind <= ST_PERSON_ADVANCED; }
bool IsVisitorKind(int kind) { return kind >= ST_VISITOR_ALL && kind <= ST_VISITOR_ADVANCED; }

// One row of a page as the table gave it, before its picture is read.
struct PageRow {
    _stPersonItem person;
    _stPersonExtraItem extra;
    std::string picRef, devRef;
};
}  // namespace

PersonListControl::PersonListControl(SaveKind kind) : PersonSaver(kind), visitors_(kind == SaveKind::Visitor)
{
    search_.dwSearchType = visitors_ ? ST_VISITOR_ALL : ST_PERSON_ALL;
}

PersonListControl::~PersonListControl()
{
    // Workers call the Count and Page overrides, which use search_ and its lock; waiting here, not
    // in a base destructor, keeps those members alive until the last worker ends.
    WaitIdle();
}

bool PersonListControl::SetSearchCondition(const _stSearchCondition& cond, const _stSearchConditionEx& condEx, int kind)
{
    if (visitors_ ? !IsVisitorKind(kind) : !IsStaffKind(kind)) return false;
    PersonSearch s{cond, condEx, kind};
    // Converts the local copy before locking, so a reader gets the old search or the whole new
    // one, never half-converted texts.
    CRedundance::SearchTextToUTF8(kind, s.stSearchCond, s.stSearchCondEx);
    std::lock_guard lock(searchLock_);
    search_ = s;
    return true;
}

PersonSearch PersonListControl::CurrentSearch() const
{
    std::lock_guard lock(searchLock_);
    return search_;
}

int PersonListControl::IsPersonSelected(uint32_t customizeId) const
{
    const std::vector<uint32_t> keys = SelectedKeys();
    return std::find(keys.begin(), keys.end(), customizeId) != keys.end() ? 1 : 0;
}

void PersonListControl::RefreshPageCards()
{
    ++m_nRefreshCalls;
    RefreshPageRows();
}

PersonCard PersonListControl::FillPersonCard(const _stPersonItem& person, const _stPersonExtraItem& extra,
                                             const char* picRef, const char* devRef)
{
    PersonCard card;
    card.person = person;
    card.extra = extra;
    CopyToField(card.szDevPath, sizeof card.szDevPath, devRef ? devRef : "");
    CopyToField(card.szPicPath, sizeof card.szPicPath, picRef ? picRef : "");
    card.picture = CRedundance::ReadPicture(picRef ? picRef : "", blob::kPersonPicture);
    // The length of what was really read replaces the size in the row.
    card.person.dwPicSize = int32_t(card.picture.size());
    CRedundance::PersonFromUTF8(card.person, card.extra);
    return card;
}

int PersonListControl::ReadAgain(uint32_t customizeId, PersonCard& card, std::string& stamp)
{
    std::optional<PageRow> found;
    const int rc = Store()->QueryLivePerson(
        customizeId,
        [&](unsigned, const _stPersonItem& person, const _stPersonExtraItem& extra, const char* picRef, const char* devRef) {
            found = PageRow{person, extra, picRef ? picRef : "", devRef ? devRef : ""};
        },
        stamp);
    // A query that succeeds without delivering a row counts as unreadable (2); card stays
    // untouched unless 1 is returned.
    if (rc != 1 || !found) return rc == 1 ? 2 : rc;
    // Outside the store's lock: the picture.
    card = FillPersonCard(found->person, found->extra, found->picRef.c_str(), found->devRef.c_str());
    return 1;
}

int PersonListControl::Count(int& total)
{
    const PersonSearch s = CurrentSearch();
    if (visitors_) CRedundance::WriteSystemLog(LANG_KEY("Visitor search", "SYSTEM LOG"), LOG_VISITOR_SEARCH, 0, 0);
    else CRedundance::WriteSystemLog(LANG_KEY("List search", "SYSTEM LOG"), LOG_LIST_SEARCH, 0, 0);
    _stPageInfo page{};
    const int rc = Store()->QueryPersonItemCount(page, s.stSearchCond, s.stSearchCondEx, s.dwSearchType);
    // The count comes back in dwFirstRow, which is unsigned: 3000000000 would turn negative as an
    // int, so it is capped at 2147483647.
    total = static_cast<int>(std::min<uint32_t>(page.dwFirstRow, INT32_MAX));
    return rc;
}

int PersonListControl::Page(int first, int perPage, std::vector<PersonCard>& rows)
{
    const PersonSearch s = CurrentSearch();
    std::vector<PageRow> found;
    const _stPageInfo page{0, 0, static_cast<uint32_t>(first), static_cast<uint32_t>(perPage)};
    const int rc = Store()->QueryPersonItems(
        page,
        [&](unsigned slot, const _stPersonItem& person, const _stPersonExtraItem& extra, const char* picRef,
            const char* devRef) {
            // With perPage 5, slots 0 to 4 are kept.
            if (static_cast<int>(slot) >= perPage) return;
            found.push_back({person, extra, picRef ? picRef : "", devRef ? devRef : ""});
        },
        s.dwSearchType, s.stSearchCond, s.stSearchCondEx);
    // Rows gathered before a failure are dropped; the caller's list gets nothing.
    if (rc != 1) return rc;
    // Outside the store's lock: the pictures, one file read each.
    for (const PageRow& r : found) rows.push_back(FillPersonCard(r.person, r.extra, r.picRef.c_str(), r.devRef.c_str()));
    return 1;
}

}  // namespace personnel
