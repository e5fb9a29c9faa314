/*
 * Edits the time zone and the way a terminal gets its time, from an NTP server or by hand. A read
 * fills the form from two blocks, the clock and the NTP settings; a save sends the NTP block and
 * adds the clock only when the form's SendsClock agrees. The flag clockSet marks a date or time
 * the operator has set. While sync is ticked, a timer copies the workstation's time into the date
 * and time boxes. The mode decides which group of controls is enabled.
 */
#include <QDateTime>
#include <QPainter>

#include "device/pages/ConfigPages.h"
#include "device/pages/TimeBox.h"
#include "ui/EditorFrame.h"

using namespace devcfg;
using ui::FormItem;
using ui::FormKind;
using ui::TextFilter;

namespace {
ui::FormSpec Spec()
{
    auto label = [](int id, LangKey key, QRect r) { return FormItem{.id = id, .rect = r, .text = key}; };
    std::vector<ui::FormText> zones;
    // The list keeps the order of kTimeZones, so a chosen index is also an index into that table.
    for (const TimeZoneEntry& z : kTimeZones) zones.push_back(z.key);
    ui::FormSpec s;
    // The interval's ceiling, 4294967295, is the largest value of 32 unsigned bits.
    s.items = {
        label(1030, LANG_KEY("Time zone", "NTP PARAM"), {0, 59, 260, 29}),
        {.id = 1076, .kind = FormKind::Combo, .rect = {270, 59, 290, 29}, .items = zones, .listHeight = 120, .style = 1},
        label(1036, LANG_KEY("NTP timeing", "NTP PARAM"), {90, 98, 80, 29}),
        label(1031, LANG_KEY("Sever url", "NTP PARAM"), {82, 137, 178, 29}),
        label(1032, LANG_KEY("Sever port", "NTP PARAM"), {82, 176, 178, 29}),
        label(1033, LANG_KEY("Timing inrerval", "NTP PARAM"), {82, 215, 178, 29}),
        label(1038, LANG_KEY("Hour", "NTP PARAM"), {420, 215, 260, 29}),
        label(1037, LANG_KEY("Manual timeing", "NTP PARAM"), {90, 254, 80, 29}),
        label(1034, LANG_KEY("Device time", "NTP PARAM"), {82, 293, 178, 29}),
        label(1035, LANG_KEY("Setup", "NTP PARAM"), {82, 332, 178, 29}),
        label(1039, LANG_KEY("Sync local time", "NTP PARAM"), {510, 332, 180, 29}),
        {.id = 9061, .kind = FormKind::Edit, .rect = {270, 137, 140, 29}, .maxBytes = 63, .filter = TextFilter::DigitsAndDots},
        {.id = 9062, .kind = FormKind::Edit, .rect = {270, 176, 140, 29}, .filter = TextFilter::Digits, .ceiling = ui::kMaxPort},
        {.id = 9063, .kind = FormKind::Edit, .rect = {270, 215, 140, 29}, .filter = TextFilter::Digits, .ceiling = 4294967295u},
        {.id = 9064, .kind = FormKind::Edit, .rect = {270, 293, 205, 29}, .disabled = true},
        {.id = CPageNtpParam::IDC_NTP, .kind = FormKind::Radio, .rect = {80, 107, 10, 10}},
        {.id = CPageNtpParam::IDC_MANUAL, .kind = FormKind::Radio, .rect = {80, 263, 10, 10}},
        {.id = CPageNtpParam::IDC_SYNC, .kind = FormKind::Check, .rect = {485, 337, 18, 18}},
    };
    return s;
}
}  // namespace

CPageNtpParam::CPageNtpParam() : CConfigPage(Spec()) {}

void CPageNtpParam::InitPage()
{
    BindChoice(1076, &m_form.timeZone);
    BindText(9061, &m_form.server);
    BindText(9062, &m_form.port);
    BindText(9063, &m_form.interval);
    BindText(9064, &m_form.deviceTime);
    // Both radios share one member: mode is 1 for NTP and 0 for manual timing.
    BindRadio(IDC_NTP, &m_form.mode, 1);
    BindRadio(IDC_MANUAL, &m_form.mode, 0);
    BindSwitch(IDC_SYNC, &m_form.sync);
    // The date and time boxes are not items of the spec, so they are placed here and nothing binds
    // them; ReadControls has to fetch their values itself.
    m_pDate = new ui::DateBox(this, QPoint());
    m_pDate->SetPopupBelow(true);  // the calendar opens under the date box
    m_pDate->move(270, 332);
    m_pTime = new TimeBox(this);
    m_pTime->move(365, 332);
    // Choosing a part of the time gives the focus back to the page, whose OnKey passes typed
    // digits to the box.
    m_pTime->onSelect = [this](TimeBox*) { setFocus(); };
    m_pTime->onChange = [this](TimeBox* b) {
        m_form.time = b->Time();
        m_form.clockSet = true;
    };
    m_pDate->SetPickHandler([this](int year, int month, int day) { SetSetupDate(year, month, day); });
    // Both boxes must exist by now, because ShowLocalTime and ShowMode use them.
    ShowLocalTime();
    ShowForm();
    ShowMode();
}

// Takes a date the operator picked: form, box and clockSet change together.
void CPageNtpParam::SetSetupDate(int year, int month, int day)
{
    m_form.year = year, m_form.month = month, m_form.day = day;
    m_pDate->SetDate(year, month, day);
    m_form.clockSet = true;
}

// Puts the workstation's time in the form and the boxes. Unlike SetSetupDate, it has no line that
// marks the clock as set by the operator.
void CPageNtpParam::ShowLocalTime()
{
    // Date and time come from one reading. With two, a call around midnight could pair the old
    // date with 00:00:00.
    const QDateTime now = QDateTime::currentDateTime();
    m_form.year = now.date().year(), m_form.month = now.date().month(), m_form.day = now.date().day();
    m_pDate->SetDate(m_form.year, m_form.month, m_form.day);
    m_form.time = {now.time().hour(), now.time().minute(), now.time().second()};
    m_pTime->SetTime(m_form.time);
}

void CPageNtpParam::ClearTimeSelection() { m_pTime->SetSelected(kTimeNone); }

// NTP timing takes the server, port and interval; manual timing the date and time and their sync.
void CPageNtpParam::ShowMode()
{
    const bool ntp = m_form.mode == 1;
    for (int id : {9061, 9062, 9063}) EnableItem(id, ntp);
    EnableItem(IDC_SYNC, !ntp);
    m_pDate->setEnabled(!ntp);
    m_pTime->SetEditable(!ntp);
    if (ntp) ClearTimeSelection();
}

void CPageNtpParam::FillControls(const _stDateTime& clock, const _stNtpParam& block)
{
    m_form.Fill(clock, block);  // the setup date and time stay
    ShowForm();
    // The block just read may have changed the mode, so the enabled group is worked out again.
    ShowMode();
}

int CPageNtpParam::ReadControls(_stNtpParam& block, _stDateTime& clock)
{
    CollectForm();
    // CollectForm covers only bound controls; the date and time are added by hand before Read
    // builds the blocks.
    m_form.year = m_pDate->Year(), m_form.month = m_pDate->Month(), m_form.day = m_pDate->Day();
    m_form.time = m_pTime->Time();
    m_form.Read(block, clock);
    // This page refuses nothing, so the result is 1 whatever was entered.
    return 1;
}

void CPageNtpParam::OnRead(const ReadOutcome& read)
{
    FillControls(Decode<_stDateTime>(read.clock), Decode<_stNtpParam>(read.block));
}

bool CPageNtpParam::OnSave(SaveRequest& save)
{
    if (m_form.sync) ShowLocalTime();  // the workstation's time as it is now, not at the last tick
    _stNtpParam block{};
    _stDateTime clock{};
    // Has to come after the refresh above, because it takes the time from the boxes.
    ReadControls(block, clock);
    save.block = Encode(block);
    // Otherwise save.clock stays as it came in.
    if (m_form.SendsClock()) save.clock = Encode(clock);
    return true;
}

void CPageNtpParam::OnSaved(const SaveOutcome& save)
{
    // The terminal has the time it was sent and keeps it running: the same time is not sent again
    // until the operator sets one.
    if (save.tip == 1) m_form.clockSet = false;
}

void CPageNtpParam::OnToggled(int id)
{
    if (id == IDC_SYNC) {
        if (m_form.sync) {
            // The boxes first change one second after the tick, when the timer fires.
            SetTimer(TIMER_SYNC, 1000);
        } else {
            KillTimer(TIMER_SYNC);
            m_form.clockSet = false;  // where the workstation's time stopped is no time the operator set
        }
    } else {
        // The radios end up here, after the mode has changed.
        ShowMode();
    }
}

void CPageNtpParam::OnTimer(int id)
{
    if (id == TIMER_SYNC) ShowLocalTime();
}

bool CPageNtpParam::OnKey(int key)
{
    // Key_5 gives 5; a key outside 0 to 9 gives -1 and is turned down below.
    const int digit = key >= Qt::Key_0 && key <= Qt::Key_9 ? key - Qt::Key_0 : -1;
    // The tests run from left to right, so the time box gets a digit only under manual timing.
    return digit >= 0 && m_form.mode == 0 && m_pTime->TypeDigit(digit);
}

void CPageNtpParam::PaintPage(QPainter& p)
{
    // The NTP and the manual group, their top lines leaving room for the radio captions.
    p.setPen(QColor(14, 57, 85));
    // The top line starts at x 170, where the caption ends (90 + 80), while the frame's left side
    // is at 80. The tops 112 and 268 run through the middle of the captions at y 98 and 254, which
    // are 29 high.
    for (int top : {112, 268}) {
        const int bottom = top == 112 ? 248 : 365;
        p.drawLine(170, top, 700, top);
        p.drawLine(699, top, 699, bottom + 1);
        p.drawLine(80, top, 80, bottom + 1);
        p.drawLine(80, bottom, 700, bottom);
    }
}
