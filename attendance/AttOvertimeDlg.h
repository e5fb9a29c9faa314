#pragma once
// Overtime page (page code 709000): the overtime of one person or of everybody between the two dates,
// with the overtime editor (Add, Modify, a double-click) and the batch overtime dialog, and single
// deletes. Overtime that overlaps the person's other overtime (touching ends included) is refused
// and said so (a change of a record's times too, as a failed change); a store that fails for another
// reason says that instead. Rows are read with the record they show, so Modify and Delete act on the
// record the operator selected; the editor opens on it as stored and writes what the operator changed
// (AttRecordPage). Unlike the leave and replenishment pages, the page keeps its own dates when the
// main window shows it; Add and Batch add start from the shared range.
// Reached through TSingleton<CAttOvertimeDlg>::GetInstance; created once by the main window as a hidden child.
#include "attendance/kit/AttRecordPage.h"

class CAttOvertimeDlg : public att::AttRecordPage<AttOvertimeRow> {
public:
    enum { IDD = 741 };
    CAttOvertimeDlg();

protected:
    std::unique_ptr<AttRecordRows<AttOvertimeRow>> MakeRows(const AttRecordSearch& search) const override;
    std::string UserUidOf(const AttOvertimeRow& r) const override { return r.record.USERUID; }
    QString Cell(const AttOvertimeRow& r, int column) const override;
    int AddFor(const _stAttUser& person) override;
    LangKey AddMessage(int result) const override;
    std::optional<att::AttBatchAdd> RunBatchDialog() override;
    std::vector<LangKey> BatchMessages(const att::AttBulkOutcome& outcome) const override;
    store::AsReadAnswer ReadRecord(const AttOvertimeRow& held, AttOvertimeRow& out, std::string& stamp) override;
    std::unique_ptr<ui::EditorFrame> MakeEditor(const AttOvertimeRow& row, const _stAttUser& person) override;
    void Collected(ui::EditorFrame& editor, const AttOvertimeRow& shown, AttOvertimeRow& out) override;
    store::AsReadAnswer WriteRecord(const AttOvertimeRow& edited, const AttOvertimeRow& shown, const std::string& stamp) override;
    int DeleteRecord(const AttOvertimeRow& row) override;
};
