#pragma once
// Platform accounts: the account list controller and the editor's duplicate test.
//
// CAccountInfoMngControl holds the current search (kind and keyword), the page of accounts shown and
// the ticked accounts by row id (ui::ListControl). Every search writes one "Account search" line to
// the system log; page switches write none. Saves and deletes run on the calling thread (the page's
// frames call them on workers). A password only passes through on its way to the store, which keeps
// its salted hash and never hands one back: rows read carry an empty szPassword.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/Singleton.h"
#include "store/DataBaseOperation.h"
#include "ui/core/ListControl.h"

// The account page's search kinds (the index of its search chooser).
enum AccountSearchKind { ACCOUNT_SEARCH_ALL = 0, ACCOUNT_SEARCH_NAME = 1, ACCOUNT_SEARCH_ACCOUNT = 2 };

class CAccountInfoMngControl : public ui::ListControl<_stAccountInfo, uint32_t>,
                               public TSingleton<CAccountInfoMngControl> {
public:
    ~CAccountInfoMngControl() override;

    // UI thread, before a search: the kind and its keyword (ANSI; not used by kind 0).
    void SetQuery(int kind, const char* keyword);
    int QueryKind() const;

    // Texts ANSI. dwID 0 adds the account (refused when a live account has its name), otherwise the
    // live account with its szAccount takes the name, role, contact and, when szPassword is not
    // empty, the new password. 1 saved, 2 failed.
    int SaveAccount(const _stAccountInfo& account);
    // The account's edit as a stored record (store/AsRead.h), texts ANSI: the live account with that
    // row id as it is stored now, with its stamp (never its password); and its edit as it was read
    // (shown: as its editor was given it; edited.szPassword a new password, or empty to keep it).
    store::AsReadAnswer ReadAccount(uint32_t id, _stAccountInfo& account, std::string& stamp);
    store::AsReadAnswer WriteAccount(const _stAccountInfo& edited, const _stAccountInfo& shown, const std::string& asRead);
    // Soft-deletes the ticked accounts: 1 / 2.
    int DeleteSelected() override;

protected:
    int Count(int& total) override;
    int Page(int first, int perPage, std::vector<_stAccountInfo>& rows) override;
    uint32_t KeyOf(const _stAccountInfo& account) const override { return account.dwID; }

private:
    mutable std::mutex m_queryLock;
    int m_nKind = ACCOUNT_SEARCH_ALL;
    char m_szKeyword[32] = {};  // UTF-8
};

class CSetupAccountControl : public TSingleton<CSetupAccountControl> {
public:
    virtual ~CSetupAccountControl() = default;
    // 1 when a live account has the record's szAccount (ANSI), else 0; 1 also when the test throws.
    int IsAccountExist(const _stAccountInfo& account);
};
