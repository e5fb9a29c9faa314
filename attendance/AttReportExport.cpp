/*
 * Feeds a list's rows through one callback into an xls writer, whether they come from the job's
 * reader or from its ready-made rows. The callback stops the feed by returning false and leaves a
 * flag saying why; the code after the feed turns that flag into the result. Only a successful
 * close sets ok.
 */
#include "attendance/AttReportExport.h"

#include "attendance/AttReportCells.h"

namespace att {

// Looks for the dot in the last path part only, so "/a.b/report" becomes "/a.b/report.xls". A
// leading dot is no extension: ".report" becomes ".report.xls". A path ending in a slash comes
// back unchanged.
std::string ReportExportPath(const std::string& chosen)
{
    const size_t slash = chosen.find_last_of('/');
    const std::string name = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (name.empty() || (dot != std::string::npos && dot > 0 && dot + 1 < name.size())) return chosen;
    // "report" and "report." become "report.xls".
    return (chosen.back() == '.' ? chosen.substr(0, chosen.size() - 1) : chosen) + ".xls";
}

ReportExportResult WriteReportXls(const ReportExportJob& job, const std::function<bool()>& cancelled,
                                  const std::function<void(int rows)>& written)
{
    ReportExportResult result;
    xls::Writer writer;
    auto fail = [&]() {
        result.error = writer.error();
        result.errorText = writer.errorText();
        return result;
    };
    std::vector<xls::Column> header;
    for (const std::string& name : job.names) header.push_back({name, xls::ColumnType::Text});
    auto sheet = [&] { return writer.addSheet("Sheet" + std::to_string(writer.sheetCount() + 1), header); };
    if (!writer.create(job.path) || !sheet()) return fail();

    std::vector<std::string> values(job.columns.size());
    bool failed = false;
    auto write = [&](const QString& row) {
        if (cancelled && cancelled()) {
            result.cancelled = true;  // the writer goes without close: no file
            return false;
        }
        const QList<QStringView> cells = SplitCells(row);
        for (size_t c = 0; c < job.columns.size(); ++c) {
            const int column = job.columns[c];
            // Counts over all sheets, so numbering runs on after a sheet change.
            if (column == kReportNumberColumn) values[c] = std::to_string(result.rows + 1);
            else if (column >= 0 && column < cells.size()) values[c] = cells[column].toUtf8().toStdString();
            else values[c].clear();
        }
        xls::RowResult appended = writer.appendRow(values);
        // The row that met the full sheet was not written, so it goes again to the new one; a
        // second refusal counts as a failure.
        if (appended.outcome == xls::RowResult::SheetFull) {
            if (!sheet()) return !(failed = true);
            appended = writer.appendRow(values);
        }
        if (!appended.IsWritten()) return !(failed = true);
        if (++result.rows % kReportRowsPerProgress == 0 && written) written(result.rows);
        return true;
    };
    if (job.read) {
        // A read that the callback itself stopped may also return false, so it counts as unread
        // only when neither flag is set.
        if (!job.read(write) && !failed && !result.cancelled) {
            result.unread = true;
            return result;
        }
    } else {
        for (const QString& row : job.rows)
            if (!write(row)) break;
    }
    if (result.cancelled) return result;
    if (failed) return fail();
    result.sheets = static_cast<int>(writer.sheetCount());
    if (!writer.close()) return fail();
    result.ok = true;
    return result;
}

}  // namespace att
