#pragma once
// The account editor: adds an account or edits one (its account name then fixed). Texts take at most
// 31 bytes, 20 once a double-byte character is in them; the contact takes digits alone. A new account
// needs a name no live account has and a password typed twice. The stored password is never shown:
// editing starts with both password fields empty, and leaving them empty keeps it; an empty name or
// contact keeps the stored one too. OK saves through CAccountInfoMngControl::SaveAccount on a worker
// (the list is not searched again).
#include "store/DataBaseOperation.h"
#include "ui/EditorFrame.h"

class CSetupAccountDlg : public ui::EditorFrame {
public:
    enum { IDD = 575 };
    enum { IDC_ACCOUNT = 9061, IDC_NAME = 9062, IDC_PASSWORD = 9063, IDC_CONFIRM = 9064, IDC_ROLE = 9065, IDC_CONTACT = 9066 };
    // account: the stored account to edit (its password empty), or null to add one.
    explicit CSetupAccountDlg(const _stAccountInfo* account = nullptr);

    _stAccountInfo m_account{};  // the account edited (texts ANSI; never a password)

protected:
    void InitEditor() override;
    LangKey Check() override;
    SaveJob Collect() override;
};
