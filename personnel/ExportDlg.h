#pragma once
// The export dialog (350 x 280): what a list page exports (kind, count) and whether with pictures;
// Export asks for the workbook's file (ui::ChooseFile) and runs the export (CExportControl) on the
// frame's worker with Please Wait shown and, beside the Export button, the rows written so far of the
// rows to write ("1200 / 50000", renewed four times a second), then the Finish tip (the buttons wait
// another m_nFinishHoldMs), or the "Export error" box with the reason, or a box with the number of
// pictures not written. The dialog stays open for another export until its close button. The picture check
// box has the pictures of the interface language; with a language that has none it is not shown and
// pictures are always exported.
//
// The staff and visitor pages open it for the persons of their last search (PersonListPage); the
// record pages through ui::RunRecordExport, which the program installs as RunRecordExportDialog.
#include <string>

#include "personnel/core/ExportControl.h"
#include "ui/EditorFrame.h"
#include "ui/RecordExport.h"

class CExportDlg : public ui::EditorFrame {
public:
    enum { IDD = 285 };
    enum {
        IDC_EXPORT = 1013,
        IDC_CLOSE = 1014,
        IDC_LINE1 = 1030,
        IDC_LINE2 = 1031,
        IDC_COUNT = 1032,
        IDC_LINE4 = 1033,
        IDC_PROGRESS = 1034,
        IDC_PICTURES = 402007,
    };
    explicit CExportDlg(int kind);

    int Kind() const { return m_nKind; }
    int m_nShowCount = 0;         // the number line 3 shows (set before DoModal)
    int m_nRowCount = 0;          // the rows of the search the export reads
    int m_nPictures = 1;          // 1: with pictures
    int m_nFinishHoldMs = 2200;   // how long the Finish tip holds the buttons

protected:
    void InitEditor() override;
    SaveJob Collect() override;
    void OnJobDone(int result) override;
    void OnTimer(int id) override;

private:
    enum { TIMER_PROGRESS = 1 };
    void ShowProgress();
    int m_nKind;
};

namespace personnel {
// The record pages' export: the settings and the search go to the export controller, then the dialog
// runs modally over owner. UI thread.
void RunRecordExportDialog(QWidget* owner, const ui::RecordExportRequest& request);
}  // namespace personnel
