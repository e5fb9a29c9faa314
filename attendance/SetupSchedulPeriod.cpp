/*
 * Builds the pop-up for one schedule period and moves its values between the record it holds and
 * the controls. EditorSpecOf lays out the form for the base class; InitEditor then fills the
 * controls, from the handed-in values in edit mode or from defaults in add mode. Presses on the
 * lunch box and the swatch change the state at once, while Collect gathers the texts and times at
 * the end. The eight time boxes are known by index alone, so layout, filling and collecting must
 * agree on their order.
 */
#include "attendance/SetupSchedulPeriod.h"

#include <QColorDialog>

#include <cstdio>

#include "attendance/kit/AttShell.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/PngButton.h"

namespace {
// Box i stands at y = 125 + 44 * i, so the last of the eight, index 7, lands at 433.
constexpr int kTimeX = 266, kTimeTop = 125, kTimePitch = 44, kTimes = 8;

att::AttEditorSpec EditorSpecOf(bool add)
{
    auto label = [](int id, LangKey key, int y) {
        return ui::EditorField{.id = id, .kind = ui::FieldKind::Label, .label = key, .labelRect = {3, y, 253, 29}};
    };
    ui::EditorSpec f = att::AttEditorLook({
        .width = 600,
        .height = 668,
        .title = add ? LANG_KEY("Add schedule period", "TIME PERIOD") : LANG_KEY("Edit schedule period", "TIME PERIOD"),
        .fields = {
            {.id = CSetupSchedulPeriod::IDC_NAME, .label = LANG_KEY("Time period name", "TIME PERIOD"), .labelRect = {3, 81, 253, 29},
             .rect = {266, 81, 160, 29}, .maxChars = 64, .emptyMessage = LANG_KEY("Time period name cannot be empty", "TIME PERIOD")},
            label(1030, LANG_KEY("Working hours", "TIME PERIOD"), 125),
            label(1031, LANG_KEY("Off time", "TIME PERIOD"), 169),
            label(1032, LANG_KEY("Start check-in time", "TIME PERIOD"), 213),
            label(1033, LANG_KEY("End check-in time", "TIME PERIOD"), 257),
            label(1034, LANG_KEY("Start check-out time", "TIME PERIOD"), 301),
            label(1035, LANG_KEY("End check-out time", "TIME PERIOD"), 345),
            label(1036, LANG_KEY("Start time of lunch break", "TIME PERIOD"), 393),
            label(1037, LANG_KEY("End time of lunch break", "TIME PERIOD"), 437),
            label(1038, LANG_KEY("Enable/disable lunch break", "TIME PERIOD"), 477),
            {.id = CSetupSchedulPeriod::IDC_MINUTES, .label = LANG_KEY("Recorded as working hours (min)", "TIME PERIOD"),
             .labelRect = {3, 521, 253, 29}, .rect = {266, 521, 160, 29}},
            label(1040, LANG_KEY("Color display", "TIME PERIOD"), 565),
            // the swatch: a label painted in the colour; a press opens the colour dialog
            {.id = CSetupSchedulPeriod::IDC_COLOUR, .kind = ui::FieldKind::Label, .labelRect = {266, 565, 160, 29}, .clickable = true},
        },
    });
    f.titleRect = {15, 0, 200, 50};
    f.labelText = {40, 115, 160};
    f.labelColon = false;
    f.border = true;
    f.ruleY = 608;
    f.okId = CSetupSchedulPeriod::IDC_OK;
    f.cancelId = 0;
    f.ok = {480, 623};
    f.close = {570, 15};
    f.enterRunsOk = f.escCancels = true;
    f.editBackground = {4, 34, 58};
    f.editFrame = {40, 115, 160};
    // The spec takes one field whose press clears the time selection; InitEditor registers the
    // minutes field for the same effect.
    att::AttEditorSpec spec{.frame = f, .clearTimeOnPress = CSetupSchedulPeriod::IDC_NAME};
    for (int i = 0; i < kTimes; ++i) spec.times.push_back({kTimeX, kTimeTop + kTimePitch * i});
    return spec;
}

// "hh:mm:ss"; a text that does not read gives parts that show "--".
att::TimeOfDay ReadTime(const std::string& text)
{
    att::TimeOfDay t{-1, -1, -1};
    // A text such as "08:30" reads two parts and leaves the third at -1; returning the whole -1
    // triple keeps a half-read time from being shown.
    if (std::sscanf(text.c_str(), "%d:%d:%d", &t.hour, &t.minute, &t.second) != 3) return {-1, -1, -1};
    return t;
}

std::string TimeText(att::TimeOfDay t)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}
}  // namespace

CSetupSchedulPeriod::CSetupSchedulPeriod() : AttEditor(EditorSpecOf(true)), m_mode(1)
{
    m_values.colour = kNewColour;
}

CSetupSchedulPeriod::CSetupSchedulPeriod(const SchClassTexts& values) : AttEditor(EditorSpecOf(false)), m_mode(2), m_values(values)
{
    // Exactly 1 switches the break on; another value opens as off, and Collect writes it back as 0
    // unless the user toggles the box.
    m_lunch = values.lunch == 1;
}

void CSetupSchedulPeriod::InitEditor()
{
    Times()->ClearSelectionOnPress(Edit(IDC_MINUTES));  // the name's press is the spec's
    m_lunchBox = new PNGButton;
    m_lunchBox->Create(266, 481, this, IDC_LUNCH, 637, 638, 637, 638);
    Bind(IDC_LUNCH, m_lunchBox);
    if (m_mode == 2) {
        SetText(IDC_NAME, m_values.name);
        SetText(IDC_MINUTES, m_values.minutes);
        // Index order of the boxes, as their labels run from top to bottom. Collect has the same
        // table; a swap in just one of them would save a time under another field.
        const std::string* texts[kTimes] = {&m_values.start,         &m_values.end,         &m_values.checkInStart,
                                            &m_values.checkInEnd,    &m_values.checkOutStart, &m_values.checkOutEnd,
                                            &m_values.lunchStart,    &m_values.lunchEnd};
        for (int i = 0; i < kTimes; ++i) Times()->SetTime(i, ReadTime(*texts[i]));
    } else {
        // Even boxes open a range and odd ones close it, hence 9 and 18 by turns, the lunch pair
        // included.
        for (int i = 0; i < kTimes; ++i) Times()->SetTime(i, {i % 2 ? 18 : 9, 0, 0});
    }
    // Must follow the creation of the box, since ShowLunch does nothing without one.
    ShowLunch();
    ShowSwatch();
}

void CSetupSchedulPeriod::ShowLunch()
{
    if (m_lunchBox) m_lunchBox->SetCheck(m_lunch);
}

void CSetupSchedulPeriod::ShowSwatch()
{
    const QColor c = att::ColorOfRef(m_values.colour);
    if (CColorStatic* swatch = FieldLabel(IDC_COLOUR)) swatch->SetColors(c, c);
}

void CSetupSchedulPeriod::OnCommand(int id, int code)
{
    if (id == IDC_LUNCH) {
        // m_lunch holds the state and the box merely shows it, so the flag flips first.
        m_lunch = !m_lunch;
        ShowLunch();
    } else if (id == IDC_COLOUR) {
        OnClickedColor();
    } else {
        AttEditor::OnCommand(id, code);
    }
}

void CSetupSchedulPeriod::OnClickedColor()
{
    QColorDialog dialog(att::ColorOfRef(m_values.colour), this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (plat::DoModal(&dialog) != plat::IDOK) return;
    // Stored at once, which is why Collect has no line for the colour.
    m_values.colour = att::RefOfColor(dialog.currentColor());
    ShowSwatch();
}

ui::EditorFrame::SaveJob CSetupSchedulPeriod::Collect()
{
    m_values.name = Text(IDC_NAME);
    m_values.minutes = Text(IDC_MINUTES);
    std::string* texts[kTimes] = {&m_values.start,      &m_values.end,           &m_values.checkInStart, &m_values.checkInEnd,
                                  &m_values.checkOutStart, &m_values.checkOutEnd, &m_values.lunchStart,   &m_values.lunchEnd};
    for (int i = 0; i < kTimes; ++i) *texts[i] = TimeText(Times()->Time(i));
    m_values.lunch = m_lunch ? 1 : 0;
    return {};  // nothing to store here: the page stores the values
}
