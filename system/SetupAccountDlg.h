#pragma once
// The account editor: adds an account or edits one (its account name then fixed). Texts take at most
// 31 bytes, 20 once a double-byte character is in them; the contact takes digits alone. A new account
// needs a name no live account has and a password typed twice. The stored password is never shown:
// editing starts with both password fields empty, and leaving them empty keeps it; an empty name or
// contact keeps the stored one too, and so does a role the list has no entry for until one is picked.
// OK saves on a worker (the list is not searched again): a new account through
// CAccountInfoMngControl::SaveAccount, an edit through its WriteAccount, as the account was read (the
// page's ui::EditStored tells a change or a delete made elsewhere meanwhile and opens the editor again).
#include <string>

#include "store/DataBaseOperation.h"
#include "ui/EditorFrame.h"

class CSetupAccountDlg : public ui::EditorFrame {
public:
    enum { IDD = 575 };
    enum { IDC_ACCOUNT = 9061, IDC_NAME = 9062, IDC_PASSWORD = 9063, IDC_CONFIRM = 9064, IDC_ROLE = 9065, IDC_CONTACT = 9066 };
    // account: the stored account to edit as it was read, with its stamp (its password empty), or
    // null to add one.
    explicit CSetupAccountDlg(const _stAccountInfo* account = nullptr, std::string stamp = {});

    _stAccountInfo m_account{};  // the account edited (texts ANSI; never a password)

protected:
    void InitEditor() override;
    LangKey Check() override;
    SaveJob Collect() override;

private:
    _stAccountInfo m_shown{};  // the account as it was read
    std::string m_stamp;
};
