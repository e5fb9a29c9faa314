/*
 * Serves the account page's list and editor from the account store. SetQuery keeps the search
 * under a lock; Count and Page each copy it out and ask the store with that copy. Texts are ANSI
 * towards the callers and UTF-8 towards the store, so records and keywords are converted as they
 * pass through. Exceptions in the save, read, write, delete and duplicate paths are turned into
 * ordinary answers and do not reach the caller.
 */
#include "system/core/AccountInfoMngControl.h"

#include <cstring>

#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "store/Redundance.h"

namespace {
CDataBaseOperation* Store() { return TSingleton<CDataBaseOperation>::GetInstance(); }
}  // namespace

CAccountInfoMngControl::~CAccountInfoMngControl()
{
    // List workers call this class's Count and Page, so they must have ended before its members
    // go; waiting in the base destructor would be too late.
    WaitIdle();
}

void CAccountInfoMngControl::SetQuery(int kind, const char* keyword)
{
    std::lock_guard lock(m_queryLock);
    m_nKind = kind;
    // The buffer is emptied first, so kind 0 searches with an empty keyword whatever was passed; a
    // null keyword counts as empty too.
    std::memset(m_szKeyword, 0, sizeof m_szKeyword);
    if (kind != ACCOUNT_SEARCH_ALL) CopyToField(m_szKeyword, sizeof m_szKeyword, keyword ? keyword : "");
    CRedundance::KeywordToUTF8(m_szKeyword);
}

int CAccountInfoMngControl::QueryKind() const
{
    std::lock_guard lock(m_queryLock);
    return m_nKind;
}

int CAccountInfoMngControl::Count(int& total)
{
    CRedundance::WriteSystemLog(LANG_KEY("Account search", "SYSTEM LOG"), LOG_ACCOUNT_SEARCH, 0, 0);
    int kind;
    char keyword[32];
    {
        // Working on a copy lets the store query run without the lock, so a long search does not
        // hold up SetQuery.
        std::lock_guard lock(m_queryLock);
        kind = m_nKind;
        std::memcpy(keyword, m_szKeyword, sizeof keyword);
    }
    unsigned count = 0;
    int rc = Store()->QueryAccountInfoCount(keyword, kind, count);
    total = static_cast<int>(count);
    return rc;
}

int CAccountInfoMngControl::Page(int first, int perPage, std::vector<_stAccountInfo>& rows)
{
    int kind;
    char keyword[32];
    {
        std::lock_guard lock(m_queryLock);
        kind = m_nKind;
        std::memcpy(keyword, m_szKeyword, sizeof keyword);
    }
    return Store()->QueryAccountInfos(keyword, kind, static_cast<unsigned>(first), static_cast<unsigned>(perPage),
                                      [&rows](unsigned, const _stAccountInfo& stored) {
                                          _stAccountInfo account = stored;
                                          CRedundance::AccountFromUTF8(account);
                                          rows.push_back(account);
                                      });
}

int CAccountInfoMngControl::SaveAccount(const _stAccountInfo& account)
{
    try {
        _stAccountInfo copy = account;
        CRedundance::AccountToUTF8(copy);
        // Id 0 inserts and any other id updates; the copy's password is blanked only after the
        // store has used it.
        int rc = copy.dwID > 0 ? Store()->UpdateAccountInfo(copy) : Store()->InsertAccountInfo(copy);
        std::memset(copy.szPassword, 0, sizeof copy.szPassword);
        return rc;
    } catch (...) {
        return 2;
    }
}

store::AsReadAnswer CAccountInfoMngControl::ReadAccount(uint32_t id, _stAccountInfo& account, std::string& stamp)
{
    try {
        const store::AsReadAnswer read = Store()->ReadAccountInfo(id, account, stamp);
        CRedundance::AccountFromUTF8(account);
        return read;
    } catch (...) {
        return store::AsReadAnswer::Failed(SQLITE_ERROR);
    }
}

store::AsReadAnswer CAccountInfoMngControl::WriteAccount(const _stAccountInfo& edited, const _stAccountInfo& shown,
                                                         const std::string& asRead)
{
    try {
        _stAccountInfo after = edited, before = shown;
        // Both records go to the store in its own encoding; converting only one would make
        // unchanged non-ASCII texts look edited.
        CRedundance::AccountToUTF8(after);
        CRedundance::AccountToUTF8(before);
        const store::AsReadAnswer written = Store()->WriteAccountInfo(after, before, asRead);
        std::memset(after.szPassword, 0, sizeof after.szPassword);
        return written;
    } catch (...) {
        return store::AsReadAnswer::Failed(SQLITE_ERROR);
    }
}

int CAccountInfoMngControl::DeleteSelected()
{
    try {
        std::vector<uint32_t> selected = SelectedKeys();
        // With nothing ticked the answer is 2, and the store is not called.
        if (selected.empty()) return 2;
        return Store()->DeleteAccountInfos(std::vector<unsigned>(selected.begin(), selected.end()));
    } catch (...) {
        return 2;
    }
}

int CSetupAccountControl::IsAccountExist(const _stAccountInfo& account)
{
    try {
        _stAccountInfo copy = account;
        std::memset(copy.szPassword, 0, sizeof copy.szPassword);
        CRedundance::AccountToUTF8(copy);
        // Only the answer 1 counts as taken; any other answer of the store gives 0.
        return Store()->IsAccountExist(copy.szAccount) == 1 ? 1 : 0;
    } catch (...) {
        return 1;
    }
}
