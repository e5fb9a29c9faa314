/*
 * Lays out the volume, the picture shown after a successful verification and twelve sound and
 * display switches. The switches come from one table, from which Spec creates a label and a box
 * per row. InitPage then binds the boxes to the form's array by the same index, so table, ids and
 * array have to stay in step.
 */
#include "device/pages/ConfigPages.h"

using namespace devcfg;
using ui::FormItem;
using ui::FormKind;

namespace {
// The twelve switches' labels in the order of their boxes 301041..301052, with the label's place;
// the box stands 270 px to the right, 5 px lower.
struct SwitchRow {
    // The id of the label item; the box's id comes from the row's index.
    int label;
    LangKey key;
    int x, y;
};
// Row i belongs to m_form.switches[i]. Swapping two rows would put their captions beside each
// other's switches.
const SwitchRow kSwitches[kSoundSwitches] = {
    {1031, LANG_KEY("Verify success sound", "SOUND PARAM"), 0, 98},
    {1032, LANG_KEY("Verify failed sound", "SOUND PARAM"), 452, 98},
    {1033, LANG_KEY("Remote control sound", "SOUND PARAM"), 0, 137},
    {1034, LANG_KEY("Verify successful interface tips", "SOUND PARAM"), 452, 137},
    {1035, LANG_KEY("Verify failed interface tips", "SOUND PARAM"), 0, 176},
    {1036, LANG_KEY("List unregistered interface tips", "SOUND PARAM"), 452, 176},
    {1037, LANG_KEY("Title display", "SOUND PARAM"), 0, 215},
    {1038, LANG_KEY("Version Display", "SOUND PARAM"), 452, 215},
    {1039, LANG_KEY("System date display", "SOUND PARAM"), 0, 254},
    {1040, LANG_KEY("System time display", "SOUND PARAM"), 452, 254},
    {1041, LANG_KEY("IC number hide", "SOUND PARAM"), 0, 293},
    {1042, LANG_KEY("IP hide", "SOUND PARAM"), 452, 293},
};

ui::FormSpec Spec()
{
    // The volume list starts at 1, so an index is one below the volume it shows: entry 49 reads
    // 50. In the picture list 0 is the snapshot and 1 the registration image.
    ui::FormSpec s;
    s.items = {
        {.id = 1030, .rect = {0, 59, 260, 29}, .text = LANG_KEY("Volume", "SOUND PARAM")},
        {.id = 1075, .kind = FormKind::Combo, .rect = {270, 59, 140, 29}, .items = ui::NumberTexts(1, 100), .listHeight = 120},
        {.id = 1043, .rect = {0, 332, 260, 29}, .text = LANG_KEY("Verify successful GUI display", "SOUND PARAM")},
        {.id = 1076, .kind = FormKind::Combo, .rect = {270, 332, 140, 29},
         .items = {LANG_KEY("Snap image", "SOUND PARAM"), LANG_KEY("Registration image", "SOUND PARAM")}, .listHeight = 40},
    };
    // Row 3 puts label 1034 at 452, 137 and box 301044 at 722, 142.
    for (int i = 0; i < kSoundSwitches; ++i) {
        const SwitchRow& r = kSwitches[i];
        s.items.push_back({.id = r.label, .rect = {r.x, r.y, 260, 29}, .text = r.key});
        s.items.push_back({.id = CPageSoundParam::IDC_SWITCH_FIRST + i, .kind = FormKind::Check, .rect = {r.x + 270, r.y + 5, 18, 18}});
    }
    return s;
}
}  // namespace

CPageSoundParam::CPageSoundParam() : CBlockPage(Spec()) {}

void CPageSoundParam::InitPage()
{
    BindChoice(1075, &m_form.volume);
    BindChoice(1076, &m_form.picture);
    for (int i = 0; i < kSoundSwitches; ++i) BindSwitch(IDC_SWITCH_FIRST + i, &m_form.switches[i]);
    // Comes after the bindings, since it shows the values of the bound members.
    ShowForm();
}
