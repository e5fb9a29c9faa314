/*
 * Sets when a terminal reboots by itself and lets the operator reboot or shut it down now. The day
 * and hour lists are bound to the form, and the form's hourShown decides whether the hour list is
 * visible. The two buttons bypass the form and hand a command code to CommandCallback.
 */
#include "device/pages/ConfigPages.h"

using namespace devcfg;
using ui::FormItem;
using ui::FormKind;

namespace {
// The order of the entries matters because the form works with list indexes: day 0 is never, 1
// every day, 2 Monday and 8 Sunday. In the hour list the index equals the hour, so entry 7 reads
// 07:00.
ui::FormSpec Spec()
{
    ui::FormSpec s;
    s.items = {
        {.id = 1030, .rect = {0, 98, 260, 29}, .text = LANG_KEY("Reboot maintain", "AUTOMAINTAIN")},
        {.id = CPageMaintenance::IDC_DAY, .kind = FormKind::Combo, .rect = {270, 98, 140, 29},
         .items = {LANG_KEY("Never", "AUTOMAINTAIN"), LANG_KEY("Everday", "AUTOMAINTAIN"), LANG_KEY("Monday", "AUTOMAINTAIN"),
                   LANG_KEY("Tuesday", "AUTOMAINTAIN"), LANG_KEY("Wednesday", "AUTOMAINTAIN"), LANG_KEY("Thursday", "AUTOMAINTAIN"),
                   LANG_KEY("Friday", "AUTOMAINTAIN"), LANG_KEY("Saturday", "AUTOMAINTAIN"), LANG_KEY("Sunday", "AUTOMAINTAIN")},
         .listHeight = 120},
        {.id = CPageMaintenance::IDC_HOUR, .kind = FormKind::Combo, .rect = {420, 98, 140, 29},
         .items = ui::NumberTexts(0, 23, "%02d:00"), .listHeight = 120, .hidden = true},
        {.id = CPageMaintenance::IDC_REBOOT, .kind = FormKind::Button, .rect = {270, 177, 0, 0}, .text = LANG_KEY("Reboot", "AUTOMAINTAIN")},
        {.id = CPageMaintenance::IDC_SHUTDOWN, .kind = FormKind::Button, .rect = {270, 216, 0, 0}, .text = LANG_KEY("Shutdown", "AUTOMAINTAIN")},
        {.id = 1031, .kind = FormKind::Warning, .rect = {367, 177, 360, 29},
         .text = LANG_KEY("Waring:Click this button to restart the app", "AUTOMAINTAIN")},
        {.id = 1032, .kind = FormKind::Warning, .rect = {367, 216, 360, 29},
         .text = LANG_KEY("Warning:Click this button to shutdown", "AUTOMAINTAIN")},
    };
    return s;
}
}  // namespace

CPageMaintenance::CPageMaintenance() : CBlockPage(Spec()) {}

void CPageMaintenance::InitPage()
{
    BindChoice(IDC_DAY, &m_form.day);
    BindChoice(IDC_HOUR, &m_form.hour);
    ShowForm();
}

void CPageMaintenance::ShowControls()
{
    ShowForm();
    // The spec creates the hour list hidden, so its visibility is applied separately from the
    // bound values.
    ShowItem(IDC_HOUR, m_form.hourShown);
}

void CPageMaintenance::OnPicked(int id, int index)
{
    if (id != IDC_DAY) return;
    // The form has to learn of the new day first, since the next line reads hourShown.
    m_form.PickDay(index);
    ShowItem(IDC_HOUR, m_form.hourShown);
}

void CPageMaintenance::OnButton(int id)
{
    // With no callback set, both buttons do nothing.
    if (!CommandCallback) return;
    if (id == IDC_REBOOT) CommandCallback(SCC_REBOOT);
    else if (id == IDC_SHUTDOWN) CommandCallback(SCC_SHUTDOWN);
}
