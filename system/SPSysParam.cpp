#include "system/SPSysParam.h"

#include <QPainter>

#include "platform/win/Log.h"

using ui::FormItem;
using ui::FormKind;

namespace {

const QColor kBody(19, 60, 91), kLabelText(65, 173, 236), kFrame(39, 110, 155);
constexpr int kRow = 20;  // height of a drop-down row

ui::FormSpec Spec()
{
    ui::FormSpec s;
    s.labelText = kLabelText;
    s.background = kBody;
    s.items = {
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
        {.id = CSPSysParam::IDC_NOTE, .kind = FormKind::Warning, .rect = {2, 0, 600, 29},
         .text = LANG_KEY("Need to reboot this software if change language and first page interface", "SPSYS PARAM")},
        {.id = CSPSysParam::IDC_SAVE, .kind = FormKind::Button, .rect = {310, 270, 0, 0},
         .text = LANG_KEY("Save", "SPSYS PARAM"), .picture = 630},
    };
    return s;
}

}  // namespace

CSPSysParam::CSPSysParam() : FormPage(Spec()) {}

void CSPSysParam::InitPage()
{
    BindChoice(IDC_LANGUAGE, &m_language);
    BindChoice(IDC_READER, &m_reader);
    BindChoice(IDC_STYLE, &m_style);
    BindSwitch(IDC_TEMPERATURE, &m_nTemperature);
    CreateTipWindows();
    ShowForm();
}

void CSPSysParam::ShowSysParam(const _stSysParam& param)
{
    m_language.Fill(param.dwLanguage, 0, 3);
    m_reader.Fill(param.dwIDCardReader, 0, 3);
    m_style.Fill(param.dwFPInterface, 0, 2);
    m_nTemperature = param.dwbTEnable != 0 ? 1 : 0;
    for (const ui::Choice* c : {&m_language, &m_reader, &m_style})
        if (c->blank) plat::Log("settings: the stored value %d has no entry in its list; it is kept until one is picked", c->raw);
    if (IsInitialised()) ShowForm();
}

_stSysParam CSPSysParam::SysParam() const
{
    return _stSysParam{m_language.Value(0), m_reader.Value(0), m_nTemperature, m_style.Value(0)};
}

void CSPSysParam::Save()
{
    const _stSysParam param = SysParam();
    const int result = m_saveFunction ? m_saveFunction(param) : 2;
    if (result == 1 && m_applyFunction) m_applyFunction(param);
    RunTip(result == 1 ? TIP_SUCCESS : TIP_FAILED);
}

void CSPSysParam::OnButton(int id)
{
    if (id == IDC_SAVE) Save();
}

void CSPSysParam::OnSize(int, int h)
{
    if (QWidget* note = Control(IDC_NOTE)) note->move(2, h - 31);
}

void CSPSysParam::PaintPage(QPainter& p)
{
    p.setPen(QPen(kFrame, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}
