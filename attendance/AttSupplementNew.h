#pragma once
// Replenishment page (page code 708000): the forgotten-punch replenishments of one person or of
// everybody between the two dates, one added for the chosen person (the replenishment editor) or
// for many (the batch dialog), and the selected one deleted with its punch. A deleted row goes
// without the rows after it being numbered again. Rows are read with the replenishment they show, so
// Delete removes the one the operator selected.
// Reached through TSingleton<CAttSupplementNew>::GetInstance; created once by the main window as a hidden child.
#include "attendance/kit/AttRecordPage.h"

class CAttSupplementNew : public att::AttRecordPage<_stAttCheckExactView> {
public:
    enum { IDD = 715 };
    CAttSupplementNew();

protected:
    std::unique_ptr<AttRecordRows<_stAttCheckExactView>> MakeRows(const AttRecordSearch& search) const override;
    std::string UserUidOf(const _stAttCheckExactView& r) const override { return r.USERUID; }
    QString Cell(const _stAttCheckExactView& r, int column) const override;
    int AddFor(const _stAttUser& person) override;
    std::optional<att::AttBatchAdd> RunBatchDialog() override;
    int DeleteRecord(const _stAttCheckExactView& record) override;
};
