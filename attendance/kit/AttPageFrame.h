#pragma once
// att::AttPageFrame: the frame of an attendance list page: a plain child window (no paging, no check
// boxes) with its action buttons (ui::PageButtons), one list in the attendance look (StyleAttList)
// placed by fractions of the client size, the white page under bitmap 727, Enter and Esc swallowed,
// and the page's messages in the program's message box. A row of the list is selected by a click; a
// double-click on one of the listed columns opens it. The department cache's notices reach the page
// as OnMessage(WM_ATT_DEPT_USER_CHANGED, ...), whether they come posted or as their own events. The two attendance list shapes stand on it:
// AttListPage (a manager's cached table) and AttRecordPage (a search's results).
//
// UI thread only. The page owns its windows.
#include <vector>

#include "attendance/kit/AttShell.h"
#include "platform/win/Window.h"
#include "ui/PageParts.h"

class CMyButton;
class CMyListCtrl;

namespace att {

struct AttPageSpec {
    std::vector<ui::ListButton> buttons{};
    int listId = 0;
    std::vector<AttColumn> columns{};  // column 0 first: the hidden one of width 0
    std::vector<int> openColumns{};    // a double-click on these columns opens the row
    int fillerMinus = -1;              // >= 0: an empty last column of the list's width minus this
    ui::Coord listX{0.071}, listY{0.1}, listW{0.851}, listH{0.75};
    AttListLook look{};
    LangKey chooseFirst{};  // a row action with no row selected
};

class AttPageFrame : public plat::Window {
public:
    explicit AttPageFrame(const AttPageSpec& spec);

    const AttPageSpec& PageSpec() const { return spec_; }
    CMyListCtrl* List() const { return list_; }
    CMyButton* Button(int id) const { return buttons_.Button(id); }
    // The list's selected row: -1 for none; after rows went away it may lie past the last row.
    int SelectedRow() const;
    void ClearSelection();
    // The program's message box with the text of key; IDOK or IDCANCEL.
    int Message(LangKey key);

    void OnInitDialog() override;
    void OnSize(int w, int h) override;
    void OnPaint(QPainter& p) override;
    void OnCommand(int id, int code) override;

protected:
    virtual void InitPage() {}                // after the frame's windows exist
    virtual void LayoutPage(int w, int h) {}  // after the frame placed its windows
    virtual void PaintPage(QPainter& p) {}    // over the background
    virtual void OnAction(ui::ListAction action, int id) {}
    virtual void OnOpenRow(int row) {}        // a double-click on an open column of row
    // How Enter and Esc are handled: swallowed, unless a page says otherwise.
    virtual void InstallKeys();
    void customEvent(QEvent* e) override;

private:
    AttPageSpec spec_;
    ui::PageButtons buttons_;
    ui::PageBackground background_;
    CMyListCtrl* list_ = nullptr;
};

}  // namespace att
