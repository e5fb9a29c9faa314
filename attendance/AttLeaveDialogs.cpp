/*
 * Lays out the single and the batch leave pop-up, turns leave classes into combo texts and turns
 * the entered values back into a leave record. Both dialogs go through LeaveDialog: their
 * constructors choose a layout, prepare the first values and read the current classes. The combo
 * texts and classes_ come from the same vector in the same order, so the chosen index also finds
 * the class. LeaveOf builds a record from a given set of values, and Edited uses it twice, for the
 * opened and the present values, to see what was changed.
 */
#include "attendance/AttLeaveDialogs.h"

#include "attendance/mng/AttAskForLeaveMng.h"
#include "platform/text/Text.h"

namespace att {
namespace {
using ui::FieldKind;

constexpr int IDC_REASON = 9061;
// Used both as the typing limit of the reason field and as the cut in LeaveOf, so the two stay
// equal.
constexpr int kReasonChars = 128;
// The class combos are wider than the other combos: "Compensatory leave(Paid)" fits.
constexpr int kClassComboWidth = 200;

// Captions end where the fields begin and reach as far left as the pop-up allows, so that longer
// texts are not cut.
AttRecordEditorSpec EditorSpec(bool modify)
{
    ui::EditorSpec frame{
        .width = 440,
        .height = 350,
        .title = modify ? LANG_KEY("Modify leave", "PERSONNEL LEAVE") : LANG_KEY("Add leave", "PERSONNEL LEAVE"),
        .titleId = 1104,
        .ok = {255, 300},
        .cancel = {95, 300},
        .close = {410, 15},
        .fields = {AttCaption(1151, LANG_KEY("Personnel name", "PERSONNEL LEAVE"), {0, 60, 100, 30}),
                   {.id = 1159, .kind = FieldKind::Label, .labelRect = {100, 60, 280, 30}},
                   AttCaption(1106, LANG_KEY("Start time", "PERSONNEL LEAVE"), {0, 103, 100, 30}),
                   AttCaption(1158, LANG_KEY("End time", "PERSONNEL LEAVE"), {0, 143, 100, 30}),
                   {.id = 1149,
                    .kind = FieldKind::Combo,
                    .label = LANG_KEY("Leave type", "PERSONNEL LEAVE"),
                    .labelRect = {0, 190, 100, 30},
                    .rect = {105, 185, kClassComboWidth, 29},
                    .prompt = LANG_KEY("Leave type", "PERSONNEL LEAVE")},
                   {.id = IDC_REASON,
                    .label = LANG_KEY("Leave reason", "PERSONNEL LEAVE"),
                    .labelRect = {0, 235, 100, 30},
                    .rect = {105, 230, 265, 29},
                    .maxChars = kReasonChars}}};
    // The date boxes and the time boxes are both given start first, then end. Moment(v, 0, 0) and
    // Moment(v, 1, 1) count on that order. personLabelId and kindComboId repeat ids from the field
    // list above and must change with them.
    return {.editor = AttRecordFrame(std::move(frame), {DateFamily::Stacked, {0.072, 75, 0.38}, {{105, 130}, {105, 170}}},
                             {{210, 98}, {210, 138}}),
            .personLabelId = 1159,
            .kindComboId = 1149,
            .kindRows = 4,
            .noKind = LANG_KEY("Please choose a leave type", "PERSONNEL LEAVE")};
}

AttRecordEditorSpec BatchSpec()
{
    ui::EditorSpec frame{
        .width = 480,
        .height = 527,
        .title = LANG_KEY("Add leave", "PERSONNEL LEAVE"),
        .ok = {280, 490},
        .cancel = {120, 490},
        .close = {450, 15},
        .fields = {AttCaption(1191, LANG_KEY("Department", "PERSONNEL LEAVE"), {0, 60, 105, 29}),
                   {.id = 1041, .kind = FieldKind::Label, .label = LANG_KEY("Choose All / All Not", "PERSONNEL LEAVE"),
                    .labelRect = {330, 65, 90, 29}},
                   AttCaption(1042, LANG_KEY("Start time", "PERSONNEL LEAVE"), {0, 300, 105, 29}),
                   AttCaption(1043, LANG_KEY("End time", "PERSONNEL LEAVE"), {0, 340, 105, 29}),
                   {.id = 1190,
                    .kind = FieldKind::Combo,
                    .label = LANG_KEY("Leave type", "PERSONNEL LEAVE"),
                    .labelRect = {0, 385, 105, 29},
                    .rect = {115, 385, kClassComboWidth, 29},
                    .prompt = LANG_KEY("Leave type", "PERSONNEL LEAVE")},
                   {.id = IDC_REASON,
                    .label = LANG_KEY("Leave reason", "PERSONNEL LEAVE"),
                    .labelRect = {0, 430, 105, 29},
                    .rect = {115, 430, 265, 29},
                    .maxChars = kReasonChars}}};
    // In place of the editor's person label, the batch form has a picker: a department combo and a
    // list in which persons are checked. The list ends at y 280 (100 + 180), above the first time
    // row at 300.
    return {.editor = AttRecordFrame(std::move(frame), {DateFamily::Stacked, {0.085, 75, 0.625}, {{114, 330}, {114, 370}}},
                             {{210, 300}, {210, 340}}),
            .kindComboId = 1190,
            .kindRows = 4,
            .noKind = LANG_KEY("Please choose a leave type", "PERSONNEL LEAVE"),
            .picker = PersonPickerSpec{.departmentComboId = 1189,
                                       .departmentAt = {115, 60},
                                       .departmentFace = LANG_KEY("Dept", "PERSONNEL LEAVE"),
                                       .allText = LANG_KEY("All", "PERSONNEL LEAVE"),
                                       .listId = 1110,
                                       .listRect = {25, 100, 420, 180},
                                       .toggleAt = {427, 71},
                                       .noPerson = LANG_KEY("Please choose a personnel", "PERSONNEL LEAVE")}};
}

// A new leave's first values: the dates given, 00:00:00 to 23:00:00, no reason.
AttRecordValues NewLeave(int sy, int sm, int sd, int ey, int em, int ed, std::vector<_stAttUser> persons = {})
{
    AttRecordValues v;
    v.dates[0] = {sy, sm, sd};
    v.dates[1] = {ey, em, ed};
    v.times = {{0, 0, 0}, {23, 0, 0}};
    v.persons = std::move(persons);
    return v;
}

AttRecordValues WithClasses(AttRecordValues v, const std::vector<_stAttLeaveClass>& classes, const std::string& lateUid)
{
    // kind starts at 0 and moves only when a UID matches. With three classes and the third one's
    // UID in lateUid it becomes 2; with an empty lateUid, or one that no class has, the first
    // class stays current. An empty class list also leaves 0, which is why LeaveOf and LeaveClass
    // check the index against the size.
    v.kinds.clear();
    v.kind = 0;
    for (size_t i = 0; i < classes.size(); ++i) {
        v.kinds.push_back(LeaveClassText(classes[i]));
        if (!lateUid.empty() && classes[i].UID == lateUid) v.kind = static_cast<int>(i);
    }
    return v;
}

std::vector<_stAttLeaveClass> CurrentClasses()
{
    // The classes are read when a pop-up is constructed, and it works on that copy from then on; a
    // class added meanwhile is not offered.
    std::vector<_stAttLeaveClass> classes;
    CAttAskForLeaveMng::GetInstance()->GetLeaveClasses(classes);
    return classes;
}
}  // namespace

std::string LeaveClassName(const _stAttLeaveClass& c)
{
    // The shipped classes are stored under their Simplified Chinese names.
    static const struct {
        const char* stored;
        LangKey key;
    } kShipped[] = {{"调休", LANG_KEY("Compensatory leave", "COMMON")}, {"事假", LANG_KEY("Leave", "COMMON")},
                    {"病假", LANG_KEY("Sick", "COMMON")},               {"外出", LANG_KEY("Out", "COMMON")},
                    {"出差", LANG_KEY("Business", "COMMON")},           {"婚假", LANG_KEY("Wedding leave", "COMMON")},
                    {"年假", LANG_KEY("Annual leave", "COMMON")},       {"丧假", LANG_KEY("Funeral leave", "COMMON")},
                    {"陪产假", LANG_KEY("Paternity leave", "COMMON")},  {"其他有薪假", LANG_KEY("Other paid", "COMMON")},
                    {"其他无薪假", LANG_KEY("Other unpaid", "COMMON")}};
    // In Chinese the stored name is already the right text, so the table is skipped. The literals
    // go through ToAnsi because they are compared with stored names, and the whole name must
    // match: a class stored as 病假 gets the text of "Sick", while a longer name containing it stays
    // as it is.
    if (CLanguage::GetInstance()->GetLanguageType() != LANGUAGE_CHINESE)
        for (const auto& s : kShipped)
            if (c.name == ToAnsi(s.stored)) {
                // A key without a text in the chosen language ends the search and falls back to
                // the stored name, so the combo does not get an empty name from a missing
                // translation.
                if (std::string text = GetLangText(s.key); !text.empty()) return text;
                break;
            }
    return c.name;
}

std::string LeaveClassText(const _stAttLeaveClass& c)
{
    // The suffix follows the unpaid flag and not the name: 其他有薪假 with the flag set would still be
    // shown as unpaid.
    const LangKey paid = c.unpaid ? LANG_KEY("Unpaid", "PERSONNEL LEAVE") : LANG_KEY("Paid", "PERSONNEL LEAVE");
    return LeaveClassName(c) + "(" + GetLangText(paid) + ")";
}

// The base class is initialized before classes_, so WithClasses still reads the full vector and
// the move empties it afterwards. Moving it any earlier would leave the combo without entries.
LeaveDialog::LeaveDialog(const AttRecordEditorSpec& spec, AttRecordValues values, std::vector<_stAttLeaveClass> classes,
                         const std::string& lateUid)
    : AttRecordEditor(spec, WithClasses(std::move(values), classes, lateUid)), classes_(std::move(classes))
{
}

_stAttLeaveClass LeaveDialog::LeaveClass() const
{
    // With no valid choice the result is an empty class, so its UID is empty too.
    const int k = KindIndex();
    return k >= 0 && k < static_cast<int>(classes_.size()) ? classes_[k] : _stAttLeaveClass{};
}

_stAttUserSpeday LeaveDialog::LeaveOf(const AttRecordValues& v, const std::string& userUid) const
{
    _stAttUserSpeday l;
    l.USERUID = userUid;
    // The values come in as a parameter, not from Values(), so that Edited can build the opened
    // state the same way. Start joins date 0 with time 0, and end joins date 1 with time 1.
    l.STARTSPECDAY = FormatAttDateTime(Moment(v, 0, 0));
    l.ENDSPECDAY = FormatAttDateTime(Moment(v, 1, 1));
    l.LATEUID = v.kind >= 0 && v.kind < static_cast<int>(classes_.size()) ? classes_[v.kind].UID : std::string();
    l.YUANYING = CutToChars(v.reason, static_cast<size_t>(kReasonChars));
    return l;
}

_stAttUserSpeday LeaveDialog::Edited(const _stAttUserSpeday& shown) const
{
    // Both states pass through the same formatting and cutting, so only a real change makes them
    // differ. A stored reason of 200 characters is cut to 128 in both, compares equal and stays
    // whole in the result.
    const _stAttUserSpeday opened = LeaveOf(Opened(), shown.USERUID), now = LeaveOf(Values(), shown.USERUID);
    // Starting from the stored record keeps the fields this pop-up does not show.
    _stAttUserSpeday out = shown;
    TakeIfEdited(out.STARTSPECDAY, opened.STARTSPECDAY, now.STARTSPECDAY);
    TakeIfEdited(out.ENDSPECDAY, opened.ENDSPECDAY, now.ENDSPECDAY);
    // If the stored class no longer exists, the pop-up opens on the first one; leaving that choice
    // alone gives equal UIDs here, and the stored UID is kept.
    TakeIfEdited(out.LATEUID, opened.LATEUID, now.LATEUID);
    TakeIfEdited(out.YUANYING, opened.YUANYING, now.YUANYING);
    return out;
}

}  // namespace att

CAttAddLeave::CAttAddLeave(const std::vector<_stAttUser>& persons, int sy, int sm, int sd, int ey, int em, int ed)
    : LeaveDialog(att::EditorSpec(false), att::NewLeave(sy, sm, sd, ey, em, ed, persons), att::CurrentClasses())
{
}

namespace {
// A stored leave's first values: what its texts read as (a date that does not read shows 0000-00-00,
// a time "--:--:--", and OK waits for a valid one).
att::AttRecordValues StoredLeave(const std::vector<_stAttUser>& persons, const _stAttUserSpeday& r)
{
    att::AttRecordValues v;
    v.dates[0] = att::StoredDay(r.STARTSPECDAY);
    v.dates[1] = att::StoredDay(r.ENDSPECDAY);
    // Each stored text is read twice, once for its day and once for its time of day.
    v.times = {att::StoredDateTime(r.STARTSPECDAY), att::StoredDateTime(r.ENDSPECDAY)};
    v.reason = r.YUANYING;
    v.persons = persons;
    return v;
}
}  // namespace

// The record's LATEUID picks the current class. The pop-up does not keep the record itself, so
// Edited must be given it again after OK.
CAttAddLeave::CAttAddLeave(const std::vector<_stAttUser>& persons, _stAttUserSpeday record)
    : LeaveDialog(att::EditorSpec(true), StoredLeave(persons, record), att::CurrentClasses(), record.LATEUID),
      modify_(true)
{
}

// No persons are passed, since they are checked in the list; Leave then gives the record for one
// person's UID at a time.
CAttBatchAddLeaveDlg::CAttBatchAddLeaveDlg(int sy, int sm, int sd, int ey, int em, int ed)
    : LeaveDialog(att::BatchSpec(), att::NewLeave(sy, sm, sd, ey, em, ed), att::CurrentClasses())
{
}
