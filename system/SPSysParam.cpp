/*
 * Edits one settings row through three drop-down lists and a check box. InitPage binds the
 * controls to members first and then gives m_stored to the form; its callbacks fill those members
 * from a row with ShowSysParam and build a row from them with SysParam. The lists work through
 * ui::Choice, which holds on to a stored value that has no entry.
 */
#include "system/SPSysParam.h"

#include "platform/win/Log.h"

using ui::FormItem;
using ui::FormKind;

namespace {

// The list heights in Spec are this times the number of entries, 60 for three, so a new entry
// needs its height raised too.
constexpr int kRow = 20;  // height of a drop-down row

ui::FormSpec Spec()
{
    return CSPSysParam::Frame(
        {
            {.id = 1201, .rect = {100, 64, 150, 29}, .text = LANG_KEY("Language", "SPSYS PARAM")},
            {.id = 1202, .rect = {100, 108, 150, 29}, .text = LANG_KEY("ID Card reader", "SPSYS PARAM")},
            {.id = 1203, .rect = {100, 152, 150, 29}, .text = LANG_KEY("BTEnable", "SPSYS PARAM")},
            {.id = 1204, .rect = {100, 196, 150, 29}, .text = LANG_KEY("First page interface", "SPSYS PARAM")},
            {.id = CSPSysParam::IDC_LANGUAGE, .kind = FormKind::Combo, .rect = {260, 64, 140, 29},
             .items = {LANG_KEY("English", "SPSYS PARAM"), LANG_KEY("Simplified Chinese", "SPSYS PARAM"),
                       LANG_KEY("Traditional Chinese", "SPSYS PARAM")},
             .listHeight = 3 * kRow, .style = 3},
            {.id = CSPSysParam::IDC_READER, .kind = FormKind::Combo, .rect = {260, 108, 140, 29},
             .items = {LANG_KEY("Jing Lun", "SPSYS PARAM"), LANG_KEY("Hua Shi", "SPSYS PARAM"), LANG_KEY("Hua Xu", "SPSYS PARAM")},
             .listHeight = 3 * kRow, .style = 3},
            {.id = CSPSysParam::IDC_TEMPERATURE, .kind = FormKind::Check, .rect = {260, 158, 18, 18}},
            {.id = CSPSysParam::IDC_STYLE, .kind = FormKind::Combo, .rect = {260, 196, 140, 29},
             .items = {LANG_KEY("Neutral interface", "SPSYS PARAM"), LANG_KEY("Minimalistic interface", "SPSYS PARAM")},
             .listHeight = 2 * kRow, .style = 3},
        },
        LANG_KEY("Need to reboot this software if change language and first page interface", "SPSYS PARAM"), 100, 600,
        LANG_KEY("Save", "SPSYS PARAM"), {310, 270});
}

CDataBaseOperation* Db() { return CDataBaseOperation::GetInstance(); }

}  // namespace

CSPSysParam::CSPSysParam()
    : CSettingsChildPage(Spec()),
      m_stored({.read = [](_stSysParam& out, std::string& stamp) { return Db()->ReadSysParam(out, stamp); },
                .show = [this](const _stSysParam& param) { ShowSysParam(param); },
                .collect = [this] { return SysParam(); },
                .write = [](const _stSysParam& edited, const _stSysParam& shown, const std::string& stamp) {
                    return Db()->WriteSysParam(edited, shown, stamp);
                }})
{
}

void CSPSysParam::InitPage()
{
    BindChoice(IDC_LANGUAGE, &m_language);
    BindChoice(IDC_READER, &m_reader);
    BindChoice(IDC_STYLE, &m_style);
    BindSwitch(IDC_TEMPERATURE, &m_nTemperature);
    CreateTipWindows();
    ShowForm();
    EditsStored(&m_stored);  // read as the page is shown
}

void CSPSysParam::ShowSysParam(const _stSysParam& param)
{
    // The last argument equals the number of entries the list has in Spec (3, 3 and 2), and the
    // two have to change together.
    m_language.Fill(param.dwLanguage, 0, 3);
    m_reader.Fill(param.dwIDCardReader, 0, 3);
    m_style.Fill(param.dwFPInterface, 0, 2);
    // The box knows two states, so a stored 5 shows as ticked and SysParam gives it back as 1.
    m_nTemperature = param.dwbTEnable != 0 ? 1 : 0;
    // Runs after all three lists are filled and logs a line for each blank one, with the value
    // that found no entry.
    for (const ui::Choice* c : {&m_language, &m_reader, &m_style})
        if (c->blank) plat::Log("settings: the stored value %d has no entry in its list; it is kept until one is picked", c->raw);
}

_stSysParam CSPSysParam::SysParam() const
{
    // The values go in by position, in the field order of _stSysParam, where the temperature
    // switch comes before the style; a field added or moved there would shift them.
    return _stSysParam{m_language.Value(0), m_reader.Value(0), m_nTemperature, m_style.Value(0)};
}

void CSPSysParam::Save()
{
    // SysParam is read again after the save, so what is applied comes from the controls and not
    // from the database.
    if (SaveStoredRow() && m_applyFunction) m_applyFunction(SysParam());
}
