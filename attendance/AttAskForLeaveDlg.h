#pragma once
// Leave page (page code 707000): the leave records of one person or of everybody between the two
// dates, with the leave editor (Add, Modify, a double-click) and the batch leave dialog, single
// deletes and the batch delete of a person's or everybody's records in the range (a job for many,
// on the page's worker). Rows are read with the record they show, so Modify and Delete act on the
// record the operator selected; the editor opens on it as stored and writes what the operator changed
// (AttRecordPage). The leave type shows the class's name as stored.
// Reached through TSingleton<CAttAskForLeaveDlg>::GetInstance; created once by the main window as a hidden child.
#include "attendance/kit/AttRecordPage.h"

class CAttAskForLeaveDlg : public att::AttRecordPage<AttLeaveRow> {
public:
    enum { IDD = 714, IDC_BATCH_DELETE = 1136 };
    CAttAskForLeaveDlg();

    // Batch delete (1136): asks, then deletes the chosen person's records, or everybody's, that
    // overlap the two box dates; a record that cannot be deleted stays and the others go.
    void OnBatchDelete();

protected:
    std::unique_ptr<AttRecordRows<AttLeaveRow>> MakeRows(const AttRecordSearch& search) const override;
    std::string UserUidOf(const AttLeaveRow& r) const override { return r.record.USERUID; }
    QString Cell(const AttLeaveRow& r, int column) const override;
    int AddFor(const _stAttUser& person) override;
    std::optional<att::AttBatchAdd> RunBatchDialog() override;
    store::AsReadAnswer ReadRecord(const AttLeaveRow& held, AttLeaveRow& out, std::string& stamp) override;
    std::unique_ptr<ui::EditorFrame> MakeEditor(const AttLeaveRow& row, const _stAttUser& person) override;
    void Collected(ui::EditorFrame& editor, const AttLeaveRow& shown, AttLeaveRow& out) override;
    store::AsReadAnswer WriteRecord(const AttLeaveRow& edited, const AttLeaveRow& shown, const std::string& stamp) override;
    int DeleteRecord(const AttLeaveRow& row) override;
    void OnPageCommand(int id) override;
};
