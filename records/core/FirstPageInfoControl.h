#pragma once
// CFirstPageInfoControl: the home page's statistics. It counts every live pass by the staff, visitor
// and department rules, keeps the latest passes for the page's pass panels, and keeps the counts in
// FPStaInfoTable (the six counters and their day), FPVtInfoTable (the ids counted "personnel as a
// unit") and GroupItemTable.dwCount, so that a restart within the day continues them. The counted ids
// live in FPVtInfoTable alone: a pass looks its person up there (an indexed lookup), so that memory
// does not grow with the persons who passed today.
//
// Styles (the settings row's dwFPInterface, read once by LoadSysParam): 0 neutral (staff, visitors
// and departments, four pass panels), 1 minimalistic (every pass counts as staff, five panels); any
// other value counts nothing.
//
// Threads and locks. Every operation holds m_lock (recursive) from start to end, store calls
// included (lock order: this controller, then the store). Stored passes arrive on the terminal
// link's home-page worker, one after another; loading and page rotation on one-shot workers;
// department reload, rules change, midnight reset and pass-panel refresh on the UI thread. The view
// callbacks are called on the operation's thread with the lock held: they must hand copies to the
// page (plat::RunOnUi) and never wait for the UI thread. Passes that arrive before the statistics
// are loaded are kept (at most kHeldPasses) and counted right after the load, so that neither they
// nor the stored counts of the day are lost.
//
// The day of the counters is the workstation's date (store::Now): the same date decides a daily
// reset and stamps the stored counters.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "device/DeviceLinkServices.h"
#include "platform/win/Singleton.h"
#include "store/DataBaseOperation.h"

// The departments of one department page: eight names and today's pass counts.
struct _stFPGroupPanel {
    char szGroupName[8][64];
    uint32_t dwCount[8];
};

class CFirstPageInfoControl : public IHomePageServices, public TSingleton<CFirstPageInfoControl> {
public:
    // View callbacks, each called only when set.
    using FPGroupPanelCallback = std::function<void(const _stFPGroupPanel& panel)>;
    using FPStaInfoCallback = std::function<void(const _stFPStaInfo& counters)>;
    // One latest pass: slot (0 newest), its record (dwImageSize1 = the picture's bytes, 0 for none),
    // the picture, the sending terminal's access type (1 entrance, 2 exit, 0 unknown) and the
    // person's department name (ANSI, empty when no department matched).
    using FPPassPanelCallback = std::function<void(int slot, const _stRecordItem& record, const char* picture,
                                                   int accessType, const char* text)>;
    using FPGroupPageCallback = std::function<void(int page, int groupCount)>;

    static constexpr int kSlots = 5;
    static constexpr size_t kHeldPasses = 1000;

    CFirstPageInfoControl();
    ~CFirstPageInfoControl() override = default;

    void SetFPGroupPanelCallback(FPGroupPanelCallback cb);
    void SetFPStaInfoCallback(FPStaInfoCallback cb);
    void SetFPPassPanelCallback(FPPassPanelCallback cb);
    void SetFPGroupPageCallback(FPGroupPageCallback cb);

    // The home page's constructor: the settings row into the page's copy and the controller's (the
    // style is fixed from then on). An unreadable row gives zeros (neutral style).
    void LoadSysParam(_stSysParam& pageCopy);
    // One-shot worker body started by the home page: LoadStatistics.
    static unsigned LoadThreadProc(void* control);
    // Rules, counters and departments from the store; day check; the department panel and the
    // callbacks; then the passes kept meanwhile are counted.
    void LoadStatistics();

    // IHomePageServices.
    void OnPassRecord(const _stRecordItem* record, void* handle, const char* picture) override;
    void OnDeviceStatus(int status, _stDeviceInfo entry) override;
    void ReloadOnlineDevices() override;

    // The department page changed the departments: reread, page 0, panel shown.
    void ReloadGroups();
    int m_nReloadGroupsCalls = 0;  // calls so far
    // The rules page saved new rules: a changed counting rule zeroes every count at once.
    void ApplyUpdateRules(const _stFPUpdate& rules);
    // Every 3 s in the neutral style: shows the current department page and moves to the next.
    static unsigned GroupPageThreadProc(void* control);
    void NextGroupPage();
    // The hourly timer: during hour 0 the classes whose daily-reset rule is 1 start again from 0.
    void ResetAtMidnight();
    // The pass-panel callback again for every slot of the style, in slot order.
    void RefreshPassPanels();
    int m_nRefreshCalls = 0;  // calls so far

    // Copies of the state, under the lock.
    _stFPStaInfo GetStaInfo() const;
    _stFPUpdate GetRules() const;
    std::vector<uint32_t> GetCountedIds(int type) const;  // ascending, from the store
    std::vector<_stGroupItem> GetGroups() const;
    int GetGroupPage() const;
    _stFPGroupPanel BuildGroupPanel(int page) const;
    bool IsLoaded() const;

private:
    struct Slot {
        _stRecordItem record{};
        std::vector<char> picture;
        int accessType = 0;
        char text[64] = {};
    };
    struct Held {
        _stRecordItem record;
        void* handle;
        std::string picture;  // kept for the newest few only: older ones leave the panels anyway
    };
    enum Class { kStaff = 1, kVisitor = 2, kDepartment = 3 };

    void CountPass(const _stRecordItem& record, void* handle, const char* picture);
    void FillNewestSlot(int slots, const _stRecordItem& record, void* handle, const char* picture);
    void CountPassNeutral(const _stRecordItem& record);
    void CountPassMinimal(const _stRecordItem& record);
    // A class counted on entrance / exit by its rule (1: a person once until a reset).
    void CountEntrance(Class type, int rule, uint32_t id, uint32_t& entered);
    void CountExit(Class type, int rule, uint32_t id, uint32_t& left);
    // Daily reset of the classes whose flag is given and whose reset rule is 1, once the day changed.
    void CheckDayChange(bool staff, bool visitors, bool departments);
    void ResetClass(Class type);
    void SaveCounters();
    void ShowCounters();
    void ShowGroupPanel();
    void ShowPassPanels(int slots);
    int SlotCount() const;
    _stGroupItem* FindGroup(const char* name, size_t bound);
    // Whether the class has counted the person (FPVtInfoTable).
    bool Counted(Class type, uint32_t id) const;

    std::vector<_stGroupItem> m_vecGroups;    // names ANSI; dwCount today's passes
    std::vector<_stDeviceInfo> m_vecDevices;  // the terminals online, for their access types
    _stFPStaInfo m_stStaInfo{};
    _stFPUpdate m_stRules{};
    _stFPGroupPanel m_stGroupPanel{};
    int m_nGroupPage = 0;
    std::array<Slot, kSlots> m_slots;  // slot 0 the newest
    _stSysParam m_stSysParam{};
    store::LocalTime m_day{};  // the day of the counters (year 0: unknown)
    bool m_bLoaded = false;
    std::vector<Held> m_held;  // passes that came before the load
    bool m_bHeldFull = false;  // kHeldPasses were reached (said once)

    FPGroupPanelCallback m_groupPanelCb;
    FPStaInfoCallback m_staInfoCb;
    FPPassPanelCallback m_passPanelCb;
    FPGroupPageCallback m_groupPageCb;

    mutable std::recursive_mutex m_lock;
};
