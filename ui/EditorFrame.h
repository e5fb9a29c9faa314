#pragma once
// ui::EditorFrame: the frame of a modal editor (add or edit one record). A page's editor is a small
// description (EditorSpec: size, title, buttons, fields with their places, byte limits and messages)
// and the members that differ: preset values, the check that needs the store (a duplicate name), and
// what OK saves.
//
// The frame draws the pop-up chrome (title band, body, frame, the rule above the buttons), lets the
// title band drag the box, swallows Enter and Esc, centres the box on its owner and builds the fields:
// text fields that never take more CP936 bytes than their limit, combo boxes, date boxes with the
// calendar pop-up. OK checks every field in order (empty, unmappable, too long: a plain limit and a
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
#include "store/Language.h"
#include "ui/MyDialog.h"
#include "ui/core/FieldCheck.h"

class CComboboxEx;
class CMyButton;
class ColorEdit;
class CYearMonthDayInfo;

namespace ui {

// A drawn date box with its calendar pop-up (the attendance editors' date fields).
class DateBox : public QWidget {
public:
    DateBox(QWidget* parent, QPoint popupOffset);
    void SetDate(int year, int month, int day);
    int Year() const { return m_year; }
    int Month() const { return m_month; }
    int Day() const { return m_day; }
    CYearMonthDayInfo* Calendar() const { return m_calendar; }
    // Opens the pop-up at the owner's client origin plus the offset, as a press on the box does.
    void OpenCalendar();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    static void OnPicked(CYearMonthDayInfo* sender, int year, int month, int day);
    CYearMonthDayInfo* m_calendar;
    QPoint m_popupOffset;
    int m_year = 2000, m_month = 1, m_day = 1;
    bool m_hover = false;
};

enum class FieldKind { Text, Password, Combo, Date };

struct EditorField {
    int id = 0;
    FieldKind kind = FieldKind::Text;
    LangKey label{};
    QRect labelRect{};
    QRect rect{};  // Text fields: limits and the messages of a failed check (an empty key: the check is not made).
    TextLimits limits{};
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
    void SetTipOwner(CMyDialog* owner) { m_pTipOwner = owner; }
    int SaveResult() const { return m_nSaveResult; }
    bool Saving() const { return m_bSaving; }
    const EditorSpec& Spec() const { return m_spec; }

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

    EditorSpec m_spec;
    CMyButton* m_pOK = nullptr;
    CMyButton* m_pCancel = nullptr;
    CMyButton* m_pClose = nullptr;
    CMyDialog* m_pTipOwner = nullptr;
    int m_nSaveResult = 0;
    bool m_bSaving = false;
};

}  // namespace ui
