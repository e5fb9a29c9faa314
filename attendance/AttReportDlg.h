#pragma once
// CAttReportDlg: the attendance report page (page code 706000), reached through
// TSingleton<CAttReportDlg>::GetInstance and created once by the main window as a hidden child.
//
// The operator picks a report type (which of the five lists shows), a person or "All" and a date
// range, and presses Query: the report worker (CAttReportMng) computes the reports of that range
// and then lists the original punches and the three report views; the page fills the original
// records, details, daily list and summary from them, and the exception list from the daily rows
// with a processed absence, lateness or early departure (numbered on its own). Switching the report
// type only shows another list; nothing is queried.
//
// While a query runs the please-wait picture shows and Query, Export and Set Notes are disabled;
// the progress label counts "Progress:k/N" (wide enough for any count in any language); while an
// export writes, and after it, the label counts the rows it has written (the latest export started;
// a running query keeps the label). The look comes back with the computation's last step
// (the lists are still filling then) or at once on Interrupt, which stops the computation; the
// original records and the views still arrive after an interrupt. Only one report worker runs: a
// Query pressed while the previous worker is still fetching stops that worker and starts once it
// has ended, and nothing of the old run reaches the lists. A Query that cannot run (the chosen person
// has left the department cache before its notice came) empties the lists and says so.
//
// The worker hands the page the number of rows of each list; the page reads the rows a list shows a
// block at a time from the report tables (a ui::RowWindow per list, each row its cells as one text)
// and the lists hold only the rows in view, so a month of tens of thousands of persons costs the
// page a window of rows. Threads: the worker's slots run on the worker thread and hand the page
// copies on the UI thread (of the computation's steps, the latest one). Everything else is UI thread
// only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "attendance/AttReportCells.h"
#include "attendance/db/AttDate.h"
#include "attendance/kit/AttPageFrame.h"
#include "attendance/kit/DateBoxPair.h"
#include "attendance/kit/PersonChoice.h"
#include "attendance/mng/AttReportMng.h"
#include "ui/core/RowWindow.h"

class CColorStatic;
namespace att {
struct ReportExportResult;
}
class CComboboxEx;
class PNGStatic;

class CAttReportDlg : public att::AttPageFrame {
public:
    enum { IDD = 709 };
    CAttReportDlg();
    ~CAttReportDlg() override;

    // The main window hands the shared range in before it shows the page: the boxes show it.
    void SetDateRange(AttTime start, AttTime end);
    att::DateBoxPair* Dates() const { return dates_; }
    att::PersonChoice* Persons() const { return persons_; }
    CComboboxEx* TypeCombo() const { return typeCombo_; }
    CColorStatic* ProgressLabel() const { return progress_; }
    // The progress label's texts ("Progress:k/N", "Rows written:n" in the operator's language) and its
    // width, which holds either at the largest counts.
    static QString ProgressText(int current, int total);
    static QString RowsWrittenText(int rows);
    static constexpr int kProgressWidth = 360;
    PNGStatic* WaitPicture() const { return wait_; }
    PNGStatic* FinishPicture() const { return finish_; }
    int CurrentTab() const { return ShownList(); }

    // The query block from the filter row: every department for "All" (mode 0), else the chosen
    // person (mode 1). 1 when it is ready; 2 when the chosen person is no longer known (the last
    // block stays).
    int BuildReportQuery();
    const _stAttReportQuery& Query() const { return query_; }

    void OnQuery();
    void OnInterrupt();
    // The look of a running query: the please-wait picture, Query, Export and Set Notes disabled.
    bool IsBusy() const { return busy_; }
    // A report worker of this page has not ended yet, or its rows are still being placed.
    bool IsFilling() const { return workerRun_ != 0 || pendingStart_; }
    // Row r of a tab's list, its cells as one text (att::CellOf; the number column is left empty: it
    // is the row's place in the list); nullptr outside the list. The number of rows, and the rows
    // the page holds now.
    const QString* Row(int tab, int r) { return rows_[tab].At(r); }
    int RowCount(int tab) { return rows_[tab].Count(); }
    int HeldRows(int tab) const { return rows_[tab].HeldRows(); }

    void OnMessage(int msg, intptr_t wParam, intptr_t lParam) override;

    // A double-click on an exception row: a forgotten punch or leave added for the row's person and
    // day (the choice, then the replenishment or leave editor). The lists stay as they are until the
    // next query.
    virtual void OnExceptionRowDblClick(int row);
    // The note of the selected exception row: stored under the row's key and shown in the row.
    virtual void OnSetNotes();
    // The current list to an .xls file: the columns are chosen, then the file; the rows as the list
    // shows them now are written on a worker, while the please-wait picture shows and the progress
    // label counts the rows written; the finish picture then shows for kFinishTipMs, a failure says
    // why. Several exports may run at once.
    virtual void OnExport();
    bool IsExporting() const { return exports_ > 0; }
    static constexpr int kFinishTipMs = 2000;
    void OnTimer(int id) override;

protected:
    void InitPage() override;
    void LayoutPage(int w, int h) override;
    void PaintPage(QPainter& p) override;
    void InstallKeys() override;
    void OnAction(ui::ListAction action, int id) override;
    void OnOpenListRow(int list, int row) override;
    // The worker's slots of run `run`; they post copies to the page. Tests wrap them to hold the
    // worker at a step.
    virtual CAttReportMng::Slots MakeSlots(int run);

private:
    struct Sink;

    void ShowTab(int tab);
    void SetBusy(bool busy);
    void StartWorker();
    // On the UI thread, for run `run` (anything of an older run is dropped).
    void OnReportProgress(int run, int current, int total);
    void OnReportFinished(int run);
    void OnLists(int run, const _stAttReportLists& lists);
    // Rows first .. first + n - 1 (n < 0: to the end) of a tab's list of lists, each its cells as one
    // text, to each in order (false from each stops the read). False when they could not be read.
    static bool ReadRows(const _stAttReportLists& lists, int tab, int first, int n,
                         const std::function<bool(const QString&)>& each);
    void OnReportEnded(int run, const _stAttReportOutcome& outcome);
    void ClearRows();
    // A way back from a worker: the call runs on the UI thread, and only while the page lives.
    using PageCall = std::function<void(CAttReportDlg*)>;
    std::function<void(PageCall)> Poster() const;
    void AddClock(const std::string& userId, const std::string& name, const AttCivil& day);
    void AddLeave(const std::string& userId, const AttCivil& day);
    void ExportCurrentTab();
    void WriteXlsFile(int tab, const std::vector<std::string>& names, const std::vector<int>& columns);
    // On the UI thread, for export number `exportNo` (the label follows only the latest one).
    void OnExportProgress(int exportNo, int rows);
    void OnExportEnded(int exportNo, const att::ReportExportResult& result);

    std::shared_ptr<Sink> sink_;
    att::DateBoxPair* dates_ = nullptr;
    att::PersonChoice* persons_ = nullptr;
    CComboboxEx* typeCombo_ = nullptr;
    CColorStatic* progress_ = nullptr;
    PNGStatic* wait_ = nullptr;
    PNGStatic* finish_ = nullptr;

    _stAttReportQuery query_;
    int run_ = 0;                 // the run whose rows the lists show
    bool busy_ = false;
    int workerRun_ = 0;           // the run of the worker this page started, until it has ended
    bool pendingStart_ = false;   // run_ starts when that worker has ended
    _stAttReportLists lists_;  // the lists shown: the run's numbers of rows and how to read them
    ui::RowWindow<QString> rows_[att::kReportTabs];
    int exports_ = 0;        // exports whose workbook is being written
    int exportsStarted_ = 0;  // the number of the latest export
};
