/*
 * Computes which page of a list is current, which page numbers its buttons show and where those
 * buttons go, plus fixed lookups for check boxes and tips. A new total passes through SetTotal or
 * Recount, which rebuild the window of at most five numbers; OnPagerButton then reads that window
 * to turn a press into a page. The layout functions depend only on the page count and the size
 * given, so they need a total set first.
 */
#include "ui/core/PageModel.h"

#include <algorithm>
#include <iterator>

int PagerModel::PageCountFor(int total, int perPage)
{
    // Rounds up without adding to total first, so a large total can't overflow: 33 items at 16 a
    // page give 2 + 1 = 3.
    if (total <= 0 || perPage <= 0) return 0;
    return total / perPage + (total % perPage != 0 ? 1 : 0);
}

void PagerModel::SetTotal(int total, int perPage)
{
    pageCount = PageCountFor(total, perPage);
    currentPage = 1;
    marked = 1;
    UpdatePageNumbers();
}

void PagerModel::Recount(int total, int perPage)
{
    const int page = currentPage;
    SetTotal(total, perPage);
    // SetTotal has already put page 1 in place, so a page that no longer exists needs nothing
    // more.
    if (page <= 1 || page > pageCount) return;
    currentPage = page;
    marked = page - WindowStart(page) + 1;
    UpdatePageNumbers();
}

int PagerModel::WindowStart(int current) const
{
    // The current page sits in the middle except near the ends: of 10 pages, page 6 starts the
    // window at 4, page 9 at 6.
    if (pageCount <= 5 || current <= 3) return 1;
    if (current <= pageCount - 2) return current - 2;
    return pageCount - 4;
}

void PagerModel::UpdatePageNumbers()
{
    std::fill(std::begin(numbers), std::end(numbers), 0);
    shown = 0;
    if (pageCount < 2) return;
    shown = std::min(pageCount, 5);
    int start = WindowStart(currentPage);
    for (int i = 0; i < shown; ++i) numbers[i] = start + i;
}

int PagerModel::DigitFontHeight(int number)
{
    if (number < 10) return 26;
    if (number < 100) return 22;
    if (number < 1000) return 18;
    return 16;
}

bool PagerModel::OnPagerButton(int button)
{
    int next = 0;
    if (button >= 1 && button <= 5) {
        // A hidden button holds 0, which the range check below rejects.
        next = numbers[button - 1];
    } else if (button == 6) {
        next = currentPage > 1 ? currentPage - 1 : 0;
    } else if (button == 7) {
        next = currentPage < pageCount ? currentPage + 1 : 0;
    }
    if (next < 1 || next > pageCount) return false;
    currentPage = next;
    // Marks the position in the new window, while numbers keeps the old one until
    // UpdatePageNumbers runs.
    marked = currentPage - WindowStart(currentPage) + 1;
    return true;
}

PagerLayout PagerModel::Layout(int left, int top, int right, int bottom) const
{
    PagerLayout out;
    if (pageCount < 2) return out;
    double w = right - left, h = bottom - top;
    out.shown = std::min(pageCount, 5);
    int y = static_cast<int>(0.85 * h + 15);
    // Counts back from the last button, so that one stays put however many are shown, 34 pixels
    // left of NextArrow.
    for (int i = 1; i <= out.shown; ++i)
        out.buttons[i - 1] = {static_cast<int>(0.923 * w - 63 - 34.0 * (out.shown - i)), y, 29, 29};
    out.previous = {out.buttons[0].x - 34, y, 29, 29};
    return out;
}

PagerLayout PagerModel::LayoutFixed() const
{
    PagerLayout out;
    if (pageCount < 2) return out;
    out.shown = std::min(pageCount, 5);
    for (int i = 1; i <= out.shown; ++i) out.buttons[i - 1] = {753 - 34 * (out.shown - i), 498, 29, 29};
    out.previous = {out.buttons[0].x - 34, 498, 29, 29};
    return out;
}

PagerRect PagerModel::NextArrow(int width, int height)
{
    return {static_cast<int>(0.923 * width - 29), static_cast<int>(0.85 * height + 15), 29, 29};
}

namespace checkboxes {
int BoxY(int index)
{
    if (index <= 0) return 76;
    // Row 16 is set apart: the 31-pixel step would give 571.
    if (index >= 16) return 573;
    return 106 + 31 * (index - 1);
}

bool Creates(int layout, int index)
{
    if (index < 0 || index > 16) return false;
    if (layout >= 0 && layout <= 4) return index <= layout + 5;
    if (layout == 7) return index >= 1 && index <= 12;
    if (layout == 11) return true;
    return false;
}

bool Resets(int layout, int index)
{
    if (index < 0 || index > 16) return false;
    switch (layout) {
    case 0: return index <= 5;
    case 1: return index <= 6;
    case 4: return index <= 9;
    case 11: return true;
    default: return false;
    }
}
}  // namespace checkboxes

namespace tips {
int ControlId(int kind)
{
    switch (kind) {
    case 1: return 9011;
    case 2: return 9012;
    case 3: return 9013;
    case 4: return 9014;
    case 6: return 9015;
    default: return 0;
    }
}

int Picture(int kind, int languageType)
{
    // Columns: language type 1, 2, 0.
    static const int table[5][3] = {
        {646, 646, 645}, {647, 736, 641}, {648, 737, 643}, {649, 738, 644}, {650, 650, 642}};
    int id = ControlId(kind);
    if (id == 0) return 0;
    int column = languageType == 1 ? 0 : languageType == 2 ? 1 : languageType == 0 ? 2 : -1;
    if (column < 0) return 0;
    // Control ids run without a gap although kinds skip 5, so kind 6 (9015) reads row 4.
    return table[id - kFirstId][column];
}
}  // namespace tips
