#include "ui/RecordExport.h"

namespace ui {
namespace {
RecordExportDialog& Installed()
{
    static RecordExportDialog& dialog = *new RecordExportDialog;  // never destroyed, not even by exit()
    return dialog;
}
}  // namespace

void InstallRecordExport(RecordExportDialog dialog)
{
    Installed() = std::move(dialog);
}

bool RunRecordExport(QWidget* owner, const RecordExportRequest& request)
{
    if (!Installed()) return false;
    Installed()(owner, request);
    return true;
}

}  // namespace ui
