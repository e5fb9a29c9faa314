#pragma once
// The import dialog (900 x 620): the list template download, the import mode (a workbook chosen in
// a file dialog, or a folder of pictures), the "Database" box (store the persons in the platform too;
// ticked on opening), the online terminals six to a page with their check boxes and select-all, one
// progress row for the database and one per terminal of the page, Import and Stop.
//
// Import runs CPersonImportControl's import; while it runs everything but Stop is disabled. After Stop
// the window says that it waits for the terminals' answers until the import ends, naming the terminals that
// owe one (personnel::StopNote); Stop pressed again waits for them no more. The rows
// follow the import's reports (ui::PostBulkTo); at the end the Finish
// tip shows (the controls wait another m_nFinishHoldMs), then a box with the number of rows refused
// and the first one's reason when some were, or the box of the status with its reason. Closing
// empties the controller's lists.
//
// Threads: UI thread; the import's reports arrive as copies through the bulk task's posts.
#include "personnel/StopNote.h"
#include "personnel/core/PersonImportControl.h"
#include "ui/EditorFrame.h"

class CShowInfo;
class PNGButton;

class CPersonImportDlg : public ui::EditorFrame {
public:
    enum { IDD = 284 };
    enum {
        IDC_TEMPLATE = 1013,
        IDC_IMPORT = 1016,
        IDC_CLOSE = 1017,
        IDC_STOP = 1018,
        IDC_MODE = 1040,
        IDC_SELECT_ALL = 9021,
        IDC_ROW_FIRST = 9022,  // rows 0-5
        IDC_DATABASE = 9028,
        IDC_TEMPLATE_LABEL = 1101,
        IDC_MODE_LABEL = 1102,
        IDC_DB_HEADER = 1110,      // 1110-1113
        IDC_DEVICE_HEADER = 1120,  // 1120-1124
    };
    CPersonImportDlg();
    ~CPersonImportDlg() override;

    int m_nFinishHoldMs = 2200;

    CShowInfo* DatabaseView() const { return m_pDatabaseRow; }
    CShowInfo* TerminalView(int row) const { return row >= 0 && row < 6 ? m_rows[row] : nullptr; }
    PNGButton* TerminalBox(int box) const { return box >= 0 && box <= 6 ? m_pBoxes[box] : nullptr; }
    bool BoxChecked(int box) const { return box >= 0 && box <= 6 && m_bChecked[box]; }
    // An import of this opening stored persons in the platform (the list page shows them).
    bool StoredPersons() const { return m_bStored; }
    // A stopped import waits for the terminals' answers (shown from Stop to the import's end).
    bool StopNoteShown() const { return m_stopNote.Shown(); }
    // What it says: the terminals waited for, and until when at most.
    std::string StopNoteText() const { return m_stopNote.Said(); }

    void OnCommand(int id, int code) override;
    void OnMessage(int msg, intptr_t wParam, intptr_t lParam) override;
    void OnPaint(QPainter& p) override;
    void LoadCurrentPage() override;

protected:
    void InitEditor() override;
    SaveJob Collect() override;
    void OnJobDone(int status) override;

private:
    static CPersonImportControl* Imports() { return CPersonImportControl::GetInstance(); }
    void OnPickMode(int item);
    void OnDownloadTemplate();
    void OnBox(int box);
    void SetBox(int box, bool checked);
    void ShowRow(size_t index, const _stDeviceProgress& row);
    void EnableDuringImport(bool enabled);

    CShowInfo* m_pDatabaseRow = nullptr;
    PNGButton* m_pBoxes[7] = {};  // 0 select-all, 1-6 the rows
    bool m_bChecked[7] = {};
    bool m_bStored = false;
    personnel::StopNote m_stopNote;
};
