#pragma once
// Recording playback page (page code 602000): a terminal and a date range are searched for
// recordings, whose segments of continuous recording show six to a page as large buttons with
// their begin and end times; a segment plays in one large picture window, with pause and resume,
// stop, and slower and faster playback on a control bar that shows while the mouse is over its band
// and hides two seconds later.
//
// Threads: the controller's callbacks arrive on the terminal library's threads and on the search
// worker; they post copies to this page (a search's posts are dropped once a newer search or page
// began). Everything else runs on the UI thread.
#include "platform/win/Singleton.h"
#include "platform/win/Window.h"
#include "ui/MyDialog.h"

class CComboboxEx;
class CImageWnd;
class CMyButton;
class PNGButton;
namespace ui {
class DateBox;
}

class CVideoPlayBackMngDlg : public plat::Window, public CMyDialog, public TSingleton<CVideoPlayBackMngDlg> {
public:
    enum { IDD = 314 };
    enum {
        IDC_COMBO = 1010,
        IDC_SEARCH = 1013,
        IDC_LABEL_FIRST = 1044,     // segment labels 1044..1049
        IDC_SEGMENT_FIRST = 11912,  // segment buttons 11912..11917
        IDC_PAUSE = 11918,
        IDC_RESUME = 11919,
        IDC_STOP = 11920,
        IDC_SLOWER = 11921,
        IDC_FASTER = 11922,
    };
    enum { TIMER_PLAYBACK = 12007 };
    CVideoPlayBackMngDlg();
    ~CVideoPlayBackMngDlg() override;

    void OnInitDialog() override;
    void OnSize(int w, int h) override;
    void OnPaint(QPainter& p) override;
    void OnCommand(int id, int code) override;
    void OnTimer(int id) override;
    void InitLabels() override;
    void DrawGrid(QPainter& p) override;
    void LoadCurrentPage() override;

    // The controller's callbacks.
    void OnDeviceCount(int count);
    void OnDeviceName(const char* name);
    void OnSearchStatus(int status);
    void OnSegmentCount(int count);
    void OnSegmentText(int label, const char* text);

    void OnSearch();
    void OnPlaySegment(int k);
    void OnStop();

    CComboboxEx* Combo() const { return m_pCombo; }
    ui::DateBox* BeginBox() const { return m_pBegin; }
    ui::DateBox* EndBox() const { return m_pEnd; }
    CImageWnd* PictureWindow() const { return m_pPicture; }
    PNGButton* Button(int id) const;
    CColorStatic* SegmentLabel(int k) { return Label(k); }
    // The band where the control bar shows, for the client size.
    QRect ControlBand() const;

    int m_nSpeed = 0;            // -16..16; 0 normal speed
    int m_bPauseShown = 0;       // the control bar shows pause (playing)
    int m_bResumeShown = 0;      // ... resume (paused)
    int m_nSegments = 0;         // of the search shown

protected:
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void ShowSegmentButtons();
    void HideSegments();
    void ShowControlBar(bool show);
    void RefuseWithoutTerminal();

    CComboboxEx* m_pCombo = nullptr;
    CMyButton* m_pSearch = nullptr;
    ui::DateBox* m_pBegin = nullptr;
    ui::DateBox* m_pEnd = nullptr;
    CImageWnd* m_pPicture = nullptr;
};
