#pragma once
// att::AttEditor: the frame of the attendance pop-ups (editors, batch dialogs), on ui::EditorFrame:
// the title band and body, the title and "%s:" labels, OK (1), Cancel (2) and the close button
// (1013), dragging by the title band. An attendance pop-up takes values in and hands them out after
// OK; it stores nothing itself (Collect gives no save job), so OK ends it at once after its checks.
// Beside the frame's fields it may carry:
//  - a date pair (DateBoxPair, EditorPair or Stacked, placed from the client size by its anchors);
//  - time boxes (TimeBoxGroup at fixed origins);
//  OK is refused with invalidTime while a time or a date holds no valid value (a stored text that
//  did not parse);
//  - focusOkOnPress: a press on the client area, a date box or a time box gives OK the focus;
//  - clearTimeOnPress: a press into that edit (the reason) ends time editing.
// Enter and Esc follow the frame's spec (swallowed, or OK and Cancel).
//
// UI thread only.
#include <optional>
#include <vector>

#include "attendance/kit/DateBoxPair.h"
#include "attendance/kit/TimeBoxGroup.h"
#include "ui/EditorFrame.h"

namespace att {

struct AttEditorSpec {
    ui::EditorSpec frame{};
    std::optional<DatePairSpec> dates{};
    std::vector<QPoint> times{};
    bool focusOkOnPress = false;
    int clearTimeOnPress = 0;  // an edit's id
    LangKey invalidTime = LANG_KEY("The time is not valid, please set it again", "TIPS");
};

// The attendance pop-ups' look on a frame description: title at (15, 10), 300 x 30; labels "%s:"
// right-aligned in RGB(65,173,236); no frame line and no rule; OK 1, Cancel 2, close 1013; edits in
// RGB(5,62,92) framed RGB(50,147,203).
ui::EditorSpec AttEditorLook(ui::EditorSpec spec);

class AttEditor : public ui::EditorFrame {
public:
    explicit AttEditor(const AttEditorSpec& spec);

    DateBoxPair* Dates() const { return dates_; }
    TimeBoxGroup* Times() const { return times_; }
    // The time of box i on the date of date box `dateBox`, as a calendar time.
    AttTime MomentOf(int dateBox, int timeBox) const;

    void OnInitDialog() override;

protected:
    // The pop-up's own checks, after the fields' and the times': a message key, or empty.
    virtual LangKey CheckValues() { return {}; }
    LangKey Check() final;
    void mousePressEvent(QMouseEvent* e) override;

private:
    AttEditorSpec spec_;
    DateBoxPair* dates_ = nullptr;
    TimeBoxGroup* times_ = nullptr;
};

}  // namespace att
