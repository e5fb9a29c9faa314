/*
 * Builds the two replenishment pop-ups from plain data and turns what was entered into a punch and
 * its replenishment row. A spec function gives each dialog its layout, NewSupplement its first
 * values, and CurrentTypes the list of types. SupplementDialog keeps that list beside the combo
 * filled from it, so a combo index leads back to a type id by position. Both dialogs share this
 * path and differ in where the persons come from: one is given by the caller, the others are
 * checked in a picker.
 */
#include "attendance/AttSupplementDialogs.h"

#include <ctime>

#include "attendance/db/AttDepartmentMng.h"
#include "attendance/mng/AttSupplementNewMng.h"
#include "platform/text/Text.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ColorEdit.h"

namespace att {
namespace {
using ui::FieldKind;

// IDC_DEPT ties the empty label in EditorSpec to InitEditor, which looks it up by this id to set
// its text.
constexpr int IDC_REASON = 9061, IDC_DEPT = 1086;
// Used both as the reason field's limit and for the cut in Exact, so the two cannot drift apart.
constexpr int kReasonChars = 130;

// The id given here must also be the spec's kindComboId: 1169 in EditorSpec, 1210 in BatchSpec.
ui::EditorField TypeCombo(int id, QRect label, QPoint at)
{
    return {.id = id,
            .kind = FieldKind::Combo,
            .label = LANG_KEY("Type", "PERSONNEL REPLENISHMENT"),
            .labelRect = label,
            .rect = {at.x(), at.y(), 140, 29},
            .prompt = LANG_KEY("Replenishment type", "PERSONNEL REPLENISHMENT")};
}

ui::EditorField Reason(QRect label, QRect at)
{
    return {.id = IDC_REASON,
            .label = LANG_KEY("Reason", "PERSONNEL REPLENISHMENT"),
            .labelRect = label,
            .rect = at,
            .maxChars = kReasonChars};
}

const LangKey kNoType = LANG_KEY("Please choose a replenishment type", "PERSONNEL REPLENISHMENT");

// Captions end where the fields begin and reach as far left as the pop-up allows.
AttRecordEditorSpec EditorSpec()
{
    // The fields hold only the caption for the time; the positions for date and time go to
    // AttRecordFrame separately. Label 1124 has no text here and is named again as personLabelId
    // below.
    ui::EditorSpec frame{
        .width = 450,
        .height = 330,
        .title = LANG_KEY("Add Replenishment", "PERSONNEL REPLENISHMENT"),
        .titleId = 1104,
        .ok = {265, 280},
        .cancel = {105, 280},
        .close = {420, 15},
        .fields = {{.id = IDC_DEPT, .kind = FieldKind::Label, .labelRect = {66, 60, 240, 30}},
                   AttCaption(1089, LANG_KEY("Personnel", "PERSONNEL REPLENISHMENT"), {0, 100, 110, 30}),
                   {.id = 1124, .kind = FieldKind::Label, .labelRect = {114, 100, 280, 30}},
                   TypeCombo(1169, {0, 140, 110, 30}, {120, 135}),
                   AttCaption(1090, LANG_KEY("Time", "PERSONNEL REPLENISHMENT"), {0, 180, 110, 30}),
                   Reason({0, 220, 110, 30}, {120, 215, 260, 29})}};
    // A press on the pop-up leaves the focus where it is.
    return {.editor = AttRecordFrame(std::move(frame), {DateFamily::Stacked, {0.072, 89, 0.645}, {{120, 210}}, 1},
                                     {{220, 175}}, false),
            .personLabelId = 1124,
            .kindComboId = 1169,
            .kindRows = 3,
            .noKind = kNoType};
}

AttRecordEditorSpec BatchSpec()
{
    ui::EditorSpec frame{
        .width = 480,
        .height = 527,
        .title = LANG_KEY("Batch Add Replenishment", "PERSONNEL REPLENISHMENT"),
        .ok = {280, 490},
        .cancel = {120, 490},
        .close = {450, 15},
        .fields = {AttCaption(1191, LANG_KEY("Dept", "PERSONNEL REPLENISHMENT"), {0, 60, 112, 30}),
                   {.id = 1041, .kind = FieldKind::Label, .label = LANG_KEY("All / All Not", "PERSONNEL REPLENISHMENT"),
                    .labelRect = {330, 60, 90, 30}},
                   TypeCombo(1210, {0, 310, 112, 30}, {122, 310}),
                   AttCaption(1028, LANG_KEY("Time", "PERSONNEL REPLENISHMENT"), {0, 363, 112, 30}),
                   Reason({0, 415, 112, 30}, {122, 415, 260, 29})}};
    // No personLabelId is set, as there is no single person to show; the picker with its
    // department combo and list takes that place.
    return {.editor = AttRecordFrame(std::move(frame), {DateFamily::Stacked, {0.072, 89, 0.745}, {{122, 393}}, 1},
                                     {{220, 363}}, false),
            .kindComboId = 1210,
            .kindRows = 3,
            .noKind = kNoType,
            .picker = PersonPickerSpec{.departmentComboId = 1189,
                                       .departmentAt = {122, 60},
                                       .departmentFace = LANG_KEY("Dept", "PERSONNEL REPLENISHMENT"),
                                       .allText = LANG_KEY("All", "PERSONNEL REPLENISHMENT"),
                                       .listId = 1110,
                                       .listRect = {25, 100, 420, 180},
                                       .toggleAt = {427, 65},
                                       .noPerson = LANG_KEY("Please Choose people first", "PERSONNEL REPLENISHMENT")}};
}

// A new replenishment's first values: the date given at 09:00:00, no reason, the first type.
AttRecordValues NewSupplement(int year, int month, int day, std::vector<_stAttUser> persons = {})
{
    // Fills only date 0 and time 0, the pair that SupplementDialog::Moment reads. Persons stay
    // empty unless given, which is how the batch dialog starts.
    AttRecordValues v;
    v.dates[0] = {year, month, day};
    v.times = {{9, 0, 0}};
    v.persons = std::move(persons);
    return v;
}

// Adds one combo text per type, in the order of the list. TypeId depends on this: skipping or
// sorting entries here would make it return another type's id.
AttRecordValues WithTypes(AttRecordValues v, const std::vector<_stAttCheckExactType>& types)
{
    v.kinds.clear();
    for (const auto& t : types) v.kinds.push_back(SupplementTypeText(t));
    v.kind = 0;
    return v;
}

std::vector<_stAttCheckExactType> CurrentTypes()
{
    // Read anew for each dialog, which then works on its own copy while it is open.
    std::vector<_stAttCheckExactType> types;
    CAttSupplementNewMng::GetInstance()->GetSupplementTypes(types);
    return types;
}

std::string NowText()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The tm fields count years from 1900 and months from 0, so tm_year 100 with tm_mon 0 is
    // January 2000; hence the two additions.
    return FormatAttDateTime(MakeAttTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec));
}
}  // namespace

// The literal is converted with ToAnsi because the stored names are compared in that encoding. If
// the language has no text for it, the stored name is returned, so the row is not left blank.
std::string SupplementTypeText(const _stAttCheckExactType& type)
{
    // The shipped type is stored under its Simplified Chinese name.
    if (type.name == ToAnsi("忘记打卡"))
        if (std::string text = GetLangText(LANG_KEY("Forgot to sign", "PERSONNEL REPLENISHMENT")); !text.empty()) return text;
    return type.name;
}

// The base is constructed before the member, so WithTypes reads the list before it is moved into
// types_. Both therefore hold the same types in the same order.
SupplementDialog::SupplementDialog(const AttRecordEditorSpec& spec, AttRecordValues values,
                                   std::vector<_stAttCheckExactType> types)
    : AttRecordEditor(spec, WithTypes(std::move(values), types)), types_(std::move(types))
{
}

int SupplementDialog::TypeId() const
{
    // With three types, index 2 gives types_[2].id, while -1 or 3 gives -1. The check also covers
    // an empty list, for which WithTypes still sets kind 0.
    const int k = KindIndex();
    return k >= 0 && k < static_cast<int>(types_.size()) ? types_[k].id : -1;
}

_stAttPunch SupplementDialog::Punch(const std::string& userId) const
{
    // An empty userId is allowed: the batch path asks for one punch that way and fills in each
    // person's id later.
    return {0, userId, FormatAttDateTime(Moment())};
}

_stAttCheckExact SupplementDialog::Exact() const
{
    // The operation time is taken when this is called, not when the dialog opened, so two calls
    // may give different times.
    return {0, NowText(), CutToChars(Reason(), kReasonChars), TypeId()};
}

}  // namespace att

CAttAddSuppmentNewDlg::CAttAddSuppmentNewDlg(const _stAttUser& person, int year, int month, int day)
    : SupplementDialog(att::EditorSpec(), att::NewSupplement(year, month, day, {person}), att::CurrentTypes())
{
}

void CAttAddSuppmentNewDlg::InitEditor()
{
    // The base set-up comes first, since the label changed below belongs to the fields of the
    // spec.
    SupplementDialog::InitEditor();
    // "Dept:   " and the person's department (nothing after the blanks when it is not cached).
    _stAttDepartment dept;
    const std::vector<_stAttUser>& persons = Values().persons;
    // The empty test must stay first, as it guards persons[0]. The name is cleared on failure so
    // that nothing a failed lookup may have left in dept is shown.
    if (persons.empty() || !CAttDepartmentMng::GetInstance()->FindDepartmentOfUser(persons[0].USERID.c_str(), dept))
        dept.DEPTNAME.clear();
    CColorStatic* label = FieldLabel(att::IDC_DEPT);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setText(AnsiToQString(GetLangText(LANG_KEY("Dept", "PERSONNEL REPLENISHMENT")) + ":   " + dept.DEPTNAME));
}

namespace {
att::AttRecordValues BatchValues()
{
    // Only the date part is used; the time of day in g_AttStartDate is dropped in favour of
    // NewSupplement's 09:00:00.
    const AttCivil d = SplitAttTime(g_AttStartDate);
    return att::NewSupplement(d.year, d.month, d.day);
}
}  // namespace

CAttBatchAddSuppDlg::CAttBatchAddSuppDlg() : SupplementDialog(att::BatchSpec(), BatchValues(), att::CurrentTypes()) {}
