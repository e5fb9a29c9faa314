#pragma once
// Home page (page code 200000): a clock, the day's counters, the latest passes with their pictures
// and, in the neutral style, the departments of the department page with its page marks.
// Reached through TSingleton<CFirstPageInfoDlg>::GetInstance; created once by the main window as a hidden child.
//
// The style (the settings row's dwFPInterface, read by the constructor) decides which windows exist and
// where they stand, for the page's lifetime: 0 neutral (four pass panels with temperature markers,
// visitors, departments), 1 minimalistic (five pass panels, the newest pass's name, gender, department
// and large picture). Any other stored value builds the neutral page (the statistics count nothing then).
//
// Threads. The statistics controller calls the view callbacks on its own threads with its lock held.
// They only copy what they are handed into m_pending (under m_viewLock) and post one flush when none
// is on its way; the flush runs on the UI thread, at most every kMinFlushGapMs, and applies the latest
// copy of each part. A burst of passes therefore costs the UI thread one update per gap, whatever the
// rate, and never more than one queued event. The clock and the midnight reset tick on the UI thread;
// the department rotation runs on a worker (it waits for the controller's lock), one at a time.
#include <QElapsedTimer>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/win/Singleton.h"
#include "platform/win/Window.h"
#include "records/core/FirstPageInfoControl.h"
#include "store/DataBaseOperation.h"
#include "ui/MyDialog.h"

class CImageWnd;
class CShowInfo;
class PNGButton;
class PNGStatic;

class CFirstPageInfoDlg : public plat::Window, public CMyDialog, public TSingleton<CFirstPageInfoDlg> {
public:
    enum {
        IDD = 130,
        IDC_EXPAND = 201001,
        IDC_MARKER = 9016,
        IDC_CLOCK_TIME = 1028,
        IDC_CLOCK_DATE = 1029,
    };
    static constexpr int kMinFlushGapMs = 100;
    static constexpr int kMaxPageMarks = 10;

    // Copies the settings row into the page and its controller (CFirstPageInfoControl::LoadSysParam).
    CFirstPageInfoDlg();
    ~CFirstPageInfoDlg() override;
    // Builds the windows of the style, registers the view callbacks, starts the statistics' load
    // worker and the timers.
    void OnInitDialog() override;
    void InitLabels() override;
    void OnSize(int w, int h) override;
    void OnPaint(QPainter& p) override;
    void OnCommand(int id, int code) override;
    void OnTimer(int id) override;

    // A newly saved settings row: language, reader and temperature display are taken (the style stays);
    // the third column heading follows the temperature display and the panels are shown again.
    void ApplySysParam(const _stSysParam& param);

    // Timers of the page's own window.
    enum { TIMER_CLOCK = 12004, TIMER_HOURLY_RESET = 12011, TIMER_PANEL_PAGING = 12010 };

    bool IsNeutral() const { return m_dwFPInterface != 1; }
    int PanelCount() const { return IsNeutral() ? 4 : 5; }
    CShowInfo* Panel(int slot) const { return slot >= 0 && slot < 5 ? m_panels[slot] : nullptr; }
    PNGStatic* Marker(int slot) const { return slot >= 0 && slot < 4 ? m_markers[slot] : nullptr; }
    CImageWnd* LargePicture() const { return m_pLargePicture; }
    // A static text of the page as shown (UTF-8).
    std::string Text(int id) const;
    // The department page marks as painted: how many, and which one is the current page.
    int PageMarks() const;
    int CurrentMark() const;
    // Flushes applied so far (each may carry many callbacks).
    int m_nViewUpdates = 0;
    // Whether something handed to the page waits for its flush (any thread).
    bool ViewPending()
    {
        std::lock_guard<std::mutex> lock(m_viewLock);
        return m_bFlushPosted;
    }

    // Set while the page's expand button has it covering the navigation panel too.
    bool m_bExpanded = false;
    // Home-page style of the page's copy of the settings row (0 neutral, 1 minimalistic).
    unsigned m_dwFPInterface = 0;
    _stSysParam m_stSysParam{};

private:
    // What the callbacks handed over and the UI thread has not shown yet.
    struct View {
        struct Pass {
            bool dirty = false;
            _stRecordItem record{};
            std::string picture;
            int accessType = 0;
            std::string text;
        };
        Pass passes[CFirstPageInfoControl::kSlots];
        bool countersDirty = false;
        _stFPStaInfo counters{};
        bool groupsDirty = false;
        _stFPGroupPanel groups{};
        bool pageDirty = false;
        int groupPage = 0, groupCount = 0;
    };
    template <class Fill> void Hand(Fill fill);
    void Flush();
    void ShowPass(int slot, const View::Pass& pass);
    void ShowCounters(const _stFPStaInfo& s);
    void ShowGroups(const _stFPGroupPanel& g);
    void ShowClock();
    void ShowTemperatureHeading();
    void SetText(int id, const std::string& ansi);
    void Place(int id, double x, double y, double w, double h);
    void RegisterCallbacks();

    CShowInfo* m_panels[5] = {};
    PNGStatic* m_markers[4] = {};
    CImageWnd* m_pLargePicture = nullptr;
    PNGButton* m_pExpand = nullptr;
    int m_nGroupPage = 0, m_nGroupCount = 0;

    std::mutex m_viewLock;
    View m_pending;        // guarded by m_viewLock
    bool m_bFlushPosted = false;  // guarded by m_viewLock
    View m_applying;       // UI thread
    QElapsedTimer m_lastFlush;
    std::atomic<bool> m_bRotating{false};
};
