/*
 * Turns an EditorSpec into a working dialog. OnInitDialog makes the title, labels, fields and
 * buttons, binds the controls to their ids and takes a snapshot of the values, which Edits later
 * compares with the current ones. OK leads through CheckFields to Collect; a job returned by
 * Collect runs on a worker, and its result comes back to Saved on the UI thread, while saving_
 * holds off further commands. The date and time boxes are painted by hand and tell their owner
 * about input through callbacks.
 */
#include "ui/EditorFrame.h"

#include <QApplication>
#include <QKeyEvent>
#include <QDate>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>

#include <cstdio>
#include <cstdlib>

#include "platform/win/Calendar.h"
#include "platform/win/Fonts.h"
#include "platform/win/Workers.h"
#include "ui/MessageBoxes.h"
#include "ui/core/TimeEntry.h"
#include "ui/widgets/Calendar.h"
#include "ui/PageParts.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

namespace ui {
namespace {
const QColor kTitleBand(73, 188, 255), kBody(4, 34, 58), kBorder(40, 115, 160);
const QColor kDateFill(5, 62, 92), kHoverFrame(5, 215, 161);

// The whole text of a field, typed or pasted, is checked: characters outside the field's set refuse the
// edit, a number above the field's largest becomes it, and a text longer than the limit in CP936 bytes
// is refused.
class FieldValidator : public QValidator {
public:
    // Copies the limits it needs, so it does not depend on the field description later on.
    FieldValidator(const EditorField& f, QObject* parent)
        : QValidator(parent), max_(f.limits.maxBytes), allowed_(f.allowed), clamp_(f.clampAbove)
    {
    }
    State validate(QString& input, int& pos) const override
    {
        if (allowed_)
            for (char32_t c : input.toUcs4())
                if (!allowed_(c)) return Invalid;
        // A largest value of 0 or less means there is none, and an empty text passes so that the
        // field can be cleared. With a largest value of 255, typing 300 turns the text into 255
        // and puts the cursor behind it.
        if (clamp_ > 0 && !input.isEmpty()) {
            bool ok = false;
            const qlonglong value = input.toLongLong(&ok);
            // A number too long for 64 bits fails to parse and is treated as too large, and so is
            // a text that is no number at all.
            if (!ok || value > clamp_) {
                input = QString::number(clamp_);
                pos = int(input.size());
            }
        }
        // Measured after the clamping, so the text that will really stand in the field is what
        // counts. A Chinese character takes two bytes: with a limit of 5, two of them and one
        // letter fit, and a second letter is refused.
        if (max_ > 0 && static_cast<int>(AnsiLength(input.toStdString())) > max_) return Invalid;
        return Acceptable;
    }

private:
    int max_;
    bool (*allowed_)(char32_t);
    int clamp_;
};
}  // namespace

void LimitEditText(QLineEdit* edit, int maxBytes, bool digitsOnly)
{
    // For digits, bytes and characters are the same, so a pattern is enough: a limit of 6 gives
    // [0-9]{0,6}, and a limit of 0 or less allows 255 digits. The edit is the validator's parent
    // and deletes it.
    if (digitsOnly) {
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QString("[0-9]{0,%1}").arg(maxBytes > 0 ? maxBytes : 255)), edit));
    } else {
        SetAnsiByteLimit(edit, maxBytes);
    }
}

// ---- drawn boxes ---------------------------------------------------------------------------------

void HoverBox::enterEvent(QEnterEvent*)
{
    hover_ = true;
    update();
}

void HoverBox::leaveEvent(QEvent*)
{
    hover_ = false;
    update();
}

void HoverBox::PaintBox(QPainter& p, QColor body)
{
    // A fully transparent body is left out, so that whatever lies behind the box shows through.
    if (body.alpha() > 0) p.fillRect(1, 1, width() - 3, height() - 3, body);
    p.setPen(hover_ ? kHoverFrame : kBorder);
    p.drawRect(0, 0, width() - 1, height() - 1);
}

// The calendar is made as a child of the box, and OnPicked depends on that to find its way back.
DateBox::DateBox(QWidget* parent, QPoint popupOffset)
    : HoverBox(parent), calendar_(new CYearMonthDayInfo(this)), popupOffset_(popupOffset)
{
    calendar_->SetPickCallback(&DateBox::OnPicked);
    resize(91, 30);
}

// The box shows the date as given, even an impossible one: 0, 0, 0 appears as 0000-00-00 while the
// calendar is set to today. onPick_ is not called, as this is no choice of the user.
void DateBox::SetDate(int year, int month, int day)
{
    ShowDate(year, month, day);
    if (!plat::IsValidDate(year, month, day) || year < 1 || year > 9999) {
        // Nothing sensible to show: the calendar opens on today.
        const QDate today = QDate::currentDate();
        year = today.year(), month = today.month(), day = today.day();
    }
    calendar_->SetDate(year, month, day);
    calendar_->SetMarked(year, month);
}

void DateBox::ShowDate(int year, int month, int day)
{
    year_ = year;
    month_ = month;
    day_ = day;
    update();
}

// The callback is a plain function without a context of its own, so the box is found through the
// calendar's parent. The new date is stored before onPick_ runs, so a handler that asks the box
// already gets it.
void DateBox::OnPicked(CYearMonthDayInfo* sender, int year, int month, int day)
{
    // The calendar's owner is its date box.
    auto* box = dynamic_cast<DateBox*>(sender->parentWidget());
    if (!box) return;
    box->ShowDate(year, month, day);
    if (box->onPick_) box->onPick_(year, month, day);
}

void DateBox::OpenCalendar()
{
    // Called before the position is worked out, so the page can still prepare for the opening.
    if (onOpen_) onOpen_();
    // A placer wins over below_, and the offset is used when neither is set. All three give screen
    // coordinates: with the window's corner at (300, 50) and an offset of (100, 200) the calendar
    // opens at (400, 250).
    const QPoint at = placer_  ? placer_()
                      : below_ ? mapToGlobal(QPoint(0, height()))
                               : window()->mapToGlobal(QPoint(0, 0)) + popupOffset_;
    calendar_->setGeometry(QRect(at, kCalendarSize));
    calendar_->show();
}

void DateBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintBox(p, kDateFill);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year_, month_, day_);
    p.setPen(Qt::white);
    p.setFont(plat::MakeFont("Arial", -14, 700));
    p.drawText(QRect(0, 7, width(), 20), Qt::AlignHCenter | Qt::AlignTop, QString::fromLatin1(text));
}

void DateBox::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) OpenCalendar();
}

// ---- time box ------------------------------------------------------------------------------------

TimeBox::TimeBox(QWidget* parent, const TimeBoxLayout& layout) : HoverBox(parent), layout_(layout)
{
    resize(layout_.size);
}

// Values are stored unchecked; one out of range is kept and shows as "--" in Text.
void TimeBox::SetTime(int hour, int minute, int second)
{
    value_[TIME_HOUR] = hour;
    value_[TIME_MINUTE] = minute;
    value_[TIME_SECOND] = second;
    update();
}

// Parts count from 1. With partX 10 and partPitch 25 the hour starts at 10, the minute at 35 and
// the second at 60. Any other part gives an empty rectangle, which contains no point.
QRect TimeBox::PartRectOf(const TimeBoxLayout& l, int part)
{
    return part >= TIME_HOUR && part <= TIME_SECOND ? QRect(l.partX + l.partPitch * (part - 1), l.partY, l.partW, l.partH)
                                                    : QRect();
}

QString TimeBox::Text() const
{
    QString text;
    for (int part = TIME_HOUR; part <= TIME_SECOND; ++part) {
        const int v = value_[part];
        // Hours go up to 23, minutes and seconds up to 59. The values 7, 60 and 5 give "07:--:05".
        text += v < 0 || v > (part == TIME_HOUR ? 23 : 59) ? QStringLiteral("--") : QString::asprintf("%02d", v);
        if (part < TIME_SECOND) text += ':';
    }
    return text;
}

bool TimeBox::Valid() const
{
    // Works because a dash can come only from the "--" of an unusable part; negative values are
    // shown that way too.
    return !Text().contains('-');
}

void TimeBox::Select(int part)
{
    // Anything that is not a part of the time clears the selection, after which Type and Step do
    // nothing.
    selected_ = part >= TIME_HOUR && part <= TIME_SECOND ? part : TIME_NONE;
    update();
}

void TimeBox::Type(int digit)
{
    if (selected_ == TIME_NONE) return;
    value_[selected_] = TypeTimeDigit(selected_, value_[selected_], digit);
    update();
}

void TimeBox::Step(int delta)
{
    if (selected_ == TIME_NONE) return;
    value_[selected_] = StepTime(selected_, value_[selected_], delta);
    update();
}

void TimeBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintBox(p, layout_.body ? kBody : QColor(Qt::transparent));
    p.setFont(plat::MakeFont("Arial", -14, 700));
    // Painting goes through Text, so the box shows the same "--" that Valid looks for.
    const QStringList parts = Text().split(':');
    for (int part = TIME_HOUR; part <= TIME_SECOND; ++part) {
        const QRect r = PartRectOf(layout_, part);
        if (part == selected_) p.fillRect(r, kHoverFrame);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, parts[part - 1]);
        // The colon is centred in the space between two parts: a pitch of 25 and a width of 20
        // leave 5 pixels for it.
        const int gap = layout_.partPitch - layout_.partW;
        if (part < TIME_SECOND) p.drawText(QRect(r.right() + 1, r.top(), gap, r.height()), Qt::AlignCenter, ":");
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.5));
    const QRect up = layout_.up, down = layout_.down;
    p.drawPolyline(QPolygon({up.bottomLeft(), QPoint(up.center().x(), up.top()), up.bottomRight()}));
    p.drawPolyline(QPolygon({down.topLeft(), QPoint(down.center().x(), down.bottom()), down.topRight()}));
}

void TimeBox::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    if (layout_.up.contains(at)) return Step(+1);
    if (layout_.down.contains(at)) return Step(-1);
    // The slack widens the parts to the left and right, not in height. Where two widened parts
    // overlap, the earlier one gets the click, as the loop stops at the first match.
    const int slack = layout_.hitSlack;
    for (int part = TIME_HOUR; part <= TIME_SECOND; ++part)
        if (PartRectOf(layout_, part).adjusted(-slack, 0, slack, 0).contains(at)) {
            Select(part);
            if (onSelect) onSelect(this);
            return;
        }
}

// ---- editor --------------------------------------------------------------------------------------

EditorFrame::EditorFrame(const EditorSpec& spec) : spec_(spec) {}

EditorFrame::~EditorFrame()
{
    // The counterpart of the installation in OnInitDialog, under the same condition. qApp is null
    // when the application object has already gone.
    if (!timeBoxes_.empty() && qApp) qApp->removeEventFilter(this);
}

void EditorFrame::OnInitDialog()
{
    SetOwner(this);
    m_fonts[0] = plat::MakeFont("Arial", -16, 700);
    CreateTitle();
    int label = 0;
    for (const EditorField& f : spec_.fields) {
        // The label has to exist before CreateField runs, because a Label field looks up its
        // widget in labels_. A button shows f.label as its own text and gets no label beside it.
        // Only labels really made use up an index.
        if ((!f.label.Empty() || f.kind == FieldKind::Label) && f.kind != FieldKind::Button) CreateLabel(f, label++);
        CreateField(f);
    }
    if (!timeBoxes_.empty()) qApp->installEventFilter(this);  // digit keys reach the typing target

    ok_ = AddButton(spec_.okId, spec_.okText, 629, 1.5, spec_.ok);
    if (spec_.cancelId) cancel_ = AddButton(spec_.cancelId, LANG_KEY("CANCEL", "TIPS"), 630, 1.5, spec_.cancel);
    close_ = AddButton(spec_.closeId, LangKey(), 652, 0.3, spec_.close);

    if (spec_.tips.x() >= 0) {
        CreateTipWindows();
        for (PNGStatic* tip : m_tips)
            if (tip) tip->move(spec_.tips);
    }

    // The final size must be set first, since centring depends on it.
    resize(spec_.width, spec_.height);
    plat::CentreOn(this, parentWidget());
    QPointer<EditorFrame> self(this);
    plat::FilterEnterEscape(this, true, [self](int key) {
        // Keys are ignored during a save. For Escape, escCancels wins over escRunsOk; any other
        // key passed on here runs OK if enterRunsOk is set.
        if (!self || self->saving_) return;
        if (key == Qt::Key_Escape && self->spec_.escCancels) self->EndDialog(plat::IDCANCEL);
        else if (key == Qt::Key_Escape ? self->spec_.escRunsOk : self->spec_.enterRunsOk) self->OnClickedOK();
    });
    HitTestTitleBand(this);
    InitEditor();
    // The snapshot is taken after InitEditor, so what that fills in does not count as an edit. The
    // kept values are put back after the snapshot, so they do show up in Edits.
    opened_ = ValuesNow();
    if (!kept_.empty()) PutValues(kept_);
}

namespace {

// The widgets whose values an editor shows, in the order they were made; a kind's n-th one is named
// "<kind><n>", so an editor of one class names its values alike every time it opens. Each widget's
// kind is checked by its C++ type: findChildren<W*> alone would take every widget for a W that has no
// meta-object of its own (the date and time boxes).
template <class W, class Each>
void EachOf(const QWidget* editor, const char* kind, Each each)
{
    // The number grows only for widgets of the wanted type: the first two ColorEdits are "text0"
    // and "text1", whatever was made between them. Adding a field in the middle therefore shifts
    // the names after it.
    int n = 0;
    for (QWidget* child : editor->findChildren<QWidget*>())
        if (W* w = dynamic_cast<W*>(child)) each(std::string(kind) + std::to_string(n++), w);
}

std::string DateValue(const DateBox* box)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", box->Year(), box->Month(), box->Day());
    return text;
}

}  // namespace

FieldValues EditorFrame::ValuesNow() const
{
    FieldValues v;
    EachOf<ColorEdit>(this, "text", [&](const std::string& name, ColorEdit* e) { v[name] = e->text().toStdString(); });
    EachOf<CComboboxEx>(this, "list", [&](const std::string& name, CComboboxEx* c) {
        // Index and shown text are stored together, as in "2\nTerminal 3", so PutValues can tell
        // whether the list still has the same entry in that place.
        v[name] = std::to_string(c->GetCurSel()) + '\n' + c->FaceText().toStdString();
    });
    EachOf<DateBox>(this, "date", [&](const std::string& name, DateBox* d) { v[name] = DateValue(d); });
    EachOf<TimeBox>(this, "time", [&](const std::string& name, TimeBox* t) { v[name] = t->Text().toStdString(); });
    EachOf<PNGButton>(this, "check", [&](const std::string& name, PNGButton* b) {
        // A PNGButton without the "checked" property is no check box and is left out, though it
        // still uses up a number.
        if (const QVariant c = b->property("checked"); c.isValid()) v[name] = c.toBool() ? "1" : "0";
    });
    AddValues(v);
    return v;
}

FieldValues EditorFrame::Edits() const
{
    FieldValues edits;
    // A value counts as edited when it differs from the snapshot or its name is not in it. Names
    // that have gone since the opening are not reported.
    for (const auto& [name, value] : ValuesNow())
        if (auto it = opened_.find(name); it == opened_.end() || it->second != value) edits[name] = value;
    return edits;
}

// The reverse of ValuesNow. A widget whose name is not among the values keeps what it shows.
void EditorFrame::PutValues(const FieldValues& values)
{
    auto value = [&](const std::string& name) { auto it = values.find(name); return it == values.end() ? nullptr : &it->second; };
    EachOf<ColorEdit>(this, "text", [&](const std::string& name, ColorEdit* e) {
        if (const std::string* v = value(name)) e->setText(QString::fromStdString(*v));
    });
    EachOf<CComboboxEx>(this, "list", [&](const std::string& name, CComboboxEx* c) {
        const std::string* v = value(name);
        if (!v) return;
        const size_t cut = v->find('\n');
        const int index = std::atoi(v->substr(0, cut).c_str());
        const QString face = QString::fromStdString(v->substr(cut + 1));
        // The entry is chosen only if it still has the stored text. When the list has changed in
        // the meantime, the combo is left alone rather than set to a different entry.
        if (c->EntryText(index) == face) c->SetCurSel(index);
    });
    EachOf<DateBox>(this, "date", [&](const std::string& name, DateBox* d) {
        int y = 0, m = 0, day = 0;
        if (const std::string* v = value(name); v && std::sscanf(v->c_str(), "%d-%d-%d", &y, &m, &day) == 3) d->SetDate(y, m, day);
    });
    EachOf<TimeBox>(this, "time", [&](const std::string& name, TimeBox* t) {
        int h = 0, m = 0, sec = 0;
        // All three numbers must be read: a stored "07:--:05" stops after the hour, and the box
        // keeps its time.
        if (const std::string* v = value(name); v && std::sscanf(v->c_str(), "%d:%d:%d", &h, &m, &sec) == 3) t->SetTime(h, m, sec);
    });
    EachOf<PNGButton>(this, "check", [&](const std::string& name, PNGButton* b) {
        const std::string* v = value(name);
        if (!v || !b->property("checked").isValid()) return;
        // Check boxes from the specification go through SetChecked, which knows their own
        // pictures. Others with the property are set directly below.
        for (const EditorField& f : spec_.fields)
            if (f.kind == FieldKind::Check && CheckBox(f.id) == b) return SetChecked(f.id, *v == "1");
        b->setProperty("checked", *v == "1");
        b->SetCheck(*v == "1");
    });
    SetValues(values);
}

void EditorFrame::CreateTitle()
{
    CColorStatic* title = LabelA(0);
    Bind(spec_.titleId, title);
    title->setFont(m_fonts[0]);
    title->SetColors(Qt::white, kTitleBand);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setText(AnsiToQString(GetLangText(spec_.title)));
    title->setGeometry(spec_.titleRect);
}

CMyButton* EditorFrame::AddButton(int id, LangKey text, int picture, double hover, QPoint at)
{
    auto* b = new CMyButton(this);
    Bind(id, b);
    InitPageButton(b, GetLangText(text).c_str(), 16, picture, true, hover);
    b->MoveTo(at.x(), at.y());
    return b;
}

void EditorFrame::CreateLabel(const EditorField& f, int index)
{
    CColorStatic* l = LabelB(index);
    l->setFont(f.labelFontPx > 0 ? plat::MakeFont("Arial", -f.labelFontPx, 700) : m_fonts[0]);
    l->SetColors(spec_.labelText, kBody);
    l->setAlignment(spec_.labelAlign);
    // labelColon switches the colons on for the whole editor; a field of the kind Label needs its
    // own colon flag as well.
    l->setText(AnsiToQString(GetLangText(f.label) + (spec_.labelColon && (f.kind != FieldKind::Label || f.colon) ? ":" : "")));
    l->setGeometry(f.labelRect);
    KeepOffLeftBorder(l);
    // Kept under the field's id, which is how FieldLabel and ShowField find the label that goes
    // with a control.
    labels_[f.id] = l;
}

void EditorFrame::CreateField(const EditorField& f)
{
    switch (f.kind) {
    case FieldKind::Text:
    case FieldKind::Password: CreateTextField(f); break;
    case FieldKind::Combo: {
        auto* combo = new CComboboxEx(this);
        Bind(f.id, combo);
        combo->SetStyle(f.rect.width(), f.comboStyle);
        combo->SetVisibleRows(f.visibleRows);  // the most it shows: a list filled later shows its rows
        for (LangKey item : f.items) combo->AddString(GetLangText(item).c_str());
        if (!f.prompt.Empty()) combo->SetFaceText(GetLangText(f.prompt).c_str());
        combo->move(f.rect.topLeft());
        break;
    }
    case FieldKind::Date: {
        auto* box = new DateBox(this, f.popup);
        Bind(f.id, box);
        box->setGeometry(f.rect);
        break;
    }
    case FieldKind::Check: CreateCheckField(f); break;
    case FieldKind::Time: {
        auto* box = new TimeBox(this);
        Bind(f.id, box);
        box->setGeometry(f.rect);
        box->onSelect = [this](TimeBox* selected) {
            // The other box keeps its highlight; only the typing target moves.
            typing_ = selected;
        };
        // This list also decides whether the application-wide event filter is installed, and
        // ClearTimeSelection goes through it.
        timeBoxes_.push_back(box);
        break;
    }
    case FieldKind::Label:
        // No new widget is made here: the label from CreateLabel is bound to the id. A clickable
        // one is noted in clickable_, from which eventFilter gets the id for the command.
        if (CColorStatic* l = labels_.count(f.id) ? labels_[f.id] : nullptr) {
            Bind(f.id, l);
            if (f.clickable) {
                l->setCursor(Qt::PointingHandCursor);
                l->installEventFilter(this);
                clickable_[l] = f.id;
            }
        }
        break;
    case FieldKind::Button: AddButton(f.id, f.label, f.picture, 1.5, f.rect.topLeft()); break;
    }
}

void EditorFrame::CreateTextField(const EditorField& f)
{
    auto* edit = new ColorEdit;
    CreateInputEdit(edit, f.id, f.rect.width(), spec_.editBackground, spec_.editFrame, GetLangText(f.placeholder).c_str());
    edit->setGeometry(f.rect);
    // FieldValidator checks the byte limit itself, so LimitEditText serves just the fields with
    // neither a character set nor a largest value. digitsOnly has an effect only there.
    if (f.allowed || f.clampAbove > 0) edit->setValidator(new FieldValidator(f, edit));
    else LimitEditText(edit, f.limits.maxBytes, f.digitsOnly);
    if (f.maxChars > 0) edit->setMaxLength(f.maxChars);
    if (f.kind == FieldKind::Password) edit->setEchoMode(QLineEdit::Password);
    edit->installEventFilter(this);  // a press into a text field ends time typing
}

void EditorFrame::CreateCheckField(const EditorField& f)
{
    auto* box = new PNGButton;
    const int* pics = f.checkPictures;
    if (pics[0]) box->Create(f.rect.x(), f.rect.y(), this, f.id, pics[0], pics[1], pics[0], pics[1]);
    else box->Create(f.rect.x(), f.rect.y(), this, f.id, 637, 638, 637, 638);
    Bind(f.id, box);
    // The property holds the state that Checked reads, and it marks the button as a check box for
    // ValuesNow.
    box->setProperty("checked", false);
    QObject::connect(box, &PNGButton::Command, this, [this, id = f.id, group = f.group] {
        // Without a group a click toggles the box. In a group the boxes act like radio buttons:
        // with 11, 12 and 13 together, a click on 12 clears the other two, and a second click on
        // 12 leaves it on.
        if (group <= 0) return SetChecked(id, !Checked(id));
        for (const EditorField& other : spec_.fields)
            if (other.kind == FieldKind::Check && other.group == group) SetChecked(other.id, other.id == id);
    });
    box->show();
}

void EditorFrame::OnPaint(QPainter& p) { PaintPopupFrame(this, p, spec_.ruleY, spec_.border); }

ColorEdit* EditorFrame::Edit(int id) const { return Ctrl<ColorEdit>(id); }
CComboboxEx* EditorFrame::Combo(int id) const { return Ctrl<CComboboxEx>(id); }
DateBox* EditorFrame::Date(int id) const { return Ctrl<DateBox>(id); }
PNGButton* EditorFrame::CheckBox(int id) const { return Ctrl<PNGButton>(id); }

bool EditorFrame::Checked(int id) const
{
    PNGButton* box = CheckBox(id);
    return box && box->property("checked").toBool();
}

void EditorFrame::SetChecked(int id, bool checked)
{
    PNGButton* box = CheckBox(id);
    if (!box) return;
    box->setProperty("checked", checked);
    for (const EditorField& f : spec_.fields) {
        // Pictures 0 and 1 are the normal and hover look when unchecked, 2 and 3 when checked. A
        // box with its own pictures is done after the swap; one without them falls through to
        // SetCheck.
        if (f.id != id || !f.checkPictures[0]) continue;
        const int face = f.checkPictures[checked ? 2 : 0], hover = f.checkPictures[checked ? 3 : 1];
        box->SetImages(face, hover, face, hover);
        return;
    }
    box->SetCheck(checked);
}

TimeBox* EditorFrame::Time(int id) const { return Ctrl<TimeBox>(id); }

CColorStatic* EditorFrame::FieldLabel(int id) const
{
    auto it = labels_.find(id);
    return it == labels_.end() ? nullptr : it->second;
}

void EditorFrame::ShowField(int id, bool visible)
{
    // Hides or shows every control bound to the id together with the label, so no label is left
    // standing alone.
    for (QWidget* w : Controls(id)) w->setVisible(visible);
    if (CColorStatic* l = FieldLabel(id)) l->setVisible(visible);
}

void EditorFrame::ClearTimeSelection()
{
    for (TimeBox* box : timeBoxes_) box->Select(TIME_NONE);
    typing_ = nullptr;
}

bool EditorFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Only this editor's own widgets: the filter also sees the whole application (digit keys).
    if (!watched->isWidgetType() || !isAncestorOf(static_cast<QWidget*>(watched))) return false;
    if (event->type() == QEvent::MouseButtonPress) {
        if (qobject_cast<ColorEdit*>(watched)) {
            // The press is not consumed, so the text field still takes the focus and places its
            // cursor.
            ClearTimeSelection();
        } else if (auto it = clickable_.find(watched);
                   it != clickable_.end() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            OnCommand(it->second, plat::BN_CLICKED);
            // Consumes the press. With time boxes present the filter sits on the application as
            // well as on the label, and stopping here keeps the command from running twice.
            return true;
        }
        return false;
    }
    // Digit keys go to the typing target whatever has the focus inside this editor.
    if (event->type() != QEvent::KeyPress || !typing_) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() < Qt::Key_0 || key->key() > Qt::Key_9) return false;
    // The Qt codes for the digit keys follow one another, so the difference is the digit itself:
    // Key_7 gives 7. Returning true keeps the digit out of a text field that has the focus.
    typing_->Type(key->key() - Qt::Key_0);
    return true;
}

// The text comes back in the ANSI code page. An unknown id gives the same empty result as an empty
// field.
std::string EditorFrame::Text(int id) const
{
    ColorEdit* edit = Edit(id);
    return edit ? QStringToAnsi(edit->text()) : std::string();
}

void EditorFrame::SetText(int id, const std::string& ansi)
{
    if (ColorEdit* edit = Edit(id)) edit->setText(AnsiToQString(ansi));
}

void EditorFrame::OnCommand(int id, int code)
{
    if (saving_) return;  // OK and Cancel wait for the save
    // A cancelId of 0 means that there is no Cancel button, so it is tested first and a command
    // with id 0 does not close the editor.
    if (id == spec_.okId) OnClickedOK();
    else if ((spec_.cancelId && id == spec_.cancelId) || id == spec_.closeId) EndDialog(plat::IDCANCEL);
}

// Stops at the first field that fails, puts the focus there and shows its message. The editor's
// own Check runs after all the fields have passed, so it can rely on their limits.
bool EditorFrame::CheckFields()
{
    for (const EditorField& f : spec_.fields) {
        if (f.kind != FieldKind::Text && f.kind != FieldKind::Password) continue;
        ColorEdit* edit = Edit(f.id);
        if (!edit || !edit->isEnabledTo(this)) continue;  // a disabled field shows what is kept, unchecked
        TextLimits limits = f.limits;
        // An empty field is refused only where the specification has a message for it; elsewhere
        // it is allowed.
        limits.refuseEmpty = !f.emptyMessage.Empty();
        LangKey message;
        switch (CheckFieldText(edit->text().toStdString(), limits)) {
        case TextCheck::Ok: continue;
        case TextCheck::Empty: message = f.emptyMessage; break;
        // Characters the code page cannot hold are reported with the message for a text that is
        // too long when the field has none of its own for them.
        case TextCheck::Unmappable: message = f.unmappableMessage.Empty() ? f.tooLongMessage : f.unmappableMessage; break;
        case TextCheck::TooLong: message = f.tooLongMessage; break;
        }
        edit->setFocus();
        ShowTipBox(this, message);
        return false;
    }
    LangKey message = Check();
    if (message.Empty()) return true;
    ShowTipBox(this, message);
    return false;
}

void EditorFrame::OnClickedOK()
{
    if (saving_ || !CheckFields()) return;
    // Collect runs on the UI thread and is the place to read the widgets. The job runs on a
    // worker, where widgets must not be touched, so it has to carry its values with it.
    SaveJob job = Collect();
    // No job means nothing is left to save: the editor stays open if the specification says so,
    // otherwise it closes with result 1, the one Saved reports as a success.
    if (!job) {
        if (spec_.stayOpen) return;
        saveResult_ = 1;
        EndDialog(plat::IDOK);
        return;
    }
    saving_ = true;
    EnableWhileSaving(false);
    // The editor may be gone before the job ends. The job itself still runs to its end then, but
    // its result is dropped.
    QPointer<EditorFrame> guard(this);
    bool started = plat::StartWorker(spec_.jobName, [guard, job = std::move(job)] {
        // 2 stands for a failed save. An exception in the job and a worker that does not start
        // both end with it, so Saved runs in these cases too and unlocks the editor.
        int result = 2;
        try {
            result = job();
        } catch (...) {
            result = 2;
        }
        plat::RunOnUiIfAlive(guard, [result](EditorFrame* editor) { editor->Saved(result); });
    });
    if (!started) Saved(2);
}

void EditorFrame::EnableWhileSaving(bool enabled)
{
    // cancel_ is null when the specification has no Cancel button.
    for (CMyButton* b : {ok_, cancel_, close_})
        if (b) b->setEnabled(enabled);
    for (const EditorField& f : spec_.fields)
        if (f.kind == FieldKind::Check)
            if (PNGButton* box = CheckBox(f.id)) box->setEnabled(enabled);
}

void EditorFrame::Saved(int result)
{
    saving_ = false;
    EnableWhileSaving(true);
    saveResult_ = result;
    // A refused result keeps the editor open with its values, unlocked above, so the user can
    // correct them and press OK again.
    if (const LangKey refused = Refusal(result); !refused.Empty()) {
        ShowTipBox(this, refused);
        return;
    }
    if (spec_.stayOpen) {
        OnJobDone(result);
        return;
    }
    // A record changed or deleted elsewhere is told by the edit's flow, not as a failure.
    if (tipOwner_ && result != kSaveGone && result != kSaveChanged) tipOwner_->RunTip(result == 1 ? TIP_SUCCESS : TIP_FAILED);
    // Ends with IDOK after a failed save as well, so the outcome has to be taken from saveResult_
    // and not from the dialog's return value.
    EndDialog(plat::IDOK);
}

}  // namespace ui
