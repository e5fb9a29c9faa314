#pragma once
// ui::FormPage: the frame of a settings page, a child page of labels and the controls beside them
// (lists, one-line fields, check boxes, radio buttons, buttons, red warnings). A page is a FormSpec
// (where each item goes, its text, the entries of a list, a field's byte limit, filter and ceiling)
// plus the values it binds the controls to and what differs (enabling rules, extra painting).
//
// Values live in the page's form, not in the widgets: a list is bound to a ui::Choice (a pick updates
// it at once), a check box or a radio group to an int (a click updates it), a field to a std::string
// (CollectForm reads the fields back). ShowForm shows every bound value. Fields filter what is typed
// or pasted on every edit (TextFilter), cap numbers at their ceiling and never take more CP936
// bytes than their limit; a value the page shows (from a terminal) is shown as it is, and a field
// left as shown gives back exactly the bytes it was shown from.
//
// A form that edits one stored record (a settings row, the attendance rules) gives the frame the record
// (EditsStored: a FormRecord, e.g. a FormRecordOf<Record> with the page's read, show, collect and
// write) and the frame holds the rule of every editor of a stored record (ui/StoredEdit.h):
//  - the record is read as it is stored each time the page is shown and on ShowStored (a page's
//    Refresh), with its stamp, and the form shows it;
//  - the operator's edits are the bound values she changed since (FormEdits, as EditorFrame::Edits);
//  - SaveStored writes the record as the form gives it now through store::WriteAsRead, only while it
//    is stored as it was read and only the columns she changed (the record as the form gave it when it
//    was shown against the record as it gives it now), so a Save without an edit writes nothing. A
//    record changed or deleted elsewhere meanwhile is told (ui::TellStored), nothing is written, and
//    the form shows the record as stored now with her edits put back (replayed as her picks and
//    clicks: OnPicked and OnToggled follow). A record none has stored (kGone when read) shows as the
//    page's Show makes it, and its first Save with an edit stores it.
//
// Controls are controls of the page by id (Combo(id), Edit(id), Box(id)), so tests drive them the
// way a user does. UI thread only.
#include <QColor>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/text/Language.h"
#include "platform/win/Window.h"
#include "store/AsRead.h"
#include "ui/MyDialog.h"
#include "ui/StoredEdit.h"
#include "ui/core/Choice.h"
#include "ui/core/TextFilters.h"

class CComboboxEx;
class CMyButton;
class ColorEdit;
class PNGButton;

namespace ui {

// A text of the page: a language key, or a literal that is not translated ("-", "~", "(1~100)").
struct FormText {
    LangKey key{};
    std::string literal{};
    FormText() = default;
    FormText(LangKey k) : key(k) {}
    static FormText Literal(std::string text)
    {
        FormText t;
        t.literal = std::move(text);
        return t;
    }
    std::string Ansi() const;
};
// The entries "first" .. "last" of a number list, each formatted with format ("%d", "%02d:00").
std::vector<FormText> NumberTexts(int first, int last, const char* format = "%d");

enum class FormKind { Label, Warning, Combo, Edit, Check, Radio, Button };

struct FormItem {
    int id = 0;
    FormKind kind = FormKind::Label;
    QRect rect{};                   // labels: place and size; combos, fields: place and width; boxes: place
    FormText text{};                // labels, warnings, buttons
    std::vector<FormText> items{};  // lists
    int listHeight = 0;             // lists: height of the drop-down (0: the list's own)
    int style = 2;                  // lists: face style
    int maxBytes = 0;               // fields: CP936 byte limit (0: none)
    TextFilter filter = TextFilter::None;
    uint32_t ceiling = 0;           // fields: a number above it becomes it (0: none)
    bool disabled = false;
    bool hidden = false;
    bool masked = false;            // fields: shown as dots (passwords)
    bool checkLook = false;         // radios: drawn as check boxes (a pair of boxes that acts as one choice)
    int picture = 629;              // buttons: face picture
};

struct FormSpec {
    QColor labelText{40, 115, 160};
    QColor background{4, 34, 58};
    QColor fieldFrame{40, 115, 160};
    QColor fieldFill{};  // the fields' fill; none given: the background
    std::vector<FormItem> items{};
};

// The stored record a form edits, as the frame asks it of the page (see above).
class FormRecord {
public:
    virtual ~FormRecord() = default;
    // Reads the record as it is stored now and keeps it with its stamp: kDone, kGone (none stored),
    // kFailed (what was kept stays).
    virtual store::AsReadAnswer Read() = 0;
    // Puts the record as Read kept it into the page's bound values.
    virtual void Show() = 0;
    // Once the form shows it: keeps the record as the bound values give it, which Write compares with.
    virtual void Shown() = 0;
    // The record as the bound values give it now, written as Read kept it; kFailed before a read.
    virtual store::AsReadAnswer Write() = 0;
    virtual StoredEditTexts Texts() const { return {}; }
};

// A FormRecord of a record type: the page gives how the record is read (none stored: kGone, out as
// the page shows it then), shown (into the bound values), collected (from them) and written (edited
// and shown, as read with the stamp; an empty stamp: none was stored).
template <class Record>
class FormRecordOf final : public FormRecord {
public:
    struct Parts {
        std::function<store::AsReadAnswer(Record& out, std::string& stamp)> read;
        std::function<void(const Record& record)> show;
        std::function<Record()> collect;
        std::function<store::AsReadAnswer(const Record& edited, const Record& shown, const std::string& stamp)> write;
    };
    explicit FormRecordOf(Parts parts) : parts_(std::move(parts)) {}

    store::AsReadAnswer Read() override
    {
        Record record{};
        std::string stamp;
        const store::AsReadAnswer read = parts_.read(record, stamp);
        if (read.kind != store::AsReadAnswer::kDone && read.kind != store::AsReadAnswer::kGone) return read;
        stored_ = record;
        stamp_ = read.kind == store::AsReadAnswer::kDone ? stamp : std::string();
        read_ = true;
        return read;
    }
    void Show() override { parts_.show(stored_); }
    void Shown() override { shown_ = parts_.collect(); }
    store::AsReadAnswer Write() override
    {
        if (!read_) return store::AsReadAnswer::Failed(SQLITE_ERROR);
        return parts_.write(parts_.collect(), shown_, stamp_);
    }

private:
    Parts parts_;
    Record stored_{}, shown_{};
    std::string stamp_;
    bool read_ = false;
};

class FormPage : public plat::Window, public CMyDialog {
public:
    explicit FormPage(FormSpec spec);
    ~FormPage() override;

    // Bindings (in InitPage, after the controls exist).
    void BindChoice(int id, Choice* choice);
    void BindText(int id, std::string* text);
    void BindSwitch(int id, int* state);
    void BindRadio(int id, int* selected, int value);
    // Shows every bound value; CollectForm reads the fields into their strings.
    void ShowForm();
    void CollectForm();

    // The stored record the form edits (the page keeps it; null: none), in InitPage.
    void EditsStored(FormRecord* record) { record_ = record; }
    // Reads the record as stored now and shows it (kGone: as the page shows none stored), then puts
    // kept (the operator's edits) back; a failed read changes nothing. The read's answer.
    store::AsReadAnswer ShowStored(const FieldValues& kept = {});
    // Saves the form as the record (see above): kDone or kUnchanged, and the form then shows the record
    // as stored; kChanged or kGone told and shown as stored with her edits; kFailed (the form as it was).
    store::AsReadAnswer SaveStored();
    // The bound values as shown ("text<id>", "list<id>", "switch<id>", "radio<id>"), and those the
    // operator changed since the record was last shown.
    FieldValues FormValues() const;
    FieldValues FormEdits() const;

    CComboboxEx* Combo(int id) const;
    ColorEdit* Edit(int id) const;
    PNGButton* Box(int id) const;
    // Enables or disables a control with its look; shows or hides any item.
    void EnableItem(int id, bool on);
    void ShowItem(int id, bool on);

    void OnInitDialog() override;
    void OnPaint(QPainter& p) override;
    void OnCommand(int id, int code) override;
    // Enter and Esc belong to the window that holds the page.
    void OnOK() override {}
    void OnCancel() override {}

protected:
    virtual void InitPage() {}                     // after the controls exist: bindings
    virtual void OnPicked(int id, int index) {}    // a list pick, after its Choice took it
    virtual void OnToggled(int id) {}              // a check box or radio, after its value changed
    virtual void OnButton(int id) {}
    virtual void OnFieldClicked(int id) {}         // a press in a field
    virtual bool OnKey(int key) { return false; }  // a key pressed anywhere on the page; true eats it
    virtual void PaintPage(QPainter& p) {}

    bool eventFilter(QObject* watched, QEvent* event) override;
    // A form of a stored record reads it as it is shown, the operator's edits kept.
    void showEvent(QShowEvent* event) override;

private:
    void ShowRadios(int* selected);
    void PutFormValues(const FieldValues& values);
    void FilterField(int id, const FormItem& item);

    FormSpec spec_;
    std::map<int, Choice*> choices_;
    std::map<int, std::string*> texts_;
    std::map<int, std::pair<std::string, QString>> shown_;  // field id -> the value shown and its text
    std::map<int, int*> switches_;
    struct Radio {
        int* selected;
        int value;
        int off, on;  // pictures
    };
    std::map<int, Radio> radios_;
    std::map<int, std::pair<int, int>> radioLooks_;  // id -> off and on pictures of a radio
    FormRecord* record_ = nullptr;
    FieldValues opened_;  // the bound values as the record was last shown
};

}  // namespace ui
