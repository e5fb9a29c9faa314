/*
 * Builds the date and time fields of a pop-up from its spec, checks them on OK and combines them
 * into calendar times. OnInitDialog creates the fields the spec asks for, so both pointers stay
 * null otherwise and each later use tests them. Check looks at times, then dates, and only then
 * calls the pop-up's CheckValues, which can rely on valid fields.
 */
#include "attendance/kit/AttEditor.h"

#include <QMouseEvent>

#include "attendance/kit/AttShell.h"
#include "ui/widgets/MyButton.h"

namespace att {

ui::EditorSpec AttEditorLook(ui::EditorSpec spec)
{
    spec.titleRect = {15, 10, 300, 30};
    spec.labelText = kEditorLabel;
    spec.labelAlign = Qt::AlignRight | Qt::AlignVCenter;
    spec.labelColon = true;
    spec.border = false;
    spec.ruleY = -1;
    spec.okId = plat::IDOK;
    spec.cancelId = plat::IDCANCEL;
    spec.closeId = 1013;
    spec.editBackground = kEditFill;
    spec.editFrame = kEditFrame;
    return spec;
}

AttEditor::AttEditor(const AttEditorSpec& spec) : EditorFrame(spec.frame), spec_(spec) {}

void AttEditor::OnInitDialog()
{
    // The fields exist before the frame's initialisation ends with the pop-up's own InitEditor.
    resize(spec_.frame.width, spec_.frame.height);
    if (spec_.dates) dates_ = new DateBoxPair(this, *spec_.dates);
    if (!spec_.times.empty()) times_ = new TimeBoxGroup(this, spec_.times);
    EditorFrame::OnInitDialog();
    if (spec_.focusOkOnPress) {
        // The OK button is looked up only after the frame's initialisation has run.
        QWidget* ok = Control(spec_.frame.okId);
        if (dates_) dates_->SetFocusOnPress(ok);
        if (times_) times_->SetFocusOnPress(ok);
    }
    if (times_ && spec_.clearTimeOnPress) times_->ClearSelectionOnPress(Control(spec_.clearTimeOnPress));
}

void AttEditor::mousePressEvent(QMouseEvent* e)
{
    if (spec_.focusOkOnPress && e->button() == Qt::LeftButton)
        if (QWidget* ok = Control(spec_.frame.okId)) ok->setFocus(Qt::MouseFocusReason);
    EditorFrame::mousePressEvent(e);
}

LangKey AttEditor::Check()
{
    if (times_ && !times_->AllValid()) return spec_.invalidTime;
    for (int i = 0; dates_ && i < dates_->Count(); ++i) {
        const plat::Date d = dates_->DateOf(i);
        // Years before 1900 are refused even when the date exists, so 1899-12-31 fails and
        // 1900-01-01 passes.
        if (!plat::IsValidDate(d.year, d.month, d.day) || d.year < 1900) return spec_.invalidTime;
    }
    return CheckValues();
}

AttTime AttEditor::MomentOf(int dateBox, int timeBox) const
{
    // Without a date pair the date part is 0-0-0, so the result is then no real calendar moment.
    const plat::Date d = dates_ ? dates_->DateOf(dateBox) : plat::Date{0, 0, 0};
    const TimeOfDay t = times_ ? times_->Time(timeBox) : TimeOfDay{};
    return MakeAttTime(d.year, d.month, d.day, t.hour, t.minute, t.second);
}

}  // namespace att
