#pragma once
// CSPFirstPageUpdate: the first child page of the platform settings window. It edits the six rules of
// the home-page statistics (FPUpdateTable): for staff, visitors and departments whether the counts
// start again every day or accumulate, and whether a pass counts a person once or every time. Each
// rule is a pair of boxes that acts as one choice; with no stored row neither box of a pair is ticked
// (and such a pair is saved as 0). Save hands the rules to the save function the settings window
// registered (store, then apply to the statistics) and shows its Success or Failed tip.
// UI thread only.
#include <functional>

#include "store/DataBaseOperation.h"
#include "system/SettingsChildPage.h"

class CSPFirstPageUpdate : public CSettingsChildPage {
public:
    enum { IDD = 731, IDC_FIRST_BOX = 9022 };  // boxes 9022-9033, two a rule
    static constexpr int kRules = 6;
    // Stores and applies the rules; 1 when both succeeded, 2 otherwise.
    using SaveFunction = std::function<int(const _stFPUpdate& rules)>;

    CSPFirstPageUpdate();
    void SetSaveFunction(SaveFunction save) { m_saveFunction = std::move(save); }
    // The stored row: a rule of 1 ticks the first box of its pair, any other value the second.
    void ShowRules(const _stFPUpdate& rules);
    // The rules as the boxes give them (a pair with its first box ticked is 1, else 0).
    _stFPUpdate Rules() const;
    void Save() override;

protected:
    void InitPage() override;
    void PaintPage(QPainter& p) override;

private:
    // Per rule, in _stFPUpdate order: 1 first box, 0 second box, -1 neither.
    int m_rules[kRules] = {-1, -1, -1, -1, -1, -1};
    SaveFunction m_saveFunction;
};
