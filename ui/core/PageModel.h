#pragma once
// The pure bookkeeping of a list page: paging, page-number buttons, check-box layouts and tips.
// No widgets here; CMyDialog drives its buttons and boxes from these values.

// Rows of a list page.
constexpr int kRowsPerPage = 16;
// Items a page shows at most (the snapshot page's 24 tiles); check boxes stay at 16 rows.
constexpr int kMaxItemsPerPage = 24;

struct PagerRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PagerRect&) const = default;
};

// Where the pager's windows go: the previous arrow and page-number buttons 1..shown.
struct PagerLayout {
    int shown = 0;  // number of page-number buttons shown (0: the pager stays hidden)
    PagerRect previous;
    PagerRect buttons[5];
};

class PagerModel {
public:
    int pageCount = 1;    // number of pages
    int currentPage = 1;  // 1-based
    int marked = 0;       // page-number button (1-5) with the marked look, 0 for none

    // Page count for a total (0 for 0).
    static int PageCountFor(int total, int perPage = kRowsPerPage);
    // A count arrived: page count from the total, page 1 current and its button marked.
    void SetTotal(int total, int perPage = kRowsPerPage);
    // A count that changed while the list is shown: the current page stays (and stays marked) when it
    // still exists, else page 1 becomes current.
    void Recount(int total, int perPage = kRowsPerPage);

    // The numbers the five buttons show (0 for a hidden button); nothing with fewer than 2 pages.
    int shown = 0;
    int numbers[5] = {};
    void UpdatePageNumbers();
    // First number of the five-button window for a current page.
    int WindowStart(int current) const;
    // Font height of a page number: 26 for one digit, 22 for two, 18 for three, 16 for more.
    static int DigitFontHeight(int number);

    // 1-5 page-number button, 6 previous, 7 next. Returns false when nothing changes and nothing is to be
    // reloaded (previous on page 1, next on the last page, a button without a number); otherwise the
    // current page is set, the button that will show it is marked, and the page reloads.
    bool OnPagerButton(int button);

    // 0-based index of the first item of the current page.
    int FirstItem(int perPage = kRowsPerPage) const { return (currentPage - 1) * perPage; }

    // Positions for a page's client rectangle, and for the 900-pixel pop-ups.
    PagerLayout Layout(int left, int top, int right, int bottom) const;
    PagerLayout LayoutFixed() const;
    // The next arrow, placed by the page in its resize handler.
    static PagerRect NextArrow(int width, int height);
};

// Check boxes: index 0 is the select-all box (9021), 1-16 the rows (9022-9037).
namespace checkboxes {
constexpr int kX = 105;
constexpr int kFirstId = 9021;
int BoxY(int index);
// Which boxes a layout creates (0-4: select-all and rows 1..layout+5; 7: rows 1-12; 11: all 17).
bool Creates(int layout, int index);
// Which boxes ResetCheckBoxes clears for a layout (0: 6 boxes, 1: 7, 4: 10, 11: all; others none).
bool Resets(int layout, int index);
// Item index of row k (1-16) on page p (from 1).
inline int ItemIndex(int page, int row) { return (page - 1) * kRowsPerPage + (row - 1); }
}  // namespace checkboxes

namespace tips {
constexpr int kFirstId = 9011;
constexpr int kDurationMs = 2000;
// Control id of a tip kind (0 for an unknown kind).
int ControlId(int kind);
// Picture of a tip kind for a language type; 0 when that language has no tip windows.
int Picture(int kind, int languageType);
// Kinds that hide themselves after kDurationMs.
inline bool HidesItself(int kind) { return kind == 1 || kind == 2 || kind == 3 || kind == 6; }
}  // namespace tips
