#pragma once
// CSPSysParam: the third child page of the platform settings window. It edits the platform's settings
// row (SysParamTable): the language, the kind of ID-card reader, whether temperatures are shown and the
// home-page style. Save hands the row to the save function the settings window registered; after a
// stored row the apply function gives it to the pages and the link that follow it at once (the
// language and the style take effect at the next start, as the page's note says). A failed save
// applies nothing. A stored value a list has no entry for leaves that list blank and is saved back as
// it was until the operator picks an entry.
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
    using SaveFunction = std::function<int(const _stSysParam& param)>;  // 1 stored, 2 not
    using ApplyFunction = std::function<void(const _stSysParam& param)>;

    CSPSysParam();
    void SetSaveFunction(SaveFunction save) { m_saveFunction = std::move(save); }
    void SetApplyFunction(ApplyFunction apply) { m_applyFunction = std::move(apply); }
    // The stored row: each list shows the entry of its value, the box dwbTEnable != 0.
    void ShowSysParam(const _stSysParam& param);
    // The row as the controls give it.
    _stSysParam SysParam() const;
    void Save() override;

protected:
    void InitPage() override;

private:
    ui::Choice m_language, m_reader, m_style;
    int m_nTemperature = 0;
    SaveFunction m_saveFunction;
    ApplyFunction m_applyFunction;
};
