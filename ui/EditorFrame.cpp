#include "ui/EditorFrame.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QValidator>

#include <cstdio>

#include "platform/win/Fonts.h"
#include "platform/win/Workers.h"
#include "ui/MessageBoxes.h"
#include "ui/widgets/Calendar.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/MyButton.h"

namespace ui {
namespace {
const QColor kTitleBand(73, 188, 255), kBody(4, 34, 58), kBorder(40, 115, 160), kRule(14, 57, 85);
const QColor kDateFill(5, 62, 92), kHoverFrame(5, 215, 161);

// Refuses an edit that would make the text longer than its limit in CP936 bytes (typed or pasted).
class AnsiByteLimit : public QValidator {
public:
    AnsiByteLimit(int maxBytes, QObject* parent) : QValidator(parent), max_(maxBytes) {}
    State validate(QString& input, int&) const override
    {
        return static_cast<int>(AnsiLength(input.toStdString())) <= max_ ? Acceptable : Invalid;
    }

private:
    int max_;
};
}  // namespace

void LimitEditText(QLineEdit* edit, int maxBytes, bool digitsOnly)
{
    if (digitsOnly) {
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QString("[0-9]{0,%1}").arg(maxBytes > 0 ? maxBytes : 255)), edit));
    } else if (maxBytes > 0) {
        edit->setValidator(new AnsiByteLimit(maxBytes, edit));
    }
}

// ---- date box ------------------------------------------------------------------------------------

DateBox::DateBox(QWidget* parent, QPoint popupOffset)
    : QWidget(parent), calendar_(new CYearMonthDayInfo(this)), popupOffset_(popupOffset)
{
    calendar_->SetPickCallback(&DateBox::OnPicked);
    resize(91, 30);
}

void DateBox::SetDate(int year, int month, int day)
{
    year_ = year;
    month_ = month;
    day_ = day;
    calendar_->SetDate(year, month, day);
    calendar_->SetMarked(year, month);
    update();
}

void DateBox::OnPicked(CYearMonthDayInfo* sender, int year, int month, int day)
{
    // The calendar's owner is its date box.
    if (auto* box = dynamic_cast<DateBox*>(sender->parentWidget())) box->SetDate(year, month, day);
}

void DateBox::OpenCalendar()
{
    const QPoint at = below_ ? mapToGlobal(QPoint(0, height())) : window()->mapToGlobal(QPoint(0, 0)) + popupOffset_;
    calendar_->setGeometry(QRect(at, QSize(212, 185)));
    calendar_->show();
}

void DateBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(1, 1, 88, 27, kDateFill);
    p.setPen(hover_ ? kHoverFrame : kBorder);
    p.drawRect(0, 0, width() - 1, height() - 1);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year_, month_, day_);
    p.setPen(Qt::white);
    p.setFont(plat::MakeFont("Arial", -14, 700));
    p.drawText(QRect(9, 7, width() - 9, 20), Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(text));
}

void DateBox::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) OpenCalendar();
}

void DateBox::enterEvent(QEnterEvent*)
{
    hover_ = true;
    update();
}

void DateBox::leaveEvent(QEvent*)
{
    hover_ = false;
    update();
}

// ---- editor --------------------------------------------------------------------------------------

EditorFrame::EditorFrame(const EditorSpec& spec) : spec_(spec) {}

EditorFrame::~EditorFrame() = default;

void EditorFrame::OnInitDialog()
{
    SetOwner(this);
    m_fonts[0] = plat::MakeFont("Arial", -16, 700);
    CColorStatic* title = LabelA(0);
    Bind(spec_.titleId, title);
    title->setFont(m_fonts[0]);
    title->SetColors(Qt::white, kTitleBand);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setText(AnsiToQString(GetLangText(spec_.title)));
    title->setGeometry(spec_.titleRect);

    int label = 0;
    for (const EditorField& f : spec_.fields) {
        if (!f.label.Empty()) {
            CColorStatic* l = LabelB(label++);
            l->setFont(m_fonts[0]);
            l->SetColors(spec_.labelText, kBody);
            l->setAlignment(spec_.labelAlign);
            l->setText(AnsiToQString(GetLangText(f.label)));
            l->setGeometry(f.labelRect);
        }
        switch (f.kind) {
        case FieldKind::Text:
        case FieldKind::Password: {
            auto* edit = new ColorEdit;
            CreateInputEdit(edit, f.id, f.rect.width(), spec_.editBackground, spec_.editFrame,
                            GetLangText(f.placeholder).c_str());
            edit->setGeometry(f.rect);
            LimitEditText(edit, f.limits.maxBytes, f.digitsOnly);
            if (f.kind == FieldKind::Password) edit->setEchoMode(QLineEdit::Password);
            break;
        }
        case FieldKind::Combo: {
            auto* combo = new CComboboxEx(this);
            Bind(f.id, combo);
            combo->SetStyle(f.rect.width(), 3);
            combo->SetVisibleRows(std::min<int>(f.visibleRows, std::max<int>(1, static_cast<int>(f.items.size()))));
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
        }
    }

    auto button = [this](int id, LangKey text, int picture, double hover, QPoint at) {
        auto* b = new CMyButton(this);
        Bind(id, b);
        InitPageButton(b, GetLangText(text).c_str(), 16, picture, true, hover);
        b->MoveTo(at.x(), at.y());
        return b;
    };
    ok_ = button(spec_.okId, LANG_KEY("OK", "TIPS"), 629, 1.5, spec_.ok);
    cancel_ = button(spec_.cancelId, LANG_KEY("CANCEL", "TIPS"), 630, 1.5, spec_.cancel);
    close_ = button(spec_.closeId, LangKey(), 652, 0.3, spec_.close);

    resize(spec_.width, spec_.height);
    plat::CentreOn(this, parentWidget());
    FilterEnterEscapeKeys(this);
    HitTestTitleBand(this);
    InitEditor();
}

void EditorFrame::OnPaint(QPainter& p)
{
    const int W = width(), H = height();
    p.fillRect(QRect(0, 0, W, 50), kTitleBand);
    p.fillRect(QRect(0, 50, W, H - 50), kBody);
    p.setPen(kBorder);
    p.drawLine(0, 50, 0, H - 1);
    p.drawLine(0, H - 1, W - 1, H - 1);
    p.drawLine(W - 1, 50, W - 1, H - 1);
    p.setPen(kRule);
    p.drawLine(15, spec_.ruleY, W - 15, spec_.ruleY);
}

ColorEdit* EditorFrame::Edit(int id) const { return Ctrl<ColorEdit>(id); }
CComboboxEx* EditorFrame::Combo(int id) const { return Ctrl<CComboboxEx>(id); }
DateBox* EditorFrame::Date(int id) const { return Ctrl<DateBox>(id); }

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
    if (id == spec_.okId) OnClickedOK();
    else if (id == spec_.cancelId || id == spec_.closeId) EndDialog(plat::IDCANCEL);
}

bool EditorFrame::CheckFields()
{
    for (const EditorField& f : spec_.fields) {
        if (f.kind != FieldKind::Text && f.kind != FieldKind::Password) continue;
        ColorEdit* edit = Edit(f.id);
        if (!edit || !edit->isEnabledTo(this)) continue;  // a disabled field shows what is kept, unchecked
        TextLimits limits = f.limits;
        limits.refuseEmpty = !f.emptyMessage.Empty();
        LangKey message;
        switch (CheckFieldText(edit->text().toStdString(), limits)) {
        case TextCheck::Ok: continue;
        case TextCheck::Empty: message = f.emptyMessage; break;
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
    SaveJob job = Collect();
    if (!job) {
        saveResult_ = 1;
        EndDialog(plat::IDOK);
        return;
    }
    saving_ = true;
    for (CMyButton* b : {ok_, cancel_, close_}) b->setEnabled(false);
    QPointer<EditorFrame> guard(this);
    bool started = plat::StartWorker("editor save", [guard, job = std::move(job)] {
        int result = 2;
        try {
            result = job();
        } catch (...) {
            result = 2;
        }
        plat::RunOnUi(guard, [guard, result] {
            if (guard) guard->Saved(result);
        });
    });
    if (!started) Saved(2);
}

void EditorFrame::Saved(int result)
{
    saving_ = false;
    for (CMyButton* b : {ok_, cancel_, close_}) b->setEnabled(true);
    saveResult_ = result;
    if (tipOwner_) tipOwner_->RunTip(result == 1 ? TIP_SUCCESS : TIP_FAILED);
    EndDialog(plat::IDOK);
}

}  // namespace ui
