#include "attendance/AttReportDlg.h"

#include <QPainter>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "platform/win/Fonts.h"
#include "platform/text/Language.h"
#include "ui/EditorFrame.h"
#include "ui/core/MyControl.h"
#include "ui/core/PageModel.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ListCtrl.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/Notify.h"
#include "ui/widgets/PngButton.h"


namespace {

enum : int {
    kQueryButton = 1013,
    kExportButton = 1014,
    kInterruptButton = 1015,
    kNotesButton = 1016,
    kTypeCombo = 1122,
    kPersonCombo = 1112,
    kProgressLabel = 1161,
    kWaitPicture = 9014,
    kFinishPicture = 9015,
    kPersonOffset = 1000,  // CBEX_SELECT codes of the person combo
};

att::AttPageSpec ReportSpec()
{
    const int language = CLanguage::GetInstance()->GetLanguageType();
    att::AttPageSpec spec{
        .buttons = {{kQueryButton, LANG_KEY("Query calculation", "ATTENDANCE REPORT"), 630, {0.071}, {0.086, 11}},
                    {kInterruptButton, LANG_KEY("Interrupt query", "ATTENDANCE REPORT"), 629, {0.071, 100},
                     {0.086, 11}},
                    {kExportButton, LANG_KEY("Export data", "ATTENDANCE REPORT"), 629, {0.071, 200}, {0.086, 11}},
                    {kNotesButton, LANG_KEY("Set Notes", "ATTENDANCE REPORT"), 629, {0.071, 300}, {0.086, 11},
                     ui::ListAction::Command, false}},
        .listId = 1120,
        .columns = att::ReportColumns(att::kTabOriginal, language),
        .fillerMinus = att::ReportFillerMinus(att::kTabOriginal),
        .listY = {0.1, 40},
        .listH = {0.75, -40},
        .look = {.headerFont = 18, .bodyFont = 15, .rowHeight = 30},
    };
    const int ids[] = {1120, 1119, 1188, 1187, 1182};
    for (int tab = att::kTabDetails; tab < att::kReportTabs; ++tab) {
        att::AttMoreList list{ids[tab], att::ReportColumns(tab, language), {}, att::ReportFillerMinus(tab)};
        if (tab == att::kTabExceptions)
            for (int c = 0; c <= att::kExceptionKeyColumn; ++c) list.openColumns.push_back(c);
        spec.moreLists.push_back(std::move(list));
    }
    return spec;
}

}  // namespace

// What the worker's slots reach: the page while it lives. The destructor empties it under the lock,
// so a slot never posts to a page that is going away.
struct CAttReportDlg::Sink {
    std::mutex mutex;
    CAttReportDlg* page = nullptr;

    template <class Fn>
    void Post(Fn fn)
    {
        std::lock_guard lock(mutex);
        if (page) plat::RunOnUi(page, [p = page, fn = std::move(fn)]() mutable { fn(p); });
    }
};

CAttReportDlg::CAttReportDlg() : AttPageFrame(ReportSpec()), sink_(std::make_shared<Sink>())
{
    sink_->page = this;
    for (int tab = 0; tab < att::kReportTabs; ++tab)
        rows_[tab].SetSource({[this, tab](int& total) {
                                  total = tab == att::kTabOriginal ? lists_.originals
                                          : tab == att::kTabDetails ? lists_.details.total
                                          : tab == att::kTabDaily   ? lists_.daily.total
                                          : tab == att::kTabSummary ? lists_.summary.total
                                                                    : lists_.exceptions.total;
                                  return true;
                              },
                              [this, tab](int first, int n, std::vector<QString>& out) {
                                  return ReadRows(lists_, tab, first, n, [&out](const QString& row) {
                                      out.push_back(row);
                                      return true;
                                  });
                              }});
}

bool CAttReportDlg::ReadRows(const _stAttReportLists& lists, int tab, int first, int n,
                             const std::function<bool(const QString&)>& each)
{
    AttCancel stop{false};
    auto to = [&](auto cells) {
        return [&each, &stop, cells](const auto& row) {
            if (!each(att::JoinCells(cells(row)))) stop = true;
        };
    };
    int rc = SQLITE_MISUSE;
    switch (tab) {
    case att::kTabOriginal: {
        // By the punches counted, a part at a time (an export reads them all); a punch deleted since
        // is an empty row. Each part's statement checks its rows against the count's filter, whose list
        // of departments or persons is read once a part: parts of a few thousand rows keep that cost
        // small beside the rows' own.
        constexpr int kPart = 4096;
        const int size = lists.originalIds ? static_cast<int>(lists.originalIds->Size()) : 0;
        const int end = n < 0 ? size : std::min(size, first + n);
        rc = SQLITE_OK;
        for (int at = std::max(0, first); at < end && rc == SQLITE_OK && !stop; at += kPart) {
            AttBoundRows<_stAttMonitorLogView> rows;
            rc = ReadAttOriginals(lists.query, *lists.originalIds, at, std::min(kPart, end - at), rows);
            for (const auto& row : rows)
                if (!stop && !each(row ? att::JoinCells(att::OriginalCells(*row)) : QString())) stop = true;
        }
        break;
    }
    case att::kTabDetails:
        rc = ListReport1Page(lists.details, first, n, to([](const _stAttReport1Row& r) { return att::DetailCells(r); }), &stop);
        break;
    case att::kTabDaily:
        rc = ListReport7Page(lists.daily, first, n, to([](const _stAttReport7Row& r) { return att::DailyCells(r); }), &stop);
        break;
    case att::kTabSummary:
        rc = ListReport6Page(lists.summary, first, n, to([](const _stAttReport6Row& r) { return att::SummaryCells(r); }), &stop);
        break;
    case att::kTabExceptions:
        rc = ListReport7Page(lists.exceptions, first, n, to([](const _stAttReport7Row& r) { return att::ExceptionCells(r); }), &stop);
        break;
    default: break;
    }
    return rc == SQLITE_OK || (rc == SQLITE_ABORT && stop);
}

CAttReportDlg::~CAttReportDlg()
{
    std::lock_guard lock(sink_->mutex);
    sink_->page = nullptr;
}

void CAttReportDlg::InitPage()
{
    auto* departments = CAttDepartmentMng::GetInstance();
    departments->RegisterDepartmentObserver(this);
    departments->RegisterUserObserver(this);

    progress_ = new CColorStatic(this);  // InitProgressLabel
    Bind(kProgressLabel, progress_);
    progress_->setFont(plat::MakeFont("Arial", -20, 700));
    progress_->SetColors(Qt::white, att::kEditFill);

    typeCombo_ = new CComboboxEx(this);
    Bind(kTypeCombo, typeCombo_);
    typeCombo_->SetNotifyWindow(this, 0);
    typeCombo_->SetStyle(140, 3);
    typeCombo_->SetVisibleRows(att::kReportTabs);
    for (int tab = 0; tab < att::kReportTabs; ++tab) typeCombo_->AddString(GetLangText(att::ReportName(tab)).c_str());
    typeCombo_->SetCurSel(0);
    typeCombo_->show();

    persons_ = new att::PersonChoice(this, {.comboId = kPersonCombo,
                                            .allText = LANG_KEY("All", "ATTENDANCE REPORT"),
                                            .hint = LANG_KEY("Enter the conditions and press Enter", "ATTENDANCE REPORT"),
                                            .notifyOffset = kPersonOffset});
    persons_->LoadAll();

    // The page tips' pictures in the operator's language (a language without tips: the Chinese ones).
    auto picture = [this](int id, TipKind kind, int fallback) {
        const int png = tips::Picture(kind, TSingleton<CLanguage>::GetInstance()->GetLanguageType());
        auto* p = new PNGStatic;
        if (!p->Create(615, 341, this, id, png ? png : fallback)) p->setParent(this);  // without its picture: an empty child
        p->hide();
        return p;
    };
    wait_ = picture(kWaitPicture, TIP_PLEASE_WAIT, 649);
    finish_ = picture(kFinishPicture, TIP_FINISH, 650);

    dates_ = new att::DateBoxPair(this, {att::DateFamily::PageRange, {0.072, 617, 0.086}});

    for (int tab = 0; tab < att::kReportTabs; ++tab) {  // the lists draw the page's rows
        List(tab)->SetRowCounter([this, tab] { return rows_[tab].Count(); });
        List(tab)->SetCellTextSource([this, tab](int row, int column) {
            if (column == att::kReportNumberColumn) return QString::number(row + 1);
            const QString* cells = rows_[tab].At(row);
            return cells ? att::CellOf(*cells, column) : QString();
        });
    }
}

void CAttReportDlg::InstallKeys()
{
    // Enter or Esc anywhere on the page runs the person search; the page never closes on them.
    QPointer<CAttReportDlg> self(this);
    plat::FilterEnterEscape(this, true, [self](int) {
        if (self && self->persons_) self->persons_->RunSearch();
    });
}

void CAttReportDlg::LayoutPage(int w, int h)
{
    const int x = plat::Trunc(0.072 * w), y0 = plat::Trunc(0.086 * h - 29);
    typeCombo_->move(x + 80, y0);
    persons_->Place(x + 284, x + 424, y0);
    const QPoint picture(plat::Trunc(0.5 * w - 152), plat::Trunc(0.5 * h - 74));
    wait_->move(picture);
    finish_->move(picture);
    progress_->setGeometry(plat::Trunc(0.07 * w), plat::Trunc(0.85 * h + 15), kProgressWidth, 25);
}

void CAttReportDlg::PaintPage(QPainter& p)  // DrawFilterBar
{
    const int x = plat::Trunc(0.072 * width()), y = plat::Trunc(0.086 * height() - 23);
    // The English file's longer words (also read by the other system languages) start further left.
    const int language = CLanguage::GetInstance()->GetLanguageType();
    const bool english = language != 1 && language != 2;
    // Each label ends before the control it names; the English "Person:" fills the room between the
    // two combos, clear of both.
    att::PaintPageLabel(p, english ? x - 30 : x, y, *typeCombo_, LANG_KEY("Report Type", "ATTENDANCE REPORT"));
    const int afterType = typeCombo_->x() + typeCombo_->width() + att::kLabelGap;
    att::PaintPageLabel(p, english ? afterType : x + 235, y, *persons_->Combo(),
                        LANG_KEY("Personnel", "ATTENDANCE REPORT"));
    att::PaintPageLabel(p, x + 571, y, *dates_->Box(0), LANG_KEY("Date", "ATTENDANCE REPORT"));
}

void CAttReportDlg::SetDateRange(AttTime start, AttTime end)
{
    EnsureInitialised();
    dates_->SetDateRange(start, end);
}

void CAttReportDlg::OnAction(ui::ListAction, int id)
{
    switch (id) {
    case kQueryButton: OnQuery(); break;
    case kInterruptButton: OnInterrupt(); break;
    case kExportButton: OnExport(); break;
    case kNotesButton: OnSetNotes(); break;
    default: break;
    }
}

void CAttReportDlg::OnOpenListRow(int list, int row)
{
    if (list == att::kTabExceptions) OnExceptionRowDblClick(row);
}

void CAttReportDlg::OnMessage(int msg, intptr_t wParam, intptr_t lParam)
{
    if (msg == widgets::CBEX_SELECT && lParam >= 0 && lParam < att::kReportTabs) {
        ShowTab(static_cast<int>(lParam));  // person picks (from 1000) wait for the next query
    } else if (msg == static_cast<int>(WM_ATT_DEPT_USER_CHANGED) && wParam == 1) {
        persons_->LoadAll();  // OnDeptUserChanged: every user again, "All" chosen
    }
}

void CAttReportDlg::ShowTab(int tab)
{
    ShowList(tab);
    if (CMyButton* notes = Button(kNotesButton)) notes->setVisible(tab == att::kTabExceptions);
}

int CAttReportDlg::BuildReportQuery()
{
    _stAttReportQuery query;
    char date[32];
    const plat::Date from = dates_->DateOf(0), to = dates_->DateOf(1);
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", from.year, from.month, from.day);
    query.startDate = date;
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", to.year, to.month, to.day);
    query.endDate = date;
    if (persons_->Current() == 0) {
        // Every department, with users or not; a search result does not narrow "All".
        query.mode = 0;
        std::vector<_stAttDepartmentEntry> departments;
        CAttDepartmentMng::GetInstance()->GetDepartments(departments);
        for (const auto& d : departments) query.uids.push_back(d.dept.UID);
    } else {
        _stAttUser person, known;
        if (!persons_->Chosen(person) || !CAttDepartmentMng::GetInstance()->FindUserByUid(person.UID.c_str(), known))
            return 2;
        query.mode = 1;
        query.uids.push_back(person.UID);
    }
    query_ = std::move(query);
    return 1;
}

void CAttReportDlg::OnQuery()
{
    const bool built = BuildReportQuery() == 1;
    ++run_;  // rows and progress of an earlier run no longer reach the page
    ClearRows();
    progress_->clear();
    if (!built) {
        // The chosen person has gone from the cache (its notice not here yet): no report is the answer.
        Message(LANG_KEY("Please choose a personnel", "PERSONNEL LEAVE"));
        return;
    }
    SetBusy(true);
    StartWorker();
}

void CAttReportDlg::OnInterrupt()
{
    SetBusy(false);
    pendingStart_ = false;
    CAttReportMng::GetInstance()->Interrupt();
}

void CAttReportDlg::SetBusy(bool busy)
{
    busy_ = busy;
    wait_->setVisible(busy || exports_ > 0);
    for (int id : {kQueryButton, kExportButton, kNotesButton}) {
        CMyButton* button = Button(id);
        button->setEnabled(!busy);
        button->SetGrayed(busy);
    }
}

void CAttReportDlg::StartWorker()
{
    CAttReportMng* mng = CAttReportMng::GetInstance();
    mng->SetSlots(MakeSlots(run_));
    switch (mng->StartReport(query_)) {
    case CAttReportMng::kStarted:
        workerRun_ = run_;
        pendingStart_ = false;
        break;
    case CAttReportMng::kBusy:
        // The previous worker is still fetching: it stops, and this run starts when it has ended.
        mng->Stop();
        pendingStart_ = true;
        break;
    case CAttReportMng::kNotStarted:
        pendingStart_ = false;  // the ended slot has been told
        break;
    }
}

std::function<void(CAttReportDlg::PageCall)> CAttReportDlg::Poster() const
{
    return [sink = sink_](PageCall call) { sink->Post(std::move(call)); };
}

CAttReportMng::Slots CAttReportDlg::MakeSlots(int run)
{
    std::shared_ptr<Sink> sink = sink_;
    CAttReportMng::Slots out;
    // A step for every person and day: the page is handed the latest one, one hand-over at a time,
    // never a queue of hundreds of thousands. The page clears `handing` before it reads, so a step
    // stored after that read is handed over again.
    struct Latest {
        std::atomic<int64_t> step{0};  // current in the high half, total in the low
        std::atomic<bool> handing{false};
    };
    auto latest = std::make_shared<Latest>();
    out.m_pfnProgress = [sink, run, latest](int current, int total) {
        latest->step.store(int64_t(current) << 32 | uint32_t(total));
        if (latest->handing.exchange(true)) return;
        sink->Post([run, latest](CAttReportDlg* page) {
            latest->handing.store(false);
            const int64_t step = latest->step.load();
            page->OnReportProgress(run, int(step >> 32), int(uint32_t(step)));
        });
    };
    out.m_pfnFinished = [sink, run](int) { sink->Post([=](CAttReportDlg* page) { page->OnReportFinished(run); }); };
    out.m_pfnLists = [sink, run](const _stAttReportLists& lists) {
        sink->Post([run, lists](CAttReportDlg* page) { page->OnLists(run, lists); });
    };
    out.m_pfnEnded = [sink, run](const _stAttReportOutcome& outcome) {
        sink->Post([=](CAttReportDlg* page) { page->OnReportEnded(run, outcome); });
    };
    return out;
}

QString CAttReportDlg::ProgressText(int current, int total)
{
    char text[256];
    std::snprintf(text, sizeof text, "%s:%d/%d", GetLangText(LANG_KEY("Progress", "ATTENDANCE REPORT")).c_str(), current, total);
    return AnsiToQString(text);
}

QString CAttReportDlg::RowsWrittenText(int rows)
{
    char text[256];
    std::snprintf(text, sizeof text, "%s:%d", GetLangText(LANG_KEY("Rows written", "ATTENDANCE REPORT")).c_str(), rows);
    return AnsiToQString(text);
}

void CAttReportDlg::OnReportProgress(int run, int current, int total)
{
    if (run != run_) return;
    progress_->setText(ProgressText(current, total));
}

void CAttReportDlg::OnReportFinished(int run)
{
    if (run == run_) SetBusy(false);
}

void CAttReportDlg::OnLists(int run, const _stAttReportLists& lists)
{
    if (run != run_) return;
    lists_ = lists;
    for (int tab = 0; tab < att::kReportTabs; ++tab) {
        rows_[tab].Reset();
        List(tab)->ReloadRows();
    }
}

void CAttReportDlg::ClearRows()
{
    OnLists(run_, {});
}

void CAttReportDlg::OnReportEnded(int run, const _stAttReportOutcome& outcome)
{
    if (run == workerRun_) workerRun_ = 0;
    if (pendingStart_) {
        StartWorker();
        return;
    }
    if (run != run_) return;
    SetBusy(false);
    const bool failed = !outcome.bStarted || outcome.nComputeResult != 0 || outcome.nFetchResult != 0;
    if (failed && !outcome.bInterrupted) Message(LANG_KEY("The report is incomplete", "ATTENDANCE REPORT"));
}
