/*
 * Fills a record pop-up from the values handed in and, once OK is accepted, replaces them with
 * what the controls hold. InitEditor sets up the controls and then snapshots them in opened_;
 * CheckValues either returns a refusal text and leaves the results alone, or stores kind, checks
 * and values together. The break flags live in used_, and the check boxes only mirror them. The
 * free functions at the end convert between stored texts and dates or times, with marker values
 * for text that does not read.
 */
#include "attendance/kit/AttRecordEditor.h"

#include <algorithm>
#include <cstdio>

#include "attendance/kit/AttShell.h"
#include "attendance/kit/CheckList.h"
#include "platform/text/Text.h"

#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/PngButton.h"

namespace att {

AttRecordEditor::AttRecordEditor(const AttRecordEditorSpec& spec, AttRecordValues values)
    : AttEditor(spec.editor), spec_(spec), values_(std::move(values))
{
    used_ = values_.breaks;
    // One flag per break of the spec, whatever was handed in: with three breaks and the single
    // value true, used_ becomes true, false, false, and surplus values are dropped.
    used_.resize(spec_.breaks.size(), false);
}

void AttRecordEditor::InitEditor()
{
    for (int i = 0; Dates() && i < Dates()->Count(); ++i)
        Dates()->SetDate(i, values_.dates[i].year, values_.dates[i].month, values_.dates[i].day);
    // A time box with no value handed in is left as it is; Shown later extends times to cover it.
    for (int i = 0; Times() && i < Times()->Count() && i < static_cast<int>(values_.times.size()); ++i)
        Times()->SetTime(i, values_.times[i]);

    if (CColorStatic* person = spec_.personLabelId ? FieldLabel(spec_.personLabelId) : nullptr) {
        person->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        person->setIndent(6);  // apart from the caption that ends where it begins
        const auto& p = values_.persons;
        person->setText(p.size() == 1 ? AnsiToQString(p[0].USERID + " " + p[0].NAME) : QString());
    }
    if (CComboboxEx* kinds = spec_.kindComboId ? Combo(spec_.kindComboId) : nullptr) {
        kinds->ResetContent();
        for (const std::string& k : values_.kinds) kinds->AddString(k.c_str());
        const int n = static_cast<int>(values_.kinds.size());
        // SetVisibleRows is thus never asked for 0 rows. With kindRows at 4, two kinds open two
        // rows and nine kinds open four.
        if (n == 0) kinds->SetDropDownHeight(0);
        else kinds->SetVisibleRows(std::min(n, spec_.kindRows));
        // A position outside the list, such as -1, shows the first entry. As opened_ is taken
        // after this, the fallback counts as what was shown and not as an edit.
        kinds->SetCurSel(values_.kind >= 0 && values_.kind < n ? values_.kind : 0);
    }
    SetText(spec_.reasonId, values_.reason);

    for (size_t i = 0; i < spec_.breaks.size(); ++i) {
        const AttRecordBreak& b = spec_.breaks[i];
        auto* box = new PNGButton;
        box->Create(b.at.x(), b.at.y(), this, b.id, 637, 638, 637, 638);
        Bind(b.id, box);
        box->SetCheck(used_[i]);
        box->setVisible(b.shown);
        QObject::connect(box, &PNGButton::Command, this, [this, i] { ToggleBreak(static_cast<int>(i)); });
        breakBoxes_.push_back(box);
    }
    if (spec_.picker) picker_ = new PersonPicker(this, *spec_.picker);
    // Read back from the controls and not copied from values_, so that a value a control shows
    // differently from the one given does not look like an operator's edit later.
    opened_ = Shown();
}

AttRecordValues AttRecordEditor::Shown() const
{
    // Starting from the current values carries over the persons and the kinds' texts, which are
    // not read back from any control.
    AttRecordValues v = values_;
    for (int i = 0; Dates() && i < Dates()->Count(); ++i) v.dates[i] = Dates()->DateOf(i);
    for (int i = 0; Times() && i < Times()->Count(); ++i) {
        if (i >= static_cast<int>(v.times.size())) v.times.resize(i + 1);
        v.times[i] = Times()->Time(i);
    }
    v.breaks = used_;
    v.reason = Text(spec_.reasonId);
    CComboboxEx* kinds = spec_.kindComboId ? Combo(spec_.kindComboId) : nullptr;
    v.kind = kinds ? kinds->GetCurSel() : -1;
    return v;
}

void AttRecordEditor::AddValues(ui::FieldValues& values) const
{
    // The keys are break0, break1 and so on by position; SetValues looks for the same names.
    for (size_t i = 0; i < used_.size(); ++i) values["break" + std::to_string(i)] = used_[i] ? "1" : "0";
}

void AttRecordEditor::SetValues(const ui::FieldValues& values)
{
    // Only flags that differ go through ToggleBreak, so the box's look follows and a hidden break
    // keeps its state. A missing key changes nothing, and any text but "1" means off.
    for (size_t i = 0; i < used_.size(); ++i)
        if (auto it = values.find("break" + std::to_string(i)); it != values.end() && (it->second == "1") != used_[i])
            ToggleBreak(static_cast<int>(i));
}

PNGButton* AttRecordEditor::BreakBox(int i) const
{
    return i >= 0 && i < static_cast<int>(breakBoxes_.size()) ? breakBoxes_[i] : nullptr;
}

bool AttRecordEditor::BreakUsed(int i) const
{
    return i >= 0 && i < static_cast<int>(used_.size()) && used_[i];
}

void AttRecordEditor::ToggleBreak(int i)
{
    // A break that is not on the screen cannot be switched on.
    if (i < 0 || i >= static_cast<int>(used_.size()) || !spec_.breaks[i].shown) return;
    used_[i] = !used_[i];
    if (PNGButton* box = BreakBox(i)) box->SetCheck(used_[i]);
}

// An empty key accepts. The checks run from the kind to the department, the stored choice and the
// number of persons, and the first one that fails decides the refusal text.
LangKey AttRecordEditor::CheckValues()
{
    int kind = -1;
    if (CComboboxEx* kinds = spec_.kindComboId ? Combo(spec_.kindComboId) : nullptr) {
        kind = kinds->GetCurSel();
        if (kind < 0 || kind >= static_cast<int>(values_.kinds.size())) return spec_.noKind;
    }
    AttCheckedPersons checked;
    if (picker_ && picker_->Checks()) {
        if (picker_->DepartmentCombo()->GetCurSel() < 0) return spec_.picker->noDepartment;
        if (LangKey gone = picker_->ChosenStillStored(); !gone.Empty()) return gone;
        const CheckList& checks = *picker_->Checks();
        checked.list = picker_->Offered().List();
        checked.allChecked = checks.AllChecked();
        checked.flipped = checks.Flipped();  // rows of the list shown (a department pick clears them)
        const int flipped = static_cast<int>(checked.flipped.size());
        // With allChecked on, the flipped persons are the unchecked ones: 40 offered and 3 flipped
        // give 37. With it off, the same 3 flipped give 3.
        checked.count = checked.allChecked ? picker_->Offered().Count() - flipped : flipped;
        if (checked.count <= 0) return spec_.picker->noPerson;
    }

    // Accepted: the results are what the pop-up holds now.
    kindIndex_ = kind;
    checked_ = std::move(checked);
    values_ = Shown();
    return {};
}

std::vector<_stAttUser> AttRecordEditor::Chosen() const
{
    std::vector<_stAttUser> out;
    // The persons alone are handed on; a caller that also needs the SQLite code calls
    // Checked().Read.
    checked_.Read(out);
    return out;
}

int AttCheckedPersons::Read(std::vector<_stAttUser>& out) const
{
    out.clear();
    // Before an accepted OK, and without a picker, count is 0 and the answer is an empty list with
    // no read.
    if (count <= 0) return SQLITE_OK;
    UserRows rows;
    rows.Show(list);
    return rows.ForEach([&](const _stAttUser& u) {
        // A person is checked when exactly one of the two holds: the all box is on, or the UID is
        // flipped. On and flipped means unchecked; off and flipped means checked.
        if (allChecked != (flipped.count(u.UID) > 0)) out.push_back(u);
        return true;
    });
}

AttTime AttRecordEditor::Moment(const AttRecordValues& values, int d, int t)
{
    // Indexes outside the two dates or the given times yield a zero date or a default time instead
    // of reading past the values.
    const plat::Date date = d >= 0 && d < 2 ? values.dates[d] : plat::Date{0, 0, 0};
    const TimeOfDay time = t >= 0 && t < static_cast<int>(values.times.size()) ? values.times[t] : TimeOfDay{};
    return MakeAttTime(date.year, date.month, date.day, time.hour, time.minute, time.second);
}

ui::EditorField AttCaption(int id, LangKey text, QRect where)
{
    return {.id = id, .kind = ui::FieldKind::Label, .label = text, .labelRect = where, .colon = true};
}

AttEditorSpec AttRecordFrame(ui::EditorSpec frame, DatePairSpec dates, std::vector<QPoint> times, bool focusOk, int reasonId)
{
    return {.frame = AttEditorLook(std::move(frame)),
            .dates = dates,
            .times = std::move(times),
            .focusOkOnPress = focusOk,
            .clearTimeOnPress = reasonId};
}

plat::Date StoredDay(const std::string& text)
{
    const AttTime t = StoredDate(text);
    if (t == -1) return {0, 0, 0};
    const AttCivil c = SplitAttTime(t);
    return {c.year, c.month, c.day};
}

TimeOfDay StoredDateTime(const std::string& text)
{
    AttTime t = 0;
    // No real time of day has -1 in it, so midnight, 0:0:0, stays distinct from a text that does
    // not read.
    if (!TryParseAttDateTime(text.c_str(), t)) return {-1, -1, -1};
    const AttCivil c = SplitAttTime(t);
    return {c.hour, c.minute, c.second};
}

TimeOfDay StoredTimeOfDay(const std::string& text)
{
    int h = 0, m = 0, s = 0;
    // All three numbers must be present and in range: "8:5:0" gives 8, 5, 0, while "08:30" and
    // "24:00:00" give the -1 marks. Text after the seconds is not looked at.
    if (std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &s) != 3 || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return {-1, -1, -1};
    return {h, m, s};
}

std::string TimeText(TimeOfDay t)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return text;
}

std::string CutToChars(const std::string& ansi, size_t chars)
{
    size_t at = 0;
    // A lead byte takes the byte after it along as one character, so cutting a double-byte
    // character followed by "a" to 1 keeps two bytes. A lead byte at the very end counts as a
    // single byte, which keeps at within the text.
    for (size_t n = 0; n < chars && at < ansi.size(); ++n)
        at += IsAnsiLeadByte(static_cast<unsigned char>(ansi[at])) && at + 1 < ansi.size() ? 2 : 1;
    return ansi.substr(0, at);
}

}  // namespace att
