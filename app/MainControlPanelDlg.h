#pragma once
// The navigation panel: the 164-pixel column down the left of the main window with the home button,
// six group buttons and the 24 page items under them, an accordion in which at most one group is open.
// Pressing home or an item posts that page's code to the panel itself (WM_USER_NAVIGATE); its handler
// switches the page. Pressing a group button only opens or closes the group. UI thread only.
#include <QImage>

#include "platform/win/Singleton.h"
#include "platform/win/Window.h"

class CMyButton;

class CMainControlPanelDlg : public plat::Window, public TSingleton<CMainControlPanelDlg> {
public:
    enum { IDD = 129 };
    enum { RESET_GROUPS = 1, RESET_ITEMS = 16 };
    static constexpr int kGroups = 6;

    void OnInitDialog() override;
    // Makes the background for a panel of this size ahead of time (before the panel is made, while
    // the start-up waits for the databases); a later resize to another size makes it anew.
    void PrepareBackground(int w, int h);
    void OnSize(int w, int h) override;
    void OnPaint(QPainter& p) override;
    void OnCommand(int id, int code) override;
    void OnMessage(int msg, intptr_t wParam, intptr_t lParam) override;

    // Opens (or closes) the group of a group code (300000 .. 800000), or, for the home code 200000,
    // closes every group; moves the group buttons below and shows or hides the items.
    void UpdateAccordion(int code, bool open = false);
    // RESET_GROUPS: home and group buttons lose the highlight; RESET_ITEMS: the items lose it.
    void ResetHighlights(int flags);
    // Shows the page of a code (the handler of WM_USER_NAVIGATE).
    void OnNavigatePage(int code);

    bool IsGroupOpen(int group) const { return group >= 1 && group <= kGroups && m_bOpen[group - 1]; }
    CMyButton* Button(int id) const;
    bool IsHighlighted(int id) const;

private:
    void Highlight(CMyButton* button, bool keepTextColour);
    QImage m_background;
    bool m_bOpen[kGroups] = {};
};
