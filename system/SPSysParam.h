#pragma once
// CSPSysParam: the third child page of the platform settings window. It edits the platform's settings
// row (SysParamTable), a stored record of the form (ui::FormPage: read as stored whenever the page
// shows, saved as it was read, only what the operator changed): the language, the kind of ID-card
// reader, whether temperatures are shown and the home-page style. Once Save stored the row (or found
// nothing to store) the apply function the settings window registered gives it to the pages and the
// link that follow it at once (the language and the style take effect at the next start, as the
// page's note says); a failed save applies nothing. A stored value a list has no entry for leaves that
// list blank and is kept as it was until the operator picks an entry.
// UI thread only.
#include <functional>

#include "store/DataBaseOperation.h"
#include "system/SettingsChildPage.h"
#include "ui/core/Choice.h"

class CSPSysParam : public CSettingsChildPage {
public:
    enum {
        IDD = 733,
        IDC_LANGUAGE = 1205,
        IDC_READER = 1206,
        IDC_STYLE = 1207,
        IDC_TEMPERATURE = 802003,
    };
    using ApplyFunction = std::function<void(const _stSysParam& param)>;

    CSPSysParam();
    void SetApplyFunction(ApplyFunction apply) { m_applyFunction = std::move(apply); }
    // The row as the controls give it.
    _stSysParam SysParam() const;
    void Save() override;

protected:
    void InitPage() override;

private:
    // The stored row: each list shows the entry of its value, the box dwbTEnable != 0.
    void ShowSysParam(const _stSysParam& param);

    ui::Choice m_language, m_reader, m_style;
    int m_nTemperature = 0;
    ApplyFunction m_applyFunction;
    ui::FormRecordOf<_stSysParam> m_stored;
};
