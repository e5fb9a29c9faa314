/*
 * Describes the account form as an EditorSpec, checks what was typed and turns it into an
 * _stAccountInfo for a save job. A dwID of 0 marks a new account, and that test decides whether
 * passwords are required, whether the fields start filled, whether the name is looked up and which
 * save function the job calls. m_account is the account being edited and m_shown the same account
 * as it was read; a typed password goes only into the copy that the job carries.
 */
#include "system/SetupAccountDlg.h"

#include <cstring>

#include "platform/text/Text.h"
#include "system/core/AccountInfoMngControl.h"
#include "ui/StoredEdit.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {

// Texts of 31 bytes, 20 with a double-byte character; characters the records cannot hold refused.
constexpr ui::TextLimits kLimits{.maxBytes = 31, .maxDoubleByteBytes = 20, .refuseUnmappable = true};
constexpr LangKey kUnmappable = LANG_KEY("The account information holds characters that cannot be saved", "TIPS");

// Gives the text fields their common place, limits and message. EditorSpecFor then adds what
// differs; the name and the contact get no emptyMessage, as Collect copes with both being empty.
ui::EditorField TextField(int id, LangKey label, int y, LangKey placeholder)
{
    return {.id = id, .label = label, .labelRect = {2, y, 113, 29}, .rect = {125, y, 290, 29}, .limits = kLimits,
            .unmappableMessage = kUnmappable, .placeholder = placeholder};
}

ui::EditorSpec EditorSpecFor(bool editing)
{
    ui::EditorField account = TextField(CSetupAccountDlg::IDC_ACCOUNT, LANG_KEY("LAccount", "ACCOUNT INFO"), 83,
                                        LANG_KEY("Please enter Account", "ACCOUNT INFO"));
    account.emptyMessage = LANG_KEY("Account cannot be empty", "TIPS");
    account.tooLongMessage = LANG_KEY("Chinese account length exceeds the maximum character of 10", "TIPS");
    ui::EditorField name = TextField(CSetupAccountDlg::IDC_NAME, LANG_KEY("LName", "ACCOUNT INFO"), 125,
                                     LANG_KEY("Please enter name", "ACCOUNT INFO"));
    name.tooLongMessage = LANG_KEY("Chinese name length exceeds maximum character 10", "TIPS");
    ui::EditorField password = TextField(CSetupAccountDlg::IDC_PASSWORD, LANG_KEY("PASSWORD", "ACCOUNT INFO"), 167,
                                         LANG_KEY("Please enter your password", "ACCOUNT INFO"));
    password.kind = ui::FieldKind::Password;
    password.tooLongMessage = LANG_KEY("Chinese password length exceeds the maximum character of 10", "TIPS");
    ui::EditorField confirm = TextField(CSetupAccountDlg::IDC_CONFIRM, LANG_KEY("CONFIRM PD", "ACCOUNT INFO"), 209,
                                        LANG_KEY("Please enter a confirmation password", "ACCOUNT INFO"));
    confirm.kind = ui::FieldKind::Password;
    confirm.tooLongMessage = LANG_KEY("Chinese confirm password length exceeds the maximum character of 10", "TIPS");
    if (!editing) {  // an edit may leave both empty: the stored password stays (Check)
        password.emptyMessage = LANG_KEY("Password can not be empty", "TIPS");
        confirm.emptyMessage = LANG_KEY("The confirm password can not be empty", "TIPS");
    }
    ui::EditorField role{.id = CSetupAccountDlg::IDC_ROLE,
                         .kind = ui::FieldKind::Combo,
                         .label = LANG_KEY("Role", "ACCOUNT INFO"),
                         .labelRect = {2, 251, 113, 29},
                         .rect = {125, 251, 290, 29},
                         .items = {LANG_KEY("ADMIN", "ACCOUNT INFO"), LANG_KEY("SUPER ADMIN", "ACCOUNT INFO")},
                         .prompt = LANG_KEY("Select a role", "ACCOUNT INFO"),
                         .visibleRows = 2};
    ui::EditorField contact = TextField(CSetupAccountDlg::IDC_CONTACT, LANG_KEY("Contact information", "ACCOUNT INFO"),
                                        293, LANG_KEY("Please enter your contact information", "ACCOUNT INFO"));
    // Replaces kLimits as a whole: digits are single bytes, so the double-byte limit and the
    // refusal of characters would have nothing to act on.
    contact.limits = {.maxBytes = 31};
    contact.digitsOnly = true;
    return {.width = 470,
            .height = 420,
            .title = LANG_KEY("Account setting", "ACCOUNT INFO"),
            .titleRect = {15, 0, 150, 50},
            .ruleY = 360,
            .ok = {350, 375},
            .cancel = {250, 375},
            .fields = {account, name, password, confirm, role, contact}};
}

}  // namespace

// The base is built before m_account exists, so whether this is an edit has to be told from the
// parameter. A null account and one with dwID 0 both open the form for a new account.
CSetupAccountDlg::CSetupAccountDlg(const _stAccountInfo* account, std::string stamp)
    : EditorFrame(EditorSpecFor(account && account->dwID != 0)), m_stamp(std::move(stamp))
{
    if (account) m_account = *account;
    // Has to come before the copy into m_shown, so that neither of the two holds a password even
    // if the caller's account did.
    std::memset(m_account.szPassword, 0, sizeof m_account.szPassword);
    m_shown = m_account;
}

void CSetupAccountDlg::InitEditor()
{
    if (m_account.dwID == 0) return;
    SetText(IDC_ACCOUNT, FieldText(m_account.szAccount, sizeof m_account.szAccount));
    Edit(IDC_ACCOUNT)->setEnabled(false);
    SetText(IDC_NAME, FieldText(m_account.szName, sizeof m_account.szName));
    // Roles are positions in the list, 0 and 1. Any other stored role selects nothing here, and
    // Collect then leaves it alone.
    if (m_account.dwRoleType == 0 || m_account.dwRoleType == 1) Combo(IDC_ROLE)->SetCurSel(m_account.dwRoleType);
    SetText(IDC_CONTACT, FieldText(m_account.szPhone, sizeof m_account.szPhone));
}

LangKey CSetupAccountDlg::Check()
{
    const std::string password = Text(IDC_PASSWORD), confirm = Text(IDC_CONFIRM);
    if (m_account.dwID == 0) {
        // Only the account name is filled in, cut to the field's size just as Collect does it, so
        // the search sees the name as it would be saved. An edit skips the search, since its name
        // is fixed and would find the account itself.
        _stAccountInfo probe{};
        CopyToField(probe.szAccount, sizeof probe.szAccount, Text(IDC_ACCOUNT));
        if (TSingleton<CSetupAccountControl>::GetInstance()->IsAccountExist(probe))
            return LANG_KEY("The account already exists, please re-enter", "TIPS");
    } else if (password.empty() != confirm.empty()) {
        // Exactly one of the two is filled here, and the message names the empty one. Both empty
        // passes, because on an edit that means no new password.
        return password.empty() ? LANG_KEY("Password can not be empty", "TIPS")
                                : LANG_KEY("The confirm password can not be empty", "TIPS");
    }
    if (password != confirm) return LANG_KEY("Inconsistent password entered twice", "TIPS");
    // An empty key means there is no objection.
    return {};
}

CSetupAccountDlg::SaveJob CSetupAccountDlg::Collect()
{
    // On an edit the name stays as it was read, whatever the disabled field holds.
    if (m_account.dwID == 0) CopyToField(m_account.szAccount, sizeof m_account.szAccount, Text(IDC_ACCOUNT));
    if (const std::string name = Text(IDC_NAME); !name.empty())
        CopyToField(m_account.szName, sizeof m_account.szName, name);
    // Example: an edit of an account with stored role 5 and nothing picked gets a negative
    // selection here and keeps the 5.
    if (const int role = Combo(IDC_ROLE)->GetCurSel(); role >= 0 || m_account.dwID == 0) m_account.dwRoleType = role;
    if (const std::string contact = Text(IDC_CONTACT); !contact.empty())
        CopyToField(m_account.szPhone, sizeof m_account.szPhone, contact);
    // The password is put into this copy only, because m_account is a public member that must not
    // hold one.
    _stAccountInfo save = m_account;
    CopyToField(save.szPassword, sizeof save.szPassword, Text(IDC_PASSWORD));  // empty on an edit: kept
    // The job runs on a worker, so it captures its data by value and touches neither the dialog
    // nor its controls.
    if (save.dwID == 0) return [save] { return TSingleton<CAccountInfoMngControl>::GetInstance()->SaveAccount(save); };
    // The account as it was read and its stamp go along so that WriteAccount can compare; its
    // answer is translated into the editor's own result type.
    return [save, shown = m_shown, stamp = m_stamp] {
        return ui::SaveResultOf(TSingleton<CAccountInfoMngControl>::GetInstance()->WriteAccount(save, shown, stamp));
    };
}
