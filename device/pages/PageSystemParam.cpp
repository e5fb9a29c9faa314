/*
 * Lays out the system parameter page and carries values between its controls and m_form. Spec()
 * hands the layout to the base class. InitPage then ties controls to form fields by id and adds
 * four time boxes, which are widgets of their own outside the spec. Picks in the human, LED and
 * screen combos update the form's shown values, and ShowEnables derives from the form what can be
 * edited. Typed digits reach the time box remembered in m_pTyping, so whatever clears the
 * selection must clear that pointer too.
 */
#include "device/pages/ConfigPages.h"
#include "device/pages/TimeBox.h"
#include "ui/widgets/ComboBoxEx.h"

using namespace devcfg;
using ui::FormItem;
using ui::FormKind;
using ui::TextFilter;

namespace {
// Frames of time boxes 1 to 4: human detection start and end, day and night switch.
const QPoint kBoxes[4] = {{420, 176}, {560, 176}, {475, 293}, {650, 293}};

// The ids are a contract with InitPage, which binds combos 1078 to 1082 and edits 9061 to 9065 by
// counting up from the first, so renumbering one moves a binding to the wrong field. Rows stand 39
// pixels apart: the twelfth is at 20 + 39 * 11 = 449.
ui::FormSpec Spec()
{
    auto row = [](int id, LangKey key, int y) { return FormItem{.id = id, .rect = {0, y, 260, 29}, .text = key}; };
    auto warning = [](int id, LangKey key, int y) {
        // Starts at x 430, clear of the 140 wide controls at x 270, which end at 410.
        return FormItem{.id = id, .kind = FormKind::Warning, .rect = {430, y, 500, 29}, .text = key};
    };
    // The callers pass a list height of 20 per entry (four languages give 80, six LED modes 120),
    // so an added entry needs 20 more.
    auto combo = [](int id, int y, std::vector<ui::FormText> items, int listHeight) {
        return FormItem{.id = id, .kind = FormKind::Combo, .rect = {270, y, 140, 29}, .items = std::move(items), .listHeight = listHeight};
    };
    // For 9063 and 9065 the ceiling repeats the upper end shown in the labels "(1~100)" and
    // "(10~600)"; change both together.
    auto edit = [](int id, QPoint at, TextFilter filter, uint32_t ceiling) {
        return FormItem{.id = id, .kind = FormKind::Edit, .rect = {at, QSize(140, 29)}, .filter = filter, .ceiling = ceiling};
    };
    ui::FormSpec s;
    s.items = {
        row(1030, LANG_KEY("Language", "SYSTEM PARAM"), 20),
        row(1031, LANG_KEY("ID reading type", "SYSTEM PARAM"), 59),
        row(1032, LANG_KEY("Whether display face frame", "SYSTEM PARAM"), 98),
        row(1033, LANG_KEY("Record capture+Record ID+Record verify", "SYSTEM PARAM"), 137),
        row(1034, LANG_KEY("Enable human detect", "SYSTEM PARAM"), 176),
        row(1035, LANG_KEY("Human threshold", "SYSTEM PARAM"), 215),
        row(1036, LANG_KEY("Continuous human frame number", "SYSTEM PARAM"), 254),
        row(1037, LANG_KEY("Enable LED", "SYSTEM PARAM"), 293),
        row(1038, LANG_KEY("LED brightness", "SYSTEM PARAM"), 332),
        row(1039, LANG_KEY("Disable lighting when no pass after seconds", "SYSTEM PARAM"), 371),
        row(1040, LANG_KEY("Screen display type", "SYSTEM PARAM"), 410),
        row(1041, LANG_KEY("Disable screen when no pass after seconds", "SYSTEM PARAM"), 449),
        warning(1047, LANG_KEY("Change language, device will reboot", "SYSTEM PARAM"), 20),
        warning(1048, LANG_KEY("Living body threshold should be during 1.000000-100.0, continuous living body frame should more than 2fps", "SYSTEM PARAM"), 215),
        warning(1049, LANG_KEY("Detection time depends on the value", "SYSTEM PARAM"), 254),
        {.id = 1050, .rect = {432, 59, 180, 29}, .text = LANG_KEY("Safety Helmet Check", "SYSTEM PARAM")},
        {.id = 1051, .rect = {432, 98, 180, 29}, .text = LANG_KEY("Temperature Calibrate", "SYSTEM PARAM"), .hidden = true},
        {.id = 1052, .rect = {432, 137, 180, 29}, .text = LANG_KEY("Temperature Threshold", "SYSTEM PARAM"), .hidden = true},
        {.id = 1042, .rect = {535, 176, 20, 29}, .text = ui::FormText::Literal("~")},
        {.id = 1043, .rect = {415, 293, 55, 29}, .text = LANG_KEY("Switch to day mode", "SYSTEM PARAM")},
        {.id = 1044, .rect = {590, 293, 55, 29}, .text = LANG_KEY("Switch to night mode", "SYSTEM PARAM")},
        {.id = 1045, .rect = {420, 332, 100, 29}, .text = ui::FormText::Literal("(1~100)")},
        {.id = 1046, .rect = {420, 449, 100, 29}, .text = ui::FormText::Literal("(10~600)")},
        combo(1078, 20, {LANG_KEY("English", "SYSTEM PARAM"), LANG_KEY("Simplified chinese", "SYSTEM PARAM"),
                         LANG_KEY("Traditional chinese", "SYSTEM PARAM"), LANG_KEY("Portugal", "SYSTEM PARAM")}, 80),
        combo(1079, 59, {LANG_KEY("Type 1", "SYSTEM PARAM"), LANG_KEY("Type 2", "SYSTEM PARAM"), LANG_KEY("Type 3", "SYSTEM PARAM")}, 60),
        combo(1080, 176, {LANG_KEY("Open", "SYSTEM PARAM"), LANG_KEY("Close", "SYSTEM PARAM"), LANG_KEY("Schedule", "SYSTEM PARAM")}, 60),
        combo(1081, 293, {LANG_KEY("Never", "SYSTEM PARAM"), LANG_KEY("Schedules", "SYSTEM PARAM"), LANG_KEY("Light Sensor", "SYSTEM PARAM"),
                          LANG_KEY("Face", "SYSTEM PARAM"), LANG_KEY("Face or Schedule", "SYSTEM PARAM"),
                          LANG_KEY("Face or Sensor", "SYSTEM PARAM")}, 120),
        combo(1082, 410, {LANG_KEY("Screen enable always", "SYSTEM PARAM"), LANG_KEY("Disable screen when no pass", "SYSTEM PARAM")}, 40),
        edit(9061, {270, 215}, TextFilter::DigitsAndDots, 0),
        edit(9062, {270, 254}, TextFilter::Digits, 200),
        edit(9063, {270, 332}, TextFilter::Digits, 100),
        edit(9064, {270, 371}, TextFilter::Digits, 0),
        edit(9065, {270, 449}, TextFilter::Digits, 600),
        {.id = 9066, .kind = FormKind::Edit, .rect = {622, 98, 140, 29}, .filter = TextFilter::DigitsAndDots, .hidden = true},
        {.id = 9067, .kind = FormKind::Edit, .rect = {622, 137, 140, 29}, .filter = TextFilter::DigitsAndDots, .hidden = true},
        {.id = 301161, .kind = FormKind::Check, .rect = {270, 103, 18, 18}},
        {.id = 301162, .kind = FormKind::Check, .rect = {270, 142, 18, 18}},
        {.id = 301163, .kind = FormKind::Check, .rect = {622, 64, 18, 18}},
    };
    return s;
}
}  // namespace

CPageSystemParam::CPageSystemParam() : CBlockPage(Spec()) {}

// Builds what ShowControls relies on: it goes through m_boxes without a null check, so the four
// boxes must exist before the call at the end.
void CPageSystemParam::InitPage()
{
    // Order matters here: entry i belongs to combo 1078 + i, so entry 2, the human mode, goes with
    // 1080.
    Choice* choices[5] = {&m_form.language, &m_form.idType, &m_form.humanMode, &m_form.ledMode, &m_form.screenType};
    for (int i = 0; i < 5; ++i) BindChoice(1078 + i, choices[i]);
    // Entry i belongs to edit 9061 + i, for example lightOff with 9064. The hidden edits 9066 and
    // 9067 are not bound here.
    std::string* texts[5] = {&m_form.threshold, &m_form.frames, &m_form.brightness, &m_form.lightOff, &m_form.screenOff};
    for (int i = 0; i < 5; ++i) BindText(9061 + i, texts[i]);
    BindSwitch(301161, &m_form.faceFrame);
    BindSwitch(301162, &m_form.record);
    BindSwitch(301163, &m_form.helmet);
    for (int i = 0; i < 4; ++i) {
        // The page is the Qt parent and deletes the box with itself, so the pointers in m_boxes
        // own nothing and the captured this outlives the callbacks' use.
        auto* box = new TimeBox(this);
        box->move(kBoxes[i]);
        // Runs after the box has marked its own part as selected. SetSelected on the partner does
        // not call onSelect, so the two boxes cannot set each other off. The page takes the focus
        // because the digits arrive through its OnKey.
        box->onSelect = [this, i](TimeBox* b) {
            // One selection per pair of boxes side by side (1 with 3, 2 with 4); digits go to the last.
            m_boxes[size_t(i < 2 ? i + 2 : i - 2)]->SetSelected(kTimeNone);
            m_pTyping = b;
            setFocus();
        };
        // Called for typed digits and arrow steps but not by SetTime, so filling the boxes from
        // the form does not write back into it.
        box->onChange = [this, i](TimeBox* b) { m_form.boxes[i] = b->Time(); };
        m_boxes[size_t(i)] = box;
    }
    ShowControls();
}

// Refreshes the screen from m_form. SetTime leaves a box's selected part alone, so typing can go
// on after a refresh.
void CPageSystemParam::ShowControls()
{
    ShowForm();
    for (int i = 0; i < 4; ++i) m_boxes[size_t(i)]->SetTime(m_form.boxes[i]);
    ShowEnables();
}

void CPageSystemParam::ShowEnables()
{
    for (int i = 0; i < 4; ++i) m_boxes[size_t(i)]->SetEditable(m_form.BoxEditable(i));
    bool brightness = true, lightOff = true;
    // When LedEnabling returns false, both edits keep the state they had.
    if (LedEnabling(m_form.shownLed, brightness, lightOff)) {
        EnableItem(9063, brightness);
        EnableItem(9064, lightOff);
    }
    // Choice 0 keeps the screen on, so its seconds are disabled; choice 1 enables them. Another
    // value, such as -1 for no choice, changes nothing.
    if (m_form.shownScreen == 0 || m_form.shownScreen == 1) EnableItem(9065, m_form.shownScreen != 0);
}

// The selection and m_pTyping go together: a pointer left behind would keep naming a box with
// nothing selected.
void CPageSystemParam::ClearTimeSelection()
{
    for (TimeBox* box : m_boxes) box->SetSelected(kTimeNone);
    m_pTyping = nullptr;
}

// Only the three combos that decide what is editable matter here; the others leave early. The
// shown value has to be stored first, since BoxEditable and ShowEnables answer from the form. Box
// 0 stands for the human detection pair and box 2 for the day and night pair.
void CPageSystemParam::OnPicked(int id, int index)
{
    if (id == IDC_HUMAN) m_form.shownHuman = index;
    else if (id == IDC_LED) m_form.shownLed = index;
    else if (id == IDC_SCREEN) m_form.shownScreen = index;
    else return;
    // A mode that makes its boxes read-only takes their selection away.
    if ((id == IDC_HUMAN && !m_form.BoxEditable(0)) || (id == IDC_LED && !m_form.BoxEditable(2))) ClearTimeSelection();
    ShowEnables();
}

// Returns true only when a box has taken the digit. Qt's digit keys are consecutive, so Key_7 -
// Key_0 gives 7; other keys give -1 and are refused, as is a digit while no box is being typed in.
bool CPageSystemParam::OnKey(int key)
{
    const int digit = key >= Qt::Key_0 && key <= Qt::Key_9 ? key - Qt::Key_0 : -1;
    return digit >= 0 && m_pTyping && m_pTyping->TypeDigit(digit);
}
