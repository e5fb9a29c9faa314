/*
 * Describes a form with one text field to the editor frame and fills in the frame's three hooks.
 * Check stores the typed name and turns down one already in use, Collect packs the add into a job,
 * and Refusal words that job's result. Collect reads what Check stored, so Check has to run first.
 */
#include "personnel/SetupGroupDlg.h"

#include "personnel/GroupInfoMngControl.h"

namespace {
// The two limits fit together: 42 bytes at two bytes a character are the 21 characters the
// too-long message speaks of.
const ui::EditorSpec kSpec{
    .width = 470,
    .height = 210,
    .title = LANG_KEY("Add department information", "TEAM INFO"),
    .fields = {{
        .id = CSetupGroupDlg::IDC_NAME,
        .label = LANG_KEY("Department information", "TEAM INFO"),
        .labelRect = {2, 83, 113, 29},
        .rect = {125, 83, 290, 29},
        .limits = {.maxBytes = 63, .maxDoubleByteBytes = 42, .refuseUnmappable = true},
        .emptyMessage = LANG_KEY("Please fill in the department information first", "TIPS"),
        .tooLongMessage = LANG_KEY("Chinese department length exceeds the maximum character 21", "TIPS"),
        .unmappableMessage = LANG_KEY("The department information holds characters that cannot be saved", "TIPS"),
        .placeholder = LANG_KEY("Department information", "TEAM INFO"),
    }},
};
}  // namespace

CSetupGroupDlg::CSetupGroupDlg() : EditorFrame(kSpec) {}

LangKey CSetupGroupDlg::Check()
{
    m_strName = Text(IDC_NAME);
    if (TSingleton<CSetupGroupControl>::GetInstance()->IsGroupNameUsed(m_strName.c_str()))
        return LANG_KEY("The department already exists, please re-edit", "TIPS");
    return {};
}

LangKey CSetupGroupDlg::Refusal(int result)
{
    // Another program (platform-data) added the name since the page read its list.
    if (result == 3) return LANG_KEY("The department already exists, please re-edit", "TIPS");
    return {};
}

CSetupGroupDlg::SaveJob CSetupGroupDlg::Collect()
{
    // The name is captured by value, so the job never reads the dialog's member.
    return [name = m_strName] { return TSingleton<CGroupInfoMngControl>::GetInstance()->AddGroup(name.c_str()); };
}
