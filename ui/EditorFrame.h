#pragma once
// ui::EditorFrame: the frame of a modal editor (add or edit one record). A page's editor is a small
// description (EditorSpec: size, title, buttons, fields with their places, byte limits and messages)
// and the members that differ: preset values, the check that needs the store (a duplicate name), and
// what OK saves.
//
// The frame draws the pop-up chrome (title band, body, frame, the rule above the buttons), lets the
// title band drag the box, swallows Enter and Esc (or takes them for OK and Cancel when the spec says
// so), centres the box on its owner and builds the fields:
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
#include <QSize>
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
class PNGButton;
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
    bool Hovered() const { return hover_; }

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    // Fills the body (unless it is transparent) and draws the frame.
    void PaintBox(QPainter& p, QColor body);

private:
    bool hover_ = false;
};

// A drawn date box with its calendar pop-up (the editors' and the attendance pages' date fields),
// its text "%04d-%02d-%02d" centred.
class DateBox : public HoverBox {
public:
    static constexpr QSize kCalendarSize{212, 185};  // the pop-up's

    DateBox(QWidget* parent, QPoint popupOffset);
    // The box and its pop-up (the day selected and the month shown; today's when the date is none).
    void SetDate(int year, int month, int day);
    // The box only; the pop-up keeps what it shows.
    void ShowDate(int year, int month, int day);
    int Year() const { return year_; }
    int Month() const { return month_; }
    int Day() const { return day_; }
    CYearMonthDayInfo* Calendar() const { return calendar_; }
    // Opens the pop-up, as a press on the box does: the open handler runs first, then the pop-up
    // stands at the placer's screen position, else at the owner's client origin plus the offset (right
    // under the box when SetPopupBelow).
    void OpenCalendar();
    void SetPopupBelow(bool below) { below_ = below; }
    void SetPopupPlacer(std::function<QPoint()> placer) { placer_ = std::move(placer); }
    void SetOpenHandler(std::function<void()> handler) { onOpen_ = std::move(handler); }
    // Called after a date picked in the pop-up went into the box.
    void SetPickHandler(std::function<void(int year, int month, int day)> handler) { onPick_ = std::move(handler); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    static void OnPicked(CYearMonthDayInfo* sender, int year, int month, int day);
    CYearMonthDayInfo* calendar_;
    QPoint popupOffset_;
    int year_ = 2000, month_ = 1, day_ = 1;
    bool below_ = false;
    std::function<QPoint()> placer_;
    std::function<void()> onOpen_;
    std::function<void(int, int, int)> onPick_;
};

// Where a time box puts its parts and arrows, in the box's pixels. The default is the editors'
// 140 x 29 box; the attendance pop-ups draw a 161 x 30 one without a body.
struct TimeBoxLayout {
    QSize size{140, 29};
    int partX = 36, partPitch = 25, partY = 6, partW = 20, partH = 18;
    int hitSlack = 2;  // a press this far beside a part still selects it
    QRect up{111, 9, 11, 11}, down{125, 9, 11, 11};
    bool body = true;  // false: only the frame, the window beneath shows through
};

// A drawn time box "hh:mm:ss". A press on the hour, minute or second selects that part (drawn on the
// highlight) and makes it the editor's typing target: digit keys then change it whatever control has
// the focus (ui/core/TimeEntry.h), until a press into a text field or on another part. The up and down
// arrows step the box's selected part. Layout in the box's pixels (140 x 29).
class TimeBox : public HoverBox {
public:
    explicit TimeBox(QWidget* parent, const TimeBoxLayout& layout = {});
    void SetTime(int hour, int minute, int second);
    int Hour() const { return value_[1]; }
    int Minute() const { return value_[2]; }
    int Second() const { return value_[3]; }
    int Selected() const { return selected_; }  // ui::TimePart
    void Select(int part);
    void Type(int digit);   // into the selected part
    void Step(int delta);   // the selected part up (+1) or down (-1)
    // "hh:mm:ss"; a part outside its range (a stored time that did not read) shows "--".
    QString Text() const;
    bool Valid() const;
    // Places of the default layout, and of this box's.
    static QRect PartRect(int part) { return PartRectOf(TimeBoxLayout{}, part); }
    static QRect UpArrow() { return TimeBoxLayout{}.up; }
    static QRect DownArrow() { return TimeBoxLayout{}.down; }
    static QRect PartRectOf(const TimeBoxLayout& layout, int part);
    const TimeBoxLayout& Layout() const { return layout_; }
    // Called when a press selects a part.
    std::function<void(TimeBox*)> onSelect;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    TimeBoxLayout layout_;
    int value_[4] = {0, 0, 0, 0};  // [1] hour, [2] minute, [3] second
    int selected_ = 0;
};

enum class FieldKind { Text, Password, Combo, Date, Time, Label, Button, Check };

// The values an editor shows, by field (a text field's text, a list's entry, a date, a time, a check),
// as the operator sees them: what she changed since the editor opened, and what an editor opened again
// on a record changed elsewhere keeps of her edits.
using FieldValues = std::map<std::string, std::string>;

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
    LangKey placeholder{};
    // Text fields: the characters the field takes (an edit or paste with any other is refused whole;
    // null: any), and for number fields the largest number (a greater one typed becomes it; 0: none).
    bool (*allowed)(char32_t c) = nullptr;
    int clampAbove = 0;
    // Combo boxes: items, face prompt, the most rows the drop-down shows (fewer while it holds fewer).
    std::vector<LangKey> items{};
    LangKey prompt{};
    int visibleRows = 4;
    int comboStyle = 3;  // CComboboxEx::SetStyle: 1 for the 290-pixel lists
    // Date boxes: where the calendar opens, from the editor's client origin.
    QPoint popup{};
    // Check boxes: those of one group (above 0) are a radio set: a press checks the box and unchecks the
    // others of its group; a press on the checked one changes nothing.
    int group = 0;
    // Buttons: the face picture. Labels: a press sends the field's command.
    int picture = 629;
    bool clickable = false;
    int labelFontPx = 0;  // the label's font height (0: the editor's 16 pixels)
    bool colon = false;   // Label: takes the spec's colon too (a caption beside fields drawn apart)
    // Check boxes drawn with pictures of their own: cleared, cleared under the pointer, ticked, ticked
    // under the pointer (0: the plain check box).
    int checkPictures[4] = {};
};

struct EditorSpec {
    int width = 470, height = 210;
    LangKey title{};
    int titleId = 1039;
    QRect titleRect{15, 0, 250, 50};
    int ruleY = 150;     // the line above the buttons (below 0: none)
    bool border = true;  // the frame line around the body
    int okId = 1015, cancelId = 1014, closeId = 1013;  // cancelId 0: no Cancel button
    QPoint ok{350, 165}, cancel{250, 165}, close{440, 15};
    QColor labelText{40, 115, 160};
    Qt::Alignment labelAlign = Qt::AlignLeft | Qt::AlignVCenter;
    bool labelColon = false;  // labels read "%s:"
    // Enter and Esc are swallowed; with these, Enter then runs OK (with its checks), Esc cancels or, with
    // escRunsOk, runs OK like Enter.
    bool enterRunsOk = false, escCancels = false, escRunsOk = false;
    QColor editBackground{4, 34, 58}, editFrame{40, 115, 160};
    std::vector<EditorField> fields{};
    LangKey okText = LANG_KEY("OK", "TIPS");
    // A pop-up that runs its job and stays open (an export): the job's result goes to OnJobDone, and
    // the buttons and check boxes, disabled while it runs, are enabled again. A Collect that gives no
    // job (a file dialog cancelled) leaves it as it was.
    bool stayOpen = false;
    // The editor's own tips (CMyDialog's five), their top-left here; none when x is below 0.
    QPoint tips{-1, -1};
    // The name of the worker its job runs on, which the close's log gives for a worker still running:
    // a long job (an export, an import) says what it does.
    const char* jobName = "editor save";
};

// What an editor's save job answers besides 1 (saved) and 2 (failed) when it wrote nothing of a stored
// record: it is stored no more, or it was changed since the editor read it (ui/StoredEdit.h tells them).
inline constexpr int kSaveGone = 4;
inline constexpr int kSaveChanged = 5;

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
    // Check boxes (FieldKind::Check): a press toggles them.
    PNGButton* CheckBox(int id) const;
    bool Checked(int id) const;
    void SetChecked(int id, bool checked);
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
    // The editor's values now: every text field, list, date, time and check box it holds (the frame's
    // fields and the boxes an editor adds), and what the editor adds itself (AddValues).
    FieldValues ValuesNow() const;
    // The values the operator changed since the editor opened (empty: an OK without an edit).
    FieldValues Edits() const;
    // Values put back once the editor opened (the operator's edits of an editor that was opened again):
    // they count as edits, not as what the editor opened on.
    void KeepEdits(FieldValues edits) { kept_ = std::move(edits); }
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
    // A save result the editor answers with this message, staying open for another try (the store
    // refused what changed since the check); empty: the result ends the editor.
    virtual LangKey Refusal(int result) { return {}; }
    virtual void OnJobDone(int result) {}       // stayOpen: the job's result (UI thread)
    // The values of what an editor shows beside the widgets the frame knows (a picture), and setting them.
    virtual void AddValues(FieldValues& values) const {}
    virtual void SetValues(const FieldValues& values) {}

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Building the editor (OnInitDialog): the title, a field's label and the field, buttons.
    void CreateTitle();
    CMyButton* AddButton(int id, LangKey text, int picture, double hover, QPoint at);
    void CreateLabel(const EditorField& f, int index);
    void CreateField(const EditorField& f);
    void CreateTextField(const EditorField& f);
    void CreateCheckField(const EditorField& f);
    bool CheckFields();
    void PutValues(const FieldValues& values);
    void Saved(int result);
    void EnableWhileSaving(bool enabled);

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
    FieldValues opened_, kept_;
};

}  // namespace ui
