/*
 * Shows the attendance rules as a form whose items are declared in RulesSpec, bound to members in
 * InitPage and placed by OnSize. Reading runs from the database through m_stored into ShowSetting,
 * which fills the members and then the controls. Saving runs the other way: FormSetting builds a
 * record from the members, and it goes to WriteSetting with the record shown and its stamp. Lock
 * switches the page between reading and editing; InitPage and a successful save both leave it
 * locked. The item ids tie the tables, the spec and the bindings together, so these must agree.
 */
#include "attendance/AttRuleMngDlg.h"

#include <QPainter>

#include "attendance/db/VXAttendanceDB.h"
#include "attendance/kit/AttShell.h"
#include "platform/win/Fonts.h"
#include "ui/MessageBoxes.h"
#include "ui/PageParts.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

using ui::FormItem;
using ui::FormKind;

namespace {
constexpr int kRulesBackground = 611;
constexpr uint32_t kMaxMinutes = 1440;
constexpr int kRowY[] = {0, 40, 126, 169, 212, 255};  // below Y: late, early, no check-in, no check-out, once late, once early

// Where an item of a rule row stands: its x beyond X and its width, in the Chinese and the English layout.
struct Place {
    // The row indexes kRowY. The widths count only for labels: edits and combos are just moved and
    // keep the 140 pixels of their spec.
    int id, row;
    int cnX, cnW, enX, enW;
};
// 1179 and 1180 are IDC_NO_IN_TAIL and IDC_NO_OUT_TAIL, which ShowMinutes shows and hides together
// with the minutes fields before them.
const Place kPlaces[] = {
    {1086, 0, 0, 135, 0, 225},       {CAttRuleMngDlg::IDC_LATE, 0, 145, 140, 235, 140},   {1089, 0, 295, 236, 385, 236},
    {1090, 1, 0, 135, 0, 225},       {CAttRuleMngDlg::IDC_EARLY, 1, 145, 140, 235, 140},  {1091, 1, 295, 236, 385, 350},
    {1170, 2, 21, 175, 21, 399},     {CAttRuleMngDlg::IDC_NO_IN_MODE, 2, 206, 140, 430, 140},
    {CAttRuleMngDlg::IDC_NO_IN_MINUTES, 2, 366, 140, 580, 140},      {1179, 2, 511, 175, 730, 60},
    {1171, 3, 21, 175, 21, 399},     {CAttRuleMngDlg::IDC_NO_OUT_MODE, 3, 206, 140, 430, 140},
    {CAttRuleMngDlg::IDC_NO_OUT_MINUTES, 3, 366, 140, 580, 140},     {1180, 3, 511, 175, 730, 60},
    {1172, 4, 21, 109, 21, 230},     {CAttRuleMngDlg::IDC_ONCE_LATE, 4, 140, 140, 261, 140},  {1173, 4, 286, 175, 411, 175},
    {1174, 5, 21, 109, 21, 230},     {CAttRuleMngDlg::IDC_ONCE_EARLY, 5, 140, 140, 261, 140}, {1175, 5, 286, 175, 411, 175},
};
// The switches beside their rows (x = X).
const int kSwitches[] = {CAttRuleMngDlg::IDC_NO_IN_ON, CAttRuleMngDlg::IDC_NO_OUT_ON, CAttRuleMngDlg::IDC_ONCE_LATE_ON,
                         CAttRuleMngDlg::IDC_ONCE_EARLY_ON};
// What Lock enables and disables. An input left out of this table would not follow the lock.
const int kInputs[] = {CAttRuleMngDlg::IDC_LATE,      CAttRuleMngDlg::IDC_EARLY,          CAttRuleMngDlg::IDC_NO_IN_MINUTES,
                       CAttRuleMngDlg::IDC_NO_OUT_MINUTES, CAttRuleMngDlg::IDC_ONCE_LATE, CAttRuleMngDlg::IDC_ONCE_EARLY,
                       CAttRuleMngDlg::IDC_NO_IN_MODE, CAttRuleMngDlg::IDC_NO_OUT_MODE,     CAttRuleMngDlg::IDC_NO_IN_ON,
                       CAttRuleMngDlg::IDC_NO_OUT_ON,  CAttRuleMngDlg::IDC_ONCE_LATE_ON,   CAttRuleMngDlg::IDC_ONCE_EARLY_ON};

// The rectangles carry sizes only: the items stand at 0, 0 until OnSize places them.
ui::FormSpec RulesSpec()
{
    ui::FormSpec s{.labelText = {65, 173, 236}, .background = {19, 60, 91}, .fieldFrame = {50, 147, 203}, .fieldFill = {5, 62, 92}};
    auto label = [&s](int id, LangKey key) { s.items.push_back({.id = id, .rect = {0, 0, 100, 29}, .text = key}); };
    // FormSetting relies on this filter and ceiling, as it does no range check of its own.
    auto minutes = [&s](int id) {
        s.items.push_back({.id = id, .kind = FormKind::Edit, .rect = {0, 0, 140, 29}, .filter = ui::TextFilter::Digits,
                           .ceiling = kMaxMinutes});
    };
    // The position in the list is the stored mode: 0 for "Late", 1 for "Absence". ShowPunchRule
    // picks the item by that number, so the two cannot change places.
    auto modes = [&s](int id) {
        s.items.push_back({.id = id, .kind = FormKind::Combo, .rect = {0, 0, 140, 29},
                           .items = {LANG_KEY("Late", "ATTENDANCE RULES"), LANG_KEY("Absence", "ATTENDANCE RULES")},
                           .listHeight = 40, .style = 3});
    };
    label(1086, LANG_KEY("Late: Overtime after work", "ATTENDANCE RULES"));
    minutes(CAttRuleMngDlg::IDC_LATE);
    label(1089, LANG_KEY("Minute check-in as late", "ATTENDANCE RULES"));
    label(1090, LANG_KEY("Early leave: early before work", "ATTENDANCE RULES"));
    minutes(CAttRuleMngDlg::IDC_EARLY);
    label(1091, LANG_KEY("Minute check-out is recorded as early leave", "ATTENDANCE RULES"));
    label(1170, LANG_KEY("Recorded at work when there is no check-in record", "ATTENDANCE RULES"));
    modes(CAttRuleMngDlg::IDC_NO_IN_MODE);
    minutes(CAttRuleMngDlg::IDC_NO_IN_MINUTES);
    label(1179, LANG_KEY("Minutes", "ATTENDANCE RULES"));
    label(1171, LANG_KEY("Recorded at work when there is no check-out record", "ATTENDANCE RULES"));
    modes(CAttRuleMngDlg::IDC_NO_OUT_MODE);
    minutes(CAttRuleMngDlg::IDC_NO_OUT_MINUTES);
    label(1180, LANG_KEY("Minutes", "ATTENDANCE RULES"));
    label(1172, LANG_KEY("One late arrival is greater than", "ATTENDANCE RULES"));
    minutes(CAttRuleMngDlg::IDC_ONCE_LATE);
    label(1173, LANG_KEY("Absent from minutes", "ATTENDANCE RULES"));
    label(1174, LANG_KEY("One early leave is greater than", "ATTENDANCE RULES"));
    minutes(CAttRuleMngDlg::IDC_ONCE_EARLY);
    label(1175, LANG_KEY("Absent from minutes", "ATTENDANCE RULES"));
    label(CAttRuleMngDlg::IDC_REMINDER,
          LANG_KEY("Reminder: Click the 'Edit Rule' button to edit the rule. Save the rule after editing", "ATTENDANCE RULES"));
    for (int id : kSwitches) s.items.push_back({.id = id, .kind = FormKind::Check});
    s.items.push_back({.id = CAttRuleMngDlg::IDC_SAVE, .kind = FormKind::Button, .text = LANG_KEY("Save rule", "ATTENDANCE RULES"), .picture = 630});
    s.items.push_back({.id = CAttRuleMngDlg::IDC_EDIT, .kind = FormKind::Button, .text = LANG_KEY("Edit rules", "ATTENDANCE RULES")});
    s.items.push_back({.id = CAttRuleMngDlg::IDC_REFRESH, .kind = FormKind::Button, .text = LANG_KEY("Refresh data", "ATTENDANCE RULES")});
    return s;
}

std::string Number(int v) { return std::to_string(v); }
}  // namespace

// The callbacks capture this while the text and rule members, declared after m_stored, are not yet
// constructed, so nothing may call show or collect before the constructor has ended.
CAttRuleMngDlg::CAttRuleMngDlg()
    : FormPage(RulesSpec()),
      m_stored({.read = [](_stAttSetting& out,
                           std::string& stamp) { return CVXAttendanceDB::GetInstance()->ReadSetting(out, stamp); },
                .show = [this](const _stAttSetting& s) { ShowSetting(s); },
                .collect = [this] { return FormSetting(); },
                .write = [](const _stAttSetting& edited, const _stAttSetting& shown, const std::string& stamp) {
                    return CVXAttendanceDB::GetInstance()->WriteSetting(edited, shown, stamp);
                }})
{
}

// The members are bound before EditsStored, since ShowSetting fills only members and counts on
// ShowForm to carry them to the controls. The bound addresses belong to the page itself and live
// as long as it does.
void CAttRuleMngDlg::InitPage()
{
    if (auto* reminder = Ctrl<CColorStatic>(IDC_REMINDER)) {
        reminder->setFont(plat::MakeFont("Arial", -20, 700));
        reminder->SetColors(Qt::white, QColor(5, 62, 92));
    }
    BindText(IDC_LATE, &m_late);
    BindText(IDC_EARLY, &m_early);
    BindText(IDC_NO_IN_MINUTES, &m_noIn.minutes);
    BindText(IDC_NO_OUT_MINUTES, &m_noOut.minutes);
    BindText(IDC_ONCE_LATE, &m_onceLate);
    BindText(IDC_ONCE_EARLY, &m_onceEarly);
    BindChoice(IDC_NO_IN_MODE, &m_noIn.mode);
    BindChoice(IDC_NO_OUT_MODE, &m_noOut.mode);
    BindSwitch(IDC_NO_IN_ON, &m_noIn.on);
    BindSwitch(IDC_NO_OUT_ON, &m_noOut.on);
    BindSwitch(IDC_ONCE_LATE_ON, &m_onceLateOn);
    BindSwitch(IDC_ONCE_EARLY_ON, &m_onceEarlyOn);
    EditsStored(&m_stored);  // read as the page is shown
    Lock(true);
    // OnSize ignores a resize that comes before initialisation, so the size the page already has
    // is laid out from here.
    if (width() > 0 && height() > 0) OnSize(width(), height());
}

void CAttRuleMngDlg::OnSize(int w, int h)
{
    if (!IsInitialised()) return;
    // For a page of 1900 by 900, X is 214.7 - 24 cut to 190 and Y is 125.1 cut to 125. The
    // IDC_LATE field then stands at x 335 in the Chinese layout and 425 in the English one.
    const int X = plat::Trunc(0.113 * w - 24), Y = plat::Trunc(0.139 * h);
    const int language = CLanguage::GetInstance()->GetLanguageType();
    const bool chinese = language == 1 || language == 2;  // every other language reads the English file
    for (const Place& p : kPlaces)
        if (QWidget* c = Control(p.id)) {
            const int x = X + (chinese ? p.cnX : p.enX), y = Y + kRowY[p.row];
            if (qobject_cast<CColorStatic*>(c)) c->setGeometry(x, y, chinese ? p.cnW : p.enW, 29);
            else c->move(x, y);
        }
    // Rows 2 to 5 of kRowY lie 43 apart from 126 on, so each box stands 6 pixels below the top of
    // its row: box 1 at Y + 175, row 3 at Y + 169. A change to those rows has to be made here too.
    for (int i = 0; i < 4; ++i)
        if (QWidget* box = Control(kSwitches[i])) box->move(X, Y + 132 + 43 * i);
    if (QWidget* reminder = Control(IDC_REMINDER))
        reminder->setGeometry(plat::Trunc(0.07 * w), plat::Trunc(0.85 * h + 15), chinese ? 750 : 800, 30);
    // The buttons follow each other in steps of 100 pixels in the order of the array: at 1900 by
    // 900 they stand at x 134, 234 and 334, with y 48.
    const int bx = plat::Trunc(0.071 * w), by = plat::Trunc(0.086 * h - 29);
    const int buttons[] = {IDC_REFRESH, IDC_EDIT, IDC_SAVE};
    for (int i = 0; i < 3; ++i)
        if (auto* b = Ctrl<CMyButton>(buttons[i])) b->MoveTo(bx + 100 * i, by);
}

void CAttRuleMngDlg::PaintPage(QPainter& p)
{
    ui::PaintPageBackground(p, *this, kRulesBackground, Qt::white);
}

// Fills members only; ShowSetting brings them to the controls afterwards.
void CAttRuleMngDlg::ShowPunchRule(PunchRule& rule, int on, int mode, int minutes)
{
    // Only a stored 1 counts as on. Any other number shows the rule as off, and FormSetting then
    // gives 0 for it.
    rule.on = on == 1;
    if (!rule.on) {
        rule.mode.FillIndex(-1, -1);  // no item shown (switched on as it is: no mode); the minutes field shows, empty
        rule.minutes.clear();
        return;
    }
    // "Late" and "Absence" are modes 0 and 1; another stored mode (acting as an absence) shows no item.
    rule.mode.FillIndex(mode == 0 || mode == 1 ? mode : -1, mode);
    rule.minutes = Number(minutes);  // also behind "Absence", so an untouched save keeps it
}

// Sets all bound members before ShowForm, then settles whether the minutes are visible, which
// ShowMinutes decides from m_noIn and m_noOut.
void CAttRuleMngDlg::ShowSetting(const _stAttSetting& s)
{
    m_setting = s;
    m_late = Number(s.lateGrace);
    m_early = Number(s.earlyGrace);
    ShowPunchRule(m_noIn, s.noSignInOn, s.noSignInMode, s.noSignInMinutes);
    ShowPunchRule(m_noOut, s.noSignOutOn, s.noSignOutMode, s.noSignOutMinutes);
    m_onceLateOn = s.onceLateAbsentOn == 1;
    // A rule that is off shows an empty field, not the number stored with it.
    m_onceLate = m_onceLateOn ? Number(s.onceLateAbsentMinutes) : std::string();
    m_onceEarlyOn = s.onceEarlyAbsentOn == 1;
    m_onceEarly = m_onceEarlyOn ? Number(s.onceEarlyAbsentMinutes) : std::string();
    ShowForm();
    ShowMinutes(IDC_NO_IN_MODE);
    ShowMinutes(IDC_NO_OUT_MODE);
}

// Starts from a zeroed record, so a rule that is off comes back with switch, mode and minutes 0,
// whatever its fields hold. The two grace values have no switch and are taken in any case.
_stAttSetting CAttRuleMngDlg::FormSetting() const
{
    _stAttSetting s{};
    s.lateGrace = att::LeadingInt(m_late);
    s.earlyGrace = att::LeadingInt(m_early);
    // The mode goes back as the Choice holds it: a stored mode 2, shown with no item, is returned
    // as 2 until the operator picks another.
    if (m_noIn.on) s.noSignInOn = 1, s.noSignInMode = m_noIn.mode.Value(0), s.noSignInMinutes = att::LeadingInt(m_noIn.minutes);
    if (m_noOut.on) s.noSignOutOn = 1, s.noSignOutMode = m_noOut.mode.Value(0), s.noSignOutMinutes = att::LeadingInt(m_noOut.minutes);
    if (m_onceLateOn) s.onceLateAbsentOn = 1, s.onceLateAbsentMinutes = att::LeadingInt(m_onceLate);
    if (m_onceEarlyOn) s.onceEarlyAbsentOn = 1, s.onceEarlyAbsentMinutes = att::LeadingInt(m_onceEarly);
    return s;
}

// A missing-punch rule's minutes (and their tail) show, as the rule is shown or its mode picked, while
// its mode is "Late" or the rule is off; a rule stored on with no mode counts like an absence and shows
// none. Switching the rule on or off leaves them as they are: they show, empty, until a mode is picked.
void CAttRuleMngDlg::ShowMinutes(int modeId)
{
    // Any id but IDC_NO_IN_MODE is taken for the check-out rule, so callers must pass one of the
    // two mode ids.
    const PunchRule& rule = modeId == IDC_NO_IN_MODE ? m_noIn : m_noOut;
    // With the rule on, mode 0 shows the minutes, while 1, -1 and other numbers hide them.
    const bool shown = !rule.on || rule.mode.Value(0) == 0;
    ShowItem(modeId == IDC_NO_IN_MODE ? IDC_NO_IN_MINUTES : IDC_NO_OUT_MINUTES, shown);
    ShowItem(modeId == IDC_NO_IN_MODE ? IDC_NO_IN_TAIL : IDC_NO_OUT_TAIL, shown);
}

// The bound Choice must already hold the new pick, because ShowMinutes reads the member and not
// the index passed here.
void CAttRuleMngDlg::OnPicked(int id, int)
{
    if (id == IDC_NO_IN_MODE || id == IDC_NO_OUT_MODE) ShowMinutes(id);
}

void CAttRuleMngDlg::OnButton(int id)
{
    if (id == IDC_EDIT) OnEditRules();
    else if (id == IDC_REFRESH) OnRefresh();
    else if (id == IDC_SAVE) OnSaveRules();
}

// Edit is switched opposite to the inputs and Save, so only one of the two buttons can be pressed
// at a time. Refresh is left out on purpose of this switch and keeps its state.
void CAttRuleMngDlg::Lock(bool locked)
{
    m_editing = !locked;
    for (int id : kInputs) EnableItem(id, !locked);
    if (auto* save = Ctrl<CMyButton>(IDC_SAVE)) {
        save->setEnabled(!locked);
        save->SetGrayed(locked);
    }
    if (auto* edit = Ctrl<CMyButton>(IDC_EDIT)) {
        edit->setEnabled(locked);
        edit->SetGrayed(!locked);
    }
}

// Reads nothing anew: the edit starts from the rules on the page, and the save is checked against
// the record and stamp they came with.
void CAttRuleMngDlg::OnEditRules()
{
    Lock(false);
}

// The lock is not touched, so a successful refresh during an edit replaces the typed values and
// leaves the page editable.
void CAttRuleMngDlg::OnRefresh()
{
    ShowStored();  // a failed read leaves the rules shown as they were, with what they were read from
}

// Locks only after a write that succeeded; with any other answer the method returns with the lock
// unchanged, so the operator can go on editing. The database's error text is shown here for a
// failed write alone.
void CAttRuleMngDlg::OnSaveRules()
{
    const store::AsReadAnswer saved = SaveStored();  // changed or deleted elsewhere: told, still editable
    if (saved.kind == store::AsReadAnswer::kFailed) ShowTextBox(this, CVXAttendanceDB::GetLastErrorText());
    if (!saved.Ok()) return;
    Lock(true);
    ShowTipBox(this, LANG_KEY("Save successfully", "ATTENDANCE RULES"));
}
