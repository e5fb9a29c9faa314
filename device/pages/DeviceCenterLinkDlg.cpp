/*
 * Shows the connected terminals as list rows and lets the operator edit the platform's own centre
 * address. An edit runs from OnCentreSettings through CentreAddress, which reads the record and
 * makes the dialog, to SaveCentre, which writes on a worker and handles the answer back in the
 * page. The value and stamp from the read travel with the edit, so the write can tell whether the
 * record changed meanwhile. In that case the round starts again with the edits kept in
 * m_centreEdits.
 */
#include "device/pages/DeviceCenterLinkDlg.h"

#include <utility>

#include "device/OrvantisMngPlateformControl.h"
#include "device/pages/SetupLocalConfigDlg.h"
#include "device/pages/TerminalLogon.h"
#include "platform/text/Text.h"
#include "ui/StoredEdit.h"

namespace {
// Positions are fractions, and the row must span its columns: it ends at 0.074 + 0.846 = 0.920, as
// does the last column at 0.808 + 0.112. The second button names no ListAction; OnPageCommand
// handles its id.
const ui::ListPageSpec kSpec{
    .rowType = ROW_LINK_DEVICE,
    .rowX = {0.074},
    .rowW = {0.846},
    .columns = {{1030, LANG_KEY("STADEVLabel1", "Device Management"), {0.074}, {0.116}},
                {1031, LANG_KEY("STADEVLabel2", "Device Management"), {0.198}, {0.236}},
                {1032, LANG_KEY("STADEVLabel3", "Device Management"), {0.441}, {0.115}},
                {1033, LANG_KEY("STADEVLabel4", "Device Management"), {0.563}, {0.115}},
                {1034, LANG_KEY("STADEVLabel5", "Device Management"), {0.685}, {0.116}},
                {1035, LANG_KEY("STADEVLabel6", "Device Management"), {0.808}, {0.112}}},
    .separators = {{0.189}, {0.433}, {0.555}, {0.677}, {0.8}},
    .buttons = {{CDeviceCenterLinkDlg::IDC_REFRESH, LANG_KEY("Refresh", "DEVICE INFO"), 629, {0.072}, {0.086, -29},
                 ui::ListAction::Refresh},
                {CDeviceCenterLinkDlg::IDC_CENTRE_SETTINGS, LANG_KEY("Add device", "DEVICE INFO"), 629, {0.072, 97},
                 {0.086, -29}}},
    .pageButtonIds = {1015, 1016, 1017, 1018, 1019},
    .pleaseWaitTip = false,
    .noDataTip = false,
};
}  // namespace

CDeviceCenterLinkDlg::CDeviceCenterLinkDlg() : ListPage(kSpec, *CDeviceCenterLinkControl::GetInstance()) {}

// The row is a local filled afresh for each call, so the view must not hold on to its address.
void CDeviceCenterLinkDlg::ShowRow(CShowInfo& view, const _stDeviceInfo& device, int itemNumber)
{
    _stLinkDeviceRow row{};
    row.nItem = itemNumber;
    CopyToField(row.szDeviceName, sizeof row.szDeviceName, FieldText(device.szDeviceName, sizeof device.szDeviceName));
    CopyToField(row.szIP, sizeof row.szIP, FieldText(device.szIPAddr, sizeof device.szIPAddr));
    row.nPort = static_cast<int>(device.dwPort);
    row.nDeviceType = device.nType;
    view.ShowLinkDeviceRow(&row);
}

void CDeviceCenterLinkDlg::OnPageCommand(int id)
{
    if (id == IDC_CENTRE_SETTINGS) OnCentreSettings();
}

// The platform's centre address as its dialog edits it: read as stored (none stored: the dialog opens
// empty and its OK stores it), written by the page on a worker once the dialog closed.
class CDeviceCenterLinkDlg::CentreAddress final : public ui::StoredRecord {
public:
    explicit CentreAddress(CDeviceCenterLinkDlg& page) : page_(page) {}
    store::AsReadAnswer Read() override
    {
        const store::AsReadAnswer read = CSetupLocalConfigControl::GetInstance()->ReadCenterLink(address_, stamp_);
        // A record not stored yet counts as a normal read here, otherwise the first address could
        // never be entered.
        return read.kind == store::AsReadAnswer::kGone ? store::AsReadAnswer{} : read;
    }
    std::unique_ptr<ui::EditorFrame> Editor() override { return std::make_unique<CSetupLocalConfigDlg>(address_); }
    std::optional<store::AsReadAnswer> Write(ui::EditorFrame& editor) override
    {
        // The cast holds because Editor makes no other type. SaveCentre must copy what it gets:
        // this record and the dialog can be gone before the worker runs.
        page_.SaveCentre(static_cast<CSetupLocalConfigDlg&>(editor).m_result, address_, stamp_);
        // No answer yet: the outcome arrives later, in SaveCentre's second function.
        return std::nullopt;
    }

private:
    CDeviceCenterLinkDlg& page_;
    // What the dialog was opened on, together with stamp_; both go unchanged to the write as its
    // basis for comparison.
    _stCenterLink address_{};
    std::string stamp_;
};

// A click passes no edits; SaveCentre calls again with those of the round that was turned down.
void CDeviceCenterLinkDlg::OnCentreSettings(ui::FieldValues kept)
{
    CentreAddress record(*this);
    const ui::StoredEditEnd end =
        ui::EditStored(this, record, [this](ui::EditorFrame& e) { return RunEditor(e); }, std::move(kept));
    if (end.kind == ui::StoredEditEnd::kPending) m_centreEdits = end.edits;  // before the write answers (posted)
    else if (end.kind == ui::StoredEditEnd::kFailed) RunTip(TIP_FAILED);
}

void CDeviceCenterLinkDlg::SaveCentre(const _stCenterLink& edited, const _stCenterLink& shown, const std::string& stamp)
{
    // Both functions capture by value, as they outlive this call. The job hands over a plain int,
    // so the store's answer is packed into it on the worker and unpacked in the second function.
    RunJob(
        "centre address",
        [edited, shown, stamp] {
            return ui::SaveResultOf(CDeviceCenterLinkControl::GetInstance()->WriteCenterLink(edited, shown, stamp));
        },
        [this, edited](int result) {
            const store::AsReadAnswer answer = ui::AnswerOfSaveResult(result);
            if (ui::TellStored(this, answer)) {  // nothing written
                // The exchange empties the member before the new round starts, since that round
                // puts its own edits there.
                if (answer.kind == store::AsReadAnswer::kChanged) OnCentreSettings(std::exchange(m_centreEdits, {}));
                return;
            }
            RunTip(result == 1 ? TIP_SUCCESS : TIP_FAILED);
            // The rows change when the terminals leave and come back on the new address.
            if (result == 1) COrvantisMngPlateformControl::Active()->Restart(&edited);
        });
}

void CDeviceCenterLinkDlg::LogonRowTerminal(int row)
{
    _stDeviceInfo device{};
    // A row without a terminal behind it opens nothing.
    if (!RowItem(row, device)) return;
    // Only the address is handed on, not the port shown in the row.
    devpages::OpenTerminalConfig(this, FieldText(device.szIPAddr, sizeof device.szIPAddr));
}
