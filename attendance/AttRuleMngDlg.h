#pragma once
// Attendance rules page (page code 701000): the twelve rules the computation applies (late and
// early-leave grace, what a missing check-in or check-out counts as, when one late arrival or early
// leave is an absence), shown locked until Edit; Save writes them and locks the page again, Refresh
// reads them again in either state. The rules are a stored record of the form (ui::FormPage): read as
// stored whenever the page is shown, and Save writes only the rules the operator changed, only while
// they are stored as the page read them: rules changed elsewhere since are told, nothing written, and
// the page shows them as stored with her edits kept, open for the edit.
// Reached through TSingleton<CAttRuleMngDlg>::GetInstance; created once by the main window as a hidden child.
//
// The minute fields take digits only, up to a day (1440): a value the computation would read as 0
// (a negative one) or that overflows cannot be typed. Switching a missing-punch rule on picks no mode
// for the operator: with no item chosen it is stored as mode -1, which the computation counts as an
// absence. A mode other than 0 and 1 read from an older database is kept until the operator picks one.
//
// UI thread only.
#include <string>

#include "attendance/db/AttRecords.h"
#include "ui/FormPage.h"

class CAttRuleMngDlg : public ui::FormPage {
public:
    enum { IDD = 704 };
    enum {
        IDC_SAVE = 1013, IDC_EDIT = 1014, IDC_REFRESH = 1015,
        IDC_NO_IN_ON = 20001, IDC_NO_OUT_ON = 20002, IDC_ONCE_LATE_ON = 20003, IDC_ONCE_EARLY_ON = 20004,
        IDC_NO_IN_MODE = 1177, IDC_NO_OUT_MODE = 1178,
        // the seven minute fields (the working-day one is never shown, so not made)
        IDC_LATE = 9061, IDC_EARLY, IDC_NO_IN_MINUTES, IDC_NO_OUT_MINUTES, IDC_ONCE_LATE, IDC_ONCE_EARLY,
        IDC_NO_IN_TAIL = 1179, IDC_NO_OUT_TAIL = 1180, IDC_REMINDER = 1176,
    };
    CAttRuleMngDlg();

    // The rules as the page last read them (shown, or stored by a Save).
    const _stAttSetting& Setting() const { return m_setting; }
    bool Editing() const { return m_editing; }

    void OnSize(int w, int h) override;

    // The handlers of Edit, Refresh (the rules read again as stored) and Save.
    void OnEditRules();
    void OnRefresh();
    void OnSaveRules();

protected:
    void InitPage() override;
    void OnPicked(int id, int index) override;
    void OnButton(int id) override;
    void PaintPage(QPainter& p) override;

private:
    // One missing-punch rule: switch, mode list, minutes field and its tail.
    struct PunchRule {
        int on = 0;
        ui::Choice mode;
        std::string minutes;
    };
    void ShowSetting(const _stAttSetting& s);
    // The rules as the form gives them.
    _stAttSetting FormSetting() const;
    void ShowPunchRule(PunchRule& rule, int on, int mode, int minutes);
    void ShowMinutes(int modeId);
    void Lock(bool locked);

    _stAttSetting m_setting{};
    ui::FormRecordOf<_stAttSetting> m_stored;
    std::string m_late, m_early, m_onceLate, m_onceEarly;
    PunchRule m_noIn, m_noOut;
    int m_onceLateOn = 0, m_onceEarlyOn = 0;
    bool m_editing = false;
};
