/*
 * Lays out the single and the batch overtime pop-up and converts between entered values and
 * overtime records. What ties the parts together is the order of the times vector: 0 and 1 are the
 * overtime's start and end, 2 and 3 those of the first break, 4 and 5 of the second, 6 and 7 of
 * the third. The time box positions, NewOvertime, StoredOvertime and OvertimeOf all depend on it.
 * A record has room for five breaks, of which the first three can be edited.
 */
#include "attendance/AttOvertimeDialogs.h"

#include "attendance/db/AttDepartmentMng.h"

namespace att {
namespace {
using ui::FieldKind;

constexpr int IDC_REASON = 9061;
// Serves as the typing limit in Reason and as the cut in OvertimeOf.
constexpr int kReasonChars = 131;

ui::EditorField Caption(int id, LangKey text, int y)
{
    // Captions end where the fields begin and reach as far left as the pop-up allows.
    return AttCaption(id, text, {0, y, 130, 30});
}

const LangKey kStart = LANG_KEY("Start time", "PERSONNEL OVERTIME"), kEnd = LANG_KEY("End time", "PERSONNEL OVERTIME");

// The captions of break k (0-based): its name at y, its times' 30 and 67 (later breaks 69) pixels lower.
void BreakCaptions(std::vector<ui::EditorField>& fields, int k, int y)
{
    static const LangKey names[3] = {LANG_KEY("Break time 1", "PERSONNEL OVERTIME"),
                                     LANG_KEY("Break time 2", "PERSONNEL OVERTIME"),
                                     LANG_KEY("Break time 3", "PERSONNEL OVERTIME")};
    // Each break uses three ids in a row: 1108 to 1110 for k = 0, 1111 to 1113 for k = 1 and 1114
    // to 1116 for k = 2. names has three entries, so k must stay below 3.
    fields.push_back(Caption(1108 + 3 * k, names[k], y));
    fields.push_back(Caption(1109 + 3 * k, kStart, y + 30));
    fields.push_back(Caption(1110 + 3 * k, kEnd, y + (k == 0 ? 67 : 69)));
}

ui::EditorField Reason(QRect at)
{
    // The caption stands 5 lower than the top of its field: a field at y 180 has its caption at
    // 185.
    return {.id = IDC_REASON,
            .label = LANG_KEY("Overtime Reason", "PERSONNEL OVERTIME"),
            .labelRect = {0, at.y() + 5, 130, 30},
            .rect = at,
            .maxChars = kReasonChars};
}

AttRecordEditorSpec EditorSpec(bool modify)
{
    std::vector<ui::EditorField> fields = {
        Caption(1135, LANG_KEY("Personnel name", "PERSONNEL OVERTIME"), 60),
        {.id = 1207, .kind = FieldKind::Label, .labelRect = {130, 60, 280, 30}},
        Caption(1086, kStart, 103),
        Caption(1124, kEnd, 143),
        Reason({138, 180, 265, 29}),
    };
    // Gives captions at y 225, 255 and 292; the next break, starting at 325, has them at 325, 355
    // and 394.
    BreakCaptions(fields, 0, 225);
    BreakCaptions(fields, 1, 325);
    BreakCaptions(fields, 2, 427);
    ui::EditorSpec frame{
        .width = 480,
        .height = 627,
        .title = modify ? LANG_KEY("Modify Overtime", "PERSONNEL OVERTIME") : LANG_KEY("Add Overtime", "PERSONNEL OVERTIME"),
        .ok = {280, 580},
        .cancel = {120, 580},
        .close = {450, 15},
        .fields = std::move(fields)};
    // Eight time boxes: two for the overtime, then a start and an end for each of the three
    // breaks, in the order of the times vector.
    return {.editor = AttRecordFrame(std::move(frame), {DateFamily::Stacked, {0.072, 105, 0.203}, {{138, 130}, {138, 170}}},
                                     {{240, 98}, {240, 138}, {137, 248}, {137, 288}, {137, 348}, {137, 388}, {137, 448}, {137, 488}}),
            .personLabelId = 1207,
            .breaks = {{9022, {140, 225}}, {9023, {140, 325}}, {9024, {140, 425}}}};
}

// The editor 200 pixels lower, under the persons' list, without the third break.
AttRecordEditorSpec BatchSpec()
{
    std::vector<ui::EditorField> fields = {
        AttCaption(1135, LANG_KEY("Department", "PERSONNEL LEAVE"), {0, 60, 105, 30}),
        {.id = 1208, .kind = FieldKind::Label, .label = LANG_KEY("Choose All / All Not", "PERSONNEL LEAVE"),
         .labelRect = {330, 60, 90, 30}},
        Caption(1106, kStart, 303),
        Caption(1158, kEnd, 343),
        Reason({138, 380, 265, 29}),
    };
    BreakCaptions(fields, 0, 425);
    BreakCaptions(fields, 1, 525);
    ui::EditorSpec frame{.width = 480,
                         .height = 697,
                         .title = LANG_KEY("Add Overtime", "PERSONNEL OVERTIME"),
                         .ok = {280, 650},
                         .cancel = {120, 650},
                         .close = {450, 15},
                         .fields = std::move(fields)};
    // Six time boxes here, against eight in the editor. The third break stays in the list, marked
    // false, which keeps the entries in step with the three break flags of NewOvertime.
    return {.editor = AttRecordFrame(std::move(frame), {DateFamily::Stacked, {0, 139, 0, 327}, {{138, 330}, {138, 370}}},
                                     {{240, 298}, {240, 338}, {137, 448}, {137, 488}, {137, 548}, {137, 588}}),
            .breaks = {{9022, {140, 425}}, {9023, {140, 525}}, {9024, {140, 625}, false}},
            .picker = PersonPickerSpec{.departmentComboId = 1189,
                                       .departmentAt = {115, 60},
                                       .departmentFace = LANG_KEY("Dept", "PERSONNEL LEAVE"),
                                       .allText = LANG_KEY("All", "PERSONNEL LEAVE"),
                                       .listId = 1209,
                                       .listRect = {25, 100, 420, 180},
                                       .toggleAt = {427, 65},
                                       .noPerson = LANG_KEY("Please choose a personnel", "PERSONNEL LEAVE")}};
}

// A new overtime's first values: the dates given, every start 00:00:00 and every end 23:00:00.
AttRecordValues NewOvertime(int sy, int sm, int sd, int ey, int em, int ed, std::vector<_stAttUser> persons = {})
{
    AttRecordValues v;
    v.dates[0] = {sy, sm, sd};
    v.dates[1] = {ey, em, ed};
    // Four start and end pairs, the overtime and three breaks, make the eight entries that
    // OvertimeOf indexes.
    for (int i = 0; i < 4; ++i) v.times.insert(v.times.end(), {{0, 0, 0}, {23, 0, 0}});
    v.breaks = {false, false, false};
    v.persons = std::move(persons);
    return v;
}

// A stored overtime's first values: what its texts read as (a time that does not read shows
// "--:--:--", and OK waits for a valid one); breaks 4 and 5 are not shown.
AttRecordValues StoredOvertime(const _stAttUserOvertime& r)
{
    AttRecordValues v;
    v.dates[0] = StoredDay(r.STARTTIME);
    v.dates[1] = StoredDay(r.ENDTIME);
    v.times = {StoredDateTime(r.STARTTIME), StoredDateTime(r.ENDTIME)};
    for (int i = 0; i < 3; ++i) {
        v.times.push_back(StoredTimeOfDay(r.SLEEPTIME_START[i]));
        v.times.push_back(StoredTimeOfDay(r.SLEEPTIME_END[i]));
        // A stored value other than 1 opens the break as unused.
        v.breaks.push_back(r.USED_SLEEPTIME[i] == 1);
    }
    v.reason = r.YUANYING;
    _stAttUser person;
    // If the person is not found, persons stays empty. The record still keeps its owner, because
    // Edited takes USERUID from the stored record.
    if (CAttDepartmentMng::GetInstance()->FindUserByUid(r.USERUID.c_str(), person)) v.persons = {person};
    return v;
}
}  // namespace

_stAttUserOvertime OvertimeDialog::OvertimeOf(const AttRecordValues& v, const std::string& userUid)
{
    _stAttUserOvertime o;
    o.USERUID = userUid;
    o.STARTTIME = FormatAttDateTime(Moment(v, 0, 0));
    o.ENDTIME = FormatAttDateTime(Moment(v, 1, 1));
    o.YUANYING = CutToChars(v.reason, kReasonChars);
    // The minutes are not worked out here, and Edited does not carry this 0 into a stored record.
    o.WORKMINS = 0;
    for (size_t i = 0; i < 3; ++i) {
        o.USED_SLEEPTIME[i] = i < v.breaks.size() && v.breaks[i] ? 1 : 0;
        // Break i has its start at 2 + 2 * i and its end one place later, so i = 2 uses places 6
        // and 7. A vector too short for that gives an empty text instead of a read past its end.
        o.SLEEPTIME_START[i] = 2 + 2 * i < v.times.size() ? TimeText(v.times[2 + 2 * i]) : std::string();
        o.SLEEPTIME_END[i] = 3 + 2 * i < v.times.size() ? TimeText(v.times[3 + 2 * i]) : std::string();
    }
    // The last two breaks have no controls, so they are written as unused, with the same default
    // times a new overtime's other breaks open with.
    for (int i = 3; i < 5; ++i) {
        o.USED_SLEEPTIME[i] = 0;
        o.SLEEPTIME_START[i] = "00:00:00";
        o.SLEEPTIME_END[i] = "23:00:00";
    }
    return o;
}

_stAttUserOvertime OvertimeDialog::Edited(const _stAttUserOvertime& shown) const
{
    // Both states are built the same way, so what the form cannot show exactly does not count as a
    // change. A stored USED_SLEEPTIME of 2 reads as unused, gives 0 in both states and remains 2
    // in the result.
    const _stAttUserOvertime opened = OvertimeOf(Opened(), shown.USERUID), now = OvertimeOf(Values(), shown.USERUID);
    _stAttUserOvertime out = shown;
    TakeIfEdited(out.STARTTIME, opened.STARTTIME, now.STARTTIME);
    TakeIfEdited(out.ENDTIME, opened.ENDTIME, now.ENDTIME);
    TakeIfEdited(out.YUANYING, opened.YUANYING, now.YUANYING);
    // Stops at three on purpose of the form's limits: going to five would compare only
    // OvertimeOf's fixed defaults, and the stored fourth and fifth breaks already came over with
    // the copy of shown.
    for (int i = 0; i < 3; ++i) {
        TakeIfEdited(out.USED_SLEEPTIME[i], opened.USED_SLEEPTIME[i], now.USED_SLEEPTIME[i]);
        TakeIfEdited(out.SLEEPTIME_START[i], opened.SLEEPTIME_START[i], now.SLEEPTIME_START[i]);
        TakeIfEdited(out.SLEEPTIME_END[i], opened.SLEEPTIME_END[i], now.SLEEPTIME_END[i]);
    }
    return out;
}

}  // namespace att

CAttAddOvertimeDlg::CAttAddOvertimeDlg(const std::vector<_stAttUser>& persons, int sy, int sm, int sd, int ey, int em, int ed)
    : OvertimeDialog(att::EditorSpec(false), att::NewOvertime(sy, sm, sd, ey, em, ed, persons))
{
}

// No person list is needed here: StoredOvertime looks the person up by the record's USERUID.
CAttAddOvertimeDlg::CAttAddOvertimeDlg(_stAttUserOvertime record)
    : OvertimeDialog(att::EditorSpec(true), att::StoredOvertime(record)), modify_(true)
{
}

// Opens without persons, which the picker supplies; the dates given apply to everyone checked.
CAttBatchAddOvertimeDlg::CAttBatchAddOvertimeDlg(int sy, int sm, int sd, int ey, int em, int ed)
    : OvertimeDialog(att::BatchSpec(), att::NewOvertime(sy, sm, sd, ey, em, ed))
{
}
