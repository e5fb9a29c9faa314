#pragma once
// ui::EditorFrame: the frame of a modal editor (add or edit one record). A page's editor is a small
// description (EditorSpec: size, title, buttons, fields with their places, byte limits and messages)
// and the members that differ: preset values, the check that needs the store (a duplicate name), and
// what OK saves.
//
// The frame draws the pop-up chrome (title band, body, frame, the rule above the buttons), lets the
// title band drag the box, swallows Enter and Esc, centres the box on its owner and builds the fields:
// text fields that never take more CP936 bytes than their limit (or digits alone), combo boxes, date
// boxes with the calendar pop-up. OK checks every enabled field in order (empty, unmappable, too long: a plain limit and a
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
#include <string>
#include <vector>

#include "platform/win/Window.h"
#include "platform/text/Language.h"
#include "ui/MyDialog.h"
#include "ui/core/FieldCheck.h"

class QLineEdit;
class CComboboxEx;
class CMyButton;
class ColorEdit;
class CYearMonthDayInfo;

namespace ui {

// An edit that never takes more CP936 bytes than maxBytes (typed or pasted); with digitsOnly it takes
// nothing but the digits 0-9.
void LimitEditText(QLineEdit* edit, int maxBytes, bool digitsOnly = false);

// A drawn date box with its calendar pop-up (the attendance editors' date fields).
class DateBox : public QWidget {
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
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    static void OnPicked(CYearMonthDayInfo* sender, int year, int month, int day);
    CYearMonthDayInfo* calendar_;
    QPoint popupOffset_;
    int year_ = 2000, month_ = 1, day_ = 1;
    bool hover_ = false;
    bool below_ = false;
};

enum class FieldKind { Text, Password, Combo, Date };

struct EditorField {
    int id = 0;
    FieldKind kind = FieldKind::Text;
    LangKey label{};
    QRect labelRect{};
    QRect rect{};  // Text fields: limits and the messages of a failed check (an empty key: the check is not made).
    TextLimits limits{};
    bool digitsOnly = false;  // the field takes digits alone
    LangKey emptyMessage{}, tooLongMessage{}, unmappableMessage{};
    LangKey placeholder{};  // Combo boxes: items, face prompt, rows shown by the drop-down.
    std::vector<LangKey> items{};
    LangKey prompt{};
    int visibleRows = 4;
    // Date boxes: where the calendar opens, from the editor's client origin.
    QPoint popup{};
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
    std::string Text(int id) const;
    void SetText(int id, const std::string& ansi);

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

private:
    bool CheckFields();
    void Saved(int result);

    EditorSpec spec_;
    CMyButton* ok_ = nullptr;
    CMyButton* cancel_ = nullptr;
    CMyButton* close_ = nullptr;
    CMyDialog* tipOwner_ = nullptr;
    int saveResult_ = 0;
    bool saving_ = false;
};

}  // namespace ui
