#pragma once
// CYearMonthDayInfo: the calendar pop-up of the date fields (212 x 185). Three views: the days of a
// month (1), the months of a year (2), the years around a decade (3); "<" and ">" navigate, the title
// climbs a view, the today line picks today. A pick calls the owner's CalendarPickCallback and hides
// the pop-up; a press outside hides it without a call. Navigation stays within the years 1 to 9999.
// The owner sets the shown date, the marked date and the callback, places it (screen position) and
// shows it. UI thread only; GetWeekdayOfDate may be called from any thread.
#include <QWidget>
#include <functional>

#include "platform/win/Calendar.h"

class CYearMonthDayInfo;
using CalendarPickCallback = void (*)(CYearMonthDayInfo* sender, int year, int month, int day);

// 1 = Monday ... 7 = Sunday, proleptic Gregorian calendar; 0 for a month outside 1..12.
int GetWeekdayOfDate(int day, int month, int year);
using plat::DaysInMonth;
using plat::IsLeapYear;

namespace widgets {
class PopupHost;

// The state the clicks act on, and the outcome of one click (pure, for the pop-up and its tests).
struct CalendarView {
    int view = 1;
    int year = 1;
    int month = 1;
    int day = 1;
};
struct CalendarClick {
    bool repaint = false;  // the view changed
    bool pick = false;     // a date was picked: year, month, day of the view hold it
};
CalendarClick ClickCalendar(CalendarView& v, int x, int y, int todayYear, int todayMonth, int todayDay);
// The day shown in grid cell (column 0..6, row 0..5) of the day view: {year, month, day, inShownMonth}.
struct CellDate {
    int year, month, day;
    bool current;
};
CellDate DayCellDate(int year, int month, int column, int row);
}  // namespace widgets

class CYearMonthDayInfo : public QWidget {
    Q_OBJECT
public:
    explicit CYearMonthDayInfo(QWidget* owner = nullptr);

    void SetDate(int year, int month, int day);
    void SetMarked(int year, int month);
    void SetPickCallback(CalendarPickCallback cb) { m_pick = cb; }
    // Today's date for the today line (tests); by default the local clock.
    static void SetTodayProvider(std::function<void(int* y, int* m, int* d)> provider);

    int m_nView = 1;
    int m_nYear = 1;
    int m_nMonth = 1;
    int m_nDay = 1;
    int m_nMarkYear = 0;
    int m_nMarkMonth = 0;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void LoadTexts();
    CalendarPickCallback m_pick = nullptr;
    QString m_texts[20];  // TODAY, MONDAY..SUNDAY, JANUARY..DECEMBER
    widgets::PopupHost* m_host;
};
