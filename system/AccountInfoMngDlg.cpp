/*
 * Fits the accounts into the shared list page: a constant spec gives columns, buttons, search band
 * and delete messages, and a few overrides add what is particular to accounts. A search passes
 * through PrepareSearch, which checks the input and stores the query in the account control;
 * ShowRow turns a listed record into what the view draws. Editing a listed account goes through
 * StoredRecordOf to a StoredAccount, which reads it by id, feeds the editor and translates its
 * save result. Page and record work on the same control, the singleton behind Accounts().
 */
#include "system/AccountInfoMngDlg.h"

#include "platform/text/Text.h"
#include "system/SetupAccountDlg.h"
#include "ui/MessageBoxes.h"

namespace {
const ui::Coord kBandY{0.086, -29};

const ui::ListPageSpec kSpec{
    .rowType = ROW_ACCOUNT,
    .columns = {{1021, LANG_KEY("STAACMGLabel1", "System Management"), {0.104}, {0.073}},
                {1022, LANG_KEY("STAACMGLabel2", "System Management"), {0.185}, {0.174}},
                {1023, LANG_KEY("STAACMGLabel3", "System Management"), {0.367}, {0.175}},
                {1024, LANG_KEY("STAACMGLabel4", "System Management"), {0.55}, {0.175}},
                {1025, LANG_KEY("STAACMGLabel5", "System Management"), {0.733}, {0.187}}},
    .separators = {{0.177}, {0.359}, {0.542}, {0.725}},
    .buttons = {{CAccountInfoMngDlg::IDC_DELETE, LANG_KEY("DELETE", "ACCOUNT INFO"), 629, {0.072}, kBandY,
                 ui::ListAction::Delete},
                {CAccountInfoMngDlg::IDC_ADD, LANG_KEY("ADD", "ACCOUNT INFO"), 629, {0.072, 97}, kBandY,
                 ui::ListAction::Add},
                {CAccountInfoMngDlg::IDC_SEARCH, LANG_KEY("SEARCH", "ACCOUNT INFO"), 630, {0.072, 487}, kBandY,
                 ui::ListAction::Search}},
    .search = ui::ListSearchBand{.items = {LANG_KEY("ALL", "ACCOUNT INFO"), LANG_KEY("NAME", "ACCOUNT INFO"),
                                           LANG_KEY("ACCOUNT", "ACCOUNT INFO")},
                                 .comboX = {0.072, 200},
                                 .comboY = kBandY,
                                 .editId = CAccountInfoMngDlg::IDC_SEARCH_EDIT,
                                 .prompt = LANG_KEY("Please enter search criteria and click search", "TIPS"),
                                 .editX = {0.072, 340},
                                 .editY = kBandY},
    .checkBoxes = {.layout = 11,
                   .x = {0.087},
                   .allY = {0.133, -18},
                   .rowY = {0, -18},
                   .rowYs = {0.175, 0.219, 0.263, 0.307, 0.351, 0.395, 0.439, 0.481, 0.526, 0.57, 0.614, 0.658, 0.702,
                             0.746, 0.79, 0.837}},
    .pageButtonIds = {1016, 1017, 1018, 1019, 1020},
    .pleaseWaitOnPage = false,
    .deleteFlow = {.nothingSelected = LANG_KEY("Please check the account first", "TIPS"),
                   .confirm = false,
                   .successTip = false,
                   .failureBoxes = {{2, LANG_KEY("Account deletion failed", "TIPS")}}},
};

CAccountInfoMngControl* Accounts() { return TSingleton<CAccountInfoMngControl>::GetInstance(); }

// An account as its editor edits it: read by its row id, written by the editor's save job.
class StoredAccount final : public ui::StoredRecord {
public:
    explicit StoredAccount(uint32_t id) : id_(id) {}
    // Has to run before Editor: it fills account_ and stamp_, and without it the editor would be
    // given a zeroed account and an empty stamp.
    store::AsReadAnswer Read() override { return Accounts()->ReadAccount(id_, account_, stamp_); }
    std::unique_ptr<ui::EditorFrame> Editor() override { return std::make_unique<CSetupAccountDlg>(&account_, stamp_); }
    // Stores nothing itself; it translates the result the editor holds, so the editor's save must
    // be over by then.
    std::optional<store::AsReadAnswer> Write(ui::EditorFrame& editor) override
    {
        return ui::AnswerOfSaveResult(editor.SaveResult());
    }

private:
    const uint32_t id_;
    _stAccountInfo account_{};
    std::string stamp_;
};
}  // namespace

CAccountInfoMngDlg::CAccountInfoMngDlg() : ListPage(kSpec, *Accounts()) {}

// Returning false leaves the control's earlier query as it was, since SetQuery comes last. For ALL
// the text box is not read and the keyword stays empty.
bool CAccountInfoMngDlg::PrepareSearch()
{
    const int kind = SearchPick();
    std::string keyword;
    if (kind != ACCOUNT_SEARCH_ALL) {
        keyword = SearchText();
        if (keyword.empty()) {
            ShowTipBox(this, LANG_KEY("Please enter search criteria first", "TIPS"));
            return false;
        }
        if (!TextLengthAcceptable(keyword.c_str(), 31, 20, false)) {
            ShowTipBox(this, LANG_KEY("Chinese length exceeds maximum character 10", "TIPS"));
            return false;
        }
    }
    Accounts()->SetQuery(kind, keyword.c_str());
    return true;
}

// Source and target fields are passed with their own sizes, so they may differ in length. The row
// is a local, so the view must not keep its address after the call.
void CAccountInfoMngDlg::ShowRow(CShowInfo& view, const _stAccountInfo& account, int itemNumber)
{
    _stAccountRow row{itemNumber, {}, {}, account.dwRoleType, {}};
    CopyToField(row.szAccount, sizeof row.szAccount, FieldText(account.szAccount, sizeof account.szAccount));
    CopyToField(row.szName, sizeof row.szName, FieldText(account.szName, sizeof account.szName));
    CopyToField(row.szPhone, sizeof row.szPhone, FieldText(account.szPhone, sizeof account.szPhone));
    view.ShowAccountRow(&row);
}

std::unique_ptr<ui::EditorFrame> CAccountInfoMngDlg::MakeEditor(const _stAccountInfo* account)
{
    return std::make_unique<CSetupAccountDlg>(account);
}

// Copies the id alone, so the record does not depend on the listed row staying in place.
std::unique_ptr<ui::StoredRecord> CAccountInfoMngDlg::StoredRecordOf(const _stAccountInfo& row)
{
    return std::make_unique<StoredAccount>(row.dwID);
}
