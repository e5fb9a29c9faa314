/*
 * Turns a FormSpec into live controls and carries values between those controls, the variables a
 * page binds to them and, if there is one, a stored record. OnInitDialog must run first: it
 * creates and registers the controls by id, then calls InitPage, where the bindings are made.
 * After that a click or pick changes the bound variable at once, while typed text stays in its
 * field until CollectForm. ShowStored and SaveStored build on this with two snapshots taken when a
 * record is shown: shown_ keeps the original bytes of the fields, opened_ the values that edits
 * are measured against.
 */
#include "ui/FormPage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QShowEvent>

#include <cstdio>
#include <cstdlib>

#include "platform/win/Fonts.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

namespace ui {

namespace {
const QColor kWarning(255, 0, 0);
constexpr int kCheckOff = 637, kCheckOn = 638, kRadioOff = 653, kRadioOn = 656;
}  // namespace

// A language key wins over the literal. The lookup happens on each call, but OnInitDialog calls it
// once per item, so a built control keeps the text it got then.
std::string FormText::Ansi() const { return key.Empty() ? literal : GetLangText(key); }

// Both ends are included, and first above last gives an empty list. The format must take exactly
// one int: 0 to 23 with "%02d:00" gives "00:00" to "23:00". A result longer than 31 characters is
// cut to fit buf.
std::vector<FormText> NumberTexts(int first, int last, const char* format)
{
    std::vector<FormText> out;
    char buf[32];
    for (int v = first; v <= last; ++v) {
        std::snprintf(buf, sizeof buf, format, v);
        out.push_back(FormText::Literal(buf));
    }
    return out;
}

// Click focus lets a press on the bare page take the focus, so that keys pressed afterwards arrive
// at the page itself and pass eventFilter.
FormPage::FormPage(FormSpec spec) : spec_(std::move(spec)) { setFocusPolicy(Qt::ClickFocus); }

FormPage::~FormPage() = default;

void FormPage::OnInitDialog()
{
    SetOwner(this);
    m_fonts[0] = plat::MakeFont("Arial", -16, 700);
    // Counts labels and warnings together, in spec order, to pick the next static from Label().
    // When that gives null the item is skipped whole, including the disabled and hidden steps
    // after the switch.
    int label = 0;
    for (const FormItem& item : spec_.items) {
        QWidget* control = nullptr;
        switch (item.kind) {
        case FormKind::Label:
        case FormKind::Warning: {
            CColorStatic* l = Label(label++);
            if (!l) continue;
            l->setFont(m_fonts[0]);
            l->SetColors(item.kind == FormKind::Warning ? kWarning : spec_.labelText, spec_.background);
            l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            l->setText(AnsiToQString(item.text.Ansi()));
            l->setGeometry(item.rect);
            Bind(item.id, l);
            control = l;
            break;
        }
        case FormKind::Combo: {
            auto* combo = new CComboboxEx(this);
            Bind(item.id, combo);
            combo->SetStyle(item.rect.width(), item.style);
            if (item.listHeight > 0) combo->SetDropDownHeight(item.listHeight);
            for (const FormText& t : item.items) combo->AddString(t.Ansi().c_str());
            // Starts on the first entry; ShowForm later selects what the bound Choice says.
            combo->SetCurSel(0);
            combo->move(item.rect.topLeft());
            const int id = item.id;
            // The Choice is looked up at the time of the pick because InitPage binds it only after
            // this connection is made. A list with no Choice still reports to OnPicked.
            connect(combo, &CComboboxEx::Selected, this, [this, id](int index) {
                if (auto it = choices_.find(id); it != choices_.end()) it->second->Pick(index);
                OnPicked(id, index);
            });
            control = combo;
            break;
        }
        case FormKind::Edit: {
            auto* edit = new ColorEdit;
            CreateInputEdit(edit, item.id, item.rect.width(), spec_.fieldFill.isValid() ? spec_.fieldFill : spec_.background,
                            spec_.fieldFrame, "");
            edit->move(item.rect.topLeft());
            SetAnsiByteLimit(edit, item.maxBytes);
            if (item.masked) edit->setEchoMode(QLineEdit::Password);
            edit->installEventFilter(this);
            const int id = item.id;
            // Points into spec_.items, and the connection below keeps it for the life of the
            // field. Adding or removing items after this would leave it dangling.
            const FormItem* spec = &item;
            // Only what the operator types or pastes is filtered: a value shown from the form stays.
            connect(edit, &QLineEdit::textEdited, this, [this, id, spec] { FilterField(id, *spec); });
            control = edit;
            break;
        }
        case FormKind::Check:
        case FormKind::Radio: {
            auto* box = new PNGButton;
            const bool check = item.kind == FormKind::Check || item.checkLook;
            if (!box->Create(item.rect.x(), item.rect.y(), this, item.id, check ? kCheckOff : kRadioOff,
                             check ? kCheckOn : kRadioOn, check ? kCheckOff : kRadioOff, check ? kCheckOn : kRadioOn)) {
                // The box is not bound yet, so Box(id) finds nothing for this id, and the code
                // that shows values skips it.
                delete box;
                continue;
            }
            Bind(item.id, box);
            // Kept for BindRadio, which runs later in InitPage and no longer sees the item. Check
            // boxes need no entry, since SetCheck switches their look.
            if (item.kind == FormKind::Radio) radioLooks_[item.id] = {check ? kCheckOff : kRadioOff, check ? kCheckOn : kRadioOn};
            control = box;
            break;
        }
        case FormKind::Button: {
            auto* button = new CMyButton(this);
            Bind(item.id, button);  // the button sends its own command
            InitPageButton(button, item.text.Ansi().c_str(), 16, item.picture, true, 1.5);
            button->MoveTo(item.rect.x(), item.rect.y());
            control = button;
            break;
        }
        }
        // Has to follow the switch, as EnableItem finds the control through the id bound there.
        if (item.disabled) EnableItem(item.id, false);
        if (item.hidden && control) control->hide();
    }
    // Runs before the filters are installed, so widgets that InitPage adds are covered too.
    // Children created later are not.
    InitPage();
    // Keys typed anywhere on the page reach OnKey first.
    installEventFilter(this);
    // The fields already have this filter; Qt moves a filter installed twice instead of calling it
    // twice.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

void FormPage::OnPaint(QPainter& p)
{
    p.fillRect(rect(), spec_.background);
    PaintPage(p);
}

// The Bind methods keep bare pointers, so the bound variables must live as long as the page uses
// them. Binding an id again replaces its earlier binding of that kind.
void FormPage::BindChoice(int id, Choice* choice) { choices_[id] = choice; }
void FormPage::BindText(int id, std::string* text) { texts_[id] = text; }
void FormPage::BindSwitch(int id, int* state) { switches_[id] = state; }
// Radios that share the same selected pointer form a group. Two radios bound to one int with
// values 0 and 1 exclude each other, because the int can equal only one of them.
void FormPage::BindRadio(int id, int* selected, int value)
{
    const auto look = radioLooks_.find(id);
    radios_[id] = {selected, value, look != radioLooks_.end() ? look->second.first : kRadioOff,
                   look != radioLooks_.end() ? look->second.second : kRadioOn};
}

void FormPage::ShowForm()
{
    for (auto& [id, choice] : choices_)
        if (CComboboxEx* c = Combo(id)) c->SetCurSel(choice->Shown());
    shown_.clear();
    for (auto& [id, text] : texts_) {
        ColorEdit* e = Edit(id);
        if (!e) continue;
        e->setText(AnsiToQString(*text));
        // Keeps the text as the field gives it back, not as it was passed in, so that CollectForm
        // compares like with like.
        shown_[id] = {*text, e->text()};
    }
    for (auto& [id, state] : switches_)
        if (PNGButton* b = Box(id)) b->SetCheck(*state != 0);
    // Each call redraws a whole group, so a group of three is drawn three times with the same
    // result.
    for (auto& [id, radio] : radios_) ShowRadios(radio.selected);
}

void FormPage::CollectForm()
{
    for (auto& [id, text] : texts_) {
        ColorEdit* e = Edit(id);
        if (!e) continue;
        // A field that still shows what ShowForm put there gives back the bytes it was shown from,
        // also those no code page can show.
        const auto shown = shown_.find(id);
        *text = shown != shown_.end() && shown->second.second == e->text() ? shown->second.first
                                                                             : QStringToAnsi(e->text());
    }
}

// Texts come from the fields as they stand, even before CollectForm; the rest comes from the bound
// variables. A list on its third entry gives "pick 2", an untouched kept value of 7 gives "kept
// 7".
FieldValues FormPage::FormValues() const
{
    FieldValues v;
    for (const auto& [id, text] : texts_)
        if (const ColorEdit* e = Edit(id)) v["text" + std::to_string(id)] = e->text().toStdString();
    for (const auto& [id, choice] : choices_)  // a kept value stays what it was filled with until a pick
        v["list" + std::to_string(id)] =
            choice->kept ? "kept " + std::to_string(choice->raw) : "pick " + std::to_string(choice->index);
    for (const auto& [id, state] : switches_) v["switch" + std::to_string(id)] = *state ? "1" : "0";
    for (const auto& [id, radio] : radios_) v["radio" + std::to_string(id)] = *radio.selected == radio.value ? "1" : "0";
    return v;
}

// Compares the present values with opened_, by name. A name that opened_ lacks counts as an edit.
FieldValues FormPage::FormEdits() const
{
    FieldValues edits;
    if (opened_.empty()) return edits;  // no record shown yet
    for (const auto& [name, value] : FormValues())
        if (auto it = opened_.find(name); it == opened_.end() || it->second != value) edits[name] = value;
    return edits;
}

// Replays edits in a fixed order: fields, lists, switches, radios. Names missing from values leave
// their controls as they are.
void FormPage::PutFormValues(const FieldValues& values)
{
    auto value = [&](const char* kind, int id) {
        const auto it = values.find(kind + std::to_string(id));
        return it == values.end() ? nullptr : &it->second;
    };
    for (auto& [id, text] : texts_)
        if (const std::string* v = value("text", id); v && Edit(id)) {
            // The bound string is taken back from the field, so it holds what the field really
            // accepted. shown_ is left alone and still describes the record.
            Edit(id)->setText(QString::fromStdString(*v));
            *text = QStringToAnsi(Edit(id)->text());
        }
    for (auto& [id, choice] : choices_)
        if (const std::string* v = value("list", id); v && v->rfind("pick ", 0) == 0) {
            // Skips the five characters of "pick ", so "pick 3" gives 3. A "kept" value fails the
            // test above and leaves the list on what the record gave.
            const int index = std::atoi(v->c_str() + 5);
            choice->Pick(index);
            if (CComboboxEx* c = Combo(id)) c->SetCurSel(index);
            OnPicked(id, index);
        }
    for (auto& [id, state] : switches_)
        if (const std::string* v = value("switch", id)) {
            *state = *v == "1";
            if (PNGButton* b = Box(id)) b->SetCheck(*state != 0);
            OnToggled(id);
        }
    // Only the radio that became selected is replayed. Moving a group from value 1 to value 2
    // yields a "0" and a "1" edit; applying the "1" already clears the other.
    for (auto& [id, radio] : radios_)
        if (const std::string* v = value("radio", id); v && *v == "1") {
            *radio.selected = radio.value;
            ShowRadios(radio.selected);
            OnToggled(id);
        }
}

// The order matters: Shown and opened_ must capture the record before kept is put back. Taken
// afterwards, they would contain the operator's edits, which would then no longer count as
// changes.
store::AsReadAnswer FormPage::ShowStored(const FieldValues& kept)
{
    if (!record_) return {};
    const store::AsReadAnswer read = record_->Read();
    if (read.kind != store::AsReadAnswer::kDone && read.kind != store::AsReadAnswer::kGone) return read;
    record_->Show();
    ShowForm();
    CollectForm();
    record_->Shown();
    opened_ = FormValues();
    if (!kept.empty()) PutFormValues(kept);
    return read;
}

// CollectForm comes first because Write works from the bound strings, not the fields. The edits
// are taken before ShowStored refills the form and replaces opened_. The answer returned is that
// of the write, even when the record is read again afterwards.
store::AsReadAnswer FormPage::SaveStored()
{
    if (!record_) return store::AsReadAnswer::Failed(SQLITE_MISUSE);
    CollectForm();
    const FieldValues edits = FormEdits();
    const store::AsReadAnswer written = record_->Write();
    if (written.Ok()) ShowStored();  // the record as stored now, and its stamp
    else if (TellStored(this, written, record_->Texts())) ShowStored(edits);
    return written;
}

void FormPage::showEvent(QShowEvent* event)
{
    plat::Window::showEvent(event);
    // Spontaneous show events come from the window system, such as when a minimised window is
    // restored, and cause no new read. FormEdits is evaluated before ShowStored overwrites the
    // form; on the first show it is empty.
    if (record_ && !event->spontaneous()) ShowStored(FormEdits());
}

// A group is recognised by the address of its int, not by its value, so two groups that both hold
// 1 stay apart.
void FormPage::ShowRadios(int* selected)
{
    for (auto& [id, radio] : radios_) {
        if (radio.selected != selected) continue;
        PNGButton* b = Box(id);
        if (!b) continue;
        const bool on = *selected == radio.value;
        // A selected radio gets its on picture in all four places; another one gets off, on, off,
        // on, the same order Create was given.
        b->SetImages(on ? radio.on : radio.off, radio.on, on ? radio.on : radio.off, radio.on);
        b->InvalidateInParent();
    }
}

CComboboxEx* FormPage::Combo(int id) const { return Ctrl<CComboboxEx>(id); }
ColorEdit* FormPage::Edit(int id) const { return Ctrl<ColorEdit>(id); }
PNGButton* FormPage::Box(int id) const { return Ctrl<PNGButton>(id); }

// Tries the id as each control type and acts on those that match, so callers need not know the
// kind.
void FormPage::EnableItem(int id, bool on)
{
    if (CComboboxEx* c = Combo(id)) c->EnableCombo(on);
    if (PNGButton* b = Box(id)) b->SetEnabledLook(on);
    if (QWidget* w = Control(id)) w->setEnabled(on);
    if (ColorEdit* e = Edit(id)) {  // a field that takes no input shows its text grey
        QPalette pal = e->palette();
        // Changes only the disabled colour group, so the field's normal text colour returns once
        // it is enabled.
        pal.setColor(QPalette::Disabled, QPalette::Text, ColorEdit::kHintColour);
        e->setPalette(pal);
    }
}

void FormPage::ShowItem(int id, bool on)
{
    if (QWidget* w = Control(id)) w->setVisible(on);
}

void FormPage::OnCommand(int id, int code)
{
    if (code != plat::BN_CLICKED) return;
    // Any nonzero state becomes 0, and 0 becomes 1. A clicked id bound neither as a switch nor as
    // a radio ends up in OnButton.
    if (auto it = switches_.find(id); it != switches_.end()) {
        *it->second = !*it->second;
        if (PNGButton* b = Box(id)) b->SetCheck(*it->second != 0);
        OnToggled(id);
    } else if (auto r = radios_.find(id); r != radios_.end()) {
        *r->second.selected = r->second.value;
        ShowRadios(r->second.selected);
        OnToggled(id);
    } else {
        OnButton(id);
    }
}

// Connected to textEdited, which QLineEdit emits for user edits and not for setText.
void FormPage::FilterField(int id, const FormItem& item)
{
    ColorEdit* edit = Edit(id);
    if (!edit) return;
    const std::string text = QStringToAnsi(edit->text());
    std::string fixed = FilterText(item.filter, text);
    // Clamps after filtering, so the number is judged without the characters the filter removed:
    // with a ceiling of 100, a typed 250 becomes 100.
    if (item.ceiling > 0) fixed = ClampNumberText(fixed, item.ceiling);
    if (fixed != text) {
        edit->setText(AnsiToQString(fixed));  // runs this filter again, with nothing left to change
        edit->setCursorPosition(edit->text().size());
    }
}

bool FormPage::eventFilter(QObject* watched, QEvent* event)
{
    // A key goes to the focused widget first and may then climb to its parents: it counts once.
    QWidget* focus = QApplication::focusWidget();
    // A key in a field arrives with watched equal to the focus and reaches OnKey. If the field
    // ignores it and Qt passes it up to the page, watched is no longer the focus and it is not
    // counted again. With no focus widget, only the page itself counts.
    if (event->type() == QEvent::KeyPress && isVisible() && (watched == focus || (!focus && watched == this))) {
        if (OnKey(static_cast<QKeyEvent*>(event)->key())) return true;
    } else if (event->type() == QEvent::MouseButtonPress) {
        // Only fields placed directly on the page report a press. The event is not eaten, so the
        // field still gets it.
        if (auto* edit = qobject_cast<ColorEdit*>(watched); edit && edit->parentWidget() == this)
            OnFieldClicked(edit->property("ctrlId").toInt());
    }
    return plat::Window::eventFilter(watched, event);
}

}  // namespace ui
