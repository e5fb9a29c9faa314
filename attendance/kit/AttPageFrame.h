#pragma once
// att::AttPageFrame: the frame of an attendance list page: a plain child window (no paging, no check
// boxes) with its action buttons (ui::PageButtons), one list in the attendance look (StyleAttList)
// placed by fractions of the client size, the white page under bitmap 727, Enter and Esc swallowed,
// and the page's messages in the program's message box. A page tells with Message and asks with
// Confirm, which offers OK and Cancel and is true only for OK; a message has no answer to go by. A row of the list is selected by a click; a
// double-click on one of the listed columns opens it. The two attendance list shapes stand on it:
// AttListPage (a manager's cached table) and AttRecordPage (a search's results). A page with several
// lists in one place (the report page, one list per report type) names the others in moreLists:
// each has its own columns, open columns and filler, shares the look and the place, and only the
// list ShowList chose is visible (list 0 at first). A list's filler column keeps to the list's
// width as the size changes and as its scroll bar comes and goes. The department cache's notices to the page
// reach its OnMessage.
//
// UI thread only. The page owns its windows.
#include <vector>

#include "attendance/kit/AttShell.h"
#include "platform/win/Window.h"
#include "ui/PageParts.h"

class CMyButton;
class CMyListCtrl;

namespace att {

// A list beside list 0 of a page, in the same place and look.
struct AttMoreList {
    int listId = 0;
    std::vector<AttColumn> columns{};
    std::vector<int> openColumns{};
    int fillerMinus = -1;
};

struct AttPageSpec {
    std::vector<ui::ListButton> buttons{};
    int listId = 0;
    std::vector<AttColumn> columns{};  // column 0 first: the hidden one of width 0
    std::vector<int> openColumns{};    // a double-click on these columns opens the row
    int fillerMinus = -1;              // >= 0: an empty last column of the list's width minus this
    ui::Coord listX{0.071}, listY{0.1}, listW{0.851}, listH{0.75};
    AttListLook look{};
    LangKey chooseFirst{};  // a row action with no row selected
    std::vector<AttMoreList> moreLists{};  // lists 1, 2, ... (hidden until ShowList)
};

class AttPageFrame : public plat::Window {
public:
    explicit AttPageFrame(const AttPageSpec& spec);

    const AttPageSpec& PageSpec() const { return spec_; }
    CMyListCtrl* List() const { return list_; }
    // List i: 0 the spec's own list, then moreLists in order (nullptr past the last).
    CMyListCtrl* List(int i) const;
    int ListCount() const { return static_cast<int>(lists_.size()); }
    // Shows list i and hides the others (an index past the last changes nothing).
    void ShowList(int i);
    int ShownList() const { return shown_; }
    CMyButton* Button(int id) const { return buttons_.Button(id); }
    // The list's selected row: -1 for none; after rows went away it may lie past the last row.
    int SelectedRow() const;
    void ClearSelection();
    // The program's message box with the text of key.
    void Message(LangKey key);
    // The question of key (or a question the page made, ANSI) with OK and Cancel: true only for OK.
    bool Confirm(LangKey key);
    bool Confirm(const std::string& ansiText);
    // A pop-up of the page (an editor) run modally over it; IDOK or IDCANCEL.
    int RunPopup(QWidget& popup);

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
    virtual void OnRowSelected(int row) {}    // the user selected row of the list
    virtual void OnOpenListRow(int list, int row) { if (list == 0) OnOpenRow(row); }
    // How Enter and Esc are handled: swallowed, unless a page says otherwise.
    virtual void InstallKeys();
    void customEvent(QEvent* e) override;

private:
    void Filler(int list);  // the filler column of a list, at the list's width

    AttPageSpec spec_;
    ui::PageButtons buttons_;
    CMyListCtrl* list_ = nullptr;
    std::vector<CMyListCtrl*> lists_;
    int shown_ = 0;
};

}  // namespace att
