#pragma once
// Writing one list of the attendance report page to an .xls workbook: the cells the list shows, no
// database read. A sheet "Sheet1" holds a header row of the chosen column names and one text row per
// list row with the chosen columns in the order given; a list longer than a sheet takes (65,535 rows
// below the header) goes on in "Sheet2", "Sheet3" ..., each with the header row again. The workbook
// is assembled beside the target and renamed over it once complete, so a failed or cancelled export
// leaves no partial file, and a file that was at the target stays as it was.
//
// Headless; the page runs WriteReportXls on a worker, its rows read from the report tables then.
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "platform/excel/Xls.h"

namespace att {

struct ReportExportJob {
    std::string path;                // UTF-8, as the file system names it
    std::vector<std::string> names;  // UTF-8 header texts, one per chosen column
    std::vector<int> columns;        // the list columns they stand for
    std::vector<QString> rows;       // the list's rows, each its cells as one text (JoinCells)
    // Instead of rows: reads the list's rows in order, each to `each` (false from it stops the read);
    // false when the rows could not be read.
    std::function<bool(const std::function<bool(const QString&)>& each)> read{};
};

struct ReportExportResult {
    bool ok = false;
    bool cancelled = false;
    xls::WriteError error = xls::WriteError::None;
    std::string errorText;
    int rows = 0;    // data rows written
    int sheets = 0;
    bool unread = false;  // the rows could not be read (no file)
};

// How many rows an export writes between two reports of its count.
constexpr int kReportRowsPerProgress = 5000;

// Writes the job's workbook; the row number column (kReportNumberColumn, empty in the rows) is
// written as the row's place in the list, 1 first. cancelled (optional) is asked between rows: true
// ends the export without a file. written (optional) is told the rows written so far after every
// kReportRowsPerProgress rows (the result holds the last count).
ReportExportResult WriteReportXls(const ReportExportJob& job, const std::function<bool()>& cancelled = {},
                                  const std::function<void(int rows)>& written = {});

// The path a chosen file name is written to: ".xls" added when the name has no extension.
std::string ReportExportPath(const std::string& chosen);

}  // namespace att
