/*
 * Holds the ordered table of the application's pages and the functions that create, find, hide and
 * show them. Creation works through the table from the front and can stop partway, so the pages
 * that exist are the first g_created entries, owned by the window in g_parent. Navigation runs the
 * installed hook, hides the created pages, looks the code up in the table, refreshes some
 * attendance pages and shows the result. The table, the singletons and the file-level state are
 * shared without locking, so calls belong on the UI thread.
 */
#include "app/PageTable.h"

#include <QPointer>

#include <algorithm>

#include "app/LogonPageDlg.h"
#include "app/MainControlPanelDlg.h"
#include "attendance/AttAskForLeaveDlg.h"
#include "attendance/AttHolidayMngDlg.h"
#include "attendance/AttOvertimeDlg.h"
#include "attendance/AttPersonSchedulingDlg.h"
#include "attendance/AttReportDlg.h"
#include "attendance/AttRuleMngDlg.h"
#include "attendance/AttSchedulingMnfDlg.h"
#include "attendance/AttSchedulingPeriodDlg.h"
#include "attendance/AttSupplementNew.h"
#include "attendance/db/AttDate.h"
#include "device/pages/AccessInfoMngDlg.h"
#include "device/pages/DeviceCenterLinkDlg.h"
#include "device/pages/DeviceInfoMngDlg.h"
#include "personnel/GroupInfoMngDlg.h"
#include "personnel/PersonInfoMngDlg.h"
#include "personnel/VisitorInfoMngDlg.h"
#include "records/FirstPageInfoDlg.h"
#include "records/RecordInfoMngDlg.h"
#include "records/SnapInfoMngDlg.h"
#include "records/VideoPlayBackMngDlg.h"
#include "records/VideoRealTimeMngDlg.h"
#include "records/VisitorRecordMngDlg.h"
#include "system/AccountInfoMngDlg.h"
#include "system/DataClearanceDlg.h"
#include "system/LogInfoMngDlg.h"
#include "system/SystemParamDlg.h"

namespace {
// Becomes null by itself when the window is destroyed, so a later window counts as new even if it
// gets the same address.
QPointer<QWidget> g_parent;  // the main window the created pages belong to
size_t g_created = 0;
std::function<void()> g_beforeNavigate;

template <class T>
plat::Window* Page()
{
    return TSingleton<T>::GetInstance();
}

// The class name is stored as text, and the instance function is only called when the entry is
// used, so building the table creates no page.
#define PAGE_IDD(cls, idd, code) PageEntry{idd, code, #cls, &Page<cls>}
#define PAGE(cls, code) PAGE_IDD(cls, cls::IDD, code)
}  // namespace

const std::vector<PageEntry>& PageTable()
{
    // Order matters: a partial CreatePages takes entries from the front, so the home page and the
    // panel must stay first. Code 0 marks entries that cannot be reached by code.
    static const std::vector<PageEntry>& table = *new std::vector<PageEntry>{  // never destroyed, not even by exit()
        PAGE(CFirstPageInfoDlg, PAGE_HOME),
        PAGE(CMainControlPanelDlg, 0),
        PAGE(CAccessInfoMngDlg, PAGE_ACCESS_INFO),
        PAGE(CGroupInfoMngDlg, PAGE_DEPARTMENT),
        PAGE(CDeviceCenterLinkDlg, PAGE_DEVICE_CENTERLINK),
        PAGE(CDeviceInfoMngDlg, PAGE_DEVICE_INFO),
        PAGE(CPersonInfoMngDlg, PAGE_PERSONNEL),
        PAGE(CVisitorInfoMngDlg, PAGE_VISITOR),
        PAGE(CRecordInfoMngDlg, PAGE_OPEN_RECORD),
        PAGE(CVisitorRecordMngDlg, PAGE_VISITOR_RECORD),
        PAGE(CSnapInfoMngDlg, PAGE_SNAP_RECORD),
        PAGE(CVideoRealTimeMngDlg, PAGE_VIDEO_REALTIME),
        PAGE(CVideoPlayBackMngDlg, PAGE_VIDEO_PLAYBACK),
        PAGE(CAttRuleMngDlg, PAGE_ATT_RULES),
        PAGE(CAttHolidayMngDlg, PAGE_ATT_HOLIDAY),
        PAGE(CAttSchedulingPeriodDlg, PAGE_ATT_TIME_PERIOD),
        PAGE(CAttSchedulingMnfDlg, PAGE_ATT_SCHEDULE),
        PAGE(CAttPersonSchedulingDlg, PAGE_ATT_PERSON_SCHEDULE),
        PAGE(CAttOvertimeDlg, PAGE_ATT_OVERTIME),
        PAGE(CAttAskForLeaveDlg, PAGE_ATT_LEAVE),
        PAGE(CAttSupplementNew, PAGE_ATT_SUPPLEMENT),
        PAGE(CAttReportDlg, PAGE_ATT_REPORT),
        PAGE(CLogInfoMngDlg, PAGE_SYSTEM_LOG),
        PAGE(CAccountInfoMngDlg, PAGE_ACCOUNT),
        PAGE(CDataClearanceDlg, PAGE_DATA_CLEARANCE),
        PAGE_IDD(CLogonPageDlg, 579, 0),
        PAGE(CSystemParamDlg, PAGE_SYSTEM_PARAM),
    };
    return table;
}

// The count is a total, not an increment. With 27 entries, a call with 2 creates indexes 0 and 1;
// a later call with 100 is cut to 27 and continues at index 2. Repeating a call creates nothing
// twice.
void CreatePages(QWidget* parent, size_t count)
{
    if (g_parent != parent) {  // another main window: its pages are made its children anew
        g_parent = parent;
        g_created = 0;
    }
    count = std::min(count, PageTable().size());
    for (; g_created < count; ++g_created) PageTable()[g_created].instance()->Create(parent);
}

// Once the parent is gone the old count no longer applies, so this reports 0.
size_t CreatedPages() { return g_parent ? g_created : 0; }

void SetBeforeNavigate(std::function<void()> hook) { g_beforeNavigate = std::move(hook); }

plat::Window* PageOfCode(int code)
{
    // The panel and the logon page both carry 0, so without this check the panel would be
    // returned.
    if (code == 0) return nullptr;
    for (const PageEntry& e : PageTable())
        if (e.code == code) return e.instance();
    return nullptr;
}

void HideAllPages()
{
    plat::Window* panel = TSingleton<CMainControlPanelDlg>::GetInstance();
    // Entries beyond the created ones are not touched, and the panel stays visible beside the page
    // area.
    for (size_t i = 0; i < CreatedPages(); ++i) {
        plat::Window* page = PageTable()[i].instance();
        if (page != panel) page->hide();
    }
}

bool IsModulePage(const plat::Window* page)
{
    return page != TSingleton<CMainControlPanelDlg>::GetInstance() && page != TSingleton<CLogonPageDlg>::GetInstance();
}

// Returns 1 in either case; an unknown code still hides the current page and shows no other.
int NavigatePage(int code)
{
    // Runs before the hiding, so that pages the hook creates are hidden too.
    if (g_beforeNavigate) g_beforeNavigate();
    HideAllPages();
    plat::Window* page = PageOfCode(code);
    if (!page) return 1;
    switch (code) {
    case PAGE_ATT_SCHEDULE: {
        auto* schedule = TSingleton<CAttSchedulingMnfDlg>::GetInstance();
        schedule->ShowScheduleDays(schedule->SelectedRow());
        break;
    }
    case PAGE_ATT_PERSON_SCHEDULE:
        // The shared attendance dates are handed over on each visit, before the page appears, so
        // it opens with the current range.
        TSingleton<CAttPersonSchedulingDlg>::GetInstance()->SetDateRange(g_AttStartDate, g_AttEndDate);
        break;
    case PAGE_ATT_REPORT:
        TSingleton<CAttReportDlg>::GetInstance()->SetDateRange(g_AttStartDate, g_AttEndDate);
        break;
    case PAGE_ATT_LEAVE:
        TSingleton<CAttAskForLeaveDlg>::GetInstance()->SetDateRange(g_AttStartDate, g_AttEndDate);
        break;
    case PAGE_ATT_SUPPLEMENT:
        TSingleton<CAttSupplementNew>::GetInstance()->SetDateRange(g_AttStartDate, g_AttEndDate);
        break;
    default:
        break;
    }
    page->show();
    return 1;
}
