#pragma once
// ui::EditorFrame: the frame of a modal editor (add or edit one record). A page's editor is a small
// description (EditorSpec: size, title, buttons, fields with their places, byte limits and messages)
// and the members that differ: preset values, the check that needs the store (a duplicate name), and
// what OK saves.
//
// The frame draws the pop-up chrome (title band, body, frame, the rule above the buttons), lets the
// title band drag the box, swallows Enter and Esc, centres the box on its owner and builds the fields:
// text fields that never take more CP936 bytes than their limit (or more characters than theirs, or
// digits alone), combo boxes, date boxes with the calendar pop-up, time boxes typed part by part,
// labels and buttons of their own; ShowField shows or hides a field with its label (fields that only
// some modes show). OK checks every enabled field in order (empty, unmappable, too long: a plain limit and a
// smaller one once a double-byte character is present) and then the page's Check(); the first failure
// is shown in the program's message box and the editor stays open. Then Collect() reads the fields into
// a save job that owns copies of what it writes; the job runs on a worker while OK and Cancel wait,
// and its result ends the editor with IDOK: the result tip shows on the owner page (SetTipOwner) and
// SaveResult() gives it to the caller. Cancel and the close button end it with IDCANCEL.
//
// Fields are controls of the editor by id (Control(id), Edit(id), Combo(id), Date(id)), so tests fill
// them and answer the editor and its message boxes through plat::SetModalResponder.
//
// Threads: the editor and its fields live on the UI thread. The save job runs on a worker and touches
// nothing of the editor; its result comes back through plat::RunOnUi and is dropped when the editor is
// gone.
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/win/Window.h"
#include "platform/text/Language.h"
#include "ui/MyDialog.h"
#include "ui/core/FieldCheck.h"
#include "ui/core/TimeEntry.h"

class QLineEdit;
class CColorStatic;
class CComboboxEx;
class CMyButton;
class ColorEdit;
class CYearMonthDayInfo;

namespace ui {

// An edit that never takes more CP936 bytes than maxBytes (typed or pasted); with digitsOnly it takes
// nothing but the digits 0-9.
void LimitEditText(QLineEdit* edit, int maxBytes, bool digitsOnly = false);

// A box the editor draws itself, framed in the highlight colour while the pointer is over it.
class HoverBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    // Fills the body and draws the frame.
    void PaintBox(QPainter& p, QColor body);

private:
    bool hover_ = false;
};

// A drawn date box with its calendar pop-up (the editors' date fields), its text centred.
class DateBox : public HoverBox {
public:
    DateBox(QWidget* parent, QPoint popupOffset);
    void SetDate(int year, int month, int day);
    int Year() const { return year_; }
    int Month() const { return month_; }
    int Day() const { return day_; }
    CYearMonthDayInfo* Calendar() const { return calendar_; }
    // Opens the pop-up at the owner's client origin plus the offset (right under the box when
    // SetPopupBelow), as a press on the box does.
    void OpenCalendar();
    void SetPopupBelow(bool below) { below_ = below; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    static void OnPicked(CYearMonthDayInfo* sender, int year, int month, int day);
    CYearMonthDayInfo* calendar_;
    QPoint popupOffset_;
    int year_ = 2000, month_ = 1, day_ = 1;
    bool below_ = false;
};

// A drawn time box "hh:mm:ss". A press on the hour, minute or second selects that part (drawn on the
// highlight) and makes it the editor's typing target: digit keys then change it whatever control has
// the focus (ui/core/TimeEntry.h), until a press into a text field or on another part. The up and down
// arrows step the box's selected part. Layout in the box's pixels (140 x 29).
class TimeBox : public HoverBox {
public:
    explicit TimeBox(QWidget* parent);
    void SetTime(int hour, int minute, int second);
    int Hour() const { return value_[1]; }
    int Minute() const { return value_[2]; }
    int Second() const { return value_[3]; }
    int Selected() const { return selected_; }  // ui::TimePart
    void Select(int part);
    void Type(int digit);   // into the selected part
    void Step(int delta);   // the selected part up (+1) or down (-1)
    static QRect PartRect(int part);
    static QRect UpArrow() { return {111, 9, 11, 11}; }
    static QRect DownArrow() { return {125, 9, 11, 11}; }
    // Called when a press selects a part.
    std::function<void(TimeBox*)> onSelect;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    int value_[4] = {0, 0, 0, 0};  // [1] hour, [2] minute, [3] second
    int selected_ = 0;
};

enum class FieldKind { Text, Password, Combo, Date, Time, Label, Button };

struct EditorField {
    int id = 0;
    FieldKind kind = FieldKind::Text;
    LangKey label{};  // Button: its text
    QRect labelRect{};  // Label: where the text goes
    QRect rect{};  // Button: its top-left (the face gives the size). Text fields: limits, characters,
                   // digits only, and the messages of a failed check (an empty key: the check is not made).
    TextLimits limits{};
    bool digitsOnly = false;  // the field takes digits alone
    int maxChars = 0;  // the characters the field takes (0: no limit)
    LangKey emptyMessage{}, tooLongMessage{}, unmappableMessage{};
    LangKey placeholder{};  // Combo boxes: items, face prompt, rows shown by the drop-down.
    std::vector<LangKey> items{};
    LangKey prompt{};
    int visibleRows = 4;
    int comboStyle = 3;  // CComboboxEx::SetStyle: 1 for the 290-pixel lists
    // Date boxes: where the calendar opens, from the editor's client origin.
    QPoint popup{};
    // Buttons: the face picture. Labels: a press sends the field's command.
    int picture = 629;
    bool clickable = false;
    int labelFontPx = 0;  // the label's font height (0: the editor's 16 pixels)
};

struct EditorSpec {
    int width = 470, height = 210;
    LangKey title{};
    int titleId = 1039;
    QRect titleRect{15, 0, 250, 50};
    int ruleY = 150;  // the line above the buttons
    int okId = 1015, cancelId = 1014, closeId = 1013;
    QPoint ok{350, 165}, cancel{250, 165}, close{440, 15};
    QColor labelText{40, 115, 160};
    Qt::Alignment labelAlign = Qt::AlignLeft | Qt::AlignVCenter;
    QColor editBackground{4, 34, 58}, editFrame{40, 115, 160};
    std::vector<EditorField> fields{};
};

class EditorFrame : public plat::Window, public CMyDialog {
public:
    using SaveJob = std::function<int()>;

    explicit EditorFrame(const EditorSpec& spec);
    ~EditorFrame() override;

    // Fields (UI thread). Texts in ANSI.
    ColorEdit* Edit(int id) const;
    CComboboxEx* Combo(int id) const;
    DateBox* Date(int id) const;
    TimeBox* Time(int id) const;
    CColorStatic* FieldLabel(int id) const;  // the label of a field (a Label field: the field itself)
    std::string Text(int id) const;
    void SetText(int id, const std::string& ansi);
    // Shows or hides a field with its label.
    void ShowField(int id, bool visible);
    // Time boxes: the box whose part digits change (null: none), and the end of all time selection.
    TimeBox* TypingTarget() const { return typing_; }
    void ClearTimeSelection();

    // The page whose tips show the save's result (the list page that opened the editor).
    void SetTipOwner(CMyDialog* owner) { tipOwner_ = owner; }
    int SaveResult() const { return saveResult_; }
    bool Saving() const { return saving_; }
    const EditorSpec& Spec() const { return spec_; }

    void OnInitDialog() override;
    void OnPaint(QPainter& p) override;
    void OnCommand(int id, int code) override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnClickedOK();

protected:
    virtual void InitEditor() {}                // after the fields exist: preset values
    virtual LangKey Check() { return {}; }      // after the field checks: a message key, or empty
    virtual SaveJob Collect() { return {}; }    // the save, owning copies of the fields (empty: none)

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool CheckFields();
    void Saved(int result);

    EditorSpec spec_;
    std::map<int, CColorStatic*> labels_;
    std::map<QObject*, int> clickable_;  // labels that send their field's command
    std::vector<TimeBox*> timeBoxes_;
    TimeBox* typing_ = nullptr;
    CMyButton* ok_ = nullptr;
    CMyButton* cancel_ = nullptr;
    CMyButton* close_ = nullptr;
    CMyDialog* tipOwner_ = nullptr;
    int saveResult_ = 0;
    bool saving_ = false;
};

}  // namespace ui
