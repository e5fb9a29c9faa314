// The main controller's timer jobs and the alarm.
#include <chrono>
#include <cstring>
#include <thread>

#include "device/LocalAddress.h"
#include "device/OrvantisMngPlateformControl.h"
#include "device/PLOQHttpInteraction.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/win/Calendar.h"
#include "platform/win/Log.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Workers.h"
#include "store/Redundance.h"

namespace {

CDataBaseOperation* Db() { return CDataBaseOperation::GetInstance(); }

// Runs a job on its own worker, so the UI thread that delivers the timer returns at once. When no
// worker can be started, this run of the job is dropped with a log line, and the job's return
// value is not looked at.
void StartJob(const char* name, unsigned (*proc)(void*), void* arg)
{
    if (!plat::StartWorker(name, [proc, arg] { proc(arg); })) plat::Log("the %s job could not be started", name);
}

// Leaves byWeek at 0. A caller that needs the weekday sets it afterwards, as the clock job does.
_stDateTime ToDateTime(const store::LocalTime& t)
{
    _stDateTime d{};
    d.wYear = uint16_t(t.year);
    d.byMonth = uint8_t(t.month);
    d.byDay = uint8_t(t.day);
    d.byHour = uint8_t(t.hour);
    d.byMinute = uint8_t(t.minute);
    d.bySecond = uint8_t(t.second);
    return d;
}

}  // namespace

void COrvantisMngPlateformControl::HandleTimer(int timerId)
{
    m_nLastTimerId = timerId;
    ++m_nTimerCalls;
    switch (timerId) {
    case TIMER_EXPIRE: StartJob("visitor retirement", &ExpireThreadProc, this); break;
    // This job gets the other singleton, not this controller, because ResendThreadProc casts its
    // argument to CPLOQHttpInteraction.
    case TIMER_RESEND: StartJob("person operation resend", &ResendThreadProc, CPLOQHttpInteraction::GetInstance()); break;
    case TIMER_CLOCKS: StartJob("terminal clocks", &DailyClockThreadProc, this); break;
    case TIMER_PERSON_PULL: StartJob("person pull", &PersonPullThreadProc, this); break;
    default: break;
    }
}

unsigned COrvantisMngPlateformControl::ExpireThreadProc(void* control)
{
    if (control) static_cast<COrvantisMngPlateformControl*>(control)->RetireExpiredPersons();
    return 0;
}

unsigned COrvantisMngPlateformControl::DailyClockThreadProc(void* control)
{
    if (control) static_cast<COrvantisMngPlateformControl*>(control)->SyncTerminalClocks();
    return 0;
}

unsigned COrvantisMngPlateformControl::PersonPullThreadProc(void* control)
{
    if (control) static_cast<COrvantisMngPlateformControl*>(control)->PullTerminalPersons();
    return 0;
}

void COrvantisMngPlateformControl::RetireExpiredPersons()
{
    if (Db()->DeleteExpiredVisitors() != 1) plat::Log("retiring the visitors whose validity ended failed");
}

// At midnight: every online terminal gets manual timing in UTC+08:00 and the platform's clock.
void COrvantisMngPlateformControl::SyncTerminalClocks()
{
    const store::LocalTime now = store::Now();
    // The timer may fire at other hours too. A tick from 00:00 to 00:59 goes on, and one at 01:00
    // or later does nothing.
    if (now.hour != 0) return;
    // A copy of the list: the terminals are talked to without holding the lists' lock.
    std::vector<_stDeviceInfo> online;
    GetOnlineDeviceList(online);
    const TerminalAccount account = PlatformTerminalAccount();
    for (const _stDeviceInfo& d : online) {
        if (m_bClosing.IsSet() || plat::StopRequested()) return;
        void* handle = nullptr;
        // Opens a separate logon to the terminal's own port instead of using the session of the
        // online list. From here rc holds the first step that did not give 1, and the steps after
        // it are skipped.
        int rc = ORVANTIS_LogonServer(d.szIPAddr, 9876, account.user.c_str(), account.password.c_str(), &handle);
        if (rc == 1) {
            _stNtpParam ntp{};
            // An offset in seconds: 8 x 3600 = 28800.
            ntp.nTimeZone = 28800;
            rc = ORVANTIS_SetServerConfig(handle, SCC_SET_NTP_PARAM, &ntp, sizeof ntp);
            if (rc == 1) {
                // The time is read again for each terminal, because logons and pauses add up: with
                // ten terminals and 500 ms gaps, the last would otherwise be set at least 4.5 s
                // slow.
                const store::LocalTime t = store::Now();
                _stDateTime clock = ToDateTime(t);
                clock.byWeek = uint8_t(plat::Weekday(t.year, t.month, t.day));  // 0 = Sunday
                rc = ORVANTIS_SetServerConfig(handle, SCC_SET_TIME, &clock, sizeof clock);
            }
            // Reached whenever the logon succeeded, also after a refused setting, so the handle is
            // released on both paths.
            ORVANTIS_LogoffServer(handle);
        }
        // One failing terminal gets its row in the system log and the loop goes on with the next.
        if (rc != 1) CRedundance::WriteSystemLog(LANG_KEY("Auto correct time failed", "SYSTEM LOG"),
                                                 LOG_AUTO_CORRECT_TIME_FAILED, 0, 1);
        // The pause watches the closing flag, so a close ends the job here and need not wait for
        // the remaining terminals.
        if (!plat::SleepUnlessStopped(m_nClockSyncGapMs, [this] { return m_bClosing.IsSet(); })) return;
    }
}

// Asks the first terminal that has persons registered since the newest platform person for them;
// they arrive as search data of type 0.
void COrvantisMngPlateformControl::PullTerminalPersons()
{
    char latest[32] = "2000-01-01 00:00:00";
    if (Db()->QueryLatestPersonCreateTime(latest) != 1) return;
    _stSearchAllCond cond{};
    cond.nType = 0;
    if (!store::ParseDateTime(latest, cond.stBeginTime)) return;
    cond.stBeginTime.byWeek = 0;
    cond.stEndTime = ToDateTime(store::Now());
    // A newest person dated later than the platform's clock would give a range that ends before it
    // begins, so nothing is asked. The texts run from year down to second, so comparing them as
    // strings compares the times.
    if (store::DateTimeText(cond.stEndTime) < store::DateTimeText(cond.stBeginTime)) return;
    cond.nSearchFlag = 2;
    cond.nParam60 = 2;
    cond.nParam68 = 200;
    std::vector<_stDeviceInfo> online;
    GetOnlineDeviceList(online);
    for (const _stDeviceInfo& d : online) {
        _stSearchAllResult result{};
        const int rc = ORVANTIS_SearchAll(d.hHandle, &cond, &result);
        // A result of 2 ends the whole pull, while any other result except 1 moves on to the next
        // terminal.
        if (rc == 2) return;
        if (rc != 1) continue;
        // Asks for the result in pages, the last one cut to what is left. With a page limit of 20
        // and 45 persons found, the requests would be 0/20, 20/20 and 40/5 (first index/count).
        // The persons themselves reach the search callback, not this loop.
        for (int first = 0; first < result.nCount; first += kPageLimitPersons) {
            _stReadDataItemReq req{};
            req.dwSearchID = result.dwSearchID;
            req.dwSearchWord = result.dwSearchWord;
            req.dwFirstIndex = uint32_t(first);
            req.dwCount = uint32_t(result.nCount - first < kPageLimitPersons ? result.nCount - first : kPageLimitPersons);
            ORVANTIS_ReadDataItem(d.hHandle, &req);
        }
        return;
    }
}

void COrvantisMngPlateformControl::RequestAlarm()
{
    ++m_nAlarmRequests;
    // StopLink's silence is checked before queueing, and the same flag is handed to the player, so
    // it also cuts short a sound already playing.
    if (m_bAlarmStop) return;  // the link has stopped: silence
    if (m_alarmWorker.Post([this] { PlayAlarmSound(); }, kAlarmQueueLimit)) {
        ++m_nAlarmsQueued;
        // The exchange reads and clears the count in one step, so each run of drops is summed up
        // once. If five alarms are dropped, the first writes the line below, the next four are
        // silent, and the next alarm that finds room logs 5.
        if (const int dropped = m_nAlarmsDroppedUnreported.exchange(0))
            plat::Log("alarm: the queue has room again; %d alarm(s) were dropped while it was full", dropped);
        return;
    }
    ++m_nAlarmsDropped;
    if (m_nAlarmsDroppedUnreported++ == 0)
        plat::Log("alarm: %zu alarms wait already; the alarms of further abnormal passes are dropped until the queue has room",
                  kAlarmQueueLimit);
}

void COrvantisMngPlateformControl::PlayAlarmSound()
{
    AlarmPlayer player;
    {
        std::lock_guard<std::mutex> lock(m_alarmPlayerLock);
        // The player is copied so that it runs without the lock. Held during playback, the lock
        // would block SetAlarmPlayer until the sound ended.
        player = m_alarmPlayer;
    }
    if (!player) return;
    // Only a result of 1 counts as played, so m_nAlarmsPlayed can stay below m_nAlarmsQueued.
    if (player(plat::ProgramPath("10219.wav"), &m_bAlarmStop) == 1) ++m_nAlarmsPlayed;
}
