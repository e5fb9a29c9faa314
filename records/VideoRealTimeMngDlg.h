#pragma once
// Live-video page (page code 601000): the online terminals in a column of fifteen rows (thirteen a
// page, with "Previous page" and "Next page" rows, once they do not fit), and four picture windows
// in a 2 x 2 grid, one of them selected (framed red). A click on a terminal opens its stream in
// the selected window; a double-click on a window shows it alone, enlarged, or back in the grid.
//
// Threads: the controller's list callback arrives on the terminal library's threads and only posts
// a row refresh to this page; everything else runs on the UI thread.
#include <QObject>

#include "platform/orvantis/OrvantisTypes.h"
#include "platform/win/Singleton.h"
#include "platform/win/Window.h"
#include "ui/MyDialog.h"

class CImageWnd;
class PNGButton;

class CVideoRealTimeMngDlg : public plat::Window, public CMyDialog, public TSingleton<CVideoRealTimeMngDlg> {
public:
    enum { IDD = 306 };
    enum { IDC_TITLE_FIRST = 1044, IDC_CLOSE_FIRST = 11818 };  // windows 1..4: 1044..1047, 11818..11821
    static constexpr int kRows = 15;
    static constexpr int kRowIds[kRows] = {1037, 1038, 1039, 1040, 1041, 1042, 1043, 1048,
                                           1049, 1050, 1051, 1052, 1053, 1054, 1055};
    static constexpr int WM_LBUTTONDOWN = 0x0201, WM_LBUTTONDBLCLK = 0x0203;
    static constexpr int MK_LBUTTON = 0x1, MK_SHIFT = 0x4, MK_CONTROL = 0x8;

    CVideoRealTimeMngDlg();
    ~CVideoRealTimeMngDlg() override;

    // With one window enlarged, places it over the grid again (after a resize or a restore).
    void RelayoutLargeWindow();
    int m_nRelayouts = 0;  // calls so far

    void OnInitDialog() override;
    void OnSize(int w, int h) override;
    void OnPaint(QPainter& p) override;
    void OnCommand(int id, int code) override;
    void OnMessage(int msg, intptr_t wParam, intptr_t lParam) override;
    void InitLabels() override;
    void DrawGrid(QPainter& p) override;

    // The controller's callbacks.
    void OnLiveDeviceListChanged();
    void OnLiveDeviceRow(int row, int position, const _stDeviceInfo* terminal);
    void OnLiveWindowTitle(const char* name);

    void RefreshDeviceRows();
    // A press on terminal row r (0..14).
    void OnRowClicked(int row);

    CImageWnd* PictureWindow(int n) const { return n >= 1 && n <= 4 ? m_pWindows[n - 1] : nullptr; }
    CColorStatic* Row(int r) { return LabelB(r); }
    CColorStatic* Title(int n) { return LabelA(n - 1); }
    PNGButton* CloseButton(int n) const { return n >= 1 && n <= 4 ? m_pCloseButtons[n - 1] : nullptr; }
    // The grid place of window n for the client size.
    QRect GridRect(int n) const;

    int m_nSelected = 1;
    int m_bSingle = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void OpenInSelectedWindow(int position);
    void PlaceGrid();
    void PlaceLarge();

    CImageWnd* m_pWindows[4] = {};
    PNGButton* m_pCloseButtons[4] = {};
};
