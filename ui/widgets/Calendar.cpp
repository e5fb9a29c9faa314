/*
 * Shows a pop-up calendar with three views: the days of a month (1), the months of a year (2) and
 * a span of years (any other value). ClickCalendar works on a copy of the view state and reports a
 * pick or a repaint; mousePressEvent copies the state back, then calls the pick callback and
 * hides, or repaints. Hit areas and drawing use the same fixed pixel grid but are written out
 * separately, so a moved cell has to be changed in both ClickCalendar and paintEvent.
 */
#include "ui/widgets/Calendar.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <cstdio>

#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/Calendar.h"
#include "platform/win/Fonts.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/Notify.h"
#include "ui/widgets/PopupHost.h"

// Counts from Monday = 1 to Sunday = 7, as the Monday-first grid needs; a month outside 1 to 12
// gives 0.
int GetWeekdayOfDate(int day, int month, int year)
{
    if (month < 1 || month > 12) return 0;
    const int dow = plat::Weekday(year, month, day);  // 0 = Sunday
    return dow == 0 ? 7 : dow;
}

namespace widgets {
namespace {
constexpr int kMinYear = 1, kMaxYear = 9999;
bool InRange(int year) { return year >= kMinYear && year <= kMaxYear; }
// Both edges belong to the area.
bool In(int x, int y, int l, int t, int r, int b) { return x >= l && x <= r && y >= t && y <= b; }

// Moves the shown month by delta (-1 or +1) within the bounded years.
bool StepMonth(CalendarView& v, int delta)
{
    int m = v.month + delta, y = v.year;
    if (m < 1) m = 12, --y;
    if (m > 12) m = 1, ++y;
    // Month and year are worked out in locals first, so a refused step, such as back from January
    // of year 1, leaves the view as it was.
    if (!InRange(y)) return false;
    v.month = m;
    v.year = y;
    return true;
}

// A step past the bounds is refused, not shortened: ten years back from year 5 changes nothing.
bool StepYear(CalendarView& v, int delta)
{
    if (!InRange(v.year + delta)) return false;
    v.year += delta;
    return true;
}
}  // namespace

// Date of a cell in the grid of six weeks, with column and row counted from 0. Cells before and
// after the month belong to its neighbours and come back with current false. At the outer bounds
// the year can be 0 or 10000, which callers have to check.
CellDate DayCellDate(int year, int month, int column, int row)
{
    const int b = GetWeekdayOfDate(1, month, year);
    const int n = DaysInMonth(year, month);
    // Gives 1 in the first row at column b - 1. March 2024 begins on a Friday (b = 5), so column 4
    // is day 1 and column 0 is -3, which becomes 29 - 3 = 26 February.
    const int day = 7 * row + column - b + 2;
    if (day < 1) {
        const int pm = month == 1 ? 12 : month - 1, py = month == 1 ? year - 1 : year;
        return {py, pm, DaysInMonth(py, pm) + day, false};
    }
    if (day > n) return {month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, day - n, false};
    return {year, month, day, true};
}

// Changes v in place and tells the caller what to do. Clicks in the gaps between areas change
// nothing and set neither flag.
CalendarClick ClickCalendar(CalendarView& v, int x, int y, int todayYear, int todayMonth, int todayDay)
{
    CalendarClick r;
    const bool prev = In(x, y, 5, 9, 22, 27), next = In(x, y, 190, 9, 207, 27);
    const bool title = In(x, y, 30, 9, 182, 27), today = In(x, y, 30, 169, 182, 187);
    // Tested before the views, because the today line works in all three.
    if (today) {
        v.year = todayYear;
        v.month = todayMonth;
        v.day = todayDay;
        r.pick = true;
        return r;
    }
    if (v.view == 1) {
        if (prev || next) {
            r.repaint = StepMonth(v, prev ? -1 : 1);
        } else if (title) {
            v.view = 2;
            r.repaint = true;
        } else {
            for (int i = 0; i < 7; ++i)
                for (int j = 0; j < 6; ++j) {
                    // The point (70, 95) falls in column 2 (68 to 88) and row 2 (90 to 106).
                    if (!In(x, y, 30 * i + 8, 20 * j + 50, 30 * i + 28, 20 * j + 66)) continue;
                    const CellDate d = DayCellDate(v.year, v.month, i, j);
                    // Grey days of the neighbouring months can be picked too, but not beyond the
                    // bounded years.
                    if (!InRange(d.year)) return r;
                    v.year = d.year;
                    v.month = d.month;
                    v.day = d.day;
                    r.pick = true;
                    return r;
                }
        }
    } else if (v.view == 2) {
        if (prev || next) {
            r.repaint = StepYear(v, prev ? -1 : 1);
        } else if (title) {
            v.view = 3;
            r.repaint = true;
        } else {
            for (int k = 0; k < 4; ++k)
                for (int row = 0; row < 3; ++row)
                    if (In(x, y, 50 * k + 15, 40 * row + 48, 50 * k + 47, 40 * row + 68)) {
                        // Row 1, column 2 is 4 + 2 + 1 = 7, July. Choosing a month leads back to
                        // the days without a pick.
                        v.month = 4 * row + k + 1;
                        v.view = 1;
                        r.repaint = true;
                        return r;
                    }
        }
    } else {
        // First year of the ten: 2024 gives 2020.
        const int S = v.year - v.year % 10;
        if (prev || next) {
            r.repaint = StepYear(v, prev ? -10 : 10);
        } else if (!title) {
            for (int k = 0; k < 4; ++k)
                for (int row = 0; row < 3; ++row)
                    if (In(x, y, 50 * k + 13, 40 * row + 48, 50 * k + 50, 40 * row + 68)) {
                        // The twelve cells run from the year before the ten to the year after,
                        // here 2019 to 2030.
                        const int year = S - 1 + 4 * row + k;
                        if (!InRange(year)) return r;
                        v.year = year;
                        v.view = 2;
                        r.repaint = true;
                        return r;
                    }
        }
    }
    return r;
}
}  // namespace widgets

// ---- the pop-up ----

namespace {
// Shared by all calendars; while it is empty, the system date is used.
std::function<void(int*, int*, int*)> g_today;

void Today(int* y, int* m, int* d)
{
    if (g_today) return g_today(y, m, d);
    const QDate t = QDate::currentDate();
    *y = t.year();
    *m = t.month();
    *d = t.day();
}

const QColor kBackground(1, 62, 92), kBlue(40, 115, 160), kGrey(147, 147, 147), kHighlight(6, 214, 162),
    kRed(255, 0, 0);
}  // namespace

void CYearMonthDayInfo::SetTodayProvider(std::function<void(int*, int*, int*)> provider) { g_today = std::move(provider); }

CYearMonthDayInfo::CYearMonthDayInfo(QWidget* owner) : QWidget(owner)
{
    m_host = new widgets::PopupHost(this);
    resize(212, 185);
    hide();
    LoadTexts();
}

// The order is fixed by paintEvent: 0 is the today word, 1 to 7 are Monday to Sunday, 8 to 19 the
// months. The texts are copies, so a change of language shows only after another call.
void CYearMonthDayInfo::LoadTexts()
{
    static constexpr LangKey keys[20] = {
        LANG_KEY("TODAY", "CALENDAR"),     LANG_KEY("MONDAY", "CALENDAR"),    LANG_KEY("TUESDAY", "CALENDAR"),
        LANG_KEY("WEDNESDAY", "CALENDAR"), LANG_KEY("THURSDAY", "CALENDAR"),  LANG_KEY("FRIDAY", "CALENDAR"),
        LANG_KEY("SATURDAY", "CALENDAR"),  LANG_KEY("SUNDAY", "CALENDAR"),    LANG_KEY("JANUARY", "CALENDAR"),
        LANG_KEY("FEBRUARY", "CALENDAR"),  LANG_KEY("MARCH", "CALENDAR"),     LANG_KEY("APRIL", "CALENDAR"),
        LANG_KEY("MAY", "CALENDAR"),       LANG_KEY("JUNE", "CALENDAR"),      LANG_KEY("JULY", "CALENDAR"),
        LANG_KEY("AUGUST", "CALENDAR"),    LANG_KEY("SEPTEMBER", "CALENDAR"), LANG_KEY("OCTOBER", "CALENDAR"),
        LANG_KEY("NOVEMBER", "CALENDAR"),  LANG_KEY("DECEMBER", "CALENDAR"),
    };
    for (int i = 0; i < 20; ++i) m_texts[i] = AnsiToQString(GetLangText(keys[i]));
}

void CYearMonthDayInfo::SetDate(int year, int month, int day)
{
    WIDGETS_UI_ONLY();
    m_nYear = year;
    m_nMonth = month;
    m_nDay = day;
    update();
}

// The marked month is kept apart from the shown one, so it stays put while the user pages through
// months and years.
void CYearMonthDayInfo::SetMarked(int year, int month)
{
    m_nMarkYear = year;
    m_nMarkMonth = month;
    update();
}

void CYearMonthDayInfo::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    int ty, tm, td;
    Today(&ty, &tm, &td);
    widgets::CalendarView v{m_nView, m_nYear, m_nMonth, m_nDay};
    const QPoint at = e->position().toPoint();
    const widgets::CalendarClick r = widgets::ClickCalendar(v, at.x(), at.y(), ty, tm, td);
    m_nView = v.view;
    m_nYear = v.year;
    m_nMonth = v.month;
    m_nDay = v.day;
    if (r.pick) {
        // The callback runs while the calendar is still visible; it is hidden afterwards.
        if (m_pick) m_pick(this, m_nYear, m_nMonth, m_nDay);
        hide();
    } else if (r.repaint) {
        repaint();
    }
}

void CYearMonthDayInfo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    p.setPen(kBlue);
    p.drawRect(0, 0, width() - 1, height() - 1);
    const QFont font = plat::MakeFont("Arial", -14, 700);
    p.setFont(font);
    // drawText takes the baseline, so adding the ascent lets the positions below name the top of
    // the text.
    const int ascent = QFontMetrics(font).ascent();
    auto text = [&](int x, int y, const QString& s, const QColor& c) {
        p.setPen(c);
        p.drawText(x, y + ascent, s);
    };
    char buf[64];
    int ty, tm, td;
    Today(&ty, &tm, &td);

    text(10, 10, "<", kBlue);
    text(195, 10, ">", kBlue);
    std::snprintf(buf, sizeof buf, ":%04d-%02d-%02d", ty, tm, td);
    text(60, 170, m_texts[0] + QString::fromLatin1(buf), kBlue);
    p.setPen(kRed);
    p.drawRect(45, 172, 12, 12);

    if (m_nView == 1) {
        // Keeps the index into m_texts within the month names, 8 to 19.
        const int month = std::clamp(m_nMonth, 1, 12);
        text(80, 10, QString("%1 %2").arg(m_texts[7 + month]).arg(m_nYear), kBlue);
        const int lang = CLanguage::GetInstance()->GetLanguageType();
        static const int chinese[] = {10, 40, 70, 100, 130, 160, 190};
        static const int english[] = {1, 34, 63, 96, 128, 154, 181};
        // Language types 1 and 2 use even steps of 30 pixels; the others get positions set by hand
        // for words of differing width.
        const int* xs = (lang == 1 || lang == 2) ? chinese : english;
        for (int i = 0; i < 7; ++i) text(xs[i], 30, m_texts[1 + i], kBlue);
        const bool shownIsToday = m_nYear == ty && month == tm;
        for (int r = 0; r < 6; ++r)
            for (int c = 1; c <= 7; ++c) {
                const widgets::CellDate d = widgets::DayCellDate(m_nYear, month, c - 1, r);
                const QRect cell(30 * c - 22, 50 + 20 * r, 20, 16);
                // The chosen day is filled only while the current month is shown; today's red
                // frame is drawn over the fill, so both can mark one cell.
                if (d.current && shownIsToday && d.day == m_nDay) p.fillRect(cell, kHighlight);
                if (d.current && shownIsToday && d.day == td) {
                    p.setPen(kRed);
                    // drawRect paints one pixel beyond the given width and height, hence the
                    // smaller rectangle.
                    p.drawRect(cell.adjusted(0, 0, -1, -1));
                }
                // One-digit days start 4 pixels further right to look centred.
                text(d.day < 10 ? 30 * c - 16 : 30 * c - 20, 50 + 20 * r, QString::number(d.day),
                     d.current ? kBlue : kGrey);
            }
    } else if (m_nView == 2) {
        std::snprintf(buf, sizeof buf, "%04d", m_nYear);
        text(90, 10, buf, kBlue);
        if (m_nYear == m_nMarkYear && m_nMarkMonth >= 1 && m_nMarkMonth <= 12) {
            // July is index 6, so column 2 and row 1.
            const int k = (m_nMarkMonth - 1) % 4, r = (m_nMarkMonth - 1) / 4;
            p.fillRect(QRect(15 + 50 * k, 48 + 40 * r, 32, 20), kHighlight);
        }
        static const int xs[3][4] = {{20, 70, 120, 170}, {20, 70, 120, 170}, {20, 66, 116, 166}};
        for (int m = 0; m < 12; ++m) text(xs[m / 4][m % 4], 50 + 40 * (m / 4), m_texts[8 + m], kBlue);
    } else {
        const int S = m_nYear - m_nYear % 10;
        std::snprintf(buf, sizeof buf, "%04d-%04d", S, S + 9);
        text(72, 10, buf, kBlue);
        if (m_nMarkYear >= S && m_nMarkYear <= S + 9) {
            // The first cell holds the year before the ten, so the last digit is moved on by one:
            // 2024 is cell 5, column 1 and row 1.
            const int cell = 1 + m_nMarkYear % 10, k = cell % 4, r = cell / 4;
            p.fillRect(QRect(13 + 50 * k, 48 + 40 * r, 37, 20), kHighlight);
        }
        for (int k = 0; k < 12; ++k) {
            const int year = S - 1 + k;
            // Cells for the years 0 and 10000 stay blank, matching the clicks that ClickCalendar
            // refuses.
            if (year < 1 || year > 9999) continue;
            std::snprintf(buf, sizeof buf, "%04d", year);
            text(16 + 50 * (k % 4), 50 + 40 * (k / 4), buf, kBlue);
        }
    }
}
