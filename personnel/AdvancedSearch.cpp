#include "personnel/AdvancedSearch.h"

namespace personnel {
namespace {
AdvancedSearchDialog& Installed()
{
    static AdvancedSearchDialog& dialog = *new AdvancedSearchDialog;  // never destroyed, not even by exit()
    return dialog;
}
}  // namespace

void InstallAdvancedSearch(AdvancedSearchDialog dialog)
{
    Installed() = std::move(dialog);
}

bool RunAdvancedSearch(QWidget* owner, int mode, _stSearchCondition& cond, _stSearchConditionEx& condEx)
{
    cond = _stSearchCondition{};
    condEx = _stSearchConditionEx{};
    const AdvancedSearchDialog dialog = Installed();  // a copy: the dialog may install another
    return dialog && dialog(owner, mode, cond, condEx);
}

}  // namespace personnel
