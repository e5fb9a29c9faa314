#pragma once
// The advanced search of the staff and visitor pages: a modal dialog, run on the UI thread, that
// fills a zeroed condition pair (texts ANSI) and answers true for OK. The dialog belongs to the
// records subsystem, beside personnel, so the program installs it at start-up (app/); until one is
// installed the pages' "Advanced search" item does nothing.
#include <functional>

#include "store/SearchCondition.h"

class QWidget;

namespace personnel {

// mode 1 staff, 2 visitors.
using AdvancedSearchDialog =
    std::function<bool(QWidget* owner, int mode, _stSearchCondition& cond, _stSearchConditionEx& condEx)>;

// UI thread; an empty function takes the dialog back.
void InstallAdvancedSearch(AdvancedSearchDialog dialog);
// Runs the installed dialog with a zeroed pair; false on Cancel or without a dialog.
bool RunAdvancedSearch(QWidget* owner, int mode, _stSearchCondition& cond, _stSearchConditionEx& condEx);

}  // namespace personnel
