/*
 * Lays out the verification parameter page and keeps it in step with m_form. InitPage binds
 * combos, edits and the eleven mode buttons to form fields, while the mask and temperature checks
 * are set by hand in ShowControls. Clicks on modes and checks go to the form first, which may
 * change more than the control clicked, so the whole page is shown again afterwards. The output
 * controls are enabled by the control interface, both when a block is loaded and when another
 * interface is picked.
 */
#include <QPainter>

#include "device/pages/ConfigPages.h"
#include "ui/widgets/PngButton.h"

using namespace devcfg;
using ui::FormItem;
using ui::FormKind;
using ui::TextFilter;

namespace {
// Entry k - 1 is the label id of mode k. A table is needed because the ids have a gap: 1044 and
// 1045 label other controls, so mode 8 has 1043 and mode 9 has 1046.
constexpr int kModeLabels[11] = {1036, 1037, 1038, 1039, 1040, 1041, 1042, 1043, 1046, 1047, 1048};
// Same order and length as kModeLabels; the loop in Spec reads both with one index.
const LangKey kModeKeys[11] = {
    LANG_KEY("Whitelist + face verify opening", "VERIFY PARAM"),
    LANG_KEY("ID card + face verify opening", "VERIFY PARAM"),
    LANG_KEY("Whitelist + ID card + face verify opening", "VERIFY PARAM"),
    LANG_KEY("Whitelist or ID card + face verify opening", "VERIFY PARAM"),
    LANG_KEY("RF card", "VERIFY PARAM"),
    LANG_KEY("RF card + white list open", "VERIFY PARAM"),
    LANG_KEY("RF card or white list open", "VERIFY PARAM"),
    LANG_KEY("Wiegand card", "VERIFY PARAM"),
    LANG_KEY("Wiegand card + face open", "VERIFY PARAM"),
    LANG_KEY("Wiegand card or face open", "VERIFY PARAM"),
    LANG_KEY("Temperature/Mask/Temperature + Mask open", "VERIFY PARAM"),
};
// Mode k (1..11): its label's place and its button's place.
QRect ModeLabel(int k)
{
    // Three columns: modes 1 to 6, 7 to 9, and 10 to 11. The second and third start at y 371,
    // level with mode 4 (254 + 39 * 3 = 371). Mode 8 thus lies at x 310, y 371 + 39 = 410.
    return k <= 6 ? QRect(0, 254 + 39 * (k - 1), 260, 29) : k <= 9 ? QRect(310, 371 + 39 * (k - 7), 260, 29)
                                                             : QRect(620, 371 + 39 * (k - 10), 260, 29);
}
// Follows ModeLabel's columns: each button is 10 pixels right of its label's end and 10 below its
// top, so mode 10 gives 620 + 260 + 10 = 890. Move both functions together.
QPoint ModeButton(int k) { return k <= 6 ? QPoint(270, 264 + 39 * (k - 1)) : k <= 9 ? QPoint(580, 381 + 39 * (k - 7)) : QPoint(890, 381 + 39 * (k - 10)); }

// InitPage counts through combos 1074 to 1081, and EnableOutputs names several ids directly, so
// ids must change in all these places at once.
ui::FormSpec Spec()
{
    auto label = [](int id, LangKey key, QRect r) { return FormItem{.id = id, .kind = FormKind::Label, .rect = r, .text = key}; };
    auto combo = [](int id, QPoint at, std::vector<ui::FormText> items, int listHeight) {
        return FormItem{.id = id, .kind = FormKind::Combo, .rect = {at, QSize(140, 29)}, .items = std::move(items), .listHeight = listHeight};
    };
    // The ceiling is the largest unsigned 32-bit number, so a card number up to that limit can be
    // entered.
    auto number = [](int id, QRect r) {
        return FormItem{.id = id, .kind = FormKind::Edit, .rect = r, .filter = TextFilter::Digits, .ceiling = 4294967295u};
    };
    ui::FormSpec s;
    s.items = {
        label(1030, LANG_KEY("Door opening mode", "VERIFY PARAM"), {0, 20, 260, 29}),
        label(1031, LANG_KEY("Black/white list verification threshold", "VERIFY PARAM"), {0, 59, 260, 29}),
        label(1032, LANG_KEY("ID verification threshold", "VERIFY PARAM"), {0, 98, 260, 29}),
        label(1033, LANG_KEY("Verify reset time(s)", "VERIFY PARAM"), {0, 137, 260, 29}),
        label(1034, LANG_KEY("Mask check", "VERIFY PARAM"), {0, 176, 260, 29}),
        label(1035, LANG_KEY("Temperature check", "VERIFY PARAM"), {0, 215, 260, 29}),
        label(1044, LANG_KEY("Machine control interface", "VERIFY PARAM"), {470, 20, 110, 29}),
        label(1045, LANG_KEY("Control interface", "VERIFY PARAM"), {452, 59, 258, 29}),
        label(1049, LANG_KEY("Big/little endian", "VERIFY PARAM"), {452, 98, 258, 29}),
        label(1050, LANG_KEY("Open action", "VERIFY PARAM"), {452, 137, 258, 29}),
        label(1051, LANG_KEY("Wiegand protocol", "VERIFY PARAM"), {452, 176, 258, 29}),
        label(1052, LANG_KEY("Access public card number", "VERIFY PARAM"), {452, 215, 258, 29}),
        label(1053, LANG_KEY("Range of card number", "VERIFY PARAM"), {452, 254, 258, 29}),
        label(1054, LANG_KEY("Duration", "VERIFY PARAM"), {452, 293, 258, 29}),
        FormItem{.id = 1055, .rect = {800, 254, 20, 29}, .text = ui::FormText::Literal("-")},
        label(1056, LANG_KEY("Millisecond", "VERIFY PARAM"), {865, 293, 84, 29}),
        combo(1074, {270, 20}, {LANG_KEY("Face opening mode", "VERIFY PARAM"), LANG_KEY("Remote opening mode", "VERIFY PARAM"),
                                LANG_KEY("Face/Remote opening mode", "VERIFY PARAM")}, 60),
        combo(1075, {270, 59}, ui::NumberTexts(50, 100), 120),
        combo(1076, {270, 98}, ui::NumberTexts(50, 100), 120),
        combo(1077, {270, 137}, ui::NumberTexts(1, 10), 120),
        combo(1078, {720, 59}, {LANG_KEY("Wiegand interface", "VERIFY PARAM"), LANG_KEY("Switching value", "VERIFY PARAM"),
                                LANG_KEY("Wiegand interface+Switching value", "VERIFY PARAM")}, 60),
        combo(1079, {720, 98}, {LANG_KEY("Big endian", "VERIFY PARAM"), LANG_KEY("Little endian", "VERIFY PARAM")}, 40),
        combo(1080, {720, 137}, {LANG_KEY("Disconnect", "VERIFY PARAM"), LANG_KEY("Close", "VERIFY PARAM")}, 40),
        combo(1081, {720, 176}, {LANG_KEY("26 bits", "VERIFY PARAM"), LANG_KEY("34 bits", "VERIFY PARAM"),
                                 ui::FormText::Literal("KM"), ui::FormText::Literal("RZ")}, 80),
        number(9061, {720, 215, 140, 29}),
        number(9062, {720, 254, 80, 29}),
        number(9063, {820, 254, 80, 29}),
        FormItem{.id = 9064, .kind = FormKind::Edit, .rect = {720, 293, 140, 29}, .filter = TextFilter::Digits},
        FormItem{.id = CPageVerifyParam::IDC_MASK, .kind = FormKind::Check, .rect = {270, 182, 18, 18}},
        FormItem{.id = CPageVerifyParam::IDC_TEMPERATURE, .kind = FormKind::Check, .rect = {270, 221, 18, 18}},
    };
    // Modes count from 1, the tables and button ids from 0: mode 1 takes entry 0 and the id
    // IDC_MODE_FIRST. OnToggled undoes this same offset.
    for (int k = 1; k <= 11; ++k) {
        s.items.push_back(label(kModeLabels[k - 1], kModeKeys[k - 1], ModeLabel(k)));
        s.items.push_back(FormItem{.id = CPageVerifyParam::IDC_MODE_FIRST + k - 1, .kind = FormKind::Radio,
                                   .rect = {ModeButton(k), QSize(10, 10)}});
    }
    return s;
}
}  // namespace

CPageVerifyParam::CPageVerifyParam() : CBlockPage(Spec()) {}

void CPageVerifyParam::InitPage()
{
    // Must stay in id order from 1074. Entry 4, the control interface, falls on 1078, the id
    // OnPicked tests for.
    Choice* choices[8] = {&m_form.openingMode, &m_form.listThreshold, &m_form.idThreshold, &m_form.resetTime,
                          &m_form.controlInterface, &m_form.byteOrder, &m_form.openAction, &m_form.wiegand};
    for (int i = 0; i < 8; ++i) BindChoice(1074 + i, choices[i]);
    BindText(9061, &m_form.publicCard);
    BindText(9062, &m_form.rangeStart);
    BindText(9063, &m_form.rangeEnd);
    BindText(9064, &m_form.duration);
    // The eleven buttons share one field, button k standing for the value k.
    for (int k = 1; k <= 11; ++k) BindRadio(IDC_MODE_FIRST + k - 1, &m_form.mode, k);
    ShowControls();
}

// The two checks have no binding in InitPage, so ShowForm is followed by setting them from the
// form here.
void CPageVerifyParam::ShowControls()
{
    ShowForm();
    Box(IDC_MASK)->SetCheck(m_form.mask);
    Box(IDC_TEMPERATURE)->SetCheck(m_form.temperature);
}

// Takes either a stored control interface value or a combo index, which share one numbering. If
// OutputEnabling returns false for the value, the controls keep their present state. The public
// card number and both ends of the range are switched as one group.
void CPageVerifyParam::EnableOutputs(int32_t controlInterface)
{
    OutputEnables e;
    if (!OutputEnabling(controlInterface, e)) return;
    EnableItem(1081, e.wiegandProtocol);
    for (int id : {9061, 9062, 9063}) EnableItem(id, e.cardNumbers);
    EnableItem(1080, e.openAction);
    EnableItem(9064, e.duration);
}

// Enabling follows from the loaded block itself, so the output controls fit its interface before
// anything is picked.
void CPageVerifyParam::FillControls(const _stVerifyParam& block)
{
    CBlockPage::FillControls(block);
    EnableOutputs(block.dwControlInterface);
}

void CPageVerifyParam::OnPicked(int id, int index)
{
    if (id == 1078) EnableOutputs(index);
}

// Expects the id of a mode button, as nothing checks the range: IDC_MODE_FIRST + 6 becomes mode 7.
void CPageVerifyParam::OnToggled(int id)
{
    m_form.ClickMode(id - IDC_MODE_FIRST + 1);  // a mode button; mode 27 may turn the mask on
    ShowControls();
}

// The form decides what a click changes and ShowControls then shows the outcome, so the check's
// state comes from m_form. Another button id only causes a refresh.
void CPageVerifyParam::OnButton(int id)
{
    if (id == IDC_MASK) m_form.ClickMask();
    else if (id == IDC_TEMPERATURE) m_form.ClickTemperature();
    ShowControls();
}

void CPageVerifyParam::PaintPage(QPainter& p)
{
    p.setPen(QColor(14, 57, 85));
    // Frames the output controls: it spans x 450 to 950 and y 35 to 347, ending above the second
    // and third mode columns at 371. The label at y 20 is 29 high and so lies across the top edge,
    // like a group's caption.
    p.drawRect(450, 35, 500, 312);
}
