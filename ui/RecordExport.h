#pragma once
// The record pages' way to the export dialog. The pass-record and visitor-record pages live in
// records/, the export dialog beside them in personnel/, so the program installs the dialog at
// start-up (app/) and a record page's Export button calls RunRecordExport; until one is installed
// it does nothing. UI thread only.
#include <functional>

#include "store/DataBaseOperation.h"
#include "store/SearchCondition.h"

class QWidget;

namespace ui {

// What a record page hands over: the export kind (3 pass records, 4 visitor records), its list's
// total (the count the dialog shows and the rows it exports), its last search (kind and condition
// pair, texts in UTF-8 as the store takes them) and the settings row (temperature checking).
struct RecordExportRequest {
    int kind = 3;
    int total = 0;
    int searchKind = 0;
    _stSearchCondition cond{};
    _stSearchConditionEx condEx{};
    _stSysParam settings{};
};

using RecordExportDialog = std::function<void(QWidget* owner, const RecordExportRequest& request)>;

// An empty function takes the dialog back.
void InstallRecordExport(RecordExportDialog dialog);
// Runs the installed dialog modally; false without one.
bool RunRecordExport(QWidget* owner, const RecordExportRequest& request);

}  // namespace ui
