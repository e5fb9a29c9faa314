#pragma once
// The distribution dialog (900 x 620, modal over the staff page): the terminals online when it opened,
// nine a page with check boxes; Distribute sends the staff list's last search (its ticked persons when
// some are ticked) to the ticked terminals (CPersonDistributeControl) and shows each terminal's
// successes and failures as they are settled; Stop sends nothing more, and the window says that it waits
// for the terminals' answers until the run ends, naming the terminals that owe one (personnel::StopNote);
// Stop pressed again waits for them no more. While a
// run is active only Stop is enabled; the Finish tip ends every run and the controls come back
// m_nFinishHoldMs later. Counts add up over the runs of one opening. A pop-up list on the list frame
// (ui/ListPage.h); the run's progress comes through the bulk task's view (ui/BulkTaskView.h).
#include "personnel/StopNote.h"
#include "personnel/core/PersonDistributeControl.h"
#include "ui/ListPage.h"

class CPersonDistributeDlg : public ui::ListPage<CPersonDistributeDlg, personnel::DistributeTerminal> {
public:
    enum { IDD = 569 };
    enum {
        IDC_CLOSE = 1013,
        IDC_DISTRIBUTE = 1015,
        IDC_STOP = 1020,
        IDC_TITLE = 1039,
    };
    CPersonDistributeDlg();
    ~CPersonDistributeDlg() override;

    int m_nFinishHoldMs = 2200;

    void OnClickedDistribute();
    void OnClickedStop();
    // The stopped run waits for the terminals' answers (shown from Stop to the run's end).
    bool StopNoteShown() const { return m_stopNote.Shown(); }
    // What it says: the terminals waited for, and until when at most.
    std::string StopNoteText() const { return m_stopNote.Said(); }
    // The controls a run disables (all but Stop), on or off.
    void EnableControls(bool enable);

protected:
    void InitPage() override;
    void InitLabels() override;
    void DrawGrid(QPainter& p) override;
    void ShowRow(CShowInfo& view, const personnel::DistributeTerminal& terminal, int itemNumber) override;
    void OnPageCommand(int id) override;
    void OnClose() override;

private:
    void ShowProgress(const _stDeviceProgress& row);

    personnel::StopNote m_stopNote;
    bool m_bRunning = false;  // from Distribute to the run's outcome
};
