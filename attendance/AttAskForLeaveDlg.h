#pragma once
// Leave page (page code 707000): the leave records of one person or of everybody between the two
// dates, with the leave editor (Add, Modify, a double-click) and the batch leave dialog, single
// deletes and the batch delete of a person's or everybody's records in the range. Rows keep the
// record they show, so Modify and Delete act on the record the operator selected.
// Reached through TSingleton<CAttAskForLeaveDlg>::GetInstance; created once by the main window as a hidden child.
#include "attendance/kit/AttRecordPage.h"

class CAttAskForLeaveDlg : public att::AttRecordPage<_stAttUserSpeday> {
public:
    enum { IDD = 714, IDC_BATCH_DELETE = 1136 };
    CAttAskForLeaveDlg();

    // Batch delete (1136): asks, then deletes the chosen person's records, or everybody's, that
    // overlap the two box dates.
    void OnBatchDelete();

protected:
    std::string UserUidOf(const _stAttUserSpeday& r) const override { return r.USERUID; }
    void ShowCells(int row, const _stAttUserSpeday& r, const _stAttUser& person, int number) override;
    void RegisterWith(QObject* window) override;
    int SearchRecords(const std::vector<std::string>& users, plat::Date start, plat::Date end) override;
    int SearchEverybody(plat::Date start, plat::Date end) override;
    std::vector<_stAttUserSpeday> Results() override;
    int AddFor(const _stAttUser& person) override;
    std::optional<att::AttBatchAdd> RunBatchDialog() override;
    int ModifyRecord(_stAttUserSpeday& record, const _stAttUser& person) override;
    int DeleteRecord(const _stAttUserSpeday& record) override;
    void OnPageCommand(int id) override;
};
