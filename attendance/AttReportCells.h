#pragma once
// The five lists of the attendance report page: their columns, and the texts of one report row in
// them. Cells are made on the report worker (they hold no widget), so the page only places them.
// Value forms: a number is the row's place in its list (left empty here, the page fills it); a
// count is decimal; hours are "%.1f" of the seconds read as unsigned 32-bit over 3600; an h:m cell
// is "HH:MM" of more than 0 seconds and empty otherwise; texts stand as they are.
#include <QStringList>

#include <string>
#include <vector>

#include "attendance/db/AttRecords.h"
#include "attendance/db/AttReport.h"
#include "attendance/kit/AttShell.h"

namespace att {

enum ReportTab { kTabOriginal, kTabDetails, kTabDaily, kTabSummary, kTabExceptions, kReportTabs };

// The columns of a tab's list (column 0 the hidden one) for a language type (0 English: the
// attendance details are wider).
std::vector<AttColumn> ReportColumns(int tab, int languageType);
// The original records and the details end in an empty column that takes the rest of the list's
// width: the list's width minus this (-1: no such column).
int ReportFillerMinus(int tab);
// The column of the row number, in every tab.
constexpr int kReportNumberColumn = 1;
// The exception list's columns read by its handling and notes; its hidden column 14 is the key of
// the row's note ("USERID_YYYY-MM-DD").
constexpr int kExceptionIdColumn = 2, kExceptionNameColumn = 3, kExceptionDateColumn = 5, kExceptionNoteColumn = 13;
constexpr int kExceptionKeyColumn = 14;

// The name of a report type (the type combo's entries, the export's file names).
LangKey ReportName(int tab);

std::string ReportHours(int seconds);
std::string ReportHoursMinutes(int seconds);

QStringList OriginalCells(const _stAttMonitorLogView& row);
QStringList DetailCells(const _stAttReport1Row& row);
QStringList DailyCells(const _stAttReport7Row& row);
QStringList SummaryCells(const _stAttReport6Row& row);
// A daily row belongs in the exception list too when a processed count (absence, lateness, early
// departure) is not 0.
bool IsExceptionRow(const _stAttReport7Row& row);
QStringList ExceptionCells(const _stAttReport7Row& row);

// A row's cells kept as one text (a long report is held by the page for as long as it shows it):
// the cells joined by the unit separator, and cell `column` of such a text (empty past the last).
QString JoinCells(const QStringList& cells);
QString CellOf(const QString& row, int column);
// Every cell of such a text at once (views into row).
QList<QStringView> SplitCells(const QString& row);
// The text with cell `column` replaced (cells added up to it when the text has fewer).
QString WithCell(const QString& row, int column, const QString& cell);

}  // namespace att
