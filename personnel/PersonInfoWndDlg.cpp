// The person editor: its layout, opening and preset, the target list and the controller's callbacks.
#include "personnel/PersonInfoWndDlg.h"

#include <QPainter>

#include <algorithm>

#include "personnel/PersonInfoWndControl.h"
#include "platform/cv/PersonPictureLimits.h"
#include "platform/text/Text.h"
#include "platform/win/Fonts.h"
#include "platform/win/Workers.h"
#include "store/Redundance.h"
#include "ui/core/PageCallbacks.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ImageWnd.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

namespace {
using Dlg = CPersonInfoWndDlg;
using ui::EditorField;
using ui::FieldKind;

const QColor kFrame(40, 115, 160);
constexpr int kRadioOff = 763, kRadioOn = 764, kBoxOff = 637, kBoxOn = 638;

// One controller serves each editor that opens, so InitEditor renews the terminals and targets and
// the destructor empties the lists.
CPersonInfoWndControl* Lists() { return TSingleton<CPersonInfoWndControl>::GetInstance(); }

// A label takes its place from labelRect; rect, which the input fields use, keeps its default.
EditorField Label(int id, LangKey text, QRect where, int fontPx = 0)
{
    return {.id = id, .kind = FieldKind::Label, .label = text, .labelRect = where, .labelFontPx = fontPx};
}

// Several fields share one place and are shown in turn: address and host, department and the three
// passing rule buttons, the count and the time boxes. ShowModeControls and ShowValidity decide
// which of them is visible, so a field added on an occupied spot must join their lists. The camera
// and department combos have no items here; the load worker's callbacks fill them.
ui::EditorSpec MakeSpec()
{
    std::vector<LangKey> nations;
    // The position in this list is the nation number less one; FillFromPerson relies on that
    // order.
    for (int i = 0; i < kNationCount; ++i) nations.push_back(NationKey(i));
    return {
        .width = 649,
        .height = 649,
        .title = LANG_KEY("List added", "ADD PERSONNEL"),
        .titleRect = {15, 0, 200, 50},
        .ruleY = 589,
        .okId = Dlg::IDC_OK,
        .cancelId = Dlg::IDC_CANCEL,
        .closeId = Dlg::IDC_CLOSE,
        .ok = {529, 604},
        .cancel = {429, 604},
        .close = {619, 15},
        .fields = {
            {.id = Dlg::IDC_LIVE_IMAGE, .kind = FieldKind::Button, .label = LANG_KEY("Live image", "ADD PERSONNEL"), .rect = {33, 110, 0, 0}},
            {.id = Dlg::IDC_UPLOAD_IMAGE, .kind = FieldKind::Button, .label = LANG_KEY("Upload image", "ADD PERSONNEL"), .rect = {33, 160, 0, 0}},
            {.id = Dlg::IDC_RETAKE, .kind = FieldKind::Button, .label = LANG_KEY("Retake", "ADD PERSONNEL"), .rect = {173, 100, 0, 0}},
            Label(Dlg::IDC_HINT_ESC, LANG_KEY("Press ESC to exit", "ADD PERSONNEL"), {173, 140, 150, 20}, 12),
            Label(Dlg::IDC_HINT_ENTER, LANG_KEY("Press the Enter button to take a photo", "ADD PERSONNEL"), {173, 160, 150, 20}, 12),
            {.id = Dlg::IDC_CAMERA, .kind = FieldKind::Combo, .rect = {173, 185, 140, 29},
             .prompt = LANG_KEY("Select camera", "ADD PERSONNEL"), .visibleRows = 3},
            Label(Dlg::IDC_CAMERA_STATUS, LangKey(), {173, 220, 140, 20}, 12),
            {.id = Dlg::IDC_NAME, .label = LANG_KEY("Name", "ADD PERSONNEL"), .labelRect = {23, 236, 140, 29},
             .rect = {23, 265, 140, 29}, .maxChars = 27, .placeholder = LANG_KEY("Enter name", "ADD PERSONNEL")},
            {.id = Dlg::IDC_LIST_TYPE, .kind = FieldKind::Combo, .label = LANG_KEY("List type", "ADD PERSONNEL"),
             .labelRect = {173, 236, 140, 29}, .rect = {173, 265, 140, 29},
             .items = {LANG_KEY("White list", "ADD PERSONNEL"), LANG_KEY("Black list", "ADD PERSONNEL")},
             .prompt = LANG_KEY("Select list type", "ADD PERSONNEL"), .visibleRows = 2},
            Label(Dlg::IDC_GENDER, LANG_KEY("Gender", "ADD PERSONNEL"), {23, 316, 140, 29}),
            // The texts keep clear of the radios: a radio under a label's box is not repainted on screen.
            Label(Dlg::IDC_MALE_TEXT, LANG_KEY("Male", "ADD PERSONNEL"), {40, 345, 34, 29}, 14),
            Label(Dlg::IDC_FEMALE_TEXT, LANG_KEY("Female", "ADD PERSONNEL"), {92, 345, 70, 29}, 14),
            Label(Dlg::IDC_GENDER_UNKNOWN, LANG_KEY("Card gender unknown", "ADD PERSONNEL"), {23, 376, 290, 18}, 12),
            {.id = Dlg::IDC_NATION, .kind = FieldKind::Combo, .label = LANG_KEY("Nationality", "ADD PERSONNEL"),
             .labelRect = {173, 316, 140, 29}, .rect = {173, 345, 140, 29}, .items = nations,
             .prompt = LANG_KEY("Select nationality", "ADD PERSONNEL"), .visibleRows = 6},
            {.id = Dlg::IDC_BIRTHDAY, .kind = FieldKind::Date, .label = LANG_KEY("Date of birth", "ADD PERSONNEL"),
             .labelRect = {23, 396, 140, 29}, .rect = {23, 425, 140, 29}, .popup = {23, 455}},
            {.id = Dlg::IDC_CARD, .label = LANG_KEY("Card number", "ADD PERSONNEL"), .labelRect = {173, 396, 70, 29},
             .rect = {173, 425, 140, 29}, .maxChars = 10, .placeholder = LANG_KEY("Please swipe card", "ADD PERSONNEL")},
            {.id = Dlg::IDC_RADIX, .kind = FieldKind::Label, .label = LANG_KEY("Decimal", "ADD PERSONNEL"),
             .labelRect = {243, 396, 70, 29}, .clickable = true, .labelFontPx = 14},
            {.id = Dlg::IDC_ID_NUMBER, .label = LANG_KEY("ID number", "ADD PERSONNEL"), .labelRect = {23, 476, 140, 29},
             .rect = {23, 505, 290, 29}, .limits = {.maxBytes = Dlg::kIdNumberBytes}, .maxChars = 18,
             .tooLongMessage = Dlg::kIdNumberTooLong, .placeholder = LANG_KEY("Enter ID number", "ADD PERSONNEL")},
            {.id = Dlg::IDC_ADDRESS, .label = LANG_KEY("ID address", "ADD PERSONNEL"), .labelRect = {336, 76, 290, 29},
             .rect = {336, 105, 290, 29}, .maxChars = 71, .placeholder = LANG_KEY("Enter ID address", "ADD PERSONNEL")},
            {.id = Dlg::IDC_HOST, .label = LANG_KEY("Visitor", "ADD PERSONNEL"), .labelRect = {336, 76, 290, 29},
             .rect = {336, 105, 290, 29}, .maxChars = 31, .placeholder = LANG_KEY("Enter the name of the visitor", "ADD PERSONNEL")},
            {.id = Dlg::IDC_TELEPHONE, .label = LANG_KEY("Telephone number", "ADD PERSONNEL"),
             .labelRect = {336, 156, 290, 29}, .rect = {336, 185, 290, 29}, .digitsOnly = true, .maxChars = 11,
             .placeholder = LANG_KEY("Enter telephone number", "ADD PERSONNEL")},
            {.id = Dlg::IDC_DEPARTMENT, .kind = FieldKind::Combo, .label = LANG_KEY("Department information", "ADD PERSONNEL"),
             .labelRect = {336, 236, 290, 29}, .rect = {336, 265, 290, 29}, .visibleRows = 3, .comboStyle = 1},
            Label(Dlg::IDC_PASSING_RULES, LANG_KEY("Passing rules", "ADD PERSONNEL"), {336, 236, 290, 29}),
            {.id = Dlg::IDC_DATE_SETTING, .kind = FieldKind::Button, .label = LANG_KEY("Date setting", "ADD PERSONNEL"), .rect = {336, 265, 0, 0}},
            {.id = Dlg::IDC_TIME_SETTING, .kind = FieldKind::Button, .label = LANG_KEY("Time setting", "ADD PERSONNEL"), .rect = {423, 265, 0, 0}},
            {.id = Dlg::IDC_NUMBER_SETTING, .kind = FieldKind::Button, .label = LANG_KEY("Number setting", "ADD PERSONNEL"), .rect = {510, 265, 0, 0}},
            {.id = Dlg::IDC_ONBOARDING, .kind = FieldKind::Date, .label = LANG_KEY("Onboarding", "ADD PERSONNEL"),
             .labelRect = {336, 316, 140, 29}, .rect = {336, 345, 140, 29}, .popup = {336, 375}},
            Label(Dlg::IDC_PIC_CHECK_TEXT, LANG_KEY("Pic check", "ADD PERSONNEL"), {486, 316, 140, 29}),
            {.id = Dlg::IDC_BEGIN_DATE, .kind = FieldKind::Date, .rect = {336, 310, 140, 29}, .popup = {336, 340}},
            {.id = Dlg::IDC_END_DATE, .kind = FieldKind::Date, .rect = {486, 310, 140, 29}, .popup = {486, 340}},
            {.id = Dlg::IDC_BEGIN_TIME, .kind = FieldKind::Time, .rect = {336, 345, 140, 29}},
            {.id = Dlg::IDC_END_TIME, .kind = FieldKind::Time, .rect = {486, 345, 140, 29}},
            {.id = Dlg::IDC_COUNT, .rect = {336, 345, 290, 29}, .maxChars = 10,
             .placeholder = LANG_KEY("Enter the effective number of times", "ADD PERSONNEL")},
            Label(Dlg::IDC_TARGETS_HEADING, LANG_KEY("Entrance and exit", "ADD PERSONNEL"), {336, 396, 190, 29}),
            Label(Dlg::IDC_SELECT_ALL_TEXT, LANG_KEY("Allselect", "ADD PERSONNEL"), {528, 396, 78, 29}, 14),
            Label(Dlg::IDC_READER_STATUS, LangKey(), {23, 594, 396, 48}, 12),
        },
    };
}

// Row r of the target list: check box and terminal name, two columns of three lines.
QPoint TargetBoxAt(int r) { return {r % 2 ? 487 : 368, 440 + 50 * (r / 2)}; }
// Rows run left to right, then down. Row 3 is the right column of the second line: its box is at
// (487, 490) and its name at (507, 484), 20 to the right.
QRect TargetNameAt(int r) { return {r % 2 ? 507 : 388, 434 + 50 * (r / 2), 88, 29}; }

// Tells a date that was filled in from an empty one: a zeroed record already fails at the year.
// Each part is checked by itself, the day against 31 whatever the month.
bool ValidDate(const _stDate& d) { return d.wYear > 0 && d.byMonth >= 1 && d.byMonth <= 12 && d.byDay >= 1 && d.byDay <= 31; }
}  // namespace

CPersonInfoWndDlg::CPersonInfoWndDlg(int mode) : EditorFrame(MakeSpec()), m_nMode(mode) {}

// The order matters: first the editor signs off, so that results still arriving find no editor,
// then it waits for the load worker, and only then are the lists emptied. A load still running
// could otherwise fill the departments again after ClearLists.
CPersonInfoWndDlg::~CPersonInfoWndDlg()
{
    // Callbacks are withdrawn only while this editor is the registered one, so that another editor
    // registered since then keeps its own.
    if (ui::PageInstance<CPersonInfoWndDlg>::Get() == this) {
        ui::PageInstance<CPersonInfoWndDlg>::Clear(this);
        Lists()->SetCallbacks({});
    }
    Lists()->WaitLoad();
    Lists()->ClearLists();
}

// Has to be called before the editor opens, because InitEditor fills the form from what is kept
// here. A null person or companion leaves the record held so far. The picture buffer must hold at
// least dwPicSize bytes when it is used.
void CPersonInfoWndDlg::SetPersonData(const char* targetListRef, const _stPersonItem* person,
                                      const _stPersonExtraItem* companion, const char* picture)
{
    if (person) m_stPerson = *person;
    if (companion) m_stCompanion = *companion;
    // The record as it was handed in, taken before the picture size may be set to 0 below;
    // ApplyListsLoaded reads the stored department from the companion's copy.
    m_stStored = m_stPerson;
    m_stStoredCompanion = m_stCompanion;
    CopyToField(m_szTargetListRef, sizeof m_szTargetListRef, targetListRef ? targetListRef : "");
    m_strPicture.clear();
    m_strPreset.clear();
    if (picture && m_stPerson.dwID == 0 && m_stPerson.dwPicSize > 0)
        m_strPreset.assign(picture, size_t(m_stPerson.dwPicSize));  // held only once its check passes
    // Only a stored person's picture of valid size is held at once. A new person with a picture of
    // 50000 bytes gets those bytes in m_strPreset while dwPicSize goes to 0, so the record claims
    // no picture that is not held.
    if (picture && m_stPerson.dwID != 0 && personnel::PictureSizeValid(m_stPerson.dwPicSize))
        m_strPicture.assign(picture, size_t(m_stPerson.dwPicSize));
    else
        m_stPerson.dwPicSize = 0;
}

// The size in the record decides: when it is out of range the result is empty, whatever bytes are
// held, and substr never reads past the end of the string.
std::string CPersonInfoWndDlg::Picture() const
{
    return personnel::PictureSizeValid(m_stPerson.dwPicSize) ? m_strPicture.substr(0, size_t(m_stPerson.dwPicSize))
                                                               : std::string();
}

// Gives the form's result to the saver of the page that opened the editor. It must run while the
// editor still exists, since the destructor empties the chosen targets. When asRead is given, it
// is also told whether the picture and the targets differ from those at opening.
void CPersonInfoWndDlg::HandTo(personnel::PersonSaver& saver, std::optional<personnel::PersonAsRead> asRead) const
{
    std::vector<_stDeviceInfo> targets;
    Lists()->GetSelectedDevices(targets);
    const std::string picture = Picture();
    if (asRead) {
        const ui::FieldValues now = Parts();
        // A part missing from the opening state counts as changed. One that was there must also be
        // among the current parts, because at() throws for a missing key.
        auto changed = [&](const char* part) {
            auto opened = m_opened.find(part);
            return opened == m_opened.end() || opened->second != now.at(part);
        };
        asRead->newPicture = changed("person.picture");
        asRead->newTargets = changed("person.targets");
    }
    // The picture's pointer is good only until this method returns; its length goes along in the
    // person's dwPicSize.
    saver.SetPendingPerson(m_stPerson, m_stCompanion, picture.data(), std::move(targets), std::move(asRead));
}

// Row 0 is the select-all box, 1 to 6 are the rows of the page; outside that range the result is
// null.
PNGButton* CPersonInfoWndDlg::TargetBox(int row) const { return row >= 0 && row <= 6 ? m_pTargetBoxes[row] : nullptr; }

// ---- opening -------------------------------------------------------------------------------------

void CPersonInfoWndDlg::InitEditor()
{
    // Registered before anything can call back: the terminal names that PresetForm asks for arrive
    // at once, on this thread, and find the editor through this registration.
    ui::PageInstance<CPersonInfoWndDlg>::Set(this);
    InitLabels();
    const store::LocalTime today = store::Now();
    // Today is the default for all four dates; FillFromPerson replaces it where a stored person
    // has values of her own.
    for (int id : {IDC_BIRTHDAY, IDC_ONBOARDING, IDC_BEGIN_DATE, IDC_END_DATE}) Date(id)->SetDate(today.year, today.month, today.day);
    // Together with today's date on both sides, a new visitor's window covers the whole day,
    // 00:00:00 to 23:59:59.
    Time(IDC_BEGIN_TIME)->SetTime(0, 0, 0);
    Time(IDC_END_TIME)->SetTime(23, 59, 59);
    for (int id : {IDC_ADDRESS, IDC_HOST, IDC_COUNT, IDC_GENDER_UNKNOWN}) ShowField(id, false);
    ShowField(IDC_RETAKE, false);
    FieldLabel(IDC_READER_STATUS)->setWordWrap(false);  // its lines are made to fit (LoadReaders)

    auto pngButton = [this](int id, QPoint at, int normal, int hover) {
        auto* b = new PNGButton;
        b->Create(at.x(), at.y(), this, id, normal, hover, normal, hover);
        Bind(id, b);
        return b;
    };
    // The array index is the stored gender value that SetGender compares with: 0 for IDC_MALE, 1
    // for IDC_FEMALE.
    m_pGender[0] = pngButton(IDC_MALE, {24, 353}, kRadioOff, kRadioOff);
    m_pGender[1] = pngButton(IDC_FEMALE, {76, 353}, kRadioOff, kRadioOff);
    m_pPicCheck = pngButton(IDC_PIC_CHECK, {486, 351}, kBoxOff, kBoxOn);
    m_pPicCheck->setVisible(!IsVisitorMode());
    // Entry 0 is select-all, and row r of the page is entry r + 1 in the boxes, their ticks and
    // the names. Mixing up the two counts would tick the neighbouring terminal.
    m_pTargetBoxes[0] = pngButton(IDC_SELECT_ALL, {608, 402}, kBoxOff, kBoxOn);
    for (int r = 0; r < CPersonInfoWndControl::kRowsPerPage; ++r) {
        m_pTargetBoxes[r + 1] = pngButton(IDC_TARGET_FIRST + r, TargetBoxAt(r), kBoxOff, kBoxOn);
        auto* name = new CColorStatic(this);
        name->setFont(plat::MakeFont("Arial", -14, 700));
        name->SetColors(Qt::white, QColor(4, 34, 58));
        name->setGeometry(TargetNameAt(r));
        m_pTargetNames[r + 1] = name;
    }
    m_pPagePrevious = pngButton(IDC_PAGE_PREVIOUS, {337, 485}, 633, 634);
    m_pPageNext = pngButton(IDC_PAGE_NEXT, {597, 485}, 635, 636);

    m_pPicture = new CImageWnd(0, this);
    m_pPicture->SetPictureLimits(plat::imaging::PersonPictureLimits());  // her own picture, as it is taken
    m_pPicture->setGeometry(24, 81, 106, 138);
    m_pPicture->hide();

    // The callbacks are set before the loads start, since a list finished earlier would report to
    // nobody. The terminals must be copied and the targets of an earlier opening emptied before
    // PresetForm makes its selection.
    Lists()->SetCallbacks({&OnDepartmentCount, &OnCameraCount, &OnDepartmentName, &OnCameraName, &OnTerminalRow,
                             &OnListsLoaded});
    Lists()->LoadOnlineDevices();
    Lists()->UnselectAll();
    Lists()->StartLoad();
    PresetForm();
    // Taken after the form is filled, so that the preset values do not count as the operator's
    // changes; HandTo compares with this state.
    m_opened = Parts();
    // Started last, so that the first tick meets a form already filled.
    SetTimer(TIMER_ID_CARD, 1000);
}

void CPersonInfoWndDlg::InitLabels()
{
    ShowRadixText();
    FieldLabel(IDC_CAMERA_STATUS)->clear();
    // InitEditor calls this before it has created the name labels, hence the test for null.
    for (int r = 1; r <= CPersonInfoWndControl::kRowsPerPage; ++r)
        if (m_pTargetNames[r]) m_pTargetNames[r]->clear();
}

// Shows every radix other than 16 as decimal.
void CPersonInfoWndDlg::ShowRadixText()
{
    FieldLabel(IDC_RADIX)->setText(AnsiToQString(
        GetLangText(m_nRadix == 16 ? LANG_KEY("Hexadecimal", "ADD PERSONNEL") : LANG_KEY("Decimal", "ADD PERSONNEL"))));
}

// ShowCheckBoxes clears the ticks and names, so it runs before ShowDevicePage writes the names and
// FillFromPerson sets the ticks. The page is set to 1 before that because the visible rows are
// computed from it.
void CPersonInfoWndDlg::PresetForm()
{
    ShowModeControls();
    SetGender(m_stPerson.dwGender);
    m_nPage = 1;
    ShowCheckBoxes();
    Lists()->ShowDevicePage(0);
    FillFromPerson();
    _stSysParam param{};
    // When the query fails, the reader kind keeps the value it had; LoadReaders runs either way.
    if (TSingleton<CDataBaseOperation>::GetInstance()->QuerySysParam(param) == 1) m_nReaderKind = param.dwIDCardReader;
    LoadReaders();
    update();
}

// The fields of staff and visitors are switched in opposition, because they share places in the
// window. The -1 for staff matches no validity kind, so ShowValidity hides the date, time and
// count fields.
void CPersonInfoWndDlg::ShowModeControls()
{
    const bool visitor = IsVisitorMode();
    for (int id : {IDC_ADDRESS, IDC_DEPARTMENT, IDC_ONBOARDING, IDC_PIC_CHECK_TEXT}) ShowField(id, !visitor);
    for (int id : {IDC_HOST, IDC_PASSING_RULES, IDC_DATE_SETTING, IDC_TIME_SETTING, IDC_NUMBER_SETTING}) ShowField(id, visitor);
    m_pPicCheck->setVisible(!visitor);
    ShowValidity(visitor ? m_stPerson.bUserValidList : -1);
}

// The validity area of the visitor modes: date and time boxes for kinds 1 and 2, the count for 3.
void CPersonInfoWndDlg::ShowValidity(int kind)
{
    // Kinds 1 and 2 use the same four boxes; in the form they differ only by the button that looks
    // active.
    const bool window = kind == personnel::VALID_DATE_WINDOW || kind == personnel::VALID_TIME_WINDOW;
    for (int id : {IDC_BEGIN_DATE, IDC_END_DATE, IDC_BEGIN_TIME, IDC_END_TIME}) ShowField(id, window);
    ShowField(IDC_COUNT, kind == personnel::VALID_COUNT);
    if (!window) ClearTimeSelection();
    const std::pair<int, int> buttons[] = {{IDC_DATE_SETTING, 1}, {IDC_TIME_SETTING, 2}, {IDC_NUMBER_SETTING, 3}};
    for (auto [id, k] : buttons)
        if (auto* b = Ctrl<CMyButton>(id)) b->SetActiveLook(k == kind);
    // The area spans both lines of validity fields, from y 310 to 374, so that a field just hidden
    // leaves nothing behind.
    update(336, 310, 291, 65);
}

// A person with dwID 0 is new: the form keeps its defaults and all online terminals become
// targets. For a stored person the fields come from the record, and the terminals from the list
// her reference names.
void CPersonInfoWndDlg::FillFromPerson()
{
    const _stPersonItem& p = m_stPerson;
    if (p.dwID == 0) {
        Lists()->SelectAll();
        // The selection covers all pages, while the ticks are those of the page shown. Boxes of
        // rows without a terminal are ticked too, but ShowCheckBoxes has hidden them.
        for (int r = 0; r <= CPersonInfoWndControl::kRowsPerPage; ++r) SetTargetChecked(r, true);
    } else {
        if (IsVisitorMode()) {
            SetText(IDC_HOST, FieldText(m_stCompanion.szOwnerName, sizeof m_stCompanion.szOwnerName));
            // Both window kinds restore date and time alike; a count restores only its number, and
            // for other kinds the boxes keep their defaults.
            if (p.bUserValidList == personnel::VALID_DATE_WINDOW || p.bUserValidList == personnel::VALID_TIME_WINDOW) {
                Date(IDC_BEGIN_DATE)->SetDate(p.ValidBeginTime.wYear, p.ValidBeginTime.byMonth, p.ValidBeginTime.byDay);
                Date(IDC_END_DATE)->SetDate(p.ValidEndTime.wYear, p.ValidEndTime.byMonth, p.ValidEndTime.byDay);
                Time(IDC_BEGIN_TIME)->SetTime(p.ValidBeginTime.byHour, p.ValidBeginTime.byMinute, p.ValidBeginTime.bySecond);
                Time(IDC_END_TIME)->SetTime(p.ValidEndTime.byHour, p.ValidEndTime.byMinute, p.ValidEndTime.bySecond);
            } else if (p.bUserValidList == personnel::VALID_COUNT) {
                SetText(IDC_COUNT, std::to_string(p.dwEffectNumber));
            }
        } else {
            SetText(IDC_ADDRESS, FieldText(p.szAddress, sizeof p.szAddress));
            if (ValidDate(m_stCompanion.stBoardingDay))
                Date(IDC_ONBOARDING)->SetDate(m_stCompanion.stBoardingDay.wYear, m_stCompanion.stBoardingDay.byMonth,
                                              m_stCompanion.stBoardingDay.byDay);
            // The stored department is chosen once the departments have loaded (ApplyListsLoaded).
        }
        SetText(IDC_NAME, FieldText(p.szName, sizeof p.szName));
        // The position in the list is the stored type itself: 0 for the white list, 1 for the
        // black list.
        Combo(IDC_LIST_TYPE)->SetCurSel(p.dwPersonType);
        // Nations count from 1 and the list from 0, so nation 1 is the first entry; a stored 0
        // becomes -1, which is no entry.
        Combo(IDC_NATION)->SetCurSel(p.dwNation - 1);
        SetText(IDC_ID_NUMBER, FieldText(p.szIDCard, sizeof p.szIDCard));
        SetText(IDC_TELEPHONE, FieldText(p.szTelNum1, sizeof p.szTelNum1));
        if (ValidDate(p.stBirthday)) Date(IDC_BIRTHDAY)->SetDate(p.stBirthday.wYear, p.stBirthday.byMonth, p.stBirthday.byDay);
        // The card number is shown only for these two origins. A stored base of 0 means 10; a base
        // other than 10 or 16 leaves the field empty and the current radix unchanged.
        if (p.dwMjCardFrom == 2 || p.dwMjCardFrom == 3) {
            const int radix = m_stCompanion.dwMjCardNoBase == 0 ? 10 : m_stCompanion.dwMjCardNoBase;
            if (radix == 10 || radix == 16) {
                m_nRadix = radix;
                SetText(IDC_CARD, personnel::FormatCardNumber(p.dwMjCardNo, radix));
            }
            ShowRadixText();
        }
        // dwRes1 carries the picture check mark; SetPicCheck writes it back to the same place.
        if (p.dwRes1 != 0) SetPicCheck(true);
        std::vector<int> ids;
        // Without a reference, or when its list cannot be read, no terminal is chosen, because
        // InitEditor has emptied the targets.
        if (m_szTargetListRef[0] && CRedundance::ReadDevIDList(m_szTargetListRef, ids) == 1) {
            Lists()->SelectDevicesById(ids);
            RestoreCheckMarks();
            // Select-all is judged over all online terminals, not only those of the page. With
            // none online the answer is 1 too, but the box is hidden then.
            SetTargetChecked(0, Lists()->AreAllSelected() == 1);
        }
    }
    // SetPersonData leaves a size above 0 only when it has filled m_strPicture, so the length fits
    // the bytes.
    if (p.dwPicSize > 0) {
        m_pPicture->SetPicture(m_strPicture.data(), p.dwPicSize);
        ShowPicture(true);
    }
    // The preset goes through TakePicture instead of straight into the record, and this copy is
    // dropped once it has been handed over.
    if (!m_strPreset.empty()) {
        TakePicture(m_strPreset.data(), int(m_strPreset.size()));
        m_strPreset.clear();
    }
}

void CPersonInfoWndDlg::SetGender(int gender)
{
    // Any value other than 1 becomes 0, so the record holds 0 or 1 from here on, also when
    // PresetForm passes in something else.
    m_stPerson.dwGender = gender == 1 ? 1 : 0;
    // Every face of a radio is its look: a radio just clicked keeps its pressed face while the pointer
    // stays on it, and that face shows it chosen.
    for (int g = 0; g < 2; ++g) {
        const int look = g == int(m_stPerson.dwGender) ? kRadioOn : kRadioOff;
        m_pGender[g]->SetImages(look, look, look, look);
    }
    // With a gender set, the note that the card's gender is unknown no longer applies.
    ShowField(IDC_GENDER_UNKNOWN, false);
}

// Keeps three things in step: the member the toggle reads, the flag in the record that is saved,
// and the box on screen.
void CPersonInfoWndDlg::SetPicCheck(bool on)
{
    m_nPicCheck = on ? 1 : 0;
    m_stPerson.dwRes1 = static_cast<uint8_t>(m_nPicCheck);
    m_pPicCheck->SetCheck(on);
}

void CPersonInfoWndDlg::OnPaint(QPainter& p)
{
    // The base class paints first, so that its background does not cover the frames.
    EditorFrame::OnPaint(p);
    p.setPen(kFrame);
    // A Qt outline reaches one pixel past the given width and height, so this one runs from (23,
    // 80) to (130, 219), just outside the picture at 24 to 129 and 81 to 218.
    p.drawRect(23, 80, 107, 139);     // the picture
    p.drawRect(336, 425, 290, 146);  // the target list
}

// ---- commands ------------------------------------------------------------------------------------

void CPersonInfoWndDlg::OnCommand(int id, int code)
{
    switch (id) {
    case IDC_OK:
    case IDC_CANCEL:
    case IDC_CLOSE:
        if (CardReadRunning()) return;  // the dialog never ends under a running card read
        // Leaving without saving stops the timers and the picture checks here; on OK, Collect does
        // it.
        if (id != IDC_OK) {
            KillTimer(TIMER_ID_CARD);
            KillTimer(TIMER_CARD_WATCHDOG);
            ForgetPictureChecks();
        }
        EditorFrame::OnCommand(id, code);
        return;
    case IDC_LIVE_IMAGE: return OnLiveImage();
    case IDC_UPLOAD_IMAGE: return OnUploadImage();
    case IDC_RETAKE: return OnRetake();
    case IDC_DATE_SETTING:
    case IDC_TIME_SETTING:
    case IDC_NUMBER_SETTING:
        // Needs the three button ids to be consecutive in the order of the kinds: IDC_TIME_SETTING
        // gives 1 + 1 = 2, the same pairing as in ShowValidity.
        m_stPerson.bUserValidList = id - IDC_DATE_SETTING + 1;
        return ShowValidity(m_stPerson.bUserValidList);
    case IDC_RADIX: return ToggleRadix();
    case IDC_MALE: return SetGender(0);
    case IDC_FEMALE: return SetGender(1);
    case IDC_PIC_CHECK: return SetPicCheck(m_nPicCheck == 0);
    case IDC_PAGE_PREVIOUS: return TurnTargetPage(-1);
    case IDC_PAGE_NEXT: return TurnTargetPage(+1);
    default:
        // Relies on the ids of select-all and the six rows being consecutive, so that the
        // difference is the box number: 0 for select-all, 1 for IDC_TARGET_FIRST.
        if (id >= IDC_SELECT_ALL && id < IDC_TARGET_FIRST + CPersonInfoWndControl::kRowsPerPage)
            return OnTargetBox(id - IDC_SELECT_ALL);
        EditorFrame::OnCommand(id, code);
    }
}

// Stops whatever could still change the record by itself, the card timers and the pending picture
// checks, so that HandTo passes on what stood in the form at OK.
ui::EditorFrame::SaveJob CPersonInfoWndDlg::Collect()
{
    KillTimer(TIMER_ID_CARD);
    KillTimer(TIMER_CARD_WATCHDOG);
    ForgetPictureChecks();
    return {};  // the page that opened the editor saves (HandTo)
}

// ---- the target list -----------------------------------------------------------------------------

void CPersonInfoWndDlg::SetTargetChecked(int row, bool checked)
{
    // Changes only the box and its remembered state; the controller's targets are the caller's
    // business. The row is not checked and must be 0 to 6.
    m_bTargetChecked[row] = checked;
    m_pTargetBoxes[row]->SetCheck(checked);
}

// Lays out the current page with no ticks and no names. Callers bring back the ticks and ask for
// the names afterwards.
void CPersonInfoWndDlg::ShowCheckBoxes()
{
    const int count = Lists()->GetItemCount();
    // Rounds up: 13 terminals give (13 + 5) / 6 = 3 pages, 6 give 1. With none it is 0 pages, and
    // TurnTargetPage then refuses to move.
    m_nPageCount = (count + CPersonInfoWndControl::kRowsPerPage - 1) / CPersonInfoWndControl::kRowsPerPage;
    for (int r = 0; r <= CPersonInfoWndControl::kRowsPerPage; ++r) {
        SetTargetChecked(r, false);
        m_pTargetBoxes[r]->hide();
        if (r > 0) m_pTargetNames[r]->clear();
    }
    ShowField(IDC_SELECT_ALL_TEXT, count > 0);
    m_pTargetBoxes[0]->setVisible(count > 0);
    m_pPagePrevious->setVisible(count > CPersonInfoWndControl::kRowsPerPage);
    m_pPageNext->setVisible(count > CPersonInfoWndControl::kRowsPerPage);
    // Row r of page p stands for online position (p - 1) * 6 + r, so row 1 on page 2 is position
    // 7. Positions past the end are not valid, which hides the spare rows of a short last page.
    for (int r = 0; r < CPersonInfoWndControl::kRowsPerPage; ++r)
        m_pTargetBoxes[r + 1]->setVisible(Lists()->IsItemValid((m_nPage - 1) * CPersonInfoWndControl::kRowsPerPage + r) != 0);
}

// Sets ticks but never removes one, so it expects the cleared page that ShowCheckBoxes leaves.
void CPersonInfoWndDlg::RestoreCheckMarks()
{
    for (int r = 0; r < CPersonInfoWndControl::kRowsPerPage; ++r) {
        const int index = (m_nPage - 1) * CPersonInfoWndControl::kRowsPerPage + r;
        if (Lists()->IsItemValid(index) && Lists()->IsItemSelected(index)) SetTargetChecked(r + 1, true);
    }
}

void CPersonInfoWndDlg::OnTargetBox(int box)
{
    if (box == 0) {
        const bool select = !m_bTargetChecked[0];
        // Applies to the terminals of all pages, not just to the rows in view.
        select ? Lists()->SelectAll() : Lists()->UnselectAll();
        for (int r = 0; r <= CPersonInfoWndControl::kRowsPerPage; ++r) SetTargetChecked(r, select);
        return;
    }
    // Boxes count from 1 and positions from 0: box 1 on page 2 is 6 + 1 - 1 = position 6.
    const int index = (m_nPage - 1) * CPersonInfoWndControl::kRowsPerPage + box - 1;
    // The box's state decides between adding and removing. SelectItem does not look for
    // duplicates, so calling it for a box already ticked would enter the terminal twice.
    const bool select = !m_bTargetChecked[box];
    SetTargetChecked(box, select);
    select ? Lists()->SelectItem(index) : Lists()->UnselectItem(index);
}

void CPersonInfoWndDlg::TurnTargetPage(int delta)
{
    const int page = m_nPage + delta;
    if (page < 1 || page > m_nPageCount) return;
    m_nPage = page;
    // First the old page's ticks and names go, then the ticks come back from the targets.
    // ShowDevicePage writes only rows that have a terminal, so old names would otherwise remain on
    // a short page.
    ShowCheckBoxes();
    RestoreCheckMarks();
    Lists()->ShowDevicePage((m_nPage - 1) * CPersonInfoWndControl::kRowsPerPage);
}

// ---- the controller's callbacks ------------------------------------------------------------------

// On the UI thread the editor is reached at once; from the load worker a copy is posted and applied
// only if the same editor is still open.
template <class Fn>
void CPersonInfoWndDlg::PostToEditor(Fn fn)
{
    CPersonInfoWndDlg* editor = ui::PageInstance<CPersonInfoWndDlg>::Get();
    if (!editor) return;
    if (plat::IsUiThread()) return fn(*editor);
    // The pointer is only compared until the registration confirms that this editor is still open;
    // the destructor withdraws the registration, so a late result is dropped.
    plat::RunOnUi(nullptr, [editor, fn] {
        if (ui::PageInstance<CPersonInfoWndDlg>::Get() == editor) fn(*editor);
    });
}

void CPersonInfoWndDlg::OnDepartmentCount(int count) { PostToEditor([count](Dlg& e) { e.ApplyDepartmentCount(count); }); }
void CPersonInfoWndDlg::OnCameraCount(int count) { PostToEditor([count](Dlg& e) { e.ApplyCameraCount(count); }); }
// The text is copied before posting, because the caller's pointer may be gone by the time the post
// runs: LoadDepartments passes a temporary string.
void CPersonInfoWndDlg::OnDepartmentName(const char* name)
{
    PostToEditor([name = std::string(name ? name : "")](Dlg& e) { e.ApplyDepartmentName(name); });
}
void CPersonInfoWndDlg::OnCameraName(const char* name)
{
    PostToEditor([name = std::string(name ? name : "")](Dlg& e) { e.ApplyCameraName(name); });
}
void CPersonInfoWndDlg::OnTerminalRow(int row, const char* name)
{
    PostToEditor([row, name = std::string(name ? name : "")](Dlg& e) { e.ApplyTerminalRow(row, name); });
}
void CPersonInfoWndDlg::OnListsLoaded() { PostToEditor([](Dlg& e) { e.ApplyListsLoaded(); }); }

void CPersonInfoWndDlg::ApplyDepartmentCount(int count)
{
    // The list opens with three rows by default, so only one or two departments need a smaller
    // one; with 0 the default stays.
    if (count > 0 && count < 3) Combo(IDC_DEPARTMENT)->SetVisibleRows(count);
}

void CPersonInfoWndDlg::ApplyCameraCount(int count)
{
    if (count > 0 && count < 3) Combo(IDC_CAMERA)->SetVisibleRows(count);
}

// Appended in the order of the controller's list, so that a position from FindDepartmentIndex is
// also the position in this combo.
void CPersonInfoWndDlg::ApplyDepartmentName(const std::string& name) { Combo(IDC_DEPARTMENT)->AddString(name.c_str()); }
// Likewise, the position here is the one CameraIndex expects.
void CPersonInfoWndDlg::ApplyCameraName(const std::string& name) { Combo(IDC_CAMERA)->AddString(name.c_str()); }

void CPersonInfoWndDlg::ApplyTerminalRow(int row, const std::string& name)
{
    if (row >= 0 && row < CPersonInfoWndControl::kRowsPerPage) m_pTargetNames[row + 1]->setText(AnsiToQString(name));
}

// Arrives after the last department name, so the whole list can be searched. A new person has no
// stored department and a visitor has no department field, so both stop after the flag is set. A
// department in m_strDepartment goes before the stored one.
void CPersonInfoWndDlg::ApplyListsLoaded()
{
    m_bListsLoaded = true;
    if (m_stPerson.dwID == 0 || IsVisitorMode()) return;
    ChooseDepartment(m_strDepartment ? *m_strDepartment
                                     : FieldText(m_stStoredCompanion.szGroupInfo, sizeof m_stStoredCompanion.szGroupInfo));
}

void CPersonInfoWndDlg::ChooseDepartment(const std::string& department)
{
    // A stored staff member's department (the name the lists and attendance tie her to), once the
    // list is there. One the store no longer holds stays on the face, so that OK keeps her in it
    // unless the operator picks another.
    CComboboxEx* combo = Combo(IDC_DEPARTMENT);
    combo->SetCurSel(Lists()->FindDepartmentIndex(department.c_str()));
    // Catches the 0 that FindDepartmentIndex returns for an unknown name. With departments A and B
    // in the store and the person in C, position 0 shows A; A differs from C, so the face is set
    // to C. The comparison is made on the ANSI bytes, as in the search.
    if (QStringToAnsi(combo->FaceText()) != department) combo->SetFaceText(department.c_str());
}
