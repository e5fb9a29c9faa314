#pragma once
// CMyDialog: the furniture every page of the platform carries, beside its window base:
// labels and fonts, sixteen row views, the pager (previous/next arrows and five page-number buttons),
// up to seventeen check boxes, five status tips and column separators, with the operations that create,
// lay out and drive them. A page derives from plat::Window (or a subclass) and from CMyDialog, calls
// SetOwner(this) first thing in OnInitDialog and overrides the operations it needs.
//
// The framework handles its own controls (check boxes, arrows, page-number buttons) through their
// signals; pages need not route those ids.
//
// Threads: every widget here belongs to the UI thread. Page callbacks arrive on controller workers
// and terminal-library threads; they copy what they are handed and go through the Post* operations,
// which apply the copy on the UI thread. Rows of an earlier query, or of a page no longer shown, are
// dropped (a generation counter bumped by BeginQuery, and the item number against the current page).
// Tips may be requested from any thread; each request that hides itself does so after 2000 ms.
#include <QColor>
#include <QFont>
#include <QPointer>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "ui/core/MyControl.h"
#include "ui/core/PageModel.h"
#include "ui/widgets/AnsiText.h"

class QPainter;
class QWidget;
class CColorStatic;
class CMyButton;
class ColorEdit;
class PNGButton;
class PNGStatic;
class CShowInfo;
namespace plat {
class Window;
}

// Control ids of the framework's windows.
enum MyDialogIds {
    IDC_TIP_FIRST = 9011,       // 9011-9015: Success, Failed, No Data, Please Wait, Finish
    IDC_CHECK_ALL = 9021,       // select-all box; rows 9022-9037
    IDC_PAGER_PREVIOUS = 9041,
    IDC_PAGER_NEXT = 9042,
    IDC_PAGE_BUTTON_FIRST = 9043,  // default ids of page-number buttons 1-5
    IDC_COLUMN_SEPARATOR = 9051,
};

// Colours of the pages.
inline QColor Rgb(unsigned rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

class CMyDialog {
public:
    CMyDialog();
    virtual ~CMyDialog();
    CMyDialog(const CMyDialog&) = delete;
    CMyDialog& operator=(const CMyDialog&) = delete;

    // Overridable operations. The base bodies of ShowCheckBoxes and RestoreCheckMarks do the common
    // thing for the controller given to SetControl (nothing without one).
    virtual void InitLabels() {}
    virtual void DrawGrid(QPainter& p) {}
    virtual void ShowCheckBoxes();
    virtual void RestoreCheckMarks();
    // Asked for the rows of the current page after a pager press changed or reloaded it.
    virtual void LoadCurrentPage() {}

    void SetOwner(plat::Window* owner);
    plat::Window* Owner() const { return m_pOwner; }
    void SetControl(CMyControl* control) { m_pControl = control; }

    // Labels: 48 in four groups (A 4, B 27, C 14, D 3), created as children of the owner on first use.
    CColorStatic* Label(int index);
    CColorStatic* LabelA(int i) { return Label(i); }
    CColorStatic* LabelB(int i) { return Label(4 + i); }
    CColorStatic* LabelC(int i) { return Label(31 + i); }
    CColorStatic* LabelD(int i) { return Label(45 + i); }
    QFont m_fonts[3];

    // Row views of a list page (created and owned by the page; null elsewhere), m_nRowsPerPage of them:
    // 16 on the list pages, fewer on card pages and pop-ups; a page of tiles has none and shows up to
    // kMaxItemsPerPage items a page (m_nRowsPerPage then counts its items).
    CShowInfo* m_rows[kRowsPerPage] = {};
    int m_nRowsPerPage = kRowsPerPage;
    // The row view of a place on the page, or null (none there, or a page of tiles).
    CShowInfo* RowView(unsigned i) const { return i < unsigned(kRowsPerPage) ? m_rows[i] : nullptr; }
    // Rows with check boxes (the boxes go to 16 rows at most).
    int CheckRows() const { return m_nRowsPerPage < kRowsPerPage ? m_nRowsPerPage : kRowsPerPage; }
    virtual void ClearRows();

    // Pager.
    void CreatePager(int firstPageButtonId = IDC_PAGE_BUTTON_FIRST);
    // The same with the page-number buttons' own ids (pages whose ids are not consecutive).
    void CreatePager(const int (&pageButtonIds)[5]);
    void HidePager();
    void ClearPageMarks();
    void LayoutPager(int left, int top, int right, int bottom);
    void LayoutPagerFixed();
    void UpdatePageNumbers();
    // 1-5 page-number button, 6 previous, 7 next. Returns false when nothing changes.
    bool OnPagerButton(int button);
    // The whole press: OnPagerButton, renumbering, check boxes reset, shown and restored, rows cleared,
    // then LoadCurrentPage. Returns false when the press did nothing.
    virtual bool TurnPage(int button);
    PagerModel m_pager;
    PNGButton* m_pPrevious = nullptr;
    PNGButton* m_pNext = nullptr;
    CMyButton* m_pageButtons[5] = {};
    int m_firstPageButtonId = IDC_PAGE_BUTTON_FIRST;

    // Check boxes: index 0 select-all, 1-16 rows.
    void CreateCheckBoxes(int layout);
    void ResetCheckBoxes(int layout);
    // A press on box index (0-16) of the current page.
    virtual void OnCheckBox(int index);
    // Item index of row k (from 1) of the current page.
    int ItemIndexOfRow(int k) const { return m_pager.FirstItem(m_nRowsPerPage) + k - 1; }
    PNGButton* m_checkBoxes[17] = {};
    int m_checkStates[17] = {};
    int m_checkLayout = -1;

    // Tips.
    void CreateTipWindows();
    // Any thread: stores the kind and shows its tip on the UI thread.
    void ShowTip(int kind);
    // UI thread: shows the tip of kind; kinds 1, 2, 3 and 6 hide after 2000 ms (each request on its own
    // schedule: the tip hides 2000 ms after the latest request for it), 4 stays until HideTip.
    void RunTip(int kind);
    void HideTip(int kind);
    bool IsTipShown(int kind) const;
    PNGStatic* m_tips[5] = {};
    std::atomic<int> m_nTipKind{0};

    // Column separators (id 9051, picture 632).
    void CreateColumnSeparators(int n);
    PNGStatic* m_separators[7] = {};

    // An input field of the page: a ColorEdit child at (125, 83), width x 29, with a grey hint.
    void CreateInputEdit(ColorEdit* edit, int id, int width, QColor colour1, QColor colour2, const char* placeholder);

    // Query bookkeeping. UI thread: a new query (or page) begins; later callbacks of older ones drop.
    unsigned BeginQuery();
    // The query the callbacks of this moment belong to (the page's own count unless a page takes its
    // controller's).
    virtual unsigned QueryGeneration() const { return m_generation.load(); }
    // Any thread: runs fn on the UI thread while the owner lives and no new query began meanwhile. The
    // calls run in the order they were posted; those that are waiting run in one pass of the event loop.
    void PostToPage(std::function<void()> fn);
    // Any thread: a row of the current query; apply runs on the UI thread with the row view, when the
    // row index is below the rows per page and the item number belongs to the page shown.
    template <class T, class Apply>
    void PostRow(unsigned row, int itemNumber, const T& item, Apply apply)
    {
        PostItem(row, itemNumber, item, [this, apply](unsigned slot, const T& copy) {
            if (CShowInfo* view = RowView(slot)) apply(view, copy);
        });
    }
    // The same for a page whose items are not row views: apply gets the item's place on the page.
    template <class T, class Apply>
    void PostItem(unsigned row, int itemNumber, const T& item, Apply apply)
    {
        if (row >= static_cast<unsigned>(m_nRowsPerPage)) return;
        PostToPage([this, row, itemNumber, item, apply] {
            int first = m_pager.FirstItem(m_nRowsPerPage);
            if (itemNumber <= first || itemNumber > first + m_nRowsPerPage) return;
            apply(row, item);
        });
    }
    // Any thread: the common handling of the count, status and result callbacks.
    void PostCount(int total);
    void PostStatus(int status);
    void PostResult(int result);
    // UI thread bodies of the above.
    void ApplyCount(int total);
    void ApplyStatus(int status);
    void ApplyResult(int result);

protected:
    plat::Window* m_pOwner = nullptr;
    QPointer<QWidget> m_ownerGuard;
    CMyControl* m_pControl = nullptr;

private:
    void SetChecked(int index, bool checked);
    void RunPosted();
    std::mutex m_postedLock;
    std::deque<std::pair<unsigned, std::function<void()>>> m_posted;  // PostToPage's calls, under m_postedLock
    bool m_runPosted = false;  // a RunPosted is posted and has not started; under m_postedLock
    QPointer<CColorStatic> m_labels[48];
    std::atomic<unsigned> m_generation{0};
    unsigned m_tipRequests[5] = {};
};

// Returns 1 after showing the tip of the dialog's stored kind (on the UI thread).
int TipThreadProc(CMyDialog* dialog);

// The common look of a page's action button: text in Arial of fontSize, weight 400, text colours
// RGB(250,240,230), the hover factor and the face picture; shown or hidden.
void InitPageButton(CMyButton* button, const char* text, int fontSize, int pictureId, bool show, double hoverFactor);

// Pop-ups: a press in the top 50 pixels drags the window.
void HitTestTitleBand(QWidget* dialog);
// Fills a pop-up's client with the body colour RGB(4,34,58).
void PaintPopupBackground(QWidget* dialog, QPainter& p);
// The same below a 50-pixel title band of RGB(73,188,255).
void PaintDialogTitleBand(QWidget* dialog, QPainter& p);
// The chrome of a pop-up: the title band and the body, with border the frame down the sides and along
// the bottom, and the rule above the buttons at ruleY (from x 15 to the width less 15; below 0: none).
void PaintPopupFrame(QWidget* dialog, QPainter& p, int ruleY, bool border = true);
