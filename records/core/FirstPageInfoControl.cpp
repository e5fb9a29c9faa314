/*
 * Counts passes for the home page and pushes the results to the page through callbacks. Until the
 * load is done, passes wait in a queue; afterwards each one goes into the newest panel slot and
 * then through the counting of the chosen style, which reads the access type from that slot.
 * Before counting, the date is checked, so that a new day can start from zero. Totals are then
 * saved and shown. The recursive lock covers the shared counters, slots, departments and
 * terminals, and public methods may therefore be called from within locked ones.
 */
#include "records/core/FirstPageInfoControl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "device/OrvantisMngPlateformControl.h"
#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/Log.h"
#include "store/BlobStore.h"
#include "store/Redundance.h"

namespace {

CDataBaseOperation* Db() { return CDataBaseOperation::GetInstance(); }

// The placeholders of the empty places of a department page: "FPLabel7" for the first, and so on.
const char* const kPlaceholderKeys[8] = {
    LANG_KEY("FPLabel7", "FirstPage Info"),  LANG_KEY("FPLabel8", "FirstPage Info"),
    LANG_KEY("FPLabel9", "FirstPage Info"),  LANG_KEY("FPLabel10", "FirstPage Info"),
    LANG_KEY("FPLabel11", "FirstPage Info"), LANG_KEY("FPLabel12", "FirstPage Info"),
    LANG_KEY("FPLabel13", "FirstPage Info"), LANG_KEY("FPLabel14", "FirstPage Info"),
};

// Compares the date alone; the time of day plays no part.
bool SameDay(const store::LocalTime& a, const store::LocalTime& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// Exits can outnumber entrances when passes are counted without looking up the person. 3 entered
// and 5 left gives 0 here, where the plain unsigned difference would wrap to 4294967294.
uint32_t Present(uint32_t entered, uint32_t left) { return entered > left ? entered - left : 0; }

}  // namespace

// A slot's picture buffer is made with its first pass: a home page that shows none costs no memory.
CFirstPageInfoControl::CFirstPageInfoControl() = default;

// The setters take the lock so that a callback is not replaced while an operation is calling it.
// An empty function switches the view off.
void CFirstPageInfoControl::SetFPGroupPanelCallback(FPGroupPanelCallback cb)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_groupPanelCb = std::move(cb);
}

void CFirstPageInfoControl::SetFPStaInfoCallback(FPStaInfoCallback cb)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_staInfoCb = std::move(cb);
}

void CFirstPageInfoControl::SetFPPassPanelCallback(FPPassPanelCallback cb)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_passPanelCb = std::move(cb);
}

void CFirstPageInfoControl::SetFPGroupPageCallback(FPGroupPageCallback cb)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_groupPageCb = std::move(cb);
}

// ---- loading ------------------------------------------------------------------------------------

void CFirstPageInfoControl::LoadSysParam(_stSysParam& pageCopy)
{
    _stSysParam param{};
    // Zeroed again on failure, so that a partly filled row cannot choose the style.
    if (Db()->QuerySysParam(param) != 1) param = _stSysParam{};
    pageCopy = param;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_stSysParam = param;
}

// Thread entry: the controller arrives as the untyped argument, and a null one ends the thread
// without work.
unsigned CFirstPageInfoControl::LoadThreadProc(void* control)
{
    if (control) static_cast<CFirstPageInfoControl*>(control)->LoadStatistics();
    return 0;
}

void CFirstPageInfoControl::LoadStatistics()
{
    // Read first, then taken over at once under the lock. The counted ids stay in FPVtInfoTable: each
    // pass looks its person up there, so a busy day costs no memory.
    _stFPUpdate rules{};
    // Store reads run before the lock is taken, so passes arriving meanwhile can enter the waiting
    // queue without delay.
    if (Db()->QueryFPUpdate(rules) != 1) rules = _stFPUpdate{};
    _stFPStaInfo counters{};
    Db()->QueryFPStaInfo(counters);
    std::string dayText;
    Db()->QueryFPStaUpdateTime(dayText);
    std::vector<_stGroupItem> groups;
    Db()->QueryGroupItems(groups);
    // The stored names are UTF-8, while FindGroup compares them with the department text of a
    // pass, so they are converted before use.
    for (_stGroupItem& g : groups) CRedundance::TextFromUTF8(g.szGroupInfo);

    std::lock_guard<std::recursive_mutex> lock(m_lock);
    try {
        m_stRules = rules;
        m_stStaInfo = counters;
        m_vecGroups = std::move(groups);
        // "%d-%d-%d" of the stored day; anything else is another day than today.
        store::LocalTime day;
        int y = 0, m = 0, d = 0;
        // The stored date decides whether the loaded counts still belong to today. "2024-5-3" read
        // on 4 May makes the following day check reset the classes whose daily rule is 1; read on
        // 3 May, the counts continue.
        m_day = std::sscanf(dayText.c_str(), "%d-%d-%d", &y, &m, &d) == 3 ? store::LocalTime{y, m, d} : day;
        CheckDayChange(true, true, true);
        m_stGroupPanel = BuildGroupPanel(m_nGroupPage);
        ShowCounters();
        if (m_groupPanelCb) m_groupPanelCb(m_stGroupPanel);
        if (m_groupPageCb) m_groupPageCb(m_nGroupPage, int(m_vecGroups.size()));
    } catch (const std::exception& e) {
        plat::Log("home page: loading the statistics failed: %s", e.what());
    }
    // Set even after a failed load, because otherwise passes would wait until the queue is full
    // and then be dropped.
    m_bLoaded = true;
    m_bHeldFull = false;
    std::vector<Held> held;
    // The queue is emptied into a local list and counted in order of arrival. The lock is still
    // held, so no newer pass can get in between.
    held.swap(m_held);
    for (const Held& h : held) CountPass(h.record, h.handle, h.picture.empty() ? nullptr : h.picture.data());
}

// ---- passes -------------------------------------------------------------------------------------

void CFirstPageInfoControl::OnPassRecord(const _stRecordItem* record, void* handle, const char* picture)
{
    if (!record) return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_bLoaded) {
        if (m_held.size() >= kHeldPasses) {
            if (!m_bHeldFull)
                plat::Log("home page: the statistics are not loaded and %zu passes wait; later ones are not counted",
                          m_held.size());
            m_bHeldFull = true;
            return;
        }
        // A missing or oversized picture is kept as size 0. The pass itself still waits and will
        // be counted.
        const size_t size = picture && record->dwImageSize1 <= uint32_t(blob::kPictureBufferSize) ? record->dwImageSize1 : 0;
        m_held.push_back({*record, handle, std::string(picture ? picture : "", size)});
        // Only the newest five keep their pictures. When the sixth pass is added, the index is 6 -
        // 5 - 1 = 0, so the first one's picture is released while its record stays. Counting later
        // passes null for it, which makes the slot show no picture.
        if (m_held.size() > size_t(kSlots)) m_held[m_held.size() - kSlots - 1].picture.clear();
        return;
    }
    CountPass(*record, handle, picture);
}

// The caller holds the lock. The slot is filled before the counting because both counting methods
// take the direction from slot 0. An exception is logged here, so one bad pass does not stop the
// worker or the passes queued behind it.
void CFirstPageInfoControl::CountPass(const _stRecordItem& record, void* handle, const char* picture)
{
    try {
        // A count-limited person: the passes left as the terminal reports them (0: retired).
        if (record.stPersonItem.bUserValidList == 3) Db()->UpdatePersonEffectNumber(record.stPersonItem);
        if (m_stSysParam.dwFPInterface == 0) {
            FillNewestSlot(4, record, handle, picture);
            CountPassNeutral(record);
        } else if (m_stSysParam.dwFPInterface == 1) {
            FillNewestSlot(5, record, handle, picture);
            CountPassMinimal(record);
        }
    } catch (const std::exception& e) {
        plat::Log("home page: a pass could not be counted: %s", e.what());
    }
}

void CFirstPageInfoControl::FillNewestSlot(int slots, const _stRecordItem& record, void* handle, const char* picture)
{
    // The oldest slot's buffers become the newest slot's: nothing is copied but the new pass.
    std::rotate(m_slots.begin(), m_slots.begin() + slots - 1, m_slots.begin() + slots);
    // With four slots the old slot 3 is now at 0 and the former 0, 1, 2 are at 1, 2, 3. Everything
    // in it still belongs to the oldest pass, so each field must be overwritten or cleared below.
    Slot& s = m_slots[0];
    s.record = record;
    const uint32_t size = record.dwImageSize1;
    if (picture && size > 0 && size <= uint32_t(blob::kPictureBufferSize)) {
        // The buffer gets its full size once and is then reused as it moves between slots. Bytes
        // beyond the new picture may remain from an older one; dwImageSize1 tells how many are
        // valid.
        if (s.picture.size() < size_t(blob::kPictureBufferSize)) s.picture.assign(blob::kPictureBufferSize, '\0');
        std::memcpy(s.picture.data(), picture, size);
    }
    else
        s.record.dwImageSize1 = 0;  // none, or too large for a panel
    // Stays 0 when the handle is not among the online terminals. Such a pass appears on a panel
    // but changes neither entrances nor exits.
    s.accessType = 0;
    std::memset(s.text, 0, sizeof s.text);
    for (const _stDeviceInfo& d : m_vecDevices) {
        if (d.hHandle != handle) continue;
        s.accessType = d.nAccessType;
        break;
    }
    const _stPersonItem& p = record.stPersonItem;
    if (const _stGroupItem* g = FindGroup(p.szNotes, sizeof p.szNotes))
        CopyToField(s.text, sizeof s.text, FieldText(g->szGroupInfo, sizeof g->szGroupInfo));
}

void CFirstPageInfoControl::CountPassNeutral(const _stRecordItem& record)
{
    const _stPersonItem& p = record.stPersonItem;
    const uint32_t id = p.dwCustomizeID;
    // Must come before any counting, or the first pass of a new day would be added to yesterday's
    // figures and then wiped by the reset.
    CheckDayChange(true, true, true);
    // Departments: every pass, whatever its direction and class.
    _stGroupItem* group = FindGroup(p.szNotes, sizeof p.szNotes);
    bool counted = true;
    // Under rule 1 a person adds one to the department until the next reset: three passes give 1,
    // under any other rule 3.
    if (m_stRules.dwGPStaRulePesl == 1) {
        counted = !Counted(kDepartment, id);
        if (counted) Db()->InsertFPVtInfo(kDepartment, id);  // recorded even when no department matched
    }
    if (counted && group) {
        ++group->dwCount;
        Db()->UpdateGroupItemCount(*group);
    }
    // Classes by the sending terminal's direction and the person's validity kind.
    const bool staff = p.bUserValidList == 0;
    // Valid only because FillNewestSlot has just stored this pass in slot 0. A direction other
    // than 1 or 2 leaves the class counters alone, though the department has already been counted.
    const int access = m_slots[0].accessType;
    if (access == 1) {
        if (staff)
            CountEntrance(kStaff, m_stRules.dwIPStaRulePesl, id, m_stStaInfo.dwIPEP);
        else
            CountEntrance(kVisitor, m_stRules.dwVStaRulePesl, id, m_stStaInfo.dwVEP);
    } else if (access == 2) {
        if (staff)
            CountExit(kStaff, m_stRules.dwIPStaRulePesl, id, m_stStaInfo.dwIPLP);
        else
            CountExit(kVisitor, m_stRules.dwVStaRulePesl, id, m_stStaInfo.dwVLP);
    }
    // Recomputed from the totals instead of stepped up and down, so the number present cannot
    // drift away from them.
    m_stStaInfo.dwIPAP = Present(m_stStaInfo.dwIPEP, m_stStaInfo.dwIPLP);
    m_stStaInfo.dwVAP = Present(m_stStaInfo.dwVEP, m_stStaInfo.dwVLP);
    SaveCounters();
    ShowPassPanels(4);
    m_stGroupPanel = BuildGroupPanel(m_nGroupPage);
    ShowCounters();
    if (m_groupPanelCb) m_groupPanelCb(m_stGroupPanel);
}

void CFirstPageInfoControl::CountPassMinimal(const _stRecordItem& record)
{
    const uint32_t id = record.stPersonItem.dwCustomizeID;
    // Only the staff class takes part here. Visitor and department counts are neither reset nor
    // changed in this style, though the day moves on for all.
    CheckDayChange(true, false, false);
    // Every pass is a staff pass here, whatever its validity kind.
    const int access = m_slots[0].accessType;
    if (access == 1)
        CountEntrance(kStaff, m_stRules.dwIPStaRulePesl, id, m_stStaInfo.dwIPEP);
    else if (access == 2)
        CountExit(kStaff, m_stRules.dwIPStaRulePesl, id, m_stStaInfo.dwIPLP);
    m_stStaInfo.dwIPAP = Present(m_stStaInfo.dwIPEP, m_stStaInfo.dwIPLP);
    SaveCounters();
    ShowPassPanels(5);
    ShowCounters();
}

// entered refers to one of the counters in m_stStaInfo, so the increment lands there directly;
// saving is left to the caller. Under rule 1 a person whose id is already recorded adds nothing.
void CFirstPageInfoControl::CountEntrance(Class type, int rule, uint32_t id, uint32_t& entered)
{
    if (rule != 1) {
        ++entered;
        return;
    }
    if (Counted(type, id)) return;
    ++entered;
    Db()->InsertFPVtInfo(type, id);
}

// Under rule 1, entering twice and leaving once gives 1 entered and 1 left. Removing the id lets
// the same person enter again, which makes 2 entered and 1 present. A second exit in a row changes
// nothing.
void CFirstPageInfoControl::CountExit(Class type, int rule, uint32_t id, uint32_t& left)
{
    if (rule != 1) {
        ++left;
        return;
    }
    // Only a person counted in leaves; the next entrance counts again.
    if (!Counted(type, id)) return;
    ++left;
    Db()->DeleteFPVtInfo(type, id);
}

// ---- days, rules, resets ------------------------------------------------------------------------

void CFirstPageInfoControl::CheckDayChange(bool staff, bool visitors, bool departments)
{
    const store::LocalTime now = store::Now();
    // The usual way out, since this runs with each counted pass. After a change of date the day
    // moves on even if no daily rule is 1; the counts then simply continue under the new date.
    if (SameDay(m_day, now)) return;
    if (staff && m_stRules.dwIPResetDaily == 1) ResetClass(kStaff);
    if (visitors && m_stRules.dwVResetDaily == 1) ResetClass(kVisitor);
    if (departments && m_stRules.dwGPResetDaily == 1) ResetClass(kDepartment);
    // From now on the counters belong to today; the next counted pass stores them with this date.
    m_day = store::LocalTime{now.year, now.month, now.day};
}

// Clears the counts and the recorded ids together. Staff and visitor counters change in memory
// only, so a caller that needs them stored must call SaveCounters afterwards; department counts
// are written here.
void CFirstPageInfoControl::ResetClass(Class type)
{
    switch (type) {
    case kStaff:
        m_stStaInfo.dwIPAP = m_stStaInfo.dwIPEP = m_stStaInfo.dwIPLP = 0;
        break;
    case kVisitor:
        m_stStaInfo.dwVAP = m_stStaInfo.dwVEP = m_stStaInfo.dwVLP = 0;
        break;
    case kDepartment:
        for (_stGroupItem& g : m_vecGroups) {
            // Departments already at zero are skipped, which saves a store write for each.
            if (g.dwCount == 0) continue;
            g.dwCount = 0;
            // Stored at once: yesterday's count must not come back with a restart.
            Db()->UpdateGroupItemCount(g);
        }
        break;
    }
    // Without this, under rule 1 everyone counted before the reset would still be found and would
    // not be counted again.
    Db()->DeleteFPVtInfoByType(type);
}

void CFirstPageInfoControl::ApplyUpdateRules(const _stFPUpdate& rules)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    try {
        // Only the three counting rules are compared. A change to the daily-reset settings alone
        // is taken over below without touching any count.
        if (rules.dwIPStaRulePesl != m_stRules.dwIPStaRulePesl || rules.dwVStaRulePesl != m_stRules.dwVStaRulePesl ||
            rules.dwGPStaRulePesl != m_stRules.dwGPStaRulePesl) {
            // Counts made by one rule mean nothing under another: all of them start again.
            ResetClass(kStaff);
            ResetClass(kVisitor);
            ResetClass(kDepartment);
            m_stStaInfo = _stFPStaInfo{};
            m_nGroupPage = 0;
            // Year 0 means that no day is known. Saved like that, the zeros would carry no usable
            // date, so they are given today's.
            if (m_day.year == 0) {
                const store::LocalTime now = store::Now();
                m_day = store::LocalTime{now.year, now.month, now.day};
            }
            SaveCounters();  // a restart today must not bring the old counts back
            m_stGroupPanel = BuildGroupPanel(0);
            ShowCounters();
            if (m_groupPanelCb) m_groupPanelCb(m_stGroupPanel);
            if (m_groupPageCb) m_groupPageCb(0, int(m_vecGroups.size()));
        }
        // Assigned last: if something above throws, the old rules stay in force and saving the
        // same rules again repeats the whole reset.
        m_stRules = rules;
    } catch (const std::exception& e) {
        plat::Log("home page: the new rules could not be applied: %s", e.what());
    }
}

void CFirstPageInfoControl::ResetAtMidnight()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const store::LocalTime now = store::Now();
    // The timer may call at any hour; outside 00:00 to 00:59 nothing happens.
    if (now.hour != 0) return;
    try {
        // Visitors and departments are counted in the neutral style alone, so their reset and
        // their panel are left out otherwise.
        const bool neutral = m_stSysParam.dwFPInterface == 0;
        if (m_stRules.dwIPResetDaily == 1) ResetClass(kStaff);
        if (neutral && m_stRules.dwVResetDaily == 1) ResetClass(kVisitor);
        if (neutral && m_stRules.dwGPResetDaily == 1) ResetClass(kDepartment);
        // Moved to today so that the next pass does not see a change of date and reset the counts
        // a second time.
        m_day = store::LocalTime{now.year, now.month, now.day};
        if (neutral) m_stGroupPanel = BuildGroupPanel(m_nGroupPage);
        ShowCounters();
        if (neutral && m_groupPanelCb) m_groupPanelCb(m_stGroupPanel);
    } catch (const std::exception& e) {
        plat::Log("home page: the midnight reset failed: %s", e.what());
    }
}

// Stamps the counters with m_day, not with the clock, so the day must have been brought up to date
// before. LoadStatistics reads this date back to decide whether the counts continue.
void CFirstPageInfoControl::SaveCounters()
{
    _stDateTime day{};
    day.wYear = uint16_t(m_day.year);
    day.byMonth = uint8_t(m_day.month);
    day.byDay = uint8_t(m_day.day);
    Db()->SaveFPStaInfo(m_stStaInfo, day);
}

// ---- terminals and departments --------------------------------------------------------------------

void CFirstPageInfoControl::OnDeviceStatus(int status, _stDeviceInfo entry)
{
    // Status 1 adds the terminal and 0 removes the entry with the same handle; an unknown handle
    // and other status values change nothing. FillNewestSlot finds the access type in this list.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (status == 1) {
        m_vecDevices.push_back(entry);
    } else if (status == 0) {
        auto it = std::find_if(m_vecDevices.begin(), m_vecDevices.end(),
                               [&](const _stDeviceInfo& d) { return d.hHandle == entry.hHandle; });
        if (it != m_vecDevices.end()) m_vecDevices.erase(it);
    }
}

void CFirstPageInfoControl::ReloadOnlineDevices()
{
    std::vector<_stDeviceInfo> online;
    // The list is fetched before the lock is taken, so counting is not held up meanwhile, and then
    // replaces the old one whole.
    COrvantisMngPlateformControl::Active()->GetOnlineDeviceList(online);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_vecDevices = std::move(online);
}

void CFirstPageInfoControl::ReloadGroups()
{
    std::vector<_stGroupItem> groups;
    Db()->QueryGroupItems(groups);
    for (_stGroupItem& g : groups) CRedundance::TextFromUTF8(g.szGroupInfo);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ++m_nReloadGroupsCalls;
    m_vecGroups = std::move(groups);
    // Back to the first page, because the page shown before may not exist in a shorter list.
    m_nGroupPage = 0;
    m_stGroupPanel = BuildGroupPanel(0);
    if (m_groupPanelCb) m_groupPanelCb(m_stGroupPanel);
    if (m_groupPageCb) m_groupPageCb(0, int(m_vecGroups.size()));
}

unsigned CFirstPageInfoControl::GroupPageThreadProc(void* control)
{
    if (control) static_cast<CFirstPageInfoControl*>(control)->NextGroupPage();
    return 0;
}

// Shows the page first and advances afterwards, so m_nGroupPage then names the page for the next
// call. An empty list calls no view and leaves the page alone.
void CFirstPageInfoControl::NextGroupPage()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const int count = int(m_vecGroups.size());
    if (count == 0) return;
    m_stGroupPanel = BuildGroupPanel(m_nGroupPage);
    if (m_groupPanelCb) m_groupPanelCb(m_stGroupPanel);
    if (m_groupPageCb) m_groupPageCb(m_nGroupPage, count);
    // With 17 departments, page 1 is followed by page 2 since 16 < 17, and page 2 by page 0 since
    // 24 is not below 17. With exactly 16, page 1 is the last, so no empty page is shown.
    m_nGroupPage = (m_nGroupPage + 1) * 8 < count ? m_nGroupPage + 1 : 0;
}

_stFPGroupPanel CFirstPageInfoControl::BuildGroupPanel(int page) const
{
    // Taken again although most callers hold it already; the recursive mutex allows that, and
    // outside callers need it.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    _stFPGroupPanel panel;
    std::memset(&panel, 0, sizeof panel);
    const int first = page * 8;
    const int count = int(m_vecGroups.size());
    // Ten departments on page 1 give 10 - 8 = 2 names. On page 2 the difference is -6, which is
    // clamped to 0.
    const int n = std::clamp(count - first, 0, 8);
    // A page past the end of the list stays empty; the first page of an empty list shows placeholders.
    if (page < 0 || (page > 0 && n == 0)) return panel;
    for (int i = 0; i < n; ++i) {
        const _stGroupItem& g = m_vecGroups[size_t(first + i)];
        CopyToField(panel.szGroupName[i], sizeof panel.szGroupName[i], FieldText(g.szGroupInfo, sizeof g.szGroupInfo));
        panel.dwCount[i] = g.dwCount;
    }
    // Placeholders count from the first free place, not from the top of the page: with two names,
    // place 2 gets "FPLabel7" and place 7 gets "FPLabel12". Their counts stay 0 from the memset.
    for (int k = 0; n + k < 8; ++k)
        CopyToField(panel.szGroupName[n + k], sizeof panel.szGroupName[n + k],
                    CLanguage::GetInstance()->GetText(kPlaceholderKeys[k], "FirstPage Info"));
    return panel;
}

// Names are compared exactly, within the bounds of their fields, and the first match wins. The
// pointer leads into m_vecGroups and is good only while the lock is held, since a reload replaces
// the list.
_stGroupItem* CFirstPageInfoControl::FindGroup(const char* name, size_t bound)
{
    const std::string wanted = FieldText(name, bound);
    for (_stGroupItem& g : m_vecGroups)
        if (FieldText(g.szGroupInfo, sizeof g.szGroupInfo) == wanted) return &g;
    return nullptr;
}

// For an exit under rule 1 the same failed lookup has the opposite effect: the person seems not to
// be inside and the exit is not counted.
bool CFirstPageInfoControl::Counted(Class type, uint32_t id) const
{
    // A lookup that fails counts the pass, as a person not counted yet.
    bool counted = false;
    return Db()->QueryFPVtInfo(type, id, counted) == 1 && counted;
}

// ---- views ----------------------------------------------------------------------------------------

int CFirstPageInfoControl::SlotCount() const { return m_stSysParam.dwFPInterface == 1 ? 5 : 4; }

void CFirstPageInfoControl::ShowCounters()
{
    if (m_staInfoCb) m_staInfoCb(m_stStaInfo);
}

void CFirstPageInfoControl::ShowPassPanels(int slots)
{
    // The caller holds the lock. Slots not yet filled are shown too, with an empty record.
    if (!m_passPanelCb) return;
    for (int i = 0; i < slots; ++i) {
        const Slot& s = m_slots[size_t(i)];
        // The picture pointer is not null even without a picture, and a reused buffer may still
        // hold an older one, so the view must go by dwImageSize1.
        m_passPanelCb(i, s.record, s.picture.empty() ? "" : s.picture.data(), s.accessType, s.text);
    }
}

void CFirstPageInfoControl::RefreshPassPanels()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ++m_nRefreshCalls;
    ShowPassPanels(SlotCount());
}

// ---- copies -----------------------------------------------------------------------------------------

_stFPStaInfo CFirstPageInfoControl::GetStaInfo() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_stStaInfo;
}

_stFPUpdate CFirstPageInfoControl::GetRules() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_stRules;
}

std::vector<uint32_t> CFirstPageInfoControl::GetCountedIds(int type) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::vector<uint32_t> out;
    // Reads the ids of all classes and keeps those of the wanted type; sorting makes the result
    // independent of the order in which the store delivers them.
    Db()->LoadFPVtInfo([&](int t, unsigned id) {
        if (t == type) out.push_back(id);
    });
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<_stGroupItem> CFirstPageInfoControl::GetGroups() const
{
    // A full copy is returned, so the caller can go on using it after the departments are
    // reloaded.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_vecGroups;
}

int CFirstPageInfoControl::GetGroupPage() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_nGroupPage;
}

bool CFirstPageInfoControl::IsLoaded() const
{
    // True once loading has ended, even if it ended with a logged error.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_bLoaded;
}
