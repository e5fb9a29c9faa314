#pragma once
// The department editor: one name, checked (empty, at most 63 bytes, 42 once a double-byte character
// is in it, no character the records cannot hold, not a department already) and added on OK.
#include <string>

#include "ui/EditorFrame.h"

class CSetupGroupDlg : public ui::EditorFrame {
public:
    enum { IDD = 425, IDC_NAME = 9061 };
    CSetupGroupDlg();
    std::string m_strName;  // the entered name (ANSI), after OK

protected:
    LangKey Check() override;
    SaveJob Collect() override;
    LangKey Refusal(int result) override;
};
