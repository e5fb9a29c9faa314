#pragma once
// CSPFirstPageUpdate: the first child page of the platform settings window. It edits the six rules of
// the home-page statistics (FPUpdateTable), a stored record of the form (ui::FormPage: read as stored
// whenever the page shows, saved as it was read, only what the operator changed): for staff, visitors
// and departments whether the counts start again every day or accumulate, and whether a pass counts a
// person once or every time. Each rule is a pair of boxes that acts as one choice; with no stored row
// neither box of a pair is ticked (and such a pair is saved as 0). Once Save stored the rules (or found
// nothing to store) the apply function the settings window registered gives them to the statistics;
// its Success or Failed tip shows.
// UI thread only.
#include <functional>

#include "store/DataBaseOperation.h"
#include "system/SettingsChildPage.h"

class CSPFirstPageUpdate : public CSettingsChildPage {
public:
    enum { IDD = 731, IDC_FIRST_BOX = 9022 };  // boxes 9022-9033, two a rule
    static constexpr int kRules = 6;
    using ApplyFunction = std::function<void(const _stFPUpdate& rules)>;

    CSPFirstPageUpdate();
    void SetApplyFunction(ApplyFunction apply) { m_applyFunction = std::move(apply); }
    // The rules as the boxes give them (a pair with its first box ticked is 1, else 0).
    _stFPUpdate Rules() const;
    void Save() override;

protected:
    void InitPage() override;
    void PaintPage(QPainter& p) override;

private:
    // The stored row (none: all zero, found says so): a rule of 1 ticks the first box of its pair,
    // any other value the second; with none stored no box is ticked.
    void ShowRules(const _stFPUpdate& rules, bool found);
    // The pairs as ticked: 1 first box, 0 second box, -1 neither.
    _stFPUpdate Ticked() const;

    // Per rule, in _stFPUpdate order: 1 first box, 0 second box, -1 neither.
    int m_rules[kRules] = {-1, -1, -1, -1, -1, -1};
    bool m_found = false;  // the last read found a stored row
    ApplyFunction m_applyFunction;
    ui::FormRecordOf<_stFPUpdate> m_stored;
};
